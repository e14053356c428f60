// The profile file: values by section and key, kept across rewrites.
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

} // namespace
} // namespace brl
