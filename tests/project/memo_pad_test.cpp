// The memo pad's files: the saved bytes, the free numbers, titles, renames and odd files.
#include "project/memo_pad.h"

#include "platform/fs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::MessageCapture;
using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

// Runs the memo functions on files in a temporary home and compares the bytes on disk. The fixture
// works out the memo folder before each test, and Path gives the numbered file name the code is
// expected to pick. SaveMemo takes the file path both in and out: an empty string asks for a new
// memo, and the path it fills in makes the next save with it an edit. The sort test needs no files
// and works on rows in memory.
class MemoPadTest : public ::testing::Test {
protected:
    // Only the path is worked out here. Tests that place files themselves call CreateDirectories
    // first; the first test goes straight to SaveMemo.
    void SetUp() override { folder = brl::MemoFolderOf(brl::JoinPath(home.Root(), "data")); }
    std::string Path(int n) { return brl::JoinPath(folder, brl::Format("memo%03d.txt", n)); }

    brl::test::TempHome home;
    std::string folder;
};

TEST_F(MemoPadTest, NewMemoIsWrittenByteExactAtTheFirstFreeNumber)
{
    const std::time_t when = 1700000000;
    const std::string date = brl::FormatMemoDate(when);
    std::string file;
    // The text has no header, so its first line becomes the title and also stays in the body: 件名
    // appears twice in the file.
    ASSERT_TRUE(brl::SaveMemo(folder, "件名\r\n本文"_sj, file, false, when));
    EXPECT_EQ(file, Path(0));
    EXPECT_EQ(ReadFileBytes(file), "Name:件名\r\nDate:"_sj + date + "\r\n件名\r\n本文"_sj);

    // Taking number 2 leaves a gap at 1, so the next new memo must land on 1 and not on 3.
    ASSERT_TRUE(brl::CopyFile(Path(0), Path(2)));
    std::string next;
    // Text that brings its own Name: line gets its title from there.
    ASSERT_TRUE(brl::SaveMemo(folder, "Name:題\r\nx"_sj, next, false, when));
    EXPECT_EQ(next, Path(1));
    EXPECT_EQ(brl::ReadMemoRow(next, when).title, std::string("題"_sj));

    // An edit keeps the memo's title and date; an emptied memo is deleted.
    ASSERT_TRUE(brl::SaveMemo(folder, "changed", file, false, when + 100));
    EXPECT_EQ(ReadFileBytes(file), "Name:件名\r\nDate:"_sj + date + "\r\nchanged");
    ASSERT_TRUE(brl::SaveMemo(folder, "", file, false));
    EXPECT_FALSE(brl::PathExists(file));
}

TEST_F(MemoPadTest, AllNumbersTakenRefusesInsteadOfOverwriting)
{
    ASSERT_TRUE(brl::CreateDirectories(folder));
    for (int n = 0; n < brl::kMemoFileCount; ++n)
        WriteFileBytes(Path(n), "Name:old\r\n");
    // The capture must exist before the save, or the message would not be collected.
    MessageCapture capture;
    std::string file;
    EXPECT_FALSE(brl::SaveMemo(folder, "new", file, false));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メモの保存に失敗しました: "_sj + Path(999));
    EXPECT_EQ(ReadFileBytes(Path(999)), "Name:old\r\n");
}

TEST_F(MemoPadTest, FilesWithoutHeadersAreListedAndShownWhole)
{
    ASSERT_TRUE(brl::CreateDirectories(folder));
    // The length is given because the first byte is NUL: 3 bytes, CR LF and 4 letters make 9.
    const std::string binary("\x00\x01\xFF\r\nrest", 9);
    WriteFileBytes(Path(5), binary);
    // The headers stand in reverse order. The first Date: line gives the row its date, so "kept"
    // must not show up.
    WriteFileBytes(Path(3), "Date:01月02日\r\nName:b\r\nDate:kept\r\nbody"_sj);
    const std::time_t now = 1700000000;
    std::vector<brl::MemoRow> rows = brl::ListMemos(folder, now);
    // Rows come in file order: number 3 is row 0 although number 5 was written first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, "--------------");
    EXPECT_EQ(rows[1].date, brl::FormatMemoDate(now));
    EXPECT_EQ(rows[0].title, "b");
    EXPECT_EQ(rows[0].date, std::string("01月02日"_sj));

    std::string text;
    ASSERT_TRUE(brl::ReadMemoText(Path(5), text));
    EXPECT_EQ(text, binary);
    // Header lines among the first three go; a third "Date:" line is one of them.
    ASSERT_TRUE(brl::ReadMemoText(Path(3), text));
    EXPECT_EQ(text, "body");
    // Listing and showing never rewrite a file.
    EXPECT_EQ(ReadFileBytes(Path(5)), binary);
}

TEST(MemoPadSort, ByColumnThenByFileInEitherDirection)
{
    std::vector<brl::MemoRow> rows = {{"b", "2", "/m/memo002.txt"}, {"a", "2", "/m/memo001.txt"},
                                      {"b", "1", "/m/memo000.txt"}};
    brl::SortMemoRows(rows, 0, true);
    EXPECT_EQ(rows[0].path, "/m/memo001.txt");
    EXPECT_EQ(rows[1].path, "/m/memo000.txt");
    EXPECT_EQ(rows[2].path, "/m/memo002.txt");
    // Descending order turns the tie-break round too: of the two rows dated "2", memo002 now comes
    // before memo001.
    brl::SortMemoRows(rows, 1, false);
    EXPECT_EQ(rows[0].path, "/m/memo002.txt");
    EXPECT_EQ(rows[1].path, "/m/memo001.txt");
    EXPECT_EQ(rows[2].path, "/m/memo000.txt");
}

TEST_F(MemoPadTest, RenameReplacesOrAddsTheNameLine)
{
    ASSERT_TRUE(brl::CreateDirectories(folder));
    WriteFileBytes(Path(0), "Name:old\r\nDate:d\r\ntext");
    // The first line is no Name: line, so the rename must add one above it and keep "plain".
    WriteFileBytes(Path(1), "plain\r\ntext");
    ASSERT_TRUE(brl::RenameMemo(Path(0), "新"_sj));
    ASSERT_TRUE(brl::RenameMemo(Path(1), "t"));
    EXPECT_EQ(ReadFileBytes(Path(0)), "Name:新\r\nDate:d\r\ntext"_sj);
    EXPECT_EQ(ReadFileBytes(Path(1)), "Name:t\r\nplain\r\ntext");
}

} // namespace
