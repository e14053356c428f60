// Reading the list pages of the directories: "<li>" items with a name, a count in
// parentheses and their links; links kept as paths of the directory's own site; EUC-JP runs
// of a page turned into CP932. Pages are CP932 text unless said otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The position of `needle` in `text` at or after `from`, 'A'-'Z' folded; npos when missing.
std::size_t FindNoCaseFrom(std::string_view text, std::string_view needle, std::size_t from = 0);

// The text of an HTML fragment with its tags left out.
std::string TextWithoutTags(std::string_view html);
// The first run of text between tags that is not blank, its ends trimmed.
std::string FirstTextRun(std::string_view html);
// The href of the first link of a fragment (quoted or not); empty when none.
std::string FirstLinkHref(std::string_view html);
// The href of the first link whose text (tags left out) holds `text`; empty when none.
std::string FindLinkByText(std::string_view html, std::string_view text);
// "name(1,234)" (tags left out): the name before the last "(" that a digit follows, and the
// number; false when there is no such count.
bool ParseListItemNameCount(std::string_view item, std::string& name, int& count);
// The name without a count suffix: cut at the first "(" that a digit follows.
std::string StripCountSuffix(std::string_view name);
// The value of the first check box ("<input name=\"" ... "type=\"checkbox\"" ... "value=\""),
// -1 when there is none.
int CheckboxValue(std::string_view item);

// The "<li>" items from `from` on, each up to its "</li>" (at most 1000 bytes); with
// `stopAtListEnd` the items end at the first "</ul>".
std::vector<std::string> ListItems(std::string_view page, std::size_t from, bool stopAtListEnd);
// The position after the first of the markers found in `page` (the earliest); npos when none.
std::size_t FindAfterFirstMarker(std::string_view page, const std::vector<std::string>& markers);

// A link as a path below `base`: an http or https link of the base's scheme and host loses
// them, and a path that starts with the base's own path loses that; another host or scheme
// gives empty. A link holding ':' after
// that, a blank or a control byte is refused too (the cache files separate fields by ':').
std::string SitePathOfLink(std::string_view base, std::string_view link);

// EUC-JP text to CP932: ASCII bytes stay, two-byte characters and half-width kana are
// converted; false (and `out` as far as it got) at a byte that is not EUC-JP.
bool EucToSjisChecked(std::string_view euc, std::string& out);
// EUC-JP text to CP932, for a whole page: ASCII bytes stay, every run of bytes of 0x80 or
// more is converted (a broken run is left out).
std::string EucTextToSjis(std::string_view euc);
// An EUC-JP page with its text converted to CP932: every run of bytes of 0x80 or more outside
// tags in the body (a broken run is left out); the head and the tags keep their bytes. A page
// without "<body" comes back as it is.
std::string ConvertEucBodyToSjis(std::string_view page);

} // namespace brl
