// Item header files: held, sent and draft mails stored as a small file of header lines
// ("Resv/N0001.txt") beside a folder of the same name holding "Mail.txt", the attachment
// copies and the pictures of an HTML body. The only writer and reader of that form.
#pragma once

#include "core/mail_records.h"

#include <ctime>
#include <string>
#include <string_view>

namespace brl {

// Drafts keep their attachment paths and pictures where the user chose them.
inline constexpr int kDraftListId = 1033;

struct ItemWriteEnv {
    // Paths inside this folder are stored relative to it; empty: the data folder's "Mail".
    std::string mailRoot;
    // The time written as "Date: "; -1: the clock.
    std::time_t now = -1;
};

// The item folder of an item header file (its path without the extension), created when it
// does not exist.
std::string MakeItemFolder(std::string_view itemPath);
// The same without creating it.
std::string ItemFolderOf(std::string_view itemPath);

// Writes the item into `itemPath` (atomically) and its body into the item folder's
// "Mail.txt". Drafts (1033) keep their attachment paths; other lists copy the attachments
// and the pictures of an HTML body into the item folder. Updates the item's date, body file,
// body (picture references become bare names) and From (cut at its first line break).
// False, after a message naming the file and the system's reason, when the header file cannot
// be created (found before anything is written) or written, or when the user gives up writing
// "Mail.txt" after a question naming the file and the reason; the body is written first, so
// that the item on disk then stays as it was.
// An attachment that cannot be copied fails the write too, after a message naming the files
// and the system's reason: the copies this write made go, and a new item leaves nothing.
bool WriteMailItemFile(const std::string& sourcePath, const std::string& itemPath, CMailItem& item, int listId,
                       const ItemWriteEnv& env = {});

// Reads an item header file into `item` (a freshly constructed record); false, with the
// record untouched, when the file cannot be read.
bool ReadMailItemFile(const std::string& itemPath, CMailItem& item);

// Sets the "Mark: " line of an item header file (0 removes it) and leaves every other line,
// its date included, as it was; a deleted (hidden) item stays hidden. False when the file
// cannot be read or written.
bool SetMailItemMark(const std::string& itemPath, int mark);

// A stored path of an item resolved against `folder` ('\' separators read as '/'): a
// relative path is joined to the folder; one from the root is taken unchanged when a file
// exists there, else appended to the folder.
std::string ResolveItemPath(std::string_view path, std::string_view folder);

} // namespace brl
