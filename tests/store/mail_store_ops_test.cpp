// Mail store operations: copies under free names that never replace a mail, folder sizes and
// names, and the in-place edits of mail files.
#include "store/mail_store_ops.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

// Runs the mail store functions against real files in a temporary home and checks the bytes and
// directory listings they leave. The fixture makes one folder, F, under the data home: copies go
// into it, its size is taken, and mails are edited there. The sequence byte handed to the copy
// function carries over from call to call, so the names expected in the first test depend on the
// order of the calls.
class MailStoreOpsTest : public ::testing::Test {
protected:
    // Members are initialised in the order declared: dir needs home and target needs dir, so this
    // order must stay.
    brl::test::TempHome home;
    std::string dir = home.DataHome();
    std::string target = dir + "/F";
    void SetUp() override { ASSERT_TRUE(brl::CreateDirectories(target)); }
};

TEST_F(MailStoreOpsTest, CopiesTakeFreshNamesByMode)
{
    WriteFileBytes(dir + "/memo.txt", "memo");
    // The number is stepped before use and written as two hex digits, so 0x2f gives 30 for the
    // first copy and 31 for the second.
    std::uint8_t seq = 0x2f;
    const std::string first = brl::CopyMailFileIntoFolder(target, dir + "/memo.txt", 2, seq);
    EXPECT_EQ(first, target + "/memo30_00000000.eml");
    const std::string second = brl::CopyMailFileIntoFolder(target, dir + "/memo.txt", 2, seq);
    EXPECT_EQ(second, target + "/memo31_00000000.eml");
    EXPECT_EQ(ReadFileBytes(second), "memo");

    // Mode 1 keeps the state part and numbers the copies from 0.
    WriteFileBytes(dir + "/abc_10000000.eml", "abc");
    // The digit goes in front of the state part. Neither of these two calls moves seq, which the
    // scan copy below relies on.
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/abc_10000000.eml", 1, seq), target + "/abc0_10000000.eml");
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/abc_10000000.eml", 1, seq), target + "/abc1_10000000.eml");
    // A name from elsewhere carries no state: its copy starts as a new one.
    WriteFileBytes(dir + "/scan_10000000.eml", "scan");
    // The whole stem scan_10000000 is kept; seq, left at 0x31 by the two memo copies, is stepped
    // to 32, and a state part of zeros is added.
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/scan_10000000.eml", 1, seq),
              target + "/scan_1000000032_00000000.eml");

    // Mode 0 and a source without '.' copy nothing.
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/memo.txt", 0, seq), dir + "/memo.txt");
    WriteFileBytes(dir + "/plain", "x");
    // Where there is nothing to do the source path comes back, unlike a failed copy, which gives
    // an empty string.
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/plain", 2, seq), dir + "/plain");
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(target, names));
    // Two memo copies, two abc copies and one scan copy.
    EXPECT_EQ(names.size(), 5u);
}

TEST_F(MailStoreOpsTest, ACopyNeverReplacesAMailAndAFailedCopyGivesNoPath)
{
    WriteFileBytes(dir + "/memo.txt", "new");
    // Two hex digits allow 256 names, 00 to ff, and here all are taken. The differing contents
    // would show which mail had been overwritten.
    for (int n = 0; n < 256; ++n)
        WriteFileBytes(target + brl::Format("/memo%02x_00000000.eml", n), brl::Format("old %d", n));
    std::uint8_t seq = 0;
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/memo.txt", 2, seq), "");
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(ReadFileBytes(target + brl::Format("/memo%02x_00000000.eml", n)), brl::Format("old %d", n));

    // Free names exist for these two calls, so it is the copy itself that fails: first for want of
    // a source, then of a target folder.
    EXPECT_EQ(brl::CopyMailFileIntoFolder(target, dir + "/missing.eml", 2, seq), "");
    EXPECT_EQ(brl::CopyMailFileIntoFolder(dir + "/no-such-folder", dir + "/memo.txt", 2, seq), "");
}

TEST_F(MailStoreOpsTest, FolderSizesAndNames)
{
    WriteFileBytes(target + "/a", std::string(100, 'a'));
    WriteFileBytes(target + "/b", std::string(200, 'b'));
    ASSERT_TRUE(brl::CreateDirectories(target + "/Attf"));
    WriteFileBytes(target + "/Attf/c", std::string(50, 'c'));
    // 100 + 200: the 50 bytes under Attf are left out here and counted by the next call, which is
    // also given the mail folder, not Attf itself.
    EXPECT_EQ(brl::GetFolderSize(target), 300);
    EXPECT_EQ(brl::GetAttachmentFolderSize(target), 50);
    EXPECT_EQ(brl::GetFolderSize(dir + "/none"), 0);
    EXPECT_EQ(brl::GetFolderDisplayName(21003), std::string("プロジェクト"_sj));
    EXPECT_EQ(brl::GetFolderDisplayName(1034), std::string("受信リスト"_sj));
    EXPECT_EQ(brl::GetFolderDisplayName(1030), std::string("ごみ箱"_sj));
}

TEST_F(MailStoreOpsTest, HeaderValueReplacement)
{
    // The part replaced runs from the colon to the next ';', the line break or the end of the
    // text. The blank after the colon belongs to it, so each new value brings its own.
    struct Case {
        const char* line;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Subject: abc; x\r\n", " xyz", "Subject: xyz; x\r\n"},
        {"Subject: abc\r\n", " new", "Subject: new\r\n"},
        {"no colon here\r\n", " v", "no colon here\r\n"},
        {"From:old", " a@b.jp", "From: a@b.jp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::ReplaceHeaderValue(c.line, c.value), c.expected) << c.line;
}

TEST_F(MailStoreOpsTest, LineEditsKeepWholeLinesAndFailWithoutTouchingTheFile)
{
    const std::string mail = target + "/m.eml";
    // 3010 bytes with its line break, to show that a very long line passes through an edit
    // unsplit.
    const std::string longLine = "X-Long: " + std::string(3000, 'q') + "\r\n";
    WriteFileBytes(mail, "From: Old <o@x.jp>\r\nSubject: old; tail\r\n" + longLine + "\r\nbody\r\n");
    ASSERT_TRUE(brl::ReplaceMailFileLines(mail, " New <n@x.jp>", 0, " fresh", 1));
    EXPECT_EQ(ReadFileBytes(mail), "From: New <n@x.jp>\r\nSubject: fresh; tail\r\n" + longLine + "\r\nbody\r\n");

    // 6 is the length of "From: ", so "New " up to the '<' is what gets replaced.
    ASSERT_TRUE(brl::ReplaceTextUpToAngle(mail, "Yamada ", 6));
    // 26 bytes reach three characters into the next line, showing that the longer name moved the
    // rest along instead of overwriting it.
    EXPECT_EQ(ReadFileBytes(mail).substr(0, 26), "From: Yamada <n@x.jp>\r\nSub");

    EXPECT_FALSE(brl::ReplaceMailFileLines(target + "/missing.eml", " a", 0, " b", 1));
    EXPECT_FALSE(brl::ReplaceTextUpToAngle(target + "/missing.eml", "a", 0));
    const std::string empty = target + "/empty.eml";
    WriteFileBytes(empty, "");
    EXPECT_FALSE(brl::ReplaceTextUpToAngle(empty, "a", 0));

    // A write that fails half way: the edit reports it and the mail stays as it was.
    const std::string before = ReadFileBytes(mail);
    for (brl::WriteStep failing : {brl::WriteStep::Open, brl::WriteStep::Write, brl::WriteStep::Rename}) {
        // The hook answers false for the one step under test, which makes that step fail, and lets
        // the others pass.
        brl::SetWriteFaultHook([failing](brl::WriteStep step, const std::string&) { return step != failing; });
        EXPECT_FALSE(brl::ReplaceMailFileLines(mail, " z", 0, " z", 1));
        EXPECT_FALSE(brl::ReplaceTextUpToAngle(mail, "z", 0));
        brl::SetWriteFaultHook(nullptr);
        EXPECT_EQ(ReadFileBytes(mail), before);
    }
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(target, names));
    // Neither a half-written temporary file nor a newly created missing.eml is left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"empty.eml", "m.eml"}));
}

} // namespace
