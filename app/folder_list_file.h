// list.txt, the saved rows of a mail list ("F" or a blank and the row image, then the cells
// of columns 1 to N, every field followed by TAB, CR LF), the paths of a list's list.txt and
// custom.txt, and the two status lines under a list.
#pragma once

#include "addrlist/address_list_model.h"
#include "app/mail_list_rows.h"

#include <cstdint>
#include <string>

class CListSlotTable;

namespace brl {

inline constexpr int kSpamSenderListId = 1074;

// The last column list.txt keeps of a list: "Flag" of the mail lists, trash and spam, the file
// column of the outbox lists and the recipient list, 1 for the spam senders; -1 for lists
// without a list file.
int ListFileLastColumn(int listId, const MailListColumns& columns);

// The text of list.txt for the rows of `list`. Cells keep at most 259 bytes (never half a
// double-byte character); TAB, CR and LF in them become blanks. Without images (the spam
// senders) field 0 is the text of column 0.
std::string FormatFolderListRows(const AddressListModel& list, int lastColumn, bool withImages);
// The same text from a copy of the rows (AddressListModel::CopyRows), on any thread.
std::string FormatFolderListRows(const ListRowsCopy& rows, int lastColumn, bool withImages);
// Writes them to `path` through a temporary file renamed over it.
bool WriteFolderListRows(const std::string& path, const AddressListModel& list, int lastColumn, bool withImages);

// Appends the rows of list.txt to `list`: lines of at most 3119 bytes (the rest of a longer
// line is a line of its own), fields cut at TAB, text after the last TAB ignored; field 0
// "F<image>" or " <image>" (selected with "F"), or the text of column 0 without images.
// Rows with fewer fields keep empty cells. `firstSelected` (may be null) gets the first "F"
// row, -1 when none. False when the file cannot be read.
bool ReadFolderListRows(const std::string& path, AddressListModel& list, bool withImages, int* firstSelected);

// What the paths of the list files depend on.
struct ListFilePlaces {
    std::string mailRoot;
    std::string backupRoot;           // the backup folder setting; empty when not set
    std::string storeRoot;            // the external store's folder
    std::string storeMirror;          // its mirror in the mail folder ("<mail>/WindowsMail")
    std::string currentStoreFolder;   // the store folder shown in list 42000
    const CListSlotTable* slotTable = nullptr;
};

// list.txt of a list: only the external store list (42000) has one, in the mirror folder of
// its current store folder; empty for every other id.
std::string GetFolderListFilePath(int listId, const ListFilePlaces& places);

// custom.txt of a list (the table of list ids). An id that no list uses shows "Error1" with
// the id as caption; it and the lists without a folder give the empty text.
std::string GetCustomFilePath(int listId, const ListFilePlaces& places);

// "このフォルダの合計　<size>".
std::string FolderTotalText(std::int64_t total);
// The count line of a list: "%d 件のメールがあります、%d 件が未読です" or "... 全て既読です" in
// the mail views, "%d 件のアイテムがあります" elsewhere (and for the Windows Mail store), the
// list's empty text without rows.
std::string FolderCountText(int listId, int rows, int unread, bool mailView, bool windowsMailStore);

} // namespace brl
