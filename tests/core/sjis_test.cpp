// Shift-JIS text primitives: the double-byte test, prefixes, lines, fields, file names,
// wildcards, keyword caret and numbers.
#include "core/sjis.h"

#include "platform/sjis_literal.h"
#include "tests/support/sjis_signs.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

constexpr size_t npos = std::string::npos;

// ソ (0x83 0x5C, trail '\') and ポ (0x83 0x7C, trail '|').
const std::string kSo = "\x83\x5C";
const std::string kPo = "\x83\x7C";

TEST(SjisDoubleByte, FollowsThePairRanges)
{
    struct Case {
        const char* bytes;
        bool expected;
    } cases[] = {
        {"\x82\xA0", true},  {"\x81\x40", true},  {"\x81\x3F", false}, {"\x81\x7E", true},
        {"\x81\x7F", false}, {"\x81\x80", true},  {"\x9F\xFC", true},  {"\x9F\xFD", false},
        {"\xE0\x40", true},  {"\xFC\xFC", true},  {"\xFC\xFD", false}, {"\xA0\xA0", false},
        {"\xB1\xB1", false}, {"\xDF\x40", false}, {"\x82\x20", false}, {"\x82\x0D", false},
        {"\x82\x2F", false}, {"\xF5\x22", false}, {"\x82\x09", false}, {"\x82", false},
        {"A\x82", false},    {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSjisDoubleByte(c.bytes), c.expected) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(IsSjisDoubleByte(std::string_view(c.bytes), 0), c.expected);
    }
    // Half-width katakana are single bytes whatever follows.
    for (int b = 0xA1; b <= 0xDF; ++b) {
        char s[3] = {static_cast<char>(b), '\x82', 0};
        EXPECT_FALSE(IsSjisDoubleByte(s)) << b;
    }
    // The bounded form treats the end of the view as NUL even when a byte follows in memory.
    const char buf[] = "\x82\xA0";
    EXPECT_FALSE(IsSjisDoubleByte(std::string_view(buf, 1), 0));
    EXPECT_FALSE(IsSjisDoubleByte(std::string_view(buf, 2), 1));
    EXPECT_FALSE(IsSjisDoubleByte(std::string_view(buf, 2), 5));
}

TEST(SjisDoubleByte, TrailBackslashAndBarSurviveEveryAwareFunction)
{
    EXPECT_EQ(FindInvalidFileNameChar(kSo + kPo), 0);
    EXPECT_EQ(FindInvalidFileNameChar(kSo + "a:b"), ':');

    std::string name = kSo + "/" + kPo;
    MakeValidFileNameMb(name);
    EXPECT_EQ(name, kSo + "F" + kPo);
    std::string bytewise = kSo + kPo;
    MakeValidFileName(bytewise);
    EXPECT_EQ(bytewise, "\x83" "A\x83" "H");

    EXPECT_EQ(GetPipeField(kPo + "|" + kSo, 0), kPo);
    EXPECT_EQ(GetPipeField(kPo + "|" + kSo, 1), kSo);
    EXPECT_EQ(CountPipeSeparators(kPo + "|" + kPo), 1);
    EXPECT_EQ(SlashesToBackslashes(kSo + "/a"), kSo + "\\a");
    EXPECT_EQ(CopyLowercaseAscii("\x82" "A" "B"), "\x82" "Ab"); // 0x8241 is one character
    EXPECT_EQ(FindCharOutsideQuotes(kPo + "|", '|'), 2u);
    EXPECT_EQ(GetDriveAndFolder("a/" + kSo + "/b.txt"), "a/" + kSo);
    EXPECT_EQ(GetDriveAndFolder("x" + kSo), "");

    std::string line = kSo + "\r\n";
    CutAtLineBreakMb(line);
    EXPECT_EQ(line, kSo);
}

TEST(SjisPrefix, MatchesExactAndFoldedPrefixes)
{
    EXPECT_EQ(MatchPrefix("Subject: x", "Subject:"), 8u);
    EXPECT_EQ(MatchPrefix("Subject: x", ""), 0u);
    EXPECT_EQ(MatchPrefix("Sub", "Subject"), 0u);
    EXPECT_EQ(MatchPrefix("subject:", "Subject:"), 0u);
    EXPECT_EQ(MatchPrefixNoCase("SUBJECT: hi", "subject:"), 8u);
    EXPECT_EQ(MatchPrefixNoCase("x", ""), 0u);
    // A second byte is not a letter: ア 83 41 is not ヂ 83 61.
    EXPECT_EQ(MatchPrefixNoCase("\x83\x41", "\x83\x61"), 0u);
    EXPECT_EQ(MatchPrefixOfString(std::string("Key=1"), "Key="), 4u);
    EXPECT_EQ(MatchPrefixNoCaseOfString(std::string("KEY=1"), "key="), 4u);

    EXPECT_EQ(MatchHtmlTag("<BODY bgcolor=1>", "<body"), 5u);
    EXPECT_EQ(MatchHtmlTag("<body>", "<body"), 5u);
    EXPECT_EQ(MatchHtmlTag("<bodyx>", "<body"), 0u);
    EXPECT_EQ(MatchHtmlTag("<body", "<body"), 0u);
    EXPECT_EQ(MatchHtmlTag("<BR>x", "<br>"), 4u);
    EXPECT_TRUE(IsHtml4Doctype("<!doctype html public \"-//W3C//DTD HTML 4.0 Transitional//EN\">"));
    EXPECT_FALSE(IsHtml4Doctype("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"));

    EXPECT_TRUE(HasNonAsciiChars("a\x82\xA0"));
    EXPECT_FALSE(HasNonAsciiChars("abc"));
    EXPECT_TRUE(HasHalfWidthKana("a\xB1"));
    EXPECT_FALSE(HasHalfWidthKana("\x82\xA0\x82\xB1")); // trail bytes in the kana range
    EXPECT_TRUE(HasHalfWidthKana("\x82"));              // a lone lead byte at the end
}

// Every character whose second byte is an ASCII letter or sign, from the codec: no case-blind
// compare takes it for the character whose second byte differs only in case, and no ASCII
// word is found inside it; letters around it still fold.
TEST(SjisPrefix, CaseIsFoldedOnCharactersNeverOnSecondBytes)
{
    const std::vector<std::string> table = brl::test::SjisCharsWithAsciiTrail();
    ASSERT_GT(table.size(), 3000u);
    auto flipped = [](char c) {
        if (c >= 'A' && c <= 'Z')
            return static_cast<char>(c + 32);
        if (c >= 'a' && c <= 'z')
            return static_cast<char>(c - 32);
        return c;
    };
    int letters = 0;
    for (const std::string& ch : table) {
        SCOPED_TRACE(brl::Cp932ToUtf8(ch) + " " + std::to_string(static_cast<unsigned char>(ch[0])) + " " +
                     std::to_string(static_cast<unsigned char>(ch[1])));
        const char trail = ch[1];
        const std::string twin{ch[0], flipped(trail)};
        if (twin != ch) {
            ++letters;
            EXPECT_EQ(MatchPrefixNoCase(twin, ch), 0u);
            EXPECT_EQ(MatchPrefixNoCase("Re:" + twin + "x", "RE:" + ch), 0u);
            EXPECT_NE(CompareTextNoCase(ch, twin), 0);
            EXPECT_NE(CompareTextNoCase("x" + twin + "Y", "X" + ch + "y"), 0);
            // Ordered as their bytes are, whichever side is asked first.
            EXPECT_EQ(CompareTextNoCase(ch, twin), -CompareTextNoCase(twin, ch));
            EXPECT_EQ(CompareTextNoCase(ch, twin) < 0, ch < twin);
            EXPECT_EQ(FindTextNoCase("ab" + twin + "cd", ch), std::string::npos);
        }
        EXPECT_EQ(MatchPrefixNoCase(ch + "ABC", ch + "abc"), 5u);
        EXPECT_EQ(CompareTextNoCase("Q" + ch + "Z", "q" + ch + "z"), 0);
        EXPECT_EQ(CopyLowercaseAscii(ch + "A"), ch + "a");
        // The second byte, in either case, is no word of its own inside the character.
        for (const char c : {trail, flipped(trail)}) {
            const std::string word(1, c);
            EXPECT_EQ(FindTextNoCase(ch, word), std::string::npos);
            EXPECT_EQ(FindTextNoCase(ch + ch, word), std::string::npos);
            EXPECT_EQ(FindTextNoCase("1" + ch + word, word), 3u);
            EXPECT_EQ(FindTextNoCase(ch + word + "b", word + "B"), 2u);
        }
        EXPECT_EQ(FindTextNoCase("k" + ch + ch, ch, 1), 1u);
        EXPECT_EQ(FindTextNoCase("k" + ch + ch, ch, 2), 3u);
    }
    EXPECT_GT(letters, 2000);
    // A lone lead byte at the end is compared in bounds.
    EXPECT_EQ(MatchPrefixNoCase("a\x83", "A\x83"), 2u);
    EXPECT_EQ(CompareTextNoCase("a\x83", "A\x83"), 0);
    EXPECT_EQ(FindTextNoCase("ab\x83", "\x83"), 2u);
    EXPECT_EQ(FindTextNoCase("ab\x83", "\x83" "A"), std::string::npos);
    EXPECT_EQ(FindTextNoCase("abc", ""), 0u);
    EXPECT_EQ(FindTextNoCase("", "a"), std::string::npos);
}

TEST(SjisLines, CutsJoinsAndTrims)
{
    std::string a = "a\tb\r\nc";
    CutAtLineEnd(a);
    EXPECT_EQ(a, "a b");
    std::string b = "abc\ndef";
    CutAtLineBreakMb(b);
    EXPECT_EQ(b, "abc");

    struct Case {
        std::string in, out;
        int pairs;
    } soft[] = {
        {"a\r\nb\r\n\r\nc", "ab\r\nc", 3},
        {"a\r\n\r\n\r\nb", "a\r\n\r\nb", 3},
        {"a\rb\nc", "a\rb\nc", 0},
        {"a\r\n", "a", 1},
        {"", "", 0},
    };
    for (auto& c : soft) {
        std::string s = c.in;
        EXPECT_EQ(RemoveSoftLineBreaks(s), c.pairs) << c.in;
        EXPECT_EQ(s, c.out);
    }

    std::string t = "  a b  ";
    TrimSpaces(t);
    EXPECT_EQ(t, "a b");
    std::string blanks = "   ";
    TrimSpaces(blanks);
    EXPECT_EQ(blanks, "");
    std::string tab = "\ta ";
    TrimSpaces(tab);
    EXPECT_EQ(tab, "\ta");
    EXPECT_EQ(TrimLeadingBlanks("  x "), "x ");
    EXPECT_EQ(SkipSpaces("  x"), 2u);
    EXPECT_EQ(SkipSpaces("   "), 3u);
    EXPECT_EQ(SkipToNextNumber("12, 34"), 4u);
    EXPECT_EQ(SkipToNextNumber("ab7"), 2u);
    EXPECT_EQ(SkipToNextNumber("99"), 2u);

    // Header and command values: every CR, LF and NUL goes, double-byte characters stay whole.
    EXPECT_EQ(WithoutLineBreaks(std::string("a\r\nRCPT TO:<x>\0b\rc\nd", 20)), "aRCPT TO:<x>bcd");
    EXPECT_EQ(WithoutLineBreaks("\x82\xA0\x95\x5C"), "\x82\xA0\x95\x5C");
    EXPECT_EQ(WithoutLineBreaks("\r\n"), "");
}

TEST(SjisLengths, CountsCharactersAndCopiesWholeOnes)
{
    const std::string text = "a" + kSo + "b";
    EXPECT_EQ(CharCountToByteCount(2, text), 2u);
    EXPECT_EQ(CharCountToByteCount(2, text, true), 3u);
    EXPECT_EQ(CharCountToByteCount(9, text, true), 4u);
    EXPECT_EQ(CharCountToByteCount(1, "\x82", true), 1u);

    EXPECT_EQ(CopyMbStringLimited(text, 3), "a");      // ソ would need bytes 1-2 of 2
    EXPECT_EQ(CopyMbStringLimited(text, 4), "a" + kSo);
    EXPECT_EQ(CopyMbStringLimited(text, 1), "");
    EXPECT_EQ(CopyMbStringLimited(text, 0), "");
    EXPECT_EQ(CopyMbStringLimited(text, -5), "");
    EXPECT_EQ(CopyMbStringLimited(text, 100), text);
}

TEST(SjisLayout, ExpandsTabsAndWraps)
{
    EXPECT_EQ(ExpandTabs("a\tb"), "a        b");
    EXPECT_EQ(ExpandTabs("a\tb", 0x13), "a   b"); // only the low four bits count
    // A TAB is no trail byte: after a lone lead byte it is expanded.
    EXPECT_EQ(ExpandTabs("\x82\x09"), "\x82" + std::string(8, ' '));

    struct Case {
        std::string in;
        int width;
        std::string out;
    } cases[] = {
        {"abcdef", 4, "abcd\r\nef"},
        {"ab\r\ncdef", 4, "ab\r\ncdef"},
        {"a\x82\xA0\x82\xA0", 4, "a\x82\xA0\r\n\x82\xA0"},
        {"abc\x82\xA0", 4, "abc\r\n\x82\xA0"}, // a double-byte character is never split
        {"a\tb", 4, "a   \r\n    \r\n b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapText(c.in, c.width), c.out) << c.in;
}

// Every double-byte character whose second byte is an ASCII sign or letter, split at that very
// byte: the character stays whole in each field, and each empty-field rule holds.
TEST(SjisFields, SplitAtASeparatorThatIsASecondByteKeepsTheCharacterWhole)
{
    const std::vector<std::string> table = brl::test::SjisCharsWithAsciiTrail();
    ASSERT_GT(table.size(), 3000u);
    for (const std::string& ch : table) {
        const char sep = ch[1];
        const std::string field = "0" + ch + ch + "9";
        const std::string s(1, sep);
        const std::string text = field + s + ch + s + s + ch;
        EXPECT_EQ(SplitSjisFields(text, sep), (std::vector<std::string>{field, ch, "", ch})) << text;
        EXPECT_EQ(SplitSjisFields(text, sep, EmptyField::Skip), (std::vector<std::string>{field, ch, ch})) << text;
        EXPECT_EQ(SplitSjisFields(text, sep, EmptyField::EndsList), (std::vector<std::string>{field, ch})) << text;
        EXPECT_EQ(FindSjisByte(text, sep), field.size()) << text;
        EXPECT_EQ(GetSeparatedField(text, 1, sep), ch) << text;
        if (sep == '|') {
            EXPECT_EQ(CountPipeSeparators(text), 3) << text;
            EXPECT_EQ(GetPipeField(text, 3), ch) << text;
        }
    }
}

TEST(SjisFields, TheLastSignAndTheEndAreFoundByCharacters)
{
    for (const std::string& ch : brl::test::SjisCharsWithAsciiTrail()) {
        const char sign = ch[1];
        const std::string text = std::string(1, sign) + ch + ch;
        EXPECT_EQ(FindLastSjisByte(text, sign), 0u) << text;
        EXPECT_EQ(FindLastSjisByte(ch + ch, sign), npos) << text;
        EXPECT_EQ(FindLastSjisByte(text + sign, sign), text.size()) << text;
        EXPECT_FALSE(IsSjisCharStart(text, text.size() - 1)) << text;
        EXPECT_TRUE(IsSjisCharStart(text, text.size() - 2)) << text;
    }
    EXPECT_EQ(FindLastSjisByte("", '_'), npos);
    EXPECT_EQ(FindLastSjisByte("a_b_c", '_'), 3u);
}

TEST(SjisFields, SplitKeepsEmptyTextsAndLoneLeadBytesInBounds)
{
    struct Case {
        std::string text;
        std::vector<std::string> keep, skip, ends;
    } cases[] = {
        {"", {""}, {}, {}},
        {"|", {"", ""}, {}, {}},
        {"a|", {"a", ""}, {"a"}, {"a"}},
        {"|a", {"", "a"}, {"a"}, {}},
        // A lead byte that ends the text is a byte of its own: no field runs past it.
        {"a|", {"a", ""}, {"a", ""}, {"a", ""}},
        {"", {""}, {""}, {""}},
        // A lead byte before a byte that cannot trail leaves that byte a separator.
        {"|b", {"", "b"}, {"", "b"}, {"", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitSjisFields(c.text, '|'), c.keep) << c.text;
        EXPECT_EQ(SplitSjisFields(c.text, '|', EmptyField::Skip), c.skip) << c.text;
        EXPECT_EQ(SplitSjisFields(c.text, '|', EmptyField::EndsList), c.ends) << c.text;
        EXPECT_EQ(CountPipeSeparators(c.text) + 1, static_cast<int>(c.keep.size())) << c.text;
    }
    EXPECT_EQ(FindSjisByte("a|b", '|', 2), npos);
    EXPECT_EQ(FindSjisByte("a|b", '|', 9), npos);
}

TEST(SjisFields, SplitsPipeAndCommaLists)
{
    struct Case {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"a|b|c", 0, "a"}, {"a|b|c", 2, "c"}, {"a|b|c", 5, ""}, {"a|b|c", 3, ""},
        {"a||c", 1, ""},   {"", 0, ""},       {"abc", 0, "abc"}, {"a|b", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPipeField(c.text, c.n), c.field) << c.text << " " << c.n;
    EXPECT_EQ(GetSeparatedField("x,y,z", 1, ','), "y");
    EXPECT_EQ(CountPipeSeparators("a|b|c"), 2);
    EXPECT_EQ(CountPipeSeparators(""), 0);

    EXPECT_TRUE(IsNotInCommaList("x,,y", "y"));
    EXPECT_FALSE(IsNotInCommaList("x,y", "y"));
    EXPECT_FALSE(IsNotInCommaList("x,y,", "x"));
    EXPECT_TRUE(IsNotInCommaList("x,y", "Y"));
    EXPECT_TRUE(IsNotInCommaList("x, y", "y"));
    EXPECT_TRUE(IsNotInCommaList("", "y"));
    EXPECT_TRUE(IsNotInCommaList("x", ""));
    EXPECT_FALSE(IsNotInCommaList(kPo + "," + kSo, kSo));

    EXPECT_EQ(AppendCommaIfMissing("a"), "a,");
    EXPECT_EQ(AppendCommaIfMissing("a,"), "a,");
    EXPECT_EQ(AppendCommaIfMissing(""), "");

    EXPECT_EQ(FindCharOutsideQuotes("\"a,b\",c", ','), 5u);
    EXPECT_EQ(FindCharOutsideQuotes("\"a,b\"", ','), npos);
}

TEST(SjisFileNames, TrailingSeparatorsGoAndASecondByteStays)
{
    // Every character whose second byte is an ASCII sign or letter, 表 (95 5C) and ソ (83 5C) among them.
    for (const std::string& ch : brl::test::SjisCharsWithAsciiTrail()) {
        const std::string name = "/" + ch;
        EXPECT_EQ(WithoutTrailingSeparators(name), name) << name;
        EXPECT_EQ(WithoutTrailingSeparators(name + "/\\/"), name) << name;
        EXPECT_EQ(WithoutTrailingSeparators(name + "\\"), name) << name;
    }
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"/", ""},
        {"\\\\", ""},
        {"a/b//", "a/b"},
        {"a\x95\\", "a\x95\\"},
        // A lead byte at the end or before '/' is a byte of its own: nothing past the end is read.
        {"a\x95", "a\x95"},
        {"a\x95/", "a\x95"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutTrailingSeparators(c.in), c.out) << c.in;
}

TEST(SjisFileNames, ReplacesForbiddenAndControlCharacters)
{
    std::string s = "\\\"<>?/:|*";
    MakeValidFileName(s);
    EXPECT_EQ(s, "ABCDEFGHI");
    std::string ctl = "a\x01\x0A\x1F\x7F\xFF";
    MakeValidFileName(ctl);
    EXPECT_EQ(ctl, "a1:O_\xFF");
    // A lead byte before a control character, '/' or DEL hides nothing.
    std::string mb = "a\x82\rb\x82\tc\x82\x7F" "d\x82/e\x83\x5C";
    MakeValidFileNameMb(mb);
    EXPECT_EQ(mb, "a\x82=b\x82" "9c\x82_d\x82" "Fe\x83\x5C");
    std::string str = kSo;
    MakeValidFileNameString(str);
    EXPECT_EQ(str, "\x83" "A");
    EXPECT_EQ(FindInvalidFileNameChar("abc"), 0);
    EXPECT_EQ(FindInvalidFileNameChar("a*b?"), '*');
}

TEST(SjisWildcard, ParsesPatterns)
{
    struct Case {
        const char* word;
        int result, flags;
        size_t part1, part2;
    } cases[] = {
        {"*", 1, kWildcardAll, 1, npos},
        {"", 1, 0, npos, npos},
        {"abc", 1, 0, 0, npos},
        {"*abc", 1, kWildcardLeading, 1, npos},
        {"abc*", 1, kWildcardTrailing, 0, npos},
        {"ab*cd", 1, kWildcardInner, 0, 3},
        {"*ab*cd*", 1, kWildcardLeading | kWildcardInner | kWildcardTrailing, 1, 4},
        {"a*b*", 1, kWildcardInner | kWildcardTrailing, 0, 2},
        {"**a", 0, 0, 0, 0},
        {"a**b", 0, 0, 0, 0},
        {"a*b*c", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int flags = -1;
        size_t p1 = 7, p2 = 7;
        EXPECT_EQ(ParseWildcardPattern(c.word, flags, p1, p2), c.result) << c.word;
        if (c.result) {
            EXPECT_EQ(flags, c.flags) << c.word;
            EXPECT_EQ(p1, c.part1) << c.word;
            EXPECT_EQ(p2, c.part2) << c.word;
        }
    }
    // '*' is no trail byte: after a lone lead byte it is still a wildcard.
    int flags = 0;
    size_t p1, p2;
    EXPECT_EQ(ParseWildcardPattern("\x82*a", flags, p1, p2), 1);
    EXPECT_NE(flags, 0);
}

TEST(SjisWildcard, MatchesTexts)
{
    struct Case {
        const char* text;
        const char* word;
        bool exact;
        bool matches;
        int position;
    } cases[] = {
        {"xabcyabc", "*abc", true, true, 5},
        {"abcx", "*abc", true, false, 0},
        {"abc", "abc", true, true, 0},
        {"abcd", "abc", true, false, 0},
        {"ABC", "abc", false, true, 0},
        {"ABC", "abc", true, false, 0},
        {"abcdef", "abc*", true, true, 0},
        {"xabc", "abc*", true, false, 0},
        {"abxxcd", "ab*cd", true, true, 2},
        {"abxxcdz", "ab*cd", true, false, 2},
        {"abcdcd", "ab*cd", true, true, 2},
        {"ab", "ab*c", true, true, 0},     // nothing after the first segment
        {"ab", "ab*cd", true, false, 0},   // the text is too short for the word
        {"abxy", "ab*cd", true, false, 0},
        {"qqabXcdqq", "*ab*cd*", false, true, 1}, // within the remainder
        {"anything", "*", true, true, 0},
        {"", "*", true, true, 0},
        {"", "a*", true, false, 0},
        {"a", "abcd*", true, false, 0},     // the text is much shorter than the word
    };
    for (const auto& c : cases) {
        int flags;
        size_t p1, p2;
        ASSERT_EQ(ParseWildcardPattern(c.word, flags, p1, p2), 1) << c.word;
        int position = -1;
        int r = MatchSearchText(c.text, c.word, flags, p1, p2, c.exact, &position);
        EXPECT_EQ(r == 0, c.matches) << c.text << " / " << c.word;
        if (c.matches && position != -1) {
            EXPECT_EQ(position, c.position) << c.text << " / " << c.word;
        }
    }
    // Segments are found at character boundaries only: the ASCII 'A' inside the pair 0x82 0x41
    // is no match for "A".
    int flags;
    size_t p1, p2;
    ParseWildcardPattern("*A", flags, p1, p2);
    EXPECT_NE(MatchSearchText("\x82\x41", "*A", flags, p1, p2, true), 0);
    EXPECT_EQ(MatchSearchText("\x82\x41" "A", "*A", flags, p1, p2, true), 0);
}

TEST(SjisKeywordCaret, MovesOutOfKeywords)
{
    const std::string text = "ab<NAME>cd";
    struct Case {
        int pos, expected;
    } cases[] = {{0, 0}, {2, 2}, {3, 8}, {5, 8}, {7, 8}, {8, 8}, {10, 10}, {20, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(SkipPastInsertionKeyword(c.pos, text), c.expected) << c.pos;

    // Double-byte characters count as one position.
    const std::string jp = "\x82\xA0\x82\xA2<MAIL>";
    EXPECT_EQ(SkipPastInsertionKeyword(3, jp), 8);
    EXPECT_EQ(SkipPastInsertionKeyword(2, jp), 2);
    // Unknown tags and lower case are not keywords.
    EXPECT_EQ(SkipPastInsertionKeyword(2, "<B>text"), 2);
    EXPECT_EQ(SkipPastInsertionKeyword(2, "<name>x"), 2);
    EXPECT_EQ(SkipPastInsertionKeyword(3, "<EM 12>x"), 7);
    EXPECT_EQ(SkipPastInsertionKeyword(3, "<DATE+1>x"), 8);
    // An unclosed keyword leaves the position alone.
    EXPECT_EQ(SkipPastInsertionKeyword(3, "<NAME"), 3);
}

TEST(SjisNumbers, ParsesHexMonthsAndFormats)
{
    struct Case {
        const char* text;
        int value;
    } hex[] = {{"4A", 0x4A}, {"4a", 0x4A}, {"A\r", 10}, {"**", 0}, {"*F", 15}, {"F", 15},
               {"7,", 7},    {"3:", 3},    {"C\n", 12}, {"00", 0}, {"FF", 255}, {"", 0}};
    for (const auto& c : hex) {
        EXPECT_EQ(HexPairToByte(c.text), c.value) << c.text;
        EXPECT_EQ(HexPairToByte(std::string_view(c.text)), c.value) << c.text;
    }
    EXPECT_EQ(HexQuadToWord("8140"), 0x8140);
    EXPECT_EQ(HexQuadToWord(std::string_view("82a0")), 0x82A0);
    EXPECT_EQ(HexQuadToWord("A"), 0xA00);
    EXPECT_EQ(HexQuadToWord(std::string_view("A")), 0xA00);

    struct Month {
        const char* text;
        int value;
    } months[] = {{"Jan", 1}, {"FEB 2", 2}, {"jly", 7}, {"Jul", 7}, {"Aug", 8},
                  {"Dec", 12}, {"12", 12},  {"x", 0},   {" 5", 5}, {"", 0}};
    for (const auto& m : months)
        EXPECT_EQ(ParseMonthName(m.text), m.value) << m.text;

    EXPECT_STREQ(FormatNumberStatic(-42), "-42");
    EXPECT_EQ(FormatToBuffer("%s=%d", "k", 7), "k=7");
}

TEST(SjisWrappers, BehaveLikeTheRunTime)
{
    EXPECT_LT(CompareText("a", "b"), 0);
    EXPECT_EQ(CompareText("a", "a"), 0);
    EXPECT_EQ(CompareTextNoCase("ABC", "abc"), 0);
    EXPECT_GT(CompareTextNoCase("abd", "ABC"), 0);
    EXPECT_LT(CompareTextNoCase("ab", "ABC"), 0);
    EXPECT_EQ(SafeStrLen(nullptr), 0u);
    EXPECT_EQ(SafeStrLen2("abc"), 3u);
    std::string s = "x";
    SafeStrCat(s, nullptr);
    SafeStrCat(s, "y");
    EXPECT_EQ(s, "xy");
    SafeStrCpy(s, nullptr);
    EXPECT_EQ(s, "");
}

TEST(SjisRarelyUsed, TruncatesFoldsAndStrips)
{
    std::string t = "abcdefgh";
    TruncateWithEllipsis(3, t);
    EXPECT_EQ(t, "abcd...");
    std::string whole = "abcde";
    TruncateWithEllipsis(3, whole); // only one character would go: kept whole
    EXPECT_EQ(whole, "abcde");
    std::string jp = "ab\x82\xA0\x82\xA2\x82\xA4";
    TruncateWithEllipsis(2, jp);
    EXPECT_EQ(jp, "ab...");

    const std::string longLine(80, 'x');
    EXPECT_EQ(FoldLongLines(longLine), std::string(78, 'x') + " \r\n" + "xx");
    std::string kanji;
    for (int i = 0; i < 40; ++i)
        kanji += "\x82\xA0";
    const std::string folded = FoldLongLines(kanji);
    EXPECT_EQ(folded.substr(76, 5), "\x82\xA0 \r\n");
    EXPECT_EQ(FoldLongLines("ab\r\ncd"), "ab\r\ncd");

    struct Case {
        const char* in;
        const char* out;
        int changed;
    } slashes[] = {{"/a/", "a", 1}, {"\\a", "a", 1}, {"a/", "a", 1}, {"ab", "ab", 0},
                   {"/", "/", 0},   {"//", "", 1},   {"\x83\x5C", "\x83\x5C", 0}};
    for (const auto& c : slashes) {
        std::string p = c.in;
        EXPECT_EQ(StripEnclosingSlashes(p), c.changed) << c.in;
        EXPECT_EQ(p, c.out);
    }
    EXPECT_FALSE(FileNameNotStartingWithL("dir/List.txt"));
    EXPECT_TRUE(FileNameNotStartingWithL("Lib/list.txt"));
    EXPECT_FALSE(FileNameNotStartingWithL("L"));
}

// Every scan stops at the end of its text: random bytes, many ending in a lone lead byte,
// go through every function without reading past the view or looping.
TEST(SjisRobustness, RandomBytesNeverReadPastTheEnd)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> len(0, 24), byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = static_cast<size_t>(len(rng));
        // An exact-size heap block, so a read past the end is a read outside the allocation.
        auto block = std::make_unique<char[]>(n);
        for (size_t i = 0; i < n; ++i) {
            int b = byte(rng);
            block[i] = static_cast<char>(b < 40 ? "|\\*/,\"<>\r\n\t 8A"[b % 14] : b);
        }
        if (n > 0 && round % 3 == 0)
            block[n - 1] = '\x82';
        const std::string_view v(block.get(), n);
        std::string s(v);

        (void)HasHalfWidthKana(v);
        (void)CharCountToByteCount(n, v, true);
        (void)CopyMbStringLimited(v, 7);
        (void)WrapText(v, 5);
        (void)SlashesToBackslashes(v);
        (void)CopyLowercaseAscii(v);
        (void)GetPipeField(v, 1);
        (void)CountPipeSeparators(v);
        (void)SplitSjisFields(v, '|');
        (void)IsNotInCommaList(v, "a");
        (void)FindCharOutsideQuotes(v, ',');
        (void)FindInvalidFileNameChar(v);
        (void)SkipPastInsertionKeyword(static_cast<int>(n / 2), v);
        (void)HexQuadToWord(v);
        (void)FoldLongLines(v);
        (void)FileNameNotStartingWithL(v);
        (void)GetDriveAndFolder(v);
        // Where a character starts, as a walk from the start finds it.
        for (size_t i = 0, next = 0; i < n; ++i) {
            EXPECT_EQ(IsSjisCharStart(v, i), i == next) << i;
            if (i == next)
                next += IsSjisDoubleByte(v, i) ? 2 : 1;
        }
        const size_t last = FindLastSjisByte(v, '\\');
        EXPECT_TRUE(last == npos || (v[last] == '\\' && IsSjisCharStart(v, last)));
        EXPECT_LE(WithoutTrailingSeparators(v).size(), n);
        int flags;
        size_t p1, p2;
        if (ParseWildcardPattern(v, flags, p1, p2))
            (void)MatchSearchText(s + s, v, flags, p1, p2, false);
        std::string copy = s;
        CutAtLineBreakMb(copy);
        copy = s;
        RemoveSoftLineBreaks(copy);
        copy = s;
        MakeValidFileNameMb(copy);
        copy = s;
        TruncateWithEllipsis(3, copy);
        copy = s;
        StripEnclosingSlashes(copy);
        EXPECT_LE(copy.size(), n);
    }
}

} // namespace
