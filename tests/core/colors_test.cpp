// Colour tones and light and dark variants.
#include "core/colors.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorsTest, Variants)
{
    EXPECT_EQ(AdjustColor15(0xFFFFFF), 0xF0F0F0u);
    EXPECT_EQ(AdjustColor15(0x000000), 0x0F0F0Fu);
    EXPECT_EQ(AdjustColor35(0xFFFFFF), 0xDCDCDCu);
    EXPECT_EQ(AdjustColor35(0x000000), 0x232323u);
    // Each channel on its own side of 128 (0x80 counts as dark).
    EXPECT_EQ(AdjustColor15(brl::MakeRgb(0x80, 0x81, 0x10)), brl::MakeRgb(0x8F, 0x72, 0x1F));
}

TEST(ColorsTest, ThemeFaceColorFollowsTheTone)
{
    brl::SetColorTone(1);
    EXPECT_EQ(GetThemeFaceColor(), 0xFFF8F0u);
    brl::SetColorTone(2);
    EXPECT_EQ(GetThemeFaceColor(), 0xF9DCCBu);
    brl::SetColorTone(0);
    EXPECT_EQ(GetThemeFaceColor(), 0xF0F0F0u);
    brl::SetButtonFaceColorSource([] { return ColorRef{0x123456}; });
    EXPECT_EQ(GetThemeFaceColor(), 0x123456u);
    brl::SetButtonFaceColorSource(nullptr);
}

} // namespace
