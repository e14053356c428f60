// CP932 names on their way to the disk: the path conversion that keeps every byte of a name,
// and the test of a text whose every byte belongs to a character.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// CP932 path to UTF-8 as Cp932ToUtf8 converts text, except that a lead byte that ends the path
// becomes U+FFFD too: no byte of a name vanishes ("..\x81" never names the parent folder,
// "\x81" never the folder itself).
std::string Cp932PathToUtf8(std::string_view path);

// Whether every byte of `text` belongs to a character CP932 defines: no lead byte without its
// trail, no byte or pair CP932 leaves undefined.
bool IsWholeCp932(std::string_view text);

} // namespace brl
