// Address-list CSV text: lines, fields, quoting and the line builder.
#include "addrlist/csv_format.h"

#include "addrlist/address_check.h"
#include "addrlist/address_list_model.h"
#include "addrlist/list_reader.h"
#include "core/project_record.h"
#include "core/sjis_view.h"

#include <algorithm>
#include <cstring>

namespace brl {

char GetCsvSeparator(const CProject& project)
{
    return project.m_csvSep ? '\t' : ',';
}

std::string_view UnquoteCsvField(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    if (text.size() == 1 && text.front() == '"')
        return {};
    return text;
}

std::string_view DecodeCsvField(std::string_view text, std::string& scratch)
{
    const std::string_view inner = UnquoteCsvField(text);
    if (inner.size() == text.size() || inner.find("\"\"") == std::string_view::npos)
        return inner;
    scratch.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        scratch += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"')
            ++i;
    }
    return scratch;
}

std::string_view DecodeAddressField(std::string_view field, std::string& scratch)
{
    std::string_view address = DecodeCsvField(field, scratch);
    if (address.size() < 2 || address.front() != '"' || address.find('"', 1) != std::string_view::npos)
        return address;
    if (address.data() != scratch.data())
        return address.substr(1);
    scratch.erase(0, 1);   // the caller knows a decoded cell by where it starts
    return scratch;
}

bool BeginsAsByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
}

bool IsUtf16Text(std::string_view head)
{
    return (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) &&
           head.substr(0, 65536).find('\0') != std::string_view::npos;
}

bool TakenForByteOrderMark(std::string_view head)
{
    return head.starts_with("\xEF\xBB\xBF") || IsUtf16Text(head);
}

namespace {

// Quoted when asked, or when the cell holds its separator (looked for by characters), a quote, a
// line break, or with `anySeparator`, any separator a list may have.
void AppendField(std::string& out, std::string_view text, char separator, bool anySeparator, bool quote = false)
{
    if (!quote && SjisView(text).Find(separator) == std::string_view::npos
        && text.find_first_of(anySeparator ? "\"\r\n,\t;" : "\"\r\n") == std::string_view::npos && !BeginsAsByteOrderMark(text)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A cell of a list row: quoted also when it holds another separator a list may have, so that
// no reading of the line by that separator finds a field outside a quoted cell, and the
// file's separator is never judged anew by what the user typed.
void AppendListCell(std::string& out, std::string_view text, char separator, bool quote)
{
    AppendField(out, text, separator, true, quote);
}

} // namespace

void AppendCsvField(std::string& out, std::string_view text, char separator)
{
    AppendField(out, text, separator, false);
}

std::string QuoteCsvField(std::string_view text, char separator)
{
    std::string out;
    AppendCsvField(out, text, separator);
    return out;
}

std::string QuoteLeadingMark(std::string_view text, char separator)
{
    if (!BeginsAsByteOrderMark(text))
        return std::string(text);
    // The cell does not begin with a quote, so the reader takes it as it stands, up to the
    // first separator or line break; quoted, it reads back the same.
    const std::size_t end = std::min({SjisView(text).Find(separator), text.find_first_of("\r\n"), text.size()});
    // Quoting puts a quote at the file's first byte and doubles the cell's own quotes: where the
    // cell holds quotes or other separators, the readings by those separators that the load
    // weighs (to judge the file's separator, to leave out rows inside their cells over lines)
    // would pair their quotes anew and might refuse the list. Only a loss of the bytes as a
    // mark outweighs that.
    if (text.substr(0, end).find_first_of("\",\t;") != std::string_view::npos && !TakenForByteOrderMark(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    AppendCsvField(out, text.substr(0, end), separator);
    out += text.substr(end);
    return out;
}

namespace {

// A line of the file without its line break, as the walk of the file cut it: an LF and a CR
// before it, or in a file whose lines end in CR, a CR and the LFs after it. Other CRs and LFs
// at its end are text of its last cell.
std::string_view WithoutLineBreak(std::string_view line, std::string_view lineBreak)
{
    if (lineBreak == "\r") {
        const std::size_t last = line.find_last_not_of('\n');
        return last != std::string_view::npos && line[last] == '\r' ? line.substr(0, last) : line;
    }
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
    }
    return line;
}

} // namespace

bool RowReadsAsLine(const AddressListModel& list, int row, std::string_view fileLine, std::string_view lineBreak)
{
    const std::string_view record = WithoutLineBreak(fileLine, lineBreak);
    if (record.empty())
        return false;
    std::vector<std::string_view> fields;
    SplitListRow(record, list.Separator, list.CsvOrder, static_cast<std::size_t>(list.RowFields), fields);
    return FieldsReadAsRow(list, row, fields);
}

bool FieldsReadAsRow(const AddressListModel& list, int row, const std::vector<std::string_view>& fields)
{
    std::string scratch;
    const int first = list.CsvOrder == 1 ? 2 : 3;
    for (int f = 0; f < 2 + list.CommentColumns; ++f) {
        const int column = f == 0 ? first : f == 1 ? 5 - first : 2 + f;
        const auto k = static_cast<std::size_t>(f);
        const std::string_view cell = k >= fields.size() ? std::string_view()
                                      : column == 3        ? DecodeAddressField(fields[k], scratch)
                                                           : DecodeCsvField(fields[k], scratch);
        if (cell != list.GetItemText(row, column))
            return false;
    }
    return true;
}

std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine, std::string_view lineBreak,
                         CellForms forms)
{
    const bool asTheLineHad = forms == CellForms::kAsTheLineHad;
    const std::string_view given = fileLine;
    const char sep = list.Separator;
    const int n = list.CommentColumns;
    // A rebuilt line ends with its file line's own break (a CR LF among lines ending in CR):
    // other readings of the file may cut lines at other bytes.
    const std::string_view record = WithoutLineBreak(fileLine, lineBreak);
    const std::string_view ownBreak = record.size() < fileLine.size() ? fileLine.substr(record.size()) : lineBreak;
    fileLine = record;
    std::vector<std::string_view> fields, asWritten;
    std::vector<bool> cells;
    SplitListRow(fileLine, sep, list.CsvOrder, static_cast<std::size_t>(list.RowFields), fields);
    // A quote that opened no cell leaves the fields as written, its quote read as text.
    const bool allCells = !fileLine.empty() && SplitCsvFields(fileLine, sep, asWritten, cells);
    const bool readAsWritten = !fileLine.empty() && (allCells || asTheLineHad) && asWritten == fields;
    // A cell keeps the bytes it had in its file line where the user did not change its text and
    // the line was read as written (a quoted cell its closing quote ends, or a field that does
    // not begin with a quote): other readings of the file pair quotes across lines, and quotes
    // a rebuild added or dropped would change which lines their cells hold.
    std::string scratch;
    auto keep = [&](std::size_t f, std::string_view text, bool address) {
        if (!readAsWritten || f >= fields.size() || (!asTheLineHad && !cells[f] && fields[f].starts_with('"')))
            return false;
        return (address ? DecodeAddressField(fields[f], scratch) : DecodeCsvField(fields[f], scratch)) == text;
    };
    // An edited cell that stood without quotes and can stay so.
    auto bare = [&](std::size_t f, std::string_view text) {
        const char needsQuotes[] = {sep, '\r', '\n'};
        return asTheLineHad && readAsWritten && f < fields.size() && !cells[f] && !text.starts_with('"') &&
               // char-start: a list separator (comma, TAB or semicolon), CR and LF are below 0x40, never a second byte
               !BeginsAsByteOrderMark(text) && text.find_first_of(std::string_view(needsQuotes, 3)) == std::string_view::npos;
    };

    std::string line;
    const int first = list.CsvOrder == 1 ? 2 : 3;
    auto columnOf = [first](int f) { return f == 0 ? first : f == 1 ? 5 - first : 2 + f; };
    // Empty cells the file line lacked are not written: after its last field they would stand
    // between its last quote and the line break, where another reading may close a cell on it.
    int cellCount = 2 + n;
    if (!fileLine.empty())
        while (cellCount > static_cast<int>(fields.size()) && list.GetItemText(row, columnOf(cellCount - 1)).empty())
            --cellCount;
    for (int f = 0; f < cellCount; ++f) {
        if (f > 0)
            line += sep;
        const int column = columnOf(f);
        const std::string_view text = list.GetItemText(row, column);
        const auto k = static_cast<std::size_t>(f);
        if (keep(k, text, column == 3))
            line += fields[k];
        else if (bare(k, text))
            line += text;
        else
            // A cell its line held between quotes stays so: the quotes of the line pair with
            // those of the lines around it as before.
            AppendListCell(line, text, sep, readAsWritten && k < fields.size() && cells[k]);
    }

    // The fields of the file line beyond the shown ones, from the separator before them.
    if (fields.size() > static_cast<std::size_t>(2 + n))
        line += fileLine.substr(static_cast<std::size_t>(fields[static_cast<std::size_t>(2 + n)].data() - fileLine.data()) - 1);
    line += ownBreak;
    if (asTheLineHad && !RowReadsAsLine(list, row, line, lineBreak))
        return BuildCsvLine(list, row, given, lineBreak);
    return line;
}

} // namespace brl
