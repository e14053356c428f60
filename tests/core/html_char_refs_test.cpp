// The character references of HTML: what each stands for, and which characters they name
// that Shift-JIS lacks.
#include "core/html_char_refs.h"

#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/support/scan_work.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(HtmlCharRefs, EachReferenceIsItsCharacter)
{
    struct Case {
        std::string text;
        char32_t code;
        std::size_t length;
    };
    const Case cases[] = {
        {"&amp;x", U'&', 5},          {"&nbsp;", U' ', 6},           {"&Agrave;", 0xC0, 8},
        {"&yuml;", 0xFF, 6},          {"&Omega;", 0x3A9, 7},         {"&omega;", 0x3C9, 7},
        {"&sigmaf;", 0x3C2, 8},       {"&thetasym;", 0x3D1, 10},     {"&diams;", 0x2666, 7},
        {"&#40407;", 0x9DD7, 8},      {"&#x2603;", 0x2603, 8},       {"&#X1F600;", 0x1F600, 9},
        {"&#0;", 0xFFFD, 4},          {"&#xD800;", 0xFFFD, 8},       {"&#99999999999;", 0xFFFD, 14},
        {"&#x96;", 0x2013, 6},        {"&#159;", 0x178, 6},          {"&#x81;", 0x81, 6},
        // As a browser reads a page's text: a number needs no ';', nor does a legacy name, of
        // which the longest that starts the text is read; other names do.
        {"&#12a;", 12, 4},            {"&amp", U'&', 4},             {"&AMP;", U'&', 5},
        {"&copy2026", 0xA9, 5},       {"&notin;", 0x2209, 7},        {"&notin", 0xAC, 4},
        {"&frac34x", 0xBE, 7},        {"&ltx;", U'<', 3},            {"&REG", 0xAE, 4},
        // No reference.
        {"&bogus;", 0, 0},            {"& b;", 0, 0},                {"&#;", 0, 0},
        {"&#x;", 0, 0},               {"&hellip", 0, 0},             {"&Amp;", 0, 0},
        {"&verylongname;", 0, 0},     {"&", 0, 0},                   {"&#", 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t length = 99;
        EXPECT_EQ(ReadHtmlCharRef(c.text, length), c.code) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

// A character CP932 lacks is written as a Japanese text commonly writes it; the yen sign as
// ￥, since CP932's own form of it is the backslash of ASCII.
TEST(HtmlCharRefs, TextFormsOfWhatShiftJisLacks)
{
    const std::pair<char32_t, std::string> cases[] = {
        {0x3042, "あ"_sj}, {0xA5, "￥"_sj}, {0xA9, "(C)"}, {0xAE, "(R)"}, {0x2122, "TM"}, {0xE9, "e"},
        {0xC6, "AE"},     {0xDF, "ss"},   {0xBD, "1/2"}, {0xB7, "・"_sj}, {0x2002, " "},   {0x2003, " "},
        {0x2009, " "},    {0xAD, ""},     {0x200D, ""},  {0x20AC, "EUR"}, {0x2264, "≦"_sj}, {0x3C2, "σ"_sj},
    };
    for (const auto& [cp, form] : cases) {
        std::string out = "x";
        EXPECT_TRUE(AppendCodePointAsText(out, cp)) << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(out, "x" + form) << std::hex << static_cast<unsigned>(cp);
    }
    std::string out;
    EXPECT_FALSE(AppendCodePointAsText(out, 0x2603));
    EXPECT_FALSE(AppendCodePointAsText(out, 0x9DD7));
    EXPECT_EQ(out, "");
}

TEST(HtmlCharRefs, NamesTheCharactersShiftJisLacksOnce)
{
    EXPECT_EQ(HtmlRefsOutsideCp932("森&#40407;外と&#9731;&#x9DD7;&eacute;&#12354;&hellip;&alpha;&amp;&#0;"_sj),
              (std::vector<char32_t>{0x9DD7, 0x2603, 0xFFFD}));
    EXPECT_TRUE(HtmlRefsOutsideCp932("<p>&lt;NAME&gt; 様&nbsp;&times;</p>"_sj).empty());
    std::string out;
    EXPECT_TRUE(AppendCodePointAsCp932(out, 0x3042));
    EXPECT_FALSE(AppendCodePointAsCp932(out, 0x9DD7));
    EXPECT_EQ(out, "あ"_sj);
}

// A reference is looked for only as far as the longest one reaches, and each character found is
// told once without going through all those found before: texts of many '&' that start no
// reference, or of many references, take work in step with their size.
TEST(HtmlCharRefs, ReferencesAreFoundInWorkInStepWithTheText)
{
    auto repeat = [](std::string piece) {
        return [piece](int n) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += piece;
            return text;
        };
    };
    const test::ReaderWork cases[] = {
        {"no ';' at all", repeat("a&b "), {}},
        {"numbers without ';'", repeat("&#12354 "), {}},
        {"one ';' at the very end", [&](int n) { return repeat("a&b ")(n) + ";"; }, {}},
        {"many characters CP932 lacks",
         [](int n) {
             std::string text;
             for (int i = 0; i < n; ++i)
                 text += Format("&#%d;", 0x20000 + i);
             return text;
         },
         {}},
    };
    for (test::ReaderWork c : cases) {
        c.read = [](const std::string& text) { HtmlRefsOutsideCp932(text); };
        test::ExpectLinearWork(c);
    }
    // The characters are still each told once, in order.
    EXPECT_EQ(HtmlRefsOutsideCp932("&#x20001;&#x20000;&#x20001;&#x9DD7;a&b &#x20000;"),
              (std::vector<char32_t>{0x20001, 0x20000, 0x9DD7}));
}

} // namespace
} // namespace brl
