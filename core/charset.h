// Character-set conversion at the program's borders: Shift-JIS <-> ISO-2022-JP, half-width
// katakana, EUC-JP, UTF-8 and UTF-16. All functions are stateless and thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Inputs are whole views (their end is where a C string's NUL would be). Functions whose names
// end in Alloc return the converted text as a string object.

// --- Shift-JIS and ISO-2022-JP ------------------------------------------------------------------

// The JIS X 0208 code of a Shift-JIS pair (lead * 256 + trail), by the standard arithmetic.
unsigned SjisCodeToJis(unsigned code);

// In place: Shift-JIS to ISO-2022-JP (ESC $ B before each run of double-byte characters,
// ESC ( B after it). The result never holds a byte of 0x80 or above: half-width katakana, their
// marks and 0xA0 go out full-width (0xA0 the full-width blank, a mark that merges with
// nothing ゛ or ゜), a character without a
// JIS X 0208 code (user-defined rows, carrier emoji) as 〓; a lead byte without its trail and
// the bytes 0x80 and 0xFD-0xFF are dropped. With `addCrLf`, CR LF is appended.
void ConvertSjisToJis(std::string& buf, bool addCrLf);
// The same conversion into a new string, without the CR LF.
std::string ConvertSjisToJisText(std::string_view text);
// ISO-2022-JP to Shift-JIS (ESC $ B / ESC $ @ two-byte runs, ESC ( B / ESC ( J single bytes,
// ESC ( I and SO ... SI half-width katakana). A pair without a Shift-JIS code ends the result there.
std::string ConvertJisToSjis(std::string_view src);
// ISO-2022-JP whose half-width katakana are shifted out (SO ... SI) written with the escapes
// instead: SO becomes ESC ( I, SI the escape of the set in use before it.
std::string ShiftOutKanaToEscapes(std::string_view text);
// Half-width katakana to full-width Shift-JIS; a following voiced or semi-voiced mark merges
// only into a kana that takes it, any other mark and 0xA0 stay single bytes. A lead byte that
// ends the text is dropped.
std::string ConvertHalfWidthKana(std::string_view src);
// The same on a string object, in place.
void ConvertHalfWidthKanaText(std::string& text);

// --- EUC-JP ---------------------------------------------------------------------------------------

// The JIS X 0208 code of the Shift-JIS pair at the start of `p` (IBM extension rows moved to
// their NEC equivalents first), or 0 when `p` holds no valid pair or the pair has no code.
unsigned SjisToJisExtended(std::string_view p);
// Shift-JIS to EUC-JP; a lead byte that ends the text is dropped.
std::string ConvertSjisToEuc(std::string_view src);
// The number of bytes ConvertSjisToEuc writes, plus one for a terminating NUL.
size_t CountEucBytes(std::string_view src);
// In place: every two bytes of the first `len` bytes taken as one EUC-JP character (no ASCII
// expected) and turned into Shift-JIS.
void ConvertEucPairsToSjis(char* buf, size_t len);
void ConvertEucPairsToSjis(std::string& buf);
// In place: the same conversion applied only to the pairs at which IsSjisDoubleByte holds.
void ConvertEucTextToSjis(char* buf, size_t len);

// --- Characters with more than one code ---------------------------------------------------------

// CP932 holds some characters under two or three codes: the NEC-selected IBM extensions (rows
// 89-92, 0xED40-0xEEFC) beside the IBM extensions (0xFA40-0xFC4B), and NEC row 13 beside its
// IBM twins. For comparing, every such code becomes the one written for the character when it
// is typed or converted here (the code Unicode maps to). `text` itself comes back when it holds
// none; otherwise the folded copy is built in `scratch`. Lengths and offsets stay the same.
std::string_view FoldCp932Twins(std::string_view text, std::string& scratch);
// Whether the text holds a character that has another code.
bool HasCp932Twins(std::string_view text);

// --- UTF-8 and UTF-16 -----------------------------------------------------------------------------

// Results of ConvertUtf8ToUtf16Strict.
inline constexpr int kUtf8ConversionOk = 0;
inline constexpr int kUtf8SourceExhausted = 1; // a sequence runs past the source end
inline constexpr int kUtf8TargetExhausted = 2;
inline constexpr int kUtf8SourceIllegal = 3;

// UTF-8 to Shift-JIS: strict decoding (it stops at the first illegal or incomplete sequence,
// keeping what came before), then the CP932 conversion; unmappable characters become '?'.
std::string ConvertUtf8ToAnsi(std::string_view src);
std::string ConvertUtf8ToAnsi2(std::string_view src);
// Whether `length` bytes at `p` form one legal UTF-8 sequence (no overlong forms, no surrogates).
bool IsLegalUtf8Sequence(const unsigned char* p, int length);
// The reference strict UTF-8 to UTF-16 conversion. `src` and `dst` are advanced to where the
// conversion stopped. With `lenient`, surrogate and out-of-range code points become U+FFFD.
int ConvertUtf8ToUtf16Strict(const char*& src, const char* srcEnd, char16_t*& dst, char16_t* dstEnd,
                             bool lenient = false);
// Shift-JIS to UTF-8 through the CP932 conversion.
std::string ConvertAnsiToUtf8(std::string_view text);
// UTF-16 to UTF-8, each unit by itself (a surrogate unit becomes three bytes, no pairing).
std::string ConvertUtf16ToUtf8Alloc(std::u16string_view text);
// UTF-8 to Shift-JIS through ConvertUtf8ToUtf16Alloc and ConvertUtf16ToAnsiAlloc.
std::string ConvertUtf8ToAnsiAlloc(std::string_view text);
// Lax UTF-8 decoding: a sequence's length comes from its lead byte alone (one, two or three
// bytes), nothing is validated; an incomplete sequence at the end is dropped. With `swap`
// each unit is stored byte-swapped.
std::u16string ConvertUtf8ToUtf16Alloc(std::string_view text, bool swap = false);
// UTF-16 to Shift-JIS unit by unit after a leading byte-order mark (0xFEFF or 0xFFFE) is
// skipped; a unit CP932 cannot hold becomes a blank.
std::string ConvertUtf16ToAnsiAlloc(std::u16string_view text);
// Shift-JIS to UTF-16 through the CP932 conversion.
std::u16string ConvertAnsiToUtf16Alloc(std::string_view text);
std::string ConvertAnsiToUtf8Alloc(std::string_view text);
// Bytes of a UTF-16 text held in a byte buffer before its first zero unit (pairs examined at
// even offsets); the whole even length when there is none.
size_t WideStringByteLength(std::string_view bytes);

namespace brl {

// The ISO-2022-JP runs of a text (ESC $ B, ESC $ @, ESC ( I) as Shift-JIS, as received parts
// hold them: other escapes dropped, every other byte kept. A pair without a JIS X 0208 code
// is dropped, and so is the lone byte of a cut pair.
std::string ConvertJisRunsToSjis(std::string_view text);
// The same in the text's own memory (the result is never longer), for a caller that keeps
// only the result.
void ConvertJisRunsToSjisInPlace(std::string& text);

// Appends the Shift-JIS text converted to ISO-2022-JP (as ConvertSjisToJisText) to `out`.
void AppendSjisToJis(std::string_view text, std::string& out);

// The conversions a text can be streamed through, by ConvertTextPieces.
enum class TextConversion {
    SjisToJis,          // ConvertSjisToJisText
    SjisKanaToJis,      // ConvertSjisToJisText(ConvertHalfWidthKana(text))
    JisToSjis,          // ConvertJisToSjis
    Utf8ToSjis,         // ConvertUtf8ToAnsi
    SjisToUtf8,         // Cp932ToUtf8
    SjisToEuc,          // ConvertSjisToEuc
};

// Converts a long text a piece of about `pieceBytes` at a time, handing each converted piece to
// `write`, so that the memory used stays that of one piece; the pieces put together are
// exactly the whole text's conversion. Pieces end at a line end (ISO-2022-JP: after an escape
// back to ASCII), where no conversion carries anything over. False when `write` refused a piece.
bool ConvertTextPieces(std::string_view text, TextConversion conversion,
                       const std::function<bool(std::string_view)>& write, std::size_t pieceBytes = 1 << 20);

// A character of a UTF-8 or EUC-JP text that CP932 cannot hold: where its '?' stands in the
// converted text, and its code point (U+FFFD for bytes that are no character).
struct UnmappedCharacter {
    size_t offset;
    char32_t codePoint;
};

// A whole UTF-8 text (a byte-order mark dropped) to Shift-JIS, for files found to be UTF-8:
// what CP932 cannot hold, and any invalid byte, becomes '?' and is listed in `unmapped`. The
// yen sign and the overline become ￥ and ￣ (not ASCII's backslash and tilde, as
// ConvertUtf8ToAnsi writes them); Cp932ToUtf8 with their JIS forms gives them back.
std::string Utf8TextToCp932(std::string_view utf8, std::vector<UnmappedCharacter>& unmapped);
// The same in the text's own memory (a CP932 character is never longer than its UTF-8 form).
void Utf8TextToCp932InPlace(std::string& text, std::vector<UnmappedCharacter>& unmapped);
// A UTF-8 text read piece by piece: appends the CP932 form of the next piece to `text`, as
// Utf8TextToCp932 converts those bytes in the whole text (offsets in `unmapped` count from the
// start of `text`; a byte-order mark is the caller's to drop). A piece
// must not end inside a character unless the text ends there. Strict: an illegal or
// incomplete sequence stops the conversion and the result is false (`text` then holds part of
// the piece).
bool AppendUtf8PieceAsCp932(std::string_view piece, bool strict, std::string& text,
                            std::vector<UnmappedCharacter>& unmapped);

// The JIS X 0208 code to Shift-JIS (lead * 256 + trail); 0 when the row or cell lies outside
// 0x21-0x7E.
unsigned JisCodeToSjis(unsigned jis);

} // namespace brl
