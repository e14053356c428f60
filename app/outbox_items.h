// The rows of the held, draft and sent lists: item files read from their folder, one row per
// item, the item folders no item owns any more, and the small texts of item and recipient rows.
#pragma once

#include "app/mail_folder_import.h"
#include "app/mail_list_rows.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;
struct DataFolderPaths;

// The outbox folder of list 1038 (Resv), 1033 (Ysnd) or 1034 (Send); empty for other ids.
std::string OutboxFolderOf(int listId, const DataFolderPaths& paths);

// The row icon of an item by its list and the first letter of its file name.
int OutboxItemIcon(int listId, char letter);

// Shows one item (its m_filePath set) in an outbox list. With `append` false the row that
// shows the same file is updated in place when there is one. An item without a date is not
// shown (-1); else the row's index.
int InsertOutboxRow(AddressListModel& list, const MailListColumns& columns, const CMailItem& item, int listId,
                    bool append, const MailRowEnv& env);

// The items of an outbox folder in name order: every "*.txt" file except "custom.txt",
// "list.txt" and, unless `withDeleted`, the hidden (deleted) ones, read with `read`, which is
// called from up to OutboxReadThreads() threads at once.
int OutboxReadThreads();
std::vector<CMailItem> ReadOutboxItems(const std::string& folder, const ItemFileReader& read,
                                       bool withDeleted = false);

// Removes the subfolders of an outbox folder whose name is the file title of no row and of
// no "<name>.txt" file there (hidden items keep their folder). `root` bounds the removal.
// Returns the folders removed.
int RemoveOrphanItemFolders(const std::string& folder, const std::set<std::string>& rowTitles,
                            const std::string& root);

// Deletes the attachment copies of a list's folders that no item of the list names: "Resv/Attf"
// and the "*.eml" files of "Resv" for 1038, "Ysnd/Attf" and those of "Ysnd" for 1033,
// "Doho/Attf" for 0. `keep` holds the paths the items name. Returns the files deleted.
int ReconcileOutboxAttachments(int listId, const DataFolderPaths& paths, const std::set<std::string>& keep);

// Writes a mark into the file of a trash or recipient row by its kind (`flags` of a trash
// row): a held, sent or draft item (0x430000), a group list (0x100000, whose header counts
// marks from -1) or one of the program's own vCards (0x200000). Deleted files stay deleted.
bool WriteEntryMark(const std::string& path, std::uint32_t flags, int mark);

// True when the path is not empty, names an existing file, and its extension begins with
// "txt" (any case): a group list of the recipient list.
bool IsExistingTxtFile(std::string_view path);

// "山田 太郎" -> "太郎 山田": the part after the first blank, comma or ideographic space (or
// the single full stop of a text with no other full stop or at-sign) moved to the front;
// a quoted name loses its quotes.
std::string SwapNameOrder(std::string_view text);

// An empty text, whatever it is given (callers expect a converted text and get none).
std::string MakeEmptyString(std::string_view text);
std::string MakeEmptyStringEx(std::string_view text, int a, int b);

} // namespace brl
