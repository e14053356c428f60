// Undo of address-list edits: pushing records and taking back one operation.
#include "addrlist/list_undo.h"

#include "addrlist/address_list_model.h"

#include <string>
#include <string_view>

namespace brl {

namespace {

// The row of the list file (or, for a merge row, of its merge file) with this line number.
int FindRowOfLine(const AddressListModel& list, int line, bool fromMerge)
{
    // Line numbers of the list file and of a merge file can coincide, so a row counts only when
    // its source matches too. The first match wins; -1 means no row carries this line any more.
    const int column = list.LineNumberColumn();
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (list.IsMergeRow(r) == fromMerge && list.GetItemInt(r, column) == line)
            return r;
    return -1;
}

// A record's texts start at column 1, so cell 0 stays an empty view: texts "a", "b" give "", "a",
// "b". The views point into the record, which must stay unchanged in the undo list until the
// insert is done.
std::vector<std::string_view> CellsOf(const CCsvUndo& record)
{
    std::vector<std::string_view> cells(record.texts.size() + 1);
    for (std::size_t i = 0; i < record.texts.size(); ++i)
        cells[i + 1] = record.texts[i];
    return cells;
}

// InsertRow is given only cells and image, so the merge flag is put back separately, on the row
// index it returns.
int Reinsert(AddressListModel& list, int position, const CCsvUndo& record)
{
    const int row = list.InsertRow(position, CellsOf(record), record.image);
    list.SetMergeRow(row, record.fromMerge);
    return row;
}

// Where a deleted row goes back: its old place, or in a sorted list its sorted place.
int SortedPosition(const AddressListModel& list, const CCsvUndo& record)
{
    const int column = list.SortColumn;
    if (column < 0)
        return record.row;
    // Column 6 is ordered by the image number written as text, so 10 comes before 9. The same
    // conversion is applied to the record and to the rows, or the two would not compare.
    auto keyOfRecord = [&]() -> std::string {
        if (column == 6)
            return std::to_string(record.image);
        // For column 0 this index wraps to a huge value; the column test in the next line keeps it
        // from being used and the key is then empty.
        const std::size_t i = static_cast<std::size_t>(column - 1);
        return column >= 1 && i < record.texts.size() ? record.texts[i] : std::string();
    };
    const std::string key = keyOfRecord();
    for (int r = 0; r < list.GetItemCount(); ++r) {
        const std::string text = column == 6 ? std::to_string(list.GetImage(r)) : std::string(list.GetItemText(r, column));
        const int cmp = text.compare(key);
        // Among equal keys an ascending list takes the row after them, a descending one before
        // them. With key c, the rows a, c, c, e give 3 and the rows e, c, c, a give 1.
        if (list.SortAscending ? cmp > 0 : cmp <= 0)
            return r;
    }
    return list.GetItemCount();
}

} // namespace

// For a change or a deletion, call this before the row is touched, since the record is all that
// undo can restore from. For an added row, call it once the row has its line number, because undo
// finds the row by that.
void PushUndo(AddressListModel& list, int row, int operation, int group)
{
    CCsvUndo record;
    record.group = group;
    record.columnCount = list.ColumnCount();
    record.operation = operation;
    record.row = row;
    record.image = list.GetImage(row);
    record.lineNumber = list.GetItemInt(row, list.LineNumberColumn());
    record.fromMerge = list.IsMergeRow(row);
    record.texts.reserve(static_cast<std::size_t>(std::max(record.columnCount - 1, 0)));
    for (int c = 1; c < record.columnCount; ++c)
        record.texts.emplace_back(list.GetItemText(row, c));
    list.UndoList.push_back(std::move(record));
}

int ApplyUndo(AddressListModel& list)
{
    std::vector<CCsvUndo>& undo = list.UndoList;
    if (undo.empty())
        return -1;
    const int group = undo.back().group;
    std::size_t first = undo.size();
    // A group is the run of equal numbers at the end of the list: groups 1, 2, 2 give first = 1.
    // Neighbouring operations therefore need different numbers, or they are undone together.
    while (first > 0 && undo[first - 1].group == group)
        --first;

    int selected = -1;
    // A deletion of many rows of an unsorted list goes back in one pass: the k-th record of
    // the group was taken at its old place minus k, so its old place is row + k.
    bool oneMerge = list.SortColumn < 0;
    for (std::size_t i = first; i < undo.size() && oneMerge; ++i)
        oneMerge = undo[i].operation == kUndoDeleted &&
                   (i == first || undo[i].row >= undo[i - 1].row);
    if (oneMerge && undo.size() - first > 1) {
        std::vector<int> targets;
        std::vector<std::vector<std::string_view>> cells;
        std::vector<int> images;
        for (std::size_t i = first; i < undo.size(); ++i) {
            // Deleting rows 2, 3 and 5 one after another records 2, 2 and 3; adding 0, 1 and 2
            // gives 2, 3 and 5 again. The order check above makes these targets strictly
            // increasing.
            targets.push_back(undo[i].row + static_cast<int>(i - first));
            cells.push_back(CellsOf(undo[i]));
            images.push_back(undo[i].image);
        }
        list.InsertRowsAt(targets, cells, images);
        for (std::size_t i = first; i < undo.size(); ++i)
            list.SetMergeRow(targets[i - first], undo[i].fromMerge);
        selected = targets.front();
    } else {
        // Newest first, so each recorded place is used while the list looks as it did right after
        // that edit.
        for (std::size_t i = undo.size(); i-- > first;) {
            const CCsvUndo& record = undo[i];
            switch (record.operation) {
            case kUndoModified: {
                // Looked up by line number because the row may have moved since the record was
                // taken. The old cells go in where the row stands now; if it is gone, the record
                // has no effect.
                const int row = FindRowOfLine(list, record.lineNumber, record.fromMerge);
                if (row >= 0) {
                    list.RemoveItemUnmarked(row);
                    selected = Reinsert(list, row, record);
                }
                break;
            }
            case kUndoDeleted:
                selected = Reinsert(list, SortedPosition(list, record), record);
                break;
            default: {   // added
                const int row = FindRowOfLine(list, record.lineNumber, record.fromMerge);
                if (row >= 0)
                    list.RemoveItemUnmarked(row);
                break;
            }
            }
        }
    }
    // Erased only now, as the cell views above point into these records. Dropping a deletion
    // record also makes its line count as not deleted again.
    undo.erase(undo.begin() + static_cast<long>(first), undo.end());
    list.SelectNone();
    if (selected >= 0 && selected < list.GetItemCount())
        list.SetSelected(selected, true);
    list.Changed = 1;
    return selected;
}

bool IsLineDeleted(const AddressListModel& list, int line)
{
    // The undo list is the only source for this answer, so emptying it makes every line count as
    // present. A merge row's number belongs to its own file and must not hide a line of the list
    // file.
    for (const CCsvUndo& record : list.UndoList)
        if (record.operation == kUndoDeleted && !record.fromMerge && record.lineNumber == line)
            return true;
    return false;
}

std::vector<bool> DeletedLines(const AddressListModel& list, int lineCount)
{
    // One pass over the records fills a flag per line. A negative count gives an empty vector, and
    // records outside the range are skipped below so that they cannot index past the end.
    std::vector<bool> deleted(static_cast<std::size_t>(std::max(lineCount, 0)), false);
    for (const CCsvUndo& record : list.UndoList)
        if (record.operation == kUndoDeleted && !record.fromMerge && record.lineNumber >= 0 &&
            record.lineNumber < lineCount)
            deleted[static_cast<std::size_t>(record.lineNumber)] = true;
    return deleted;
}

} // namespace brl
