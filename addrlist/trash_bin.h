// The trash bin of a folder list: the hidden mail, vCard, Windows Contacts and certificate
// files of the list's folder with the name and address each stands for, and the three ways
// out of the bin (delete for good, restore, empty). No Qt here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

struct TrashItem {
    std::string name;      // CP932
    std::string address;
    std::string date;      // the file's last-write time, "%02d:%02d %02d/%02d/%04d"
    std::string path;
};

// Columns of the bin, for sorting.
enum TrashColumn : int { kTrashName = 0, kTrashAddress = 1, kTrashDate = 2 };

// The name and address of one item file by its extension ("eml", "vcf", "contact", "cer");
// false when the file cannot be read or names no address (it is then not listed).
bool ReadTrashItem(const std::string& path, std::string_view extension, TrashItem& item);

// Appends the hidden files "*.<extension>" of the folder that can be read. `progress` gets
// the share of the folder's entries walked (0-100).
void FillTrashList(const std::string& folder, std::string_view extension, std::vector<TrashItem>& items,
                   const std::function<void(int)>& progress = {});

// Every kind of the bin in its order: mail, vCard, Windows Contacts, certificate files;
// nothing when `folder` is no folder (a CSV list has no item files).
std::vector<TrashItem> ListTrash(const std::string& folder, const std::function<void(int)>& progress = {});

// Delete for good: true when the file is gone (a missing file counts as gone only for
// EmptyTrashItem). Restore: true when the file exists and lost its hidden mark.
bool DeleteTrashItem(const std::string& path);
bool RestoreTrashItem(const std::string& path);
// Emptying the bin: the file deleted when it exists; true when no file is left behind.
bool EmptyTrashItem(const std::string& path);

// Sorts by a column: dates by their minutes, texts without ASCII case; stable.
void SortTrashItems(std::vector<TrashItem>& items, int column, bool ascending);

// The bin's sort state (column in the high 16 bits, bit 0 ascending) after a click on
// `column`: the same column reverses, another column takes the direction used last.
int NextTrashSortState(int state, int column);

} // namespace brl
