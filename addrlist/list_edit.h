// Changes the item editor makes to a CSV address list: a row modified, appended, inserted
// or duplicated, and the selected rows deleted, each with its row bookkeeping and undo
// records. The list file itself is written only by the save.
#pragma once

#include <string>
#include <vector>

namespace brl {

class AddressListModel;

// Values of the slot's EditRow below 0.
inline constexpr int kEditAppend = -1;
inline constexpr int kEditInsert = -2;
inline constexpr int kEditDuplicate = -3;

struct ListItemFields {
    std::string name;                    // CP932
    std::string address;
    std::vector<std::string> comments;   // one per comment column; missing ones are empty
};

// An address that is empty or holds only blanks (half- or full-width) cannot be stored.
bool IsBlankAddress(const std::string& address);

// Commits the editor for `editRow`: a row index modifies that row, kEditAppend adds a row
// at the end, kEditInsert adds one before `insertRow`, kEditDuplicate copies `insertRow`
// and places the copy before it. One undo group per call. Returns the row changed or added,
// -1 when nothing was done (no such row).
int ModifyCsvListItem(AddressListModel& list, int editRow, int insertRow, const ListItemFields& fields);

// Deletes every selected row as one undo group. Returns the row to select afterwards (the
// place of the first deleted row, or the last row), -1 when the list is empty, -2 when no
// row was selected.
int DeleteSelectedCsvRows(AddressListModel& list);

} // namespace brl
