// Colour rules and platform answers of the owner-drawn menus: mixing, darkening and lightening
// of 0x00BBGGRR colours, the menu, selection and 2003 palette colours, the menu-bar brush and
// the tool-bar colours by the current menu theme.
#pragma once

#include "core/colors.h"

#include <functional>

namespace brl {

// ---- what the desktop answers, fixed in one place ------------------------------------------

// The Windows version class the menu rules were written against: always 7 (XP or later).
inline constexpr int kMenuVersionClass = 7;
int GetWindowsVersionClass();
// Never over a remote desktop and never under Wine on this desktop.
bool IsRemoteDesktop();
bool IsWineRun();
// Visual styles: the program's IsXPThemeActive.
bool IsVisualStylesActive();
// High contrast: the widget layer sets it from what Qt reports; off otherwise.
void SetMenuHighContrast(bool on);
bool IsMenuHighContrast();
// The screen always shows more than 256 colours.
inline constexpr int kScreenColorCount = 64000;

// The system colours the menus paint with, by their Windows names.
enum class MenuSysColor {
    BtnFace, BtnShadow, BtnHighlight, BtnText, WindowFrame, Window, WindowText, Highlight,
    HighlightText, GrayText, ActiveCaption, CaptionText, Menu, MenuBar, MenuText, Light3d,
};
// The widget layer installs the desktop palette; without it the classic XP values answer.
void SetMenuSysColorSource(std::function<ColorRef(MenuSysColor)> source);
ColorRef GetMenuSysColor(MenuSysColor which);

// ---- colour rules (every product rounded as MulDiv does) -----------------------------------

int MulDiv(int number, int numerator, int denominator);
ColorRef MixColors86(ColorRef a, ColorRef b);     // a 86 %, b 14 %
ColorRef MixColors70(ColorRef a, ColorRef b);     // a 70 %, b 30 %
ColorRef Darken(int amount, ColorRef color);      // channel × (255 − n) / 255
ColorRef Lighten(int amount, ColorRef color);     // channel + (255 − channel) × n / 255
// (a × (255 − w) + b × w) / 256 per channel; -1 when b is -1.
ColorRef Blend(ColorRef a, ColorRef b, int weight);
ColorRef Dim70(ColorRef color);                   // red, green × 0.7, (blue + 55) × 0.7
bool IsLightColor(ColorRef color);                // red + green + blue > 384
// The pixel rule of a grey-tinted copy: (grey × weight + tint × (255 − weight)) / 256.
ColorRef GreyTint(ColorRef pixel, int weight, ColorRef tint);
// The colour the screen shows for `color`: the same on a true-colour screen.
ColorRef NearestColor(ColorRef color);

// ---- menu colours --------------------------------------------------------------------------

// COLOR_BTNFACE (COLOR_MENU on the oldest systems).
ColorRef GetFaceColor();
// A menu's own background colour when it has a background brush; `brush` is -1 without one.
ColorRef GetPlainMenuColor(ColorRef brush = ColorRef(-1));
// As the plain colour, with the menu-bar colour under visual styles and the face colour last.
ColorRef GetMenuColor(ColorRef brush = ColorRef(-1));
ColorRef GetSelectionColor();

// The 2003 palette of the current theme: base colour B and light colour.
struct Palette2003 {
    ColorRef base = 0;
    ColorRef light = 0;
};
Palette2003 GetPalette2003(bool secondVariant);
ColorRef Get2003BaseColor();

// The four tool-bar colours of the current theme (background gradients, the gripper last).
struct ToolBarColors {
    ColorRef c[4] = {0, 0, 0, 0};
};
ToolBarColors GetToolBarColors();

// The menu-bar brush of the current theme: kind 2 solid, 8 or 10 a gradient from `color` to
// `second` over the first 700 pixels and `second` beyond; kind 0 when the theme has none.
struct MenuBarBrush {
    int kind = 0;
    ColorRef color = 0;
    ColorRef second = 0;
};
inline constexpr int kMenuBarGradientWidth = 700;
MenuBarBrush GetMenuBarBrush();
// The brush's colour at x pixels from the window's left edge.
ColorRef MenuBarBrushColorAt(const MenuBarBrush& brush, int x);

// The colour at step `i` of `n` of a gradient from `start` to `end`.
ColorRef GradientColorAt(ColorRef start, ColorRef end, int i, int n);

// The darkening of the 4-pixel shadow right of an open menu-bar item, for column 0 (outermost)
// to 3 and a row from the item's top: rows 0-3 none, rows 4-7 in steps of 6 × (column + 1),
// every row below 30 × (column + 1).
int BarShadowDarkening(int column, int row);

// The tint of disabled menu icons: the face colour (themes 2, 3), the 2003 base colour
// (8-11), the menu colour otherwise, lightened by 115.
ColorRef DisabledIconTint();
// Menu icon pixels: the shaded image darkens by 50, the disabled one tints the grey.
inline constexpr int kIconShadeAmount = 50;
ColorRef ShadedIconPixel(ColorRef pixel);
ColorRef DisabledIconPixel(ColorRef pixel, ColorRef tint);

} // namespace brl
