// Colours of the program's colour tones. Colour values are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <functional>

using ColorRef = std::uint32_t;

// The face colour of the colour tone: 1 light blue 0xFFF8F0, 2 blue 0xF9DCCB, any other
// the desktop's button face.
ColorRef GetThemeFaceColor();

// Every channel of 128 or less raised by 15 (35), every channel above lowered by 15 (35).
ColorRef AdjustColor15(ColorRef color);
ColorRef AdjustColor35(ColorRef color);

namespace brl {

// The colour tone "Style" (0 normal, 1 light blue, 2 blue), read at start from the profile.
void SetColorTone(int tone);
int GetColorTone();

// The desktop's button-face colour; the widget layer installs the real one.
void SetButtonFaceColorSource(std::function<ColorRef()> source);

// Colour helpers on the channels.
inline constexpr ColorRef MakeRgb(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

} // namespace brl
