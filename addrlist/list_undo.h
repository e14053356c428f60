// Undo of address-list edits: records pushed by the item editor, taken back one user
// operation at a time, and the deleted lines the save leaves out.
#pragma once

#include <vector>

namespace brl {

class AddressListModel;

// Appends a record of the row as it is now (every column from 1, its image, line number
// and source) with the operation and group.
void PushUndo(AddressListModel& list, int row, int operation, int group);

// Takes back the last operation (every record of the last group). Returns the row left
// selected, or -1 when there was nothing to undo.
int ApplyUndo(AddressListModel& list);

// True when a row of the list file with this line number was deleted since the load.
bool IsLineDeleted(const AddressListModel& list, int line);

// The same for every line below `lineCount` at once (the save walks all of them).
std::vector<bool> DeletedLines(const AddressListModel& list, int lineCount);

} // namespace brl
