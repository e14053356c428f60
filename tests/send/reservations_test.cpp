// Reservation files: the key format, reading and writing a folder, the copies, the start
// comparison, the validity check, the next due reservation and the pending flag.
#include "send/reservations.h"

#include "core/dates.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

// Gives each test its own data folders and a project table with two entries: project 3 can run,
// project 4 has a list file that does not exist. Slots, files and copies all live below the
// temporary home.
class ReservationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = brl::DefaultDataFolderPaths();
        CreateDataFolders(paths);
        list = paths.m_dataFolder + "/list.csv";
        // The list must really exist, since the validity check and the search for the next due
        // reservation both look for the file.
        brl::WriteFileAtomic(list, "a,a@example.jp\r\n");
        projects.m_projects[3].m_name = "案内"_sj;
        projects.m_projects[3].m_file = list;
        projects.m_projects[4].m_name = "no list";
        // This file is never created. The project is found by name, but its address list is not,
        // which is a different case from an unknown project.
        projects.m_projects[4].m_file = paths.m_dataFolder + "/gone.csv";
    }
    // The pending flag is shared by the whole process and would carry over into the next test.
    void TearDown() override { SetReservationPending(false); }
    // Paths in the program's tables are CP932, while the test helpers and std::filesystem are
    // given UTF-8 here.
    std::string Utf8(const std::string& path) const { return brl::Cp932ToUtf8(path); }
    // Lists the whole folder, so a comparison with it also catches files that should not be there.
    // The expected lists are in name order.
    std::vector<std::string> Names(int folder) const
    {
        std::vector<std::string> names;
        brl::ListDirectory(GetReservationFolder(paths, folder), names);
        return names;
    }

    brl::test::TempHome home;
    brl::DataFolderPaths paths;
    brl::ProjectTable projects;
    std::string list;
};

TEST_F(ReservationTest, SlotKeysInOrderWithoutEmptyTextsAndSixtyFourBitTimes)
{
    CReservationTable table;
    table.Num = 2;
    table.Now = 1;
    table.Monitor = 7;
    table.Project[0] = "案内"_sj;
    // The value lies beyond 2147483647, the largest signed 32-bit second count.
    table.Date[0] = 4102444800;   // after 2038: no longer fits 32 bits
    table.Time[0] = 1700000000;
    table.Exe[0] = 2;
    table.Count[0] = 120;
    table.SBoxf[0] = "/data/Timer/S0000.txt";
    // Numbers are written even when they are 0, but the empty Projf, Infof and LogFile get no
    // line. Now, Num and Monitor belong to the whole table and still appear in the file of each
    // slot.
    const std::string expected = std::string("Project=") + "案内"_sj +
                                 "\r\nDate=4102444800\r\nTime=1700000000\r\nExe=2\r\nCancel=0\r\nTErr=0\r\nSave=0\r\n"
                                 "Count=120\r\nNow=1\r\nNum=2\r\nMonitor=7\r\nSBoxf=/data/Timer/S0000.txt\r\n";
    EXPECT_EQ(FormatReservationSlot(table, 0), expected);

    CReservationTable back;
    // The text carries no slot number: what was written from slot 0 can be read into slot 5 and
    // formats to the same bytes.
    ParseReservationSlot(expected, back, 5);
    EXPECT_EQ(FormatReservationSlot(back, 5), expected);
    EXPECT_EQ(back.Date[5], 4102444800);
    EXPECT_TRUE(back.LogFile[5].empty());

    // A file of the 32-bit era: a moment after 2038 was written as a negative number.
    CReservationTable old;
    // The negative value is turned back by adding 2^32: -192522496 + 4294967296 = 4102444800. The
    // same text shows that plain LF line ends are accepted and that a line without a key is passed
    // over.
    ParseReservationSlot("Date=-192522496\nTime=5\nbogus line\nLogFile=/x.htm\n", old, 0);
    EXPECT_EQ(old.Date[0], 4102444800);
    EXPECT_EQ(old.Time[0], 5);
    EXPECT_EQ(old.LogFile[0], "/x.htm");
}

TEST_F(ReservationTest, WriteKeepsNumbersTakesTheLowestFreeOneAndRemovesDroppedSlots)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kTimerFolder));
    // The remaining required keys, so that these files read whole. With Save=0 they need no lines
    // naming copies.
    const std::string keys = "Date=0\r\nTime=0\r\nCancel=0\r\nTErr=0\r\nSave=0\r\nCount=0\r\nNow=0\r\nNum=1\r\nMonitor=0\r\n";
    WriteFileBytes(dir + "/Timer0000.txt", "Project=A\r\nExe=0\r\n" + keys);
    WriteFileBytes(dir + "/Timer0002.txt", "Project=B\r\nExe=1\r\n" + keys);
    WriteFileBytes(dir + "/Timer0003.txt", "Project=C\r\nExe=0\r\n" + keys);
    WriteFileBytes(dir + "/S0000.txt", "a,a@example.jp\r\n");
    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    // Files 0, 2 and 3 fill slots 0, 1 and 2 without a gap. Slot and file number are therefore
    // unrelated, and only FilePath ties them together.
    ASSERT_EQ(table.Num, 3);
    EXPECT_EQ(table.Project[1], "B");
    EXPECT_EQ(table.Exe[1], 1);

    // Slot 0 (Timer0000.txt) moves behind a new slot; slot 2 (C) is deleted.
    std::swap(table.Project[0], table.Project[2]);
    // The path has to move with the project. If it stayed behind, A would be written into the file
    // of C.
    std::swap(table.FilePath[0], table.FilePath[2]);
    table.Project[0] = "New";
    // An empty path marks a slot as new. As it replaces the path of Timer0003.txt, no slot refers
    // to C any more, and that is what deletes C.
    table.FilePath[0].clear();
    // Slot 3 lies beyond the table's Num of 3, yet it is written: a slot counts as used when it
    // has a project name.
    table.Project[3] = "Newer";
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    // A and B keep 0000 and 0002. New takes 0001, the lowest free number, and Newer takes 0003,
    // which C has given up.
    EXPECT_EQ(Names(brl::kTimerFolder),
              (std::vector<std::string>{"S0000.txt", "Timer0000.txt", "Timer0001.txt", "Timer0002.txt", "Timer0003.txt"}));
    EXPECT_NE(ReadFileBytes(dir + "/Timer0000.txt").find("Project=A\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir + "/Timer0001.txt").find("Project=New\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir + "/Timer0003.txt").find("Project=Newer\r\n"), std::string::npos);
    // The copy is named by no reservation here, and it stays as long as the folder still has
    // reservations.
    EXPECT_EQ(ReadFileBytes(dir + "/S0000.txt"), "a,a@example.jp\r\n");

    CReservationTable reread;
    ReadReservationFiles(paths, brl::kTimerFolder, reread);
    // Read back, the order follows the file numbers and not the slots before writing, so A is
    // first again.
    EXPECT_EQ(reread.Num, 4);
    EXPECT_EQ(reread.Project[0], "A");
    EXPECT_EQ(reread.Project[1], "New");
}

TEST_F(ReservationTest, AFailedWriteDeletesNothingAndAnEmptyTableTakesTheCopiesAlong)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kJobFolder));
    CReservationTable table;
    table.Project[0] = "A";
    std::string copy;
    // The path of the new copy comes back in the last argument and has to be stored in the slot by
    // the caller.
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kJobFolder, brl::kCopySendBox, "x,x@example.jp\r\n", copy));
    EXPECT_EQ(Utf8(copy), dir + "/S0000.txt");
    table.SBoxf[0] = copy;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Utf8(table.FilePath[0]), dir + "/Job0000.txt");

    // Writing fails: the kept reservation, its copy and the old file all stay.
    brl::SetWriteFaultHook([](brl::WriteStep step, const std::string&) { return step != brl::WriteStep::Rename; });
    // A changed count tells the old file from a new one: after the failed write the file must
    // still say Count=0.
    table.Count[0] = 9;
    EXPECT_FALSE(WriteReservationFiles(paths, brl::kJobFolder, table));
    // The hook acts on all atomic writes and has to go before the next one that is meant to
    // succeed.
    brl::SetWriteFaultHook(nullptr);
    EXPECT_EQ(Names(brl::kJobFolder), (std::vector<std::string>{"Job0000.txt", "S0000.txt"}));
    EXPECT_NE(ReadFileBytes(dir + "/Job0000.txt").find("Count=0\r\n"), std::string::npos);

    // With the last reservation gone its copies go too, but never a copy that still holds
    // recipients.
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kJobFolder, brl::kCopyProject, "Name=A\r\n", copy));
    // Clearing the project name deletes the reservation. With none left, the project copy
    // P0000.txt is removed, while S0000.txt still lists a recipient and remains.
    table.Project[0].clear();
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Names(brl::kJobFolder), (std::vector<std::string>{"S0000.txt"}));
    // Once its copy is empty there is no recipient to lose, and the next write of the empty table
    // removes it.
    WriteFileBytes(dir + "/S0000.txt", "");
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_TRUE(Names(brl::kJobFolder).empty());
}

// Files that do not read whole: each is kept byte for byte by every write, never runs and
// never counts as a free slot; its copies stay. A file with CR alone as line end reads whole.
TEST_F(ReservationTest, DamagedFilesAreKeptAsTheyAreAndNeverRun)
{
    // Both name the same folder: dir for the file helpers, folder in the program's own encoding
    // for the paths inside the reservation text.
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kTimerFolder));
    const std::string folder = GetReservationFolder(paths, brl::kTimerFolder);
    CReservationTable whole;
    whole.Num = 1;
    whole.Project[0] = "案内"_sj;
    // The start is an hour ahead and the slot is valid in every other way, so only the damage
    // added below can keep it from being pending.
    whole.Date[0] = whole.Time[0] = std::time(nullptr) + 3600;
    whole.Save[0] = 1;
    whole.Count[0] = 2;
    whole.SBoxf[0] = folder + "/S0000.txt";
    const std::string log = paths.m_dataFolder + "/Log/log_1.htm";
    whole.LogFile[0] = log;
    whole.Projf[0] = folder + "/P0000.txt";
    whole.Infof[0] = folder + "/I0000.txt";
    const std::string text = FormatReservationSlot(whole, 0);
    // Removes one line, from the key up to and including its CR LF; the + 2 covers the line end.
    // The rest of the text stays valid, so each case tests exactly one key.
    auto without = [&](const std::string& key) {
        std::string t = text;
        const std::size_t at = t.find(key + "=");
        return t.erase(at, t.find("\r\n", at) + 2 - at);
    };
    // Changes the first match only. The searched text must occur in the slot, since replacing at a
    // failed find throws.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        return t.replace(t.find(from), from.size(), to);
    };
    std::vector<std::pair<std::string, std::string>> cases;
    // The three copy paths are required here because the slot has Save=1. LogFile is not in the
    // list: a reservation that has not been logged yet has no such line.
    for (const char* key : {"Project", "Date", "Time", "Exe", "Cancel", "TErr", "Save", "Count", "Now", "Num", "Monitor",
                            "SBoxf", "Projf", "Infof"})
        cases.emplace_back(std::string("no ") + key, without(key));
    cases.emplace_back("Projekt", replaced("Project=", "Projekt="));
    cases.emplace_back("Exe not a number", replaced("Exe=0", "Exe=zero"));
    cases.emplace_back("Date with letters", replaced("Date=", "Date=12ab"));
    // The number is well formed but larger than a 32-bit integer can hold, so it must be refused
    // rather than cut down.
    cases.emplace_back("Count too large", replaced("Count=2", "Count=99999999999"));
    cases.emplace_back("cut in the middle", text.substr(0, text.size() / 2));
    cases.emplace_back("cut after a line", text.substr(0, text.find("Now=")));
    // The length of 15 is given because the bytes begin with a NUL, at which a plain C string
    // would end.
    cases.emplace_back("binary", std::string("\x00\x01Project=\xff\xfe\x80\r\n", 15) + text);
    cases.emplace_back("empty", "");
    // The same text in the other encoding: keys and numbers still read, only the Japanese project
    // name does not come out as written.
    cases.emplace_back("UTF-8", brl::Cp932ToUtf8(text));
    // Copies are opened, changed and deleted by these paths, so a path is accepted only inside the
    // folder of its own reservations.
    cases.emplace_back("copy outside the folder", replaced(folder + "/S0000.txt", paths.m_dataFolder + "/S0000.txt"));
    cases.emplace_back("copy in another folder", replaced(folder + "/S0000.txt", paths.m_jobFolder + "/S0000.txt"));
    // Project names that would lead out of the Project folder.
    for (const char* name : {"../..", "..", "..\\..", "/tmp", "a/b", "a\\b"})
        cases.emplace_back(std::string("project ") + name, replaced("Project=案内"_sj, std::string("Project=") + name));
    // A key twice: which value was meant cannot be told, and a rewrite would keep one.
    cases.emplace_back("SBoxf twice", replaced("SBoxf=" + folder + "/S0000.txt\r\n",
                                               "SBoxf=" + folder + "/S0000.txt\r\nSBoxf=" + folder + "/S0009.txt\r\n"));
    cases.emplace_back("Exe twice", replaced("Exe=0\r\n", "Exe=0\r\nExe=1\r\n"));
    cases.emplace_back("Project twice", replaced("Project=案内"_sj, "Project=案内\r\nProject=案内"_sj));
    // Seven bytes: the six of "Projf=" and a NUL. Read as a C string the path would look empty,
    // though bytes follow it.
    cases.emplace_back("Projf beginning with NUL", replaced("Projf=", std::string("Projf=\0", 7)));
    cases.emplace_back("send log outside the Log folder", replaced(log, paths.m_dataFolder + "/x.htm"));
    cases.emplace_back("send log named ..", replaced(log, paths.m_dataFolder + "/Log/.."));

    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // All three files are written anew for each case, so a case that lost one does not affect
        // the next.
        WriteFileBytes(dir + "/Timer0000.txt", bytes);
        WriteFileBytes(dir + "/S0000.txt", "a,a@example.jp\r\nb,b@example.jp\r\n");
        WriteFileBytes(dir + "/P0000.txt", "Name=x\r\n");
        CReservationTable table;
        ReadReservationFiles(paths, brl::kTimerFolder, table);
        // The damaged file still takes up a row, which keeps it visible and its number occupied,
        // but it is neither pending nor found as due.
        ASSERT_EQ(table.Num, 1);
        EXPECT_EQ(table.Unreadable[0], 1);
        EXPECT_FALSE(table.IsPending(0));
        EXPECT_EQ(brl::ReservationStatusText(table, 0), "予約ファイルを読めません: Timer0000.txt"_sj);
        std::int64_t date = 0, time = 0;
        EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 0);
        // Written back, also with a new reservation beside it and with Now set: untouched.
        table.Project[1] = "案内"_sj;
        table.Num = 2;
        table.Now = 1;
        ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
        EXPECT_EQ(ReadFileBytes(dir + "/Timer0000.txt"), bytes);
        // The new reservation must take 0001. Number 0000 belongs to the damaged file, and reusing
        // it would overwrite that file.
        EXPECT_EQ(Utf8(table.FilePath[1]), dir + "/Timer0001.txt");
        // Deleting the readable neighbour removes only its own file. The damaged one may still
        // need its copies, so they stay although no readable reservation is left.
        table.Project[1].clear();
        ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
        EXPECT_EQ(Names(brl::kTimerFolder), (std::vector<std::string>{"P0000.txt", "S0000.txt", "Timer0000.txt"}));
        EXPECT_EQ(ReadFileBytes(dir + "/Timer0000.txt"), bytes);
    }

    // A project name of half-width katakana that happens to be valid UTF-8 reads whole.
    std::string kana = text;
    // The bytes C3 BD are two half-width katakana in CP932 and a single accented letter in UTF-8.
    // Being valid UTF-8 is therefore not enough to call a file wrongly encoded.
    kana.replace(kana.find("案内"_sj), std::string("案内"_sj).size(), "\xC3\xBD");
    EXPECT_TRUE(IsReservationTextWhole(kana, paths, brl::kTimerFolder));

    // Lines ending in CR alone read whole.
    std::string crOnly = text;
    // Drops each LF and keeps the CR. The search goes on from the same position, which now holds a
    // lone CR and cannot match again.
    for (std::size_t at = crOnly.find("\r\n"); at != std::string::npos; at = crOnly.find("\r\n", at))
        crOnly.erase(at + 1, 1);
    WriteFileBytes(dir + "/Timer0000.txt", crOnly);
    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    EXPECT_EQ(table.Unreadable[0], 0);
    EXPECT_EQ(table.Project[0], "案内"_sj);
    EXPECT_EQ(table.Count[0], 2);
    EXPECT_EQ(table.LogFile[0], log);
    EXPECT_TRUE(table.IsPending(0));
}

// What reads of an unreadable file shows in its row: a plain project name and the start when
// its Date and Time lines read (each once), else nothing.
TEST_F(ReservationTest, UnreadableFilesShowTheProjectAndStartThatRead)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kTimerFolder));
    // There is no Exe line, so every case built on this text is unreadable from the start.
    const std::string base = "Project=案内\r\nDate=1800000000\r\nTime=1800000600\r\nCancel=0\r\n"_sj;
    // Project and start are judged apart: a doubled or unsuitable project name is blanked while
    // the start is still shown. Date and Time only count together, so if one is missing, doubled
    // or not a number, both come back as 0.
    const struct {
        const char* what;
        std::string bytes;
        std::string project;
        std::int64_t date, time;
    } cases[] = {
        {"no Exe", base, "案内"_sj, 1800000000, 1800000600},
        {"project above the data folder", "Project=../..\r\nDate=1800000000\r\nTime=1800000600\r\n", "", 1800000000,
         1800000600},
        {"project twice", base + "Project=x\r\n", "", 1800000000, 1800000600},
        {"no Date", "Project=案内\r\nTime=1800000600\r\n"_sj, "案内"_sj, 0, 0},
        {"Time twice", base + "Time=1800000900\r\n", "案内"_sj, 0, 0},
        {"Date not a number", "Project=案内\r\nDate=soon\r\nTime=1800000600\r\n"_sj, "案内"_sj, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir + "/Timer0000.txt", c.bytes);
        CReservationTable table;
        ReadReservationFiles(paths, brl::kTimerFolder, table);
        ASSERT_EQ(table.Num, 1);
        EXPECT_EQ(table.Unreadable[0], 1);
        EXPECT_EQ(table.Project[0], c.project);
        EXPECT_EQ(table.Date[0], c.date);
        EXPECT_EQ(table.Time[0], c.time);
    }
}

// A folder named like a reservation file is no reservation, and its number is not free.
TEST_F(ReservationTest, AFolderWithAReservationsNameHoldsItsNumber)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kTimerFolder));
    // Folders take the numbers 0000 and 0002. They are not read as reservations, but a file cannot
    // be created under these names.
    std::filesystem::create_directories(dir + "/Timer0000.txt");
    std::filesystem::create_directories(dir + "/Timer0002.txt");
    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    EXPECT_EQ(table.Num, 0);
    table.Project[0] = "案内"_sj;
    table.Project[1] = "案内"_sj;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    // The lowest number without a file or folder is 0001, and the next after the folder 0002 is
    // 0003.
    EXPECT_EQ(Utf8(table.FilePath[0]), dir + "/Timer0001.txt");
    EXPECT_EQ(Utf8(table.FilePath[1]), dir + "/Timer0003.txt");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/Timer0000.txt"));
    // With every reservation gone the folders stay too.
    table.Project[0].clear();
    table.Project[1].clear();
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    EXPECT_EQ(Names(brl::kTimerFolder), (std::vector<std::string>{"Timer0000.txt", "Timer0002.txt"}));
}

// The last reservation gone: the rows of its "S" copy go back to its project's send.txt when
// the project is there; copies of a project that is gone, held rows and copies no reservation
// named stay, and are found as unclaimed; nothing is written outside the data folder.
TEST_F(ReservationTest, RecipientsOfTheLastReservationGoBackOrAreFound)
{
    const std::string folder = GetReservationFolder(paths, brl::kTimerFolder);
    const std::string dir = Utf8(folder);
    const std::string data = Utf8(paths.m_dataFolder);
    // Only this project gets a folder. The project named "gone" has none, so its recipients have
    // nowhere to return to.
    std::filesystem::create_directories(data + "/Project/" + Utf8("案内"_sj));
    auto reservation = [&](int n, const std::string& project) {
        CReservationTable t;
        t.Project[0] = project;
        t.Save[0] = 1;
        t.SBoxf[0] = folder + brl::Format("/S%04d.txt", n);
        t.Projf[0] = folder + brl::Format("/P%04d.txt", n);
        t.Infof[0] = folder + brl::Format("/I%04d.txt", n);
        WriteFileBytes(dir + brl::Format("/Timer%04d.txt", n), FormatReservationSlot(t, 0));
        WriteFileBytes(dir + brl::Format("/S%04d.txt", n), brl::Format("u%d,u%d@example.jp\r\n", n, n));
    };
    reservation(0, "案内"_sj);
    reservation(1, "gone");
    // Unreadable (no Exe line), naming a project above the data folder.
    WriteFileBytes(dir + "/Timer0002.txt", "Project=../..\r\nSBoxf=" + dir + "/S0002.txt\r\n");
    WriteFileBytes(dir + "/S0002.txt", "u2,u2@example.jp\r\n");
    WriteFileBytes(dir + "/H0005.txt", "h,h@example.jp\r\n");
    // No reservation names this copy, in contrast to S0000 to S0002.
    WriteFileBytes(dir + "/S0007.txt", "o,o@example.jp\r\n");

    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    ASSERT_EQ(table.Num, 3);
    // S0007.txt is named by nobody, yet nothing is reported while the folder still has
    // reservations. The search gives results only after the last one has gone.
    EXPECT_TRUE(brl::FindUnclaimedRecipientCopies(paths, brl::kTimerFolder, table).empty());
    CReservationTable none;
    // A table without projects drops every reservation, the unreadable one included: such a file
    // is kept only while its row is still in the table that is written. The monitor value is
    // carried over from the old table.
    none.Monitor = table.Monitor;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, none));

    // The row of S0000 is now in the project's send.txt, and the list below shows that the copy
    // itself is gone.
    EXPECT_EQ(ReadFileBytes(data + "/Project/" + Utf8("案内"_sj) + "/send.txt"), "u0,u0@example.jp\r\n");
    EXPECT_EQ(Names(brl::kTimerFolder),
              (std::vector<std::string>{"H0005.txt", "S0001.txt", "S0002.txt", "S0007.txt"}));
    // Two steps up from the Project folder lead to the parent of the data folder. A send.txt there
    // would mean that the project name of the unreadable file had been used as a path.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data).parent_path() / "send.txt"));
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    std::vector<std::string> found;
    for (const std::string& path : brl::FindUnclaimedRecipientCopies(paths, brl::kTimerFolder, table))
        found.push_back(brl::BaseName(path));
    EXPECT_EQ(found, (std::vector<std::string>{"H0005.txt", "S0001.txt", "S0002.txt", "S0007.txt"}));
}

// Sixty files: fifty are read, the ten beyond are named in the table and no write drops them.
TEST_F(ReservationTest, FilesBeyondTheFiftiethAreKept)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kJobFolder));
    CReservationTable one;
    one.Project[0] = "案内"_sj;
    // The numbers run from 0000 to 0059 without a gap, so exactly the files from 0050 on do not
    // fit.
    for (int n = 0; n < 60; ++n)
        WriteFileBytes(dir + brl::Format("/Job%04d.txt", n), FormatReservationSlot(one, 0));
    CReservationTable table;
    ReadReservationFiles(paths, brl::kJobFolder, table);
    EXPECT_EQ(table.Num, 50);
    // Surplus names the files that found no slot. The writer needs it, since files without a slot
    // would otherwise look deleted.
    ASSERT_EQ(table.Surplus.size(), 10u);
    EXPECT_EQ(Utf8(table.Surplus[0]), dir + "/Job0050.txt");
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Names(brl::kJobFolder).size(), 60u);
    // Even with every read reservation deleted the ten stay.
    for (int s = 0; s < 50; ++s)
        table.Project[s].clear();
    // The same Surplus list protects the ten here: the fifty files of the cleared slots go and 60
    // - 50 = 10 remain.
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Names(brl::kJobFolder).size(), 10u);
    ReadReservationFiles(paths, brl::kJobFolder, table);
    // With room in the table the ten now load as ordinary reservations, and reading into the used
    // table has emptied its Surplus.
    EXPECT_EQ(table.Num, 10);
    EXPECT_TRUE(table.Surplus.empty());
}

TEST_F(ReservationTest, CopiesAreNumberedPerLetterAndKeptByteForByte)
{
    // A NUL, a byte that is no valid text and a missing line end at the close: a copy made as text
    // would change at least one of them. The length is explicit because of the NUL.
    const std::string bytes = std::string("Key=値\r\nbinary\0\xFF\r\nno end", 23);
    std::string s0, s1, p0;
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopySendBox, bytes, s0));
    // An empty copy is a file like any other and takes up its number.
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopySendBox, "", s1));
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopyProject, bytes, p0));
    EXPECT_EQ(brl::BaseName(s0), "S0000.txt");
    EXPECT_EQ(brl::BaseName(s1), "S0001.txt");
    // Each letter counts for itself, so the first project copy is 0000 although two send box
    // copies exist.
    EXPECT_EQ(brl::BaseName(p0), "P0000.txt");
    std::string back;
    ASSERT_TRUE(brl::ReadWholeFile(s0, back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(NextReservationCopyPath(paths, brl::kTimerFolder, brl::kCopyInfo),
              GetReservationFolder(paths, brl::kTimerFolder) + "/I0000.txt");
}

TEST_F(ReservationTest, StartComparisonTakesTheDateOfOneValueAndTheTimeOfTheOther)
{
    const std::time_t now = brl::LocalTimeOf(2024, 6, 10, 12, 30, 15);
    // Only the day of this value matters; its 23:59 must not make a start at 12:30:14 count as
    // later.
    const std::time_t dateToday = brl::LocalTimeOf(2024, 6, 10, 23, 59, 0);
    // The time values come from 2000 or 2030 to show that their date is ignored. At 12:30:15 an
    // equal second is already due and the next second is still ahead. A later day wins even at
    // midnight, and an earlier day is past even at 23:00.
    struct Case {
        std::time_t date, time;
        bool later;
    } cases[] = {
        {dateToday, brl::LocalTimeOf(2000, 1, 1, 12, 30, 15), false},   // this very second: due
        {dateToday, brl::LocalTimeOf(2000, 1, 1, 12, 30, 16), true},
        {dateToday, brl::LocalTimeOf(2030, 1, 1, 12, 30, 14), false},
        {brl::LocalTimeOf(2024, 6, 11, 0, 0, 0), brl::LocalTimeOf(2000, 1, 1, 0, 0, 0), true},
        {brl::LocalTimeOf(2024, 5, 30, 0, 0, 0), brl::LocalTimeOf(2000, 1, 1, 23, 0, 0), false},
        {brl::LocalTimeOf(2040, 1, 1, 0, 0, 0), brl::LocalTimeOf(2000, 1, 1, 0, 0, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStartLater(now, c.date, c.time), c.later) << c.date << " " << c.time;
}

TEST_F(ReservationTest, ValidityCheckCodesAndMessages)
{
    const std::time_t now = brl::LocalTimeOf(2024, 6, 10, 12, 0, 0);
    const std::time_t past = brl::LocalTimeOf(2024, 6, 9, 12, 0, 0);
    const std::time_t later = brl::LocalTimeOf(2024, 6, 11, 12, 0, 0);
    CProject unnamed;
    CProject unknown;
    unknown.m_name = "other";
    // A past start gives code 1 only when the start is to be checked. No project name gives 2, an
    // unknown name 3 and a missing address list 5. Codes 2 and 3 share one message, so the code is
    // what tells them apart.
    struct Case {
        bool check;
        std::time_t start;
        const CProject* project;
        int code;
        const char* message;
    } cases[] = {
        {true, past, &projects.m_projects[3], 1, "開始時刻が無効です"},
        {false, past, &projects.m_projects[3], 0, ""},
        {true, later, &unnamed, 2, "ﾌﾟﾛｼﾞｪｸﾄが無効です"},
        {true, later, &unknown, 3, "ﾌﾟﾛｼﾞｪｸﾄが無効です"},
        {true, later, &projects.m_projects[4], 5, "ﾌﾟﾛｼﾞｪｸﾄの名簿が無効です"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckReservationEntry(c.check, c.start, c.start, *c.project, projects, message, now), c.code);
        // The table holds its messages as UTF-8 and the program answers in CP932, hence the
        // conversion before comparing.
        EXPECT_EQ(message, brl::Utf8ToCp932(c.message));
    }
    // A folder counts as an address list as well.
    projects.m_projects[4].m_file = paths.m_dataFolder;
    std::string message;
    EXPECT_EQ(CheckReservationEntry(false, later, later, projects.m_projects[4], projects, message, now), 0);
}

TEST_F(ReservationTest, NextDueIsTheEarliestRunnableAndTheLowerSlotOnATie)
{
    const std::time_t day = brl::LocalTimeOf(2024, 6, 10, 0, 0, 0);
    CReservationTable table;
    table.Num = 6;
    // Fills one slot with the common day and an hour. The year 2000 in the time is harmless, as
    // only its time of day is used.
    auto set = [&](int s, const std::string& project, int hour) {
        table.Project[s] = project;
        table.Date[s] = day;
        table.Time[s] = brl::LocalTimeOf(2000, 1, 1, hour, 0, 0);
    };
    set(0, "案内"_sj, 9);
    table.Cancel[0] = 1;            // suspended
    set(1, "案内"_sj, 11);
    set(2, "no list", 8);           // its address list is gone: given up
    set(3, "deleted", 7);           // no such project: left out
    set(4, "案内"_sj, 10);
    set(5, "案内"_sj, 10);
    std::int64_t date = 0, time = 0;
    // The result is the slot number plus 1, so that 0 can mean none. Slots 4 and 5 tie at ten
    // o'clock, the lower one wins, and 4 + 1 = 5.
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 5);
    EXPECT_EQ(date, table.Date[4]);
    EXPECT_EQ(time, table.Time[4]);
    // The search also writes to the table: slot 2, whose address list is missing, is marked as
    // done. Slot 3 with its unknown project is passed over unchanged and could run once the
    // project exists again.
    EXPECT_EQ(table.Exe[2], 1);
    EXPECT_EQ(table.Exe[3], 0);

    table.Exe[4] = 1;   // it ran
    // With slot 4 done the other ten o'clock slot follows, 5 + 1 = 6. After it comes slot 1 at
    // eleven, giving 2.
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 6);
    table.Exe[5] = 2;
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 2);
    table.Exe[1] = 1;
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 0);
    // With nothing left the start is set back to 0, so the caller does not keep the time of an
    // earlier search.
    EXPECT_EQ(date, 0);
}

TEST_F(ReservationTest, PendingFlagFollowsTheTimerFolderAndSilencesSendMessages)
{
    brl::test::MessageCapture capture(brl::IDCANCEL);
    EXPECT_FALSE(RecomputeReservationPending(paths, projects));
    // Nothing is pending, so the box appears and its answer, Cancel, is returned. The third
    // argument plays no part yet.
    EXPECT_EQ(brl::ShowSendMessage("x", brl::MB_OKCANCEL, brl::IDOK), brl::IDCANCEL);
    EXPECT_EQ(capture.messages.size(), 1u);

    CReservationTable table;
    table.Project[0] = "案内"_sj;
    // One far-off moment serves as both date and time of day, so the reservation is still ahead
    // when the test runs.
    table.Date[0] = table.Time[0] = brl::LocalTimeOf(2099, 1, 1, 0, 0, 0);
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    // Recomputing reads the reservation back from the timer folder, so the file has to be written
    // first. The result is returned and also kept in the global flag.
    EXPECT_TRUE(RecomputeReservationPending(paths, projects));
    EXPECT_TRUE(IsReservationPending());
    // Now the third argument is the answer, and the count of one message confirms that no box was
    // shown. An unattended send would otherwise wait for someone to click.
    EXPECT_EQ(brl::ShowSendMessage("x", brl::MB_OKCANCEL, brl::IDOK), brl::IDOK);
    EXPECT_EQ(capture.messages.size(), 1u);
}

} // namespace
