// Recognising a mail address at the start of a text, as the list loader needs it to tell
// whether a CSV line starts with the name or with the address.
#pragma once

#include <string_view>

namespace brl {

// The length in bytes of the mail address that begins at the first byte of `text`, or 0.
// The address ends at NUL, TAB, blank, ',', ':', '<', '>', CR, LF or a byte of 0x80 or
// above; at most 29 bytes stand before the at sign and 259 in all; the local part holds
// letters, digits, '_', '.', '-', '/'; every domain label begins with a letter or digit;
// the last label must be a known top-level domain (ASCII case ignored).
int ScanListAddress(std::string_view text);

} // namespace brl
