// Files replaced together: what a kill at each step leaves on the disk, and what the next start
// makes of it, is the old set of files or the new one, never a mix.
#include "store/files_together.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

#include <cctype>
#include <filesystem>
#include <map>

namespace brl {
namespace {

namespace fs = std::filesystem;

// Every file below `root` with its bytes, paths relative to `root`, but for the temporary file
// of an atomic write cut short, which the next start removes once its writer is gone (this
// test's writer still runs).
std::map<std::string, std::string> Files(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const bool atomicWrite = name.starts_with(".~brl-") && name.size() > 6 && std::isdigit(name[6]);
        if (entry.is_regular_file() && !atomicWrite)
            files[fs::relative(entry.path(), root).string()] = test::ReadFileBytes(entry.path().string());
    }
    return files;
}

TEST(FilesTogether, AKillAtAnyStepLeavesTheOldFilesOrTheNewOnes)
{
    test::TempHome home;
    const std::string root = JoinPath(home.Root(), "data");
    const std::string journals = JoinPath(root, "journal");
    const std::string text = JoinPath(root, "Text", "body.txt");
    const std::string control = JoinPath(root, "ctl", " body.txt");
    ASSERT_TRUE(CreateDirectories(JoinPath(root, "Text")) && CreateDirectories(JoinPath(root, "ctl")));
    ASSERT_TRUE(WriteFileAtomic(text, "old text") && WriteFileAtomic(control, "Subject: old\r\n"));
    const std::map<std::string, std::string> before = Files(root);

    // The disk as a kill would leave it before each step of the replacement.
    std::vector<std::string> kills;
    auto snapshot = [&] {
        const std::string copy = JoinPath(home.Root(), "kill" + std::to_string(kills.size()));
        fs::copy(root, copy, fs::copy_options::recursive);
        kills.push_back(copy);
    };
    SetWriteFaultHook([&](WriteStep, const std::string&) {
        snapshot();
        return true;
    });
    SetReplaceStepHook([&](const std::string&) { snapshot(); });
    FileFailure failure;
    const bool replaced =
        ReplaceFilesTogether(journals, {{control, "Subject: new\r\n"}, {text, std::string(200000, 'n')}}, &failure);
    SetWriteFaultHook(nullptr);
    SetReplaceStepHook(nullptr);
    ASSERT_TRUE(replaced) << failure.path;
    const std::map<std::string, std::string> after = Files(root);
    EXPECT_EQ(after.at("Text/body.txt"), std::string(200000, 'n'));
    EXPECT_EQ(after.at("ctl/ body.txt"), "Subject: new\r\n");
    EXPECT_EQ(after.size(), before.size());   // no journal and no new file is left

    // Journal, two new files, the journal marked ready, two renames, the journal's removal.
    ASSERT_GE(kills.size(), 6u);
    bool sawOld = false, sawNew = false;
    for (const std::string& kill : kills) {
        SCOPED_TRACE(kill);
        // The journal names the files where they were: the disk is put back as it was left.
        fs::remove_all(root);
        fs::copy(kill, root, fs::copy_options::recursive);
        FinishFileReplacements(journals);
        const std::map<std::string, std::string> clean = Files(root);
        std::string names;
        for (const auto& [name, bytes] : clean)
            names += name + " ";
        EXPECT_TRUE(clean == before || clean == after) << names;
        sawOld = sawOld || clean == before;
        sawNew = sawNew || clean == after;
    }
    EXPECT_TRUE(sawOld && sawNew);
}

TEST(FilesTogether, AFailedWriteLeavesEveryFileAsItWas)
{
    test::TempHome home;
    const std::string root = JoinPath(home.Root(), "data");
    const std::string first = JoinPath(root, "a.txt");
    const std::string second = JoinPath(root, "b.txt");
    ASSERT_TRUE(CreateDirectories(root) && WriteFileAtomic(first, "a") && WriteFileAtomic(second, "b"));
    const std::map<std::string, std::string> before = Files(root);

    // The second new file cannot be written (a full disk), or its target is read-only.
    int writes = 0;
    SetWriteFaultHook([&](WriteStep step, const std::string&) { return !(step == WriteStep::Write && ++writes == 2); });
    FileFailure failure;
    EXPECT_FALSE(ReplaceFilesTogether(JoinPath(root, "j"), {{first, "A"}, {second, "B"}}, &failure));
    SetWriteFaultHook(nullptr);
    EXPECT_EQ(failure.err, EIO);
    EXPECT_EQ(Files(root), before);

    ASSERT_TRUE(SetReadOnly(second, true));
    failure = {};
    EXPECT_FALSE(ReplaceFilesTogether(JoinPath(root, "j"), {{first, "A"}, {second, "B"}}, &failure));
    EXPECT_EQ(failure.path, second);
    EXPECT_EQ(failure.err, EACCES);
    EXPECT_EQ(Files(root), before);
}

} // namespace
} // namespace brl
