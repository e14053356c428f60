// The character references of HTML ("&amp;", "&eacute;", "&#40407;", "&#x9DD7;"): the
// character each stands for, and the characters they name that Shift-JIS cannot hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The reference at the start of `text` (which begins with '&'): the code point it stands for,
// and in `length` the bytes it takes, ';' included. A numeric reference to no character is
// U+FFFD, as a browser reads it; "&nbsp;" is a blank. 0 when `text` begins no reference (an
// unknown name, no ';').
char32_t ReadHtmlCharRef(std::string_view text, std::size_t& length);

// The CP932 form of `cp` appended to `out`; false, and nothing appended, when CP932 lacks it.
bool AppendCodePointAsCp932(std::string& out, char32_t cp);

// The characters the references of `html` stand for that CP932 lacks, each once, in the order
// of their first reference.
std::vector<char32_t> HtmlRefsOutsideCp932(std::string_view html);

} // namespace brl
