// Row colours of the four schemes and the header tip rule.
#include "controls/list_colors.h"

#include <gtest/gtest.h>

namespace {

using brl::DrawListRowColors;
using brl::HeaderTipSpan;

// An empty result means the row keeps its default colours. Scheme 0 colours the odd rows here,
// scheme 1 goes by the row's data (1 gives none, 2 the paler colour, 0 and 7 the stronger), scheme
// 3 also sets a text colour, and 4 lies past the last scheme.
TEST(ListColorsTest, SchemesColourTheirRows)
{
    struct Case {
        int scheme, row;
        std::intptr_t data;
        bool coloured;
        ColorRef text, background;
    };
    const Case cases[] = {
        {0, 0, 0, false, 0, 0},        {0, 1, 0, true, 0, 0xF0F0F0},   {0, 3, 2, true, 0, 0xF0F0F0},
        {1, 0, 1, false, 0, 0},        {1, 1, 2, true, 0, 0xAFE1FF},   {1, 0, 0, true, 0, 0x52B5FF},
        {1, 5, 7, true, 0, 0x52B5FF},  {2, 0, 0, false, 0, 0},         {2, 1, 1, true, 0, 0xFCE7F5},
        {3, 0, 1, true, 0xC8C8C8, 0x003C00}, {3, 1, 0, true, 0xC8C8C8, 0x003C00}, {4, 1, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " row " << c.row << " data " << c.data);
        const auto colors = DrawListRowColors(c.scheme, c.row, c.data);
        // Fatal on a mismatch, so the remaining cases don't run after it.
        ASSERT_EQ(colors.has_value(), c.coloured);
        if (colors) {
            EXPECT_EQ(colors->text, c.text);
            EXPECT_EQ(colors->background, c.background);
        }
    }
}

TEST(ListColorsTest, HeaderTipOnlyWhereTheTitleIsCut)
{
    struct Case {
        const char* name;
        int left, width, text, format, clientRight;
        bool tip;
        int spanLeft, spanRight;
    };
    // In a 100-wide column 88 units of text fit and 89 don't, so 12 are kept free. The span is cut
    // by the margin of 8 on the side where the text is cut, or on both for centred or overlong
    // text; the 24-wide column stays whole. A column that crosses the window's edge gets a tip
    // even if its text fits, and its span isn't clipped to the window: 400 + 150 - 8 = 542.
    const Case cases[] = {
        {"fits", 0, 100, 88, 0, 500, false, 0, 0},
        {"left-aligned-cut-on-the-right", 0, 100, 89, 0, 500, true, 0, 92},
        {"right-aligned-cut-on-the-left", 0, 100, 95, 1, 500, true, 8, 100},
        {"centred-cut-on-both-sides", 0, 100, 95, 2, 500, true, 8, 92},
        {"wider-than-the-column", 100, 100, 150, 0, 500, true, 108, 192},
        {"narrow-column-not-narrowed", 0, 24, 30, 0, 500, true, 0, 24},
        {"cut-by-the-window", 400, 150, 60, 0, 440, true, 400, 542},
        {"scrolled-off-to-the-left", -50, 100, 20, 0, 500, true, -42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto span = HeaderTipSpan(c.left, c.width, c.text, c.format, c.clientRight, 8);
        ASSERT_EQ(span.has_value(), c.tip);
        if (span) {
            EXPECT_EQ(span->left, c.spanLeft);
            EXPECT_EQ(span->right, c.spanRight);
        }
    }
}

} // namespace
