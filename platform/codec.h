// The CP932 codec at the program's borders (file names, widgets, other character sets).
// Built on iconv "CP932", which carries the NEC and IBM extensions.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QString;

namespace brl {

// CP932 to UTF-8. A byte sequence CP932 does not define becomes U+FFFD; a lead byte that ends
// the text is dropped.
std::string Cp932ToUtf8(std::string_view sjis);
// The same written from the start of `out`, which is grown when it has too little room for
// the longest result and never shrunk, so that one buffer serves many pieces of a long text;
// returns the length written (what follows it in `out` is not part of the result).
std::size_t Cp932ToUtf8Into(std::string_view sjis, std::string& out);

// UTF-8 to CP932. A character CP932 cannot hold becomes `replacement` (the Windows
// default character '?'); an invalid UTF-8 byte becomes it too.
std::string Utf8ToCp932(std::string_view utf8, char replacement = '?');
// Text a person wrote (a subject, a body, a page) from UTF-8 to CP932, as Utf8ToCp932 but for
// the yen sign and the overline, which become ￥ and ￣: CP932's own codes for them are ASCII's
// backslash and tilde, and a mail reader shows those as such. A text file is read so too
// (Utf8TextToCp932); Cp932ToUtf8 with their JIS forms gives them back.
std::string Utf8WrittenTextToCp932(std::string_view utf8, char replacement = '?');
// UTF-8 to CP932 for telling the user of a name the program cannot hold: a character CP932
// lacks is written "[U+9DD7]", a byte that is no part of a UTF-8 character "[0xE9]".
std::string Utf8ToReadableCp932(std::string_view utf8);

// Text in another character set, named as mail names it (any name iconv knows, letters in any
// case), to CP932: a character CP932 lacks, and a byte the set does not define, becomes '?'.
// False, and `out` untouched, when the name is not known.
bool CharsetToCp932(std::string_view text, std::string_view charset, std::string& out);
// Told of a '?' of a conversion that stands for a character CP932 lacks, or for bytes that are
// no character: the offset of the '?' in the result, and the character (U+FFFD for none).
using EucUnmapped = std::function<void(std::size_t offset, char32_t codePoint)>;
// EUC-JP as CharsetToCp932 reads "EUC-JP" (as Windows does: the NEC-selected IBM characters in
// rows 89-92, JIS X 0212 and the user-defined rows through eucJP-ms), with `unmapped` told of
// each '?' it writes.
std::string EucJpTextToCp932(std::string_view text, const EucUnmapped& unmapped);
// The bytes of the EUC-JP character at `at`: 1 below 0x80, 2 for a half-width katakana (0x8E)
// or a JIS X 0208 pair, 3 for JIS X 0212 (0x8F); 0 for a byte that begins no character there
// (a lead byte cut off by the end of the text included).
std::size_t EucJpCharacterLength(std::string_view text, std::size_t at);
// Whether CharsetToCp932 knows the name.
bool IsKnownCharset(std::string_view charset);
// A name of the EUC-JP family (EUC-JP, CP51932, eucJP-ms ...), which CharsetToCp932 reads
// character by character itself.
bool IsEucJpCharset(std::string_view charset);
// Text in a set iconv knows to UTF-8: a byte the set does not define becomes '?'. False, and
// `out` untouched, when the name is not known.
bool CharsetToUtf8(std::string_view text, std::string_view charset, std::string& out);

// The same through UTF-16 (machine order), for the wide-character borders.
std::u16string Cp932ToUtf16(std::string_view sjis);
std::string Utf16ToCp932(std::u16string_view utf16, char replacement = '?');

// Widgets speak QString.
QString ToQString(std::string_view sjis);
std::string FromQString(const QString& text, char replacement = '?');
// The same for text a person wrote, as Utf8WrittenTextToCp932 converts it.
std::string WrittenTextFromQString(const QString& text, char replacement = '?');

} // namespace brl
