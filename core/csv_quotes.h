// Where the quoted cells of a CSV line begin and end: the one rule that the list files' record
// walk, their field splitter and the column count share.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace brl {

// A quote opens a quoted cell only where it begins a field: the first byte of a line or the
// byte after a separator. The cell ends at the first quote that is not doubled ("" is a quote
// inside the cell), and only when that quote ends its field (a separator, a line break or the
// end follows); otherwise the opening quote was a stray one and is text, as is every quote
// inside a field (O"Brien, 32").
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

// Splits a line at separators outside quoted cells, by the rule above. Fields keep their
// quotes. `fields` is reused. Returns false when a quote that began a field opened no cell
// because nothing closes it: that field runs to the next separator, its quote read as text.
bool SplitCsvFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                    std::size_t* steps = nullptr);

// The number of fields of a line, split as above.
int CountCsvFields(std::string_view line, char separator);

} // namespace brl
