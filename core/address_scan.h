// Recognising a mail address at a position of a text, and the delimiter tests of the
// scanners that look for addresses and links in free text.
#pragma once

#include <cstddef>
#include <string_view>

// The length in bytes of the mail address that begins at the first byte of `text`, or 0.
// The address ends at an address delimiter; at most 29 bytes stand before the at sign
// and 259 in all; the local part holds letters, digits, '_', '.', '-', '/'; every domain
// label begins with a letter or digit; the last label must be a known top-level domain
// (ASCII case ignored).
int ScanMailAddress(std::string_view text);

// The byte at `pos` (the end of the text counts as NUL) ends an address: NUL, TAB, blank,
// ',', ':', '<', '>', CR, LF or any byte of 0x80 or above.
bool IsAddressDelimiter(std::string_view text, std::size_t pos);
// ... ends a URL: NUL, TAB, blank, '<', '>' or the lead byte of a double-byte character.
bool IsUrlDelimiter(std::string_view text, std::size_t pos);
// ... ends a file link's text: NUL, TAB, '<', '>'.
bool IsLinkTextDelimiter(std::string_view text, std::size_t pos);
