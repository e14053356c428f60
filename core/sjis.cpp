// Shift-JIS (CP932) text primitives.
#include "core/sjis.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Where char is signed, a byte of 0x80 or above is negative, so the range tests need it unsigned:
// 0x83 has to compare as 131, not -125.
inline unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

// The gap 0xA0-0xDF is left out because CP932 keeps its single-byte half-width katakana there. A
// true result says only that a pair may begin; IsPairCode also needs the next byte.
inline bool CouldLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A lead byte takes only a trail byte as its second half: a control character, a blank, '"',
// '/' or DEL after it is a character of its own, never hidden inside a pair.
inline bool IsPairCode(unsigned char lead, unsigned char trail)
{
    return CouldLead(lead) && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
}

// Byte length of the character at `pos` (1 or 2).
inline size_t CharLen(std::string_view text, size_t pos)
{
    return IsSjisDoubleByte(text, pos) ? 2 : 1;
}

// Must be given only bytes that are characters of their own. Folding the second byte of ア (83 41)
// would give 83 61, which is ヂ.
inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// One byte always gives one byte, so callers can replace in place without moving anything. NUL
// comes back unchanged, and so do bytes of 0x80 and above, whether char is signed or not.
char FileNameReplacement(char c)
{
    switch (c) {
    case '\\': return 'A';
    case '"': return 'B';
    case '<': return 'C';
    case '>': return 'D';
    case '?': return 'E';
    case '/': return 'F';
    case ':': return 'G';
    case '|': return 'H';
    case '*': return 'I';
    default: break;
    }
    if (c >= 0x01 && c <= 0x1F)
        return static_cast<char>(c + 0x30);
    if (c == 0x7F)
        return '_';
    return c;
}

// Offset of `needle` in `hay` at a character boundary: the first one, or the last one.
size_t FindAtCharBoundary(std::string_view hay, std::string_view needle, bool last)
{
    size_t found = std::string_view::npos;
    if (needle.size() > hay.size())
        return found;
    // Only character starts are tried, so "A" is not found inside ア (83 41). With `last` the loop
    // runs to the end and each later find overwrites the earlier one.
    for (size_t i = 0; i + needle.size() <= hay.size(); i += CharLen(hay, i)) {
        if (hay.compare(i, needle.size(), needle) == 0) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

} // namespace

std::string_view WildcardSegment(std::string_view word, size_t part)
{
    // Besides npos, an offset equal to the length can arrive: for the word "*" the parser sets
    // part1 to 1, and the segment is empty.
    if (part == std::string_view::npos || part >= word.size())
        return {};
    size_t end = part;
    while (end < word.size() && word[end] != '*') {
        size_t len = CharLen(word, end);
        // The limit is tested for the whole character, so a pair is never cut: after 258 bytes a
        // double-byte character ends the segment there.
        if (end + len - part > 259)
            break;
        end += len;
    }
    return word.substr(part, end - part);
}

namespace {

int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == '*')
        return 0;
    // The low four bits of 'A' (0x41) and 'a' (0x61) are both 1, so adding 9 gives 10 for either
    // case. The byte is not checked to be a hexadecimal digit.
    return (c & 0x0F) + 9;
}

int HexPairOf(unsigned char first, unsigned char second)
{
    if (first == 0)
        return 0;
    // A lone digit is the whole value, not the high half: "A:" gives 10, while "4A" goes on to 4 *
    // 16 + 10 = 74.
    if (second == 0 || second == '\r' || second == '\n' || second == ',' || second == ':')
        return HexDigitValue(first);
    return HexDigitValue(first) * 16 + HexDigitValue(second);
}

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Offset where the file-name part of a path begins (after the last separator).
size_t FileNameStart(std::string_view path)
{
    // Stays 0 when the path has no separator, and becomes the path's length when it ends with one,
    // which makes the file name empty.
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i += CharLen(path, i))
        if (IsSeparator(path[i]))
            start = i + 1;
    return start;
}

} // namespace

// --- The double-byte test and prefix matching ------------------------------------------------

bool IsSjisDoubleByte(const char* p)
{
    if (!p || !CouldLead(Byte(p[0])))
        return false;
    return p[1] != '\0' && IsPairCode(Byte(p[0]), Byte(p[1]));
}

bool IsSjisDoubleByte(std::string_view text, size_t pos)
{
    // A lead byte at the very end counts as a single byte. Callers rely on this when they step by
    // 2: the step cannot pass the end of the text.
    if (pos + 1 >= text.size() || !CouldLead(Byte(text[pos])))
        return false;
    return text[pos + 1] != '\0' && IsPairCode(Byte(text[pos]), Byte(text[pos + 1]));
}

size_t MatchPrefix(std::string_view text, std::string_view prefix)
{
    if (prefix.empty() || text.size() < prefix.size())
        return 0;
    return text.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 0;
}

size_t MatchPrefixNoCase(std::string_view text, std::string_view prefix)
{
    if (prefix.empty() || text.size() < prefix.size())
        return 0;
    // While the bytes agree, both texts hold the same characters, so one reading serves both:
    // the byte after a lead byte is a second byte (ア 83 41 is not ヂ 83 61) and is compared as
    // it is. A lead byte before a byte that cannot trail is taken as a pair all the same: that
    // byte is no letter, so comparing it as it is changes nothing, and the next one is read
    // as a character again.
    bool second = false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i];
        if (second ? a != prefix[i] : FoldAscii(a) != FoldAscii(prefix[i]))
            return 0;
        second = !second && CouldLead(Byte(a));
    }
    return prefix.size();
}

size_t MatchPrefixOfString(const std::string& text, std::string_view prefix)
{
    return MatchPrefix(text, prefix);
}

size_t MatchPrefixNoCaseOfString(const std::string& text, std::string_view prefix)
{
    return MatchPrefixNoCase(text, prefix);
}

size_t MatchHtmlTag(std::string_view text, std::string_view tag)
{
    size_t n = MatchPrefixNoCase(text, tag);
    // A tag with its own '>' is already complete. Reading back() is allowed here because an empty
    // tag has given n == 0.
    if (n == 0 || tag.back() == '>')
        return n;
    // This keeps "<b" from matching "<body", while "<b>" and "<b class" pass. A text that ends
    // right after the tag does not match.
    if (n < text.size() && (text[n] == ' ' || text[n] == '>'))
        return n;
    return 0;
}

bool IsHtml4Doctype(std::string_view text)
{
    return MatchPrefixNoCase(text, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 ") != 0;
}

bool HasNonAsciiChars(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return Byte(c) >= 0x80; });
}

bool HasHalfWidthKana(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        // Mail text is mostly ASCII, which is neither kana nor the lead of a pair.
        if (Byte(text[i]) < 0x80) {
            ++i;
            continue;
        }
        // Whatever is 0x80 or above and starts no pair counts, so a lead byte without a valid
        // second byte also gives true.
        if (!IsSjisDoubleByte(text, i))
            return true;
        i += 2;
    }
    return false;
}

// --- Lines, blanks and lengths ------------------------------------------------------------------

void CutAtLineEnd(std::string& buf)
{
    // Searching byte by byte is enough here: CR, LF and TAB all lie below 0x40 and so are never
    // second bytes.
    size_t end = buf.find_first_of("\r\n");
    if (end != std::string::npos)
        buf.resize(end);
    std::replace(buf.begin(), buf.end(), '\t', ' ');
}

void CutAtLineBreakMb(std::string& buf)
{
    for (size_t i = 0; i < buf.size(); i += CharLen(buf, i)) {
        if (buf[i] == '\r' || buf[i] == '\n') {
            buf.resize(i);
            return;
        }
    }
}

int RemoveSoftLineBreaks(std::string& buf)
{
    int pairs = 0;
    size_t out = 0;
    const size_t n = buf.size();
    for (size_t i = 0; i < n;) {
        if (buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n') {
            ++pairs;
            // For "a\r\n\r\nb" the first CR is copied here and its LF on the next round; the
            // second pair has no pair after it and is dropped. The result is "a\r\nb" with 2
            // returned. `out` never overtakes `i`, so working in one buffer loses nothing.
            if (i + 3 < n && buf[i + 2] == '\r' && buf[i + 3] == '\n') {
                // A paragraph break: keep this pair; its LF is copied as an ordinary byte next.
                buf[out++] = buf[i++];
            } else {
                i += 2;
            }
            continue;
        }
        buf[out++] = buf[i++];
    }
    buf.resize(out);
    return pairs;
}

size_t FindFirstOfBytes(std::string_view text, std::string_view set, size_t pos)
{
    // One flag for each byte value. The index must be unsigned, or bytes of 0x80 and above would
    // fall outside the table where char is signed.
    bool member[256] = {};
    for (const char c : set)
        member[static_cast<unsigned char>(c)] = true;
    for (size_t i = pos; i < text.size(); ++i)
        if (member[static_cast<unsigned char>(text[i])])
            return i;
    return std::string_view::npos;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    AppendWithoutLineBreaks(out, text);
    return out;
}

void AppendWithoutLineBreaks(std::string& out, std::string_view text)
{
    // `text` must not be a view into `out`, since growing `out` may move its buffer and leave the
    // view dangling.
    out.reserve(out.size() + text.size());
    // Runs between the dropped bytes are appended whole; most texts have none.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first comparison settles nearly all ordinary text at once. Only bytes up to 0x0D
        // reach the other tests, where TAB, for example, is kept.
        if (static_cast<unsigned char>(c) > '\r' || (c != '\r' && c != '\n' && c != '\0'))
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
    }
    // The run after the last dropped byte is still pending here; for a text with nothing to drop
    // it is the whole text.
    out.append(text.data() + start, text.size() - start);
}

void TrimSpaces(std::string& buf)
{
    size_t end = buf.find_last_not_of(' ');
    if (end == std::string::npos) {
        buf.clear();
        return;
    }
    // The text holds at least one non-blank by now, so the search for the first one below cannot
    // return npos.
    buf.resize(end + 1);
    buf.erase(0, buf.find_first_not_of(' '));
}

std::string TrimLeadingBlanks(std::string_view text)
{
    return std::string(text.substr(SkipSpaces(text)));
}

size_t SkipSpaces(std::string_view text)
{
    size_t pos = text.find_first_not_of(' ');
    return pos == std::string_view::npos ? text.size() : pos;
}

// "12, 345" gives 4, the offset of the '3'. A text that starts with other characters skips
// straight to its first digit, and one with no further number gives its length.
size_t SkipToNextNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        ++i;
    return i;
}

size_t CharCountToByteCount(size_t n, std::string_view text, bool countCharacters)
{
    // This value is not capped, so it may lie beyond the end of the text. The counted form below
    // stops at the end: 2 characters of "アb" give 3 bytes.
    if (!countCharacters)
        return n;
    size_t pos = 0;
    for (size_t chars = 0; chars < n && pos < text.size(); ++chars)
        pos += CharLen(text, pos);
    return pos;
}

std::string CopyMbStringLimited(std::string_view src, int size)
{
    if (size <= 0)
        return {};
    // One byte of `size` is set aside as for a terminator. With size 4 the limit is 3, so of アイ (4
    // bytes) only ア is copied.
    const size_t limit = static_cast<size_t>(size) - 1;
    size_t end = 0;
    while (end < src.size()) {
        size_t len = CharLen(src, end);
        if (end + len > limit)
            break;
        end += len;
    }
    return std::string(src.substr(0, end));
}

std::string ExpandTabs(std::string_view text, int dialogBaseWidth)
{
    // Every TAB gives the same number of blanks, whatever column it stands in. Only the low four
    // bits count: 20 gives 4 blanks, and 16 gives none, so the tabs vanish.
    const size_t blanks = static_cast<size_t>(dialogBaseWidth & 0x0F);
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.data() + i, 2);
            i += 2;
        } else if (text[i] == '\t') {
            out.append(blanks, ' ');
            ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string WrapText(std::string_view text, int width, int dialogBaseWidth)
{
    // Tabs go first so that each blank they turn into is counted as a column. `s` views this
    // string, which therefore has to stay alive to the end of the function.
    const std::string expanded = ExpandTabs(text, dialogBaseWidth);
    const std::string_view s = expanded;
    std::string out;
    out.reserve(s.size() + s.size() / 16 + 16);
    long column = 0;
    for (size_t i = 0; i < s.size();) {
        if (IsSjisDoubleByte(s, i)) {
            // A pair needs two free columns. With width 10 it still fits at column 8 and fills the
            // line, but at column 9 it would reach 11, so the line is broken first.
            if (column + 1 >= width) {
                out += "\r\n";
                column = 0;
            }
            out.append(s.data() + i, 2);
            column += 2;
            i += 2;
        } else if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            // Only the full CR LF pair restarts the count; a lone CR or LF goes through the branch
            // below as an ordinary byte of one column.
            out += "\r\n";
            column = 0;
            i += 2;
        } else {
            if (column >= width) {
                out += "\r\n";
                column = 0;
            }
            out += s[i++];
            ++column;
        }
    }
    return out;
}

std::string BackslashesToSlashes(std::string_view path)
{
    std::string out(path);
    // The step is taken after the replacement, which is harmless: neither '\\' nor '/' can lead a
    // pair, so the step is 1 either way.
    for (size_t i = 0; i < out.size(); i += CharLen(out, i))
        if (out[i] == '\\')
            out[i] = '/';
    return out;
}

std::string SlashesToBackslashes(std::string_view path)
{
    std::string out(path);
    for (size_t i = 0; i < out.size(); i += CharLen(out, i))
        if (out[i] == '/')
            out[i] = '\\';
    return out;
}

std::string CopyLowercaseAscii(std::string_view src)
{
    // The copy keeps the length and each character's place, so offsets into `src` stay valid in
    // it; MatchSearchText depends on that.
    std::string out(src);
    for (size_t i = 0; i < out.size();) {
        if (IsSjisDoubleByte(out, i)) {
            i += 2;
            continue;
        }
        out[i] = FoldAscii(out[i]);
        ++i;
    }
    return out;
}

// --- Fields and lists ---------------------------------------------------------------------------

bool IsSjisCharStart(std::string_view text, size_t pos)
{
    // As in FindSjisByte: an odd run of lead-range bytes right before `pos` takes its byte as
    // the second half of a pair, when that byte can be one.
    if (pos == 0 || pos >= text.size() || !IsPairCode(0x81, Byte(text[pos])))
        return true;
    // For 表 (95 5C) tested at the 5C the run is 1, odd, so the byte is a second half. In 83 83 5C
    // the run is 2: those two form a pair and the 5C stands alone.
    size_t run = 0;
    while (run < pos && CouldLead(Byte(text[pos - run - 1])))
        ++run;
    return run % 2 == 0;
}

size_t FindSjisByte(std::string_view text, char sep, size_t pos)
{
    // The byte is found as find() finds it, then kept unless it is a second byte. A byte that
    // cannot lead ends a character, so the characters between the last such byte and the find
    // are pairs of lead-range bytes: an odd run of them takes the found byte as its second half.
    for (;;) {
        // char-start: kept only where it begins a character
        const size_t hit = text.find(sep, pos);
        // A separator such as ',' (0x2C) can never be a second byte, so its first find is final.
        // 0x81 stands in for any lead byte, as the trail range is the same for all of them.
        if (hit == std::string_view::npos || !IsPairCode(0x81, Byte(sep)))
            return hit;
        size_t run = 0;
        // The count stops at `pos`, which is known to start a character, so bytes before it cannot
        // change the pairing.
        while (hit - run > pos && CouldLead(Byte(text[hit - run - 1])))
            ++run;
        if (run % 2 == 0)
            return hit;
        // The rejected byte closed a pair, so the byte after it starts a character and the
        // condition on `pos` still holds for the next round.
        pos = hit + 1;
    }
}

size_t FindLastSjisByte(std::string_view text, char c)
{
    for (size_t end = text.size(); end > 0;) {
        // char-start: kept only where it begins a character
        const size_t hit = text.rfind(c, end - 1);
        if (hit == std::string_view::npos || IsSjisCharStart(text, hit))
            return hit;
        // The next search ends just before the rejected byte. Offset 0 always starts a character,
        // so a find there is returned and the loop ends.
        end = hit;
    }
    return std::string_view::npos;
}

std::vector<std::string> SplitSjisFields(std::string_view text, char sep, EmptyField empty)
{
    std::vector<std::string> fields;
    // "a||b" gives "a", "", "b" with Keep, "a", "b" with Skip and just "a" with EndsList. After a
    // closing separator `start` equals the length, which substr accepts, so "a|" has an empty last
    // field when they are kept.
    for (size_t start = 0;;) {
        const size_t end = FindSjisByte(text, sep, start);
        const std::string_view field = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (field.empty() && empty == EmptyField::EndsList)
            break;
        if (!field.empty() || empty == EmptyField::Keep)
            fields.emplace_back(field);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

std::string GetPipeField(std::string_view text, int n)
{
    return GetSeparatedField(text, n, '|');
}

std::string GetSeparatedField(std::string_view text, int n, char sep)
{
    if (n < 0)
        return {};
    size_t start = 0;
    // Each round steps over one separator: for field 1 of "a|b|c" `start` becomes 2 and the field
    // ends at 3, giving "b". An absent field and an empty one both come back as an empty string.
    for (int field = 0; field < n; ++field) {
        const size_t end = FindSjisByte(text, sep, start);
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
    const size_t end = FindSjisByte(text, sep, start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

int CountPipeSeparators(std::string_view text)
{
    int count = 0;
    for (size_t i = FindSjisByte(text, '|'); i != std::string_view::npos; i = FindSjisByte(text, '|', i + 1))
        ++count;
    return count;
}

bool IsNotInCommaList(std::string_view list, std::string_view name)
{
    if (list.empty() || name.empty())
        return true;
    size_t start = 0;
    // The loop goes one step past the last byte so that the final entry is compared like those
    // before it; list[i] is not read at that step. Entries are compared exactly, with case and
    // blanks counting.
    for (size_t i = 0;; i += CharLen(list, i)) {
        if (i < list.size() && list[i] != ',')
            continue;
        std::string_view entry = list.substr(start, i - start);
        // The search stops here, so in "a,,b" the name "b" is reported as not in the list.
        if (entry.empty())
            return true;
        if (entry == name)
            return false;
        if (i >= list.size())
            return true;
        start = i + 1;
    }
}

std::string AppendCommaIfMissing(std::string_view text)
{
    std::string out(text);
    // Looking at the last byte alone is enough, because ',' (0x2C) cannot be the second half of a
    // pair.
    if (!out.empty() && out.back() != ',')
        out += ',';
    return out;
}

size_t FindCharOutsideQuotes(std::string_view text, char ch)
{
    bool quoted = false;
    // A quote left open hides the rest of the text, and a backslash does not escape a quote.
    // Searching for '"' itself gives npos, since the first branch takes every one.
    for (size_t i = 0; i < text.size(); i += CharLen(text, i)) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ch && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// --- File names ---------------------------------------------------------------------------------

void MakeValidFileName(std::string& buf)
{
    for (char& c : buf)
        c = FileNameReplacement(c);
}

char SafeFileNameChar(char c)
{
    return c == '\0' ? '0' : FileNameReplacement(c);
}

void MakeValidFileNameMb(std::string& name)
{
    for (size_t i = 0; i < name.size();) {
        if (IsSjisDoubleByte(name, i)) {
            i += 2;
            continue;
        }
        name[i] = FileNameReplacement(name[i]);
        ++i;
    }
}

void MakeValidFileNameString(std::string& name)
{
    MakeValidFileName(name);
}

char FindInvalidFileNameChar(std::string_view text)
{
    // Control bytes are not looked for, although the replacing functions above do change them.
    static constexpr std::string_view kInvalid = "\"*/:<>?\\|";
    for (size_t i = 0; i < text.size(); i += CharLen(text, i))
        if (kInvalid.find(text[i]) != std::string_view::npos)
            return text[i];
    return 0;
}

// --- Wildcard search ----------------------------------------------------------------------------

int ParseWildcardPattern(std::string_view word, int& flags, size_t& part1, size_t& part2)
{
    constexpr size_t kUnset = std::string_view::npos;
    flags = 0;
    part1 = kUnset;
    part2 = kUnset;
    // An empty word is accepted as a pattern with no flags, but MatchSearchText then finds no text
    // equal to it, not even an empty one.
    if (word.empty())
        return 1;
    size_t i = 0;
    if (word[0] == '*') {
        if (word.size() > 1 && word[1] == '*')
            return 0;
        flags |= kWildcardLeading;
        part1 = 1;
        i = 1;
    } else {
        part1 = 0;
    }
    // For "*ab*cd*" the leading '*' has set part1 to 1, the '*' at 3 sets part2 to 4 and the one
    // at 6 is the trailing flag, so all three flags are set.
    while (i < word.size()) {
        if (IsSjisDoubleByte(word, i)) {
            i += 2;
            continue;
        }
        if (word[i] == '*') {
            if (i + 1 == word.size()) {
                flags |= kWildcardTrailing;
                break;
            }
            // There is room for two segments only, so a second inner '*' makes the pattern
            // unusable.
            if (word[i + 1] == '*' || (flags & kWildcardInner))
                return 0;
            flags |= kWildcardInner;
            (part1 == kUnset ? part1 : part2) = i + 1;
        }
        ++i;
    }
    // Replaces the leading flag set above, because MatchSearchText tests for this value by
    // equality.
    if (word == "*")
        flags = kWildcardAll;
    return 1;
}

int MatchSearchText(std::string_view text, std::string_view word, int flags, size_t part1, size_t part2,
                    bool exact, int* matchPos)
{
    if (text.size() + 2 < word.size())
        return 1;
    // Has to come before the test for an empty text, since "*" matches that too.
    if (flags == kWildcardAll)
        return 0;
    if (text.empty())
        return 1;
    if (matchPos)
        *matchPos = 0;

    // `text` and `word` are pointed at these copies, so they are declared outside the block to
    // outlive it.
    std::string lowered[2];
    if (!exact) {
        lowered[0] = CopyLowercaseAscii(text);
        lowered[1] = CopyLowercaseAscii(word);
        text = lowered[0];
        word = lowered[1];
    }
    // Without any '*' the whole texts must be equal; the sign of a mismatch gives their byte
    // order.
    if ((flags & 0xFF) == 0) {
        int c = text.compare(word);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    const std::string_view seg1 = WildcardSegment(word, part1);
    const std::string_view seg2 = WildcardSegment(word, part2);
    if (seg1.empty())
        return 0;
    const bool leading = (flags & kWildcardLeading) != 0;
    // After a leading '*' the last place is wanted: "*ab" on "abcab" must find offset 3, where
    // nothing is left over. The first place would leave "cab" and fail. Without a leading '*' the
    // segment has to stand at offset 0.
    size_t at = FindAtCharBoundary(text, seg1, leading);
    if (at == std::string_view::npos || (!leading && at != 0))
        return 1;
    if (matchPos)
        *matchPos = static_cast<int>(at);

    const std::string_view rest = text.substr(at + seg1.size());
    if (rest.empty())
        return 0;
    const bool trailing = (flags & kWildcardTrailing) != 0;
    // Text remains but no segment is left to match it, so only a trailing '*' can cover it: "ab*"
    // matches "abc", "*ab" does not.
    if (seg2.empty())
        return trailing ? 0 : 1;
    // The last place is taken so that the segment can close the text: for "a*b" on "abcb" the rest
    // is "bcb" and the find at 2 reaches its end, where the one at 0 would not.
    size_t at2 = FindAtCharBoundary(rest, seg2, (flags & kWildcardInner) != 0);
    if (at2 == std::string_view::npos)
        return 1;
    if (matchPos)
        *matchPos = static_cast<int>(at2);
    return (at2 + seg2.size() == rest.size() || trailing) ? 0 : 1;
}

// --- Keyword caret ------------------------------------------------------------------------------

int SkipPastInsertionKeyword(int pos, std::string_view text)
{
    // These stand without their '<' and are matched with case. Entries without '>' are prefixes,
    // so more text may follow before the '>' that closes them.
    static constexpr std::string_view kKeywords[] = {
        "NAME>",  "MAIL>",  "COMMENT", "MYMAIL>", "MYNAME>", "KEY1>", "KEY2>", "KEY3>", "KEY4>",
        "KEY5>",  "SIGNP>", "SIGN1>",  "SIGN2>",  "SIGN3>",  "DATE",  "TIME",  "EM ",
    };
    bool inside = false;
    int index = 0;
    for (size_t i = 0; i < text.size(); i += CharLen(text, i)) {
        // From here `index` is the position just after the current character. In "a<NAME>b"
        // position 3 is inside and gives 7, just after the '>', while position 1, right before the
        // '<', is returned as it is.
        ++index;
        if (!inside) {
            if (pos < index)
                return pos;
            if (text[i] == '<') {
                std::string_view after = text.substr(i + 1);
                for (std::string_view k : kKeywords) {
                    if (MatchPrefix(after, k)) {
                        inside = true;
                        break;
                    }
                }
            }
        } else if (text[i] == '>') {
            if (pos < index)
                return index;
            inside = false;
        }
    }
    // Reached when `pos` is at or past the end of the text, or when a keyword has no closing '>';
    // the position then stays as it was.
    return pos;
}

// --- Numbers ------------------------------------------------------------------------------------

int HexPairToByte(const char* p)
{
    if (!p || p[0] == '\0')
        return 0;
    return HexPairOf(Byte(p[0]), Byte(p[1]));
}

int HexPairToByte(std::string_view p)
{
    if (p.empty())
        return 0;
    return HexPairOf(Byte(p[0]), p.size() > 1 ? Byte(p[1]) : 0);
}

int HexQuadToWord(const char* p)
{
    if (!p)
        return 0;
    // Never step over a terminator that stands among the first two bytes.
    const char* second = (p[0] == '\0') ? p : (p[1] == '\0' ? p + 1 : p + 2);
    // "1F90" gives 31 * 256 + 144 = 8080. A single digit still fills the high byte: "5" gives 5 *
    // 256 = 1280.
    return HexPairToByte(p) * 256 + HexPairToByte(second);
}

int HexQuadToWord(std::string_view p)
{
    // substr throws for an offset beyond the end, so the offset is held to the length; a short
    // view then has an empty second pair, worth 0.
    return HexPairToByte(p) * 256 + HexPairToByte(p.substr(std::min<size_t>(2, p.size())));
}

int ParseMonthName(std::string_view text)
{
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jly",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < std::size(kMonths); ++i) {
        // "Jly" at index 6 and "Jul" at index 7 are both month 7. Up to "Jly" the month is
        // therefore i + 1, and from "Jul" on it is i itself, with "Dec" at 12.
        if (MatchPrefixNoCase(text, kMonths[i]))
            return static_cast<int>(i < 7 ? i + 1 : i);
    }
    // atoi needs a terminating NUL, which a view does not promise, so a short copy is made.
    std::string copy(text.substr(0, 32));
    return std::atoi(copy.c_str());
}

const char* FormatNumberStatic(int n)
{
    // The result must be used or copied before the same thread calls again; two calls in one
    // expression share this buffer. A 32-bit int needs at most 12 bytes, sign and NUL included.
    thread_local char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", n);
    return buffer;
}

// --- Thin wrappers over the C run time ----------------------------------------------------------

std::string FormatToBuffer(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up the argument list it is given, so the measuring pass runs on a copy and
    // the writing pass on the original.
    va_copy(copy, args);
    int len = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A format error gives a negative length and so an empty string.
    if (len > 0) {
        // The extra byte is for the NUL that vsnprintf writes; the resize after it takes that byte
        // off again.
        out.resize(static_cast<size_t>(len) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(len));
    }
    va_end(args);
    return out;
}

int CompareText(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareTextNoCase(std::string_view a, std::string_view b)
{
    // Second bytes are compared as they are, as in MatchPrefixNoCase.
    size_t n = std::min(a.size(), b.size());
    bool second = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Byte(second ? a[i] : FoldAscii(a[i]));
        unsigned char y = Byte(second ? b[i] : FoldAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        // Both bytes are equal here, so one flag serves both texts. Folding cannot disturb the
        // test, because no letter is a lead byte.
        second = !second && CouldLead(x);
    }
    // Over the shared length the texts agree, so the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t FindTextNoCase(std::string_view text, std::string_view word, size_t from)
{
    // MatchPrefixNoCase gives 0 for an empty prefix, so an empty word has to be answered here; it
    // is found even at the very end of the text.
    if (word.empty())
        return from <= text.size() ? from : std::string_view::npos;
    for (size_t i = from; i + word.size() <= text.size(); i += CharLen(text, i))
        if (MatchPrefixNoCase(text.substr(i), word))
            return i;
    return std::string_view::npos;
}

size_t SafeStrLen(const char* text)
{
    return text ? std::strlen(text) : 0;
}

size_t SafeStrLen2(const char* text)
{
    return SafeStrLen(text);
}

void SafeStrCpy(std::string& dst, const char* src)
{
    // A null source empties the destination, whereas SafeStrCat leaves it unchanged.
    if (src)
        dst = src;
    else
        dst.clear();
}

void SafeStrCat(std::string& dst, const char* src)
{
    if (src)
        dst += src;
}

// --- Offered for completeness ---------------------------------------------------------------------

void TruncateWithEllipsis(int n, std::string& buf)
{
    if (n < 0)
        n = 0;
    const size_t limit = static_cast<size_t>(n);
    for (size_t i = 0; i < buf.size();) {
        size_t len = CharLen(buf, i);
        // `n` is the offset of the last byte that may stay, not a length. With n = 3 "abcdef"
        // becomes "abcd...", while "abcde" stays whole because only one character lies beyond. The
        // dots come on top of the limit.
        if (i + len - 1 > limit) {
            if (buf.size() - i > len) {
                buf.resize(i);
                buf += "...";
            }
            return;
        }
        i += len;
    }
}

std::string FoldLongLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 8);
    size_t column = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            i += 2;
            continue;
        }
        size_t len = CharLen(text, i);
        // Both tests allow 78 bytes: a pair at column 76 just fits, one at 77 would reach 79. The
        // blank put before the CR LF is not counted.
        if ((len == 1 && column >= 78) || (len == 2 && column + 1 > 77)) {
            out += " \r\n";
            column = 0;
        }
        out.append(text.data() + i, len);
        column += len;
        i += len;
    }
    return out;
}

int StripEnclosingSlashes(std::string& path)
{
    if (path.size() < 2)
        return 0;
    bool lead = IsSeparator(path.front());
    // The last byte is a separator only when it is not the trail of a double-byte character.
    size_t lastStart = 0;
    for (size_t i = 0; i < path.size(); i += CharLen(path, i))
        lastStart = i;
    // For a path ending in 表 (95 5C) `lastStart` is one short of the last byte, so the 5C is not
    // taken for a separator. Only one separator goes at each end: "//a//" becomes "/a/".
    bool trail = lastStart == path.size() - 1 && IsSeparator(path.back());
    if (!lead && !trail)
        return 0;
    if (trail)
        path.pop_back();
    if (lead && !path.empty())
        path.erase(0, 1);
    return 1;
}

std::string_view WithoutTrailingSeparators(std::string_view path)
{
    // The character test is repeated for each byte removed. A path made only of separators comes
    // back empty, and the result is a view into the caller's text.
    while (!path.empty() && IsSeparator(path.back()) && IsSjisCharStart(path, path.size() - 1))
        path.remove_suffix(1);
    return path;
}

std::string_view FileNamePartMb(std::string_view path)
{
    return path.substr(FileNameStart(path));
}

bool FileNameNotStartingWithL(std::string_view path)
{
    size_t start = FileNameStart(path);
    // The match is for a capital 'L' only, and an empty file name gives true.
    return !(start < path.size() && path[start] == 'L');
}

std::string GetDriveAndFolder(std::string_view path)
{
    size_t start = FileNameStart(path);
    // Without a separator there is no folder, and `start - 1` below would wrap around. "/x" gives
    // an empty text as well, since its folder is nothing but the separator.
    if (start == 0)
        return {};
    return std::string(path.substr(0, start - 1));
}
