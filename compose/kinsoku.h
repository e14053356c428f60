// Japanese line breaking (kinsoku) for HTML bodies wrapped to a width: no line begins with a
// closing mark such as "。" or "」", none ends with an opening one such as "「".
#pragma once

#include <string>
#include <string_view>

// TRUE when the character at `p` is in the table of characters that must not begin a line
// ("。、）)％%]」"), or with `lineEndTable` of those that must not end one ("（([「"). A
// double-byte character is compared with the double-byte entries only, a byte with the bytes.
bool IsKinsokuCharacter(std::string_view p, bool doubleByte, bool lineEndTable);

// The break of a full line: opening marks at its end (at most 8 characters back) move to the
// returned carry; when none moved, closing marks that follow in `source` at `position` (at most
// 8) are pulled onto `line` and `position` moves past them.
std::string AdjustKinsokuBreak(std::string_view source, std::string& line, std::size_t& position);

// The HTML with the text after "<body>" (the whole text when it has none) laid out in lines:
// a line ends at "<br>" and "</div>"; with `wrapOn` a line reaching `width` columns (a
// double-byte character counts 2, an entity 1, a tag 0) is closed with "</div>\r\n<div>".
std::string WrapHtmlBodyLines(std::string_view html, int wrapOn, int width);
