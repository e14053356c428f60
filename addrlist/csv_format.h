// Address-list CSV text: line splitting, quote-aware field splitting, quoting for writing
// and the line builder that turns an edited row back into a file line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CProject;

namespace brl {

class AddressListModel;

// How the lines of a list file end. In a file holding any CR LF, a CR LF ends a line and a
// lone LF ends one only outside quotes, so that a multi-line quoted cell stays in its line;
// a file without CR LF is read by LF, and a file with neither by CR.
enum class LineBreakStyle { CrLf, Lf, Cr };

LineBreakStyle DetectLineBreakStyle(std::string_view bytes);

// Walks the records ("lines") of a file buffer. Line numbers count records from 0, empty
// lines included; a line break at the very end does not start another line. The same walk
// serves the load and the save, so that line numbers agree. A record holds the line breaks
// of its quoted cells, however long they are, and ends at the true end of its quotes.
class CsvLineCursor {
public:
    explicit CsvLineCursor(std::string_view bytes);
    CsvLineCursor(std::string_view bytes, LineBreakStyle style);

    // The next line: `text` without its line break, `raw` with it (for byte-exact copies).
    bool Next(std::string_view& text, std::string_view& raw);
    std::size_t Position() const { return m_pos; }
    LineBreakStyle Style() const { return m_style; }
    // The line of the file (from 0, as an editor counts them) on which the record Next gave
    // last begins: what the user is told when a record cannot be read.
    int FileLine() const { return m_fileLine; }

private:
    // The quote that ends a quoted cell whose text begins at `from`: the first one not
    // doubled; null when none follows.
    const char* FindClosingQuote(const char* from);

    std::string_view m_data;
    std::size_t m_pos = 0;
    LineBreakStyle m_style;
    int m_fileLine = 0;
    int m_nextFileLine = 0;
    std::size_t m_quoteFreeFrom = std::string_view::npos;   // no quote at or after this offset
};

// TAB when the project's CsvSep is set, else ','.
char GetCsvSeparator(const CProject& project);

// Splits a line at separators outside double quotes (a double quote switches inside and
// outside; quotes are never doubled). Fields keep their quotes. `fields` is reused.
// Returns false when the line ends inside quotes.
bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields);

// Removes one pair of enclosing quotes when the text begins and ends with a double quote;
// a text that is a single double quote becomes empty.
std::string_view UnquoteCsvField(std::string_view text);

// The cell text of a field: enclosing quotes removed and, inside them, "" read as one
// quote (into `scratch` when that is needed). Older files that doubled nothing read as before.
std::string_view DecodeCsvField(std::string_view text, std::string& scratch);

// Appends a cell as list files hold it: a text with the separator, a double quote, CR or LF
// goes between double quotes with its quotes doubled, so that it reads back whole.
void AppendCsvField(std::string& out, std::string_view text, char separator);
std::string QuoteCsvField(std::string_view text, char separator);

// The file line of a row (a CSV address list), ending with CR LF: name, address and the
// comment fields, each quoted when needed, in the model's CsvOrder, joined by its
// Separator; the fields of `fileLine` beyond the first 2 + n follow as they stand.
// `fileLine` is the row's line as read from back.csv, or empty for an added row.
std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine);

} // namespace brl
