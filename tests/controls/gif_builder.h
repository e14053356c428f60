// Builds small GIF files for the picture tests: a global table of four colours (white,
// red, green, blue) and frames filled with one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brl::test {

inline constexpr int kGifWhite = 0;
inline constexpr int kGifRed = 1;
inline constexpr int kGifGreen = 2;
inline constexpr int kGifBlue = 3;

struct GifFrameSpec {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    int colour = kGifRed;
    bool control = true;      // with a graphic control extension
    int delay = 10;
    int disposal = 0;
};

inline void PutWord(std::string& out, int value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Image data in 3-bit codes that never grow the code table: a clear code before every
// two pixels.
inline std::string GifImageData(int pixels, int colour)
{
    std::string stream;
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= static_cast<std::uint32_t>(code) << bits;
        bits += 3;
        while (bits >= 8) {
            stream.push_back(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            put(4);
        put(colour);
    }
    put(5);
    if (bits)
        stream.push_back(static_cast<char>(acc & 0xFF));
    std::string out(1, '\x02');
    for (std::size_t i = 0; i < stream.size(); i += 255) {
        const std::string chunk = stream.substr(i, 255);
        out.push_back(static_cast<char>(chunk.size()));
        out += chunk;
    }
    out.push_back('\0');
    return out;
}

inline std::string GifControlBlock(int delay, int disposal)
{
    std::string out("\x21\xF9\x04", 3);
    out.push_back(static_cast<char>((disposal & 7) << 2));
    PutWord(out, delay);
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

inline std::string GifImage(const GifFrameSpec& f)
{
    std::string out("\x2C");
    PutWord(out, f.left);
    PutWord(out, f.top);
    PutWord(out, f.width);
    PutWord(out, f.height);
    out.push_back('\0');
    return out + GifImageData(f.width * f.height, f.colour);
}

inline std::string GifHeader(int width, int height)
{
    std::string out("GIF89a");
    PutWord(out, width);
    PutWord(out, height);
    out += std::string("\x91\x00\x00", 3);   // a global table of four colours
    out += std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    return out;
}

inline std::string MakeGif(int width, int height, const std::vector<GifFrameSpec>& frames)
{
    std::string out = GifHeader(width, height);
    for (const GifFrameSpec& f : frames) {
        if (f.control)
            out += GifControlBlock(f.delay, f.disposal);
        out += GifImage(f);
    }
    out.push_back('\x3B');
    return out;
}

} // namespace brl::test
