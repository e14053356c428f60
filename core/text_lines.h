// Line-by-line walk over text held in memory (mail files, list files, settings).
#pragma once

#include "core/scan_steps.h"
#include "core/sjis_view.h"

#include <algorithm>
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

// Finds the line breaks (CR or LF) of a text one after another, as a reader that takes CR LF,
// LF and a lone CR as line ends needs them: each byte is looked at once for each of the two,
// with the machine's fast byte search, also where one of them never comes (a text of LF lines
// has no CR; one of lone CRs no LF). The text may grow at its end between calls, and lose
// bytes at its start (`Drop`); calls go forward through it.
class LineBreakFinder {
public:
    // The first CR or LF of `text` at or after `pos`; npos when there is none.
    std::size_t Next(std::string_view text, std::size_t pos)
    {
        return std::min(m_lf.Next(text, pos, '\n'), m_cr.Next(text, pos, '\r'));
    }
    // The text lost its first `count` bytes.
    void Drop(std::size_t count)
    {
        m_lf.Drop(count);
        m_cr.Drop(count);
    }

private:
    struct Seek {
        // The byte was found at `at`; or, with `at` npos, it is not in [`from`, `to`).
        std::size_t at = std::string_view::npos;
        std::size_t from = 0;
        std::size_t to = 0;

        std::size_t Next(std::string_view text, std::size_t pos, LowByte byte)
        {
            if (at != std::string_view::npos && at >= pos)
                return at;
            std::size_t start = pos;
            if (at == std::string_view::npos && from <= pos && to > pos)
                start = to;
            at = std::string_view::npos;
            from = pos;
            to = text.size();
            if (start >= text.size())
                return at;
            at = byte.Find(text, start);
            CountScanSteps((at != std::string_view::npos ? at + 1 : text.size()) - start);
            return at;
        }
        void Drop(std::size_t count)
        {
            if (at != std::string_view::npos && at >= count) {
                at -= count;
            } else if (at != std::string_view::npos) {
                at = std::string_view::npos;
                from = to = 0;
            } else {
                from = from >= count ? from - count : 0;
                to = to >= count ? to - count : 0;
            }
        }
    };
    Seek m_lf;
    Seek m_cr;
};

} // namespace brl
