// Rows of the mail lists (received-mail lists, the backup and external-store lists, trash and
// spam, the project list slots): the column layout over the address-list model, the row image
// of a mail, a CMailEntry turned into a row and back, the sorted place of a new row and the
// sort of a whole list by its columns' keys.
#pragma once

#include "addrlist/address_list_model.h"
#include "app/list_columns.h"
#include "core/mail_records.h"
#include "store/mail_file_names.h"

#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kMailTrashListId = 1030;
inline constexpr int kMailSpamListId = 1031;
inline constexpr int kMailDraftsListId = 1033;
inline constexpr int kMailSentListId = 1034;
inline constexpr int kMailHeldListId = 1038;
inline constexpr int kMailRecipientListId = 1260;
inline constexpr int kMailBackupListId = 41000;
inline constexpr int kMailExternalListId = 42000;

// Positions of the columns of one mail or item list's model; -1 for an absent column.
struct MailListColumns {
    int kind = -1;            // ColumnSetKind
    int image = -1;           // "I": the row image column (column 0 when shown)
    int reply = -1;
    int mark = -1;
    int date = -1;            // "送信日付", or "削除日付" in the trash and spam
    int receivedDate = -1;
    int fromAddress = -1;
    int fromName = -1;
    int subject = -1;
    int size = -1;
    int to = -1;
    int mailer = -1;
    int folder = -1;          // "ﾌｫﾙﾀﾞ" of the trash and spam
    int file = -1;            // hidden "ﾌｧｲﾙ名"
    int flag = -1;            // hidden "Flag" (mail lists, trash and spam)
    int extra = -1;           // "A" of the outbox lists: attachments or HTML
    int server = -1;          // "ﾒｰﾙｻｰﾊﾞｰ" of the outbox lists
    int count = 0;            // columns of the model

    bool IsTrash() const { return kind == kTrashColumns; }
    // The columns whose key is a date, and the size column.
    bool IsDateColumn(int column) const
    {
        return column >= 0 && (column == date || column == receivedDate);
    }
};

// The fixed columns of a project list slot that shows mail files.
struct SlotMailColumns {
    static constexpr int kKind = 1, kFromName = 2, kFromAddress = 3, kSubject = 4, kDate = 5, kFile = 6, kFlags = 7;
};

// Builds the model's columns from a column set: its shown columns in table order, then
// "ﾌｧｲﾙ名" and, for the mail and trash sets, "Flag", both of width 0. Binds the program's
// column-index variables of the set and clears the rows. Returns the positions.
MailListColumns SetupMailListColumns(AddressListModel& list, const ColumnSet& set, int kind);

// What a row needs beyond the entry.
struct MailRowEnv {
    const MailRowContext* rowContext = nullptr;
    // The certificate dialogs are available: S/MIME rows get their own images.
    bool certificateDialogs = true;
    // The external store's mirror folder: the trash names folders below it by their path.
    std::string externalMirror;
};

// The row image of a stored mail (indexes of the shared mail-list image list).
int GetMailRowImage(const CMailEntry& entry, bool certificateDialogs = true);

// The cells of a row as views: the entry's own texts where a cell shows one as it is, else
// the texts made for the row in `owned`. Valid while the entry and this object are.
struct MailRowCells {
    std::vector<std::string_view> views;
    std::vector<std::string> owned;
};

// The cells of the row the entry becomes in a list of the given columns (trash and spam, or a
// mail list), with its image.
void FillMailRowCells(const CMailEntry& entry, int listId, const MailListColumns& columns, const MailRowEnv& env,
                      int& image, MailRowCells& out);
std::vector<std::string> MakeMailRowCells(const CMailEntry& entry, int listId, const MailListColumns& columns,
                                          const MailRowEnv& env, int& image);

// Inserts the entry as a row: at its sorted place when `sorted`, else at the end. Project
// list slots (21000-21049) take their fixed columns. Returns the new row's index.
int InsertMailRow(AddressListModel& list, const MailListColumns& columns, const CMailEntry& entry, int listId,
                  bool sorted, const MailRowEnv& env);
// The same, its cells made in `scratch`: a caller adding many rows keeps one for all of them.
int InsertMailRow(AddressListModel& list, const MailListColumns& columns, const CMailEntry& entry, int listId,
                  bool sorted, const MailRowEnv& env, MailRowCells& scratch);

// The row before which a row with these cells and image belongs under the list's sort column
// and direction (SortAscending 1: keys grow downwards).
int FindSortedInsertPosition(const AddressListModel& list, const MailListColumns& columns,
                             const std::vector<std::string>& cells, int image);

// Sorts the rows by a column: the image for the image column, the number of the size column,
// dates by DisplayDateToMinutes, other cells byte by byte. A stable sort: equal keys keep
// their order. Returns the order (old index of each new row).
std::vector<int> SortMailListRows(AddressListModel& list, const MailListColumns& columns, int column,
                                  bool ascending);

// An item of an outbox list or the recipient list moved to the trash: its trash row.
// `sourceListId` 1033, 1034, 1038 or 1260; `recipientKind` 0-2 for the recipient list.
int InsertItemRow(AddressListModel& trash, const MailListColumns& columns, const CMailItem& item, int sourceListId,
                  int recipientKind, const MailRowEnv& env);

// Fills the entry from a row's cells (hidden columns skipped; the subject always read);
// `filePath` is the full path of the row's file.
void RowToMailEntry(CMailEntry& entry, const AddressListModel& list, const MailListColumns& columns, int row,
                    const std::string& filePath);

// The row shows the entry's state again after its read state, mark or reply state changed:
// image, reply and mark cells, the file column and "Flag".
void UpdateMailRowState(AddressListModel& list, const MailListColumns& columns, int row, const CMailEntry& entry,
                        int listId, const MailRowEnv& env);

// The reply state a mail gets when it is answered by a compose window of `composeKind`
// (reply 1, reply to all 2, forward 3, 9, 10, 5); 0 for the kinds that leave it alone.
int ReplyStateOfComposeKind(int composeKind);

// The flags word of a row ("Flag" cell); 0 without the column.
std::uint32_t MailRowFlags(const AddressListModel& list, const MailListColumns& columns, int row);

// Fills the entry from its mail file: the size from the file, then the whole parse without
// display (attachments saved), or the header pass only (Full); the state characters of a
// stored mail's name are taken over the parse's. False when the file cannot be read. The
// attachments go into `attachmentFolder`, the reader's own.
bool ParseMailEntryFile(CMailEntry& entry, const std::string& attachmentFolder);
bool ParseMailEntryFileFull(CMailEntry& entry);
// The same whole parse of a mail's text in memory (the content of a decrypted mail), its
// attachments saved into `attachmentFolder`; the entry's file stays as it is.
bool ParseMailEntryText(CMailEntry& entry, const std::string& text, const std::string& attachmentFolder);

// An entry whose file is a vCard: address, name (the first of nickname, display name, family
// and given name that is not empty), the file name as subject and the file's last-write time
// as date. A card without an address, or a file that cannot be read, leaves it unchanged.
void FillRecordFromVcard(CMailEntry& entry);

// The header texts with a sort mark: "▼" or "▲" taken off every caption of the first
// `columnCount` columns, then "▼" (ascending) or "▲" appended to the sorted column's.
void MarkSortedColumn(AddressListModel& list, int columnCount, int sortColumn, bool ascending);

} // namespace brl
