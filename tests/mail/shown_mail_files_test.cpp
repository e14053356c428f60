// The files of the mails a pane showed: the pane holds those of the page shown (and of the one
// on its way), a reading that ends after the pane moved on takes its own with it, and what the
// user opened outlives the pane until the end of the run.
#include "mail/shown_mail_files.h"

#include "core/file_helpers.h"
#include "mail/view_folders.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brl {
namespace {

// A view folder holding one file, as a reading of a mail with a file leaves it.
std::string FolderWithFile(const std::string& name)
{
    const std::string folder = ReserveViewFolder();
    EXPECT_TRUE(MakeReservedViewFolder(folder));
    EXPECT_TRUE(WriteFileAtomic(JoinPath(folder, name), name));
    return folder;
}

TEST(ShownMailFilesTest, TheShowingsOfThePaneGoAsItMovesOnAndWhatWasOpenedStaysForTheRun)
{
    test::TempHome home;
    SetDataFolderPath(home.DataHome());
    std::string opened, last, late;
    {
        std::optional<ShownMailFiles> shown(std::in_place);
        // One mail shown three times: the page shown and the one on its way keep their files.
        std::vector<std::string> showings;
        for (int i = 0; i < 3; ++i) {
            showings.push_back(FolderWithFile("report.xlsx"));
            shown->Keep({showings.back()}, shown->Generation());
        }
        EXPECT_FALSE(PathExists(showings[0]));
        EXPECT_TRUE(FileExists(JoinPath(showings[1], "report.xlsx")));
        EXPECT_TRUE(FileExists(JoinPath(showings[2], "report.xlsx")));

        // The user opened a file of the page shown; the pane moves on while a reading of the
        // mail before is still under way.
        opened = JoinPath(showings[2], "report.xlsx");
        KeepOpenedFile(opened);
        const unsigned before = shown->Generation();
        shown->RemoveAll();
        EXPECT_FALSE(PathExists(showings[1]));
        EXPECT_TRUE(FileExists(opened));
        late = FolderWithFile("late.txt");
        shown->Keep({late}, before);
        EXPECT_FALSE(PathExists(late));

        last = FolderWithFile("notes.txt");
        shown->Keep({last}, shown->Generation());
        shown.reset();
    }
    // The pane went: its shown mail's files with it, the opened file not.
    EXPECT_FALSE(PathExists(last));
    EXPECT_TRUE(FileExists(opened));
    RemoveKeptViewFolders();
    EXPECT_FALSE(PathExists(ParentPath(opened)));
    SetDataFolderPath("");
}

} // namespace
} // namespace brl
