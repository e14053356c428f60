// The program's one mail-address syntax check: valid (0) or one of eight error kinds, each
// with its fixed Japanese text, and the end of an address inside a longer text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brl {

enum AddressSyntaxKind : int {
    kAddressValid = 0,
    kAddressTooLong = 1,        // more than 256 bytes
    kAddressNoAtSign = 2,       // no at sign outside quotes, or it is the first byte
    kAddressLocalTooLong = 3,   // more than 64 bytes before the at sign
    kAddressBadLocal = 4,       // a byte not allowed in the local part, or a leading/trailing "."
    kAddressBadDomain = 5,      // a byte not allowed in the domain part
    kAddressBadLiteral = 6,     // a bracketed domain that is not a dotted quad
    kAddressNoDomain = 7,       // nothing after the at sign
    kAddressOpenQuote = 8,      // an at sign only inside a quote that is never closed
};

inline constexpr std::size_t kMaxAddressLength = 256;
inline constexpr std::size_t kMaxLocalPartLength = 64;

} // namespace brl

// The kind of `address` (CP932 bytes); the first failing test decides.
int CheckAddressSyntax(std::string_view address);

// The same; when the address is valid and its domain is a name (not a bracketed literal),
// the domain part goes to `domain`, which is left alone otherwise.
int CheckAddressSyntaxWithDomain(std::string_view address, std::string& domain);

// The text of an error kind (CP932); empty for 0 and for any other number.
std::string GetAddressErrorText(int kind);

// For a text that begins with an address whose domain part breaks off at a byte that is
// not allowed (kind 5), the position of that byte: where the address ends. npos otherwise.
std::size_t FindAddressEnd(std::string_view text);
