// Header texts of stored mail decoded into Shift-JIS.
#include "mail/header_decode.h"

#include "core/address_scan.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "platform/charset_aliases.h"
#include "platform/codec.h"

#include <algorithm>
#include <array>

namespace {

constexpr char kEsc = 0x1B;
constexpr std::size_t kFieldLimit = 260;

// Quoted-printable text of CR LF lines, each decoded by AppendQuotedPrintableLine; with
// `header` a soft break at the very end stops and gives true.
bool DecodeQp(std::string_view text, std::string& out, bool header, bool* damaged = nullptr)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find("\r\n", pos);
        const bool soft = AppendQuotedPrintableLine(text.substr(pos, end == std::string_view::npos ? end : end - pos),
                                                    out, damaged);
        if (end == std::string_view::npos)
            return soft && header;
        if (!soft)
            out += "\r\n";
        pos = end + 2;
    }
}

// RFC 2047 Q text: shorter than four characters it stays as it is.
std::string DecodeQEncodedText(std::string_view text, bool jis)
{
    if (text.size() < 4)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            out += static_cast<char>(HexPairToByte(text.substr(i + 1)));
            i += 2;
        } else {
            out += text[i] == '_' ? ' ' : text[i];
        }
    }
    return jis ? ConvertJisToSjis(out) : out;
}

// The character sets of encoded words, by how their bytes become Shift-JIS.
enum class WordSet { Jis, Sjis, Utf8, Other };

// One encoded word "=?charset?B|Q?text?=" at `pos`: its set, the charset name (without an
// RFC 2231 language), its decoded bytes and the characters consumed. Blanks after "?=" are
// consumed only when another encoded word follows them, so the blank between two words
// vanishes while the one between a word and plain text stays. A word without "?=" takes the
// rest of the text. 0 when no word of a known character set stands there.
std::size_t MatchEncodedWord(std::string_view text, std::size_t pos, WordSet& set, std::string& charset,
                             std::string& bytes, bool takeBlanks = true)
{
    const std::string_view rest = text.substr(pos);
    const std::size_t q1 = rest.find('?', 2);
    if (q1 == std::string_view::npos || q1 + 2 >= rest.size() || rest[q1 + 2] != '?' || q1 - 2 > 60)
        return 0;
    const char enc = rest[q1 + 1];
    const bool b = enc == 'b' || enc == 'B';
    if (!b && enc != 'q' && enc != 'Q')
        return 0;
    std::string_view name = rest.substr(2, q1 - 2);
    name = name.substr(0, name.find('*'));
    // An alias names its set ("utf8", "sjis", "latin-1").
    const std::string canonical = brl::CanonicalCharsetName(name);
    auto is = [&](std::string_view n) { return CompareTextNoCase(name, n) == 0 || CompareTextNoCase(canonical, n) == 0; };
    if (is("iso-2022-jp") || is("iso-2202-jp"))
        set = WordSet::Jis;
    else if (is("shift_jis") || is("x-sjis") || is("us-ascii"))
        set = WordSet::Sjis;
    else if (is("utf-8"))
        set = WordSet::Utf8;
    else if (brl::IsKnownCharset(name))
        set = WordSet::Other;
    else
        return 0;
    charset.assign(name);
    const std::size_t start = q1 + 3;
    const std::size_t end = rest.find("?=", start);
    const std::string_view payload = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (b)
        DecodeBase64Text(payload, bytes, false);
    else
        bytes = DecodeQEncodedText(payload, false);
    if (end == std::string_view::npos)
        return rest.size();
    std::size_t next = end + 2;
    if (!takeBlanks)
        return next;
    std::size_t blanks = next;
    while (blanks < rest.size() && (rest[blanks] == ' ' || rest[blanks] == '\t' || rest[blanks] == '\r' || rest[blanks] == '\n'))
        ++blanks;
    // Only a word that decodes takes the blanks: text that merely looks like one is plain text.
    if (blanks > next && MatchPrefix(rest.substr(blanks), "=?")) {
        WordSet nextSet;
        std::string nextCharset, nextBytes;
        if (MatchEncodedWord(text, pos + blanks, nextSet, nextCharset, nextBytes, false))
            next = blanks;
    }
    return next;
}

// Raw ISO-2022-JP and plain bytes at `i`; returns the next position.
std::size_t CopyRawByte(std::string_view in, std::size_t i, std::string& out)
{
    const char c = in[i];
    if (c == '\t') {
        out += ' ';
        return i + 1;
    }
    if (c != kEsc) {
        out += c;
        return i + 1;
    }
    const std::string_view seq = in.substr(i);
    if (MatchPrefix(seq, "\x1B$B") || MatchPrefix(seq, "\x1B$@")) {
        std::size_t j = i + 3;
        while (j + 1 < in.size() && in[j] != kEsc && in[j + 1] != kEsc) {
            const unsigned jis = (static_cast<unsigned char>(in[j]) << 8) | static_cast<unsigned char>(in[j + 1]);
            if (const unsigned sjis = brl::JisCodeToSjis(jis)) {
                out += static_cast<char>(sjis >> 8);
                out += static_cast<char>(sjis & 0xFF);
            }
            j += 2;
        }
        // A lone byte before the next escape (a cut pair) is dropped.
        if (j < in.size() && in[j] != kEsc)
            ++j;
        return j;
    }
    if (MatchPrefix(seq, "\x1B$(D")) {
        // JIS X 0212 (ISO-2022-JP-1 and -2): each pair read as its EUC-JP form, '?' for what
        // CP932 lacks.
        std::size_t j = i + 4;
        for (; j + 1 < in.size() && in[j] != kEsc && in[j + 1] != kEsc; j += 2) {
            const char euc[3] = {'\x8F', static_cast<char>(in[j] | 0x80), static_cast<char>(in[j + 1] | 0x80)};
            std::string converted;
            brl::CharsetToCp932(std::string_view(euc, 3), "EUC-JP-MS", converted);
            out += converted;
        }
        if (j < in.size() && in[j] != kEsc)
            ++j;
        return j;
    }
    if (MatchPrefix(seq, "\x1B(J") || MatchPrefix(seq, "\x1B(B"))
        return i + 3;
    if (MatchPrefix(seq, "\x1B(I")) {
        std::size_t j = i + 3;
        for (; j < in.size() && in[j] != kEsc; ++j)
            out += static_cast<char>(in[j] | 0x80);
        return j;
    }
    return i + 1;   // any other escape byte is dropped
}

std::string TrimBlanks(std::string_view text)
{
    std::string s(text);
    TrimSpaces(s);
    return s;
}

// How plausible a two-byte UTF-8 character whose bytes are also two half-width kana (lead
// C2-DF, trail A1-BF) is as text, and each kind of neighbour beside it (Utf8NeighbourKind):
// natural logs in quarter units, as the kana weights are, counted from every other message
// catalog of 32 languages by scripts/make_utf8_weights.py (the others measure the reading).
// `kind` is the character's script (1 Latin, 2 Greek, 3 Cyrillic, 4 Armenian, 5 Hebrew,
// 6 Arabic, 7 another), 8 for a symbol or a number, 0 for punctuation and marks.
struct Utf8Weight {
    signed char base;
    signed char before[6];
    signed char after[6];
    unsigned char kind;
};
constexpr Utf8Weight kUtf8Weights[] = {
#include "mail/utf8_weights.inc"
};
static_assert(std::size(kUtf8Weights) == 30 * 31);

const Utf8Weight& Utf8WeightOf(const unsigned char* c)
{
    return kUtf8Weights[(c[0] - 0xC2u) * 31 + (c[1] - 0xA1u)];
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The kind of an ASCII neighbour (or of the value's edge, given as a blank): 0 a blank or a
// sign, 1 a small letter, 2 a capital, 3 a digit.
int AsciiNeighbourKind(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? 1 : c >= 'A' && c <= 'Z' ? 2 : c >= '0' && c <= '9' ? 3 : 0;
}

// The kind of the two-byte neighbour `c` of a character of kind `own`: 4 a letter of the same
// script, 5 a letter of another or a symbol, 0 punctuation or a mark.
int Utf8NeighbourKind(const unsigned char* c, unsigned own)
{
    const unsigned kind = Utf8WeightOf(c).kind;
    return kind >= 1 && kind <= 7 && kind == own ? 4 : kind >= 1 && kind <= 8 ? 5 : 0;
}

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether the two-byte character `c` is an accented letter that is a word of a European
// language: è é á í ó å, and the Greek ή ("or").
bool IsOneLetterWord(const unsigned char* c)
{
    return (c[0] == 0xC3 && std::string_view("\xA8\xA9\xA1\xAD\xB3\xA5").find(static_cast<char>(c[1])) != std::string_view::npos)
           || (c[0] == 0xCE && c[1] == 0xAE);
}

// The end of the marks a reply or a forward puts before a subject ("Re: ", "Fw: ", "Fwd: ",
// repeated, with the blanks after them), 0 without them: what follows is the subject as its
// writer wrote it, and the marks are no word of its text.
std::size_t SubjectMarksEnd(std::string_view text)
{
    std::size_t end = 0;
    for (;;) {
        const std::size_t at = end + SkipSpaces(text.substr(end));
        std::size_t mark = 0;
        for (const std::string_view m : {"re:", "fw:", "fwd:"})
            mark = mark ? mark : MatchPrefixNoCase(text.substr(at), m);
        if (!mark)
            return end ? at : 0;
        end = at + mark;
    }
}

// Whether an ASCII letter stands in `text` past `from` beside the two-byte character at `at`.
bool LettersBeside(std::string_view text, std::size_t from, std::size_t at)
{
    const auto letter = [](char c) { return IsAsciiLetter(static_cast<unsigned char>(c)); };
    const std::string_view before = text.substr(std::min(from, at), at - std::min(from, at));
    const std::string_view after = text.substr(at + 2);
    return std::any_of(before.begin(), before.end(), letter) || std::any_of(after.begin(), after.end(), letter);
}

// Whether the two-byte character at `at` is a Latin-1 sign or letter (lead C2 or C3) standing
// as text writes it: an ordinal, degree or fraction sign glued after its number ("90°", "3º",
// "1½"), a currency or section sign before a number ("£600", "§ 12"), a sign standing apart
// ("© 2026", "5 ± 1", "a · b"), and between two words an accented letter that is a word of its
// own ("non è stata", "ikke å starte", "é", "á", "ó", "í"). Read as kana, each is a word of
// two kana that begins with ﾂ or ﾃ: few words do, and fewer stand so. Other letters (ø ò ù ï)
// and signs (² ¹ µ ÷) standing so are kana words (ﾃｸ ﾃｲ ﾂｲ ﾃｷ) as often, and are weighed.
// Text writes a sign apart or a one-letter word beside words of letters or between numbers; after
// a reply's or forward's mark (`marksEnd`, SubjectMarksEnd) with nothing of that kind beside it
// ("Re: ﾃｨ", "Fw: ﾂｩ 77") it is a subject's word of two kana.
bool StandsAsLatin1IsWritten(std::string_view text, std::size_t at, std::size_t marksEnd)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char before = at > 0 ? s[at - 1] : ' ';
    const unsigned char after = at + 2 < n ? s[at + 2] : ' ';
    const auto second = static_cast<char>(s[at + 1]);
    const auto apart = [](unsigned char c) { return c == ' ' || c == '\t'; };
    if (s[at] == 0xC2) {
        if (std::string_view("\xB0\xBC\xBD\xBE\xAA\xBA").find(second) != std::string_view::npos)   // °¼½¾ªº
            return IsAsciiDigit(before) && !IsAsciiLetter(after);
        if (std::string_view("\xA3\xA5\xA2\xA4\xA7").find(second) != std::string_view::npos)   // £¥¢¤§
            return !IsAsciiLetter(before) && (IsAsciiDigit(after) || (apart(after) && at + 3 < n && IsAsciiDigit(s[at + 3])));
        const bool betweenNumbers = at > 0 && at + 3 < n && IsAsciiDigit(s[at - 2]) && IsAsciiDigit(s[at + 3]);
        if (std::string_view("\xAB\xBB\xA9\xAE").find(second) != std::string_view::npos)   // «»©®
            return apart(before) && apart(after) && (betweenNumbers || LettersBeside(text, marksEnd, at));
        // ± and · between two things ("5 ± 1", "a · b"); alone at an edge, ﾂｷ is a word.
        return (second == '\xB1' || second == '\xB7') && at > marksEnd && at + 2 < n && apart(before) && apart(after);
    }
    return s[at] == 0xC3 && IsOneLetterWord(s + at) && at > marksEnd && at + 2 < n && apart(before) && apart(after)
           && LettersBeside(text, marksEnd, at);
}

// Whether the UTF-8 character `c` is one CP932 has.
bool ShowsInCp932(std::string_view c)
{
    return brl::Utf8ToCp932(c, '\0').find('\0') == std::string::npos;
}

// Whether a two-byte character of lead byte `lead` is one European texts are written in: a
// Latin-1 sign or letter, a letter of Latin Extended (C4-C9), a Greek letter (CE: U+0380-03BF)
// or a Cyrillic one (D0: U+0400-043F). The rest are Coptic, IPA, combining marks, the Armenian,
// Hebrew and Arabic scripts, and more rarely written letters of those.
bool IsLetterOrSignOfEuropeanText(unsigned char lead)
{
    return (lead >= 0xC2 && lead <= 0xC9) || lead == 0xCE || lead == 0xD0;
}

// The ASCII letters and digits on one side of the character at `at`, an address in angle
// brackets left out: the nearest one (a word of letters, a number, or none) and whether a letter
// stands on that side at all.
enum class NearestWord { None, Letters, Number };

NearestWord NearestWordAt(std::string_view text, std::size_t at, bool after, bool* anyLetter = nullptr)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    NearestWord nearest = NearestWord::None;
    const auto see = [&](unsigned char c) {
        if (nearest == NearestWord::None && (IsAsciiLetter(c) || IsAsciiDigit(c)))
            nearest = IsAsciiDigit(c) ? NearestWord::Number : NearestWord::Letters;
        if (anyLetter)
            *anyLetter = *anyLetter || IsAsciiLetter(c);
    };
    if (after) {
        for (std::size_t i = at + 2; i < text.size() && s[i] != '<'; ++i)
            see(s[i]);
        return nearest;
    }
    bool inAngles = false;
    for (std::size_t i = at; i-- > 0;) {
        inAngles = s[i] == '>' || (inAngles && s[i] != '<');
        if (!inAngles && s[i] != '<')
            see(s[i]);
    }
    return nearest;
}

// Where a character CP932 lacks stands, the one character past ASCII of a value, for how the
// value reads. Read as two half-width kana letters (ｦ-ｿ after the lead), apart from words, with
// no number before it, it stands where Japanese mailers put a word of two kana and European text
// seldom puts a letter or sign of its own: first before a word ("ﾃｽ Tanaka"), after a word
// before a number ("Fw: ﾈｵ 77"), last after a word ("Re: ﾐｷ"). A European letter or sign stands
// between two words of a sentence ("Invoice ø Zoom"), between two numbers ("1.5 ¿ 15"), after a
// number that follows words ("Plan 2026 ü"), glued after a number ("12¹", "1.5µ"), within a word
// ("Dźaipur"), where text writes it ("Copyright © 2022") and glued to a word of letters in a
// value that holds other words of letters ("FATURA ADRESİ", "EPOSTA@ADRESİ"): a Japanese writer
// writes the rest of a sentence in kanji and kana, which are no UTF-8, so a value whose words
// are ASCII but for two kana glued to one of them is that word and its kana alone ("NETﾏｶ"),
// after a reply's or forward's marks at most ("Fw: HOMEﾄｰ"). Elsewhere both stand as often and
// the value's own weights decide: glued to one side of the value's one word or closing a
// bracket ("dov'è", "ADRESİ", "NETﾏｶ", "ﾕｷchan", "(i och ı)"), beside a number alone ("2026
// ﾘｶ"), a sign first before a number or last after a word ("¿ 3", "Locate ¿"), and a letter that
// is a word beside words of letters (IsOneLetterWord: "è richiesto", "Il comando è:"). After an
// item number written as Japanese write it, glued to its mark ("No.12 ﾃｱ", "Vol.3 ﾐｷ"; European
// text puts a blank there, "No. 12"), it is a kana word. A display name (`name`) holds no
// one-letter word of a sentence nor a sentence's words: there the letter is weighed by where it
// stands as any other ("ﾃｨ Tanaka"). `marksEnd` is where a subject begins after a reply's or
// forward's marks (SubjectMarksEnd), which are no words of its text: a character alone after
// them ("Re: ﾂｿ") reads as a value of it alone does.
enum class UnshownPlace { KanaWord, Either, European };

// Whether the number that ends just before the character at `at` (blanks between) is glued to
// a mark after a word of letters: "No.12", "Vol.3".
bool FollowsItemNumber(std::string_view text, std::size_t at)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = at;
    while (i > 0 && s[i - 1] == ' ')
        --i;
    const std::size_t numberEnd = i;
    while (i > 0 && IsAsciiDigit(s[i - 1]))
        --i;
    return i < numberEnd && i >= 2 && s[i - 1] == '.' && IsAsciiLetter(s[i - 2]);
}

// Whether the value holds a word of ASCII letters past `marksEnd` other than the word the
// character at `at` is glued to, an address in angle brackets left out.
bool OtherWordOfLetters(std::string_view text, std::size_t at, std::size_t marksEnd)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto inWord = [](unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '\''; };
    std::size_t start = at;
    while (start > marksEnd && inWord(s[start - 1]))
        --start;
    std::size_t end = at + 2;
    while (end < text.size() && inWord(s[end]))
        ++end;
    bool inAngles = false;
    for (std::size_t i = marksEnd; i < text.size(); ++i) {
        if (i == start) {
            i = end - 1;
            continue;
        }
        inAngles = s[i] == '<' || (inAngles && s[i] != '>');
        if (!inAngles && IsAsciiLetter(s[i]))
            return true;
    }
    return false;
}

UnshownPlace PlaceOfUnshown(std::string_view text, std::size_t at, bool latin1AsWritten, std::size_t marksEnd, bool name)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char left = at > 0 ? s[at - 1] : ' ';
    const unsigned char right = at + 2 < text.size() ? s[at + 2] : ' ';
    if (s[at + 1] < 0xA6 || IsAsciiDigit(left) || (IsAsciiLetter(left) && IsAsciiLetter(right)))
        return UnshownPlace::European;
    const auto glue = [](unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '\''; };
    bool lettersBefore = false;
    const NearestWord before = NearestWordAt(text, at, false, &lettersBefore);
    const NearestWord after = NearestWordAt(text, at, true);
    // Text writes no sign or one-letter word apart after an item number ("No.12 ©" is no text).
    if (before == NearestWord::Number && after != NearestWord::Number && !glue(right) && FollowsItemNumber(text, at))
        return UnshownPlace::KanaWord;
    if (latin1AsWritten)
        return UnshownPlace::European;
    const bool wordOfSentence = !name && IsOneLetterWord(s + at) && LettersBeside(text, marksEnd, at);
    if (glue(left) || glue(right) || right == ')' || right == ']' || wordOfSentence) {
        if (!name && (IsAsciiLetter(left) || IsAsciiLetter(right)) && OtherWordOfLetters(text, at, marksEnd))
            return UnshownPlace::European;
        return UnshownPlace::Either;
    }
    if (before == NearestWord::Number)
        return after == NearestWord::Number || lettersBefore ? UnshownPlace::European : UnshownPlace::Either;
    if (before == NearestWord::Letters && after == NearestWord::Letters)
        return UnshownPlace::European;
    // Alone after a reply's or forward's marks, it is the whole subject, as a value of it alone.
    if (marksEnd > 0 && at == marksEnd && after == NearestWord::None)
        return UnshownPlace::KanaWord;
    // A sign stands first before its number and last after its word as often as a kana word.
    const bool sign = s[at] == 0xC2;
    if (sign && (before == NearestWord::None ? after == NearestWord::Number : after == NearestWord::None))
        return UnshownPlace::Either;
    return UnshownPlace::KanaWord;
}

// How much likelier the UTF-8 reading is (above 0: likelier) of a raw header value that is
// valid UTF-8 and whose every byte past ASCII is also a half-width kana of CP932. Each run of
// bytes past ASCII is weighed both ways: as UTF-8 characters by how often text holds each and how often
// it holds each beside the neighbours it has (an accented letter within an ASCII word, "è"
// between words, Cyrillic beside Cyrillic, "°" after a digit), as kana by the likelihood the
// text rule weighs half-width kana with (HalfWidthKanaLikelihood). Two judgements of how
// values are written weigh in as well:
//  - kana glued to an ASCII letter ("NETﾏｶ") are rarer than kana between blanks: e^-3 a side;
//  - a run of one or two characters standing alone in a value that holds no ASCII letter
//    outside angle brackets and no run of three characters is a name of two kana far more
//    often than a lone UTF-8 letter or sign ("ﾕｷ", "ﾘｶ 2026", "ﾐｷ <miki@example.jp>"): e^-15.
//    A name has no ASCII letter beside it where a line of text has one, if only the "s" of
//    "%s" ("%s и %s", "%d на %d");
//  - a value whose one character past ASCII is a Latin-1 sign or letter standing as text
//    writes it (StandsAsLatin1IsWritten), beside an ASCII word or number, is a price, an
//    ordinal, a unit or a word of a European language far more often than two kana: e^15, as
//    much as the lone run above weighs against it ("3º lugar", "£600", "Il 3 è pronto"; the
//    catalogs the weights are counted from hold such signs too seldom to tell);
//  - a value whose one character past ASCII is one CP932 lacks, standing where Japanese
//    mailers put a word of two kana (PlaceOfUnshown), is that word far more often than a
//    foreign letter or sign the program could show only as '?': e^-15, before any of the above.
// `lone` is set when the value's one character past ASCII, a sign or letter of European text,
// stands beside an ASCII word or number where European text puts it: CP932 has it, or it
// stands as no kana word does (PlaceOfUnshown). With `name` the value is a list of display names
// and addresses, where no character stands as text writes it.
long Utf8OverHalfWidthKana(std::string_view text, bool name, bool& lone)
{
    constexpr long kKanaGluedToAscii = -12;
    constexpr long kLoneShortRun = -60;
    constexpr long kLatin1AsWritten = 60;
    constexpr long kKanaWordUtf8CannotShow = -60;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool asciiLetter = false;
    bool asciiDigit = false;
    bool inAngles = false;
    for (std::size_t i = 0; i < n && !asciiLetter; ++i) {
        inAngles = s[i] == '<' || (inAngles && s[i] != '>');
        asciiLetter = !inAngles && IsAsciiLetter(s[i]);
        asciiDigit = asciiDigit || (!inAngles && IsAsciiDigit(s[i]));
    }
    const std::size_t marksEnd = name ? 0 : SubjectMarksEnd(text);
    long utf8OverKana = 0;
    int loneShortRuns = 0;
    int runs = 0;
    bool latin1AsWritten = false;
    bool oneCharacterRun = false;
    unsigned char loneLead = 0;
    std::size_t loneAt = 0;
    bool longRun = false;
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && s[end] >= 0x80)
            ++end;
        // Valid UTF-8 of two-byte characters: the run is whole characters.
        const unsigned char before = i > 0 ? s[i - 1] : ' ';
        const unsigned char after = end < n ? s[end] : ' ';
        for (std::size_t k = i; k < end; k += 2) {
            const Utf8Weight& w = Utf8WeightOf(s + k);
            utf8OverKana += w.base;
            utf8OverKana += w.before[k == i ? AsciiNeighbourKind(before) : Utf8NeighbourKind(s + k - 2, w.kind)];
            utf8OverKana += w.after[k + 2 == end ? AsciiNeighbourKind(after) : Utf8NeighbourKind(s + k + 2, w.kind)];
        }
        const int glued = (i > 0 && IsAsciiLetter(before) ? 1 : 0) + (end < n && IsAsciiLetter(after) ? 1 : 0);
        utf8OverKana -= brl::HalfWidthKanaLikelihood(text.substr(i, end - i)) + kKanaGluedToAscii * glued;
        loneShortRuns += glued == 0 && end - i < 6 ? 1 : 0;
        longRun = longRun || end - i >= 6;
        oneCharacterRun = end - i == 2;
        loneLead = s[i];
        loneAt = i;
        latin1AsWritten = oneCharacterRun && !name && StandsAsLatin1IsWritten(text, i, marksEnd);
        ++runs;
        i = end;
    }
    const bool oneBesideAscii = runs == 1 && oneCharacterRun && (asciiLetter || asciiDigit);
    const UnshownPlace place = oneBesideAscii && !ShowsInCp932(text.substr(loneAt, 2))
                                   ? PlaceOfUnshown(text, loneAt, latin1AsWritten, marksEnd, name)
                                   : UnshownPlace::European;
    if (place == UnshownPlace::KanaWord) {
        lone = false;
        return utf8OverKana + kKanaWordUtf8CannotShow;
    }
    const bool loneCharacter = oneBesideAscii && IsLetterOrSignOfEuropeanText(loneLead);
    lone = loneCharacter && place == UnshownPlace::European;
    if (loneCharacter && latin1AsWritten)
        return utf8OverKana + kLatin1AsWritten;
    if (!asciiLetter && !longRun)
        utf8OverKana += kLoneShortRun * loneShortRuns;
    return utf8OverKana;
}

} // namespace

int DecodeHeaderText(std::string_view text, std::string& out, int quotedPrintable)
{
    std::string qp;
    if (quotedPrintable) {
        if (DecodeQp(text, qp, true)) {
            out = std::move(qp);
            return 1;
        }
        text = qp;
    }
    std::string unshifted;
    if (text.find('\x0E') != std::string_view::npos) {
        unshifted = ShiftOutKanaToEscapes(text);
        text = unshifted;
    }
    out.clear();
    out.reserve(text.size() + 16);
    // Adjacent words of one character set are decoded together: older mailers split a
    // character between two words.
    std::string pending;
    std::string pendingCharset;
    WordSet pendingSet = WordSet::Sjis;
    std::string charset;
    std::string bytes;
    auto flush = [&] {
        if (pendingCharset.empty())
            return;
        switch (pendingSet) {
        case WordSet::Jis:
        case WordSet::Sjis: out += ConvertJisToSjis(pending); break;
        case WordSet::Utf8: out += ConvertUtf8ToAnsi(pending); break;
        case WordSet::Other: {
            std::string converted;
            brl::CharsetToCp932(pending, pendingCharset, converted);
            out += converted;
            break;
        }
        }
        pending.clear();
        pendingCharset.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '?') {
            WordSet set;
            if (const std::size_t n = MatchEncodedWord(text, i, set, charset, bytes)) {
                if (!pendingCharset.empty() && (set != pendingSet || CompareTextNoCase(charset, pendingCharset) != 0))
                    flush();
                pending += bytes;
                pendingCharset = charset;
                pendingSet = set;
                i += n;
                continue;
            }
        }
        flush();
        i = CopyRawByte(text, i, out);
    }
    flush();
    return 0;
}

std::string DecodeHeaderToString(std::string_view text, int quotedPrintable)
{
    std::string out;
    DecodeHeaderText(text, out, quotedPrintable);
    return out;
}

// Raw UTF-8 (RFC 6532) against the Shift-JIS Japanese mailers write raw. Where a byte past
// ASCII is no half-width katakana in CP932, or a character takes three bytes, only UTF-8 reads
// it. Where every such byte is one (the UTF-8 characters two bytes each, U+0080-07FF: two
// half-width kana, "ﾕｷ" d5 b7, are one Armenian letter), both do.
RawValueReading ReadingsOfRawValue(std::string_view text, long& utf8OverKana, bool* lone, bool names)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto* first = std::find_if(s, s + text.size(), [](unsigned char c) { return c >= 0x80; });
    if (first == s + text.size())
        return RawValueReading::Ascii;
    if (!brl::IsNonAsciiUtf8(text.substr(static_cast<std::size_t>(first - s))))
        return RawValueReading::SjisOnly;
    if (std::any_of(first, s + text.size(), [](unsigned char c) { return c >= 0x80 && (c < 0xA1 || c > 0xDF); }))
        return RawValueReading::Utf8Only;
    bool loneCharacter = false;
    utf8OverKana = Utf8OverHalfWidthKana(text, names, loneCharacter);
    if (lone)
        *lone = loneCharacter;
    return RawValueReading::Either;
}

std::string DecodeHeaderValueAs(std::string_view text, bool utf8)
{
    if (utf8)
        return DecodeHeaderToString(brl::Utf8ToCp932(text, '?'));
    return DecodeHeaderToString(text);
}

std::string DecodeHeaderValue(std::string_view text)
{
    long utf8OverKana = 0;
    const RawValueReading reading = ReadingsOfRawValue(text, utf8OverKana);
    return DecodeHeaderValueAs(text, reading == RawValueReading::Utf8Only
                                         || (reading == RawValueReading::Either && utf8OverKana > 0));
}

namespace {

// The value of each byte as a hexadecimal digit, -1 for none.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[static_cast<std::size_t>(c)] = static_cast<signed char>(
            c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    return digits;
}();

int HexDigit(char c)
{
    return kHexDigits[static_cast<unsigned char>(c)];
}

} // namespace

int ParseHexDigit(char c)
{
    return HexDigit(c);
}

bool AppendQuotedPrintableLine(std::string_view line, std::string& out, bool* damaged)
{
    // Blanks at the end of an encoded line were added in transport (RFC 2045 section 6.7):
    // "=" before them is a soft break.
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    const bool soft = end > 0 && line[end - 1] == '=';
    if (soft)
        line = line.substr(0, end - 1);
    // Written in place: the decoded line is never longer than the line.
    const std::size_t start = out.size();
    out.resize(start + line.size());
    char* o = out.data() + start;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int hi = line[i] == '=' && i + 2 < line.size() ? HexDigit(line[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(line[i + 2]) : -1;
        if (lo >= 0) {
            *o++ = static_cast<char>(hi << 4 | lo);
            i += 2;
            continue;
        }
        if (line[i] == '=' && damaged)
            *damaged = true;
        *o++ = line[i];
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return soft;
}

std::string DecodeQuotedPrintable(std::string_view text, bool* damaged)
{
    std::string out;
    DecodeQp(text, out, false, damaged);
    return out;
}

int ExtractAddressToken(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = SkipSpaces(text); i < text.size() && out.size() < kFieldLimit; ++i) {
        const char c = text[i];
        if (c == '\0' || c == ' ' || c == '"' || c == ',' || c == '<' || c == '>' || c == '[' || c == ']' ||
            IsSjisDoubleByte(text, i))
            break;
        out += c;
    }
    return ScanMailAddress(out) > 0 ? 1 : 0;
}

void SplitNameAndAddress(std::string_view text, std::string& address, std::string& name)
{
    // Shift-JIS aware positions of the first and last '"', the first '<' and the last '>'.
    std::size_t firstQuote = std::string_view::npos, lastQuote = std::string_view::npos;
    std::size_t firstAngle = std::string_view::npos, lastAngle = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            if (firstQuote == std::string_view::npos)
                firstQuote = i;
            lastQuote = i;
        } else if (text[i] == '<') {
            if (firstAngle == std::string_view::npos)
                firstAngle = i;
        } else if (text[i] == '>') {
            lastAngle = i;
        }
    }
    auto addressInAngles = [&]() -> std::string_view {
        std::string_view a = text.substr(firstAngle + 1);
        if (lastAngle != std::string_view::npos && lastAngle > firstAngle)
            a = a.substr(0, lastAngle - firstAngle - 1);
        if (const std::size_t gt = a.find('>'); gt != std::string_view::npos)
            a = a.substr(0, gt);
        return a;
    };
    std::string_view addr, nm;
    const bool quote = firstQuote != std::string_view::npos;
    const bool angle = firstAngle != std::string_view::npos;
    if (quote) {
        nm = lastQuote > firstQuote ? text.substr(firstQuote + 1, lastQuote - firstQuote - 1) : std::string_view();
        addr = angle ? addressInAngles() : text.substr(lastQuote + 1);
    } else if (angle) {
        nm = text.substr(0, firstAngle);
        addr = addressInAngles();
    } else {
        const std::string_view rest = text.substr(SkipSpaces(text));
        std::size_t end = 0;
        while (end < rest.size() && !IsAddressDelimiter(rest, end))
            ++end;
        addr = rest.substr(0, end);
        nm = rest.substr(end);
        // "Name addr@host": a name (often an encoded word) before a bare address. The address
        // is the last word when the first is none and it is one.
        std::string_view whole = rest;
        while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\t'))
            whole.remove_suffix(1);
        const std::size_t blank = whole.find_last_of(" \t");
        // ascii-only: the address ends at the first byte past ASCII, an address delimiter.
        if (addr.find('@') == std::string_view::npos && blank != std::string_view::npos) {
            const std::string_view word = whole.substr(blank + 1);
            const bool ascii = std::none_of(word.begin(), word.end(), [](char c) { return (c & 0x80) != 0; });
            if (ascii && word.find('@') != std::string_view::npos) {   // ascii-only: tested first
                addr = word;
                nm = whole.substr(0, blank);
            }
        }
    }
    address = TrimBlanks(CopyMbStringLimited(addr, static_cast<int>(kFieldLimit)));
    name = TrimBlanks(CopyMbStringLimited(nm, static_cast<int>(kFieldLimit)));
    if (FindFirstOfBytes(name, ",;") != std::string::npos)
        name = "\"" + name + "\"";
    if (address.empty() && name.empty()) {
        ExtractAddressToken(text, address);
        const std::size_t skip = SkipSpaces(text) + address.size();
        ExtractDisplayName(text.substr(std::min(skip, text.size())), name, 0);
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
}

int ExtractIso2022JpBWord(std::string_view text, std::string& out)
{
    out.clear();
    const std::size_t start = MatchPrefixNoCase(text, "=?ISO-2022-JP?B?");
    if (!start)
        return 0;
    std::size_t i = start;
    for (; i < text.size() && i - start < kFieldLimit; ++i) {
        if (text[i] == '?' && i + 1 < text.size() && text[i + 1] == '=')
            return static_cast<int>(i + 2);
        out += text[i];
    }
    return static_cast<int>(i);
}

namespace brl {

void InstallMailHeaderDecoders()
{
    SetHeaderTextDecoder([](std::string_view text) { return DecodeHeaderToString(text); });
    SetNameAddressSplitter([](const std::string& entry, std::string& address, std::string& name) {
        SplitNameAndAddress(entry, address, name);
    });
}

} // namespace brl
