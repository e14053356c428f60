// The message a link shows when its target cannot be opened.
#pragma once

#include <string>

namespace brl {

// Result code when no application opens the target (the shell's "no association").
inline constexpr int kHyperlinkNoAssociation = 31;

// "Unable to open hyperlink:\n\n" followed by the text of the shell's result code.
std::string HyperlinkErrorText(int code);

} // namespace brl
