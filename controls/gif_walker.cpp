// GIF block walk: every length is checked against the end of the data before a block is
// skipped, so broken or hostile data ends the walk instead of reading past it.
#include "controls/gif_walker.h"

namespace brl {

namespace {

// Walks GIF data block by block and cuts each frame out as a small GIF of its own. ReadGifLayout
// checks the header and finds the first block, ReadGifBlock measures one block, and NextFrame
// joins blocks into the span of one frame for CountGifFrames and CutGifFrames. A length of 0 is
// the shared sign for a cut-off or unknown block, and it ends the walk with the frames found so
// far.
constexpr std::size_t kHeaderSize = 6;
// Six signature bytes and the seven of the logical screen descriptor.
constexpr std::size_t kScreenDescriptorEnd = 13;

// Does no bounds check; the caller must know that `pos` lies inside the data. The cast keeps bytes
// from 0x80 up from turning negative.
int Byte(std::string_view data, std::size_t pos)
{
    return static_cast<unsigned char>(data[pos]);
}

// Low byte first, as GIF stores its numbers: 0x40 0x01 is 320.
int Word(std::string_view data, std::size_t pos)
{
    return Byte(data, pos) | (Byte(data, pos + 1) << 8);
}

// Bytes of a run of sub-blocks from `pos` through its zero terminator; 0 when it does not
// end inside the data.
std::size_t SubBlocksLength(std::string_view data, std::size_t pos)
{
    // For the bytes 02 xx xx 00 the walk jumps from 0 to 3, finds the terminator there and returns
    // 4. A size that leads past the end stops the loop and gives 0.
    const std::size_t start = pos;
    while (pos < data.size()) {
        const std::size_t size = static_cast<std::size_t>(Byte(data, pos));
        if (size == 0)
            return pos + 1 - start;
        pos += 1 + size;
    }
    return 0;
}

// A block of `fixed` bytes followed by sub-blocks; 0 when any of it runs past the end.
std::size_t FixedAndSubBlocks(std::string_view data, std::size_t pos, std::size_t fixed)
{
    // Compared by subtraction so that no sum can overflow; `pos` must not be greater than the data
    // size.
    if (fixed > data.size() - pos)
        return 0;
    const std::size_t sub = SubBlocksLength(data, pos + fixed);
    // The 0 has to be passed on by itself; adding `fixed` would make a cut-off block look
    // complete.
    return sub == 0 ? 0 : fixed + sub;
}

// Where the next frame's blocks lie: from `start` (its first block, a graphic control
// extension or the picture block itself) to `end` (just after its image or plain-text
// block); `control` is the graphic control extension's offset, or npos.
struct FrameSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t control = std::string_view::npos;
    std::size_t picture = 0;
};

// Gives the next frame and leaves `pos` just after it, ready for the next call. A graphic control
// extension with no picture after it makes no frame.
std::optional<FrameSpan> NextFrame(std::string_view data, std::size_t& pos)
{
    FrameSpan span;
    bool started = false;
    while (true) {
        const GifBlock block = ReadGifBlock(data, pos);
        // Length is tested as well as kind, since a cut-off block still carries its kind. Past
        // this line each block has a length above 0, so the walk moves forward and must end.
        if (block.length == 0 || block.kind == GifBlockKind::Trailer)
            return std::nullopt;
        switch (block.kind) {
        case GifBlockKind::GraphicControl:
            // The first graphic control opens the span; a later one before the picture stays
            // inside it but is not recorded.
            if (!started) {
                span.start = pos;
                span.control = pos;
                started = true;
            }
            break;
        case GifBlockKind::Image:
        case GifBlockKind::PlainText:
            if (!started)
                span.start = pos;
            span.picture = pos;
            pos += block.length;
            span.end = pos;
            return span;
        default:   // application and comment extensions
            // Skipped before the span has started, and so left out of the frame; between the
            // control and the picture they are kept within it.
            break;
        }
        pos += block.length;
    }
}

} // namespace

bool HasGifSignature(std::string_view data)
{
    return data.size() >= kHeaderSize && (data.substr(0, 6) == "GIF87a" || data.substr(0, 6) == "GIF89a");
}

// Tells the kind and full length of the block at `pos`. Check the length first: a block that runs
// past the end keeps its kind but has length 0.
GifBlock ReadGifBlock(std::string_view data, std::size_t pos)
{
    GifBlock block;
    if (pos >= data.size())
        return block;
    const int first = Byte(data, pos);
    std::size_t length = 0;
    if (first == 0x3B) {
        block.kind = GifBlockKind::Trailer;
        length = 1;
    } else if (first == 0x2C) {
        block.kind = GifBlockKind::Image;
        constexpr std::size_t kDescriptor = 10;
        if (kDescriptor <= data.size() - pos) {
            const int packed = Byte(data, pos + 9);
            // The low three bits n stand for 2^(n+1) colours of three bytes each: packed 0x81
            // gives 4 colours, 12 bytes.
            const std::size_t table = (packed & 0x80) ? 3u * (1u << ((packed & 0x07) + 1)) : 0u;
            // The descriptor, the local colour table and the LZW code size byte.
            length = FixedAndSubBlocks(data, pos, kDescriptor + table + 1);
        }
    } else if (first == 0x21 && pos + 1 < data.size()) {
        switch (Byte(data, pos + 1)) {
        case 0xFF:
            block.kind = GifBlockKind::Application;
            // Introducer, label, size byte and the 11 bytes of application identifier and code.
            length = FixedAndSubBlocks(data, pos, 14);
            break;
        case 0xFE:
            block.kind = GifBlockKind::Comment;
            length = FixedAndSubBlocks(data, pos, 2);
            break;
        case 0xF9:
            block.kind = GifBlockKind::GraphicControl;
            // This extension has a fixed size with its terminator included, so there are no
            // sub-blocks to walk.
            length = data.size() - pos >= 8 ? 8 : 0;
            break;
        case 0x01:
            block.kind = GifBlockKind::PlainText;
            // Introducer, label, size byte and 12 bytes of grid and colour settings; the text
            // follows in sub-blocks.
            length = FixedAndSubBlocks(data, pos, 15);
            break;
        default:
            break;
        }
    }
    block.length = length;
    return block;
}

std::optional<GifLayout> ReadGifLayout(std::string_view data)
{
    if (!HasGifSignature(data) || data.size() < kScreenDescriptorEnd)
        return std::nullopt;
    GifLayout layout;
    GifLogicalScreen& screen = layout.screen;
    screen.width = Word(data, 6);
    screen.height = Word(data, 8);
    screen.packed = static_cast<std::uint8_t>(Byte(data, 10));
    screen.backgroundIndex = static_cast<std::uint8_t>(Byte(data, 11));
    screen.aspect = static_cast<std::uint8_t>(Byte(data, 12));
    if (screen.width > kMaxGifScreenSide || screen.height > kMaxGifScreenSide)
        return std::nullopt;
    layout.globalTableSize = screen.GlobalTableFlag() ? 3u * static_cast<std::size_t>(screen.TableEntries()) : 0u;
    layout.firstBlock = kScreenDescriptorEnd + layout.globalTableSize;
    // Data ending exactly after the colour table still has a layout, just no frames.
    if (data.size() < layout.firstBlock)
        return std::nullopt;
    return layout;
}

int CountGifFrames(std::string_view data, std::size_t firstBlock)
{
    int count = 0;
    std::size_t pos = firstBlock;
    while (NextFrame(data, pos))
        ++count;
    return count;
}

std::vector<GifFrame> CutGifFrames(std::string_view data, const GifLayout& layout)
{
    std::vector<GifFrame> frames;
    std::size_t pos = layout.firstBlock;
    while (const std::optional<FrameSpan> span = NextFrame(data, pos)) {
        GifFrame frame;
        // Without a graphic control the disposal and delay keep their defaults.
        if (span->control != std::string_view::npos) {
            const std::size_t c = span->control;
            // Disposal sits in bits 2 to 4 of the packed byte: 0x09 gives 2.
            frame.disposal = (Byte(data, c + 3) >> 2) & 0x07;
            frame.delay = Word(data, c + 4);
        }
        // Only an image descriptor holds a position and size at these offsets; a plain-text frame
        // keeps the defaults.
        if (Byte(data, span->picture) == 0x2C) {
            frame.left = Word(data, span->picture + 1);
            frame.top = Word(data, span->picture + 3);
            frame.width = Word(data, span->picture + 5);
            frame.height = Word(data, span->picture + 7);
        }
        frame.bytes.reserve(layout.firstBlock + (span->end - span->start) + 1);
        frame.bytes.append(data.substr(0, layout.firstBlock));
        // Must be taken before the span is appended, while the size is still that of the header
        // and global table. With 781 such bytes and an 8-byte graphic control before the image, it
        // is 789.
        frame.pictureOffset = frame.bytes.size() + (span->picture - span->start);
        frame.bytes.append(data.substr(span->start, span->end - span->start));
        // The trailer completes the piece, so that it can be read as a GIF by itself.
        frame.bytes.push_back('\x3B');
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Works on a copy in which the logical screen shrinks to the frame's own size and the image moves
// to its top left corner. It needs a frame as CutGifFrames makes it, with pictureOffset matching
// the bytes.
std::string GifFrameAtOrigin(const GifFrame& frame)
{
    std::string out = frame.bytes;
    auto put = [&out](std::size_t pos, int value) {
        out[pos] = static_cast<char>(value & 0xFF);
        out[pos + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    put(6, frame.width);
    put(8, frame.height);
    if (static_cast<unsigned char>(out[frame.pictureOffset]) == 0x2C) {
        put(frame.pictureOffset + 1, 0);
        put(frame.pictureOffset + 3, 0);
    }
    return out;
}

long long GifFrameWaitMs(int delay)
{
    if (delay < 0)
        return -1;
    // The delay is in hundredths of a second. Delays of 0 to 4 become 100 ms, while 5 gives 50 ms;
    // a negative delay gives -1.
    return delay > 4 ? delay * 10LL : 100;
}

} // namespace brl
