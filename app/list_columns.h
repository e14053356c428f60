// The five column layouts of the main window's mail and item lists, and the program-wide
// column-index variables through which other code finds a column of a list.
#pragma once

#include <array>
#include <string>

namespace brl {

enum ColumnFormat : int { kColumnLeft = 0, kColumnRight = 1, kColumnCenter = 2 };

// One column of a set.
struct ColumnDefinition {
    int column = 0;       // the column number in the set (the folder id in the folder-kind set)
    int order = 0;        // display position, equal to the column number at start
    int shown = 0;        // 1 shown by default, 0 hidden until the user shows it
    int width = 0;        // pixels
    int format = 0;       // ColumnFormat
    int sortable = 0;     // 1 when a header click sorts by the column
    int* index = nullptr; // the column-index variable (-1 while the column is absent)
    std::string caption;      // CP932
    std::string description;  // CP932
};

inline constexpr int kColumnsPerSet = 12;
using ColumnSet = std::array<ColumnDefinition, kColumnsPerSet>;

enum ColumnSetKind : int {
    kReceivedMailColumns = 0,   // mail-folder slots, the backup list 41000, the external store 42000
    kTrashColumns = 1,          // trash 1030 and spam 1031
    kRecipientColumns = 2,      // the recipient list 1260
    kOutboxColumns = 3,         // held 1038, drafts 1033, sent 1034
    kFolderKindColumns = 4,     // the kinds of folder-tree items
    kColumnSetCount = 5,
};

class ListColumnSets {
public:
    // The external-store folder is named after the store of the system kind (4 and above:
    // Windows Mail, else Outlook Express).
    explicit ListColumnSets(int osKind = 4) : m_osKind(osKind) { InitColumnSets(-1); }
    // Kind 0-4 clears and fills that set, -1 all five.
    void InitColumnSets(int kind);
    const ColumnSet& Set(int kind) const { return m_sets[kind]; }
    ColumnSet& Set(int kind) { return m_sets[kind]; }
    // The number of columns the set defines (the rest of its twelve are empty).
    int ColumnCount(int kind) const;

private:
    int m_osKind;
    std::array<ColumnSet, kColumnSetCount> m_sets;
};

// The set of a list id (mail-folder slots 21000-21049 when `mailFolderSlot`); -1 for lists
// whose columns come from elsewhere (project address lists, the send box ...).
int ColumnSetKindOfList(int listId, bool mailFolderSlot = false);

// Numbers the set's index variables by their position among the shown columns in table
// order, -1 for hidden ones. Returns the number of shown columns.
int BindColumnIndexes(const ColumnSet& set);

// Column-index variables. Received-mail lists:
extern int g_recvColState, g_recvColReply, g_recvColMark, g_recvColSentDate, g_recvColFromAddress,
    g_recvColFromName, g_recvColSubject, g_recvColSize, g_recvColReceivedDate, g_recvColTo, g_recvColMailer;
// Trash and spam:
extern int g_trashColKind, g_trashColReply, g_trashColMark, g_trashColDeletedDate, g_trashColReceivedDate,
    g_trashColFromAddress, g_trashColFromName, g_trashColTo, g_trashColSubject, g_trashColSize, g_trashColMailer,
    g_trashColFolder;
// Recipient list:
extern int g_recipColKind, g_recipColMark, g_recipColName, g_recipColName2, g_recipColAddress, g_recipColToName,
    g_recipColCreated, g_recipColServer, g_recipColCount;
// Held, sent and draft items:
extern int g_outColKind, g_outColExtra, g_outColMark, g_outColTo, g_outColFromName, g_outColSubject, g_outColSaved,
    g_outColServer, g_outColSize;

} // namespace brl
