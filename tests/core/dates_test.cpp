// Date header zones, display dates of mail, minute counts and size texts.
#include "core/dates.h"

#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"
#include "tests/support/thread_cpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <vector>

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
        {"Wed, 5 Mar 2008 10:20:30 GMT", "19:20 03/05/2008"},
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
        // A date without its time of day is shown as written, not as an empty cell.
        {"Tue, 1 Jan 2008", "Tue, 1 Jan 2008"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;

    // A year after the current one becomes the current year.
    EXPECT_EQ(ConvertMailDateToDisplay("Tue, 1 Jan 2030 00:30:00 +0900", k20100601Utc), "00:30 01/01/2010");
    // 2100 is not a leap year.
    EXPECT_EQ(ConvertMailDateToDisplay("Sun, 28 Feb 2100 20:00:00 +0000", k21000601Utc), "05:00 03/01/2100");

    // Times of day far out of range are no time: the date is shown as written, at once.
    const Case farOut[] = {
        {"Tue, 1 Jan 2008 10000:00:00 +0900", "Tue, 1 Jan 2008 10000:00:00 +0900"},
        {"Tue, 1 Jan 2008 -10000:00:00 +0900", "Tue, 1 Jan 2008 -10000:00:00 +0900"},
        {"Tue, 1 Jan 2008 999999999:00:00 +0000", "Tue, 1 Jan 2008 999999999:00:00 +0000"},
        {"Tue, 1 Jan 2008 -999999999:00:00 +0000", "Tue, 1 Jan 2008 -999999999:00:00 +0000"},
    };
    const auto start = brl::test::ThreadCpuTime();
    for (const Case& c : farOut)
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;
    EXPECT_LT(brl::test::ThreadCpuTime() - start, std::chrono::milliseconds(50));
}

// Every zone a mail may name, and the older forms of mailers, in Japan time; Python's email
// package reads the same texts, and where it reads them right it must agree.
TEST(DatesTest, EveryZoneIsShiftedToJapanTimeAsPythonReadsIt)
{
    struct Case {
        const char* date;
        const char* display;
        bool python;   // Python reads this one right
    };
    const Case cases[] = {
        {"Tue, 06 Feb 2001 14:41:27 GMT", "23:41 02/06/2001", true},
        {"Tue, 06 Feb 2001 14:41:27 UT", "23:41 02/06/2001", true},
        {"Tue, 06 Feb 2001 14:41:27 UTC", "23:41 02/06/2001", true},
        {"Tue, 06 Feb 2001 14:41:27 Z", "23:41 02/06/2001", true},
        {"Mon, 5 Mar 2001 22:10:00 EST", "12:10 03/06/2001", true},
        {"Sun, 1 Jul 2001 20:00:00 EDT", "09:00 07/02/2001", true},
        {"Fri, 30 Nov 2001 23:30:00 CST", "14:30 12/01/2001", true},
        {"Thu, 2 Aug 2001 10:00:00 cdt", "00:00 08/03/2001", true},
        {"Wed, 31 Jan 2001 18:00:00 MST", "10:00 02/01/2001", true},
        {"Mon, 4 Jun 2001 06:15:00 MDT", "21:15 06/04/2001", true},
        {"Sat, 31 Dec 2005 16:00:00 PST", "09:00 01/01/2006", true},
        {"Tue, 28 Feb 2012 21:30:00 PDT", "13:30 02/29/2012", true},
        {"Tue, 1 Jan 2008 00:00:00 +0530", "03:30 01/01/2008", true},
        {"Mon, 31 Dec 2007 22:00:00 -0330", "10:30 01/01/2008", true},
        {"Tue, 06 Feb 2001 14:41:27 +0000 (GMT)", "23:41 02/06/2001", true},
        {"6 Feb 2001 14:41 GMT", "23:41 02/06/2001", true},
        {"Tuesday, 06-Feb-01 14:41:27 GMT", "23:41 02/06/2001", true},
        {"Tue Feb  6 14:41:27 2001", "14:41 02/06/2001", true},
        {"Mon, 7 Dec 98 10:00:00 +0900", "10:00 12/07/1998", true},
        {"Wednesday, April 03, 2002 5:56 AM", "05:56 04/03/2002", true},
        // A military letter and -0000 say the time is UTC (RFC 5322); Python gives no zone.
        {"Tue, 06 Feb 2001 14:41:27 A", "23:41 02/06/2001", false},
        {"Tue, 06 Feb 2001 14:41:27 -0000", "23:41 02/06/2001", false},
        // A zone written with a colon, as some web mailers write it; Python gives it no shift.
        {"Tue, 06 Feb 2001 14:41:27 -05:00", "04:41 02/07/2001", false},
        {"Tue, 1 Jan 2008 00:00:00 +05:30", "03:30 01/01/2008", false},
        // PM counts; Python passes over it.
        {"Wednesday, April 03, 2002 5:56 PM", "17:56 04/03/2002", false},
        // What cannot be read whole is shown as written, never with a day or month guessed.
        {"Wednesday, 2002/04/03 5:56", "Wednesday, 2002/04/03 5:56", false},
        {"Thu, 31 Feb 2008 10:00:00 +0900", "Thu, 31 Feb 2008 10:00:00 +0900", false},
        {"Tue, 1 Jan 2008 24:00:00 +0900", "Tue, 1 Jan 2008 24:00:00 +0900", false},
        {"Tue, 1 Feb 2008 10:00 +0900 3", "10:00 02/01/2008", false},
    };
    std::vector<std::string> argv = {brl::test::kSystemPython, "-c",
                                     "import sys, email.utils, datetime\n"
                                     "jst = datetime.timezone(datetime.timedelta(hours=9))\n"
                                     "for text in sys.argv[1:]:\n"
                                     "    try:\n"
                                     "        when = email.utils.parsedate_to_datetime(text)\n"
                                     "        when = when.astimezone(jst) if when.tzinfo else when\n"
                                     "        print(when.strftime('%H:%M %m/%d/%Y'))\n"
                                     "    except Exception:\n"
                                     "        print('-')\n"};
    for (const Case& c : cases)
        argv.push_back(c.date);
    std::istringstream python(brl::test::CaptureProgram(argv));
    for (const Case& c : cases) {
        std::string theirs;
        std::getline(python, theirs);
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;
        if (c.python)
            EXPECT_EQ(theirs, c.display) << c.date << " as Python reads it";
    }
}

// A zone name RFC 5322 does not define says only that the time is UTC (section 4.3: -0000),
// whatever its letters: every such date is shifted to Japan time like any other. The names the
// standard defines keep their offsets, JST its +0900, and a number beside a name tells the zone.
TEST(DatesTest, ZoneNamesNoStandardDefinesCountAsUtc)
{
    struct Case {
        const char* date;
        const char* display;
    };
    const Case cases[] = {
        // Names RFC 5322 does not define, of any length and case.
        {"Tue, 26 May 2020 14:04:40 XT", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 CEST", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 bst", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 XT (Xanadu Time)", "23:04 05/26/2020"},
        // The military letters: their offsets were written with the wrong sign, so each is UTC;
        // J, which names no zone, is no better.
        {"Tue, 26 May 2020 14:04:40 N", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 m", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 J", "23:04 05/26/2020"},
        // The obsolete names of the standard keep their offsets.
        {"Tue, 26 May 2020 14:04:40 UT", "23:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 EDT", "03:04 05/27/2020"},
        {"Tue, 26 May 2020 14:04:40 pst", "07:04 05/27/2020"},
        // Japan's own name is Japan time, and so are the names of the other East Asian zones
        // that mean one zone only: Korea's and Hong Kong's.
        {"Tue, 26 May 2020 14:04:40 JST", "14:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 KST", "14:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 hkt", "15:04 05/26/2020"},
        // Such a name with its offset written the POSIX way (west of UTC) keeps its zone, as it
        // does with the offset written the mail way.
        {"Sun, 03 Mar 2024 10:00:00 JST-9", "10:00 03/03/2024"},
        {"Sun, 03 Mar 2024 10:00:00 JST+0900", "10:00 03/03/2024"},
        {"Sun, 03 Mar 2024 10:00:00 JST -9", "10:00 03/03/2024"},
        {"Sun, 03 Mar 2024 10:00:00 KST-9", "10:00 03/03/2024"},
        {"Sun, 03 Mar 2024 10:00:00 HKT-8", "11:00 03/03/2024"},
        {"Sun, 03 Mar 2024 10:00:00 EST+5", "00:00 03/04/2024"},
        // An offset that is neither reading of the name tells the zone, as before.
        {"Sun, 03 Mar 2024 10:00:00 JST+0100", "18:00 03/03/2024"},
        // A number beside or written onto a name tells the zone.
        {"Tue, 26 May 2020 14:04:40 XT +0200", "21:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 GMT+0900", "14:04 05/26/2020"},
        {"Tue, 26 May 2020 14:04:40 UTC-5", "04:04 05/27/2020"},
        // No zone at all is not a zone: the time stays as written.
        {"Tue, 26 May 2020 14:04:40", "14:04 05/26/2020"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertMailDateToDisplay(c.date, k20240601Utc), c.display) << c.date;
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
    // A date shown as written sorts before every date, whatever numbers it holds.
    for (const char* written : {"Wednesday, April 03, 2002 5:56 XM", "12:00 31 Feb 2008", "", "23:59 12/31"})
        EXPECT_EQ(DisplayDateToMinutes(written), INT_MIN) << written;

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
