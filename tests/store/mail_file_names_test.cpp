// Stored mail file names: state renames, names from subjects, symbols and row paths.
#include "store/mail_file_names.h"

#include "core/mail_state_names.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

class MailFileNamesTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    std::string dir = home.DataHome();

    CMailEntry Entry(const std::string& name, const std::string& body = "mail")
    {
        WriteFileBytes(dir + "/" + name, body);
        CMailEntry e;
        e.m_filePath = dir + "/" + name;
        e.m_flags = DecodeItemFileNameFlags(e.m_filePath, 0, &e.m_replyState, &e.m_mark);
        return e;
    }
};

TEST_F(MailFileNamesTest, StateChangesRenameTheFile)
{
    CMailEntry e = Entry("abc_00000000.eml");
    e.m_flags |= kMailRead;
    EXPECT_EQ(SetMailEntryFlags(e, 0x1), kMailRead);
    EXPECT_EQ(e.m_filePath, dir + "/abc_10000000.eml");

    e.m_mark = 3;
    SetMailEntryFlags(e, 0x8);
    EXPECT_EQ(e.m_filePath, dir + "/abc_10030000.eml");

    e.m_replyState = 2;
    SetMailEntryFlags(e, 0x1000);
    EXPECT_EQ(e.m_filePath, dir + "/abc_12030000.eml");
    EXPECT_EQ(e.m_replyState, 2);
    EXPECT_EQ(e.m_mark, 3);

    e.m_flags |= kMailScrambled | kMailBackedUp | kMailState5 | kMailHasHtml | kMailHasAttachment | kMailHighPriority;
    const std::uint32_t flags = SetMailEntryFlags(e, 0x8000 | 0x4000000 | 0x40000 | 0x20 | 0x10);
    EXPECT_EQ(e.m_filePath, dir + "/abc_12131111.eml");
    EXPECT_EQ(flags, kMailRead | kMailScrambled | kMailBackedUp | kMailState5 | kMailHasHtml | kMailHasAttachment
                         | kMailHighPriority);
    EXPECT_TRUE(IsScrambledMailFile(e.m_filePath));
    EXPECT_EQ(ReadFileBytes(e.m_filePath), "mail");
}

TEST_F(MailFileNamesTest, OnlyTheMaskedPositionsChange)
{
    CMailEntry e = Entry("x0a_00000000.eml");
    e.m_flags = kMailRead | kMailHasHtml;
    e.m_mark = 5;
    SetMailEntryFlags(e, 0x1);
    EXPECT_EQ(e.m_filePath, dir + "/x0a_10000000.eml");
    EXPECT_EQ(e.m_mark, 0);   // read back from the name: the mark was not written
    EXPECT_EQ(e.m_flags & kMailHasHtml, 0u);
}

TEST_F(MailFileNamesTest, SameStateRenamesNothingAndWithoutRefreshFlagsStay)
{
    CMailEntry e = Entry("abc_10000000.eml");
    e.m_flags = kMailRead | kMailHasHtml;   // not in the name
    EXPECT_EQ(SetMailEntryFlags(e, 0x1, false), kMailRead | kMailHasHtml);
    EXPECT_EQ(e.m_filePath, dir + "/abc_10000000.eml");
    EXPECT_EQ(SetMailEntryFlags(e, 0x1, true), kMailRead);
}

TEST_F(MailFileNamesTest, HiddenMailStaysHidden)
{
    CMailEntry e = Entry("h0a_00000000.eml");
    ASSERT_TRUE(brl::SetHidden(e.m_filePath, true));
    e.m_flags |= kMailRead;
    SetMailEntryFlags(e, 0x1);
    EXPECT_EQ(e.m_filePath, dir + "/h0a_10000000.eml");
    EXPECT_TRUE(brl::IsHidden(e.m_filePath));
    EXPECT_FALSE(brl::IsHidden(dir + "/h0a_00000000.eml"));
}

TEST_F(MailFileNamesTest, AnotherMailWithTheTargetNameIsNeverReplaced)
{
    CMailEntry other = Entry("abc_10000000.eml", "other mail");
    CMailEntry e = Entry("abc_00000000.eml", "this mail");
    e.m_flags |= kMailRead;
    SetMailEntryFlags(e, 0x1);
    EXPECT_EQ(ReadFileBytes(dir + "/abc_10000000.eml"), "other mail");
    EXPECT_EQ(e.m_filePath, dir + "/abc0_10000000.eml");
    EXPECT_EQ(ReadFileBytes(e.m_filePath), "this mail");
    EXPECT_EQ(e.m_flags & kMailRead, kMailRead);
    EXPECT_FALSE(fs::exists(dir + "/abc_00000000.eml"));
}

TEST_F(MailFileNamesTest, NamesWithoutStateBlockAndExternalFilesStay)
{
    for (const char* name : {"plain.eml", "a_1234567.eml", "ab_12345678"}) {
        CMailEntry e = Entry(name);
        e.m_flags = kMailRead;
        EXPECT_EQ(SetMailEntryFlags(e, 0x1), kMailRead) << name;
        EXPECT_EQ(e.m_filePath, dir + "/" + name);
        EXPECT_TRUE(fs::exists(e.m_filePath)) << name;
    }

    CMailEntry ext = Entry("e_00000000.eml");
    ext.m_flags = kMailRead;
    SetMailEntryFlags(ext, 0x1, true, dir);
    EXPECT_EQ(ext.m_filePath, dir + "/e_00000000.eml");
    EXPECT_TRUE(fs::exists(ext.m_filePath));

    CMailEntry gone;
    gone.m_filePath = dir + "/gone_00000000.eml";
    gone.m_flags = kMailRead;
    EXPECT_EQ(SetMailEntryFlags(gone, 0x1), kMailRead);
    EXPECT_EQ(gone.m_filePath, dir + "/gone_00000000.eml");
}

// Only the names this program gives its stored mails carry a state: a file named by a user or
// another program is never read as scrambled, never takes a state from its name and is never
// renamed for one.
TEST(MailStateSuffix, OnlyTheProgramsOwnNamesCarryAState)
{
    const struct {
        std::string name;
        bool own;
    } cases[] = {
        {"a3f_00000000.eml", true},
        {"/x/y/abc_15181111.eml", true},
        {"Hello00_00000000.eml", true},
        {"Hello100_00000000.eml", true},
        {"mail0001a41_10100000.eml", true},
        {"件名なし00_00000000.eml"_sj, true},
        {"a_1234567.eml", false},
        {"a_12345678.eml", false},
        {"a-12345678.eml", false},
        {"scan_20250101.eml", false},
        {"log_12345678.eml", false},
        {"report_abcdefgh.eml", false},
        {"notes_10100000.eml", false},    // no counter before the '_'
        {"photo_00000000.eml", false},
        {"x_00000000.eml", false},
        {"ab_00000000.eml", false},       // a counter without a title
        {"abc_20000000.eml", false},      // read is 0 or 1
        {"abc_06000000.eml", false},      // reply states end at 5
        {"abc_00090000.eml", false},      // marks end at 8
        {"abc_0000000a.eml", false},
        {"abc_0000000.eml", false},
        {"abc_000000000.eml", false},
        {"\x83\x41" "1_00100000.eml", false},   // ア 83 41: its second byte is no counter digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasMailStateSuffix(c.name), c.own);
        EXPECT_EQ(!brl::MailStateBlock(brl::BaseName(c.name)).empty(), c.own);
        // State character 2 set: only the program's own name says the file is scrambled.
        std::string scrambled = c.name;
        if (scrambled.size() >= 12)
            scrambled[scrambled.size() - 10] = '1';
        EXPECT_EQ(IsScrambledMailFile(scrambled), c.own);
        EXPECT_EQ(DecodeItemFileNameFlags(brl::BaseName(scrambled), 0) & kMailScrambled, c.own ? kMailScrambled : 0u);
    }
    EXPECT_TRUE(IsScrambledMailFile("/m/a3f_00100000.eml"));
    EXPECT_FALSE(IsScrambledMailFile("/m/a3f_00000000.eml"));
    EXPECT_FALSE(IsScrambledMailFile("1.eml"));
}

TEST(MailFileName, FromSubjects)
{
    EXPECT_EQ(MakeMailFileName("", "", "eml"), "件名なし.eml"_sj);
    EXPECT_EQ(MakeMailFileName("a/b:c", "", ".eml"), "a_b_c.eml");
    EXPECT_EQ(MakeMailFileName("q\\\"<>?|*\tz", "", ""), "q________z");
    EXPECT_EQ(MakeMailFileName("re", "", "txt", "P_"), "P_re.txt");
    // Half-width katakana and stray high bytes become "_"; double-byte characters stay,
    // even when their trail byte is "\\" or "|".
    EXPECT_EQ(MakeMailFileName("ｱｲ表|"_sj, "", ""), "__表_"_sj);
    // A lead byte whose next byte cannot be a trail byte is no double-byte character.
    EXPECT_EQ(MakeMailFileName("\x82/..", "", ""), "__..");
    EXPECT_EQ(MakeMailFileName("..", "", ""), "_");
    EXPECT_EQ(MakeMailFileName("abcdef", "", "", "", 2), "abcd");   // stops after the byte past maxIndex
    EXPECT_EQ(MakeMailFileName("あいう"_sj, "", "", "", 2), "あい"_sj);
}

TEST(MailFileName, BudgetsOfPathAndName)
{
    const std::string folder(250, 'f');
    EXPECT_EQ(MakeMailFileName("subject", folder, ".eml"), folder);   // no room: the folder itself

    const std::string longFolder(200, 'f');
    const std::string r = MakeMailFileName(std::string(100, 's'), "", ".eml", "", 0x7FFFFFFF);
    EXPECT_LE(r.size(), 235u);
    // Path budget: 254 minus folder, extension and prefix, less one.
    const std::string inFolder = MakeMailFileName(std::string(100, 's'), "/" + longFolder.substr(1), ".eml");
    EXPECT_EQ(inFolder.size(), 200u + 1 + (254 - 200 - 4 - 1) + 4);

    // Double-byte subjects are cut so that the UTF-8 name fits the system's limit.
    std::string kanji;
    for (int i = 0; i < 120; ++i)
        kanji += "漢"_sj;
    const std::string name = MakeMailFileName(kanji, "", ".eml");
    EXPECT_EQ(name.size() % 2, 0u);
    EXPECT_LE((name.size() - 4) / 2 * 3 + 4, 255u - 20);
}

TEST(MailFileName, CountsUntilTheNameIsFree)
{
    brl::test::TempHome home;
    const std::string dir = home.DataHome();
    EXPECT_EQ(MakeMailFileName("x", dir, "eml"), dir + "/x.eml");
    WriteFileBytes(dir + "/x.eml", "1");
    EXPECT_EQ(MakeMailFileName("x", dir, "eml"), dir + "/x0.eml");
    WriteFileBytes(dir + "/x0.eml", "2");
    EXPECT_EQ(MakeMailFileName("x", dir, "eml"), dir + "/x1.eml");
    fs::create_directories(dir + "/y.eml");   // a folder is no free name either
    EXPECT_EQ(MakeMailFileName("y", dir, "eml"), dir + "/y0.eml");
}

TEST(MailSymbols, MarksAndReplies)
{
    const std::string symbols[] = {"★"_sj, "▲"_sj, "＃"_sj, "》"_sj, "￥"_sj, "＠"_sj, "♪"_sj, "℡"_sj};
    for (int m = 1; m <= 8; ++m) {
        EXPECT_EQ(GetMarkSymbol(m), symbols[m - 1]);
        EXPECT_EQ(MarkFromSymbol(symbols[m - 1]), m);
    }
    EXPECT_EQ(GetMarkSymbol(0), "");
    EXPECT_EQ(GetMarkSymbol(9), "");
    EXPECT_EQ(MarkFromSymbol("x"), 0);
    EXPECT_EQ(MarkFromSymbol(""), 0);
    EXPECT_EQ(brl::GetMarkColor(1), 255 | (132 << 8));
    EXPECT_EQ(brl::GetMarkColor(5), 132 | (66 << 8) | (67 << 16));
    EXPECT_EQ(brl::GetMarkColor(9), 0);

    const std::string replies[] = {"→"_sj, "⇒"_sj, "↑"_sj, "↓"_sj, "⇔"_sj};
    const int images[] = {12, 13, 14, 22, 23};
    CMailEntry e;
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(ReplyStateFromSymbol(replies[r - 1]), r);
        e.m_replyState = r;
        int image = -1;
        EXPECT_EQ(FormatReplyCell(e, &image), replies[r - 1]);
        EXPECT_EQ(image, images[r - 1]);
    }
    e.m_replyState = 0;
    int image = -1;
    EXPECT_EQ(FormatReplyCell(e, &image), "");
    EXPECT_EQ(image, 0);
    EXPECT_EQ(ReplyStateFromSymbol("★"_sj), 0);
}

TEST(MailSymbols, MarkCell)
{
    struct Case {
        std::uint32_t flags;
        int mark;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, ""},
        {kMailHighPriority | kMailToMe, 0, "◎"_sj},
        {kMailHighPriority | kMailToMe, 2, "▲"_sj},
        {kMailToMe | kMailCcMe, 0, "○"_sj},
        {kMailHighPriority, 0, "∧"_sj},
        {kMailHighPriority | kMailLowPriority, 0, "∨"_sj},
        {kMailReceiptRequested | kMailLowPriority, 0, "▽"_sj},
        {kMailToMe, 9, ""},
    };
    for (const Case& c : cases) {
        CMailEntry e;
        e.m_flags = c.flags;
        e.m_mark = c.mark;
        EXPECT_EQ(FormatMarkCell(e), c.expected) << c.flags << " " << c.mark;
    }
    EXPECT_TRUE(IsPlainMailRow(kMailRead | kMailToMe));
    EXPECT_FALSE(IsPlainMailRow(0x10000));
    EXPECT_FALSE(IsPlainMailRow(0x400000));
}

TEST(MailRowFiles, ColumnTextAndPathRoundTrip)
{
    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CreateDataFolders(paths);
    brl::MailRowContext context;
    context.m_paths = &paths;
    context.m_backupMonthFolder = paths.m_backupRoot + "/2024/05";

    struct Case {
        int listId;
        std::string path;
        std::string cell;
    };
    const Case cases[] = {
        {1030, paths.m_dustFolder + "/inbox/a_00000000.eml", "Dust/inbox/a_00000000.eml"},
        {1031, paths.m_spamFolder + "/inbox/s_00000000.eml", "inbox/s_00000000.eml"},
        {1033, paths.m_ysndFolder + "/d.txt", "d.txt"},
        {1034, paths.m_sendFolder + "/s.txt", "s.txt"},
        {1038, paths.m_resvFolder + "/r.txt", "r.txt"},
        {1260, paths.m_groupFolder + "/V00000001.vcf", "V00000001.vcf"},
        {41000, paths.m_backupRoot + "/2024/05/b_00000000.eml", "b_00000000.eml"},
        {21003, paths.m_recvFolder + "/x/m_00000000.eml", paths.m_recvFolder + "/x/m_00000000.eml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brl::MakeRowFileText(c.path, c.listId, context), c.cell) << c.listId;
        EXPECT_EQ(brl::ResolveRowFilePath(c.cell, c.listId, context), c.path) << c.listId;
    }
    EXPECT_EQ(brl::ResolveRowFilePath("", 1034, context), "");
    EXPECT_EQ(brl::ResolveRowFilePath("x", 9999, context), "");

    context.m_trashKeepsFullPath = true;
    EXPECT_EQ(brl::MakeRowFileText(cases[0].path, 1030, context), cases[0].path);

    EXPECT_EQ(MakeMailRootRelativePath("/A/MAIL/x.eml", "/a/mail"), "x.eml");
    EXPECT_EQ(MakeMailRootRelativePath("/a/mailbox/x.eml", "/a/mail"), "/a/mailbox/x.eml");
    EXPECT_EQ(StripFolderPrefix("/f/x", "/f"), "x");
    EXPECT_EQ(StripFolderPrefix("/f/", "/f"), "/f/");
    EXPECT_EQ(JoinFolderAndFile("/m", "/x"), "/m/x");
    EXPECT_EQ(JoinFolderAndFile("/m", "x"), "/m/x");
    EXPECT_EQ(MakeMailRootPath("x", "/m"), "/m/x");
}

// The external store's list.txt is read back into its rows: a hand-edited file cell that is
// no plain name names no file, so marking or moving that row touches nothing outside the store.
TEST(MailRowFiles, AStoreListCellNamesOnlyAFileOfTheStoreFolder)
{
    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CreateDataFolders(paths);
    brl::MailRowContext context;
    context.m_paths = &paths;
    context.m_externalFolder = paths.m_mailRoot + "/WindowsMail/Inbox";
    const std::string outside = home.DataHome() + "/outside.eml";
    WriteFileBytes(outside, "mail");
    const struct {
        std::string cell;
        std::string path;
    } cases[] = {
        {"m_00000000.eml", context.m_externalFolder + "/m_00000000.eml"},
        {outside, ""},
        {"../../outside.eml", ""},
        {"sub/m.eml", ""},
        {"..\\m.eml", ""},
        {"..", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::ResolveRowFilePath(c.cell, 42000, context), c.path) << c.cell;
}

TEST(MailRowFiles, ABareNameIsNeverTakenFromTheWorkingFolder)
{
    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CreateDataFolders(paths);
    brl::MailRowContext context;
    context.m_paths = &paths;
    const std::string work = home.DataHome() + "/work";
    std::filesystem::create_directories(work + "/Dust");
    WriteFileBytes(work + "/s.txt", "other");
    WriteFileBytes(work + "/Dust/a_00000000.eml", "other");
    WriteFileBytes(paths.m_sendFolder + "/full.txt", "sent");

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    EXPECT_EQ(brl::ResolveRowFilePath("s.txt", 1034, context), paths.m_sendFolder + "/s.txt");
    EXPECT_EQ(brl::ResolveRowFilePath("Dust/a_00000000.eml", 1030, context), paths.m_dustFolder + "/a_00000000.eml");
    EXPECT_EQ(JoinFolderAndFile("/m", "s.txt"), "/m/s.txt");
    EXPECT_EQ(MakeMailRootPath("s.txt", "/m"), "/m/s.txt");
    // A full path that exists stays as it is.
    EXPECT_EQ(brl::ResolveRowFilePath(paths.m_sendFolder + "/full.txt", 1033, context), paths.m_sendFolder + "/full.txt");
    EXPECT_EQ(JoinFolderAndFile("/m", paths.m_sendFolder + "/full.txt"), paths.m_sendFolder + "/full.txt");
    std::filesystem::current_path(previous);
}

TEST(MailRowFiles, CreationTimeText)
{
    brl::test::TempHome home;
    const std::string path = home.DataHome() + "/t.eml";
    EXPECT_EQ(FormatFileCreationTime(path), "");
    WriteFileBytes(path, "x");
    const std::string text = FormatFileCreationTime(path);
    ASSERT_EQ(text.size(), 16u);
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[8], '/');
}

} // namespace
