// Colour rules, palettes, brushes and themes of the owner-drawn menus.
#include "controls/control_env.h"
#include "controls/menu_colors.h"
#include "controls/menu_themes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace brl;

// Fixed desktop colours and a fresh theme set for every test.
class MenuColorsTest : public ::testing::Test {
protected:
    // Themes, visual styles, contrast and the colour source are global state. Releasing before the
    // set-up drops any theme choice left by an earlier test, so each one starts on the same
    // current theme.
    void SetUp() override
    {
        ReleaseMenuThemes();
        InitMenuThemes();
        SetVisualStylesAvailable(true);
        SetMenuHighContrast(false);
        UseColors(0xFFFFFF, 0xE55400);
    }
    // Runs even after a fatal check, so no test's colours or switches leak into the next one.
    void TearDown() override
    {
        SetMenuSysColorSource(nullptr);
        SetVisualStylesAvailable(true);
        SetMenuHighContrast(false);
        ReleaseMenuThemes();
    }
    void UseColors(ColorRef window, ColorRef caption, ColorRef highlight = 0xC56A31)
    {
        // The source is kept and called after UseColors has returned, so the colours must be
        // captured by value. A later UseColors replaces the whole source, including a highlight
        // given earlier.
        SetMenuSysColorSource([=](MenuSysColor which) -> ColorRef {
            switch (which) {
            case MenuSysColor::Window: return window;
            case MenuSysColor::ActiveCaption: return caption;
            case MenuSysColor::Highlight: return highlight;
            case MenuSysColor::BtnFace: return 0xD8E9EC;
            case MenuSysColor::MenuBar: return 0xD8E9EC;
            default: return 0;
            }
        });
    }
};

TEST_F(MenuColorsTest, ColourRulesKeepRedInTheLowByte)
{
    struct Case {
        const char* name;
        ColorRef got, want;
    };
    // ColorRef holds blue in the high byte and red in the low one, which the one-channel cases pin
    // down. Darken 50 takes 255 to 205 (0xCD). Dim70 keeps 70 percent of a channel and adds 39 to
    // blue only: 0x0A gives 7 + 39 = 46, or 0x2E. A colour of -1 passes through Blend unmixed, and
    // weight 0 still loses one step, 0xFF to 0xFE.
    const std::vector<Case> cases = {
        {"MixColors86 white black", MixColors86(0xFFFFFF, 0), 0xDBDBDB},
        {"MixColors86 red only", MixColors86(0x0000FF, 0), 0x0000DB},
        {"MixColors86 saturates", MixColors86(0xFFFFFF, 0xFFFFFF), 0xFFFFFF},
        {"MixColors70 white black", MixColors70(0xFFFFFF, 0), 0xB3B3B3},
        {"Darken 50 white", Darken(50, 0xFFFFFF), 0xCDCDCD},
        {"Darken 128 blue only", Darken(128, 0xFF0000), 0x7F0000},
        {"Lighten 115 black", Lighten(115, 0), 0x737373},
        {"Lighten 255 gives white", Lighten(255, 0x123456), 0xFFFFFF},
        {"Blend with -1", Blend(0x123456, ColorRef(-1), 100), ColorRef(-1)},
        {"Blend weight 0", Blend(0xFFFFFF, 0, 0), 0xFEFEFE},
        {"Dim70 black lifts blue", Dim70(0), 0x270000},
        {"Dim70 blue channel", Dim70(0x0A0000), 0x2E0000},
        {"Dim70 red channel", Dim70(0x000064), 0x270046},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
    // One step more in a single channel tips the colour from dark to light, so mid grey itself
    // counts as dark.
    EXPECT_TRUE(IsLightColor(0x808081));
    EXPECT_FALSE(IsLightColor(0x808080));
}

TEST_F(MenuColorsTest, TwelveThemesInTableOrderAndTheDrawModeSwitch)
{
    std::vector<int> ids;
    for (const auto& theme : MenuThemes())
        ids.push_back(theme->Id());
    EXPECT_EQ(ids, (std::vector<int>{6, 7, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5}));
    for (const auto& theme : MenuThemes())
        EXPECT_EQ(theme->HasBorder(), theme->Id() % 2 == 0) << theme->Id();
    // A failed lookup would cast to null as well, so these checks also show that the themes exist.
    // Theme 11 is of the XP class yet draws in the Office 2003 manner: class and drawing kind are
    // separate choices.
    EXPECT_NE(dynamic_cast<CMenuTheme2003*>(FindMenuTheme(9)), nullptr);
    EXPECT_EQ(dynamic_cast<CMenuTheme2003*>(FindMenuTheme(11)), nullptr);
    EXPECT_NE(dynamic_cast<CMenuThemeXP*>(FindMenuTheme(11)), nullptr);
    EXPECT_EQ(FindMenuTheme(11)->Draw(), MenuDrawKind::Office2003);
    EXPECT_EQ(FindMenuTheme(3)->Draw(), MenuDrawKind::XP);
    // Id 3 is already in the set, so a second theme with it is refused.
    EXPECT_FALSE(AddMenuTheme(std::make_unique<CMenuTheme>(3, 0, MenuMeasureKind::XP, MenuDrawKind::XP)));

    // After the set-up theme 2 is current; an even id takes the next odd one.
    EXPECT_EQ(CurrentMenuThemeId(), 2);
    // The return value is the id that was current before the call, not the new one: here 2, while
    // theme 3 becomes current.
    EXPECT_EQ(SetMenuDrawMode(2), 2);
    EXPECT_EQ(CurrentMenuThemeId(), 3);
    EXPECT_TRUE(IsMenuCompatibilityMode());
    // An id with no theme gives -1 and leaves the current theme alone.
    EXPECT_EQ(SetMenuDrawMode(12), -1);
    EXPECT_EQ(CurrentMenuThemeId(), 3);
    EXPECT_EQ(SetMenuDrawMode(11), 3);
    // 10 is even and moves on to 11, which is already current, so old and new id are the same.
    EXPECT_EQ(SetMenuDrawMode(10), 11);
    EXPECT_EQ(CurrentMenuThemeId(), 11);
    EXPECT_EQ(SetMenuDrawMode(5), 11);
    EXPECT_EQ(CurrentMenuThemeId(), 5);

    // With no themes left, both calls answer -1. TearDown releases once more, so a release must
    // also cope with an empty set.
    ReleaseMenuThemes();
    EXPECT_EQ(CurrentMenuThemeId(), -1);
    EXPECT_EQ(SetMenuDrawMode(3), -1);
}

TEST_F(MenuColorsTest, Palette2003MapsTheStandardSchemesAndGivesTheirToolBarColours)
{
    SetMenuDrawMode(11);
    struct Case {
        ColorRef caption, base;
    };
    // Window 0xFFFFFF darkened by 10 mixed 70/30 with the caption gives 0xF0C5AC,
    // 0xE6E6E6 and 0xCCDCD6 for these captions.
    for (const Case& c : {Case{0xE35300, 0xF5C2A3}, Case{0xC1C1C1, 0xE5D7D7}, Case{0x6BA08C, 0xAADADA},
                          Case{0x000000, 0xACACAC}}) {
        UseColors(0xFFFFFF, c.caption);
        // The first three mixes are each replaced by a fixed base colour. A black caption matches
        // none of them, so the mix itself stays: 245 * 0.7 is about 172, or 0xAC in every channel.
        EXPECT_EQ(Get2003BaseColor(), c.base) << std::hex << c.caption;
        EXPECT_EQ(GetPalette2003(false).light, Lighten(110, c.base));
    }

    UseColors(0xFFFFFF, 0xE35300);
    const ToolBarColors blue = GetToolBarColors();
    // The blue base has its own four tool bar colours, while an unmatched base such as 0xACACAC
    // derives them by lightening and darkening.
    EXPECT_EQ(std::vector<ColorRef>(blue.c, blue.c + 4), (std::vector<ColorRef>{0xFEECDD, 0xF9DBC4, 0xE2A981, 0x9C613B}));
    UseColors(0xFFFFFF, 0x000000);
    const ToolBarColors other = GetToolBarColors();
    EXPECT_EQ(other.c[0], Lighten(140, 0xACACAC));
    EXPECT_EQ(other.c[3], Darken(110, 0xACACAC));

    // Without visual styles, on a theme other than 10 and 11: the face colour and its blend.
    SetVisualStylesAvailable(false);
    SetMenuDrawMode(3);
    // 0xD8E9EC is what the fixture's source answers for the button face, so the caption plays no
    // part here.
    const Palette2003 plain = GetPalette2003(true);
    EXPECT_EQ(plain.base, 0xD8E9ECu);
    EXPECT_EQ(plain.light, Blend(0xD8E9EC, 0xFFFFFF, 220));
    const ToolBarColors t = GetToolBarColors();
    EXPECT_EQ(std::vector<ColorRef>(t.c, t.c + 4),
              (std::vector<ColorRef>{plain.light, Blend(plain.base, plain.light, 100), plain.base, Darken(50, plain.base)}));
}

TEST_F(MenuColorsTest, MenuBarBrushFollowsTheTheme)
{
    UseColors(0xFFFFFF, 0xE35300);
    SetMenuDrawMode(3);
    EXPECT_EQ(GetMenuBarBrush().kind, 2);
    EXPECT_EQ(GetMenuBarBrush().color, 0xCDCDCDu);
    SetVisualStylesAvailable(false);
    EXPECT_EQ(GetMenuBarBrush().color, 0xBEBEBEu);
    // Switched back on because the Office checks that follow expect visual styles.
    SetVisualStylesAvailable(true);

    SetMenuDrawMode(11);
    const MenuBarBrush office = GetMenuBarBrush();
    EXPECT_EQ(office.kind, 10);
    EXPECT_EQ(office.color, Lighten(110, 0xF5C2A3));
    EXPECT_EQ(office.second, 0xF5C2A3u);
    EXPECT_EQ(MenuBarBrushColorAt(office, 0), office.color);
    EXPECT_EQ(MenuBarBrushColorAt(office, kMenuBarGradientWidth - 1), office.second);
    // Positions past the gradient's width keep the end colour, so a wider bar doesn't start the
    // gradient again.
    EXPECT_EQ(MenuBarBrushColorAt(office, 5000), office.second);
    const ColorRef middle = MenuBarBrushColorAt(office, 350);
    EXPECT_NE(middle, office.color);
    EXPECT_NE(middle, office.second);

    SetMenuDrawMode(9);
    EXPECT_EQ(GetMenuBarBrush().kind, 8);
    // High contrast overrides the gradient of theme 9 with a plain brush in the system colour. It
    // stays on for theme 1 below, which still answers kind 0.
    SetMenuHighContrast(true);
    EXPECT_EQ(GetMenuBarBrush().kind, 2);
    EXPECT_EQ(GetMenuBarBrush().color, 0xD8E9ECu);
    SetMenuDrawMode(1);
    EXPECT_EQ(GetMenuBarBrush().kind, 0);
}

TEST_F(MenuColorsTest, SelectionColourByContrastStylesAndHighlight)
{
    UseColors(0xFFFFFF, 0, 0xC56A31);
    // With visual styles on, the highlight is mixed in at 70/30. Once they are off, its lightness
    // picks the mix: 0xC56A31 counts as dark and keeps 70, 0xF0F0F0 as light and takes 86. High
    // contrast returns the highlight unmixed.
    EXPECT_EQ(GetSelectionColor(), MixColors70(0xFFFFFF, 0xC56A31));
    SetVisualStylesAvailable(false);
    EXPECT_EQ(GetSelectionColor(), MixColors70(0xFFFFFF, 0xC56A31));   // a dark highlight
    UseColors(0xFFFFFF, 0, 0xF0F0F0);
    EXPECT_EQ(GetSelectionColor(), MixColors86(0xFFFFFF, 0xF0F0F0));   // a light one
    SetMenuHighContrast(true);
    EXPECT_EQ(GetSelectionColor(), 0xF0F0F0u);
}

TEST_F(MenuColorsTest, OpenBarShadowAndIconPixels)
{
    // The expected values follow 6 * (first + 1) * (second - 3) for a second argument of 4 to 7,
    // so (0, 7) gives 24. From 8 on they stay at 30 * (first + 1), so (3, 40) gives 120. A first
    // argument of 4 is past the shadow.
    EXPECT_EQ(BarShadowDarkening(0, 3), 0);
    EXPECT_EQ(BarShadowDarkening(0, 4), 6);
    EXPECT_EQ(BarShadowDarkening(0, 7), 24);
    EXPECT_EQ(BarShadowDarkening(1, 4), 12);
    EXPECT_EQ(BarShadowDarkening(0, 8), 30);
    EXPECT_EQ(BarShadowDarkening(3, 40), 120);
    EXPECT_EQ(BarShadowDarkening(4, 10), 0);

    EXPECT_EQ(ShadedIconPixel(0xFFFFFF), 0xCDCDCDu);
    // The arguments aren't interchangeable: white in second place gives 0x90, in first place only
    // 0x6D, so the second one weighs more.
    EXPECT_EQ(DisabledIconPixel(0xFFFFFF, 0), 0x6D6D6Du);
    EXPECT_EQ(DisabledIconPixel(0, 0xFFFFFF), 0x909090u);
    SetMenuDrawMode(3);
    EXPECT_EQ(DisabledIconTint(), Lighten(115, 0xD8E9EC));
    // This caption maps to the base 0xF5C2A3, which theme 11 lightens for the tint; theme 3 starts
    // from the system colour instead.
    UseColors(0xFFFFFF, 0xE35300);
    SetMenuDrawMode(11);
    EXPECT_EQ(DisabledIconTint(), Lighten(115, 0xF5C2A3));
}

} // namespace
