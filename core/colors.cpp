// Colour tones and light/dark variants of colours.
#include "core/colors.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Holds the colour tone and the source of the desktop's button-face colour, and derives lighter or
// darker variants of a colour. GetThemeFaceColor asks the source only when the tone has no fixed
// colour.
std::atomic<int> g_colorTone{0};
std::mutex g_faceMutex;
std::function<ColorRef()> g_faceSource;

// The Windows default button face, until the widget layer tells the desktop's.
constexpr ColorRef kDefaultButtonFace = 0xF0F0F0;

ColorRef Adjust(ColorRef color, int step)
{
    // Moves each channel towards the middle: with step 35, 128 becomes 163 and 129 becomes 94, so
    // no channel leaves its byte.
    auto channel = [step](int v) { return v <= 128 ? v + step : v - step; };
    return brl::MakeRgb(channel(brl::RedOf(color)), channel(brl::GreenOf(color)), channel(brl::BlueOf(color)));
}

} // namespace

namespace brl {

void SetColorTone(int tone)
{
    g_colorTone.store(tone);
}

int GetColorTone()
{
    return g_colorTone.load();
}

void SetButtonFaceColorSource(std::function<ColorRef()> source)
{
    std::lock_guard lock(g_faceMutex);
    g_faceSource = std::move(source);
}

} // namespace brl

ColorRef GetThemeFaceColor()
{
    switch (brl::GetColorTone()) {
    case 1:
        return 0xFFF8F0;
    case 2:
        return 0xF9DCCB;
    default:
        break;
    }
    // The source runs under this lock, so it must not call SetButtonFaceColorSource.
    std::lock_guard lock(g_faceMutex);
    return g_faceSource ? g_faceSource() : kDefaultButtonFace;
}

ColorRef AdjustColor15(ColorRef color)
{
    return Adjust(color, 15);
}

ColorRef AdjustColor35(ColorRef color)
{
    return Adjust(color, 35);
}
