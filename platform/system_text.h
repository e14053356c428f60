// Texts the system hands the program (error messages of the C library, in the language and
// encoding of the process's locale) as internal CP932 text.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// The system's message for the error number `err` (an errno value), in the locale's language,
// as CP932. Every message that shows a system error takes its text from here.
std::string ErrnoText(int err);

// A text in the locale's encoding (nl_langinfo(CODESET)) as CP932, whole: a character CP932
// lacks becomes its letter without accents where it has one ("ü" reads "u"), else '?'.
std::string LocaleTextToCp932(std::string_view text);

} // namespace brl
