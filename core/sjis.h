// Shift-JIS (CP932) text primitives: the double-byte test every scan rests on, prefix
// matching, line cutting, trimming, fields, file-name cleaning, wrapping and the wildcard matcher.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Texts are CP932 bytes. A std::string_view is the whole text: the view's end stands where a
// C string would have its terminating NUL. "Shift-JIS aware" functions step over both bytes of
// a double-byte character, so a trail byte equal to '\\', '|', '*' or a letter is never taken
// for that character. Positions are byte offsets unless a function says it counts characters;
// std::string::npos stands for "not found".

// --- The double-byte test and prefix matching ------------------------------------------------

// TRUE when p[0] is a lead byte (0x81-0x9F, 0xE0-0xFC) and p[1] a trail byte (0x40-0x7E,
// 0x80-0xFC); a lead byte before anything else is a lone byte. p points into a NUL-terminated
// buffer; p[1] is read only when p[0] could lead.
bool IsSjisDoubleByte(const char* p);
// The same at offset `pos` of `text`; the end of the view counts as NUL.
bool IsSjisDoubleByte(std::string_view text, size_t pos);

// The length of `prefix` when `text` begins with it, else 0 (an empty prefix gives 0).
size_t MatchPrefix(std::string_view text, std::string_view prefix);
// The same with 'A'-'Z' folded to lower case on both sides where they are characters: the
// second byte of a double-byte character is compared as it is (ア 83 41 never matches ヂ 83 61).
size_t MatchPrefixNoCase(std::string_view text, std::string_view prefix);
size_t MatchPrefixOfString(const std::string& text, std::string_view prefix);
size_t MatchPrefixNoCaseOfString(const std::string& text, std::string_view prefix);
// MatchPrefixNoCase; unless `tag` ends with '>', the byte after the match must be ' ' or '>'.
size_t MatchHtmlTag(std::string_view text, std::string_view tag);
// Begins (any case) with "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 ".
bool IsHtml4Doctype(std::string_view text);
// Any byte of 0x80 or above.
bool HasNonAsciiChars(std::string_view text);
// Shift-JIS aware: a single-byte character of 0x80 or above (half-width katakana and the like).
bool HasHalfWidthKana(std::string_view text);

// --- Lines, blanks and lengths ------------------------------------------------------------------

// In place, byte-wise: cuts at the first CR or LF; every TAB before it becomes a blank.
void CutAtLineEnd(std::string& buf);
// In place, Shift-JIS aware: cuts at the first CR or LF.
void CutAtLineBreakMb(std::string& buf);
// In place: a single CR LF is removed (the lines join), a run of k CR LF pairs keeps k-1.
// Returns the number of CR LF pairs met.
int RemoveSoftLineBreaks(std::string& buf);
// A copy without any CR, LF or NUL byte, so that a value set into one header or command line
// cannot end that line early. Byte-wise: none of the three is ever a trail byte.
std::string WithoutLineBreaks(std::string_view text);
// The same, appended to `out`.
void AppendWithoutLineBreaks(std::string& out, std::string_view text);
// In place: removes leading and trailing blanks (the byte 0x20 only).
void TrimSpaces(std::string& buf);
// A copy without the leading blanks.
std::string TrimLeadingBlanks(std::string_view text);
// Offset of the first byte that is not a blank.
size_t SkipSpaces(std::string_view text);
// The first byte at or after `pos` that is one of `set`, or npos: what find_first_of gives,
// with one table lookup per byte instead of a search of the set for each byte.
size_t FindFirstOfBytes(std::string_view text, std::string_view set, size_t pos = 0);
// Offset after the leading run of digits and the non-digits that follow it (the next number).
size_t SkipToNextNumber(std::string_view text);
// `n` when characters are not counted; else the bytes of the first `n` characters of `text`.
size_t CharCountToByteCount(size_t n, std::string_view text, bool countCharacters = false);
// Whole characters of `src` while they fit in `size`-1 bytes (a double-byte character that
// would not fit is left out); empty when `size` is 0 or less.
std::string CopyMbStringLimited(std::string_view src, int size);
// Shift-JIS aware copy with each TAB turned into (dialogBaseWidth & 0xF) blanks.
std::string ExpandTabs(std::string_view text, int dialogBaseWidth = 8);
// Tabs expanded, then CR LF inserted so that no line passes `width` bytes (double-byte
// characters are never split); existing CR LF pairs restart the count.
std::string WrapText(std::string_view text, int width, int dialogBaseWidth = 8);
// Shift-JIS aware copy with every '\\' that is not a trail byte turned into '/'.
std::string BackslashesToSlashes(std::string_view path);
// Shift-JIS aware copy with every '/' turned into '\\'.
std::string SlashesToBackslashes(std::string_view path);
// Shift-JIS aware copy with 'A'-'Z' turned into 'a'-'z'.
std::string CopyLowercaseAscii(std::string_view src);

// --- Fields and lists ---------------------------------------------------------------------------

// Whether the byte at `pos` begins a character of `text` (whose start begins one): false only for
// the second byte of a double-byte character. Looks back over the lead-range bytes before `pos`
// alone, so a test at the end of a long text is as cheap as one at its start.
bool IsSjisCharStart(std::string_view text, size_t pos);
// Shift-JIS aware: offset of the first ASCII byte `sep` at or after `pos` that is a character of
// its own (never the second byte of ポ 83 7C or 表 95 5C), or npos. `pos` must start a character.
// As fast as a byte search where no lead byte stands right before a find.
size_t FindSjisByte(std::string_view text, char sep, size_t pos = 0);
// Shift-JIS aware: offset of the last single-byte character `c` of the text, or npos.
size_t FindLastSjisByte(std::string_view text, char c);
// What a split does with an empty field (two separators in a row, or one at either end).
enum class EmptyField { Keep, Skip, EndsList };
// Shift-JIS aware: the fields of a text separated by the single-byte `sep`; an empty text is one
// empty field when they are kept.
std::vector<std::string> SplitSjisFields(std::string_view text, char sep, EmptyField empty = EmptyField::Keep);
// Shift-JIS aware: field `n` (from 0) of a '|'-separated text; empty when there are fewer fields.
std::string GetPipeField(std::string_view text, int n);
// The same with any single-byte separator.
std::string GetSeparatedField(std::string_view text, int n, char sep);
// Shift-JIS aware count of '|' bytes.
int CountPipeSeparators(std::string_view text);
// TRUE when either text is empty or no ','-separated entry of `list` equals `name`; an empty
// entry ends the list.
bool IsNotInCommaList(std::string_view list, std::string_view name);
// The text with ',' appended unless it is empty or already ends in ','.
std::string AppendCommaIfMissing(std::string_view text);
// Shift-JIS aware: offset of the first `ch` outside double-quoted stretches, or npos.
size_t FindCharOutsideQuotes(std::string_view text, char ch);

// --- File names ---------------------------------------------------------------------------------

// Shift-JIS aware: the file-name part of `path`, after its last '/' or '\\'.
std::string_view FileNamePartMb(std::string_view path);
// In place, byte by byte: \ " < > ? / : | * become A B C D E F G H I; a control byte 0x01-0x1F
// becomes the byte 0x30 higher, DEL becomes '_'. Not Shift-JIS aware: a trail byte 0x5C or 0x7C is replaced too.
void MakeValidFileName(std::string& buf);
// The same replacement, Shift-JIS aware (double-byte characters are left whole).
void MakeValidFileNameMb(std::string& name);
// The replacement of one byte, with NUL becoming '0' as well (names taken from mail).
char SafeFileNameChar(char c);
// The byte-wise replacement on a string object.
void MakeValidFileNameString(std::string& name);
// Shift-JIS aware: `path` without the '/' and '\\' characters at its end (the second byte of
// 表 95 5C stays).
std::string_view WithoutTrailingSeparators(std::string_view path);
// Shift-JIS aware: the first of " * / : < > ? \ | in the text, or 0.
char FindInvalidFileNameChar(std::string_view text);

// --- Wildcard search ----------------------------------------------------------------------------

// Pattern flags of ParseWildcardPattern.
inline constexpr int kWildcardAll = 0x01;      // the word is exactly "*"
inline constexpr int kWildcardInner = 0x20;    // one '*' inside the word
inline constexpr int kWildcardTrailing = 0x40; // the word ends with '*'
inline constexpr int kWildcardLeading = 0x80;  // the word begins with '*'

// Parses a search word with '*' wildcards. `part1`/`part2` receive offsets into `word` where
// the first and second literal segments start (npos when unset); each runs to the next '*' or
// the end. Returns 1 for a usable pattern, 0 when "**" or a second inner '*' occurs.
int ParseWildcardPattern(std::string_view word, int& flags, size_t& part1, size_t& part2);
// The segment of `word` that starts at `part` (a part of ParseWildcardPattern) and runs to the
// next '*', at most 259 bytes: what MatchSearchText compares of it. Empty for npos.
std::string_view WildcardSegment(std::string_view word, size_t part);
// 0 when `text` matches the parsed pattern, non-zero otherwise. Without `exact`, ASCII case is
// ignored. `matchPos`, when given, receives the match position (cleared to 0 first).
int MatchSearchText(std::string_view text, std::string_view word, int flags, size_t part1, size_t part2,
                    bool exact, int* matchPos = nullptr);

// --- Keyword caret ------------------------------------------------------------------------------

// `pos` is a character position in `text` (double-byte characters count as one). When it falls
// inside an insertion keyword such as <NAME>, the position just after its '>' is returned.
int SkipPastInsertionKeyword(int pos, std::string_view text);

// --- Numbers ------------------------------------------------------------------------------------

// Two hexadecimal digits at p ('*' counts as '0', letters of either case). When the second byte
// is NUL, CR, LF, ',' or ':' the first digit stands alone. The view form treats its end as NUL.
int HexPairToByte(const char* p);
int HexPairToByte(std::string_view p);
// HexPairToByte(p) * 256 + HexPairToByte(p + 2).
int HexQuadToWord(const char* p);
int HexQuadToWord(std::string_view p);
// 1-12 for a text beginning (any case) with an English month abbreviation ("Jly" too); else
// the number the text begins with, 0 when none.
int ParseMonthName(std::string_view text);
// "%d" of n in a per-thread buffer that the next call overwrites.
const char* FormatNumberStatic(int n);

// --- Thin wrappers over the C run time ----------------------------------------------------------

std::string FormatToBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));
int CompareText(std::string_view a, std::string_view b);
// Compares with 'A'-'Z' folded where they are characters, as MatchPrefixNoCase does.
int CompareTextNoCase(std::string_view a, std::string_view b);
// Shift-JIS aware: offset of the first place at or after `from` (a character start) where a
// character of `text` begins `word`, ASCII case ignored as in MatchPrefixNoCase; npos when none.
// An ASCII word is never found inside a double-byte character.
size_t FindTextNoCase(std::string_view text, std::string_view word, size_t from = 0);
size_t SafeStrLen(const char* text);
size_t SafeStrLen2(const char* text);
void SafeStrCpy(std::string& dst, const char* src);
void SafeStrCat(std::string& dst, const char* src);

// --- Offered for completeness ---------------------------------------------------------------------

// In place: cuts before the first character with a byte beyond offset `n` and appends "..."
// when more than that one character would be lost.
void TruncateWithEllipsis(int n, std::string& buf);
// Inserts " \r\n" so that no line passes column 78 (double-byte characters kept whole).
std::string FoldLongLines(std::string_view text);
// In place, for texts of two or more bytes: removes one leading and one trailing '/' or '\\'.
// Returns 1 when it changed the text.
int StripEnclosingSlashes(std::string& path);
// TRUE unless the file-name part of `path` begins with 'L'.
bool FileNameNotStartingWithL(std::string_view path);
// The folder part of `path` without its closing separator.
std::string GetDriveAndFolder(std::string_view path);
