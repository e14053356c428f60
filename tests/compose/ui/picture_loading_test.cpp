// The picture palettes' files: what a picture folder offers, and what the worker that reads the
// pictures hands on to the window when a folder holds a broken, huge, empty or vanished file.
#include "compose/ui/emoji_image_pallet.h"

#include "compose/ui/palette_support.h"
#include "controls/ui/picture_ex.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"


#include <gtest/gtest.h>

#include <set>

namespace brl {
namespace {

// Reads a GIF that ships with the program, so the tests work on real picture bytes. The check is
// EXPECT because a fatal ASSERT can't be used in a function that returns a value; a failed read
// marks the test failed but still returns the string.
std::string ShippedPicture()
{
    std::string gif;
    EXPECT_TRUE(ReadWholeFile(JoinPath(ProgramFolder(), "Emoji/Image/1/p01.gif"), gif));
    return gif;
}

TEST(PictureFolder, OffersItsFirst150FilesByNameAndNothingWhenMissing)
{
    test::TempHome home;
    const std::string folder = JoinPath(home.Root(), "pictures");
    // The subfolder's name sorts before every "p" name, so listing it by mistake would push
    // p000.gif off the front.
    ASSERT_TRUE(CreateDirectories(JoinPath(folder, "a-folder")));
    const std::string gif = ShippedPicture();
    // Files are written from p199 down to p000, so creation order can't pass for name order. The
    // three padded digits make name order equal number order, and the first 150 of the 200 end at
    // p149.
    for (int i = 199; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.gif", i);
        ASSERT_TRUE(WriteFileAtomic(JoinPath(folder, name), gif));
    }
    const std::vector<std::string> files = CEmojiImage::ListPictures(folder);
    ASSERT_EQ(files.size(), 150u);
    EXPECT_EQ(files.front(), JoinPath(folder, "p000.gif"));
    EXPECT_EQ(files.back(), JoinPath(folder, "p149.gif"));
    for (const std::string& f : files)
        EXPECT_TRUE(FileExists(f)) << f;

    EXPECT_TRUE(CEmojiImage::ListPictures(JoinPath(home.Root(), "none")).empty());
}

TEST(PictureLoader, HandsOnReadableFilesOnlyAndTheWindowRefusesWhatIsNoPicture)
{
    test::TempHome home;
    const std::string gif = ShippedPicture();
    const std::string good = JoinPath(home.Root(), "good.gif");
    const std::string text = JoinPath(home.Root(), "notes.gif");
    const std::string huge = JoinPath(home.Root(), "huge.gif");
    const std::string empty = JoinPath(home.Root(), "empty.gif");
    ASSERT_TRUE(WriteFileAtomic(good, gif));
    ASSERT_TRUE(WriteFileAtomic(text, "this is no picture\r\n"));
    // A valid GIF start followed by kMaxPictureBytes zeros puts the file over the limit by the
    // GIF's own size, so only its length can be the reason to hold it back.
    ASSERT_TRUE(WriteFileAtomic(huge, gif + std::string(PictureFileLoader::kMaxPictureBytes, '\0')));
    ASSERT_TRUE(WriteFileAtomic(empty, ""));

    PictureFileLoader loader;
    std::set<int> handed;
    int shown = 0;
    bool finished = false;
    // Connected before Start, so the end of the work can't be missed.
    QObject::connect(&loader, &PictureFileLoader::finished, [&] { finished = true; });
    loader.Start({{0, good}, {1, text}, {2, huge}, {3, empty}, {4, JoinPath(home.Root(), "gone.gif")}},
                 [&](int index, const QByteArray& data) {
                     handed.insert(index);
                     CPictureEx picture;
                     if (picture.Load(data))
                         ++shown;
                 });
    ASSERT_TRUE(test::WaitFor([&] { return finished; }));
    EXPECT_FALSE(loader.IsRunning());
    // Index 1 is handed on because the loader judges no content: Load refuses the text, which is
    // why two files arrive and one is shown. Index 4 was never written.
    EXPECT_EQ(handed, (std::set<int>{0, 1}));
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace brl
