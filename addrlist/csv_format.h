// Address-list CSV text: line splitting, quote-aware field splitting, quoting for writing
// and the line builder that turns an edited row back into a file line.
#pragma once

#include "core/csv_quotes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CProject;

namespace brl {

class AddressListModel;

// How the lines of a list file end: by LF (a CR before it belongs to the line break), as CR LF
// and LF-only files have it, or by CR (LFs right after it belong to the line break), as older
// Macintosh spreadsheets write them. The file's first line break outside a quoted cell
// decides, so that the line breaks inside a note never spoil it; a file whose every line
// break stands inside quotes goes by its first.
enum class LineBreakStyle { CrLf, Lf, Cr };

LineBreakStyle DetectLineBreakStyle(std::string_view bytes, char separator);

// Walks the records ("lines") of a file buffer. Line numbers count records from 0, empty
// lines included; a line break at the very end does not start another line. The same walk
// serves the load and the save, so that line numbers agree. A record holds the line breaks
// of its quoted cells (the rule of csv_quotes.h), however long they are, unless the lines
// such a cell would take are rows of the file's own shape (as many fields as the file's
// first row with an address, and an address where that row has it): a whole row inside the
// cell, or a row at its end when the line it begins on is a row by itself. Then its opening
// quote was a stray one, and the record keeps to its line. Each byte is looked at a bounded
// number of times, whatever the quotes.
class CsvLineCursor {
public:
    CsvLineCursor(std::string_view bytes, char separator);
    CsvLineCursor(std::string_view bytes, char separator, LineBreakStyle style);

    // The next line: `text` without its line break, `raw` with it (for byte-exact copies).
    bool Next(std::string_view& text, std::string_view& raw);
    std::size_t Position() const { return m_pos; }
    LineBreakStyle Style() const { return m_style; }
    // The line of the file (from 0, as an editor counts them) on which the record Next gave
    // last begins: what the user is told when a record cannot be read.
    int FileLine() const { return m_fileLine; }
    // Bytes looked at so far: what tests measure the work by.
    std::size_t Steps() const { return m_steps + m_closing.Steps(); }

private:
    const char* LineEnd(const char* from);
    void LearnShape();
    // Whether a physical line is a row of the file's shape; the shape is learnt on first use.
    bool IsRow(const char* begin, const char* end);
    // The first physical line at or after `from` (a line start) that is a row; null when none.
    const char* FirstRowAt(const char* from);

    std::string_view m_data;
    char m_separator;
    std::size_t m_pos = 0;
    LineBreakStyle m_style;
    int m_fileLine = 0;
    int m_nextFileLine = 0;
    std::size_t m_steps = 0;
    ClosingQuoteFinder m_closing;
    // The shape: the field count and the address column; 0 fields when the file has no row
    // with an address.
    bool m_shapeKnown = false;
    std::size_t m_shapeFields = 0;
    std::size_t m_shapeAddress = 0;
    std::vector<std::string_view> m_fields;
    // No row begins in [m_rowFrom, m_rowAt); m_rowAt is the end of the data when none follows,
    // else the row ends at m_rowEnd.
    const char* m_rowFrom = nullptr;
    const char* m_rowAt = nullptr;
    const char* m_rowEnd = nullptr;
    // Whether the line at m_openLine, where a cell over line breaks begins, is a row by itself.
    const char* m_openLine = nullptr;
    bool m_openLineIsRow = false;
};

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

// Appends a cell as list files hold it: a text with the separator, a double quote, CR or LF
// goes between double quotes with its quotes doubled, so that it reads back whole; so does a
// text that begins as a byte-order mark, so that no file begins with one.
void AppendCsvField(std::string& out, std::string_view text, char separator);
std::string QuoteCsvField(std::string_view text, char separator);

// `text`, the start of a file (a line of it or the whole), with its first cell quoted when
// it begins as a byte-order mark: what another program wrote unquoted, or a line copied as
// read from inside a file, begins a file the list load reads back as the same cells.
std::string QuoteLeadingMark(std::string_view text, char separator);

// The file line of a row (a CSV address list), ending with `lineBreak` (the file's own, so
// that a file whose lines end in CR alone keeps them): name, address and the comment fields,
// each quoted when needed, in the model's CsvOrder, joined by its Separator; the fields of
// `fileLine` beyond the first 2 + n follow as they stand.
// `fileLine` is the row's line as read from back.csv, or empty for an added row.
std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine,
                         std::string_view lineBreak = "\r\n");

} // namespace brl
