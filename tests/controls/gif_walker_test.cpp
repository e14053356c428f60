// The GIF block walk: block kinds and lengths, refused headers, frame counts on good and
// broken data, and the exact bytes of each frame cut out.
#include "controls/gif_walker.h"
#include "tests/controls/gif_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace brl;
using namespace brl::test;

// Builds a string from byte values. The cast keeps values above 0x7F and zero bytes alike, where a
// plain string literal would end at its first zero.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(GifWalkerTest, BlockKindsAndLengths)
{
    struct Case {
        const char* name;
        std::string block;
        GifBlockKind kind;
        std::size_t length;
    };
    // Three bytes of introducer, label and size, 11 of name, then a sub-block of 3 with its length
    // byte and the terminator: 3 + 11 + 5 = 19.
    const std::string app = Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0});
    const std::string image = GifImage({0, 0, 2, 1, kGifRed});
    // The packed byte 0x80 announces a local table of two entries, which is 6 bytes between the
    // 10-byte descriptor and the image data, 20 bytes in all.
    const std::string localTable = Bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80}) + std::string(6, '\0') +
                                   Bytes({2, 1, 0x44, 0});
    // Length 0 means the block can't be stepped over. A block that runs past the data still
    // reports its kind, while an unknown label or lead byte reports Unrecognised. The local table
    // cut at 13 bytes ends after 3 of its 6 table bytes.
    const Case cases[] = {
        {"application", app, GifBlockKind::Application, 19},
        {"comment", Bytes({0x21, 0xFE, 2, 'h', 'i', 1, '!', 0}), GifBlockKind::Comment, 8},
        {"graphic-control", GifControlBlock(7, 2), GifBlockKind::GraphicControl, 8},
        {"plain-text", Bytes({0x21, 0x01, 12}) + std::string(12, '\x01') + Bytes({1, 'A', 0}), GifBlockKind::PlainText, 18},
        {"image", image, GifBlockKind::Image, image.size()},
        {"image-with-local-table", localTable, GifBlockKind::Image, localTable.size()},
        {"trailer", Bytes({0x3B}), GifBlockKind::Trailer, 1},
        {"unknown-extension", Bytes({0x21, 0x02, 0}), GifBlockKind::Unrecognised, 0},
        {"unknown-byte", Bytes({0x00, 0x3B}), GifBlockKind::Unrecognised, 0},
        {"comment-without-terminator", Bytes({0x21, 0xFE, 2, 'h', 'i'}), GifBlockKind::Comment, 0},
        {"sub-block-past-the-end", Bytes({0x21, 0xFE, 200, 'h', 0}), GifBlockKind::Comment, 0},
        {"graphic-control-cut-short", GifControlBlock(7, 2).substr(0, 7), GifBlockKind::GraphicControl, 0},
        {"image-descriptor-cut-short", image.substr(0, 6), GifBlockKind::Image, 0},
        {"local-table-cut-short", localTable.substr(0, 13), GifBlockKind::Image, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block stands after other bytes, as it does inside a file.
        const std::string data = "xyz" + c.block;
        // Offset 3 skips "xyz". The length counts from the block's start, not from the start of
        // the data.
        const GifBlock block = ReadGifBlock(data, 3);
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.length, c.length);
    }
    // An offset equal to the size leaves nothing to read and must give length 0 rather than a read
    // past the end.
    EXPECT_EQ(ReadGifBlock("abc", 3).length, 0u);
}

TEST(GifWalkerTest, HeaderIsFoundWholeOrRefused)
{
    const std::string gif = MakeGif(4, 3, {{}});
    const std::optional<GifLayout> layout = ReadGifLayout(gif);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->screen.width, 4);
    EXPECT_EQ(layout->screen.height, 3);
    EXPECT_TRUE(layout->screen.GlobalTableFlag());
    EXPECT_EQ(layout->screen.TableEntries(), 4);
    EXPECT_EQ(layout->globalTableSize, 12u);
    // Signature and screen descriptor take 13 bytes and the table of four colours 12, so blocks
    // start at 25. The tests below pass that 25 to CountGifFrames.
    EXPECT_EQ(layout->firstBlock, 25u);

    std::string big = gif;
    // The width is stored low byte first at offsets 6 and 7, so 0x01 and 0x10 read as 0x1001.
    big[6] = '\x01';
    big[7] = '\x10';   // 4097 wide
    std::string notGif = gif;
    notGif[4] = '8';
    notGif[5] = '8';   // "GIF88a"
    std::string noTable = gif.substr(0, 13) + "\x3B";
    // Clearing the packed byte drops the global table flag, so a header of 13 bytes is whole
    // without any table.
    noTable[10] = 0;
    EXPECT_TRUE(ReadGifLayout(noTable));
    // The cuts fall inside the signature, one byte short of the 13-byte header, and one byte short
    // of the colour table's end at 25.
    for (const std::string& refused : {gif.substr(0, 5), gif.substr(0, 12), gif.substr(0, 24), big, notGif}) {
        SCOPED_TRACE(refused.size());
        EXPECT_FALSE(ReadGifLayout(refused));
    }
    std::string side = gif;
    side[6] = '\x00';
    side[7] = '\x10';   // exactly 4096 is allowed
    EXPECT_TRUE(ReadGifLayout(side));
}

TEST(GifWalkerTest, FramesCountedAsTheWalkFindsThem)
{
    const std::string header = GifHeader(8, 8);
    const std::string app = Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0});
    const std::string comment = Bytes({0x21, 0xFE, 1, 'c', 0});
    const std::string gce = GifControlBlock(10, 0);
    const std::string image = GifImage({0, 0, 2, 2, kGifBlue});
    struct Case {
        const char* name;
        std::string blocks;
        int frames;
    };
    // Images are what counts: two controls before one image make one frame, and a control with no
    // image makes none. The walk ends at the first block it can't measure, so the image after the
    // unknown label 0x77 is lost, but the frames before it stay. A missing trailer costs nothing.
    const Case cases[] = {
        {"three-controlled-frames", gce + image + gce + image + gce + image + "\x3B", 3},
        {"images-alone", image + image + "\x3B", 2},
        {"extensions-skipped", app + comment + gce + comment + image + comment + "\x3B", 1},
        {"two-controls-one-image", gce + gce + image + "\x3B", 1},
        {"control-without-image", gce + "\x3B", 0},
        {"no-frame", app + "\x3B", 0},
        {"unrecognised-block-stops", image + Bytes({0x21, 0x77, 0}) + image + "\x3B", 1},
        {"block-past-the-end-stops", image + image.substr(0, image.size() - 2), 1},
        {"no-trailer", image + image, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = header + c.blocks;
        EXPECT_EQ(CountGifFrames(data, 25), c.frames);
        // Counting and cutting must agree on the same data, broken or not.
        EXPECT_EQ(CutGifFrames(data, *ReadGifLayout(data)).size(), static_cast<std::size_t>(c.frames));
    }
}

TEST(GifWalkerTest, FramesAreCutOutByteExact)
{
    const std::string header = GifHeader(8, 6);
    const std::string app = Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0});
    const std::string comment = Bytes({0x21, 0xFE, 1, 'c', 0});
    const std::string gce = GifControlBlock(25, 3);
    const std::string first = GifImage({1, 2, 3, 4, kGifGreen});
    const std::string second = GifImage({0, 0, 8, 6, kGifRed});
    const std::string data = header + app + gce + comment + first + comment + second + "\x3B";

    const std::vector<GifFrame> frames = CutGifFrames(data, *ReadGifLayout(data));
    ASSERT_EQ(frames.size(), 2u);
    // A cut frame is a complete GIF: the shared header, everything from its control block through
    // its image, and a new trailer. The comment between control and image stays in, while the
    // application block ahead of the control is left out.
    EXPECT_EQ(frames[0].bytes, header + gce + comment + first + "\x3B");
    EXPECT_EQ(frames[0].delay, 25);
    EXPECT_EQ(frames[0].disposal, 3);
    EXPECT_EQ((std::vector<int>{frames[0].left, frames[0].top, frames[0].width, frames[0].height}),
              (std::vector<int>{1, 2, 3, 4}));
    // The comment between the frames is skipped; a frame without a control waits until stopped.
    EXPECT_EQ(frames[1].bytes, header + second + "\x3B");
    // Without a control block the delay is -1, which GifFrameWaitMs passes through unchanged, and
    // the disposal is 0.
    EXPECT_EQ(frames[1].delay, -1);
    EXPECT_EQ(frames[1].disposal, 0);
    EXPECT_EQ(frames[1].width, 8);

    // Standing alone, the first frame is a 3 x 4 screen with its image at the origin.
    std::string alone = frames[0].bytes;
    // Bytes 6 to 9 hold the screen's width and height, two bytes each, low byte first.
    alone.replace(6, 4, Bytes({3, 0, 4, 0}));
    // pictureOffset points at the image separator, here 25 + 8 + 5 = 38 after header, control and
    // comment. One byte further on come left and top, two bytes each, which become zero.
    alone.replace(frames[0].pictureOffset + 1, 4, Bytes({0, 0, 0, 0}));
    EXPECT_EQ(frames[0].bytes.substr(frames[0].pictureOffset, 5), first.substr(0, 5));
    EXPECT_EQ(GifFrameAtOrigin(frames[0]), alone);
}

TEST(GifWalkerTest, TenThousandFramesAreWalkedWhole)
{
    // Each default frame takes 23 bytes, 8 of control and 15 of image, so the data is about 230
    // KB. Every frame must be found, with no cap on their number.
    std::vector<GifFrameSpec> specs(10000, GifFrameSpec{});
    const std::string data = MakeGif(1, 1, specs);
    EXPECT_EQ(CountGifFrames(data, 25), 10000);
    EXPECT_EQ(CutGifFrames(data, *ReadGifLayout(data)).size(), 10000u);
}

TEST(GifWalkerTest, FieldsOfThePackedBytes)
{
    // The value is 0x0B: disposal sits from bit 2 upwards, user input in bit 1 and transparency in
    // bit 0.
    const GifGraphicControl control{static_cast<std::uint8_t>((2 << 2) | 0x02 | 0x01)};
    EXPECT_EQ(control.Disposal(), 2);
    EXPECT_TRUE(control.UserInput());
    EXPECT_TRUE(control.Transparency());
    // 0xF2 is 1111 0010 in binary: table flag set, resolution bits 7 read as 8, sort flag clear,
    // and size bits 2 giving 2^(2+1) = 8 entries.
    const GifLogicalScreen screen{0, 0, 0xF2, 0, 0};
    EXPECT_TRUE(screen.GlobalTableFlag());
    EXPECT_EQ(screen.ColorResolution(), 8);
    EXPECT_FALSE(screen.SortFlag());
    EXPECT_EQ(screen.TableEntries(), 8);
    // 0xE1 sets the three top flags, and its size bits 1 give 2^(1+1) = 4 entries.
    const GifImageDescriptor image{0, 0, 0, 0, 0xE1};
    EXPECT_TRUE(image.LocalTableFlag());
    EXPECT_TRUE(image.Interlace());
    EXPECT_TRUE(image.SortFlag());
    EXPECT_EQ(image.TableEntries(), 4);
}

TEST(GifWalkerTest, FrameWaits)
{
    // Delays are hundredths of a second, so 5 becomes 50 ms. Anything from 0 to 4 is raised to 100
    // ms, which makes a delay of 4 wait longer than one of 5.
    const std::pair<int, long long> cases[] = {{0, 100}, {4, 100}, {5, 50}, {10, 100}, {65535, 655350}, {-1, -1}};
    for (const auto& [delay, ms] : cases)
        EXPECT_EQ(GifFrameWaitMs(delay), ms) << delay;
}

} // namespace
