// Item rules of the owner-drawn menus: flags, texts, the XP measure and menu keys.
#include "controls/menu_items.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

using namespace brl;

// Checks menu helpers that work on plain values, so no menu or window is ever opened. Flags,
// texts, sizes and screen rectangles go in, and the tests compare what comes back with fixed
// expectations. The helpers share no state here, so the tests can run in any order. The two larger
// tests walk tables of cases and print the case name on a mismatch.
TEST(MenuItemsTest, CommandZeroIsAlwaysASeparator)
{
    // Command 0 drops the popup, grayed and checked flags, but MF_BYPOSITION has to survive
    // because it says how the item is addressed. A nonzero command such as 42 keeps its own flags
    // and only gains MF_OWNERDRAW.
    EXPECT_EQ(OwnerDrawnItemFlags(MF_POPUP | MF_GRAYED | MF_BYPOSITION, 0), MF_SEPARATOR | MF_OWNERDRAW | MF_BYPOSITION);
    EXPECT_EQ(OwnerDrawnItemFlags(MF_CHECKED, 0), MF_SEPARATOR | MF_OWNERDRAW);
    EXPECT_EQ(OwnerDrawnItemFlags(MF_GRAYED, 42), MF_GRAYED | MF_OWNERDRAW);
}

TEST(MenuItemsTest, TheTabIsMeasuredAsNnn)
{
    EXPECT_EQ(MeasureText("Copy\tCtrl+C"), "CopynnnCtrl+C");
    EXPECT_EQ(MeasureText("Plain"), "Plain");
}

TEST(MenuItemsTest, XpMeasure)
{
    struct Case {
        const char* name;
        MenuMeasureInput in;
        MenuItemSize want;
    };
    // Leaves the separator field alone, so only the input built by hand below sets it.
    auto input = [](bool bar, bool sub, bool amp, int textW, int textH, int iconH, int cy) {
        MenuMeasureInput in;
        in.menuBar = bar;
        in.subMenu = sub;
        in.hasAmpersand = amp;
        in.textWidth = textW;
        in.textHeight = textH;
        in.iconHeight = iconH;
        in.cyMenu = cy;
        return in;
    };
    MenuMeasureInput separator;
    separator.separator = true;
    // A separator ignores its text: a width of 500 still measures 3 by 3.
    separator.textWidth = 500;
    // On the bar an ampersand takes 6 off the text width (60 to 54), and an icon of 20 raises the
    // row from 19 to 22. In a popup the width is a lead plus 16 + text + 6; the lead is half of
    // cyMenu rounded down (25 gives 12, 23 gives 11), but the whole 25 for a sub-menu item.
    const std::vector<Case> cases = {
        {"separator", separator, {3, 3}},
        {"bar with &", input(true, false, true, 60, 13, 15, 19), {54, 19}},
        {"bar without &", input(true, false, false, 60, 13, 15, 19), {60, 19}},
        {"bar with a tall icon", input(true, false, false, 60, 13, 20, 19), {60, 22}},
        {"popup item", input(false, false, false, 100, 13, 15, 25), {12 + 16 + 100 + 6, 25}},
        {"sub-menu item", input(false, true, false, 100, 13, 15, 25), {25 + 16 + 100 + 6, 25}},
        {"low row takes the icon", input(false, false, false, 100, 13, 15, 23), {11 + 16 + 100 + 6, 22}},
        {"tall text", input(false, false, false, 100, 30, 15, 25), {12 + 16 + 100 + 6, 30}},
    };
    for (const Case& c : cases) {
        const MenuItemSize got = MeasureItemXP(c.in);
        EXPECT_EQ(got.width, c.want.width) << c.name;
        EXPECT_EQ(got.height, c.want.height) << c.name;
    }
}

TEST(MenuItemsTest, MenuKeyRunsTheFirstItemHoldingIt)
{
    const std::vector<std::string> texts = {
        "新しいプロジェクトを作成(&N)..."_sj, ""_sj, "閉じる(&c)"_sj, "コピー\tCtrl+&C"_sj, "&&x"};
    // Case does not matter, and the lowest index wins: 'C' finds item 2 before item 3, which holds
    // the same key. The empty text at index 1 matches nothing. In "&&x" the character after the
    // first ampersand is itself an ampersand, so '&' finds item 4.
    EXPECT_EQ(FindMenuKeyItem(texts, 'n'), 0);
    EXPECT_EQ(FindMenuKeyItem(texts, 'N'), 0);
    EXPECT_EQ(FindMenuKeyItem(texts, 'C'), 2);
    EXPECT_EQ(FindMenuKeyItem(texts, 'q'), -1);
    EXPECT_EQ(FindMenuKeyItem(texts, '&'), 4);
}

TEST(MenuItemsTest, PopupNextToAToolBarButtonStaysInTheWorkArea)
{
    const MenuRect work{0, 0, 1000, 800};
    struct Case {
        const char* name;
        MenuRect button;
        bool vertical, rtl;
        int items;
        int x, y;
        unsigned flags;
    };
    // A vertical bar opens the menu one pixel inside the button's side edge: right 40 gives x 39,
    // left 900 gives 899, and top 100 gives y 101. A horizontal bar uses the bottom edge, or the
    // top edge when opening upwards. Below a bottom of 530 there are 270 pixels left, enough for
    // five items; below 730 only 70 are left, too few for ten. An item count of 0 means the height
    // is unknown, which opens upwards in the lower half.
    const std::vector<Case> cases = {
        {"vertical, left half: to the right", {10, 100, 40, 130}, true, false, 5, 39, 101, 0},
        {"vertical, right half: to the left", {900, 100, 930, 130}, true, false, 5, 899, 101, TPM_RIGHTALIGN},
        {"vertical, right half, right to left", {900, 100, 930, 130}, true, true, 5, 899, 101, 0},
        {"horizontal, upper half: below", {100, 10, 130, 40}, false, false, 5, 100, 40, 0},
        {"horizontal, lower half, fits: below", {100, 500, 130, 530}, false, false, 5, 100, 530, 0},
        {"horizontal, lower half, too long: above", {100, 700, 130, 730}, false, false, 10, 100, 700, TPM_BOTTOMALIGN},
        {"horizontal, lower half, unknown height: above", {100, 500, 130, 530}, false, false, 0, 100, 500, TPM_BOTTOMALIGN},
        {"horizontal, right to left", {100, 10, 130, 40}, false, true, 5, 100, 40, TPM_RIGHTALIGN},
        {"pulled inside the work area", {-50, 10, -20, 40}, false, false, 5, 0, 40, 0},
    };
    for (const Case& c : cases) {
        const PopupPlacement p = PlacePopupMenu(c.button, work, c.vertical, c.rtl, c.items, 15, TPM_RETURNCMD);
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
        // The caller's TPM_RETURNCMD must come back together with the alignment flags.
        EXPECT_EQ(p.flags, c.flags | TPM_RETURNCMD) << c.name;
    }
}

} // namespace
