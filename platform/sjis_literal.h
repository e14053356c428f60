// The _sj literal: a UTF-8 string literal in the source becomes CP932 bytes at compile time.
//   ShowMessage("送信が完了しました。"_sj);
// A character CP932 cannot hold stops the compilation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brl::detail {

// Each entry holds the code point in its upper 16 bits and the CP932 code in its lower 16. Entries
// must ascend by code point, or the binary search misses them.
inline constexpr std::uint32_t kSjisLiteralTable[] = {
#include "platform/sjis_literal_table.inc"
};

BRL_SJIS_LOOKUP std::uint16_t SjisOfCodePoint(std::uint32_t cp) // consteval; clang: constexpr (CMakeLists.txt)
{
    std::size_t lo = 0, hi = std::size(kSjisLiteralTable);
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        std::uint32_t key = kSjisLiteralTable[mid] >> 16;
        if (key == cp)
            return static_cast<std::uint16_t>(kSjisLiteralTable[mid] & 0xFFFF);
        if (key < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A throw reached during constant evaluation is no constant expression, which is what stops
    // the compilation.
    throw "character has no CP932 code";
}

template <std::size_t N>
struct SjisLiteral {
    // The source length N is room enough: ASCII takes one byte in both encodings, and longer UTF-8
    // sequences take at most two in CP932. The members are public because a template argument's
    // type must be structural.
    char data[N]{};
    std::size_t size = 0;

    consteval SjisLiteral(const char (&s)[N])
    {
        std::size_t i = 0;
        while (i + 1 < N) {
            auto b = static_cast<unsigned char>(s[i]);
            std::uint32_t cp;
            if (b < 0x80) {
                cp = b;
                i += 1;
            } else if ((b & 0xE0) == 0xC0) {
                cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
                i += 2;
            } else if ((b & 0xF0) == 0xE0) {
                // "あ" is E3 81 82: 0x3000 | 0x40 | 0x02 gives U+3042.
                cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                     (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
                i += 3;
            } else {
                // Four-byte sequences lie past U+FFFF, beyond the table's 16-bit keys.
                throw "character has no CP932 code";
            }
            if (cp < 0x80) {
                data[size++] = static_cast<char>(cp);
                continue;
            }
            std::uint16_t code = SjisOfCodePoint(cp);
            // Codes up to 0xFF take one byte, such as half-width katakana; the others put their
            // lead byte first.
            if (code > 0xFF)
                data[size++] = static_cast<char>(code >> 8);
            data[size++] = static_cast<char>(code & 0xFF);
        }
        data[size] = '\0';
    }
};

template <SjisLiteral L>
struct SjisLiteralHolder {
    // Static storage keeps the pointer that _sj returns valid for the whole run, and equal
    // literals share one array.
    static constexpr SjisLiteral<sizeof(L.data)> value = L;
};

} // namespace brl::detail

namespace brl::literals {

template <brl::detail::SjisLiteral L>
constexpr const char* operator""_sj()
{
    return brl::detail::SjisLiteralHolder<L>::value.data;
}

// The same text as a string_view (its length known without strlen).
template <brl::detail::SjisLiteral L>
constexpr std::string_view operator""_sjv()
{
    // `size` leaves out the closing NUL but counts one written inside the literal.
    return {brl::detail::SjisLiteralHolder<L>::value.data, brl::detail::SjisLiteralHolder<L>::value.size};
}

} // namespace brl::literals

using namespace brl::literals;
