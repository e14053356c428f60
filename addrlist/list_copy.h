// Rows copied between the lists of the main window and exported as CSV files. Copies go
// through two files of the data folder, not the system clipboard: copyt.txt holds rows as
// TAB-separated text (name, address, comments), copyf.txt holds paths of item files.
#pragma once

#include "addrlist/list_edit.h"

#include <string>
#include <string_view>
#include <vector>

namespace brl {

class AddressListModel;

// How many comment fields a copied row gives back.
inline constexpr int kMaxCopyComments = 96;

// The kinds of list a copy or an export reads its columns from.
enum class ListCopyKind : int {
    kCsvList,      // a CSV address list: name 2, address 3, the comment columns
    kFolderList,   // a folder list: name 2, address 3, subject 4 (and date 5 in an export)
    kNotSend,      // the not-send address list: name 0, address 1
    kSendBox,      // the send box: name 0, address 1, every further column
};

// Field `n` of a TAB-separated line; empty, with `found` cleared, when the line has fewer.
std::string_view GetTabField(std::string_view line, int n, bool* found = nullptr);

// A text-copy line (without its line end) as a record: field 0 the name, field 1 the
// address, then at most kMaxCopyComments comments.
void ParseCopyLine(std::string_view line, ListItemFields& record);

// Every TAB-separated field of a line, as the send box takes a pasted row.
std::vector<std::string_view> SplitTabFields(std::string_view line);

// The text-copy line of one row (CR LF ended). A TAB or line break inside a cell would
// split the row, so each becomes a space.
std::string FormatCopyRow(const AddressListModel& list, int row, ListCopyKind kind);

// The text copy list of the selected rows, in row order.
std::string FormatSelectedCopyRows(const AddressListModel& list, ListCopyKind kind);

// The CSV lines of every row for an export: the name through QuoteCsvField, the address as
// it stands, then the further columns of the kind, each quoted when needed; CR LF ended.
std::string FormatExportCsv(const AddressListModel& list, ListCopyKind kind, char separator, int* rows = nullptr);

} // namespace brl
