// The CP932 codec at the program's borders (file names, widgets, other character sets).
// Built on iconv "CP932", which carries the NEC and IBM extensions.
#pragma once

#include <string>
#include <string_view>

class QString;

namespace brl {

// CP932 to UTF-8. A byte sequence CP932 does not define becomes U+FFFD; a lead byte that ends
// the text is dropped.
std::string Cp932ToUtf8(std::string_view sjis);

// UTF-8 to CP932. A character CP932 cannot hold becomes `replacement` (the Windows
// default character '?'); an invalid UTF-8 byte becomes it too.
std::string Utf8ToCp932(std::string_view utf8, char replacement = '?');

// Text in another character set, named as mail names it (any name iconv knows, letters in any
// case), to CP932: a character CP932 lacks, and a byte the set does not define, becomes '?'.
// False, and `out` untouched, when the name is not known.
bool CharsetToCp932(std::string_view text, std::string_view charset, std::string& out);
// Whether CharsetToCp932 knows the name.
bool IsKnownCharset(std::string_view charset);
// Text in a set iconv knows to UTF-8: a byte the set does not define becomes '?'. False, and
// `out` untouched, when the name is not known.
bool CharsetToUtf8(std::string_view text, std::string_view charset, std::string& out);

// The same through UTF-16 (machine order), for the wide-character borders.
std::u16string Cp932ToUtf16(std::string_view sjis);
std::string Utf16ToCp932(std::u16string_view utf16, char replacement = '?');

// Widgets speak QString.
QString ToQString(std::string_view sjis);
std::string FromQString(const QString& text, char replacement = '?');

} // namespace brl
