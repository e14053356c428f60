// Address-list CSV text: the cells of a field, quoting for writing and the line builder that
// turns an edited row back into a file line. Records and fields are read by core/csv_records.
#pragma once

#include "core/csv_records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CProject;

namespace brl {

class AddressListModel;

// TAB when the project's CsvSep is set, else ','.
char GetCsvSeparator(const CProject& project);

// Removes one pair of enclosing quotes when the text begins and ends with a double quote;
// a text that is a single double quote becomes empty.
std::string_view UnquoteCsvField(std::string_view text);

// The cell text of a field: enclosing quotes removed and, inside them, "" read as one
// quote (into `scratch` when that is needed). Older files that doubled nothing read as before.
std::string_view DecodeCsvField(std::string_view text, std::string& scratch);

// The address cell of a field, by DecodeCsvField. A quote left open before an address (what a
// hand edit leaves behind, `"a@example.jp,...`) is no part of it: every reader of a list takes
// the same address from such a row.
std::string_view DecodeAddressField(std::string_view field, std::string& scratch);

// Whether `bytes` begin as a byte-order mark does (FF FE or FE FF, UTF-16; EF BB BF, UTF-8): a
// list file that begins so is refused as UTF-16 or read as UTF-8 by the list load.
bool BeginsAsByteOrderMark(std::string_view bytes);

// Whether a file whose first bytes are `head` is UTF-16, which no reader of lists takes: a
// UTF-16 mark, and NUL bytes after it (every comma, line break and address character of UTF-16
// has one). A list that older saves began with a cell of those bytes holds no NUL: it is read
// as the cells it holds.
bool IsUtf16Text(std::string_view head);

// Whether the list load takes the start of a file whose first bytes are `head` for a byte-order
// mark: a UTF-8 mark, or the mark of UTF-16 text (IsUtf16Text). A UTF-16 mark before text
// without NUL bytes is read as cell bytes.
bool TakenForByteOrderMark(std::string_view head);

// Appends a cell as list files hold it: a text with the separator, a double quote, CR or LF
// goes between double quotes with its quotes doubled, so that it reads back whole; so does a
// text that begins as a byte-order mark, so that no file begins with one.
void AppendCsvField(std::string& out, std::string_view text, char separator);
std::string QuoteCsvField(std::string_view text, char separator);

// `text`, the start of a file (a line of it or the whole), with its first cell quoted when
// it begins as a byte-order mark: what another program wrote unquoted, or a line copied as
// read from inside a file, begins a file the list load reads back as the same cells. A cell
// holding a quote or a separator a list may have stays as it is unless the load would take
// its bytes for a mark (TakenForByteOrderMark, judged on `text`): quoting it would change how
// the file's readings by the other separators pair their quotes, which the load weighs.
std::string QuoteLeadingMark(std::string_view text, char separator);

// Whether the file line `fileLine` (its line break included, as for BuildCsvLine) reads, by the
// list load's rule, as the row's name, address and comment cells: a row the user did not change.
bool RowReadsAsLine(const AddressListModel& list, int row, std::string_view fileLine, std::string_view lineBreak = "\r\n");
// Whether the fields of a record (each with its quotes) read as the row's cells.
bool FieldsReadAsRow(const AddressListModel& list, int row, const std::vector<std::string_view>& fields);

// How a rebuilt line writes its cells.
enum class CellForms {
    // An edited cell that holds another separator a list may have is quoted, so that no reading
    // of the line by that separator finds a field in it; a cell its line held between quotes
    // stays between quotes.
    kQuoted,
    // Each cell keeps the form its field had, so that the readings by the other separators pair
    // the line's quotes as before: a cell the user did not change keeps its bytes (a quote left
    // open before an address, which is no part of it, included), and an edited cell that stood
    // without quotes stays so where its text can (no separator of the list, no line break, no
    // quote at its start). A line that would not read back as the row is written as kQuoted.
    kAsTheLineHad,
};

// The file line of a row (a CSV address list): name, address and the comment fields, each
// quoted when needed, in the model's CsvOrder, joined by its Separator; a cell whose text the
// user did not change keeps its bytes in `fileLine` where that line was read as written, and
// empty cells `fileLine` lacked are left out; the fields of `fileLine` beyond the first 2 + n
// follow as they stand. It ends with the line break `fileLine` ends with, else with
// `lineBreak` (the file's own, so that a file whose lines end in CR alone keeps them), whose
// style also tells where the break of `fileLine` begins.
// `fileLine` is the row's line as read from back.csv, or empty for an added row.
std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine,
                         std::string_view lineBreak = "\r\n", CellForms forms = CellForms::kQuoted);

} // namespace brl
