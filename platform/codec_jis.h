// What the CP932 codec tells of JIS X 0208 beyond conversion: the two-byte codes of EUC-JP
// that are characters, and the two Unicode forms of the nine characters JIS and Windows write
// differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Nine CP932 codes stand for characters that JIS and Windows write as different code points:
// 〜 − ‖ — ¢ £ ¬ ￥ ￣ (0x8160 0x817C 0x8161 0x815C 0x8191 0x8192 0x81CA 0x818F 0x8150) are
// U+301C U+2212 U+2016 U+2014 U+00A2 U+00A3 U+00AC U+00A5 U+203E in their JIS forms (EUC-JP
// for the first seven, and what most UTF-8 text holds; the last two are the yen sign and the
// overline of JIS X 0201, which a UTF-8 text writes as themselves and reads as ￥ and ￣),
// U+FF5E U+FF0D U+2225 U+2015 U+FFE0 U+FFE1 U+FFE2 U+FFE5 U+FFE3 as Windows reads CP932. A set
// of them, one bit each in that order, names those a text writes in their JIS forms.
constexpr unsigned kAllJisForms = 0x1FF;
constexpr unsigned kJisFormsOfEucJp = 0x77;   // all but the dash, which EUC-JP reads as U+2015
// CP932 to UTF-8 as Cp932ToUtf8 (platform/codec.h), with the characters of `jisForms` in their JIS forms.
std::string Cp932ToUtf8(std::string_view sjis, unsigned jisForms);

// The form of each of those nine characters in a text put together from texts of different
// forms (a body with the signatures merged into it), or in a text that holds both forms of one
// of them: one entry per such character, in the order of the text, true for its JIS form.
using JisFormsEach = std::vector<bool>;

// Of those nine, the characters UTF-8 text holds in their JIS forms and never in Windows'.
// Where the text holds both forms of one of them, `each` (when given) receives the form of every
// occurrence of the nine in order; it is left empty where the set tells every form.
unsigned JisFormsOfUtf8(std::string_view utf8, JisFormsEach* each = nullptr);
// Appends an entry for each of the nine characters in `sjis`, in its form of `jisForms`.
void AppendJisFormsEach(std::string_view sjis, unsigned jisForms, JisFormsEach& each);
// The number of entries AppendJisFormsEach appends for `sjis`.
std::size_t CountJisFormsEach(std::string_view sjis);
// The same, taking the entries of a text's own forms (`own`, from entry `next` on, which moves
// past those taken) and, beyond its end, the forms of `jisForms`.
void AppendJisFormsEach(std::string_view sjis, unsigned jisForms, const JisFormsEach& own, std::size_t& next,
                        JisFormsEach& each);
// CP932 to UTF-8 as Cp932ToUtf8, the nine characters in the forms of `each` from entry `first`
// on; one beyond its end in its form of `jisForms` (Windows' by default).
std::string Cp932ToUtf8(std::string_view sjis, const JisFormsEach& each, std::size_t first = 0, unsigned jisForms = 0);
// The forms of a text's own (`each`, one entry per occurrence in `before`, `jisForms` where it is
// empty) carried over to `after`, the same text changed: an occurrence in the part both share at
// their start or at their end keeps its entry, one in between takes its form of `jisForms`.
// Empty where `each` is.
JisFormsEach JisFormsEachAfterEdit(std::string_view before, const JisFormsEach& each, unsigned jisForms,
                                   std::string_view after);

// The two-byte codes of EUC-JP that are characters as EucJpTextToCp932 reads them, one bit each:
// row r and cell c (1-94 both, the bytes less 0xA0) at bit (r - 1) * 94 + c - 1. Rows 85-94 are
// the user-defined and vendor rows and count as characters where Windows reads no code of its
// own there, as the user-defined codes of CP932 do.
const std::uint64_t* EucJpDefinedCodes();

} // namespace brl
