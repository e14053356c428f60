// Searches that cannot start a match inside a Shift-JIS character: a view of CP932 text whose
// searches step by characters, and a byte below 0x40 that a plain byte search may look for.
#pragma once

#include "core/sjis.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// CP932 text, searched by characters: a needle is found only where a character of the text
// begins it, whatever the needle is (a sign, a letter, a word of double-byte characters), so
// '|' is never found in ポ (83 7C), nor 「詳細」 in 「ｏﾚ細」 (82 8F DA 8D D7). Made only on purpose
// from bytes: text of another encoding is searched by its own rules. The view's start begins a
// character; positions given to it must begin one too.
class SjisView {
public:
    explicit SjisView(std::string_view text) : m_text(text) {}

    std::string_view Bytes() const { return m_text; }

    // The first single-byte character `c` at or after `pos`, or npos. As fast as a byte search
    // where `c` is below 0x40 or no lead byte stands right before a find.
    std::size_t Find(char c, std::size_t pos = 0) const
    {
        // char-start: a byte below 0x40 is never a second byte
        return static_cast<unsigned char>(c) < 0x40 ? m_text.find(c, pos) : FindSjisByte(m_text, c, pos);
    }
    // The first place at or after `pos` where a character begins `word` (bytes compared as they
    // are), or npos; an empty word is found at `pos`.
    std::size_t Find(std::string_view word, std::size_t pos = 0) const;
    // The last single-byte character `c`, or npos.
    std::size_t RFind(char c) const { return FindLastSjisByte(m_text, c); }
    // The last place where a character begins `word`, or npos.
    std::size_t RFind(std::string_view word) const;
    bool Contains(std::string_view word) const { return Find(word) != std::string_view::npos; }
    // Whether the text ends with `word` and a character begins it.
    bool EndsWith(std::string_view word) const;
    // How many times `c` stands as a character of its own.
    std::size_t Count(char c) const;
    std::vector<std::string> Split(char sep, EmptyField empty = EmptyField::Keep) const
    {
        return SplitSjisFields(m_text, sep, empty);
    }

private:
    std::string_view m_text;
};

// A byte below 0x40 (a control byte, a blank, a digit, a line break, ',', ';', '"', '/', ':',
// '<', '=' ...): never the second byte of a double-byte character, so a plain byte search finds
// it only where it is a character of its own, in every encoding the program reads. Made from a
// literal, and a byte from 0x40 up does not compile; a byte chosen at run time is one of such
// literals (`cr ? LowByte('\r') : LowByte('\n')`).
class LowByte {
public:
    consteval LowByte(char c) : m_byte(c)
    {
        if (static_cast<unsigned char>(c) >= 0x40)
            throw "a byte from 0x40 up can be the second byte of a Shift-JIS character";
    }

    char Byte() const { return m_byte; }
    bool operator==(const LowByte&) const = default;

    // The first of it at or after `pos` of `text`, or npos.
    std::size_t Find(std::string_view text, std::size_t pos = 0) const
    {
        // char-start: a byte below 0x40 is never a second byte
        return text.find(m_byte, pos);
    }
    // The first of it in [from, end), or null.
    const char* Find(const char* from, const char* end) const
    {
        // char-start: a byte below 0x40 is never a second byte
        return from < end ? static_cast<const char*>(std::memchr(from, m_byte, static_cast<std::size_t>(end - from)))
                          : nullptr;
    }
    std::size_t Count(std::string_view text) const;

private:
    char m_byte;
};

} // namespace brl
