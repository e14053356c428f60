// Address-list CSV text: lines, fields, quoting and the line builder.
#include "addrlist/csv_format.h"

#include "addrlist/address_list_model.h"
#include "core/project_record.h"

#include <algorithm>
#include <cstring>

namespace brl {

LineBreakStyle DetectLineBreakStyle(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    bool sawLf = false;
    bool sawCr = false;
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        const char* lf = static_cast<const char*>(hit);
        if (lf > bytes.data() && lf[-1] == '\r')
            return LineBreakStyle::CrLf;
        sawLf = true;
        p = lf + 1;
    }
    if (sawLf)
        return LineBreakStyle::Lf;
    // An empty view may have no buffer at all, which memchr must not be given.
    sawCr = !bytes.empty() && std::memchr(bytes.data(), '\r', bytes.size()) != nullptr;
    return sawCr ? LineBreakStyle::Cr : LineBreakStyle::CrLf;
}

CsvLineCursor::CsvLineCursor(std::string_view bytes)
    : m_data(bytes), m_style(DetectLineBreakStyle(bytes))
{
}

CsvLineCursor::CsvLineCursor(std::string_view bytes, LineBreakStyle style)
    : m_data(bytes), m_style(style)
{
}

const char* CsvLineCursor::FindClosingQuote(const char* from)
{
    const char* const end = m_data.data() + m_data.size();
    if (static_cast<std::size_t>(from - m_data.data()) >= m_quoteFreeFrom)
        return nullptr;
    for (const char* p = from; p < end;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (!q)
            break;
        if (q + 1 < end && q[1] == '"') {
            p = q + 2;   // a doubled quote is a quote inside the cell
            continue;
        }
        return q;
    }
    // Remembered, so that many quotes left open cannot make the walk quadratic.
    m_quoteFreeFrom = static_cast<std::size_t>(from - m_data.data());
    return nullptr;
}

bool CsvLineCursor::Next(std::string_view& text, std::string_view& raw)
{
    if (m_pos >= m_data.size())
        return false;
    const char* begin = m_data.data() + m_pos;
    const std::size_t left = m_data.size() - m_pos;
    const char* const end = begin + left;
    std::size_t len = left;       // bytes of the text
    std::size_t breakLen = 0;     // bytes of the line break
    int lines = 1;                // file lines the record takes
    switch (m_style) {
    case LineBreakStyle::CrLf:
    case LineBreakStyle::Lf: {
        // A line break inside a quoted cell belongs to the cell, so that a multi-line comment
        // written back by the save reads as one row again. Only a quote that begins a field
        // opens a cell, so that a stray quote inside a name (O"Brien) cannot join lines; a
        // cell ends at the first quote that is not doubled, as RFC 4180 has it. A cell whose
        // end runs over a line break must end well (the quote followed by a separator, a line
        // break or the end of the file): otherwise its quote opened no cell, and the record
        // keeps to its line instead of taking the rows after it. In a CR LF file a lone LF
        // ends a line too: lines a tool added with LF stay lines.
        const char* p = begin;
        const char* lineEnd = nullptr;
        for (;;) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = lf ? lf : end;
            const char* open = p;
            for (;;) {
                open = static_cast<const char*>(std::memchr(open, '"', static_cast<std::size_t>(stop - open)));
                if (!open || open == begin || open[-1] == ',' || open[-1] == '\t')
                    break;
                ++open;
            }
            if (!open) {
                lineEnd = lf;
                break;
            }
            const char* close = FindClosingQuote(open + 1);
            if (close && close < stop) {
                p = close + 1;
                continue;
            }
            const char* after = close ? close + 1 : nullptr;
            if (close && (after == end || *after == ',' || *after == '\t' || *after == '\r' || *after == '\n')) {
                lines += static_cast<int>(std::count(stop, close, '\n'));
                p = after;
                continue;
            }
            lineEnd = lf;
            break;
        }
        if (lineEnd) {
            len = static_cast<std::size_t>(lineEnd - begin);
            breakLen = 1;
            if (m_style == LineBreakStyle::CrLf && len > 0 && lineEnd[-1] == '\r') {
                --len;
                breakLen = 2;
            }
        }
        break;
    }
    case LineBreakStyle::Cr: {
        if (const void* hit = std::memchr(begin, '\r', left)) {
            len = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
            breakLen = 1;
        }
        break;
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

bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields)
{
    fields.clear();
    bool inQuotes = false;
    std::size_t start = 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == separator && !inQuotes) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return !inQuotes;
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

void AppendCsvField(std::string& out, std::string_view text, char separator)
{
    // None of these bytes is a trail byte of a double-byte character, so a plain search
    // is exact.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(std::string_view(special, 4)) == std::string_view::npos) {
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

std::string BuildCsvLine(const AddressListModel& list, int row, std::string_view fileLine)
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
    int separators = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < fileLine.size(); ++i) {
        const char c = fileLine[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == sep && !inQuotes) {
            if (++separators == 2 + n) {
                line += fileLine.substr(i);
                break;
            }
        }
    }
    line += "\r\n";
    return line;
}

} // namespace brl
