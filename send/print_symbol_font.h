// A small TrueType font made from a printing font for the characters that font draws with a
// glyph it shares with another code point: each gets a glyph of its own, so that the text of a
// PDF, which names every glyph by one code point, carries the character that was printed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brl {

// A font's tables by their four-letter tags, as the font holds them.
using SfntTables = std::map<std::string, std::string>;

struct SharedGlyph {
    char32_t codePoint;   // the character (in the Basic Multilingual Plane)
    std::uint16_t glyph;  // the glyph the source font draws it with
};

// A font that maps each of `shared` to a copy of its glyph (outline, metrics and the source's
// hinting programs), named `family`. The metrics of the whole font (units, ascent, descent,
// average width) are the source's, so that lines set in it keep the source's height and width.
// Empty when the source has no TrueType outlines ("glyf") or a table it needs is broken.
std::string BuildSharedGlyphFont(const SfntTables& source, const std::vector<SharedGlyph>& shared,
                                 const std::string& family);

} // namespace brl
