// Ini.txt and Iniv.txt: byte-exact output, reading rules, broken files and safe saving.
#include "core/settings.h"

#include "core/scramble.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace brl;
using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

namespace {

// The expected files are read as raw bytes, so line ends and Shift-JIS text are compared exactly.
std::string Golden(const std::string& name)
{
    return ReadFileBytes(brl::test::TestDataDir() + "/settings/" + name);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// The folder and the computer name are written to the files, so both are fixed here; otherwise the
// expected bytes would depend on the machine.
MainSettings FreshSettings()
{
    MainSettings s;
    s.SetFolderDefaults("/home/u/.local/share/Mardolin");
    s.m_computerName = "host.example";
    return s;
}

// The servers of servers_ini.txt: slot 0 full, slot 1 free, slot 2 with empty texts.
ServerTable SampleServers()
{
    // The gap at slot 1 matters: writing keeps the slot numbers, while reading moves slot 2 up.
    // Tests that compare a loaded table have to allow for that.
    ServerTable t;
    CServerEntry& a = t[0];
    a.m_srvIdent = "会社"_sj;
    a.m_svrDelDay = 7;
    a.m_svrPopName = "pop.example.jp";
    a.m_svrSmtpName = "smtp.example.jp";
    a.m_svrPopAcc = "taro";
    a.m_svrPopPass = "pop-secret";
    a.m_svrSmtpPass = "smtp-secret";
    a.m_svrPopPort = 110;
    a.m_svrSmtpPort = 587;
    a.m_srvFlag = 0x21;
    a.m_srvName = "山田 太郎"_sj;
    a.m_srvMail = "taro@example.jp";
    a.m_srvReply = "reply@example.jp";
    a.m_authServer = "auth.example.jp";
    a.m_authAcc = "taro-auth";
    a.m_authKind = 1;
    a.m_srvSignNo = -1;
    a.m_srvFolder = "受信"_sj;
    a.m_serverChange = 2;
    a.m_serverChangeCount = 15;
    a.m_smtpSecurity = 2;
    a.m_popSecurity = 1;
    a.m_authSecurity = 3;
    a.m_typedPass = "typed";   // never stored
    CServerEntry& b = t[2];
    b.m_srvIdent = "個人"_sj;
    b.m_svrSmtpName = "smtp.home.example";
    b.m_svrSmtpPort = 25;
    b.m_srvMail = "me@home.example";
    t[1].m_svrSmtpName = "left.over";   // no identifier: not written
    return t;
}

std::string ServersGolden()
{
    // The file holds marks where the two passwords belong, and the stored form is put in at run
    // time, so the file need not change with the scrambling.
    std::string g = Golden("servers_ini.txt");
    ReplaceAll(g, "@POP0@", ScramblePassword("pop-secret", 1));
    ReplaceAll(g, "@SMTP0@", ScramblePassword("smtp-secret", 1));
    return g;
}

// Every written field of both files, as text: equal records give equal texts.
std::string Dump(const MainSettings& s, const ServerTable& t)
{
    // What is not written cannot be compared this way: a typed password or the third LastCond
    // number may differ and the texts still match.
    return FormatIniText(s, t, true) + FormatInivText(s);
}

// Gives each test its own settings folder and collects the messages for the user, so a test can
// check both the files and what was said about them. Tests that run several cases clear the
// messages between them.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_home.DataHome() + "/Mardolin/Brelvane";
        // The folder is made beforehand because some tests put files there before any save has
        // run.
        ASSERT_TRUE(CreateDirectories(m_folder));
    }
    std::string IniPath() const { return GetIniFilePath(m_folder, 0); }
    std::string InivPath() const { return GetIniFilePath(m_folder, 1); }

    brl::test::TempHome m_home;
    brl::test::MessageCapture m_messages;
    std::string m_folder;
};

} // namespace

// ---- Writing ----

TEST(SettingsFormat, FreshFilesAreByteExact)
{
    MainSettings s = FreshSettings();
    ServerTable t;
    EXPECT_EQ(FormatIniText(s, t, true), Golden("fresh_ini.txt"));
    EXPECT_EQ(FormatInivText(s), Golden("fresh_iniv.txt"));
}

TEST(SettingsFormat, ServerSlotsWriteTheirKeysInOrder)
{
    MainSettings s = FreshSettings();
    // These two values are part of the expected file; a change here needs the same change there.
    s.m_seqNo = 200;
    s.m_firstStart = 3;
    ServerTable t = SampleServers();
    EXPECT_EQ(FormatIniText(s, t, true), ServersGolden());

    // Without passwords both password lines are left out, nothing else changes.
    std::string expected = ServersGolden();
    // The whole line goes, with its CR LF, so a key left without a value would fail the
    // comparison. The two digits in the key are the slot number.
    ReplaceAll(expected, "SvrPopPass00=" + ScramblePassword("pop-secret", 1) + "\r\n", "");
    ReplaceAll(expected, "SvrSmtpPass00=" + ScramblePassword("smtp-secret", 1) + "\r\n", "");
    EXPECT_EQ(FormatIniText(s, t, false), expected);
}

TEST(SettingsFormat, GeneralTextsAndPasswords)
{
    MainSettings s = FreshSettings();
    s.m_ftpPass = "ftp-pw";
    s.m_maxDsp = "start-pw";
    s.m_goDir = "/data/go";
    s.m_bpResp.clear();   // an empty text is not written
    // Ten different numbers show a swapped place at once. The check below takes 33 characters: 29
    // for the key and its numbers, two for CR LF and two of the next line, which proves that the
    // line ends there.
    s.m_lastCond = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::string ini = FormatIniText(s, ServerTable{}, true);
    // The neighbouring lines are part of the searched text, so the order of the keys is checked
    // too.
    EXPECT_NE(ini.find("\r\nGoFlag=28\r\nGoDir=/data/go\r\nBackFlag=0\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nFtpPass=" + ScramblePassword("ftp-pw", 1) + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nComputerName=host.example\r\nMaxDsp=" + ScramblePassword("start-pw", 1) +
                       "\r\nSigDefault=0\r\n"),
              std::string::npos);
    // The password must not appear in readable form anywhere in the file.
    EXPECT_EQ(ini.find("ftp-pw"), std::string::npos);
    EXPECT_EQ(ini.find("BpResp"), std::string::npos);
    // The third LastCond number is always written as 0.
    EXPECT_EQ(FormatInivText(s).substr(0, 33), "LastCond=1 2 0 4 5 6 7 8 9 10\r\nFo");
}

TEST(SettingsFormat, ValuesStayOnTheirLine)
{
    MainSettings s = FreshSettings();
    ServerTable t;
    // A slot without an identifier is not written, so the name below would never reach the file.
    t[0].m_srvIdent = "x";
    // A name from an imported account that tries to start a line of its own.
    t[0].m_srvName = "Evil\r\nSvrSmtpName00=attacker.example";
    // A long value whose tail an fgets-sized reader would take for a key of its own.
    s.m_findWord = std::string(519 - 9, 'a') + "Interval=99";
    // 0x82 is a Shift-JIS lead byte that may also be a trail byte; 600 of them must come back
    // neither cut nor altered.
    s.m_goDir = std::string(600, '\x82');
    std::string ini = FormatIniText(s, t, true);

    MainSettings back;
    ServerTable backServers;
    int runState = 1;
    ParseIniText(ini, back, backServers, runState);
    EXPECT_EQ(backServers[0].m_svrSmtpName, "");
    // CR and LF each became a blank, so the forged key stays inside the name and slot 0 gets no
    // SMTP host.
    EXPECT_EQ(backServers[0].m_srvName, "Evil  SvrSmtpName00=attacker.example");
    // 5 is the default, so the Interval=99 inside the search word was not read as a key.
    EXPECT_EQ(back.m_interval, 5);
    EXPECT_EQ(back.m_findWord, s.m_findWord);
    EXPECT_EQ(back.m_goDir, s.m_goDir);
}

// ---- Reading ----

struct ReadCase {
    const char* name;
    // The raw text of a file, line ends included, since several cases turn on them.
    std::string bytes;
    std::function<void(const MainSettings&, const ServerTable&, int runState)> check;
};

TEST(SettingsRead, LineRules)
{
    // Taken from a new record, so the cases follow the default if it changes.
    const std::string defaultEditor = MainSettings().m_editor;
    // Worked values: SeqNo 300 keeps only its low byte, 300 - 256 = 44, and BpFlag -2080112128 is
    // the signed reading of the bits 0x84040200.
    std::vector<ReadCase> cases = {
        {"empty text keeps the default", "Editor=\r\n",
         [&](auto& s, auto&, int) { EXPECT_EQ(s.m_editor, defaultEditor); }},
        {"(null) keeps the default", "Editor=(null)x\r\n",
         [&](auto& s, auto&, int) { EXPECT_EQ(s.m_editor, defaultEditor); }},
        {"empty number is 0", "Interval=\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_interval, 0); }},
        {"LF-only lines", "Interval=7\nARead=9\n",
         [](auto& s, auto&, int) {
             // The first line must end at its LF; otherwise ARead would be lost in the value of
             // Interval.
             EXPECT_EQ(s.m_interval, 7);
             EXPECT_EQ(s.m_aRead, 9);
         }},
        {"keys keep their case", "interval=7\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_interval, 5); }},
        {"negative BpFlag", "BpFlag=-2080112128\r\n",
         [](auto& s, auto&, int) { EXPECT_EQ(static_cast<unsigned>(s.m_bpFlag), 0x84040200u); }},
        {"SeqNo keeps its low byte", "SeqNo=300\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_seqNo, 44); }},
        {"another version", "Ver=1.16\r\n", [](auto&, auto&, int rs) { EXPECT_EQ(rs, 2); }},
        {"same version", "Ver=1.17\r\n", [](auto&, auto&, int rs) { EXPECT_EQ(rs, 1); }},
        {"DtFlag is never read", "DtFlag=5\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_dtFlag, 0); }},
        {"read-only sync keys", "Syncext=jpg\r\nSyMaxcntPsp=3\r\nImageFol=/img\r\n",
         [](auto& s, auto&, int) {
             EXPECT_EQ(s.m_syncExt, "jpg");
             EXPECT_EQ(s.m_syMaxCntPsp, 3);
             EXPECT_EQ(s.m_imageFol, "/img");
         }},
        {"passwords are unscrambled; plain ones read as they are",
         "FtpPass=" + ScramblePassword("ftp-pw", 1) + "\r\nMaqXhr=tubfg\r\nCoiXawWmts72=" +
             ScramblePassword("pop", 1) + "\r\nSrvIdent03=a\r\n",
         [](auto& s, auto& t, int) {
             EXPECT_EQ(s.m_ftpPass, "ftp-pw");
             EXPECT_EQ(s.m_maxDsp, "plain");
             // The password was given for slot 3, before that slot's identifier, and still ends up
             // in slot 0: entries are moved together with all their fields, whatever the order of
             // their lines.
             EXPECT_EQ(t[0].m_svrPopPass, "pop");
         }},
        {"a line of more than 519 bytes is read whole",
         "FindWord=" + std::string(510, 'w') + "Interval=42\r\n",
         [](auto& s, auto&, int) {
             // The key and the 510 letters fill exactly 519 bytes. What follows belongs to the
             // value and must not be read as the key Interval.
             EXPECT_EQ(s.m_findWord, std::string(510, 'w') + "Interval=42");
             EXPECT_EQ(s.m_interval, 5);
         }},
        {"a CR inside a line ends it", "GoDir=/a\rb\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_goDir, "/a"); }},
        {"FirstStart", "FirstStart=4\r\n", [](auto& s, auto&, int) { EXPECT_EQ(s.m_firstStart, 4); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from new records, so a value left by the case before cannot pass for a
        // default.
        MainSettings s;
        ServerTable t;
        // It starts at 1, so a case that expects 2 shows that the parser changed it, and one that
        // expects 1 that it was left alone.
        int runState = 1;
        ParseIniText(c.bytes, s, t, runState);
        c.check(s, t, runState);
    }
}

TEST(SettingsRead, ServerEntriesMoveToTheFront)
{
    ServerTable t;
    for (int i : {2, 4}) {
        t[i].m_srvIdent = "id" + std::to_string(i);
        t[i].m_svrSmtpName = "smtp" + std::to_string(i);
        t[i].m_svrPopPass = "pw" + std::to_string(i);
        t[i].m_svrPopPort = 100 + i;
    }
    std::string ini = FormatIniText(MainSettings(), t, true);
    // The file still carries the old slot number, so the move to the front happens on reading and
    // not on writing.
    ASSERT_NE(ini.find("SrvIdent04=id4"), std::string::npos);

    ServerTable back;
    MainSettings s;
    int runState = 1;
    ParseIniText(ini, s, back, runState);
    EXPECT_EQ(back[0].m_srvIdent, "id2");
    EXPECT_EQ(back[1].m_srvIdent, "id4");
    // The host, password and port move with the identifier; slot 4 becomes slot 1 because slot 2
    // has already taken slot 0.
    EXPECT_EQ(back[1].m_svrSmtpName, "smtp4");
    EXPECT_EQ(back[1].m_svrPopPass, "pw4");
    EXPECT_EQ(back[1].m_svrPopPort, 104);
    // The slots behind keep their other fields without identifier and hosts.
    EXPECT_EQ(back[2].m_srvIdent, "");
    EXPECT_EQ(back[4].m_srvIdent, "");
    EXPECT_EQ(back[4].m_svrSmtpName, "");
    // A free slot is known by its empty identifier, not by blank fields: the port 104 is still
    // there.
    EXPECT_EQ(back[4].m_svrPopPort, 104);
    // Reading leaves the integrity word valid, and saving refuses a table where it is not.
    EXPECT_EQ(back[0].m_integrity, kServerIntegrity);
}

TEST(SettingsRead, SlotsSavedBeforeTheSecurityChoiceReadAsBefore)
{
    std::string older = ServersGolden();
    // Cutting out the three security lines gives the file as it was without that choice. Each line
    // must be found exactly as written here, since erasing at a position that was not found
    // throws.
    for (const char* line : {"SvrSmtpSecure00=2\r\n", "SvrPopSecure00=1\r\n", "AuthSecure00=3\r\n"})
        older.erase(older.find(line), std::string_view(line).size());
    ServerTable back;
    MainSettings s;
    int runState = 1;
    ParseIniText(older, s, back, runState);
    EXPECT_EQ(back[0].m_svrSmtpPort, 587);
    // A missing security key reads as 0, and the ports and other keys are not affected.
    EXPECT_EQ(back[0].m_smtpSecurity, 0);
    EXPECT_EQ(back[0].m_popSecurity, 0);
    EXPECT_EQ(back[0].m_authSecurity, 0);
    ParseIniText(ServersGolden(), s, back, runState);
    EXPECT_EQ(back[0].m_smtpSecurity, 2);
    EXPECT_EQ(back[0].m_popSecurity, 1);
    EXPECT_EQ(back[0].m_authSecurity, 3);
}

TEST(SettingsRead, InivNumbersAndStartState)
{
    MainSettings s;
    int runState = 1;
    ParseInivText("WindowPos=5 6 7\r\nLastCond=1 2 3 4 5 6 7 8 9 10\r\nDSign=0 x\r\nFontmf=(null)\r\n"
                  "SrvNo=\r\nLastStartDir=/x\r\nWebHome=http://w.example/\r\n",
                  s, runState);
    // Only three of the twelve numbers were given, so the other nine keep their defaults.
    EXPECT_EQ(s.m_windowPos, (std::array<int, 12>{5, 6, 7, 802, 350, 350, 300, 10, 580, 860, 520, 400}));
    // The third number is forced to 0 on reading too, although the line says 3.
    EXPECT_EQ(s.m_lastCond, (std::array<int, 10>{1, 2, 0, 4, 5, 6, 7, 8, 9, 10}));
    // Reading stops at the x: the first number is taken and the other three stay as they were.
    EXPECT_EQ(s.m_dSign, (std::array<int, 4>{0, 1, 0, 0}));
    EXPECT_EQ(s.m_fontmf, "ＭＳ ゴシック"_sj);
    EXPECT_EQ(s.m_srvNo, 0);
    EXPECT_EQ(s.m_webHome, "http://w.example/");
    // The run state came in as 1 and is lowered to 0; the second half shows that a 2 is left
    // alone.
    EXPECT_EQ(runState, 0);

    runState = 2;   // a version change is not undone
    ParseInivText("LastStartDir=/x\r\n", s, runState);
    EXPECT_EQ(runState, 2);
}

// ---- Broken files ----

TEST_F(SettingsFiles, BrokenFilesLoadWhatTheyCan)
{
    struct Case {
        const char* file;
        std::function<void(const MainSettings&, const ServerTable&, int)> check;
    };
    // A new record to compare with, for fields where the damaged line must leave the default.
    const MainSettings defaults;
    std::vector<Case> cases = {
        {"broken_truncated.txt",
         [&](auto& s, auto& t, int rs) {
             EXPECT_EQ(rs, 1);
             EXPECT_EQ(s.m_seqNo, 200);
             EXPECT_EQ(s.m_firstStart, 3);
             EXPECT_EQ(t[0].m_srvIdent, "会社"_sj);
             EXPECT_EQ(t[0].m_svrPopPass, "plainpop");
             // The text ends in the middle of the address: the part that is there is taken, and
             // the reply address that would follow stays empty.
             EXPECT_EQ(t[0].m_srvMail, "taro");
             EXPECT_EQ(t[0].m_srvReply, "");
             EXPECT_EQ(t[1].m_srvIdent, "");
         }},
        {"broken_binary.txt",
         [&](auto& s, auto&, int) {
             // Values that can still be read are kept although the file is damaged.
             EXPECT_EQ(s.m_interval, 9);
             EXPECT_EQ(s.m_autoCol, 60);
             EXPECT_EQ(s.m_aRead, 4);
         }},
        {"broken_handedit.txt",
         [&](auto& s, auto& t, int rs) {
             EXPECT_EQ(rs, 2);
             EXPECT_EQ(s.m_interval, 5);
             EXPECT_EQ(s.m_autoCol, 80);
             EXPECT_EQ(s.m_goFlag, INT_MAX);
             EXPECT_EQ(s.m_syKind, -7);
             EXPECT_EQ(s.m_editor, defaults.m_editor);
             EXPECT_EQ(s.m_backDir, "");
             EXPECT_EQ(s.m_findWord, "検索語"_sj);
             EXPECT_EQ(s.m_dtFlag, 0);
             EXPECT_EQ(s.m_firstStart, 12);
             EXPECT_EQ(s.m_proxy, "proxy2.example:3128");
             EXPECT_EQ(t[0].m_srvIdent, "手入力"_sj);
             EXPECT_EQ(t[0].m_srvMail, "hand@example.jp");
             EXPECT_EQ(t[0].m_svrSmtpPort, 0);
             EXPECT_EQ(t[1].m_srvIdent, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = Golden(c.file);
        // An empty text here would mean the test data was not found, and the case would then test
        // nothing.
        ASSERT_FALSE(bytes.empty());
        WriteFileBytes(IniPath(), bytes);
        MainSettings s;
        ServerTable t;
        int runState = 1;
        LoadSettings(m_folder, s, t, runState);
        c.check(s, t, runState);
        // Whatever came in, the next save writes a whole, well-formed file.
        ASSERT_TRUE(SaveSettings(m_folder, s, t));
        MainSettings again;
        ServerTable againServers;
        LoadSettings(m_folder, again, againServers, runState);
        // Saving and loading again must change nothing, so the repaired values are stable after
        // one round.
        EXPECT_EQ(Dump(again, againServers), Dump(s, t));
        // Bytes the program never writes (NUL) mark a damaged file: the user is told, and the
        // file the save replaced is kept whole beside it. A file merely cut short or edited by
        // hand is taken as it is.
        std::vector<std::string> aside;
        ListDirectory(m_folder, aside, ListFilter::All, "Ini.txt.*.bad");
        if (std::string(c.file) == "broken_binary.txt") {
            // One message in all, although the folder was loaded twice: the file written by the
            // save is no longer damaged.
            ASSERT_EQ(m_messages.messages.size(), 1u);
            EXPECT_NE(m_messages.messages[0].text.find(IniPath()), std::string::npos);
            EXPECT_NE(m_messages.messages[0].text.find("読み取れた値だけを使い"_sj), std::string::npos);
            ASSERT_EQ(aside.size(), 1u);
            // The copy holds the damaged bytes as they were, so the user can still recover
            // something by hand.
            EXPECT_EQ(ReadFileBytes(JoinPath(m_folder, aside[0])), bytes);
            // The copy is removed, and the messages are cleared below, so that the next case
            // counts only its own.
            RemoveFile(JoinPath(m_folder, aside[0]));
        } else {
            EXPECT_TRUE(m_messages.messages.empty());
            EXPECT_TRUE(aside.empty());
        }
        m_messages.messages.clear();
    }
}

TEST_F(SettingsFiles, MissingFilesKeepDefaults)
{
    MainSettings s;
    ServerTable t;
    int runState = 1;
    LoadSettings(m_folder, s, t, runState);
    // Missing files are no error: the records equal new ones and the run state is not touched.
    EXPECT_EQ(Dump(s, t), Dump(MainSettings(), ServerTable{}));
    EXPECT_EQ(runState, 1);
}

// ---- Load and save ----

TEST_F(SettingsFiles, SaveAndLoadKeepEveryValue)
{
    MainSettings s = FreshSettings();
    s.m_seqNo = 17;
    // The top bit is set, so this is a negative number in the file and has to come back with the
    // same bits.
    s.m_bpFlag = static_cast<int>(0x84044220u);
    // 0 differs from the default 5 and must not be mistaken for a missing value.
    s.m_interval = 0;
    s.m_goDir = "/go/フォルダ"_sj;
    s.m_ftpHost = "ftp.example";
    s.m_ftpPass = "ftp-pw";
    s.m_maxDsp = "パスワード"_sj;
    s.m_cdCount = 1234;
    s.m_firstStart = 8;
    // The third number is 0 because it is written as 0 in any case; the last one checks a minus
    // sign.
    s.m_lastCond = {1, 2, 0, 4, 5, 6, 7, 8, 9, -10};
    s.m_fontwf = "HGSｺﾞｼｯｸE"_sj;
    s.m_windowPos = {10, 20, 900, 700, 1, 2, 3, 0, 4, 5, 6, 7};
    s.m_keitaiRect = {1, 2, 301, 402};
    s.m_itWidth = 250;
    ServerTable t = SampleServers();
    ASSERT_TRUE(SaveSettings(m_folder, s, t));
    EXPECT_FALSE(s.m_computerName.empty());

    MainSettings back;
    ServerTable backServers;
    int runState = 1;
    LoadSettings(m_folder, back, backServers, runState);
    // The expected table is brought into the order that reading gives: slot 2 moves to the free
    // slot 1, and the old slot loses its identifier and host.
    t[1] = t[2];   // compacted
    t[2].m_srvIdent.clear();
    t[2].m_svrSmtpName.clear();
    EXPECT_EQ(Dump(back, backServers), Dump(s, t));
    EXPECT_EQ(back.m_maxDsp, "パスワード"_sj);
    EXPECT_EQ(backServers[0].m_svrSmtpPass, "smtp-secret");
    // Checked by itself, because the text comparison above cannot show a field that is never
    // written.
    EXPECT_EQ(backServers[0].m_typedPass, "");
    EXPECT_EQ(runState, 1);
    EXPECT_TRUE(m_messages.messages.empty());

    // Ini.txt holds passwords: owner only.
    struct stat st {};
    ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
    // The mask leaves the permission bits alone, without the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFiles, BrokenIntegrityWordWritesNothing)
{
    WriteFileBytes(IniPath(), "Ver=1.17\r\nInterval=9\r\n");
    MainSettings s;
    ServerTable t;
    // Any slot with a wrong integrity word stops the whole save, before either file is opened for
    // writing; the checks below find the old Ini.txt unchanged and no Iniv.txt.
    t[0].m_integrity = 0;
    EXPECT_FALSE(SaveSettings(m_folder, s, t));
    ASSERT_EQ(m_messages.messages.size(), 1u);
    EXPECT_EQ(m_messages.messages[0].text, "設定のデータ異常です"_sj);
    EXPECT_EQ(m_messages.messages[0].caption, "Brelvane Mailer");
    EXPECT_EQ(m_messages.messages[0].flags, unsigned(MB_ICONWARNING));
    EXPECT_EQ(ReadFileBytes(IniPath()), "Ver=1.17\r\nInterval=9\r\n");
    EXPECT_FALSE(FileExists(InivPath()));
}

TEST_F(SettingsFiles, FailedWritesKeepTheOldFiles)
{
    const std::string oldIni = "Ver=1.17\r\nInterval=9\r\n", oldIniv = "SrvNo=3\r\n";
    WriteFileBytes(IniPath(), oldIni);
    WriteFileBytes(InivPath(), oldIniv);
    struct Case {
        const char* failingFile;
        const char* message;
        // Ini.txt is replaced before Iniv.txt. If the second one fails, the first is already new,
        // so the two files can come from different saves.
        bool iniReplaced;
    };
    for (Case c : {Case{"Ini.txt", "設定の保存に失敗しました、環境を変えて起動してください", false},
                   Case{"Iniv.txt", "設定の保存に失敗しました、環境を変えて再度行ってください", true}}) {
        SCOPED_TRACE(c.failingFile);
        // The second case replaces Ini.txt, so each case starts from the old one; Iniv.txt is
        // never replaced here.
        WriteFileBytes(IniPath(), oldIni);
        m_messages.messages.clear();
        // The slash in front makes the match cover the whole file name at the end of the path.
        std::string failing = std::string("/") + c.failingFile;
        // Returning false makes a step fail. Only the rename onto the chosen file fails, so its
        // new contents were already prepared when the save breaks off. The size is compared first
        // because the subtraction would wrap on a shorter path.
        auto previous = SetWriteFaultHook([&](WriteStep step, const std::string& path) {
            return !(step == WriteStep::Rename && path.size() >= failing.size() &&
                     path.compare(path.size() - failing.size(), failing.size(), failing) == 0);
        });
        MainSettings s;
        ServerTable t;
        EXPECT_FALSE(SaveSettings(m_folder, s, t));
        // The hook is put back before the first assertion that can leave the test; otherwise later
        // tests would run with failing writes.
        SetWriteFaultHook(previous);
        ASSERT_EQ(m_messages.messages.size(), 1u);
        // The message names the file and the system's reason.
        EXPECT_EQ(m_messages.messages[0].text,
                  brl::SaveFailureText(brl::Utf8ToCp932(c.message), m_folder + "/" + c.failingFile, EIO));
        EXPECT_EQ(ReadFileBytes(IniPath()) != oldIni, c.iniReplaced);
        EXPECT_EQ(ReadFileBytes(InivPath()), oldIniv);
    }
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(m_folder, names));
    // A failed save leaves no working file behind in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"Ini.txt", "Iniv.txt"}));
}

TEST_F(SettingsFiles, ConcurrentSavesLeaveWholeFiles)
{
    MainSettings a = FreshSettings(), b = FreshSettings();
    // The two texts differ in 400 bytes, so a mixture of both saves could not pass for either.
    a.m_findWord = std::string(400, 'a');
    b.m_findWord = std::string(400, 'b');
    ServerTable t = SampleServers();
    // Each thread saves settings of its own, and both pass the same server table.
    auto run = [&](MainSettings& s) {
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(SaveSettings(m_folder, s, t));
    };
    std::thread ta(run, std::ref(a)), tb(run, std::ref(b));
    ta.join();
    tb.join();
    std::string ini = ReadFileBytes(IniPath());
    // Either thread may be the last, but the file must be one save as a whole.
    EXPECT_TRUE(ini == FormatIniText(a, t, true) || ini == FormatIniText(b, t, true));
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(m_folder, names));
    // Only the two settings files remain after 80 saves.
    EXPECT_EQ(names.size(), 2u);
}

TEST(SettingsPaths, IniFilePath)
{
    EXPECT_EQ(GetIniFilePath("/d/Brelvane", 0), "/d/Brelvane/Ini.txt");
    EXPECT_EQ(GetIniFilePath("/d/Brelvane", 1), "/d/Brelvane/Iniv.txt");
    // Kinds 2 and 3 are the same two names without the folder.
    EXPECT_EQ(GetIniFilePath("/d/Brelvane", 2), "Ini.txt");
    EXPECT_EQ(GetIniFilePath("/d/Brelvane", 3), "Iniv.txt");
}

TEST(SettingsPaths, MatchIniLine)
{
    int n = -1;
    std::string text = "keep";
    // An empty number counts as a match and sets 0, while an empty text or one starting with
    // (null) is no match and leaves the output alone. The output that is not wanted is passed as
    // null.
    EXPECT_TRUE(MatchIniLine("Interval=", "Interval=", &n, nullptr));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(MatchIniLine("Editor=", "Editor=", nullptr, &text));
    EXPECT_FALSE(MatchIniLine("Editor=(null)", "Editor=", nullptr, &text));
    EXPECT_FALSE(MatchIniLine("editor=x", "Editor=", nullptr, &text));
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(MatchIniLine("Editor=vi", "Editor=", nullptr, &text));
    EXPECT_EQ(text, "vi");
}

TEST(ServerEntries, EnabledCountAndImapPorts)
{
    ServerTable t;
    // Slot 49 is the last one used here, so the search has to reach the end of the table.
    for (int i : {3, 10, 49}) {
        t[i].m_svrPopName = "pop";
        t[i].m_srvFlag = CServerEntry::kEnabled;
    }
    t[11].m_svrPopName = "pop";   // not enabled
    t[12].m_srvFlag = CServerEntry::kEnabled;   // no POP3 host
    EXPECT_EQ(CountEnabledServersAfter(t, 0), 3);
    // The given slot itself is not counted: after 3 only 10 and 49 are left.
    EXPECT_EQ(CountEnabledServersAfter(t, 3), 2);
    EXPECT_EQ(CountEnabledServersAfter(t, 48), 1);
    EXPECT_EQ(CountEnabledServersAfter(t, 49), 0);
    // 993 is the usual port of IMAP over TLS and 995 that of POP3 over TLS, so only the first
    // marks an IMAP entry.
    t[5].m_svrPopPort = 993;
    t[6].m_svrPopPort = 995;
    EXPECT_TRUE(IsImapPortEntry(t, 5));
    EXPECT_FALSE(IsImapPortEntry(t, 6));
    // An index behind the table gives false instead of reading past its end.
    EXPECT_FALSE(IsImapPortEntry(t, 50));
}
