// The session trace Log.txt: entry forms, the two levels, and start and end.
#include "send/comm_log.h"

#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brl::test::ReadFileBytes;

// A fresh temporary data home serves each test, so every Log.txt starts out absent. The trace
// level outlives the fixture object, which is why TearDown ends the trace even when a test stopped
// at a failed assertion.
class CommLogTest : public ::testing::Test {
protected:
    void TearDown() override { EndCommLog(false); }
    std::string Folder() const { return home.DataHome(); }
    std::string Log() const { return ReadFileBytes(home.DataHome() + "/Log.txt"); }
    brl::test::TempHome home;
};

TEST_F(CommLogTest, EntryFormsAtTheNormalLevel)
{
    StartCommLog(1, Folder());
    // Sized to a round total: 80 + 2, 80 + 2 and 84 + 2 bytes make 250. At level 1 only the first
    // line is logged, followed by "...", while the heading still gives the full 250.
    const std::string threeLines = std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" +
                                   std::string(84, 'c') + "\r\n";
    ASSERT_EQ(threeLines.size(), 250u);
    // The 120 characters are cut to 100 plus "...", and the 25 is appended in brackets. The
    // disconnect entry passes 0 and shows no brackets.
    AppendCommLog(brl::kCommConnect, std::string(120, 'h'), 25);
    AppendCommLog(brl::kCommSend, threeLines, 0);
    AppendCommLog(brl::kCommReceive, "250 OK\r\n", 0);
    AppendCommLog(brl::kCommSend, "QUIT\r\n", 0);
    AppendCommLog(brl::kCommDisconnect, "smtp.example.jp", 0);
    // Kind 9 has no name of its own and is logged as "Other". The explicit length keeps the NUL in
    // the string, so the entry counts 5 bytes although its text stops after "ab".
    AppendCommLog(9, std::string("ab\0cd", 5), 0);
    const std::string expected = "Connect " + std::string(100, 'h') + "...[25]\r\n" + "\r\nSend 250" +
                                 std::string("ﾊﾞｲﾄ"_sj) + "\r\n" + std::string(80, 'a') + "\r\n...\r\n" +
                                 "\r\nReceive 8" + std::string("ﾊﾞｲﾄ"_sj) + "\r\n250 OK\r\n" + "\r\nSend 6" +
                                 std::string("ﾊﾞｲﾄ"_sj) + "\r\nQUIT\r\n" + "Disconnect smtp.example.jp\r\n" +
                                 "Other 5" + std::string("ﾊﾞｲﾄ"_sj) + " ab\r\n";
    EXPECT_EQ(Log(), expected);
}

TEST_F(CommLogTest, DetailedLevelWritesDataUnchanged)
{
    StartCommLog(2, Folder());
    AppendCommLog(brl::kCommReceive, "250-a\r\n250 b\r\n", 0);
    AppendCommLog(brl::kCommSend, "", 0);
    // Both lines of 7 bytes are logged, 14 in all. An empty send still gets its heading, with a
    // count of 0.
    EXPECT_EQ(Log(), "\r\nReceive 14" + std::string("ﾊﾞｲﾄ"_sj) + "\r\n250-a\r\n250 b\r\n" + "\r\nSend 0" +
                         std::string("ﾊﾞｲﾄ"_sj) + "\r\n");
}

TEST_F(CommLogTest, StartEmptiesTheFileAndEndStopsTracing)
{
    brl::test::WriteFileBytes(Folder() + "/Log.txt", "old trace");
    std::string opened;
    // The callback refers to the local variable opened, so it has to be removed again before this
    // test returns.
    brl::SetCommLogViewer([&](const std::string& path) { opened = path; });
    StartCommLog(1, Folder());
    EXPECT_EQ(GetCommLogLevel(), 1);
    EXPECT_EQ(Log(), "");
    // Passing true hands the path of the trace to the viewer; the level drops to 0 as well.
    EndCommLog(true);
    EXPECT_EQ(opened, GetCommLogPath(Folder()));
    EXPECT_EQ(GetCommLogLevel(), 0);
    AppendCommLog(brl::kCommSend, "after the end", 0);
    EXPECT_EQ(Log(), "");
    brl::SetCommLogViewer(nullptr);

    // Level 0, or a folder where the file cannot be made, leaves the trace off.
    StartCommLog(0, Folder());
    EXPECT_EQ(GetCommLogLevel(), 0);
    StartCommLog(2, Folder() + "/missing/folder");
    EXPECT_EQ(GetCommLogLevel(), 0);
}

} // namespace
