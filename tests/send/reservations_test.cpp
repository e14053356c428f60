// Reservation files: the key format, reading and writing a folder, the copies, the start
// comparison, the validity check, the next due reservation and the pending flag.
#include "send/reservations.h"

#include "core/dates.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brl::test::ReadFileBytes;
using brl::test::WriteFileBytes;

class ReservationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths = brl::DefaultDataFolderPaths();
        CreateDataFolders(paths);
        list = paths.m_dataFolder + "/list.csv";
        brl::WriteFileAtomic(list, "a,a@example.jp\r\n");
        projects.m_projects[3].m_name = "案内"_sj;
        projects.m_projects[3].m_file = list;
        projects.m_projects[4].m_name = "no list";
        projects.m_projects[4].m_file = paths.m_dataFolder + "/gone.csv";
    }
    void TearDown() override { SetReservationPending(false); }
    std::string Utf8(const std::string& path) const { return brl::Cp932ToUtf8(path); }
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
    table.Date[0] = 4102444800;   // after 2038: no longer fits 32 bits
    table.Time[0] = 1700000000;
    table.Exe[0] = 2;
    table.Count[0] = 120;
    table.SBoxf[0] = "/data/Timer/S0000.txt";
    const std::string expected = std::string("Project=") + "案内"_sj +
                                 "\r\nDate=4102444800\r\nTime=1700000000\r\nExe=2\r\nCancel=0\r\nTErr=0\r\nSave=0\r\n"
                                 "Count=120\r\nNow=1\r\nNum=2\r\nMonitor=7\r\nSBoxf=/data/Timer/S0000.txt\r\n";
    EXPECT_EQ(FormatReservationSlot(table, 0), expected);

    CReservationTable back;
    ParseReservationSlot(expected, back, 5);
    EXPECT_EQ(FormatReservationSlot(back, 5), expected);
    EXPECT_EQ(back.Date[5], 4102444800);
    EXPECT_TRUE(back.LogFile[5].empty());

    // A file of the 32-bit era: a moment after 2038 was written as a negative number.
    CReservationTable old;
    ParseReservationSlot("Date=-192522496\nTime=5\nbogus line\nLogFile=/x.htm\n", old, 0);
    EXPECT_EQ(old.Date[0], 4102444800);
    EXPECT_EQ(old.Time[0], 5);
    EXPECT_EQ(old.LogFile[0], "/x.htm");
}

TEST_F(ReservationTest, WriteKeepsNumbersTakesTheLowestFreeOneAndRemovesDroppedSlots)
{
    const std::string dir = Utf8(GetReservationFolder(paths, brl::kTimerFolder));
    const std::string keys = "Date=0\r\nTime=0\r\nCancel=0\r\nTErr=0\r\nSave=0\r\nCount=0\r\nNow=0\r\nNum=1\r\nMonitor=0\r\n";
    WriteFileBytes(dir + "/Timer0000.txt", "Project=A\r\nExe=0\r\n" + keys);
    WriteFileBytes(dir + "/Timer0002.txt", "Project=B\r\nExe=1\r\n" + keys);
    WriteFileBytes(dir + "/Timer0003.txt", "Project=C\r\nExe=0\r\n" + keys);
    WriteFileBytes(dir + "/S0000.txt", "a,a@example.jp\r\n");
    CReservationTable table;
    ReadReservationFiles(paths, brl::kTimerFolder, table);
    ASSERT_EQ(table.Num, 3);
    EXPECT_EQ(table.Project[1], "B");
    EXPECT_EQ(table.Exe[1], 1);

    // Slot 0 (Timer0000.txt) moves behind a new slot; slot 2 (C) is deleted.
    std::swap(table.Project[0], table.Project[2]);
    std::swap(table.FilePath[0], table.FilePath[2]);
    table.Project[0] = "New";
    table.FilePath[0].clear();
    table.Project[3] = "Newer";
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    EXPECT_EQ(Names(brl::kTimerFolder),
              (std::vector<std::string>{"S0000.txt", "Timer0000.txt", "Timer0001.txt", "Timer0002.txt", "Timer0003.txt"}));
    EXPECT_NE(ReadFileBytes(dir + "/Timer0000.txt").find("Project=A\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir + "/Timer0001.txt").find("Project=New\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir + "/Timer0003.txt").find("Project=Newer\r\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir + "/S0000.txt"), "a,a@example.jp\r\n");

    CReservationTable reread;
    ReadReservationFiles(paths, brl::kTimerFolder, reread);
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
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kJobFolder, brl::kCopySendBox, "x,x@example.jp\r\n", copy));
    EXPECT_EQ(Utf8(copy), dir + "/S0000.txt");
    table.SBoxf[0] = copy;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Utf8(table.FilePath[0]), dir + "/Job0000.txt");

    // Writing fails: the kept reservation, its copy and the old file all stay.
    brl::SetWriteFaultHook([](brl::WriteStep step, const std::string&) { return step != brl::WriteStep::Rename; });
    table.Count[0] = 9;
    EXPECT_FALSE(WriteReservationFiles(paths, brl::kJobFolder, table));
    brl::SetWriteFaultHook(nullptr);
    EXPECT_EQ(Names(brl::kJobFolder), (std::vector<std::string>{"Job0000.txt", "S0000.txt"}));
    EXPECT_NE(ReadFileBytes(dir + "/Job0000.txt").find("Count=0\r\n"), std::string::npos);

    // With the last reservation gone its copies go too, but never a copy that still holds
    // recipients.
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kJobFolder, brl::kCopyProject, "Name=A\r\n", copy));
    table.Project[0].clear();
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_EQ(Names(brl::kJobFolder), (std::vector<std::string>{"S0000.txt"}));
    WriteFileBytes(dir + "/S0000.txt", "");
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    EXPECT_TRUE(Names(brl::kJobFolder).empty());
}

TEST_F(ReservationTest, CopiesAreNumberedPerLetterAndKeptByteForByte)
{
    const std::string bytes = std::string("Key=値\r\nbinary\0\xFF\r\nno end", 23);
    std::string s0, s1, p0;
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopySendBox, bytes, s0));
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopySendBox, "", s1));
    ASSERT_TRUE(WriteReservationCopy(paths, brl::kTimerFolder, brl::kCopyProject, bytes, p0));
    EXPECT_EQ(brl::BaseName(s0), "S0000.txt");
    EXPECT_EQ(brl::BaseName(s1), "S0001.txt");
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
    const std::time_t dateToday = brl::LocalTimeOf(2024, 6, 10, 23, 59, 0);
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
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 5);
    EXPECT_EQ(date, table.Date[4]);
    EXPECT_EQ(time, table.Time[4]);
    EXPECT_EQ(table.Exe[2], 1);
    EXPECT_EQ(table.Exe[3], 0);

    table.Exe[4] = 1;   // it ran
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 6);
    table.Exe[5] = 2;
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 2);
    table.Exe[1] = 1;
    EXPECT_EQ(FindNextDueReservation(table, projects, date, time), 0);
    EXPECT_EQ(date, 0);
}

TEST_F(ReservationTest, PendingFlagFollowsTheTimerFolderAndSilencesSendMessages)
{
    brl::test::MessageCapture capture(brl::IDCANCEL);
    EXPECT_FALSE(RecomputeReservationPending(paths, projects));
    EXPECT_EQ(brl::ShowSendMessage("x", brl::MB_OKCANCEL, brl::IDOK), brl::IDCANCEL);
    EXPECT_EQ(capture.messages.size(), 1u);

    CReservationTable table;
    table.Project[0] = "案内"_sj;
    table.Date[0] = table.Time[0] = brl::LocalTimeOf(2099, 1, 1, 0, 0, 0);
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    EXPECT_TRUE(RecomputeReservationPending(paths, projects));
    EXPECT_TRUE(IsReservationPending());
    EXPECT_EQ(brl::ShowSendMessage("x", brl::MB_OKCANCEL, brl::IDOK), brl::IDOK);
    EXPECT_EQ(capture.messages.size(), 1u);
}

} // namespace
