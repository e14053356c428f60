// The item editor's changes to a CSV address list.
#include "addrlist/list_edit.h"

#include "addrlist/address_list_model.h"
#include "addrlist/list_undo.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace brl {

namespace {

// The insert position a row placed before `before` takes: that of the next row of the list
// file, so that the save writes it before that row's line. A row of an added merge file
// has no line in the list file; past the last such row the new row goes with the appended ones.
int InsertPositionBefore(const AddressListModel& list, int before)
{
    for (int r = before; r < list.GetItemCount(); ++r) {
        if (list.IsMergeRow(r))
            continue;
        // An appended row's insert position is its index, no line of the file.
        if (list.GetItemInt(r, list.RowStateColumn()) == kRowAppended)
            return -1;
        return list.GetItemInt(r, list.InsertPosColumn());
    }
    return -1;
}

} // namespace

bool IsBlankAddress(const std::string& address)
{
    std::string_view rest(address);
    while (!rest.empty()) {
        if (rest.front() == ' ' || rest.front() == '\t')
            rest.remove_prefix(1);
        else if (rest.substr(0, 2) == "\x81\x40")   // ideographic space
            rest.remove_prefix(2);
        else
            return false;
    }
    return true;
}

int ModifyCsvListItem(AddressListModel& list, int editRow, int insertRow, const ListItemFields& fields)
{
    const int n = list.CommentColumns;
    const int group = ++list.UndoGroup;
    auto setFields = [&](int row) {
        list.SetItemText(row, 2, fields.name);
        list.SetItemText(row, 3, fields.address);
        for (int c = 0; c < n; ++c)
            list.SetItemText(row, 4 + c, static_cast<std::size_t>(c) < fields.comments.size()
                                             ? std::string_view(fields.comments[static_cast<std::size_t>(c)])
                                             : std::string_view());
    };

    if (editRow >= 0) {
        if (editRow >= list.GetItemCount())
            return -1;
        PushUndo(list, editRow, kUndoModified, group);
        list.SetImage(editRow, kImageEditedRow);
        setFields(editRow);
        if (list.GetItemInt(editRow, list.RowStateColumn()) == kRowLoaded)
            list.SetItemInt(editRow, list.RowStateColumn(), kRowModified);
        list.Changed = 1;
        return editRow;
    }

    if (editRow != kEditAppend && (insertRow < 0 || insertRow >= list.GetItemCount()))
        return -1;
    const int position = editRow == kEditAppend ? list.GetItemCount() : insertRow;
    const int row = list.InsertRow(position, std::vector<std::string_view>(static_cast<std::size_t>(list.ColumnCount())),
                                   kImageEditedRow);
    if (editRow == kEditDuplicate) {
        for (int c = 1; c <= 3 + n; ++c) {
            const std::string copy(list.GetItemText(row + 1, c));
            list.SetItemText(row, c, copy);
        }
    } else {
        setFields(row);
    }
    const int insertPos = editRow == kEditAppend ? row : InsertPositionBefore(list, row + 1);
    list.SetItemInt(row, list.InsertPosColumn(), insertPos);
    list.SetItemInt(row, list.LineNumberColumn(), list.LineCount++);
    list.SetItemInt(row, list.RowStateColumn(), editRow == kEditAppend ? kRowAppended : kRowInserted);
    PushUndo(list, row, kUndoAdded, group);
    list.Changed = 1;
    return row;
}

int DeleteSelectedCsvRows(AddressListModel& list)
{
    const std::vector<int> selected = list.SelectedRows();
    if (selected.empty())
        return -2;
    const int group = ++list.UndoGroup;
    int removed = 0;
    for (const int r : selected) {
        // The record holds the place the row had once the rows above it were gone, as
        // when rows are removed one by one from the top.
        PushUndo(list, r, kUndoDeleted, group);
        list.UndoList.back().row = r - removed;
        ++removed;
    }
    // Only selected rows go, so none of the rows left is selected.
    list.RemoveRowsAt(selected);
    if (list.GetItemCount() == 0)
        return -1;
    return std::min(selected.front(), list.GetItemCount() - 1);
}

} // namespace brl
