// The profile file: values by section and key, kept across rewrites.
#include "platform/file_state.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(ProfileTest, RoundTripAndDefaults)
{
    test::TempHome home;
    EXPECT_EQ(GetProfileInt("Settings", "X", -1), -1);
    EXPECT_EQ(GetProfileString("Settings", "Name", "none"), "none");
    ASSERT_TRUE(WriteProfileInt("Settings", "X", 120));
    ASSERT_TRUE(WriteProfileInt("Settings", "Y", -40));
    ASSERT_TRUE(WriteProfileString("Brelvane Mailer", "Style", "2"));
    ASSERT_TRUE(WriteProfileInt("settings", "x", 130));   // same key, other case: replaced
    EXPECT_EQ(GetProfileInt("SETTINGS", "X", -1), 130);
    EXPECT_EQ(GetProfileInt("Settings", "Y", 0), -40);
    EXPECT_EQ(GetProfileInt("Brelvane Mailer", "Style", 0), 2);
    EXPECT_EQ(test::ReadFileBytes(home.ConfigHome() + "/Mardolin/profile.ini"),
              "[Settings]\r\nX=130\r\nY=-40\r\n\r\n[Brelvane Mailer]\r\nStyle=2\r\n");
}

TEST(ProfileTest, ForeignLinesStayAndValuesStayOneLine)
{
    test::TempHome home;
    ASSERT_TRUE(CreateDirectories(home.ConfigHome() + "/Mardolin"));
    test::WriteFileBytes(home.ConfigHome() + "/Mardolin/profile.ini", "; note\n[Other]\nA = 5 \n");
    ASSERT_TRUE(WriteProfileString("Other", "B", "x\r\ny"));
    EXPECT_EQ(GetProfileInt("Other", "A", 0), 5);
    EXPECT_EQ(GetProfileString("Other", "B"), "x");
    EXPECT_EQ(test::ReadFileBytes(home.ConfigHome() + "/Mardolin/profile.ini"),
              "; note\r\n[Other]\r\nA = 5 \r\nB=x\r\n");
    test::WriteFileBytes(home.ConfigHome() + "/Mardolin/profile.ini", "[S]\r\nN=abc\r\nM=12abc\r\n");
    EXPECT_EQ(GetProfileInt("S", "N", 7), 0);
    EXPECT_EQ(GetProfileInt("S", "M", 7), 12);
}

TEST(ProfileTest, FailedWriteKeepsTheOldFile)
{
    test::TempHome home;
    ASSERT_TRUE(WriteProfileInt("Settings", "X", 1));
    auto previous = SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Rename; });
    EXPECT_FALSE(WriteProfileInt("Settings", "X", 2));
    SetWriteFaultHook(previous);
    EXPECT_EQ(GetProfileInt("Settings", "X", 0), 1);
}

// A value the file holds already leaves the file as it lies: not replaced (its inode and change
// time stay), not a byte changed; any other value rewrites it.
TEST(ProfileTest, ValueAlreadyHeldLeavesTheFileAlone)
{
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* value;
        bool rewritten;
        const char* after;
    } cases[] = {
        {"[S]\r\nName=abc\r\n", "S", "Name", "abc", false, "[S]\r\nName=abc\r\n"},
        // Another spelling of the section and key is the same entry.
        {"[S]\r\nName=abc\r\n", "s", "NAME", "abc", false, "[S]\r\nName=abc\r\n"},
        // A file of another hand (bare line feeds) holding the value stays as it is written.
        {"; mine\n[S]\nName=abc\n", "S", "Name", "abc", false, "; mine\n[S]\nName=abc\n"},
        // What a line break would cut off is not part of the value.
        {"[S]\r\nName=abc\r\n", "S", "Name", "abc\r\nmore", false, "[S]\r\nName=abc\r\n"},
        // Spaces around the sign are written away once.
        {"[S]\r\nName = abc\r\n", "S", "Name", "abc", true, "[S]\r\nName=abc\r\n"},
        {"[S]\r\nName=abc\r\n", "S", "Name", "abd", true, "[S]\r\nName=abd\r\n"},
        {"[S]\r\nName=abc\r\n", "S", "Name", "", true, "[S]\r\nName=\r\n"},
        {"[S]\r\nName=abc\r\n", "S", "Other", "abc", true, "[S]\r\nName=abc\r\nOther=abc\r\n"},
        {"[S]\r\nName=abc\r\n", "T", "Name", "abc", true, "[S]\r\nName=abc\r\n\r\n[T]\r\nName=abc\r\n"},
        // The same words in another section are another entry.
        {"[T]\r\nName=abc\r\n[S]\r\n", "S", "Name", "abc", true, "[T]\r\nName=abc\r\n[S]\r\nName=abc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.section + "/" + c.key + "=" + c.value);
        test::TempHome home;
        const std::string path = home.ConfigHome() + "/Mardolin/profile.ini";
        ASSERT_TRUE(CreateDirectories(home.ConfigHome() + "/Mardolin"));
        test::WriteFileBytes(path, c.file);
        FileState before, after;
        ASSERT_TRUE(GetFileState(path, before));
        EXPECT_TRUE(WriteProfileString(c.section, c.key, c.value));
        ASSERT_TRUE(GetFileState(path, after));
        EXPECT_EQ(after != before, c.rewritten);
        EXPECT_EQ(test::ReadFileBytes(path), c.after);
    }
}

} // namespace
} // namespace brl
