// The words of an end nobody may have watched: kept where the configuration folder holds room
// for them (also on a full disk), each message once and whole, and read by the next start only
// from a file, at most a bounded amount, removed once seen.
#include "app/end_notice.h"

#include "platform/file_room.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/failing_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {
namespace {

// A start that has shown the words and had them answered.
std::string Take(const std::string& data)
{
    const KeptEndNotice kept = ReadEndNotice(data);
    ForgetEndNotice(kept, data);
    return kept.words;
}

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
            const std::string taken = Take({});
            return std::string(kept ? "kept" : "lost") + (other ? " other" : "") + "|" + taken;
        },
        error,
        [&](const std::string& folder) {
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            EXPECT_EQ(Take({}), "");   // a start: nothing kept yet, room held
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
    EXPECT_EQ(Take(data), "");
    EXPECT_TRUE(KeepEndNotice("a\nb", data));
    EXPECT_TRUE(KeepEndNotice("c", data));
    EXPECT_TRUE(KeepEndNotice("a\nb", data));
    EXPECT_EQ(test::ReadFileBytes(EndNoticeFiles(data).front()), "a\r\nb\r\n\r\nc\r\n\r\n");
    // Read, they stay until they have been seen.
    EXPECT_EQ(ReadEndNotice(data).words, "a\nb\n\nc");
    EXPECT_EQ(Take(data), "a\nb\n\nc");
    EXPECT_EQ(Take(data), "");
    // Kept in the data folder when the configuration folder refuses them.
    ASSERT_TRUE(RemoveFile(EndNoticeFiles(data).front()));
    ASSERT_TRUE(CreateDirectories(EndNoticeFiles(data).front()));   // a folder where the file belongs
    EXPECT_TRUE(KeepEndNotice("d", data));
    EXPECT_EQ(test::ReadFileBytes(EndNoticeFiles(data).back()), "d\r\n\r\n");
    EXPECT_EQ(Take(data), "d");
}

// Messages longer than the room the configuration folder holds on its full disk: the one it
// cannot take whole goes whole to the data folder, and the next start tells each once.
TEST(EndNotice, EachMessageIsToldOnceAndWholeWhenTheFirstPlaceRunsOutOfRoom)
{
    test::TempHome home;
    const std::string base = home.Root() + "/disks";
    ASSERT_TRUE(CreateDirectories(base));
    std::vector<std::string> messages;
    std::string all;
    for (const std::size_t size : {300u, 2000u, 12000u, 9000u}) {
        messages.push_back(std::string(size, static_cast<char>('a' + messages.size())));
        all += (all.empty() ? "" : "\n\n") + messages.back();
    }
    std::string error;
    int probe = 0;
    const std::vector<test::FolderFailure> results = test::ProbeFailingFolders(
        base,
        [&](const std::string& folder) {
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            const std::string data = home.Root() + "/data" + std::to_string(++probe);
            if (!CreateDirectories(data))
                return std::string("no data folder");
            std::string kept;
            for (const std::string& message : messages)
                kept += KeepEndNotice(message, data) ? "kept " : "lost ";
            // A later short message still finds the room the first place holds.
            const bool shortKept = AppendInPlace(EndNoticeFiles(data).front(), "e\r\n\r\n", kEndNoticeBytes);
            return kept + (shortKept ? "e " : "") + "|" + Take(data);
        },
        error,
        [&](const std::string& folder) {
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            Take({});
        });
    ASSERT_EQ(results.size(), 4u) << error;
    for (const test::FolderFailure& r : results) {
        SCOPED_TRACE(r.cause);
        if (r.cause == "full") {
            EXPECT_EQ(r.result, "kept kept kept kept e |" + all.substr(0, all.rfind("\n\n")) + "\n\ne\n\n" +
                                    messages.back());
        }
        if (r.cause == "read-only") {
            EXPECT_EQ(r.result, "kept kept kept kept |" + all);
        }
    }
}

// What may stand in the words' place: only a regular file is read, at most the bound, never
// waiting; anything else is named once and left where it is, and the words of the other place
// are still told.
TEST(EndNotice, OnlyAFileIsReadUpToItsBoundAndAnythingElseIsNamedAndLeft)
{
    test::TempHome home;
    const std::string data = home.Root() + "/data";
    ASSERT_TRUE(CreateDirectories(data));
    const std::string first = EndNoticeFiles(data).front();
    const std::string second = EndNoticeFiles(data).back();
    ASSERT_TRUE(CreateDirectories(ParentPath(first)));
    const std::string other = home.Root() + "/other.txt";
    const std::string line = "保存できませんでした\r\n"_sj;
    std::string lines;
    while (lines.size() < static_cast<std::size_t>(kEndNoticeBytes) + 1000)
        lines += line;

    const std::string noFile = "ファイルではないもの"_sj;
    const struct {
        const char* name;
        std::function<bool()> make;   // what stands in the first place
        bool named;                   // a note names the first place
        bool cut;                     // its words are told in part, and the cut is named
        std::string after;            // what stands there once the words were seen
    } cases[] = {
        {"a file", [&] { test::WriteFileBytes(first, "x\r\n\r\n"); return true; }, false, false, "empty file"},
        {"an empty file", [&] { test::WriteFileBytes(first, ""); return true; }, false, false, "empty file"},
        {"a file past the bound", [&] { test::WriteFileBytes(first, lines); return true; }, false, true, "empty file"},
        {"a sparse file of 2 GB",
         [&] {
             const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             const bool ok = fd >= 0 && ::write(fd, "x\r\n", 3) == 3 && ::ftruncate(fd, off_t{2} << 30) == 0;
             return ::close(fd) == 0 && ok;
         },
         false, true, "empty file"},
        {"a pipe", [&] { return ::mkfifo(first.c_str(), 0600) == 0; }, true, false, "pipe"},
        {"a folder", [&] { return CreateDirectories(first); }, true, false, "folder"},
        {"a link to another file",
         [&] {
             test::WriteFileBytes(other, "the user's own\r\n");
             return ::symlink(other.c_str(), first.c_str()) == 0;
         },
         true, false, "link"},
        {"a dangling link", [&] { return ::symlink((home.Root() + "/gone").c_str(), first.c_str()) == 0; }, true,
         false, "link"},
    };
    const auto kindAt = [](const std::string& path) -> std::string {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return "nothing";
        if (S_ISLNK(st.st_mode))
            return "link";
        if (S_ISFIFO(st.st_mode))
            return "pipe";
        if (S_ISDIR(st.st_mode))
            return "folder";
        return st.st_size == 0 ? "empty file" : "file";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(first.c_str());
        ::rmdir(first.c_str());
        ASSERT_TRUE(c.make());
        test::WriteFileBytes(second, "second\r\n\r\n");
        // Read on a thread of its own: an open that waits would hold the test for ever.
        auto reading = std::async(std::launch::async, [&] { return ReadEndNotice(data); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer lets the waiting open go.
            ::close(::open(first.c_str(), O_WRONLY | O_NONBLOCK));
            reading.wait();
            ADD_FAILURE() << "the read waited";
            continue;
        }
        const KeptEndNotice kept = reading.get();
        const std::string message = EndNoticeMessage(kept);
        EXPECT_EQ(kept.notes.size(), c.named ? 1u : 0u);
        EXPECT_EQ(message.find(noFile) != std::string::npos, c.named);
        EXPECT_EQ(message.find(first) != std::string::npos, c.named || c.cut);
        EXPECT_EQ(message.find("長すぎるため"_sj) != std::string::npos, c.cut);
        // The second place is told in any case, after the first.
        EXPECT_NE(kept.words.find("second"), std::string::npos);
        EXPECT_LE(kept.words.size(), static_cast<std::size_t>(kEndNoticeBytes) + 1000);
        if (c.cut && std::string(c.name) == "a file past the bound") {
            // Whole lines only.
            const std::string told = kept.words.substr(0, kept.words.find("\n\n"));
            EXPECT_EQ(told.size() % (line.size() - 1), line.size() - 2);
        }
        // Reading removed nothing.
        EXPECT_EQ(kindAt(first), c.named ? c.after : kindAt(first));
        EXPECT_NE(kindAt(first), "nothing");
        ForgetEndNotice(kept, data);
        EXPECT_EQ(kindAt(first), c.after);
        EXPECT_EQ(kindAt(second), "nothing");

        // This run's words go to the first place that is a file, without waiting.
        auto keeping = std::async(std::launch::async, [&] { return KeepEndNotice("new", data); });
        if (keeping.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A reader lets the waiting open go.
            const int reader = ::open(first.c_str(), O_RDONLY | O_NONBLOCK);
            keeping.wait();
            ::close(reader);
            ADD_FAILURE() << "the keeping waited";
            continue;
        }
        EXPECT_TRUE(keeping.get());
        EXPECT_EQ(test::ReadFileBytes(c.named ? second : first), "new\r\n\r\n");
        EXPECT_EQ(kindAt(first), c.named ? c.after : "file");
        if (c.after == "link" && PathExists(other)) {
            EXPECT_EQ(test::ReadFileBytes(other), "the user's own\r\n");
        }
    }
}

// The writer keeps a place to its bound: a message that would take it past goes to the next.
TEST(EndNotice, APlaceFullToItsBoundPassesTheWordsOn)
{
    test::TempHome home;
    const std::string data = home.Root() + "/data";
    ASSERT_TRUE(CreateDirectories(data));
    const std::string first = EndNoticeFiles(data).front();
    ASSERT_TRUE(CreateDirectories(ParentPath(first)));
    const std::string nearlyFull(static_cast<std::size_t>(kEndNoticeBytes) - 10, 'x');
    test::WriteFileBytes(first, nearlyFull);
    EXPECT_TRUE(KeepEndNotice(std::string(100, 'y'), data));
    EXPECT_EQ(test::ReadFileBytes(first), nearlyFull);
    EXPECT_EQ(test::ReadFileBytes(EndNoticeFiles(data).back()), std::string(100, 'y') + "\r\n\r\n");
}

} // namespace
} // namespace brl
