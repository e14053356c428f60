// The file names this program gives its stored mails, which carry each mail's state: the one
// test of that form, shared by every reader and renamer of such names.
#pragma once

#include <string_view>

namespace brl {

// The part of a stored mail's file title that stays the same over copies and state changes:
// "<title>" of "<title><xx>_<s0..s7>", the form this program gives every mail it stores (xx a
// counter of two hex digits, s0-s7 the eight state characters, each in its range). Empty for
// every other title: files named by a user or another program ("scan_20250101",
// "news_2025") are never renamed for a state, never read for one and never taken for one
// another.
std::string_view MailIdentityTitle(std::string_view title);

// The eight state characters of a stored mail's file name ("<title><xx>_<s0..s7>.<ext>",
// the extension of three characters); empty for every other name.
std::string_view MailStateBlock(std::string_view name);

} // namespace brl
