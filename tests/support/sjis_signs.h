// Every CP932 double-byte character whose second byte is an ASCII sign or letter (0x40-0x7E),
// taken from the codec rather than picked by hand: the characters that a search for '\\', '|',
// '@', '[' or a letter byte by byte cuts in two (ソ 83 5C, ポ 83 7C, 表 95 5C, 十 8F 5C ...).
#pragma once

#include "platform/codec.h"

#include <string>
#include <vector>

namespace brl::test {

// The characters whose second byte is `trail`; with 0, those of every trail 0x40-0x7E.
inline std::vector<std::string> SjisCharsWithAsciiTrail(char trail = 0)
{
    std::vector<std::string> chars;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int second = 0x40; second <= 0x7E; ++second) {
            if (trail != 0 && second != trail)
                continue;
            const std::string ch{static_cast<char>(lead), static_cast<char>(second)};
            const std::string utf8 = Cp932ToUtf8(ch);
            if (!utf8.empty() && utf8 != "\xEF\xBF\xBD")
                chars.push_back(ch);
        }
    }
    return chars;
}

} // namespace brl::test
