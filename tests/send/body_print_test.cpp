// The layout of a printed body: line and page counts from the page metrics, wrapping that keeps
// double-byte characters whole, the printed lines and the header block.
#include "send/body_print.h"

#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(BodyPrintLayout, CountsFollowThePageMetrics)
{
    struct Case {
        int size;
        int unit;
        int chars;
        int lines;
    };
    // chars: n = (size - 300) / unit; ((n < 11 ? 14 : n + 4) / 5) * 5 - 5.
    // lines: (((size - 100) / unit + 4) / 5) * 5 - 5.
    const Case cases[] = {
        {4960, 40, 115, 120},   // n = 116 -> 120 - 5; (121 + 4) / 5 * 5 - 5
        {800, 100, 5, 5},       // n = 5 -> 14 / 5 * 5 - 5; (7 + 4) / 5 * 5 - 5
        {1400, 100, 10, 10},    // n = 11 -> 15 / 5 * 5 - 5; 13 -> 17 / 5 * 5 - 5
        {100, 100, 5, 1},       // a page too small still prints
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintCharsPerLine(c.size, c.unit), c.chars) << c.size << "/" << c.unit;
        EXPECT_EQ(PrintLinesPerPage(c.size, c.unit), c.lines) << c.size << "/" << c.unit;
    }
}

TEST(BodyPrintLayout, WrappingNeverSplitsADoubleByteCharacter)
{
    // Ten columns: a line holds at most nine, so a double-byte character that would reach the
    // tenth moves to the next line whole.
    EXPECT_EQ(WrapPrintText("abcdefghijkl", 10), "abcdefghi\r\njkl");
    const std::string kana = "ａｂｃｄｅｆ"_sj;   // six double-byte characters
    const std::string wrapped = WrapPrintText("abc" + kana, 10);
    EXPECT_EQ(wrapped, std::string("abc") + "ａｂｃ"_sj + "\r\n" + "ｄｅｆ"_sj);
    for (const std::string& line : SplitPrintLines(wrapped)) {
        EXPECT_LT(line.size(), 10u);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (IsSjisDoubleByte(line, i)) {
                EXPECT_LT(++i, line.size()) << "split character in " << line;
            }
        }
    }
    // Line breaks of the body reset the column.
    EXPECT_EQ(WrapPrintText("abcdefgh\r\nabcdefgh\nabcdefgh", 10), "abcdefgh\r\nabcdefgh\nabcdefgh");
}

TEST(BodyPrintLayout, LinesEndAtEitherBreakAndBlankLinesStay)
{
    EXPECT_EQ(SplitPrintLines("a\r\nb\n\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(SplitPrintLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(SplitPrintLines("").empty());
    // A long line without breaks comes out as lines of the page width.
    const std::vector<std::string> lines = SplitPrintLines(WrapPrintText(std::string(5000, 'x'), 100));
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0].size(), 99u);
}

TEST(BodyPrintHeader, NamesFileAttachmentsAndSubject)
{
    std::tm now{};
    now.tm_year = 2026 - 1900;
    now.tm_mon = 2;
    now.tm_mday = 5;
    now.tm_hour = 9;
    now.tm_min = 7;
    const std::vector<PrintHeaderLine> lines =
        BuildPrintHeader({"本文.txt"_sj, "/a/x.pdf|/a/y.png"_sj, "件名"_sj}, now);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].text, "　　　　　ブレルベーンﾒｰﾗｰ　本文印刷   　　             2026年 3月5日  9時 7分"_sj);
    EXPECT_EQ(lines[2].label, "ﾌｧｲﾙ名: "_sj);
    EXPECT_EQ(lines[2].text, "本文.txt"_sj);
    EXPECT_EQ(lines[3].label, "添付ﾌｧｲﾙ"_sj);
    EXPECT_EQ(lines[3].text, "/a/x.pdf");
    EXPECT_EQ(lines[4].label, "");
    EXPECT_EQ(lines[4].text, "/a/y.png");
    EXPECT_EQ(lines[5].label, "Subject: ");
    EXPECT_EQ(lines[6].text.size(), 53u * 2);
    EXPECT_EQ(BuildPrintHeader({"f", "", "s"}, now).size(), 6u);
}

TEST(BodyPrintLayout, FirstPageGivesTheHeaderItsSpace)
{
    EXPECT_EQ(FirstPageBodyLines(60, 100, 0), 60);
    EXPECT_EQ(FirstPageBodyLines(60, 100, 950), 50);
    EXPECT_EQ(FirstPageBodyLines(60, 100, 1000), 50);
    // A header taller than the page still leaves a line, so that printing goes on.
    EXPECT_EQ(FirstPageBodyLines(10, 100, 5000), 1);
}

} // namespace
} // namespace brl
