// The block walk of GIF data for the animated picture: block kinds and lengths, the frame
// count, and each frame cut out as a one-frame GIF that an image decoder can read alone.
// It never decodes pixels and never reads past the data it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

enum class GifBlockKind : int {
    Unrecognised = 0,
    Application = 1,      // 0x21 0xFF
    Comment = 2,          // 0x21 0xFE
    GraphicControl = 3,   // 0x21 0xF9
    PlainText = 4,        // 0x21 0x01
    Image = 5,            // 0x2C
    Trailer = 6,          // 0x3B
};

struct GifBlock {
    GifBlockKind kind = GifBlockKind::Unrecognised;
    // Bytes of the whole block; 0 for an unrecognised block and for one that runs past the
    // end of the data (the walk stops at both).
    std::size_t length = 0;
};

// The kind and length of the block at `pos`.
GifBlock ReadGifBlock(std::string_view data, std::size_t pos);

// True when the data begins with "GIF87a" or "GIF89a".
bool HasGifSignature(std::string_view data);

// The logical screen descriptor with the fields of its packed byte.
struct GifLogicalScreen {
    int width = 0;
    int height = 0;
    std::uint8_t packed = 0;
    std::uint8_t backgroundIndex = 0;
    std::uint8_t aspect = 0;

    bool GlobalTableFlag() const { return (packed & 0x80) != 0; }
    int ColorResolution() const { return ((packed >> 4) & 0x07) + 1; }   // bits per primary
    bool SortFlag() const { return (packed & 0x08) != 0; }
    int TableEntries() const { return 1 << ((packed & 0x07) + 1); }
};

// The fields of a graphic control extension's packed byte.
struct GifGraphicControl {
    std::uint8_t packed = 0;
    int Disposal() const { return (packed >> 2) & 0x07; }
    bool UserInput() const { return (packed & 0x02) != 0; }
    bool Transparency() const { return (packed & 0x01) != 0; }
};

// An image descriptor: position, size and the fields of its packed byte.
struct GifImageDescriptor {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::uint8_t packed = 0;

    bool LocalTableFlag() const { return (packed & 0x80) != 0; }
    bool Interlace() const { return (packed & 0x40) != 0; }
    bool SortFlag() const { return (packed & 0x20) != 0; }
    int TableEntries() const { return 1 << ((packed & 0x07) + 1); }
};

// What the header of GIF data says, once it has been found whole.
struct GifLayout {
    GifLogicalScreen screen;
    std::size_t globalTableSize = 0;   // bytes, 0 without a table
    std::size_t firstBlock = 0;        // offset of the first block after the table
};

// Largest logical screen the picture makes an off-screen image for.
inline constexpr int kMaxGifScreenSide = 4096;

// The layout of data with a GIF signature; none when the header, the logical screen
// descriptor or the global colour table is cut short, or the screen is larger than
// kMaxGifScreenSide on a side.
std::optional<GifLayout> ReadGifLayout(std::string_view data);

// Frames from `firstBlock` on: a graphic control extension counts together with the image
// or plain-text block after it, an image or plain-text block alone counts as one;
// application and comment extensions are skipped; the trailer, an unrecognised block or
// a block running past the end stops the count.
int CountGifFrames(std::string_view data, std::size_t firstBlock);

// One frame cut out of the data.
struct GifFrame {
    // The first 13 bytes of the data, the global colour table, the frame's blocks (from its
    // graphic control extension, if any, through its image or plain-text block) and 0x3B.
    std::string bytes;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = -1;      // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;    // 0-7
    std::size_t pictureOffset = 0;   // where the image or plain-text block starts in `bytes`
};

// The frame as a GIF of its own size with the image at the origin, so that decoding it
// never makes an image of the whole logical screen for a small frame.
std::string GifFrameAtOrigin(const GifFrame& frame);

// Every frame in order, as the count above finds them.
std::vector<GifFrame> CutGifFrames(std::string_view data, const GifLayout& layout);

// How long a frame stays, in milliseconds: 100 for delays 0-4, delay x 10 above; a
// negative delay (no graphic control extension) waits until playing stops: -1.
long long GifFrameWaitMs(int delay);

} // namespace brl
