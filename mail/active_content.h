// The active content of a mail's HTML taken out before the page is shown: event handler
// attributes, script URLs and the elements that load or run something of their own.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// `html` without on* attributes, attributes whose value is a javascript: or vbscript: URL,
// script and style elements, comments, and the tags of iframe, frame, object, embed, applet,
// form, base, link, meta, noscript, xmp, noembed and noframes (their contents stay, so no
// text of the mail is lost). The markup is read as a browser tokenises it, raw text included;
// what a browser reads as text comes out as text, and every '<' and '>' left belongs to a tag.
// Works on bytes: every byte that ends a tag or an attribute is ASCII, which no Shift_JIS
// character hides.
std::string DropActiveContent(std::string_view html);

} // namespace brl
