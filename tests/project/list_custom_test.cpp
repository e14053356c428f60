// custom.txt of a list folder: the golden form, reading back, colours and column widths.
#include "project/list_custom.h"

#include "core/scramble.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using brl::CListCustom;
using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

// Takes the settings of a list folder to their text form and back. A richly filled record must
// match a stored golden text, and that text is then parsed into another record and compared field
// by field. Parsing works on an existing record, so the tests preset values to see which are
// replaced, cleared or kept. The last test goes through real files, where the password's stored
// form, the access mode and the failure results can be seen.
CListCustom FullCustom()
{
    CListCustom c;
    // The first of the three numbers sits in the low byte: 10, 20, 30 packs to 0x1E140A.
    c.m_backColor = 10 | (20 << 8) | (30 << 16);
    c.m_textColor = 1 | (2 << 8) | (3 << 16);
    c.m_sortColumn = 4;
    c.m_sortOrder = 0;
    c.m_columnWidths = {50, 60, 70};
    c.m_border = 1;
    c.m_grid = 1;
    c.m_backup = 1;
    c.m_server = "受信箱"_sj;
    c.m_distRule.m_distKind = 2;
    c.m_distRule.m_distFlag = 1;
    c.m_distRule.m_distFrom = "from@example.com";
    c.m_distRule.m_distSrv = "pop.example.com";
    // Key 1 has flag 0 and is still written, because the empty text at index 3 ends the list, not
    // a zero flag. The flag 9 at index 4 is lost together with its key.
    c.m_distRule.m_distKeyFlag = {1, 0, 3, 0, 9};
    c.m_distRule.m_distKey[0] = "件名Ａ"_sj;
    c.m_distRule.m_distKey[1] = "b";
    c.m_distRule.m_distKey[2] = "c";
    c.m_distRule.m_distKey[4] = "after a gap";   // not written: the list ends at key 3
    c.m_forwardRule.m_forwardFlag = 1;
    c.m_forwardRule.m_forwardTo = "to@example.com";
    c.m_forwardRule.m_forwardStartStr = "開始"_sj;
    c.m_forwardRule.m_forwardStopStr = "停止"_sj;
    c.m_forwardRule.m_ftp.m_host = "ftp.example.com";
    c.m_forwardRule.m_ftp.m_account = "acc";
    c.m_forwardRule.m_ftp.m_dir = "/list";
    c.m_forwardRule.m_ftp.m_flag = 1;
    c.m_forwardRule.m_ftp.m_httpUrl = "http://example.com/l.csv";
    c.m_viewMode = 3;
    return c;
}

TEST(ListCustom, WritesTheGoldenFormAndReadsItBack)
{
    const std::string golden = ReadFileBytes(brl::test::TestDataDir() + "/project/custom_full.txt");
    EXPECT_EQ(brl::FormatListCustomisation(FullCustom()), golden);

    CListCustom back;
    // Four widths are preset but the golden text holds three, so the fourth must become 0 rather
    // than keep its 9, and the vector keeps its size.
    back.m_columnWidths.assign(4, 9);
    brl::ParseListCustomisation(golden, back);
    CListCustom expected = FullCustom();
    expected.m_distRule.m_distKey[4].clear();
    expected.m_distRule.m_distKeyFlag[4] = 0;
    EXPECT_EQ(back.m_backColor, expected.m_backColor);
    // FullCustom does not set the text background; the parser derives it from BackColor, hence the
    // comparison with m_backColor.
    EXPECT_EQ(back.m_textBackColor, expected.m_backColor);
    EXPECT_EQ(back.m_textColor, expected.m_textColor);
    EXPECT_EQ(back.m_columnWidths, (std::vector<int>{50, 60, 70, 0}));
    EXPECT_EQ(back.m_sortColumn, 4);
    EXPECT_EQ(back.m_sortOrder, 0);
    EXPECT_EQ(back.m_server, expected.m_server);
    EXPECT_EQ(back.m_distRule.m_distKey, expected.m_distRule.m_distKey);
    EXPECT_EQ(back.m_distRule.m_distKeyFlag, expected.m_distRule.m_distKeyFlag);
    EXPECT_EQ(back.m_forwardRule.m_forwardStopStr, expected.m_forwardRule.m_forwardStopStr);
    EXPECT_EQ(back.m_forwardRule.m_ftp.m_httpUrl, expected.m_forwardRule.m_ftp.m_httpUrl);
    EXPECT_EQ(back.m_viewMode, 3);
    EXPECT_EQ(brl::FormatListCustomisation(back).substr(0, 20), golden.substr(0, 20));
}

TEST(ListCustom, UnreadableColoursBecomeBlackOnWhite)
{
    CListCustom c;
    // Equal text and background colours would hide the text. White on white has its text turned
    // black; black on black below has its background turned white.
    brl::ParseListCustomisation("BackColor=255 255 255\r\nTextColor=255 255 255\r\n", c);
    EXPECT_EQ(c.m_backColor, 0xFFFFFF);
    EXPECT_EQ(c.m_textBackColor, 0xFFFFFF);
    EXPECT_EQ(c.m_textColor, 0);

    CListCustom dark;
    // Ends its lines with a bare LF, which the parser takes as well as CR LF.
    brl::ParseListCustomisation("BackColor=0 0 0\nTextColor=0 0 0\n", dark);
    EXPECT_EQ(dark.m_backColor, 0xFFFFFF);
    EXPECT_EQ(dark.m_textColor, 0);
}

TEST(ListCustom, ShortListColSetsTheRestToZero)
{
    CListCustom c;
    // Sixteen widths of 7 are preset and two are given: 50 and 60 arrive as loaded widths, columns
    // 2 to 14 drop to 0, and column 15 is out of the file's reach.
    c.m_columnWidths.assign(16, 7);
    brl::ParseListCustomisation("ListCol=50 60\r\n", c);
    EXPECT_TRUE(c.m_hasLoadedWidths);
    EXPECT_EQ(c.m_loadedWidths[0], 50);
    EXPECT_EQ(c.m_loadedWidths[1], 60);
    for (int i = 2; i < 15; ++i)
        EXPECT_EQ(c.m_columnWidths[i], 0) << i;
    EXPECT_EQ(c.m_columnWidths[15], 7);   // the file sets fifteen columns at most
}

TEST(ListCustom, ALongLineIsReadWhole)
{
    CListCustom c;
    // With its key the line is 307 bytes long. ViewMode after it shows that no remainder of the
    // long line was taken for a line of its own.
    const std::string longServer(300, 'x');
    brl::ParseListCustomisation("Server=" + longServer + "\r\nViewMode=4\r\n", c);
    EXPECT_EQ(c.m_server, longServer);
    EXPECT_EQ(c.m_viewMode, 4);
}

TEST(ListCustom, KeysAbsentKeepTheirValuesAndNullTextsAreIgnored)
{
    CListCustom c;
    c.m_server = "keep";
    c.m_forwardRule.m_forwardTo = "keep";
    // Both "(null)" and an empty value count as no value, so "keep" survives. The two digits in
    // the key name are the index: DistKey07 fills entry 7.
    brl::ParseListCustomisation("Server=(null)\r\nForwardTo=\r\nGrid=1\r\nDistKeyFlag07=5\r\nDistKey07=seven\r\n", c);
    EXPECT_EQ(c.m_server, "keep");
    EXPECT_EQ(c.m_forwardRule.m_forwardTo, "keep");
    EXPECT_EQ(c.m_grid, 1);
    EXPECT_EQ(c.m_distRule.m_distKeyFlag[7], 5);
    EXPECT_EQ(c.m_distRule.m_distKey[7], "seven");
    // The key for this number is not in the text, so the record's default of 20 must remain.
    EXPECT_EQ(c.m_forwardRule.m_forwardLimitCr, 20);
}

TEST(ListCustom, SlotFileHoldsThePasswordScrambledWithOwnerOnlyAccess)
{
    brl::test::TempHome home;
    CListSlot slot;
    slot.m_folderPath = home.DataHome() + "/list";
    std::filesystem::create_directories(slot.m_folderPath);
    slot.m_custom.m_forwardRule.m_ftp.m_pass = "hunter22";
    ASSERT_TRUE(SaveListCustomisation(slot));

    const std::string path = slot.m_folderPath + "/custom.txt";
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.find("hunter22"), std::string::npos);
    // The expected line is built with the same ScramblePassword call, so the scrambled form must
    // be repeatable for the same password. The search also fixes the order: ViewMode follows
    // directly.
    EXPECT_NE(bytes.find("FtpPass=" + ScramblePassword("hunter22", 1) + "\r\nViewMode=0\r\n"), std::string::npos);
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CListSlot back;
    back.m_folderPath = slot.m_folderPath;
    // An empty path means the custom.txt in the slot's own folder. The call further down names the
    // file itself and needs no folder in the slot.
    ASSERT_TRUE(LoadListCustomisation("", back));
    EXPECT_EQ(back.m_custom.m_forwardRule.m_ftp.m_pass, "hunter22");
    CListSlot byFile;
    ASSERT_TRUE(LoadListCustomisation(path, byFile));
    EXPECT_EQ(byFile.m_custom.m_forwardRule.m_ftp.m_pass, "hunter22");

    CListSlot none;
    // Equal colours are preset so that the colour check has something to correct even though the
    // load fails.
    none.m_custom.m_backColor = none.m_custom.m_textColor = 0x123456;
    EXPECT_FALSE(LoadListCustomisation(home.DataHome() + "/missing", none));
    EXPECT_EQ(none.m_custom.m_backColor, 0xFFFFFF);   // the colour check runs without a file
    CListSlot noFolder;
    // A slot without a folder has no place for the file, so the save reports false.
    EXPECT_FALSE(SaveListCustomisation(noFolder));
}

} // namespace
