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
#include <vector>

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

// A date as a mail header gives it, read whole or not at all.
struct MailDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool hasTime = true;       // false: "YYYY-MM-DD HH:MM:SS", shown without conversion
    bool zoneKnown = false;    // false: no zone written: no shift
    int zoneMinutes = 0;       // east of UTC
};

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

bool AllLetters(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

int DigitsValue(std::string_view s)
{
    int v = 0;
    for (const char c : s.substr(0, 9))
        v = v * 10 + (c - '0');
    return v;
}

// A month name, whole or its first three letters ("Apr", "April", "Sept", and "Jly" of old
// mailers): 1-12, else 0.
int MonthOfWord(std::string_view word)
{
    if (!AllLetters(word) || word.size() < 3)
        return 0;
    static constexpr std::string_view kFull[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
    if (CompareTextNoCase(word, "jly") == 0)
        return 7;
    if (CompareTextNoCase(word, "sept") == 0)
        return 9;
    for (int i = 0; i < 12; ++i) {
        if (MatchPrefixNoCase(kFull[i], word) == word.size())
            return i + 1;
    }
    return 0;
}

bool IsDayName(std::string_view word)
{
    if (!AllLetters(word) || word.size() < 3)
        return false;
    static constexpr std::string_view kFull[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday",
                                                 "saturday"};
    return std::any_of(std::begin(kFull), std::end(kFull),
                       [&](std::string_view d) { return MatchPrefixNoCase(d, word) == word.size(); });
}

// The zone of a name whose meaning is sure, in minutes east of UTC: the names RFC 5322 defines,
// and the East Asian names that name one zone only, which mailers there write: JST (+0900),
// KST (+0900) and HKT (+0800). CST is not among them: the standard's -0600 stands, though China
// writes it for +0800.
std::optional<int> KnownZoneOfName(std::string_view word)
{
    static constexpr std::pair<std::string_view, int> kNamed[] = {
        {"UT", 0},         {"UTC", 0},        {"GMT", 0},        {"Z", 0},          {"EST", -5 * 60},
        {"EDT", -4 * 60},  {"CST", -6 * 60},  {"CDT", -5 * 60},  {"MST", -7 * 60},  {"MDT", -6 * 60},
        {"PST", -8 * 60},  {"PDT", -7 * 60},  {"JST", 9 * 60},   {"KST", 9 * 60},   {"HKT", 8 * 60},
    };
    for (const auto& [name, minutes] : kNamed) {
        if (CompareTextNoCase(word, name) == 0)
            return minutes;
    }
    return std::nullopt;
}

// The zone a name gives, in minutes east of UTC; nothing for a word that is no zone name. A
// name of KnownZoneOfName keeps its offset; every other name (the military letters, whose
// offsets the old standard wrote with the wrong sign, and names such as "XT" or "CEST" whose
// meaning is not sure) says only that the time is UTC, as RFC 5322 section 4.3 reads it: -0000.
std::optional<int> ZoneOfWord(std::string_view word)
{
    if (const std::optional<int> known = KnownZoneOfName(word))
        return known;
    if (AllLetters(word))
        return 0;
    return std::nullopt;
}

// "+hhmm" / "-hhmm" (one or two digits: whole hours) as minutes east of UTC; also "+hh:mm",
// which some web mailers write.
std::optional<int> ZoneOfNumber(std::string_view word)
{
    std::string digitsOnly;
    if (word.size() == 6 && word[3] == ':') {
        digitsOnly.assign(word.substr(0, 3)).append(word.substr(4));
        word = digitsOnly;
    }
    if (word.size() < 2 || (word[0] != '+' && word[0] != '-') || !AllDigits(word.substr(1)) || word.size() > 5)
        return std::nullopt;
    const std::string_view digits = word.substr(1);
    const int value = DigitsValue(digits);
    const int hours = digits.size() <= 2 ? value : value / 100;
    const int minutes = digits.size() <= 2 ? 0 : value % 100;
    if (minutes > 59)
        return std::nullopt;
    const int total = hours * 60 + minutes;
    return word[0] == '-' ? -total : total;
}

// "H:MM" or "H:MM:SS".
bool ReadTimeOfDay(std::string_view word, int& hour, int& minute)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = word.find(':', start);
        const std::string_view piece = word.substr(start, colon == std::string_view::npos ? colon : colon - start);
        if (count == 3 || !AllDigits(piece) || piece.size() > 2)
            return false;
        parts[count++] = DigitsValue(piece);
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
        return false;
    hour = parts[0];
    minute = parts[1];
    return true;
}

// The date of a header: "[Wdy,] D Mon YYYY HH:MM[:SS] [zone]" and the forms old mailers wrote
// ("Mon D, YYYY H:MM AM", "D-Mon-YY", asctime's "Mon D HH:MM:SS YYYY"), comments left out;
// nothing when any of it cannot be read.
std::optional<MailDate> ReadMailDate(std::string_view date)
{
    MailDate d;
    if (date.size() > 4 && date[4] == '-' && AllDigits(date.substr(0, 4))) {
        d.hasTime = false;
        d.year = NumberAt(date, 0);
        d.month = NumberAt(date, 5);
        d.day = NumberAt(date, 8);
        d.hour = NumberAt(date, 11);
        d.minute = NumberAt(date, 14);
        if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month) || d.hour < 0 ||
            d.hour > 23 || d.minute < 0 || d.minute > 59)
            return std::nullopt;
        return d;
    }
    // The words, without comments, commas and blanks of any kind.
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= date.size(); ++i) {
        const char c = i < date.size() ? date[i] : ' ';
        const bool separator = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '(' || c == ')';
        if (separator || depth > 0) {
            if (start != std::string_view::npos && depth == 0)
                words.push_back(date.substr(start, i - start));
            start = std::string_view::npos;
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            continue;
        }
        if (start == std::string_view::npos)
            start = i;
    }
    std::size_t w = 0;
    if (w < words.size() && IsDayName(words[w]))
        ++w;
    // "3-Jan-2002": the three pieces are the day, the month and the year.
    std::vector<std::string_view> rest(words.begin() + static_cast<std::ptrdiff_t>(w), words.end());
    if (!rest.empty() && std::count(rest[0].begin(), rest[0].end(), '-') == 2 && rest[0][0] != '-') {
        const std::string_view first = rest[0];
        const std::size_t a = first.find('-');
        const std::size_t b = first.find('-', a + 1);
        rest.erase(rest.begin());
        rest.insert(rest.begin(), {first.substr(0, a), first.substr(a + 1, b - a - 1), first.substr(b + 1)});
    }
    if (rest.size() < 4)
        return std::nullopt;
    std::string_view dayWord = rest[0];
    d.month = MonthOfWord(rest[1]);
    if (!d.month) {
        d.month = MonthOfWord(rest[0]);
        dayWord = rest[1];
    }
    if (!d.month || !AllDigits(dayWord) || dayWord.size() > 2)
        return std::nullopt;
    d.day = DigitsValue(dayWord);
    std::string_view yearWord = rest[2];
    std::string_view timeWord = rest[3];
    if (yearWord.find(':') != std::string_view::npos)
        std::swap(yearWord, timeWord);
    if (!AllDigits(yearWord) || yearWord.size() < 2 || yearWord.size() > 4 || !ReadTimeOfDay(timeWord, d.hour, d.minute))
        return std::nullopt;
    d.year = DigitsValue(yearWord);
    // Two digits: 00-49 this century, 50-99 the last; three digits count from 1900.
    if (yearWord.size() == 2)
        d.year += d.year < 50 ? 2000 : 1900;
    else if (yearWord.size() == 3)
        d.year += 1900;
    if (d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        return std::nullopt;
    std::size_t next = 4;
    if (next < rest.size() && (CompareTextNoCase(rest[next], "AM") == 0 || CompareTextNoCase(rest[next], "PM") == 0)) {
        if (d.hour < 1 || d.hour > 12)
            return std::nullopt;
        d.hour = d.hour % 12 + ((rest[next][0] | 0x20) == 'p' ? 12 : 0);
        ++next;
    }
    if (next < rest.size()) {
        std::string_view zone = rest[next];
        std::optional<int> minutes = ZoneOfNumber(zone);
        if (!minutes) {
            // "GMT+0900", "UTC-5": the offset written onto the name tells the zone; "UT +0900":
            // so does the number after a name.
            std::string_view name = zone;
            std::optional<int> written;
            if (const std::size_t sign = zone.find_first_of("+-");
                sign != std::string_view::npos && sign > 0 && AllLetters(zone.substr(0, sign))) {
                name = zone.substr(0, sign);
                written = ZoneOfNumber(zone.substr(sign));
            } else if (next + 1 < rest.size() && ZoneOfWord(zone)) {
                written = ZoneOfNumber(rest[next + 1]);
            }
            // But a name whose zone is sure, written the POSIX way with the offset west of UTC
            // ("JST-9"), keeps its zone: the offset says the same, in the other direction.
            const std::optional<int> known = KnownZoneOfName(name);
            minutes = written && known && *written == -*known ? known : written;
        }
        if (!minutes)
            minutes = ZoneOfWord(zone);
        if (minutes) {
            d.zoneKnown = true;
            d.zoneMinutes = *minutes;
        }
    }
    return d;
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
    const std::optional<MailDate> read = ReadMailDate(date);
    if (!read)
        return std::string(date);   // shown as written: never a day or month guessed
    const MailDate& d = *read;
    if (!d.hasTime)
        return FormatDisplay(d.hour, d.minute, d.month, d.day, d.year);   // "YYYY-MM-DD HH:MM:SS"

    // Days since 1970 and minutes of the day, moved into Japan time.
    long long days = DaysFromCivil(d.year, d.month, d.day);
    long long minutes = d.hour * 60LL + d.minute + (d.zoneKnown ? kDisplayZoneMinutes - d.zoneMinutes : 0);
    days += minutes / (24 * 60);
    minutes %= 24 * 60;
    if (minutes < 0) {
        minutes += 24 * 60;
        --days;
    }
    long long y = 0;
    int m = 0;
    int day = 0;
    CivilFromDays(days, y, m, day);
    const int currentYear = brl::LocalTimeAt(now).tm_year + 1900;
    if (y > currentYear)
        y = currentYear;
    return FormatDisplay(static_cast<int>(minutes / 60), static_cast<int>(minutes % 60), m, day, static_cast<int>(y));
}

std::string ConvertIsoDateToDisplay(std::string_view date)
{
    return FormatDisplay(NumberAt(date, 11), NumberAt(date, 14), NumberAt(date, 5), NumberAt(date, 8),
                         NumberAt(date, 0));
}

int DisplayDateToMinutes(std::string_view display)
{
    // A date shown as written (one that could not be read) sorts before every date, all such
    // dates together.
    const auto digitsAt = [&](std::initializer_list<std::size_t> at) {
        return std::all_of(at.begin(), at.end(), [&](std::size_t i) { return i < display.size() && IsDigit(display[i]); });
    };
    if (display.size() < 13 || !digitsAt({0, 1, 3, 4, 6, 7, 9, 10}) || display[2] != ':' || display[5] != ' ' ||
        display[8] != '/' || display[11] != '/' || !(IsDigit(display[12]) || display[12] == '-'))
        return INT_MIN;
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
