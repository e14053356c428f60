// Date header zones, display dates of mail, minute counts and size texts.
#include "core/dates.h"

#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"
#include "tests/support/thread_cpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::time_t k20080101_0030Utc = 1199147400;
constexpr std::time_t k20210701_1200Utc = 1625140800;
constexpr std::time_t k20210115_1200Utc = 1610712000;
constexpr std::time_t k20100601Utc = 1275350400;
constexpr std::time_t k20240601Utc = 1717200000;
constexpr std::time_t k21000601Utc = 4115491200;

// Sets TZ for the test and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(DatesTest, DateHeaderCarriesTheZoneInForceAtThatMoment)
{
    struct Case {
        const char* zone;
        std::time_t now;
        const char* header;
    };
    const Case cases[] = {
        {"Asia/Tokyo", k20080101_0030Utc, "Date: Tue, 1 Jan 2008 09:30:00 +0900"},
        // Many mails are dated within one second; each still carries its own second and the
        // zone in force when it was made.
        {"Asia/Tokyo", k20080101_0030Utc, "Date: Tue, 1 Jan 2008 09:30:00 +0900"},
        {"Asia/Tokyo", k20080101_0030Utc + 1, "Date: Tue, 1 Jan 2008 09:30:01 +0900"},
        {"", k20080101_0030Utc + 1, "Date: Tue, 1 Jan 2008 00:30:01 +0000"},
        {"Asia/Kolkata", k20080101_0030Utc + 1, "Date: Tue, 1 Jan 2008 06:00:01 +0530"},
        {"Asia/Kolkata", k20080101_0030Utc, "Date: Tue, 1 Jan 2008 06:00:00 +0530"},
        {"America/New_York", k20210701_1200Utc, "Date: Thu, 1 Jul 2021 08:00:00 -0400"},
        {"America/New_York", k20210115_1200Utc, "Date: Fri, 15 Jan 2021 07:00:00 -0500"},
        {"America/St_Johns", k20210115_1200Utc, "Date: Fri, 15 Jan 2021 08:30:00 -0330"},
        {"UTC", k20080101_0030Utc, "Date: Tue, 1 Jan 2008 00:30:00 +0000"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone tz(c.zone);
        EXPECT_EQ(FormatDateHeader(false, c.now), c.header) << c.zone;
        EXPECT_EQ(FormatDateHeader(true, c.now), std::string(c.header).substr(6)) << c.zone;
    }
}

// TZ unset and TZ="" differ: the one is the system's zone, the other UTC.
TEST(DatesTest, DateHeaderTellsAnEmptyZoneFromNone)
{
    {
        ScopedTimeZone tz("");
        EXPECT_EQ(FormatDateHeader(true, k20240601Utc), "Sat, 1 Jun 2024 00:00:00 +0000");
    }
    {
        ScopedTimeZone tz(nullptr);
        const std::string header = FormatDateHeader(true, k20240601Utc);
        EXPECT_EQ(header.substr(header.size() - 5), GetTimeZoneText(k20240601Utc));
    }
}

TEST(DatesTest, MailDatesShowInJapanTime)
{
    struct Case {
        const char* date;
        const char* display;
    };
    const Case cases[] = {
        {"Tue, 1 Jan 2008 00:30:00 +0000", "09:30 01/01/2008"},
        {"Mon, 31 Dec 2007 20:00:00 -0500", "10:00 01/01/2008"},
        {"1 Jan 07 12:00:00 +0900", "12:00 01/01/2007"},
        {"Wed, 5 Mar 2008 10:20:30 GMT", "10:20 03/05/2008"},
        {"Wed, 5 Mar 2008 10:20:30", "10:20 03/05/2008"},
        {"2008-03-05 10:20:30", "10:20 03/05/2008"},
        {"Tue, 1 Jan 2008 00:00:00 +0530", "03:30 01/01/2008"},
        {"Tue, 1 Jan 2008 02:00:00 +1200", "23:00 12/31/2007"},
        {"Thu, 28 Feb 2008 20:00:00 +0000", "05:00 02/29/2008"},
        {"Mon, 28 Feb 2000 20:00:00 +0000", "05:00 02/29/2000"},
        {"Fri, 28 Feb 2003 20:00:00 +0000", "05:00 03/01/2003"},
        {"Sat, 1 Mar 2008 01:00:00 +0000", "10:00 03/01/2008"},
        {"Sat, 1 Mar 2008 08:00:00 +1000", "07:00 03/01/2008"},
        {"Sat, 1 Mar 2008 05:00:00 +1000", "04:00 03/01/2008"},
        {"Sat, 1 Mar 2008 05:00:00 +1400", "00:00 03/01/2008"},
        {"Sat, 1 Mar 2008 04:00:00 +1400", "23:00 02/29/2008"},
        {"Wed, 31 Dec 2008 23:59:00 -0100", "09:59 01/01/2009"},
        {"no date at all", "no date at all"},
        {"Tue, 1 Jan 2008", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;

    // A year after the current one becomes the current year.
    EXPECT_EQ(ConvertMailDateToDisplay("Tue, 1 Jan 2030 00:30:00 +0900", k20100601Utc), "00:30 01/01/2010");
    // 2100 is not a leap year.
    EXPECT_EQ(ConvertMailDateToDisplay("Sun, 28 Feb 2100 20:00:00 +0000", k21000601Utc), "05:00 03/01/2100");

    // Times of day far out of range move by whole days, in one step and on the calendar.
    const Case farOut[] = {
        {"Tue, 1 Jan 2008 10000:00:00 +0900", "16:00 02/20/2009"},
        {"Tue, 1 Jan 2008 -10000:00:00 +0900", "08:00 11/10/2006"},
        {"Tue, 1 Jan 2008 999999999:00:00 +0000", "00:00 06/17/2024"},
        {"Tue, 1 Jan 2008 -999999999:00:00 +0000", "18:00 07/17/-112072"},
    };
    const auto start = brl::test::ThreadCpuTime();
    for (const Case& c : farOut)
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;
    EXPECT_LT(brl::test::ThreadCpuTime() - start, std::chrono::milliseconds(50));
}

TEST(DatesTest, GregorianMonthLengths)
{
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2008, 2), 29);
    EXPECT_EQ(DaysInMonth(2007, 2), 28);
    EXPECT_EQ(DaysInMonth(2008, 4), 30);
    EXPECT_EQ(DaysInMonth(2008, 12), 31);
}

TEST(DatesTest, DisplayDateOrderAndItemDates)
{
    EXPECT_EQ(DisplayDateToMinutes("00:00 01/01/2000"), 46080);
    EXPECT_EQ(DisplayDateToMinutes("23:59 01/31/2000"), 90719);
    EXPECT_EQ(DisplayDateToMinutes("00:00 02/01/2000"), 90720);
    EXPECT_LT(DisplayDateToMinutes("23:59 12/31/2007"), DisplayDateToMinutes("00:00 01/01/2008"));
    // Dates of hand-edited list files sort at the ends instead of wrapping around.
    EXPECT_EQ(DisplayDateToMinutes("00:00 01/01/999999999"), INT_MAX);
    EXPECT_EQ(DisplayDateToMinutes("00:00 01/01/-99999999"), INT_MIN);

    EXPECT_EQ(ConvertIsoDateToDisplay("2008/03/05 10:20:30"), "10:20 03/05/2008");
    EXPECT_EQ(FormatLooseDateForDisplay("  2008/3/5 9:07"), "09:07 03/05/2008");
    EXPECT_EQ(FileTimeMinusHours(36000000000ULL * 5, 2), 36000000000ULL * 3);

    ScopedTimeZone tz("Asia/Tokyo");
    EXPECT_EQ(DisplayDateToTime("09:30 01/01/2008"), k20080101_0030Utc);
}

TEST(DatesTest, ByteSizes)
{
    const std::pair<long long, std::string> cases[] = {
        {0, "0 ﾊﾞｲﾄ"_sj},
        {1023, "1023 ﾊﾞｲﾄ"_sj},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1023.9 KB"},
        {1572864, "1.50 MB"},
        {1610612736, "1.50 GB"},
        {2147483647, "1.99 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatByteSize(size), text) << size;
}

TEST(DatesTest, FileSizeTexts)
{
    brl::test::TempHome home;
    const std::string small = brl::JoinPath(home.Root(), "small.bin");
    const std::string large = brl::JoinPath(home.Root(), "large.bin");
    brl::test::WriteFileBytes(small, std::string(1024, 'x'));
    brl::test::WriteFileBytes(large, std::string(5000, 'x'));
    EXPECT_EQ(FormatFileSizeText(small), "1024 ﾊﾞｲﾄ"_sj);
    EXPECT_EQ(FormatFileSizeText(large), "4 Kﾊﾞｲﾄ"_sj);
    EXPECT_EQ(FormatFileSizeText(small + ".missing"), "オープン中"_sj);
}

} // namespace
