// Where the quoted cells of a CSV line begin and end.
#include "core/csv_quotes.h"

#include <cstring>

namespace brl {

const char* ClosingQuoteFinder::Find(const char* from)
{
    // A run of quotes that the opening quote begins: its pairs are quotes inside the cell, and
    // an odd one left over closes it. Only the first quote of a run can open a cell, so each
    // run is counted here at most once.
    const char* p = from;
    while (p < m_end && *p == '"')
        ++p;
    m_steps += static_cast<std::size_t>(p - from);
    if ((p - from) % 2 == 1)
        return p - 1;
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

bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields, std::size_t* steps)
{
    fields.clear();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    ClosingQuoteFinder closing(end);
    bool allCells = true;
    std::size_t scanned = 0;
    const char* start = begin;
    for (;;) {
        const char* p = start;
        if (p < end && *p == '"') {
            const char* close = closing.Find(p + 1);
            if (close && EndsCsvField(close + 1, end, separator)) {
                // A cell may hold line breaks: what follows it is the separator or the end.
                p = close + 1;
            } else {
                allCells = false;
                ++p;
            }
        }
        const char* sep = p < end ? static_cast<const char*>(std::memchr(p, separator, static_cast<std::size_t>(end - p)))
                                  : nullptr;
        scanned += static_cast<std::size_t>((sep ? sep : end) - p);
        if (!sep) {
            fields.emplace_back(start, static_cast<std::size_t>(end - start));
            break;
        }
        fields.emplace_back(start, static_cast<std::size_t>(sep - start));
        start = sep + 1;
    }
    if (steps)
        *steps += scanned + closing.Steps();
    return allCells;
}

int CountCsvFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    SplitCsvFields(line, separator, fields);
    return static_cast<int>(fields.size());
}

} // namespace brl
