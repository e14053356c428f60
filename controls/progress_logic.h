// Arithmetic of the shaded progress bar and of the progress window's saved position.
#pragma once

#include "core/colors.h"

namespace brl {

// Each channel raised by 51 unless it would reach 256 (then it keeps its value).
ColorRef LightenBy51(ColorRef color);
// Each channel lowered by 51 unless it is below 51 (then it keeps its value).
ColorRef DarkenBy51(ColorRef color);

// The eight shades of the bar, all derived from the base colour and the two edge colours.
struct MacProgressShades {
    ColorRef base = 0;
    ColorRef light1 = 0, light2 = 0, light3 = 0;
    ColorRef dark1 = 0, dark2 = 0;
    ColorRef edgeDark = 0, edgeMiddle = 0, edgeLight = 0;
};
MacProgressShades MakeMacProgressShades(ColorRef base, ColorRef edgeDark, ColorRef edgeLight);

// The filled extent (pixels) of a bar of `size` pixels at `pos` in [lower, upper]:
// (pos - lower) * size / (upper - lower) in floating point, truncated; 0 for an empty range.
int ProgressBarExtent(int pos, int lower, int upper, int size);

// A saved window corner is unusable (the window is centred instead) when it lies left of
// or above the screen, or at or beyond its width or height.
bool IsSavedPositionOffScreen(int x, int y, int screenWidth, int screenHeight);

// Profile section and keys of the progress window's position.
inline constexpr const char* kProgressProfileSection = "Settings";
inline constexpr const char* kProgressProfileX = "X";
inline constexpr const char* kProgressProfileY = "Y";

} // namespace brl
