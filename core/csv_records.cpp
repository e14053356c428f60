// The one reader of a list file's records and cells.
#include "core/csv_records.h"

#include <algorithm>
#include <cstring>

namespace brl {

// Cuts the bytes of a list into records and a record into fields, with one rule for quoted cells.
// CsvLineCursor needs the line-break style first, given or detected, and then hands out one record
// per call of Next; the splitters cut a record into fields. They ask a ClosingQuoteFinder where a
// cell closes, and it keeps its last answer to spare repeated searches. Results are views into the
// caller's bytes, which must outlive them. The toggling splitter stands apart and merely flips a
// state at each quote.
const char* ClosingQuoteFinder::Find(const char* from)
{
    // A run of quotes that the opening quote begins: its pairs are quotes inside the cell, and
    // an odd one left over closes it. Only the first quote of a run can open a cell, so each
    // run is counted here at most once.
    const char* p = from;
    while (p < m_end && *p == '"')
        ++p;
    m_steps += static_cast<std::size_t>(p - from);
    // An empty cell "" leaves a run of one here and closes at once; """a" leaves a run of two, a
    // quote inside the cell, and the search goes on behind it.
    if ((p - from) % 2 == 1)
        return p - 1;
    // The last answer holds for any position between the start of that search and the run it
    // found. m_at equal to m_end records that nothing closes, so a text full of open quotes is
    // searched to its end once.
    if (m_from && p >= m_from && p <= m_runStart)
        return m_at == m_end ? nullptr : m_at;
    m_from = p;
    while (p < m_end) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(m_end - p)));
        m_steps += static_cast<std::size_t>((q ? q : m_end) - p);
        if (!q)
            break;
        const char* run = q;
        while (q < m_end && *q == '"')
            ++q;
        m_steps += static_cast<std::size_t>(q - run);
        if ((q - run) % 2 == 1) {
            m_runStart = run;
            m_at = q - 1;
            return m_at;
        }
        p = q;
    }
    m_runStart = m_end;
    m_at = m_end;
    return nullptr;
}

namespace {

// Separators are looked for only behind a closed cell: "a,b",c gives "a,b" and c. With nothing to
// close it, "a,b gives "a and b, and the result is false. An empty line gives one empty field, and
// a separator at the end gives an empty last one.
bool SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields, std::size_t* steps,
                 std::vector<bool>* cells)
{
    fields.clear();
    if (cells)
        cells->clear();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    ClosingQuoteFinder closing(end);
    bool allCells = true;
    std::size_t scanned = 0;
    const char* start = begin;
    for (;;) {
        const char* p = start;
        bool cell = false;
        if (p < end && *p == '"') {
            const char* close = closing.Find(p + 1);
            if (close && EndsCsvField(close + 1, end, separator)) {
                // A cell may hold line breaks: what follows it is the separator or the end.
                p = close + 1;
                cell = true;
            } else {
                allCells = false;
                ++p;
            }
        }
        // A separator is looked for by characters: one of 0x40 up may be the second byte of ポ or 表.
        const std::size_t at = SjisView(std::string_view(p, static_cast<std::size_t>(end - p))).Find(separator);
        const char* sep = at == std::string_view::npos ? nullptr : p + at;
        scanned += static_cast<std::size_t>((sep ? sep : end) - p);
        if (cells)
            cells->push_back(cell);
        if (!sep) {
            fields.emplace_back(start, static_cast<std::size_t>(end - start));
            break;
        }
        fields.emplace_back(start, static_cast<std::size_t>(sep - start));
        start = sep + 1;
    }
    // Added to the caller's count, so one counter can run over many lines.
    if (steps)
        *steps += scanned + closing.Steps();
    return allCells;
}

} // namespace

bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields, std::size_t* steps)
{
    return SplitFields(line, separator, fields, steps, nullptr);
}

bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                    std::vector<bool>& cells)
{
    return SplitFields(line, separator, fields, nullptr, &cells);
}

int CountCsvFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    SplitCsvFields(line, separator, fields);
    return static_cast<int>(fields.size());
}

// A quote counts wherever it stands: a"b,c"d,e gives a"b,c"d and e, where SplitCsvFields cuts at
// both commas. A doubled quote flips the state twice and so changes nothing. False means an odd
// number of quotes, with the separators behind the last one taken as text.
bool SplitCsvFieldsToggling(std::string_view line, char separator, std::vector<std::string_view>& fields)
{
    fields.clear();
    bool inside = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            inside = !inside;
        } else if (line[i] == separator && !inside) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return !inside;
}

// Judges by the first line break outside a quoted cell, so that a lone LF inside a cell does not
// make a CR LF file pass for an LF one. Bytes without any break count as CrLf.
LineBreakStyle DetectLineBreakStyle(std::string_view bytes, char separator)
{
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    ClosingQuoteFinder closing(end);
    bool fieldStart = true;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (c == '"' && fieldStart) {
            const char* close = closing.Find(p + 1);
            if (close && EndsCsvField(close + 1, end, separator)) {
                p = close;
                fieldStart = false;
                continue;
            }
        }
        if (c == '\n')
            return p > begin && p[-1] == '\r' ? LineBreakStyle::CrLf : LineBreakStyle::Lf;
        if (c == '\r')
            return p + 1 < end && p[1] == '\n' ? LineBreakStyle::CrLf : LineBreakStyle::Cr;
        fieldStart = c == separator;
    }
    // Every line break stands inside quotes (or there is none): the first one decides.
    const char* first = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
    if (first == end)
        return LineBreakStyle::CrLf;
    if (*first == '\n')
        return LineBreakStyle::Lf;
    return first + 1 < end && first[1] == '\n' ? LineBreakStyle::CrLf : LineBreakStyle::Cr;
}

CsvLineCursor::CsvLineCursor(std::string_view bytes, char separator)
    : CsvLineCursor(bytes, separator, DetectLineBreakStyle(bytes, separator))
{
}

CsvLineCursor::CsvLineCursor(std::string_view bytes, char separator, LineBreakStyle style)
    : m_data(bytes), m_separator(separator), m_style(style), m_closing(bytes.data() + bytes.size())
{
}

const char* CsvLineCursor::LineEnd(const char* from)
{
    const char* const end = m_data.data() + m_data.size();
    const char* hit = LineEndByte(m_style).Find(from, end);
    const char* stop = hit ? hit : end;
    m_steps += static_cast<std::size_t>(stop - from);
    return stop;
}

// The raw views of successive calls join up without gaps, so together they give the bytes back. A
// break at the very end starts no further, empty record.
bool CsvLineCursor::Next(std::string_view& text, std::string_view& raw)
{
    if (m_pos >= m_data.size())
        return false;
    const char* const begin = m_data.data() + m_pos;
    const char* const end = m_data.data() + m_data.size();
    const LowByte lineEnd = LineEndByte(m_style);
    const char* stop = LineEnd(begin);
    int lines = 1;
    const char* p = begin;
    for (;;) {
        // The next quote that begins a field, before the line ends.
        const char* q = p;
        for (;;) {
            const void* hit = q < stop ? std::memchr(q, '"', static_cast<std::size_t>(stop - q)) : nullptr;
            m_steps += static_cast<std::size_t>((hit ? static_cast<const char*>(hit) : stop) - q);
            q = static_cast<const char*>(hit);
            if (!q || q == begin || q[-1] == m_separator)
                break;
            ++q;
        }
        if (!q)
            break;
        const char* close = m_closing.Find(q + 1);
        if (!close || !EndsCsvField(close + 1, end, m_separator)) {
            p = q + 1;   // a stray quote: text
            continue;
        }
        // A cell, over the line breaks it holds.
        if (close > stop) {
            // The line end found first lies inside the cell. Each break up to the closing quote
            // adds a file line, and the record's end is then sought behind the quote: a,"x LF y",b
            // is one record of two lines.
            for (const char* b = stop; b && b < close;) {
                ++lines;
                const char* hit = lineEnd.Find(b + 1, close);
                m_steps += static_cast<std::size_t>((hit ? hit : close) - b);
                b = hit;
            }
            stop = LineEnd(close + 1);
        }
        p = close + 1;
    }
    std::size_t len = static_cast<std::size_t>(stop - begin);
    std::size_t breakLen = 0;
    if (stop < end) {
        breakLen = 1;
        if (m_style == LineBreakStyle::Cr) {
            // LFs after the CR (of a CR LF, or lines joined from an LF file) end the line too.
            while (stop + breakLen < end && stop[breakLen] == '\n')
                ++breakLen;
            m_steps += breakLen;
        } else if (len > 0 && stop[-1] == '\r') {
            // For a CR LF, len drops from 2 to 1 and breakLen becomes 2, so raw still covers all
            // three bytes. Testing len first keeps the look back inside this record.
            --len;
            breakLen = 2;
        }
    }
    text = std::string_view(begin, len);
    raw = std::string_view(begin, len + breakLen);
    m_pos += len + breakLen;
    m_fileLine = m_nextFileLine;
    m_nextFileLine += lines;
    return true;
}

// A record without a break gives no lines; one that ends in a break gives an empty last line.
void LinesAfterTheFirst(std::string_view record, LineBreakStyle style, std::vector<std::string_view>& lines)
{
    lines.clear();
    const LowByte lineEnd = LineEndByte(style);
    for (std::size_t at = lineEnd.Find(record); at != std::string_view::npos;) {
        const std::size_t next = lineEnd.Find(record, at + 1);
        std::string_view line = record.substr(at + 1, (next == std::string_view::npos ? record.size() : next) - at - 1);
        if (style != LineBreakStyle::Cr && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (style == LineBreakStyle::Cr && !line.empty() && line.front() == '\n')
            line.remove_prefix(1);
        lines.push_back(line);
        at = next;
    }
}

std::string_view FirstCsvRecord(std::string_view bytes, char separator)
{
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    return cursor.Next(text, raw) ? text : std::string_view();
}

// Five fields give 3 and two give 0, but a single field gives 1.
int CountCommentColumns(std::string_view record, char separator)
{
    const int fields = CountCsvFields(record, separator);
    return fields >= 2 ? fields - 2 : 1;
}

} // namespace brl
