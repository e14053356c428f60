// Line reading with fgets' limits, and CR LF text building.
#include "platform/textio.h"

#include "platform/fs.h"

#include <algorithm>
#include <cstring>

namespace brl {

bool LineReader::Open(std::string_view path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    m_owned = std::move(bytes);
    m_useOwned = true;
    m_data = {};
    m_pos = 0;
    m_lastComplete = true;
    return true;
}

bool LineReader::NextLine(std::string& line, std::size_t limit) { return Next(line, limit, false); }

bool LineReader::NextRawLine(std::string& line, std::size_t limit) { return Next(line, limit, true); }

bool LineReader::Next(std::string& line, std::size_t limit, bool raw)
{
    std::string_view data = Data();
    if (m_pos >= data.size())
        return false;
    if (limit < 2)
        limit = 2;
    const char* begin = data.data() + m_pos;
    std::size_t left = data.size() - m_pos;
    // Only the first `limit` bytes can end this piece: a line of a few megabytes without
    // a line end is then read in linear time, not rescanned for every piece.
    const void* lf = std::memchr(begin, '\n', std::min(left, limit));

    // The line's bytes before its end, and the end itself ("\r\n" counts as one byte, as
    // text mode reads it; a CR not followed by LF is an ordinary byte).
    std::size_t contentLen = left;
    std::size_t endLen = 0;
    if (lf) {
        contentLen = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
        endLen = 1;
        if (contentLen > 0 && begin[contentLen - 1] == '\r') {
            --contentLen;
            endLen = 2;
        }
    }

    const std::size_t room = limit - 1;
    if (contentLen >= room && (endLen > 0 || contentLen > room)) {
        // fgets fills its buffer before it reaches the line end: a piece of the line.
        line.assign(begin, room);
        m_pos += room;
        m_lastComplete = false;
        return true;
    }
    line.assign(begin, raw ? contentLen + endLen : contentLen);
    m_pos += contentLen + endLen;
    m_lastComplete = true;
    return true;
}

CrLfWriter& CrLfWriter::Line(std::string_view s)
{
    m_text.append(s);
    m_text.append("\r\n");
    return *this;
}

namespace {

// Appends `s` up to its first NUL, with CR and LF turned into spaces.
void AppendOneLine(std::string& out, std::string_view s)
{
    if (size_t nul = s.find('\0'); nul != std::string_view::npos)
        s = s.substr(0, nul);
    size_t start = out.size();
    out.append(s);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';
}

} // namespace

CrLfWriter& CrLfWriter::KeyValue(std::string_view key, std::string_view value)
{
    AppendOneLine(m_text, key);
    m_text.push_back('=');
    AppendOneLine(m_text, value);
    m_text.append("\r\n");
    return *this;
}

CrLfWriter& CrLfWriter::KeyValueInt(std::string_view key, std::int64_t value)
{
    AppendOneLine(m_text, key);
    m_text.push_back('=');
    m_text.append(std::to_string(value));
    m_text.append("\r\n");
    return *this;
}

CrLfWriter& CrLfWriter::Raw(std::string_view bytes)
{
    m_text.append(bytes);
    return *this;
}

bool CrLfWriter::SaveAtomic(std::string_view path, unsigned mode) const
{
    return WriteFileAtomic(path, m_text, mode);
}

} // namespace brl
