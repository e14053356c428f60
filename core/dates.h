// Date header of sent mail, the display form of mail dates ("HH:MM MM/DD/YYYY", Japan
// time), its sortable minute count, and the texts of byte sizes.
// Functions that read the clock take an optional `now` so that callers and tests can fix it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// "Date: Tue, 1 Jan 2008 09:30:00 +0900" of the local time at `now` (default: the clock);
// with `withoutPrefix` the same without "Date: ".
std::string FormatDateHeader(bool withoutPrefix, std::optional<std::time_t> now = std::nullopt);

// The local zone's offset from UTC at `now`, daylight saving included, as "+hhmm"/"-hhmm"
// ("+0900", "+0530", "-0400"; UTC is "+0000"); "+0900" when the zone cannot be read.
std::string GetTimeZoneText(std::optional<std::time_t> now = std::nullopt);

// Display form, in Japan time, of a mail date ("Tue, 1 Jan 2008 00:30:00 +0000" ->
// "09:30 01/01/2008"; every zone RFC 5322 allows, numeric or named, and the older forms
// "April 3, 2002 5:56 AM" and "3-Jan-02") or of "YYYY-MM-DD HH:MM:SS" (no conversion). A date
// that cannot be read whole comes back as written; a zone name RFC 5322 does not define counts
// as UTC (-0000), no zone at all shifts nothing; a year after the current one (at `now`)
// becomes the current year.
std::string ConvertMailDateToDisplay(std::string_view date, std::optional<std::time_t> now = std::nullopt);

// Display form of an item date "YYYY/MM/DD HH:MM:SS" (positions 0, 5, 8, 11, 14).
std::string ConvertIsoDateToDisplay(std::string_view date);

// Gregorian month length (February 2100 has 28 days).
int DaysInMonth(int year, int month);

// Orders display dates: every month counts 31 days and every year 372. A text that is no
// display date (a date shown as written) gives INT_MIN.
int DisplayDateToMinutes(std::string_view display);

// The local time of a display date (seconds 0); the monotonic tick count in milliseconds
// when the date is out of range.
std::time_t DisplayDateToTime(std::string_view display);

// Five numbers (year, month, day, hour, minute) from a loose text, as a display date.
std::string FormatLooseDateForDisplay(std::string_view text);

// A file time (100 ns units) moved back by `hours` hours.
std::uint64_t FileTimeMinusHours(std::uint64_t fileTime, int hours);

// "1023 ﾊﾞｲﾄ", "1.5 KB", "1.50 MB", "1.50 GB".
std::string FormatByteSize(long long size);

// "%d ﾊﾞｲﾄ" up to 1024 bytes, else "%d Kﾊﾞｲﾄ"; "オープン中" when the file cannot be read.
std::string FormatFileSizeText(const std::string& path);

namespace brl {

// The local date and time of `now`, the clock's when not given.
std::tm LocalTimeAt(std::optional<std::time_t> now);

// The moment of a local date and time (month 1-12); daylight saving as the zone has it then.
std::time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second = 0);

} // namespace brl
