// Start offsets, the texts of the reservation lists, and which copy paths a reservation may use.
#include "send/reservation_prep.h"

#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Builds a local time from calendar values. The C library counts years from 1900 and months from
// 0, and -1 lets it decide whether summer time applies.
std::time_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(ReservationTexts, QuickOffsetsCarryIntoDaysMonthsAndYears)
{
    // Choice 0 adds a minute, 2 ten minutes, 3 an hour, 5 three hours and 6 a day, seconds kept.
    // Choice 7 goes to the next midnight: 30 April 13:14:15 becomes 1 May 00:00:00. The 2028 row
    // crosses into a leap day, the 2027 row skips it.
    struct Case {
        int choice;
        std::time_t from;
        std::time_t expected;
    };
    const Case cases[] = {
        {0, Local(2026, 5, 10, 9, 59, 30), Local(2026, 5, 10, 10, 0, 30)},
        {2, Local(2026, 5, 10, 9, 55, 0), Local(2026, 5, 10, 10, 5, 0)},
        {3, Local(2026, 12, 31, 23, 30, 15), Local(2027, 1, 1, 0, 30, 15)},
        {5, Local(2028, 2, 28, 22, 0, 0), Local(2028, 2, 29, 1, 0, 0)},
        {6, Local(2027, 2, 28, 8, 0, 1), Local(2027, 3, 1, 8, 0, 1)},
        {7, Local(2026, 4, 30, 13, 14, 15), Local(2026, 5, 1, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::ApplyQuickOffset(c.from, c.choice), c.expected) << c.choice;
}

TEST(ReservationTexts, StartsAndStatusTexts)
{
    // The date of one value and the time of day of the other; a start after 2038 keeps its year.
    const std::time_t date = Local(2040, 3, 4, 1, 2, 3);
    const std::time_t time = Local(2001, 1, 1, 21, 5, 9);
    // Of the three forms only this one shows the year, so the other two cannot tell 2040 from
    // another year.
    EXPECT_EQ(brl::FormatTimerStart(date, time), "2040年03月04日 21:05:09"_sj);
    EXPECT_EQ(brl::FormatJobStart(date, time), "03月04日 21:05:09"_sj);
    EXPECT_EQ(brl::FormatStandbyStart(date, time), "03/04 21:05:09");
    EXPECT_EQ(brl::CombineStart(date, time), Local(2040, 3, 4, 21, 5, 9));

    struct Case {
        int exe, cancel, count;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, 12, "12 件の送信先が登録されています"_sj},
        {1, 0, 0, "送信済みです"_sj},
        {1, 0, 3, "送信済みです 3 件の送信先が残っています"_sj},
        {2, 0, 4, "途中キャンセルしました 4 件の送信先が残っています"_sj},
        {1, 1, 0, "中止中です"_sj},
    };
    for (const Case& c : cases) {
        // Slot 2 is used so that a text taken from slot 0 by mistake would fail.
        CReservationTable table;
        table.Exe[2] = c.exe;
        table.Cancel[2] = c.cancel;
        table.Count[2] = c.count;
        EXPECT_EQ(brl::ReservationStatusText(table, 2), c.text);
    }

    // What was found instead of the recipients: a project that is gone, an "S" copy that is gone.
    CReservationTable table;
    table.Project[0] = "案内"_sj;
    table.Count[0] = 5;
    table.Save[0] = 1;
    // The third argument says whether the project exists; false brings the text about the missing
    // project.
    EXPECT_EQ(brl::ReservationStatusText(table, 0, false), "ﾌﾟﾛｼﾞｪｸﾄ「案内」がありません 5 件の送信先が残っています"_sj);
    table.SBoxf[0] = "/nowhere/Job/S0003.txt";
    // A missing recipient copy is reported by its file name alone, without the folder.
    EXPECT_EQ(brl::ReservationStatusText(table, 0), "送信先ファイルがありません: S0003.txt"_sj);
}

TEST(ReservationTexts, OnlyCopiesOfTheFolderAreUsed)
{
    brl::test::TempHome home;
    const brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    const std::string timer = paths.m_timerFolder;
    struct Case {
        std::string path;
        int folder;
        bool ok;
    };
    // Accepted is a known letter, four digits and .txt, directly in the folder that was asked for.
    // The refused rows each break one rule: another folder's copy, a reservation file, an unknown
    // letter, a letter among the digits, a step upwards, a foreign folder and no path.
    const Case cases[] = {
        {brl::JoinPath(timer, "S0000.txt"), brl::kTimerFolder, true},
        {brl::JoinPath(timer, "I0123.txt"), brl::kTimerFolder, true},
        {brl::JoinPath(paths.m_jobFolder, "P0002.txt"), brl::kJobFolder, true},
        {brl::JoinPath(timer, "S0000.txt"), brl::kJobFolder, false},
        {brl::JoinPath(timer, "Timer0000.txt"), brl::kTimerFolder, false},
        {brl::JoinPath(timer, "X0000.txt"), brl::kTimerFolder, false},
        {brl::JoinPath(timer, "S00a0.txt"), brl::kTimerFolder, false},
        {timer + "/../S0000.txt", brl::kTimerFolder, false},
        {"/etc/S0000.txt", brl::kTimerFolder, false},
        {"", brl::kTimerFolder, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::IsReservationCopyPath(paths, c.folder, c.path), c.ok) << c.path;
}

} // namespace
