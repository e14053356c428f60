// The picture control offscreen: frames painted with their disposals, stills, broken data,
// stopping and unloading, the built-in pictures and the main window's closing flag.
#include "controls/control_env.h"
#include "controls/ui/picture_ex.h"
#include "controls/ui/ui_support.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/controls/gif_builder.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace brl::test;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

QByteArray Bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The off-screen image as each frame was shown, in order.
struct FrameRecorder {
    explicit FrameRecorder(CPictureEx& picture)
    {
        QObject::connect(&picture, &CPictureEx::frameShown, &picture, [this, &picture](int index) {
            indexes.push_back(index);
            images.push_back(picture.OffscreenImage().copy());
        });
    }
    std::vector<int> indexes;
    std::vector<QImage> images;
};

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).toRgb();
}

TEST(PictureExTest, ThreeFramesArePaintedWithTheirDisposalsAndRepeat)
{
    // A red screen, green on the right half cleared again (disposal 2), then blue in the middle.
    const std::string gif = MakeGif(6, 4, {{0, 0, 6, 4, kGifRed, true, 5, 0},
                                           {3, 0, 3, 4, kGifGreen, true, 5, 2},
                                           {1, 1, 2, 2, kGifBlue, true, 5, 0}});
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    EXPECT_TRUE(picture.IsGIF());
    EXPECT_EQ(picture.GetFrameCount(), 3);
    EXPECT_EQ(picture.GetSize(), QSize(6, 4));
    EXPECT_EQ(picture.size(), QSize(6, 4));
    const QColor background = brl::ToQColor(picture.GetBkColor());

    FrameRecorder frames(picture);
    picture.show();
    EXPECT_FALSE(picture.Draw());   // an animation answers false, as it always did
    EXPECT_TRUE(picture.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return frames.images.size() >= 4; }));
    picture.Stop();
    EXPECT_FALSE(picture.IsPlaying());

    EXPECT_EQ(frames.indexes, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(At(frames.images[0], 4, 1), kRed);
    EXPECT_EQ(At(frames.images[1], 4, 1), kGreen);
    EXPECT_EQ(At(frames.images[1], 1, 1), kRed);
    EXPECT_EQ(At(frames.images[2], 4, 1), background);   // frame 1's rectangle was cleared
    EXPECT_EQ(At(frames.images[2], 1, 1), kBlue);
    EXPECT_EQ(At(frames.images[2], 0, 0), kRed);
    // After the last frame the picture starts again from the background.
    EXPECT_EQ(At(frames.images[3], 1, 1), kRed);
    EXPECT_EQ(At(frames.images[3], 4, 1), kRed);
    // What is painted on the screen is the off-screen image.
    EXPECT_EQ(picture.grab().toImage().pixelColor(1, 1).toRgb(), At(picture.OffscreenImage(), 1, 1));
}

TEST(PictureExTest, DisposalThreeRestoresTheAreaUnderItsFrame)
{
    const std::string gif = MakeGif(6, 4, {{0, 0, 6, 4, kGifRed, true, 5, 0},
                                           {1, 1, 2, 2, kGifBlue, true, 5, 3},
                                           {4, 0, 2, 2, kGifGreen, true, 5, 0}});
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    FrameRecorder frames(picture);
    picture.Draw();
    ASSERT_TRUE(WaitFor([&] { return frames.images.size() >= 3; }));
    picture.Stop();
    EXPECT_EQ(At(frames.images[1], 1, 1), kBlue);
    EXPECT_EQ(At(frames.images[2], 1, 1), kRed);
    EXPECT_EQ(At(frames.images[2], 5, 1), kGreen);
}

TEST(PictureExTest, FrameOutsideTheScreenIsClipped)
{
    const std::string gif = MakeGif(4, 4, {{0, 0, 4, 4, kGifRed, true, 5, 0}, {2, 2, 6, 6, kGifBlue, true, 5, 0}});
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    FrameRecorder frames(picture);
    picture.Draw();
    ASSERT_TRUE(WaitFor([&] { return frames.images.size() >= 2; }));
    picture.Stop();
    EXPECT_EQ(frames.images[1].size(), QSize(4, 4));
    EXPECT_EQ(At(frames.images[1], 3, 3), kBlue);
    EXPECT_EQ(At(frames.images[1], 1, 1), kRed);
}

TEST(PictureExTest, OneFrameGifAndOtherFormatsAreStills)
{
    QImage png(3, 2, QImage::Format_RGB32);
    png.fill(kGreen);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");

    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
        QColor colour;
    };
    const Case cases[] = {
        {"one-frame-gif", Bytes(MakeGif(5, 3, {{0, 0, 5, 3, kGifBlue}})), QSize(5, 3), kBlue},
        {"png", pngBytes, QSize(3, 2), kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureEx picture;
        ASSERT_TRUE(picture.Load(c.data));
        EXPECT_EQ(picture.GetFrameCount(), 0);
        EXPECT_TRUE(picture.Draw());
        EXPECT_FALSE(picture.IsPlaying());
        EXPECT_EQ(picture.GetSize(), c.size);
        EXPECT_EQ(At(picture.OffscreenImage(), 1, 1), c.colour);
    }

    // A PNG named .gif is read by what it is.
    TempHome home;
    const std::string path = brl::JoinPath(home.Root(), "named.gif");
    ASSERT_TRUE(brl::WriteFileAtomic(path, std::string_view(pngBytes.constData(), pngBytes.size())));
    CPictureEx picture;
    EXPECT_TRUE(picture.LoadFromFile(path));
    EXPECT_FALSE(picture.IsGIF());
}

TEST(PictureExTest, BrokenDataIsRefusedAndLeavesTheControlEmpty)
{
    const std::string good = MakeGif(4, 4, {{0, 0, 4, 4, kGifRed}, {0, 0, 2, 2, kGifBlue}});
    std::string otherVersion = good;
    otherVersion[4] = '8';
    otherVersion[5] = '8';
    std::string huge = good;
    huge[8] = '\x01';
    huge[9] = '\x20';   // 8193 high
    const std::string noFrames = GifHeader(4, 4) + "\x21\xFE\x01x\x00\x3B";
    const std::string pastTheEnd = GifHeader(4, 4) + GifImage({0, 0, 4, 4, kGifRed}).substr(0, 12);
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header-only", good.substr(0, 6)},
        {"table-cut-short", good.substr(0, 20)},
        {"no-frames", noFrames},
        {"block-past-the-end", pastTheEnd},
        {"screen-too-large", huge},
        {"other-gif-version-to-the-decoder", otherVersion},
        {"garbage", "not a picture at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureEx picture;
        ASSERT_TRUE(picture.Load(Bytes(good)));
        EXPECT_FALSE(picture.Load(Bytes(c.data)));
        EXPECT_FALSE(picture.Draw());
        EXPECT_FALSE(picture.IsPlaying());
        EXPECT_EQ(picture.GetSize(), QSize(0, 0));
        EXPECT_EQ(picture.GetFrameCount(), 0);
        EXPECT_EQ(picture.GetBkColor(), 0xFFFFFFu);
    }

    CPictureEx picture;
    EXPECT_FALSE(picture.LoadFromFile("/nonexistent/folder/picture.gif"));
    EXPECT_FALSE(picture.LoadFromResource(12345));
}

TEST(PictureExTest, ManyFramesAndACorruptFrame)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(Bytes(MakeGif(1, 1, std::vector<GifFrameSpec>(10000, GifFrameSpec{})))));
    EXPECT_EQ(picture.GetFrameCount(), 10000);

    // The middle frame's image data is no LZW stream: it is left out of the animation.
    std::string corrupt = GifImage({0, 0, 2, 2, kGifGreen});
    corrupt[10] = '\x0F';   // code size 15
    const std::string gif = GifHeader(2, 2) + GifControlBlock(5, 0) + GifImage({0, 0, 2, 2, kGifRed}) +
                            GifControlBlock(5, 0) + corrupt + GifControlBlock(5, 0) +
                            GifImage({0, 0, 2, 2, kGifBlue}) + "\x3B";
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    EXPECT_EQ(picture.GetFrameCount(), 2);

    // Of two frames only the second decodes: it is shown as a still.
    const std::string oneLeft = GifHeader(2, 2) + GifControlBlock(5, 0) + corrupt + GifControlBlock(5, 0) +
                                GifImage({1, 1, 1, 1, kGifBlue}) + "\x3B";
    ASSERT_TRUE(picture.Load(Bytes(oneLeft)));
    EXPECT_EQ(picture.GetFrameCount(), 0);
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(At(picture.OffscreenImage(), 1, 1), kBlue);

    // Frames that together would take more memory than an animation may have: the later
    // ones are left out. Their pixel data is short; the decoder fills the rest.
    std::string big = GifHeader(4096, 4096);
    for (int i = 0; i < 3; ++i)
        big += GifControlBlock(5, 0) + GifImage({0, 0, 2, 1, kGifRed}).replace(5, 4, "\x00\x10\x00\x10", 4);
    big += "\x3B";
    ASSERT_TRUE(picture.Load(Bytes(big)));
    EXPECT_EQ(picture.GetFrameCount(), 2);
}

// The corpus of broken files: each loads as what it says or is refused, never harming the
// control. Files without an entry (later finds) only have to pass without harm.
TEST(PictureExTest, CorpusOfBrokenFiles)
{
    struct Expect {
        bool loads;
        int frames;
    };
    const std::map<std::string, Expect> expected = {
        {"corrupt_middle_frame.gif", {true, 2}},   {"frame_outside_screen.gif", {true, 2}},
        {"header_only.gif", {false, 0}},           {"no_frames.gif", {false, 0}},
        {"png_named_gif.gif", {true, 0}},          {"screen_too_large.gif", {false, 0}},
        {"sub_block_past_end.gif", {false, 0}},    {"table_cut_short.gif", {false, 0}},
        {"truncated_in_frame.gif", {true, 0}},     {"unknown_block_mid_stream.gif", {true, 0}},
        {"zero_size_screen.gif", {false, 0}},
    };
    const std::string folder = brl::JoinPath(TestDataDir(), "gif");
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(folder, names));
    ASSERT_GE(names.size(), expected.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CPictureEx picture;
        const bool loaded = picture.LoadFromFile(brl::JoinPath(folder, name));
        if (loaded) {
            picture.Draw();
            picture.Stop();
        } else {
            EXPECT_EQ(picture.GetSize(), QSize(0, 0));
        }
        if (const auto it = expected.find(name); it != expected.end()) {
            EXPECT_EQ(loaded, it->second.loads);
            EXPECT_EQ(picture.GetFrameCount(), it->second.frames);
        }
    }
}

// Waits until a timer of four frame delays (of 50 ms), started now, has fired. The event
// loop runs due timers in the order they are due, so a frame timer still armed would have
// fired before it, however slow the machine.
void WaitPastFrameDelays()
{
    bool fired = false;
    QTimer::singleShot(200, Qt::PreciseTimer, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
}

TEST(PictureExTest, StopAndUnloadLeaveNothingPlaying)
{
    const std::string gif = MakeGif(2, 2, {{0, 0, 2, 2, kGifRed, true, 5}, {0, 0, 2, 2, kGifBlue, true, 5}});
    CPictureEx picture;
    picture.Stop();   // not playing: nothing to wait for
    EXPECT_FALSE(picture.IsPlaying());
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    QSignalSpy shown(&picture, &CPictureEx::frameShown);

    // Stopped from inside a frame: the next frame never comes.
    const QMetaObject::Connection stopper =
        QObject::connect(&picture, &CPictureEx::frameShown, &picture, [&](int index) {
            if (index == 1)
                picture.Stop();
        });
    picture.Draw();
    ASSERT_TRUE(WaitFor([&] { return shown.count() >= 2; }));
    EXPECT_FALSE(picture.IsPlaying());
    WaitPastFrameDelays();
    EXPECT_EQ(shown.count(), 2);
    QObject::disconnect(stopper);

    // Draw resumes; a new Load stops the running animation first.
    picture.Draw();
    EXPECT_TRUE(picture.IsPlaying());
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    EXPECT_FALSE(picture.IsPlaying());
    const int before = shown.count();
    picture.Draw();
    picture.UnLoad();
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_TRUE(picture.OffscreenImage().isNull());
    WaitPastFrameDelays();
    EXPECT_EQ(shown.count(), before + 1);   // only the frame Draw itself painted
}

TEST(PictureExTest, BuiltInPicturesAreAnimations)
{
    for (int id : {299, 568, 570}) {
        SCOPED_TRACE(id);
        CPictureEx picture;
        ASSERT_TRUE(picture.LoadFromResource(id));
        EXPECT_TRUE(picture.IsGIF());
        EXPECT_GE(picture.GetFrameCount(), 8);
    }
}

TEST(PictureExTest, TheMainWindowClosingStopsPlaying)
{
    std::atomic<int> closing{0};
    brl::SetMainClosingFlag(&closing);
    // The second frame has no graphic control: it would wait until stopped.
    const std::string gif = MakeGif(2, 2, {{0, 0, 2, 2, kGifRed, true, 5}, {0, 0, 2, 2, kGifBlue, false}});
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(Bytes(gif)));
    QSignalSpy shown(&picture, &CPictureEx::frameShown);
    picture.Draw();
    ASSERT_TRUE(WaitFor([&] { return shown.count() >= 2; }));
    EXPECT_TRUE(picture.IsPlaying());
    closing = 1;
    EXPECT_TRUE(WaitFor([&] { return !picture.IsPlaying(); }));
    brl::SetMainClosingFlag(nullptr);
}

} // namespace
