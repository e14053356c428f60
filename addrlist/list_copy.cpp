/*
 * Turns rows of a list model into TAB-separated copy lines or CSV export text, and takes copy
 * lines apart again. ColumnsOf translates the kind of list into column numbers, and both
 * formatters walk that layout, so a change to a list's columns has to be made there. Line breaks
 * and TABs are flattened on the way out, which lets the parsing side split on TABs alone. The
 * functions keep no state and touch no files.
 */
#include "addrlist/list_copy.h"

#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"

namespace brl {

namespace {

// The address has no field of its own: the formatters read it from column name + 1.
struct CopyColumns {
    int name = 0;
    int first = 0;   // first further column
    int end = 0;     // one past the last further column
};

// The further columns are the half-open range first to end. A CSV list with 3 comment columns
// gives {2, 4, 7}, so columns 4, 5 and 6; the not-send list gives {0, 2, 2}, an empty range.
CopyColumns ColumnsOf(const AddressListModel& list, ListCopyKind kind, bool forExport)
{
    switch (kind) {
    case ListCopyKind::kCsvList:
        return {2, 4, 4 + list.CommentColumns};
    case ListCopyKind::kFolderList:
        return {2, 4, forExport ? 6 : 5};
    case ListCopyKind::kNotSend:
        return {0, 2, 2};
    case ListCopyKind::kSendBox:
        return {0, 2, list.ColumnCount()};
    }
    return {};
}

void AppendFlat(std::string& out, std::string_view text)
{
    for (char c : text)
        out += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
}

} // namespace

// In "a\tb\t", field 1 is "b", field 2 is empty with `found` set, and field 3 is empty with
// `found` cleared; only the flag tells the last two apart. The result is a view into `line`.
std::string_view GetTabField(std::string_view line, int n, bool* found)
{
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            if (found)
                *found = false;
            return {};
        }
        start = tab + 1;
    }
    if (found)
        *found = true;
    const std::size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// A line with k TABs gives k + 1 fields, so an empty line gives one empty field. The views are
// valid only as long as the text behind `line`.
std::vector<std::string_view> SplitTabFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

void ParseCopyLine(std::string_view line, ListItemFields& record)
{
    // A TAB is never the second byte of a double-byte character, so the split needs no
    // knowledge of the code page.
    std::vector<std::string_view> fields = SplitTabFields(line);
    record.name.assign(fields.empty() ? std::string_view() : fields[0]);
    record.address.assign(fields.size() > 1 ? fields[1] : std::string_view());
    record.comments.clear();
    for (std::size_t i = 2; i < fields.size() && record.comments.size() < kMaxCopyComments; ++i)
        record.comments.emplace_back(fields[i]);
}

std::string FormatCopyRow(const AddressListModel& list, int row, ListCopyKind kind)
{
    const CopyColumns c = ColumnsOf(list, kind, false);
    std::string line;
    AppendFlat(line, list.GetItemText(row, c.name));
    line += '\t';
    AppendFlat(line, list.GetItemText(row, c.name + 1));
    for (int col = c.first; col < c.end; ++col) {
        // The TAB is written for an empty cell too, which keeps later comments in their own
        // columns when the line is parsed.
        line += '\t';
        AppendFlat(line, list.GetItemText(row, col));
    }
    line += "\r\n";
    return line;
}

std::string FormatSelectedCopyRows(const AddressListModel& list, ListCopyKind kind)
{
    std::string text;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.IsSelected(row))
            text += FormatCopyRow(list, row, kind);
    return text;
}

std::string FormatExportCsv(const AddressListModel& list, ListCopyKind kind, char separator, int* rows)
{
    const CopyColumns c = ColumnsOf(list, kind, true);
    std::string out;
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row) {
        AppendCsvField(out, list.GetItemText(row, c.name), separator);
        out += separator;
        out += list.GetItemText(row, c.name + 1);
        for (int col = c.first; col < c.end; ++col) {
            out += separator;
            AppendCsvField(out, list.GetItemText(row, col), separator);
        }
        out += "\r\n";
    }
    if (rows)
        *rows = count;
    return out;
}

} // namespace brl
