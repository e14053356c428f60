// The active content of a mail's HTML taken out before the page is shown: event handler
// attributes, script URLs and the elements that load or run something of their own.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// `html` without on* attributes, attributes whose value is a javascript: or vbscript: URL,
// and the tags of iframe, frame, object, embed, applet, form, base, link and meta (their
// contents stay, so no text of the mail is lost). Works on bytes: every byte that ends a
// tag or an attribute is ASCII, which no Shift_JIS character hides.
std::string DropActiveContent(std::string_view html);

} // namespace brl
