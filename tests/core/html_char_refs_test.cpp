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
        // No reference.
        {"&AMP;", 0, 0},              {"&bogus;", 0, 0},             {"& b;", 0, 0},
        {"&#;", 0, 0},                {"&#x;", 0, 0},                {"&#12a;", 0, 0},
        {"&amp", 0, 0},               {"&verylongname;", 0, 0},      {"&", 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t length = 99;
        EXPECT_EQ(ReadHtmlCharRef(c.text, length), c.code) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(HtmlCharRefs, NamesTheCharactersShiftJisLacksOnce)
{
    EXPECT_EQ(HtmlRefsOutsideCp932("森&#40407;外と&#9731;&#x9DD7;&eacute;&#12354;&hellip;&alpha;&amp;&#0;"_sj),
              (std::vector<char32_t>{0x9DD7, 0x2603, 0xE9, 0xFFFD}));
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
