// Carrier of a mobile mail address and the expansion of an emoji tag
// ("<EM docomo au softbank caption>") into the recipient carrier's character,
// a picture for previews, or the caption for other addresses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum CarrierKind : int {
    kCarrierDocomo = 1,
    kCarrierAu = 2,
    kCarrierSoftbank = 4,
    kCarrierOther = 8,
};

// 1 DoCoMo, 2 au, 4 SoftBank, 8 anything else (also an address without a domain).
int GetCarrierOfAddress(std::string_view address);

// `form` 0: the tag begins with "<EM" and ends at '>'; any other form: the HTML-escaped tag
// "&lt;EM ... &gt;". With `form` below 3 or `asCharacter` the emoji becomes the carrier's
// character, otherwise a picture tag. An address of no carrier, or a carrier without that
// emoji, gets "【caption】". Returns the tag's length in bytes (0 when `tag` does not start
// an emoji tag; `out` is then left empty) and sets `out` to the replacement.
std::size_t ExpandCarrierTag(std::string_view tag, std::string_view recipient, int form, bool asCharacter,
                             std::string& out);
