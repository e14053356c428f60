// Shades of the progress bar, its filled extent and the saved-position rule.
#include "controls/progress_logic.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks the colour steps, the filled width and the off-screen rule as pure functions on fixed
// numbers. A channel moves by 51 only if the result stays within 0 to 255; otherwise it keeps its
// value instead of being clamped, so 204 becomes 255 but 205 stays 205.
TEST(ProgressShadesTest, ChannelsStayWhenTheStepWouldLeaveTheRange)
{
    struct Row {
        ColorRef in, lighter, darker;
    };
    const Row rows[] = {
        {MakeRgb(220, 100, 40), MakeRgb(220, 151, 91), MakeRgb(169, 49, 40)},
        {MakeRgb(204, 205, 50), MakeRgb(255, 205, 101), MakeRgb(153, 154, 50)},
        {MakeRgb(0, 255, 51), MakeRgb(51, 255, 102), MakeRgb(0, 204, 0)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LightenBy51(r.in), r.lighter) << std::hex << r.in;
        EXPECT_EQ(DarkenBy51(r.in), r.darker) << std::hex << r.in;
    }
}

TEST(ProgressShadesTest, ShadesDeriveFromTheBase)
{
    // Each shade steps on from the previous one: red goes 100, 151, 202, 253, while blue stops at
    // 251. The edge middle averages the two edge colours: (64 + 160) / 2 = 112.
    MacProgressShades s = MakeMacProgressShades(MakeRgb(100, 150, 200), MakeRgb(64, 64, 64), MakeRgb(160, 160, 160));
    EXPECT_EQ(s.light1, MakeRgb(151, 201, 251));
    EXPECT_EQ(s.light2, MakeRgb(202, 252, 251));
    EXPECT_EQ(s.light3, MakeRgb(253, 252, 251));
    EXPECT_EQ(s.dark1, MakeRgb(49, 99, 149));
    EXPECT_EQ(s.dark2, MakeRgb(49, 48, 98));
    EXPECT_EQ(s.edgeMiddle, MakeRgb(112, 112, 112));
}

TEST(ProgressShadesTest, ExtentTruncatesAndSurvivesAnEmptyRange)
{
    EXPECT_EQ(ProgressBarExtent(0, 0, 100, 370), 0);
    // Half of 371 is 185.5 and is cut to 185.
    EXPECT_EQ(ProgressBarExtent(50, 0, 100, 371), 185);
    EXPECT_EQ(ProgressBarExtent(100, 0, 100, 370), 370);
    EXPECT_EQ(ProgressBarExtent(15, 10, 20, 99), 49);
    // Equal limits must give 0 rather than divide by zero.
    EXPECT_EQ(ProgressBarExtent(5, 5, 5, 100), 0);
}

TEST(ProgressShadesTest, SavedPositionOffScreen)
{
    struct Row {
        int x, y;
        bool off;
    };
    // The screen size itself is already outside: x 1919 is the last good column of 1920.
    const Row rows[] = {{0, 0, false}, {1919, 1079, false}, {-1, 10, true}, {10, -1, true},
                        {1920, 10, true}, {10, 1080, true}, {-1, -1, true}};
    for (const Row& r : rows)
        EXPECT_EQ(IsSavedPositionOffScreen(r.x, r.y, 1920, 1080), r.off) << r.x << "," << r.y;
}

} // namespace
} // namespace brl
