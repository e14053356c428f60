// Searches of CP932 text by characters.
#include "core/sjis_view.h"

namespace brl {

std::size_t SjisView::Find(std::string_view word, std::size_t pos) const
{
    // A find is kept where a character begins it; one inside a character looks on past its byte.
    for (;;) {
        // char-start: kept only where a character begins it
        const std::size_t hit = m_text.find(word, pos);
        if (hit == std::string_view::npos || word.empty() || IsSjisCharStart(m_text, hit))
            return hit;
        pos = hit + 1;
    }
}

std::size_t SjisView::RFind(std::string_view word) const
{
    for (std::size_t end = m_text.size();;) {
        // char-start: kept only where a character begins it
        const std::size_t hit = m_text.rfind(word, end);
        if (hit == std::string_view::npos || word.empty() || IsSjisCharStart(m_text, hit))
            return hit;
        if (hit == 0)
            return std::string_view::npos;
        end = hit - 1;
    }
}

bool SjisView::EndsWith(std::string_view word) const
{
    // char-start: kept only where a character begins it
    return m_text.ends_with(word) && (word.empty() || IsSjisCharStart(m_text, m_text.size() - word.size()));
}

std::size_t SjisView::Count(char c) const
{
    std::size_t n = 0;
    for (std::size_t at = Find(c); at != std::string_view::npos; at = Find(c, at + 1))
        ++n;
    return n;
}

std::size_t LowByte::Count(std::string_view text) const
{
    std::size_t n = 0;
    for (std::size_t at = Find(text); at != std::string_view::npos; at = Find(text, at + 1))
        ++n;
    return n;
}

} // namespace brl
