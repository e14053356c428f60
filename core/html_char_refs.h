// The character references of HTML ("&amp;", "&eacute;", "&#40407;", "&#x9DD7;"): the
// character each stands for, and the characters they name that Shift-JIS cannot hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The reference at the start of `text` (which begins with '&') as a browser reads it in a
// page's text: the code point it stands for, and in `length` the bytes it takes, ';' included.
// A number needs no ';'; a name needs one but for HTML's legacy names ("&copy", "&nbsp"), of
// which the longest that starts the text is read. A numeric reference to no character is
// U+FFFD, one to 0x80-0x9F the character Windows-1252 has there; "&nbsp;" is a blank. 0 when
// `text` begins no reference (an unknown name, a name that needs its ';').
char32_t ReadHtmlCharRef(std::string_view text, std::size_t& length);

// The CP932 form of `cp` appended to `out`; false, and nothing appended, when CP932 lacks it.
bool AppendCodePointAsCp932(std::string& out, char32_t cp);

// The form of `cp` in a Japanese text (CP932) appended to `out`: the character where CP932 has
// it, else its usual spelled-out form ("(C)", "TM", "e" for "é", a blank for a wide blank, ￥
// for the yen sign, whose CP932 form reads as a backslash); false, and nothing appended, when
// there is neither.
bool AppendCodePointAsText(std::string& out, char32_t cp);

// The characters the references of `html` stand for that a Japanese text can give in no form
// (AppendCodePointAsText), each once, in the order of their first reference.
std::vector<char32_t> HtmlRefsOutsideCp932(std::string_view html);

} // namespace brl
