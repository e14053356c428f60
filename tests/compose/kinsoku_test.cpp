// Japanese line breaking of wrapped HTML bodies.
#include "compose/kinsoku.h"

#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

// Checks the character tables and the wrapper built on the same line-break rules. The first test
// asks about single characters, the second compares short pages with exact output, and the third
// wraps a long text and puts each resulting line back to the tables.
TEST(KinsokuTest, TablesSeparateDoubleByteAndSingleByteCharacters)
{
    EXPECT_TRUE(IsKinsokuCharacter("。"_sjv, true, false));
    EXPECT_TRUE(IsKinsokuCharacter("」"_sjv, true, false));
    EXPECT_TRUE(IsKinsokuCharacter(")", false, false));
    // The third argument picks the table: true asks whether a character may not end a line, false
    // whether it may not begin one. So "「" matches here and fails with false below.
    EXPECT_TRUE(IsKinsokuCharacter("「"_sjv, true, true));
    EXPECT_TRUE(IsKinsokuCharacter("(", false, true));
    EXPECT_FALSE(IsKinsokuCharacter("「"_sjv, true, false));
    EXPECT_FALSE(IsKinsokuCharacter("あ"_sjv, true, false));
    // "％" (0x81 0x93) holds the byte '\x93'; a single byte never matches inside a double-byte entry.
    EXPECT_FALSE(IsKinsokuCharacter("\x93", false, false));
}

TEST(KinsokuTest, LongJapaneseLinesWrapByTheKinsokuRules)
{
    // Width counts bytes of text, two per double-byte character. At width 6 "あい「" fits exactly but
    // would end in an opening mark, so "「" moves down; "あいう。" runs to 8 because "。" may not begin
    // a line.
    const struct {
        std::string_view name;
        std::string html;
        int width;
        std::string wrapped;
    } cases[] = {
        {"plain", "<body>あいうえお"_sj, 6, "<body>あいう</div>\r\n<div>えお"_sj},
        {"opening bracket moves down", "<body>あい「う」"_sj, 6, "<body>あい</div>\r\n<div>「う」"_sj},
        {"full stop pulled up", "<body>あいう。えお"_sj, 6, "<body>あいう。</div>\r\n<div>えお"_sj},
        {"break tags end lines", "<BODY>ab<br>\r\ncd</div>ef", 80, "<BODY>ab<br>\r\ncd</div>\r\nef"},
        {"entities count one", "<body>&amp;&amp;&amp;x", 3, "<body>&amp;&amp;&amp;</div>\r\n<div>x"},
        {"tags count nothing", "<body><b>ab</b>cd", 4, "<body><b>ab</b>cd"},
        {"only opening marks stay", "<body>「「「「x"_sj, 4, "<body>「「</div>\r\n<div>「「</div>\r\n<div>x"_sj},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapHtmlBodyLines(c.html, 1, c.width), c.wrapped) << c.name;
    // Without wrapping only the break tags end lines.
    EXPECT_EQ(WrapHtmlBodyLines("<body>あいうえお<br>x"_sj, 0, 4), std::string("<body>あいうえお<br>\r\nx"_sj));
    // A page without a body tag (a text part as HTML lines) is wrapped from its start.
    EXPECT_EQ(WrapHtmlBodyLines("<div>あいうえ</div>\n"_sj, 1, 4), std::string("<div>あい</div>\r\n<div>うえ</div>\r\n"_sj));
}

TEST(KinsokuTest, NoWrappedLineBeginsOrEndsAgainstTheRules)
{
    std::string body = "<body>";
    for (int i = 0; i < 200; ++i)
        body += i % 7 == 3 ? "「かぎ」"_sj : i % 5 == 1 ? "です。"_sj : "文字"_sj;
    const std::string out = WrapHtmlBodyLines(body, 1, 20);
    std::size_t pos = out.find("<body>") + 6;
    int lines = 0;
    while (pos < out.size()) {
        std::size_t end = out.find("</div>\r\n<div>", pos);
        const std::string_view line =
            std::string_view(out).substr(pos, (end == std::string::npos ? out.size() : end) - pos);
        // Guards the unsigned size() - 2 below; two bytes are one whole character, since the text
        // is all double-byte.
        ASSERT_GE(line.size(), 2u);
        EXPECT_FALSE(IsKinsokuCharacter(line.substr(0, 2), true, false)) << line;
        EXPECT_FALSE(IsKinsokuCharacter(line.substr(line.size() - 2), true, true)) << line;
        ++lines;
        if (end == std::string::npos)
            break;
        // 13 is the length of "</div>\r\n<div>".
        pos = end + 13;
    }
    EXPECT_GT(lines, 30);
}

} // namespace
