// Colour rules of the owner-drawn menus and the colours they derive from the current theme.
#include "controls/menu_colors.h"

#include "controls/control_env.h"
#include "controls/menu_themes.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace brl {

namespace {

// Turns system colours and the current theme id into the colours the menus paint with.
// GetMenuSysColor is the single source of system colours, either from an installed function or
// from built-in defaults. The mixing rules work on it channel by channel, and the palette, brush,
// tool-bar and icon functions build on those rules. Results are computed anew on each call, so a
// change of theme, palette or contrast shows at the next call. The shared state here is the
// contrast flag, which is atomic, and the colour source, which has a mutex.
std::atomic<bool> g_highContrast{false};
std::mutex g_sourceMutex;
std::function<ColorRef(MenuSysColor)> g_source;

// The classic values of a Windows XP desktop, so that the rules give fixed answers before a
// desktop palette is installed.
ColorRef DefaultSysColor(MenuSysColor which)
{
    switch (which) {
    case MenuSysColor::BtnFace: return 0xD8E9EC;
    case MenuSysColor::BtnShadow: return 0x99A8AC;
    case MenuSysColor::BtnHighlight: return 0xFFFFFF;
    case MenuSysColor::BtnText: return 0x000000;
    case MenuSysColor::WindowFrame: return 0x000000;
    case MenuSysColor::Window: return 0xFFFFFF;
    case MenuSysColor::WindowText: return 0x000000;
    case MenuSysColor::Highlight: return 0xC56A31;
    case MenuSysColor::HighlightText: return 0xFFFFFF;
    case MenuSysColor::GrayText: return 0x808080;
    case MenuSysColor::ActiveCaption: return 0xE55400;
    case MenuSysColor::CaptionText: return 0xFFFFFF;
    case MenuSysColor::Menu: return 0xFFFFFF;
    case MenuSysColor::MenuBar: return 0xD8E9EC;
    case MenuSysColor::MenuText: return 0x000000;
    case MenuSysColor::Light3d: return 0xE2EFF1;
    }
    return 0;
}

int Clamp255(int v) { return std::min(v, 255); }

// Applies the rule to red, green and blue separately and caps the result at 255. The cap matters
// because two rounded shares can overshoot: 70 % and 30 % of 255 round to 179 and 77, which add up
// to 256. There is no lower cap, so a rule must not return a negative value.
template <typename Rule>
ColorRef PerChannel(ColorRef a, ColorRef b, Rule rule)
{
    return MakeRgb(Clamp255(rule(RedOf(a), RedOf(b))), Clamp255(rule(GreenOf(a), GreenOf(b))),
                   Clamp255(rule(BlueOf(a), BlueOf(b))));
}

// The 2003 base colour from the mix of the window and caption colours, with the three mixes
// of the standard XP colour schemes replaced by the colours Office shows for them.
ColorRef Remap2003(ColorRef mixed)
{
    // The match is exact, so the rounding in Darken and MixColors70 decides whether a mix is
    // replaced. The replacement values are also the case labels in GetToolBarColors, and the two
    // lists have to stay in step.
    switch (mixed) {
    case 0xF0C5AC: return 0xF5C2A3;
    case 0xE6E6E6: return 0xE5D7D7;
    case 0xCCDCD6: return 0xAADADA;
    default: return mixed;
    }
}

ColorRef Mixed2003Base()
{
    return Remap2003(NearestColor(MixColors70(Darken(10, GetMenuSysColor(MenuSysColor::Window)),
                                              GetMenuSysColor(MenuSysColor::ActiveCaption))));
}

} // namespace

int GetWindowsVersionClass() { return kMenuVersionClass; }
bool IsRemoteDesktop() { return false; }
bool IsWineRun() { return false; }
bool IsVisualStylesActive() { return IsXPThemeActive(); }
void SetMenuHighContrast(bool on) { g_highContrast.store(on); }
bool IsMenuHighContrast() { return g_highContrast.load(); }

void SetMenuSysColorSource(std::function<ColorRef(MenuSysColor)> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

ColorRef GetMenuSysColor(MenuSysColor which)
{
    std::function<ColorRef(MenuSysColor)> source;
    {
        // The function is copied under the lock and called after it is released, so a source may
        // itself call back into this module without deadlock.
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source(which) : DefaultSysColor(which);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product is 64-bit so that it cannot overflow. Half the divisor is added to the magnitude
    // and the sign put back afterwards, which rounds halves away from zero: 5 × 1 / 2 gives 3 and
    // -5 × 1 / 2 gives -3.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = (denominator > 0 ? denominator : -denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

ColorRef MixColors86(ColorRef a, ColorRef b)
{
    return PerChannel(a, b, [](int x, int y) { return MulDiv(x, 86, 100) + MulDiv(y, 14, 100); });
}

ColorRef MixColors70(ColorRef a, ColorRef b)
{
    return PerChannel(a, b, [](int x, int y) { return MulDiv(x, 7, 10) + MulDiv(y, 3, 10); });
}

ColorRef Darken(int amount, ColorRef color)
{
    // An amount above 255 makes the factor negative, and the floor of 0 turns that into black.
    return PerChannel(color, 0, [amount](int x, int) { return std::max(0, MulDiv(x, 255 - amount, 255)); });
}

ColorRef Lighten(int amount, ColorRef color)
{
    return PerChannel(color, 0, [amount](int x, int) { return x + MulDiv(255 - x, amount, 255); });
}

ColorRef Blend(ColorRef a, ColorRef b, int weight)
{
    // -1 stands for "no colour" and has to be caught before it is split into channels, where it
    // would pass as white. Only `b` is tested.
    if (b == ColorRef(-1))
        return ColorRef(-1);
    // The weights add up to 255 but the divisor is 256, so blending white with itself at weight
    // 100 gives 154 + 100 = 254.
    return PerChannel(a, b, [weight](int x, int y) { return MulDiv(x, 255 - weight, 256) + MulDiv(y, weight, 256); });
}

ColorRef Dim70(ColorRef color)
{
    // Blue is raised before scaling, so black becomes a dark blue of 39. The largest result is 310
    // × 0.7 = 217, so no cap is needed.
    return MakeRgb(MulDiv(RedOf(color), 7, 10), MulDiv(GreenOf(color), 7, 10), MulDiv(BlueOf(color) + 55, 7, 10));
}

bool IsLightColor(ColorRef color)
{
    return RedOf(color) + GreenOf(color) + BlueOf(color) > 384;
}

ColorRef GreyTint(ColorRef pixel, int weight, ColorRef tint)
{
    // Plain integer division truncates here, unlike the MulDiv rules.
    const int grey = (RedOf(pixel) + GreenOf(pixel) + BlueOf(pixel)) / 3;
    return PerChannel(tint, 0, [grey, weight](int t, int) { return (grey * weight + t * (255 - weight)) / 256; });
}

ColorRef NearestColor(ColorRef color)
{
    return color;
}

ColorRef GetFaceColor()
{
    return GetMenuSysColor(MenuSysColor::BtnFace);
}

ColorRef GetPlainMenuColor(ColorRef brush)
{
    if (brush != ColorRef(-1))
        return brush;
    // Flat menus are on wherever visual styles are.
    if (GetWindowsVersionClass() == 7 && IsVisualStylesActive())
        return GetMenuSysColor(MenuSysColor::MenuBar);
    return GetMenuSysColor(MenuSysColor::Menu);
}

ColorRef GetMenuColor(ColorRef brush)
{
    if (brush != ColorRef(-1))
        return brush;
    if (GetWindowsVersionClass() == 7 && IsVisualStylesActive())
        return GetMenuSysColor(MenuSysColor::MenuBar);
    return GetFaceColor();
}

ColorRef GetSelectionColor()
{
    const ColorRef highlight = GetMenuSysColor(MenuSysColor::Highlight);
    if (IsMenuHighContrast())
        return highlight;
    const ColorRef window = GetMenuSysColor(MenuSysColor::Window);
    // The default highlight sums to 49 + 106 + 197 = 352, which is not light, so it gets the 70/30
    // mix. A light highlight without visual styles contributes only 14 %.
    if (IsVisualStylesActive() || !IsLightColor(highlight))
        return MixColors70(window, highlight);
    return MixColors86(window, highlight);
}

Palette2003 GetPalette2003(bool secondVariant)
{
    Palette2003 p;
    const int theme = CurrentMenuThemeId();
    // These two themes use the mixed base with or without visual styles and ignore
    // `secondVariant`.
    if (theme == 10 || theme == 11) {
        p.base = Mixed2003Base();
        p.light = Lighten(110, p.base);
    } else if (!IsVisualStylesActive()) {
        p.base = GetFaceColor();
        p.light = Blend(p.base, GetMenuSysColor(MenuSysColor::Window), 220);
    } else {
        // No visual-style colour data on this desktop: the mix of window and caption colours.
        p.base = Mixed2003Base();
        p.light = Lighten(100, p.base);
        if (secondVariant) {
            // The light colour is taken from the base before the next line darkens it; swapping
            // the two would darken both.
            p.light = Lighten(200, p.base);
            p.base = Darken(20, p.base);
        }
    }
    return p;
}

ColorRef Get2003BaseColor()
{
    return GetPalette2003(false).base;
}

ToolBarColors GetToolBarColors()
{
    ToolBarColors t;
    if (IsVisualStylesActive()) {
        // With visual styles on, the base is the remapped mix under any theme, which is why it can
        // be compared with fixed values.
        const ColorRef b = Get2003BaseColor();
        switch (b) {
        case 0xF5C2A3: t = {{0xFEECDD, 0xF9DBC4, 0xE2A981, 0x9C613B}}; break;
        case 0xE5D7D7: t = {{0xFAF4F3, 0xECE2E1, 0xB59799, 0x947C7C}}; break;
        case 0xAADADA: t = {{0xDEF7F4, 0xACDED1, 0x91C6B7, 0x588060}}; break;
        default: t = {{Lighten(140, b), Lighten(115, b), Darken(40, b), Darken(110, b)}}; break;
        }
        return t;
    }
    const Palette2003 p = GetPalette2003(true);
    t = {{p.light, Blend(p.base, p.light, 100), p.base, Darken(50, p.base)}};
    return t;
}

MenuBarBrush GetMenuBarBrush()
{
    const int theme = CurrentMenuThemeId();
    if (theme == 2 || theme == 3)
        return {2, IsVisualStylesActive() ? ColorRef(0xCDCDCD) : ColorRef(0xBEBEBE), 0};
    if (theme >= 8 && theme <= 11) {
        if (IsMenuHighContrast())
            return {2, GetFaceColor(), 0};
        const Palette2003 p = GetPalette2003(false);
        return {theme <= 9 ? 8 : 10, p.light, p.base};
    }
    // Kind 0 leaves the colour at 0, which MenuBarBrushColorAt would return as black, so callers
    // need to check the kind first.
    return {};
}

ColorRef MenuBarBrushColorAt(const MenuBarBrush& brush, int x)
{
    if (brush.kind != 8 && brush.kind != 10)
        return brush.color;
    // Pixel 699 is the last gradient step and already equals `second`, so there is no jump at 700.
    if (x >= kMenuBarGradientWidth)
        return brush.second;
    return GradientColorAt(brush.color, brush.second, std::max(0, x), kMenuBarGradientWidth);
}

ColorRef GradientColorAt(ColorRef start, ColorRef end, int i, int n)
{
    if (n <= 1)
        return start;
    // Multiplying before dividing keeps the small steps: 0 to 255 at step 1 of 3 gives 127. `i` is
    // not clamped and must lie in 0 to n - 1.
    auto channel = [i, n](int s, int e) { return s + (e - s) * i / (n - 1); };
    return MakeRgb(channel(RedOf(start), RedOf(end)), channel(GreenOf(start), GreenOf(end)),
                   channel(BlueOf(start), BlueOf(end)));
}

int BarShadowDarkening(int column, int row)
{
    if (column < 0 || column > 3 || row < 4)
        return 0;
    // Column 3 gets 24, 48, 72 and 96 on rows 4 to 7, then stays at 120, so the ramp runs evenly
    // into the constant part.
    if (row < 8)
        return 6 * (column + 1) * (row - 3);
    return 30 * (column + 1);
}

ColorRef DisabledIconTint()
{
    const int theme = CurrentMenuThemeId();
    ColorRef colour;
    if (theme == 2 || theme == 3)
        colour = GetFaceColor();
    else if (theme >= 8 && theme <= 11)
        colour = Get2003BaseColor();
    else
        colour = GetMenuColor();
    return Lighten(115, colour);
}

ColorRef ShadedIconPixel(ColorRef pixel)
{
    return Darken(kIconShadeAmount, pixel);
}

ColorRef DisabledIconPixel(ColorRef pixel, ColorRef tint)
{
    return GreyTint(pixel, 110, tint);
}

} // namespace brl
