// The usual aliases of character-set names, as other mail readers accept them.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// The name of the set a charset label names, where the label is one of the usual aliases of a
// set the program reads (those Python's codecs accept, in any case and with '-', '_' or blanks
// between the words): "latin-1" and "latin_1" give "ISO-8859-1", "UTF8" gives "utf-8", "sjis"
// "shift_jis", "ISO-2022-JP" "iso-2022-jp". Any other label comes back as it is.
std::string CanonicalCharsetName(std::string_view label);

} // namespace brl
