// Mail texts of the viewer converted to .eml.
#include "mail/mail_text_export.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <chrono>

namespace {

// The decimal number at `pos` (after it `pos` stands on the first other byte); -1 without one.
int ReadNumber(std::string_view text, std::size_t& pos)
{
    // Starting at -1 keeps a missing number apart from a real 0.
    int value = -1;
    // The bound keeps the int from overflowing: once the value reaches 100000 the loop stops, so
    // it never passes 999999 and any further digits stay unread at `pos`.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < 100000)
        value = (value < 0 ? 0 : value * 10) + (text[pos++] - '0');
    return value;
}

// Steps `pos` over `mark`, or returns false and leaves `pos` where it was.
bool Expect(std::string_view text, std::size_t& pos, std::string_view mark)
{
    if (!MatchPrefix(text.substr(pos), mark))
        return false;
    pos += mark.size();
    return true;
}

} // namespace

bool FormatRfc822Date(std::string_view text, std::string& result)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::size_t pos = SkipSpaces(text);
    const std::size_t yearStart = pos;
    const int year = ReadNumber(text, pos);
    // The width is taken from how far `pos` moved, not from the value, so both "24年" and "02024年"
    // fail.
    if (year < 0 || pos != yearStart + 4 || !Expect(text, pos, "年"_sjv))
        return false;
    const std::size_t monthStart = pos;
    const int month = ReadNumber(text, pos);
    if (month < 1 || month > 12 || pos - monthStart > 2 || !Expect(text, pos, "月"_sjv))
        return false;
    const int day = ReadNumber(text, pos);
    if (day < 1 || day > 31 || !Expect(text, pos, "日"_sjv))
        return false;
    pos += SkipSpaces(text.substr(pos));
    const int hour = ReadNumber(text, pos);
    // Anything between the hour's digits and the next ':' is skipped, blanks included.
    const std::size_t colon = text.find(':', pos);
    if (hour < 0 || colon == std::string_view::npos)
        return false;
    pos = colon + 1;
    const int minute = ReadNumber(text, pos);
    if (minute < 0)
        return false;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // The range checks above still let 31 February through; ok() knows month lengths and leap
    // years, and has to hold before the date is turned into a weekday.
    if (!date.ok())
        return false;
    // c_encoding counts from Sunday as 0, the order of kDays: 5 January 2024 gives 5, "Fri".
    const unsigned weekday = std::chrono::weekday(sys_days(date)).c_encoding();
    // `result` is written only here, so a refused text leaves it untouched. The hour goes out
    // unconverted under a fixed +0900, with the seconds as 00.
    result = brl::Format("%s, %d %s %d %02d:%02d:%02d +0900", kDays[weekday], day, kMonths[month - 1], year, hour,
                         minute, 0);
    return true;
}

bool ExportMailTextToEml(const std::string& path, std::string* emlPath)
{
    const std::string target = MakeTempFilePath("Tempx.eml");
    // Set before anything can fail, so the caller has the path even when the result is false.
    if (emlPath)
        *emlPath = target;
    brl::LineReader reader;
    if (!reader.Open(path))
        return false;
    struct Label {
        std::string_view label;
        std::string_view header;
    };
    const Label labels[] = {
        {"送信者: "_sjv, "From: "},
        {"宛先: "_sjv, "To: "},
        {"件名 : "_sjv, "Subject: "},
    };
    std::string out;
    std::string line;
    bool inHeader = true;
    // A raw line still carries its line break, so body lines are appended as they come while
    // header lines are cut first.
    while (reader.NextRawLine(line, brl::LineReader::kNoLimit)) {
        if (!inHeader) {
            out += line;
            continue;
        }
        CutAtLineBreakMb(line);
        bool known = false;
        for (const Label& l : labels) {
            // The length of the matched label is also the offset at which the value starts.
            if (const std::size_t len = MatchPrefixNoCase(line, l.label)) {
                out.append(l.header).append(line, len).append("\r\n");
                known = true;
                break;
            }
        }
        if (known)
            continue;
        if (MatchPrefixNoCase(line, "Cc: ")) {
            out.append(line).append("\r\n");
            continue;
        }
        if (const std::size_t len = MatchPrefixNoCase(line, "日時 : "_sjv)) {
            std::string date;
            // A date in another form goes out as it was written after the label.
            out.append("Date: ").append(FormatRfc822Date(std::string_view(line).substr(len), date) ? date : line.substr(len));
            out += "\r\n";
            continue;
        }
        // When this is the empty line after the labels, its CR LF becomes the blank line that
        // parts header from body.
        out.append(line).append("\r\n");
        inHeader = false;
    }
    return brl::WriteFileAtomic(target, out);
}
