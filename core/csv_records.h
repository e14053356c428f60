// The one reader of a list file's records and cells: where quoted cells begin and end, where a
// record ends, the file lines a record covers, and the fields of a record. The list load, the
// list saves, the list files, the list slots' column count and the CSV tool all read by it.
#pragma once

#include "core/sjis_view.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// A quote opens a quoted cell only where it begins a field: the first byte of a record or the
// byte after a separator. The cell ends at the first quote that is not doubled ("" is a quote
// inside the cell), and only when that quote ends its field (a separator, a line break or the
// end follows): then the cell is one cell whatever line breaks it holds, as spreadsheets write
// and read it. Otherwise the opening quote was a stray one and is text, as is every quote
// inside a field (O"Brien, 32"), and the record keeps to its line.
//
// Finds those closing quotes: the last quote of the first run of an odd number of quotes. A
// finder asked at rising positions looks at each byte once, however many quotes are left open.
class ClosingQuoteFinder {
public:
    // Searches up to `end`, the end of the text.
    explicit ClosingQuoteFinder(const char* end) : m_end(end) {}

    // The quote that closes a cell whose opening quote stands just before `from`; null when
    // none follows.
    const char* Find(const char* from);
    // Bytes looked at so far: what tests measure the work by.
    std::size_t Steps() const { return m_steps; }

private:
    const char* m_end;
    // The answer last found: no odd run begins in [m_from, m_runStart); m_at ends the run at
    // m_runStart, or is m_end when there is none. Null before the first search.
    const char* m_from = nullptr;
    const char* m_runStart = nullptr;
    const char* m_at = nullptr;
    std::size_t m_steps = 0;
};

// The byte after a closing quote ends its field.
inline bool EndsCsvField(const char* after, const char* end, char separator)
{
    return after == end || *after == separator || *after == '\r' || *after == '\n';
}

// Splits a record at separators outside quoted cells, by the rule above. Fields keep their
// quotes. `fields` is reused. Returns false when a quote that began a field opened no cell
// because nothing closes it: that field runs to the next separator, its quote read as text.
bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                    std::size_t* steps = nullptr);

// The same, telling for each field whether it is a quoted cell that its closing quote ends.
bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                    std::vector<bool>& cells);

// The number of fields of a record, split as above.
int CountCsvFields(std::string_view line, char separator);

// How the lines of a list file end: by LF (a CR before it belongs to the line break), as CR LF
// and LF-only files have it, or by CR (LFs right after it belong to the line break), as older
// Macintosh spreadsheets write them. The file's first line break outside a quoted cell
// decides, so that the line breaks inside a note never spoil it; a file whose every line
// break stands inside quotes goes by its first.
enum class LineBreakStyle { CrLf, Lf, Cr };

// The byte that ends a line of that style.
inline LowByte LineEndByte(LineBreakStyle style)
{
    return style == LineBreakStyle::Cr ? LowByte('\r') : LowByte('\n');
}

LineBreakStyle DetectLineBreakStyle(std::string_view bytes, char separator);

// Walks the records ("lines") of a file buffer. Line numbers count records from 0, empty
// lines included; a line break at the very end does not start another line. The same walk
// serves the load and the saves, so that line numbers agree. A record holds the line breaks
// of its quoted cells, however long they are. Each byte is looked at a bounded number of
// times, whatever the quotes.
class CsvLineCursor {
public:
    CsvLineCursor(std::string_view bytes, char separator);
    CsvLineCursor(std::string_view bytes, char separator, LineBreakStyle style);

    // The next record: `text` without its line break, `raw` with it (for byte-exact copies).
    bool Next(std::string_view& text, std::string_view& raw);
    std::size_t Position() const { return m_pos; }
    LineBreakStyle Style() const { return m_style; }
    // The lines of the file (from 0, as an editor counts them) on which the record Next gave
    // last begins and ends: what the user is told when a record cannot be read, or holds lines
    // of its file inside a cell.
    int FileLine() const { return m_fileLine; }
    int LastFileLine() const { return m_nextFileLine - 1; }
    // Bytes looked at so far: what tests measure the work by.
    std::size_t Steps() const { return m_steps + m_closing.Steps(); }

private:
    const char* LineEnd(const char* from);

    std::string_view m_data;
    char m_separator;
    std::size_t m_pos = 0;
    LineBreakStyle m_style;
    int m_fileLine = 0;
    int m_nextFileLine = 0;
    std::size_t m_steps = 0;
    ClosingQuoteFinder m_closing;
};

// The file lines of a record after its first (the lines its quoted cells hold), each without
// its line break, in the file's line-end style. `lines` is reused.
void LinesAfterTheFirst(std::string_view record, LineBreakStyle style, std::vector<std::string_view>& lines);

// The first record of a file's bytes, without its line break.
std::string_view FirstCsvRecord(std::string_view bytes, char separator);

// The number of comment columns of an address list whose first record is `record`: its
// fields less the name and the address; a record of one field gives 1.
int CountCommentColumns(std::string_view record, char separator);

// Splits a record as the list format's older rule read it: every double quote switches between
// outside and inside quotes, wherever it stands. A hand-edited name with a quoted part holding
// the separator (山田 "ヤマダ, タロウ") is one field by it. Returns false when a quote is left open.
bool SplitCsvFieldsToggling(std::string_view line, char separator, std::vector<std::string_view>& fields);

} // namespace brl
