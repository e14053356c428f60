// Project Inifile.txt, the root Inifile.txt and the single-key readers and writers.
#include "project/project_file.h"

#include "core/scramble.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

// Checks the settings files byte for byte, against golden files or literal text, and then reads
// them back. The readers and writers share one function per level, from a single key through a
// project's file and the root file to the whole table; a first argument of 0 writes and 1 reads.
// Reading fills the record it is given and mostly leaves values alone whose key is absent, so
// tests start from known values to see what was touched. The cases also cover file modes, failed
// writes, odd bytes and the limits of the table.
std::string Golden(const std::string& name)
{
    return ReadFileBytes(brl::test::TestDataDir() + "/project/" + name);
}

// The mask drops the file type bits, so the result compares directly with 0600.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The record behind tests/data/project/Inifile_full.txt (its slot gives SortItem,
// SortSeq, ListItem and Colom).
CProject FullRecord()
{
    CProject p;
    p.m_name = "案件"_sj;
    p.m_file = "/home/u/名簿.csv"_sj;
    p.m_mpFileNG = 1;
    p.m_mmFileNG = 2;
    // Entries 0 and 9 are set and those between stay empty, so the numbering of the lines in the
    // file has to follow the index.
    p.m_mpFile[0] = "mp0.csv";
    p.m_mpFile[9] = "mp9.csv";
    p.m_mmFile[3] = "mm3.csv";
    p.m_listCond = 1;
    p.m_keySrc = 1;
    p.m_keySrcS = "東京"_sj;
    p.m_keySrcJ = "j";
    p.m_keySrcN = "n";
    p.m_keySrcM = "m";
    p.m_nsnd = 1;
    // Negative numbers must survive the round trip too.
    p.m_csvCol = -1;
    p.m_csvItem = -1;
    p.m_csvSep = 1;
    p.m_tIndx = 1;
    p.m_text = "/t/本文.txt"_sj;
    p.m_prjText = "/t/prj.txt";
    p.m_autoRet = 1;
    p.m_autoRetCnt = 72;
    p.m_priority = 3;
    p.m_openReq = 1;
    p.m_kaihuMail = "r@example.com";
    p.m_respFlag = 4;
    p.m_respStr = "様"_sj;
    p.m_srvr = "サーバー1"_sj;
    p.m_speedNo = 10;
    p.m_speedTo = "各位"_sj;
    p.m_time = 1500;
    p.m_signName = "sn";
    p.m_signDspName = "sdn";
    p.m_enc = 1;
    p.m_encName = "en";
    p.m_encDspName = "edn";
    p.m_key[0] = "k1";
    p.m_key[4] = "k5";
    p.m_sign = "署名1"_sj;
    p.m_mail = "me@example.com";
    p.m_senderName = "山田"_sj;
    p.m_rply = "reply@example.com";
    p.m_ccAdd = 1;
    p.m_ccTop = 1;
    p.m_cc = "cc@example.com";
    p.m_csv = 1;
    p.m_lMode = 2;
    p.m_tMode = 1;
    p.m_htmlMode = 1;
    p.m_bColor = 0xFFFFFF;
    p.m_cCoror = 255;
    // This value must never reach the file while a slot is attached; the slot's widths are written
    // instead.
    p.m_colom = "stale";
    return p;
}

class ProjectFileTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    // This is initialised from home, so home has to stay declared above it.
    std::string dir = home.DataHome();
};

TEST_F(ProjectFileTest, WritesEveryLineInOrderTakingSortAndColumnsFromTheSlot)
{
    CListSlot slot;
    slot.m_custom.m_sortColumn = 3;
    slot.m_custom.m_sortOrder = 0;
    // The widths are written as one text with a space after each number, "100 200 50 ", and the
    // last space is kept on reading.
    slot.m_custom.m_columnWidths = {100, 200, 50};
    slot.m_listItem = "item";
    CProject p = FullRecord();
    p.m_listSlot = &slot;

    const std::string path = dir + "/Inifile.txt";
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    EXPECT_EQ(ReadFileBytes(path), Golden("Inifile_full.txt"));
    EXPECT_EQ(ModeOf(path), 0600u);

    CProject back;
    // A value set before the read shows that the columns are replaced and not appended to.
    back.m_colom = "to be replaced";
    ASSERT_EQ(ReadWriteProjectIni(1, back, path), 1);
    // The name is not stored in the file. Without it the second write would be refused, as for a
    // nameless record.
    back.m_name = p.m_name;
    back.m_listSlot = &slot;
    const std::string again = dir + "/again.txt";
    ASSERT_EQ(ReadWriteProjectIni(0, back, again), 1);
    EXPECT_EQ(ReadFileBytes(again), Golden("Inifile_full.txt"));
    EXPECT_EQ(back.m_colom, "100 200 50 ");
    EXPECT_EQ(back.m_sortItem, 3);
    EXPECT_EQ(back.m_keySrcS, "東京"_sj);
}

TEST_F(ProjectFileTest, ZeroRecordStillWritesEveryNumberAndCsvTwice)
{
    CProject p;
    p.m_name = "p";
    // Set by hand so that the expected BColor=0 does not rest on the record's default.
    p.m_bColor = 0;
    const std::string path = dir + "/Inifile.txt";
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    // Numbers are written even when they are 0, while empty texts give no line at all. Csv comes
    // twice, once after BCcTop and once as the last line.
    const std::string expected =
        "MPFileNG=0\r\nMMFileNG=0\r\nListCond=0\r\nKeySrc=0\r\nNsnd=0\r\nUniq=0\r\nCsvCol=0\r\nCsvItem=0\r\n"
        "CsvSep=0\r\nTIndx=0\r\nFtpDir=0\r\nAutoRet=0\r\nAutoRetCnt=0\r\nPriority=0\r\nTextCond=0\r\nBeta=0\r\n"
        "OpenReq=0\r\nRespFlag=0\r\nSpeed=0\r\nSpeedNo=0\r\nServerCruse=0\r\nTime=0\r\nDigitalSign=0\r\nEnc=0\r\n"
        "CcAdd=0\r\nBCcAdd=0\r\nCcTop=0\r\nBCcTop=0\r\nCsv=0\r\nLMode=0\r\nTMode=0\r\nHtmlMode=0\r\nBColor=0\r\n"
        "CCoror=0\r\nSortItem=0\r\nSortSeq=0\r\nFlag=0\r\nCsv=0\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(ProjectFileTest, NamelessRecordLeavesNoFile)
{
    const std::string path = dir + "/Inifile.txt";
    WriteFileBytes(path, "Csv=1\r\n");
    CProject p;
    // Writing a nameless record reports failure and removes the file that was there. The second
    // call shows the same result when there is nothing to remove.
    EXPECT_EQ(ReadWriteProjectIni(0, p, path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReadWriteProjectIni(0, p, path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProjectFileTest, PasswordIsStoredScrambledOnlyWhenSet)
{
    const std::string path = dir + "/Inifile.txt";
    CProject p;
    p.m_name = "p";
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    EXPECT_EQ(ReadFileBytes(path).find("FtpPass"), std::string::npos);

    p.m_ftp.m_pass = "s3cret-pass";
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos);
    // The scrambled password follows directly after FtpDir. The expected text is built with
    // ScramblePassword itself, so this pins the place and the mode, not the scrambling.
    EXPECT_NE(bytes.find("FtyNtz=3\r\nQsoTsqr=" + ScramblePassword("s3cret-pass", 1) + "\r\n"), std::string::npos);
    EXPECT_EQ(ModeOf(path), 0600u);

    CProject back;
    ASSERT_EQ(ReadWriteProjectIni(1, back, path), 1);
    EXPECT_EQ(back.m_ftp.m_pass, "s3cret-pass");
}

TEST_F(ProjectFileTest, ReadingChangesOnlyTheKeysPresent)
{
    const std::string path = dir + "/Inifile.txt";
    // The line ends in LF alone, which the reader must accept although the writer uses CR LF.
    WriteFileBytes(path, "Csv=3\n");
    CProject p = FullRecord();
    const CProject before = p;
    ASSERT_EQ(ReadWriteProjectIni(1, p, path), 1);
    EXPECT_EQ(p.m_csv, 3);
    // The columns are the exception: they are emptied by a read even when the file has no Colom
    // line. FullRecord had set them to "stale".
    EXPECT_TRUE(p.m_colom.empty());
    EXPECT_EQ(p.m_file, before.m_file);
    EXPECT_EQ(p.m_time, before.m_time);
    EXPECT_EQ(p.m_respStr, before.m_respStr);

    CProject missing;
    EXPECT_EQ(ReadWriteProjectIni(1, missing, dir + "/none.txt"), 0);
}

TEST_F(ProjectFileTest, LongValuesSurviveAndAFailedWriteKeepsTheOldFile)
{
    const std::string path = dir + "/Inifile.txt";
    CProject p;
    p.m_name = "p";
    // 1 + 400 + 9 characters make a path of 410.
    p.m_file = "/" + std::string(400, 'd') + "/list.csv";   // longer than a Windows path
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    // A Bcc list longer than any line buffer, whose cut would leave a bare address and a
    // rest that looks like a key of its own.
    for (int i = 0; i < 40; ++i)
        p.m_bcc += brl::Format("member%02d@example.jp,", i);
    // The 40 addresses of 20 characters put this text 800 characters into the value. If the line
    // were split just before it, the rest would be read as the Srvr key and replace "main".
    p.m_bcc += "Srvr=elsewhere";
    p.m_srvr = "main";
    ASSERT_EQ(ReadWriteProjectIni(0, p, path), 1);
    CProject back;
    ASSERT_EQ(ReadWriteProjectIni(1, back, path), 1);
    EXPECT_EQ(back.m_file, p.m_file);
    EXPECT_EQ(back.m_bcc, p.m_bcc);
    EXPECT_EQ(back.m_srvr, "main");

    // The body path is 410 + 600 = 1010 characters long, to test the root file's reader in the
    // same way.
    std::string lastProj = "p", lastText = p.m_file + std::string(600, 'x'), readProj, readText;
    ASSERT_EQ(LoadSaveLastProject(0, dir + "/root.txt", lastProj, lastText), 1);
    ASSERT_EQ(LoadSaveLastProject(1, dir + "/root.txt", readProj, readText), 1);
    EXPECT_EQ(readText, lastText);

    const std::string before = ReadFileBytes(path);
    // The hook lets each step pass except the rename, so the write fails just before the new file
    // would take the old one's place.
    auto previous = brl::SetWriteFaultHook([](brl::WriteStep step, const std::string&) {
        return step != brl::WriteStep::Rename;
    });
    p.m_file = "changed";
    // EXPECT lets the test go on to restore the hook after a mismatch; an ASSERT would leave it
    // set for later tests.
    EXPECT_EQ(ReadWriteProjectIni(0, p, path), 0);
    brl::SetWriteFaultHook(previous);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// A project's name becomes its folder: it must stay a name inside the Project folder.
TEST(ProjectName, OnlyWholeNamesWithoutSeparatorsAreProjectFolderNames)
{
    // In Shift_JIS the second byte of ソ and of 表 is 0x5C, the backslash, so a search byte by byte
    // would wrongly see a separator in them. A lead byte such as 0x81 with nothing after it makes
    // a name invalid, also behind dots.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"案内"_sj, true}, {"ソフト表"_sj, true}, {"a..b", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\tb", false},
        {"..\x81", false}, {".\x81", false}, {"\x81", false}, {"a\x80", false}, {"\x85\x40", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::IsValidProjectName(c.name), c.valid) << c.name;
}

TEST(IniKeys, ReadingFollowsTheLineRules)
{
    struct Case {
        const char* line;
        const char* key;
        int ret;
        int value;
    };
    // The return value tells whether the key matched, not whether the number was good: "Csv=abc"
    // returns 1 and stores 0. A number that is too large stops at 2147483647 instead of wrapping,
    // and an empty key matches nothing.
    const Case intCases[] = {
        {"Csv=7", "Csv", 1, 7},
        {"CsvCol=5", "Csv", 0, 99},      // another key that begins alike
        {"csv=7", "Csv", 0, 99},         // keys are case-sensitive
        {" Csv=7", "Csv", 0, 99},        // only at the start of the line
        {"Csv=abc", "Csv", 1, 0},        // not a number: 0
        {"Csv= -12x", "Csv", 1, -12},    // C decimal conversion
        {"Csv=", "Csv", 1, 0},
        {"Csv=99999999999", "Csv", 1, 2147483647},
        {"Csv=1", "", 0, 99},
    };
    for (const Case& c : intCases) {
        // No matching line gives 99, so a value left alone can be told from one set to 0.
        int value = 99;
        EXPECT_EQ(ReadWriteIniInt(1, nullptr, c.key, value, c.line), c.ret) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }

    struct StrCase {
        // The line is a string_view with its own length, since a plain C string would end at the
        // NUL that the last cases carry.
        std::string_view line;
        int ret;
        const char* value;
    };
    // Unlike numbers, an empty text counts as no value: the call returns 0 and the old text stays.
    // The same holds for a value that starts with "(null)", whatever follows, while a leading
    // space belongs to the value.
    const StrCase strCases[] = {
        {"Cc=a@b", 1, "a@b"},
        {"Cc=", 0, "keep"},
        {"Cc=(null)", 0, "keep"},
        {"Cc=(null)x", 0, "keep"},
        {"Cc= x", 1, " x"},
        {"Bcc=x", 0, "keep"},
        // The writer ends a value at its first NUL, so the reader does.
        {std::string_view("Cc=\0a@b", 7), 0, "keep"},
        {std::string_view("Cc=a@b\0x", 8), 1, "a@b"},
    };
    for (const StrCase& c : strCases) {
        std::string value = "keep";
        EXPECT_EQ(ReadWriteIniString(1, nullptr, "Cc", value, c.line), c.ret) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(IniKeys, WritingSkipsEmptyTextsAndMissingFiles)
{
    // The writer collects the lines in memory, so its text shows exactly which calls wrote
    // something.
    brl::CrLfWriter out;
    int n = -5;
    std::string empty;
    std::string text = "v";
    // A write returns 0 even though the line is added, so the result says nothing about success
    // here.
    EXPECT_EQ(ReadWriteIniInt(0, &out, "N", n, {}), 0);
    ReadWriteIniString(0, &out, "E", empty, {});
    ReadWriteIniString(0, &out, "T", text, {});
    ReadWriteIniString(0, &out, "", text, {});
    // With no writer the call must simply do nothing.
    ReadWriteIniInt(0, nullptr, "N", n, {});
    EXPECT_EQ(out.Text(), "N=-5\r\nT=v\r\n");
}

// A value that begins with NUL reads as no value: written back, the file is what the next
// write makes of it too, in the root Inifile.txt and in a project's.
TEST_F(ProjectFileTest, ValuesBeginningWithNulReadTheSameAfterEveryWrite)
{
    const std::string root = dir + "/Inifile.txt";
    // The length keeps the NUL inside the string: 12 bytes for the first line and 18 for the
    // second.
    WriteFileBytes(root, std::string("LastProj=p\r\nLastText=\0/b.txt\r\n", 30));
    std::string proj, text;
    ASSERT_EQ(LoadSaveLastProject(1, root, proj, text), 1);
    ASSERT_EQ(LoadSaveLastProject(0, root, proj, text), 1);
    const std::string first = ReadFileBytes(root);
    // Both texts are emptied because a read leaves them alone when their key is absent; old values
    // would hide a lost line.
    proj.clear();
    text.clear();
    ASSERT_EQ(LoadSaveLastProject(1, root, proj, text), 1);
    ASSERT_EQ(LoadSaveLastProject(0, root, proj, text), 1);
    EXPECT_EQ(ReadFileBytes(root), first);
    EXPECT_EQ(first, "LastProj=p\r\n");

    const std::string ini = dir + "/project.txt";
    // 18 and 20 bytes make 38. The Cc value begins with NUL and reads as empty, while the Bcc
    // value is cut at its NUL and keeps the address before it.
    WriteFileBytes(ini, std::string("Cc=\0a@example.jp\r\nBcc=b@example.jp\0c\r\n", 38));
    CProject p;
    p.m_name = "p";
    ASSERT_EQ(ReadWriteProjectIni(1, p, ini), 1);
    EXPECT_EQ(p.m_cc, "");
    EXPECT_EQ(p.m_bcc, "b@example.jp");
    ASSERT_EQ(ReadWriteProjectIni(0, p, ini), 1);
    const std::string once = ReadFileBytes(ini);
    // A fresh record makes sure the second file is built from what the first one holds, not from
    // values left in memory.
    CProject again;
    again.m_name = "p";
    ASSERT_EQ(ReadWriteProjectIni(1, again, ini), 1);
    ASSERT_EQ(ReadWriteProjectIni(0, again, ini), 1);
    EXPECT_EQ(ReadFileBytes(ini), once);
}

TEST_F(ProjectFileTest, RootFileKeepsLastProjectAndBody)
{
    const std::string path = dir + "/Inifile.txt";
    std::string proj = "案件Ａ"_sj;
    std::string text = "/x/本文.txt"_sj;
    ASSERT_EQ(LoadSaveLastProject(0, path, proj, text), 1);
    EXPECT_EQ(ReadFileBytes(path), Golden("Inifile_root.txt"));

    std::string p2 = "before", t2;
    // The empty LastProj must leave "before" in place while LastText on the next line is still
    // read.
    WriteFileBytes(path, "LastProj=\r\nLastText=/b.txt\r\n");
    ASSERT_EQ(LoadSaveLastProject(1, path, p2, t2), 1);
    EXPECT_EQ(p2, "before");
    EXPECT_EQ(t2, "/b.txt");
    EXPECT_EQ(LoadSaveLastProject(1, dir + "/missing.txt", p2, t2), 0);
}

TEST_F(ProjectFileTest, LoadsProjectFoldersWithASettingsFileInNameOrderUpToFifty)
{
    const std::string root = dir + "/Project";
    // Of 52 folders, p03 has no settings file, which leaves 51 for 50 records. From p04 on each
    // project sits one index lower than its number, so p50 takes index 49 and p51 finds no room.
    for (int i = 0; i < 52; ++i) {
        const std::string folder = root + brl::Format("/p%02d", i);
        std::filesystem::create_directories(folder);
        if (i == 3)
            continue;   // no settings file: takes no record
        // One file spelled in other letters, as written on a case-insensitive system.
        WriteFileBytes(folder + (i == 5 ? "/inifile.TXT" : "/Inifile.txt"), brl::Format("Time=%d\r\n", i));
    }
    brl::ProjectTable table;
    // Neither the skipped folder nor the one beyond the limit makes the load fail.
    EXPECT_EQ(LoadSaveProjects(1, dir, table), 1);
    EXPECT_EQ(table.m_projects[0].m_name, "p00");
    EXPECT_EQ(table.m_projects[3].m_name, "p04");
    EXPECT_EQ(table.m_projects[4].m_name, "p05");
    // The time repeats the folder's number, which shows that the settings came from the folder
    // that gave the name.
    EXPECT_EQ(table.m_projects[4].m_time, 5);
    EXPECT_EQ(table.m_projects[49].m_name, "p50");
    EXPECT_EQ(table.m_projects[49].m_time, 50);
}

TEST_F(ProjectFileTest, SavesEveryNamedProjectAndTheRootFile)
{
    brl::ProjectTable table;
    table.m_projects[0].m_name = "b";
    table.m_projects[0].m_time = 11;
    // Record 1 stays nameless, so saving must pass over the gap and still reach "a".
    table.m_projects[2].m_name = "a";
    table.m_projects[2].m_ftp.m_pass = "pw";
    // Joined to the Project folder, this name would lead one level up, to the path checked below.
    table.m_projects[3].m_name = "../escape";
    table.m_lastProj = "a";
    // One refused name makes the whole result 0, yet the other projects are still written.
    EXPECT_EQ(LoadSaveProjects(0, dir, table), 0);   // the bad name is refused
    EXPECT_FALSE(std::filesystem::exists(dir + "/escape"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/Project/b/Inifile.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/Project/a/Inifile.txt"));

    brl::ProjectTable back;
    ASSERT_EQ(LoadSaveProjects(1, dir, back), 1);
    // Loading goes by folder name and not by the old index, so "a" moves from record 2 to 0, "b"
    // follows it and the gap is gone.
    EXPECT_EQ(back.m_projects[0].m_name, "a");
    EXPECT_EQ(back.m_projects[0].m_ftp.m_pass, "pw");
    EXPECT_EQ(back.m_projects[1].m_name, "b");
    EXPECT_EQ(back.m_projects[1].m_time, 11);
    EXPECT_EQ(back.m_lastProj, "a");
}

} // namespace
