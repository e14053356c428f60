// Date header, display dates of mail, sortable minute counts and size texts.
#include "core/dates.h"

#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Japan is UTC+9; display dates of mail are in Japan time.
constexpr int kDisplayZoneMinutes = 9 * 60;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// atoi of the text at `pos` (leading blanks and a sign accepted); 0 past the end.
int NumberAt(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    std::size_t i = pos;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '\r' || s[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    while (i < s.size() && IsDigit(s[i]) && v < 100000000) {
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    return static_cast<int>(negative ? -v : v);
}

std::size_t SkipBlanksFrom(std::string_view s, std::size_t pos)
{
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}

std::size_t SkipWordFrom(std::string_view s, std::size_t pos)
{
    while (pos < s.size() && !IsBlank(s[pos]))
        ++pos;
    return pos;
}

// Days since 1970-01-01 of a Gregorian date, and back (month 1-12).
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, long long& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

std::string FormatDisplay(int hour, int minute, int month, int day, int year)
{
    return brl::Format("%02d:%02d %02d/%02d/%04d", hour, minute, month, day, year);
}

} // namespace

namespace brl {

std::tm LocalTimeAt(std::optional<std::time_t> now)
{
    const std::time_t t = now ? *now : std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        tm = std::tm{};
        tm.tm_year = 70;
        tm.tm_mday = 1;
    }
    return tm;
}

std::time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second)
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

} // namespace brl

std::string GetTimeZoneText(std::optional<std::time_t> now)
{
    const std::time_t t = now ? *now : std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return "+0900";
    // The offset in force at that moment: daylight saving time and half-hour zones included.
    const long offsetMinutes = tm.tm_gmtoff / 60;
    const long a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return brl::Format("%c%02ld%02ld", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
}

std::string FormatDateHeader(bool withoutPrefix, std::optional<std::time_t> now)
{
    const std::time_t t = now ? *now : std::time(nullptr);
    // A broadcast dates thousands of mails within one second: the text of the last second is
    // kept, per thread and per TZ setting (a change of zone takes effect through TZ).
    struct LastDate {
        std::time_t at = 0;
        bool zoneSet = false;   // TZ="" (UTC) is not TZ unset (the system's zone)
        std::string zone;
        std::string text;       // with "Date: " before it
    };
    thread_local LastDate last;
    const char* tz = std::getenv("TZ");
    const std::string_view zone = tz ? tz : "";
    if (last.text.empty() || last.at != t || last.zoneSet != (tz != nullptr) || last.zone != zone) {
        const std::tm tm = brl::LocalTimeAt(t);
        last.text = brl::Format("Date: %s, %d %s %d %02d:%02d:%02d %s", kDayNames[tm.tm_wday % 7], tm.tm_mday,
                                kMonthNames[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                GetTimeZoneText(t).c_str());
        last.at = t;
        last.zoneSet = tz != nullptr;
        last.zone.assign(zone);
    }
    return withoutPrefix ? last.text.substr(6) : last.text;
}

int DaysInMonth(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 31;
    }
}

std::string ConvertMailDateToDisplay(std::string_view date, std::optional<std::time_t> now)
{
    std::size_t pos = 0;
    const std::size_t comma = date.find(',');
    if (comma != std::string_view::npos) {
        pos = comma + 1;
    } else if (date.size() > 4 && date[4] == '-') {
        return FormatDisplay(NumberAt(date, 11), NumberAt(date, 14), NumberAt(date, 5), NumberAt(date, 8),
                             NumberAt(date, 0));
    }

    pos = SkipBlanksFrom(date, pos);
    int day = NumberAt(date, pos);
    if (day == 0)
        day = 1;
    pos = SkipBlanksFrom(date, SkipWordFrom(date, pos));

    const int month = ParseMonthName(date.substr(pos));
    if (month < 1 || month > 12)
        return std::string(date);
    pos = SkipBlanksFrom(date, SkipWordFrom(date, pos));

    int year = NumberAt(date, pos);
    if (year < 100)
        year += 2000;
    pos = SkipBlanksFrom(date, SkipWordFrom(date, pos));
    if (pos >= date.size())
        return {};  // no time of day

    const int hour = NumberAt(date, pos);
    int minute = 0;
    std::size_t p = pos;
    while (p < date.size() && IsDigit(date[p]))
        ++p;
    if (p < date.size() && date[p] == ':')
        minute = NumberAt(date, p + 1);
    pos = SkipBlanksFrom(date, SkipWordFrom(date, pos));

    // The zone's hours and minutes both count (+0530 is five and a half hours).
    int shiftMinutes = 0;
    if (pos < date.size() && (date[pos] == '+' || date[pos] == '-')) {
        int digits = 0;
        int value = 0;
        for (std::size_t z = pos + 1; z < date.size() && digits < 4 && IsDigit(date[z]); ++z, ++digits)
            value = value * 10 + (date[z] - '0');
        // "hhmm"; a zone of one or two digits gives whole hours.
        const int zoneMinutes = digits <= 2 ? value * 60 : (value / 100) * 60 + value % 100;
        shiftMinutes = kDisplayZoneMinutes - (date[pos] == '+' ? zoneMinutes : -zoneMinutes);
    }

    long long total = static_cast<long long>(hour) * 60 + minute + shiftMinutes;
    int d = day;
    int m = month;
    int y = year;
    // A time of day far out of range (a broken or hostile header) moves by whole days at
    // once instead of one day per step.
    if (total < -400LL * 24 * 60 || total >= 400LL * 24 * 60) {
        long long days = total / (24 * 60);
        total %= 24 * 60;
        if (total < 0) {
            total += 24 * 60;
            --days;
        }
        long long newYear = 0;
        d = std::min(std::max(d, 1), DaysInMonth(y, m));
        CivilFromDays(DaysFromCivil(y, m, d) + days, newYear, m, d);
        y = static_cast<int>(std::clamp<long long>(newYear, INT_MIN / 2, INT_MAX / 2));
    }
    while (total < 0) {
        total += 24 * 60;
        if (--d < 1) {
            if (--m < 1) {
                m = 12;
                --y;
            }
            d = DaysInMonth(y, m);
        }
    }
    while (total >= 24 * 60) {
        total -= 24 * 60;
        if (++d > DaysInMonth(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }

    const int currentYear = brl::LocalTimeAt(now).tm_year + 1900;
    if (y > currentYear)
        y = currentYear;
    return FormatDisplay(static_cast<int>(total / 60), static_cast<int>(total % 60), m, d, y);
}

std::string ConvertIsoDateToDisplay(std::string_view date)
{
    return FormatDisplay(NumberAt(date, 11), NumberAt(date, 14), NumberAt(date, 5), NumberAt(date, 8),
                         NumberAt(date, 0));
}

int DisplayDateToMinutes(std::string_view display)
{
    const long long h = NumberAt(display, 0);
    const long long m = NumberAt(display, 3);
    const long long month = NumberAt(display, 6);
    const long long day = NumberAt(display, 9);
    const long long year = NumberAt(display, 12);
    // Dates read back from list and item files may hold any number: out-of-range values
    // sort at the ends instead of wrapping around.
    const long long minutes = ((year - 2000) * 8928 + month * 744 + day * 24 + h) * 60 + m;
    return static_cast<int>(std::clamp<long long>(minutes, INT_MIN, INT_MAX));
}

std::time_t DisplayDateToTime(std::string_view display)
{
    const int h = NumberAt(display, 0);
    const int m = NumberAt(display, 3);
    const int month = NumberAt(display, 6);
    const int day = NumberAt(display, 9);
    const int year = NumberAt(display, 12);
    if (year <= 2000 || month > 12 || day < 1 || day > 31 || h > 23 || m > 59) {
        const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::time_t>(static_cast<std::uint32_t>(ticks.count()));
    }
    return brl::LocalTimeOf(year, month, day, h, m);
}

std::string FormatLooseDateForDisplay(std::string_view text)
{
    std::size_t pos = SkipSpaces(text);
    int values[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        values[i] = NumberAt(text, pos);
        if (pos < text.size())
            pos += SkipToNextNumber(text.substr(pos));
    }
    return FormatDisplay(values[3], values[4], values[1], values[2], values[0]);
}

std::uint64_t FileTimeMinusHours(std::uint64_t fileTime, int hours)
{
    return fileTime - static_cast<std::uint64_t>(static_cast<std::int64_t>(hours) * 36000000000LL);
}

std::string FormatByteSize(long long size)
{
    constexpr long long kKb = 1024;
    constexpr long long kMb = kKb * 1024;
    constexpr long long kGb = kMb * 1024;
    if (size < kKb)
        return brl::Format("%lld ", size) + "ﾊﾞｲﾄ"_sj;
    if (size < kMb)
        return brl::Format("%lld.%01lld KB", size / kKb, (size % kKb) * 10 / kKb);
    if (size < kGb)
        return brl::Format("%lld.%02lld MB", size / kMb, (size % kMb) * 100 / kMb);
    return brl::Format("%lld.%02lld GB", size / kGb, (size % kGb) * 100 / kGb);
}

std::string FormatFileSizeText(const std::string& path)
{
    if (!brl::FileExists(path))
        return "オープン中"_sj;
    const std::int64_t size = brl::GetFileSize(path);
    if (size < 0)
        return "オープン中"_sj;
    if (size <= 1024)
        return brl::Format("%lld ", static_cast<long long>(size)) + "ﾊﾞｲﾄ"_sj;
    return brl::Format("%lld K", static_cast<long long>(size / 1024)) + "ﾊﾞｲﾄ"_sj;
}
