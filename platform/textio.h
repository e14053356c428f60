// Line-oriented text: reading lines (CR LF or LF) with a byte limit per line, and
// building CR LF text that is then saved atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brl {

// Reads lines from a byte buffer, the way fgets reads a text-mode file.
//
// NextLine(line, limit) behaves as fgets with a buffer of `limit` bytes: a line end is
// "\r\n" or "\n" (a lone "\r" is kept as a byte of the line) and counts as one byte; a
// line of more than limit-2 bytes comes back in pieces of limit-1 bytes, so a line of
// exactly limit-1 bytes gives that piece and then an empty line; a limit below 2 is taken
// as 2. LastLineComplete() tells whether the last piece ended at a line end (or at the end
// of the buffer). The last line needs no line end. NUL and other binary bytes are
// returned as they are.
class LineReader {
public:
    static constexpr std::size_t kNoLimit = SIZE_MAX;

    LineReader() = default;
    // Reads from `bytes`, which must outlive the reader.
    explicit LineReader(std::string_view bytes) : m_data(bytes) {}

    // Reads the whole file into the reader's own buffer (case-insensitive fallback).
    bool Open(std::string_view path);

    // The next line without its line end; false at the end of the buffer.
    bool NextLine(std::string& line, std::size_t limit);

    // The same with the line end as it stood in the buffer ("\r\n", "\n" or none), for
    // byte-exact copies. The limit counts the line end as one byte, as NextLine does.
    bool NextRawLine(std::string& line, std::size_t limit);

    bool LastLineComplete() const { return m_lastComplete; }
    bool AtEnd() const { return m_pos >= Data().size(); }
    std::size_t Position() const { return m_pos; }   // byte offset of the next line

private:
    bool Next(std::string& line, std::size_t limit, bool raw);
    std::string_view Data() const { return m_useOwned ? std::string_view(m_owned) : m_data; }

    std::string m_owned;       // the file's bytes after Open (the reader stays copyable)
    bool m_useOwned = false;
    std::string_view m_data;
    std::size_t m_pos = 0;
    bool m_lastComplete = true;
};

// Builds a text of CR LF lines in memory; SaveAtomic writes it as the whole file.
class CrLfWriter {
public:
    // `s` followed by "\r\n".
    CrLfWriter& Line(std::string_view s = {});
    // "key=value\r\n". CR and LF inside key or value become spaces, so a value can never
    // start a line of its own; a NUL ends the value, as "%s" would.
    CrLfWriter& KeyValue(std::string_view key, std::string_view value);
    // "key=<decimal>\r\n".
    CrLfWriter& KeyValueInt(std::string_view key, std::int64_t value);
    // Bytes as they are (no line end added).
    CrLfWriter& Raw(std::string_view bytes);

    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

    // WriteFileAtomic(path, Text(), mode).
    bool SaveAtomic(std::string_view path, unsigned mode = 0644) const;

private:
    std::string m_text;
};

} // namespace brl
