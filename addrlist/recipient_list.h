// The recipient list (list 1260): the address book's vCards and group lists as rows. The
// rows are reached through a small interface, so that the walk and the row rules work on the
// main window's list and on a plain table in tests alike. No Qt here.
#pragma once

#include "core/contact_record.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The columns of a recipient row; the list maps them to its shown columns and skips the ones
// switched off.
enum class RecipientColumn { Kind, Mark, Name, Name2, Address, ToName, Created, Server, Count, FileName };

// Row images of the recipient list.
inline constexpr int kImageVcardRow = 6;
inline constexpr int kImageForeignVcardRow = 8;
inline constexpr int kImageNewRecipientRow = 7;

class IRecipientList {
public:
    virtual ~IRecipientList() = default;
    // The folder the entries' files lie in.
    virtual std::string Folder() const = 0;
    virtual int RowCount() const = 0;
    virtual std::string Cell(int row, RecipientColumn column) const = 0;
    virtual void SetCell(int row, RecipientColumn column, std::string_view text) = 0;
    virtual void SetImage(int row, int image) = 0;
    // Appends an empty row (image 7) and returns its index.
    virtual int InsertRecipientRow() = 0;
    virtual void DeleteAllRows() = 0;
    // Selects this row alone and scrolls it into view.
    virtual void SelectOnly(int row) = 0;
    // The count the folder tree shows for the list.
    virtual void SetTreeCount(int count) = 0;
    // 1-based row whose file name equals `fileName` without regard to case; 0 when there is
    // none. A list that keeps an index answers without walking its rows.
    virtual int FindFileRow(std::string_view fileName) const;
};

// Blanks, commas and full stops, single- and double-byte, turned into ",".
std::string NormalizeAddressList(std::string_view text);

// 1-based row whose file name equals the file name of `path` (without regard to case); 0
// when there is none.
int FindRecipientRowByFileName(const IRecipientList& list, std::string_view path);

// The 1-based number of the first row but `skipRow` whose address equals `address`.
int FindOtherMemberWithAddress(const std::vector<std::string>& addresses, std::string_view address, int skipRow);

// Adds or updates the row of a vCard record. A row found for the file that pointed to
// another file has that file deleted (the entry moved). Unless kContactKeepSelection, the
// row alone is selected and the tree count set. 1 when a row was appended, 0 when updated.
int ShowContactInRecipientList(IRecipientList& list, const CContactRecord& record);

// Fills `row` for a group-list record (its creation time read from `record.m_path`).
void FillGroupListRow(IRecipientList& list, int row, CContactRecord& record);

// What a walk of the recipient folder reports and heeds.
struct RecipientLoadControl {
    int expectedCount = 0;                                 // the folder's item count; 0 or less: unknown
    std::function<void(int percent)> progress;
    const std::atomic<int>* stopState = nullptr;           // 2: stop after the current file
    std::string firstServer;
};

// Empties the list and shows every vCard of its folder (hidden files and ".txt" files left
// out, unreadable files skipped). Returns the number of vCard rows.
int LoadRecipientVcards(IRecipientList& list, const RecipientLoadControl& control);
// Appends a row for every group list (".txt", not hidden) of the folder. Returns their number.
int LoadRecipientGroupLists(IRecipientList& list, const RecipientLoadControl& control);

} // namespace brl
