// The token walk over collected header text that both the top header and the part headers
// use to find their keys.
#pragma once

#include "core/sjis.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace brl {

// At each token of `text` the keys are tried in order (ASCII case ignored); a match calls
// `onKey(index, valueAfterKey)`. Then the walk skips blanks, the rest of the token (to a
// blank or ';') and the blanks and ';' after it.
template <typename OnKey>
void ForEachHeaderKey(std::string_view text, std::initializer_list<std::string_view> keys, OnKey&& onKey)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        int index = 0;
        for (std::string_view key : keys) {
            if (const std::size_t len = MatchPrefixNoCase(text.substr(pos), key)) {
                onKey(index, text.substr(pos + len));
                pos += len;
                break;
            }
            ++index;
        }
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != ';')
            ++pos;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == ';'))
            ++pos;
    }
}

} // namespace brl
