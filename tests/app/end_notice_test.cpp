// The words of an end nobody may have watched: kept where the configuration folder holds room
// for them (also on a full disk), and taken once by the next start.
#include "app/end_notice.h"

#include "platform/file_room.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/failing_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brl {
namespace {

TEST(EndNotice, WordsKeptAtTheEndAreTakenOnceByTheNextStartEvenFromAFullDisk)
{
    test::TempHome home;
    const std::string base = home.Root() + "/disks";
    ASSERT_TRUE(CreateDirectories(base));
    const std::string words = "設定の保存に失敗しました、環境を変えて起動してください\n/data/Ini.txt\n"_sj;
    std::string error;
    const std::vector<test::FolderFailure> results = test::ProbeFailingFolders(
        base,
        [&](const std::string& folder) {
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            const bool kept = KeepEndNotice(words + folder, {});
            // The disk's state for a file that held no room: a full one refuses it.
            const bool other = AppendInPlace(JoinPath(folder, "other.txt"), std::string(600, 'x'));
            const std::string taken = TakeEndNotice({});
            return std::string(kept ? "kept" : "lost") + (other ? " other" : "") + "|" + taken;
        },
        error,
        [&](const std::string& folder) {
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            EXPECT_EQ(TakeEndNotice({}), "");   // a start: nothing kept yet, room held
        });
    ASSERT_EQ(results.size(), 4u) << error;
    for (const test::FolderFailure& r : results) {
        SCOPED_TRACE(r.cause);
        if (r.cause == "full") {
            EXPECT_EQ(r.result, "kept|" + words + r.folder);
        }
        if (r.cause == "read-only") {
            EXPECT_EQ(r.result, "lost|");
        }
    }

    // An ordinary run: the words of two failures, each once, in order; the start after takes them.
    ::setenv("XDG_CONFIG_HOME", home.ConfigHome().c_str(), 1);
    const std::string data = home.Root() + "/data";
    ASSERT_TRUE(CreateDirectories(data));
    EXPECT_EQ(TakeEndNotice(data), "");
    EXPECT_TRUE(KeepEndNotice("a\nb", data));
    EXPECT_TRUE(KeepEndNotice("c", data));
    EXPECT_TRUE(KeepEndNotice("a\nb", data));
    EXPECT_EQ(test::ReadFileBytes(EndNoticeFiles(data).front()), "a\r\nb\r\n\r\nc\r\n\r\n");
    EXPECT_EQ(TakeEndNotice(data), "a\nb\n\nc");
    EXPECT_EQ(TakeEndNotice(data), "");
    // Kept in the data folder when the configuration folder refuses them.
    ASSERT_TRUE(RemoveFile(EndNoticeFiles(data).front()));
    ASSERT_TRUE(CreateDirectories(EndNoticeFiles(data).front()));   // a folder where the file belongs
    EXPECT_TRUE(KeepEndNotice("d", data));
    EXPECT_EQ(test::ReadFileBytes(EndNoticeFiles(data).back()), "d\r\n\r\n");
    EXPECT_EQ(TakeEndNotice(data), "d");
}

} // namespace
} // namespace brl
