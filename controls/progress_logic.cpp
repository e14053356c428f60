// Shades of the progress bar and the position rule of the progress window.
#include "controls/progress_logic.h"

namespace brl {

// Computes colours and sizes for a progress display without keeping any state: the shade set comes
// from applying the two one-step shifts repeatedly, and the extent and screen tests stand alone.
ColorRef LightenBy51(ColorRef color)
{
    auto up = [](int v) { return v + 51 >= 256 ? v : v + 51; };
    return MakeRgb(up(RedOf(color)), up(GreenOf(color)), up(BlueOf(color)));
}

ColorRef DarkenBy51(ColorRef color)
{
    auto down = [](int v) { return v < 51 ? v : v - 51; };
    return MakeRgb(down(RedOf(color)), down(GreenOf(color)), down(BlueOf(color)));
}

MacProgressShades MakeMacProgressShades(ColorRef base, ColorRef edgeDark, ColorRef edgeLight)
{
    MacProgressShades s;
    s.base = base;
    s.light1 = LightenBy51(base);
    // Each step starts from the previous result, so a channel of 180 becomes 231 and then stays
    // there.
    s.light2 = LightenBy51(s.light1);
    s.light3 = LightenBy51(s.light2);
    s.dark1 = DarkenBy51(base);
    s.dark2 = DarkenBy51(s.dark1);
    s.edgeDark = edgeDark;
    s.edgeLight = edgeLight;
    // Halfway from light to dark with a truncated half: 255 and 128 give 255 - 63 = 192.
    auto mid = [](int light, int dark) { return (light + (dark - light) / 2) & 0xFF; };
    s.edgeMiddle = MakeRgb(mid(RedOf(edgeLight), RedOf(edgeDark)), mid(GreenOf(edgeLight), GreenOf(edgeDark)),
                           mid(BlueOf(edgeLight), BlueOf(edgeDark)));
    return s;
}

int ProgressBarExtent(int pos, int lower, int upper, int size)
{
    if (upper == lower)
        return 0;
    // Multiplying in double avoids int overflow. A pos above upper is not clamped and gives more
    // than size.
    double extent = static_cast<double>(pos - lower) * size / static_cast<double>(upper - lower);
    return static_cast<int>(extent);
}

bool IsSavedPositionOffScreen(int x, int y, int screenWidth, int screenHeight)
{
    return x < 0 || x >= screenWidth || y < 0 || y >= screenHeight;
}

} // namespace brl
