// Line-by-line walk over text held in memory (mail files, list files, settings).
#pragma once

#include <string_view>

namespace brl {

// Hands out the lines of `text` without their LF or CR LF. A last line without a line end
// is handed out too; text that ends with a line end gives no empty line after it.
class TextLines {
public:
    explicit TextLines(std::string_view text, std::size_t pos = 0) : m_text(text), m_pos(pos) {}

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        const std::size_t next = end == std::string_view::npos ? m_text.size() : end + 1;
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_pos = next;
        return true;
    }

    // The text after the last line handed out.
    std::string_view Rest() const { return m_pos < m_text.size() ? m_text.substr(m_pos) : std::string_view(); }

private:
    std::string_view m_text;
    std::size_t m_pos;
};

} // namespace brl
