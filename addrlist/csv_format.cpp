// Address-list CSV text: lines, fields, quoting and the line builder.
#include "addrlist/csv_format.h"

#include "addrlist/address_check.h"
#include "addrlist/address_list_model.h"
#include "core/project_record.h"

#include <algorithm>
#include <cstring>

namespace brl {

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
    const char lineEnd = m_style == LineBreakStyle::Cr ? '\r' : '\n';
    const void* hit = from < end ? std::memchr(from, lineEnd, static_cast<std::size_t>(end - from)) : nullptr;
    const char* stop = hit ? static_cast<const char*>(hit) : end;
    m_steps += static_cast<std::size_t>(stop - from);
    return stop;
}

namespace {

// A physical line without the CR of its CR LF, or (CR files) without the LFs of its line break.
std::string_view LineText(const char* begin, const char* end)
{
    std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (!line.empty() && line.front() == '\n')
        line.remove_prefix(1);
    return line;
}

} // namespace

void CsvLineCursor::LearnShape()
{
    // From the file's first row, among its first lines, with an address in one of its first
    // two fields: a header line or a title before it says nothing of the rows.
    constexpr int kShapeLines = 1000;
    m_shapeKnown = true;
    const char* const end = m_data.data() + m_data.size();
    const char* s = m_data.data();
    for (int n = 0; n < kShapeLines && s < end; ++n) {
        const char* e = LineEnd(s);
        SplitCsvFields(LineText(s, e), m_separator, m_fields, &m_steps);
        for (std::size_t f = 0; f < 2 && f < m_fields.size(); ++f) {
            if (CheckAddressSyntax(UnquoteCsvField(m_fields[f])) == kAddressValid) {
                m_shapeFields = m_fields.size();
                m_shapeAddress = f;
                return;
            }
        }
        s = e + 1;
    }
}

bool CsvLineCursor::IsRow(const char* begin, const char* end)
{
    if (!m_shapeKnown)
        LearnShape();
    if (m_shapeFields == 0)
        return false;
    SplitCsvFields(LineText(begin, end), m_separator, m_fields, &m_steps);
    return m_fields.size() == m_shapeFields &&
           CheckAddressSyntax(UnquoteCsvField(m_fields[m_shapeAddress])) == kAddressValid;
}

const char* CsvLineCursor::FirstRowAt(const char* from)
{
    const char* const end = m_data.data() + m_data.size();
    if (!m_rowFrom || from < m_rowFrom || from > m_rowAt) {
        m_rowFrom = from;
        m_rowAt = end;
        for (const char* s = from; s < end;) {
            const char* e = LineEnd(s);
            if (IsRow(s, e)) {
                m_rowAt = s;
                m_rowEnd = e;
                break;
            }
            s = e + 1;
        }
    }
    return m_rowAt == end ? nullptr : m_rowAt;
}

bool CsvLineCursor::Next(std::string_view& text, std::string_view& raw)
{
    if (m_pos >= m_data.size())
        return false;
    const char* const begin = m_data.data() + m_pos;
    const char* const end = m_data.data() + m_data.size();
    const char lineEnd = m_style == LineBreakStyle::Cr ? '\r' : '\n';
    const char* stop = LineEnd(begin);
    const char* lineStart = begin;   // of the line being walked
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
        if (close && EndsCsvField(close + 1, end, m_separator)) {
            if (close < stop) {
                p = close + 1;
                continue;
            }
            // A cell over line breaks, unless the lines it would take are rows of the file: a
            // whole row inside it, or a row at its end after a line that is a row by itself
            // (a cell of a row's last line goes on with the row's other fields).
            const char* row = FirstRowAt(stop + 1);
            bool stray = false;
            if (row && row <= close) {
                if (m_rowEnd < close) {
                    stray = true;
                } else {
                    if (m_openLine != lineStart) {
                        m_openLine = lineStart;
                        m_openLineIsRow = IsRow(lineStart, stop);
                    }
                    stray = m_openLineIsRow;
                }
            }
            if (!stray) {
                for (const char* b = stop; b && b < close;) {
                    ++lines;
                    lineStart = b + 1;
                    const void* hit = std::memchr(b + 1, lineEnd, static_cast<std::size_t>(close - b - 1));
                    m_steps += static_cast<std::size_t>((hit ? static_cast<const char*>(hit) : close) - b);
                    b = static_cast<const char*>(hit);
                }
                p = close + 1;
                stop = LineEnd(p);
                continue;
            }
        }
        p = q + 1;   // a stray quote: text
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

void AppendCsvField(std::string& out, std::string_view text, char separator)
{
    // None of these bytes is a trail byte of a double-byte character, so a plain search
    // is exact.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(std::string_view(special, 4)) == std::string_view::npos && !BeginsAsByteOrderMark(text)) {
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
    const char ends[] = {separator, '\r', '\n'};
    const std::size_t end = std::min(text.find_first_of(std::string_view(ends, 3)), text.size());
    std::string out;
    out.reserve(text.size() + 2);
    AppendCsvField(out, text.substr(0, end), separator);
    out += text.substr(end);
    return out;
}

std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine, std::string_view lineBreak)
{
    const char sep = list.Separator;
    const int n = list.CommentColumns;
    std::string line;
    const int first = list.CsvOrder == 1 ? 2 : 3;
    AppendCsvField(line, list.GetItemText(row, first), sep);
    line += sep;
    AppendCsvField(line, list.GetItemText(row, 5 - first), sep);
    for (int c = 0; c < n; ++c) {
        line += sep;
        AppendCsvField(line, list.GetItemText(row, 4 + c), sep);
    }

    // The fields of the file line beyond the shown ones, from the separator before them.
    while (!fileLine.empty() && (fileLine.back() == '\n' || fileLine.back() == '\r'))
        fileLine.remove_suffix(1);
    std::vector<std::string_view> fields;
    SplitCsvFields(fileLine, sep, fields);
    if (fields.size() > static_cast<std::size_t>(2 + n))
        line += fileLine.substr(static_cast<std::size_t>(fields[static_cast<std::size_t>(2 + n)].data() - fileLine.data()) - 1);
    line += lineBreak;
    return line;
}

} // namespace brl
