// An FTP client session over libcurl.
#include "platform/ftp_client.h"

#include "platform/codec.h"
#include "platform/cp932_paths.h"
#include "platform/fs.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace brl {

namespace {

// Runs FTP operations over one libcurl handle and turns server listings into entries with CP932
// names. An operation sets its own options on the handle, builds a URL and hands it to Perform,
// which adds the login, time limits and stop check and reduces libcurl's result to an FtpStatus.
// The FEAT answer read by Connect decides whether paths go out as UTF-8, so the other operations
// call Connect first while m_featAsked is false. List feeds the received text line by line to the
// MLSD parser or to the Unix and DOS ones.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Accepts digits alone, so a sign, a blank or an empty word fails. The limit of nine digits keeps
// the result below one billion, which fits an int without an overflow check. On failure value is
// left alone.
bool ToInt(std::string_view s, int& value)
{
    if (s.empty() || s.size() > 9)
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The rule of ToInt with room for 18 digits, which stay below the 64-bit limit of about 9.2e18.
// ParseMlsdLine ignores the result, so a malformed size there leaves the entry's default of -1.
bool ToInt64(std::string_view s, std::int64_t& value)
{
    if (s.empty() || s.size() > 18)
        return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t')
        ++end;
    std::string_view word = s.substr(0, end);
    // The blank after the word stays in s. ParseUnixLine needs it to tell the one separator from
    // blanks that belong to a file name.
    s.remove_prefix(end);
    return word;
}

// Ignores case and returns 1 to 12, or 0 for any other word, so the result also serves as the test
// for whether a word is a month.
int MonthNumber(std::string_view name)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(name[static_cast<std::size_t>(k)])) == kMonths[i][k];
        if (same)
            return i + 1;
    }
    return 0;
}

// "23:59" passes; "24:00" fails on the range and "10:00:00" because "00:00" is no number. hour and
// minute may already be changed when it fails, so both callers drop the line then.
bool ParseClock(std::string_view text, int& hour, int& minute)
{
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && ToInt(text.substr(0, colon), hour) &&
           ToInt(text.substr(colon + 1), minute) && hour < 24 && minute < 60;
}

bool ParseUnixLine(std::string_view line, FtpEntry& entry)
{
    // mode links owner [group] size month day year-or-time name
    std::string_view rest = line;
    const std::string_view mode = NextWord(rest);
    // A mode such as "-rw-r--r--" has ten characters, which also turns away a summary line like
    // "total 12". The first character gives the kind of the entry.
    if (mode.size() < 10 || std::strchr("-dlbcps", mode[0]) == nullptr)
        return false;
    std::string_view words[7];
    std::string_view after[7];
    for (int i = 0; i < 7; ++i) {
        words[i] = NextWord(rest);
        // What follows each word is kept too, since the name starts after word m + 2 and m is not
        // known yet.
        after[i] = rest;
    }
    // The month follows the size; a listing without the group has it one word earlier.
    int m = -1;
    // In "-rw-r--r-- 1 ftp ftp 120 Jan 31 2024 a.csv" words[4] is "Jan" and words[3] is "120", so
    // m is 4. Without the group both move down by one and m is 3. Asking for a number before the
    // month keeps an owner or group called "may" from being taken for it.
    for (int i : {4, 3}) {
        std::int64_t size = 0;
        if (MonthNumber(words[i]) != 0 && ToInt64(words[i - 1], size)) {
            m = i;
            break;
        }
    }
    if (m < 0)
        return false;
    std::int64_t size = 0;
    ToInt64(words[m - 1], size);
    const int month = MonthNumber(words[m]);
    int day = 0;
    if (!ToInt(words[m + 1], day) || day < 1 || day > 31)
        return false;
    const std::string_view yearOrTime = words[m + 2];
    int year = 0, hour = 0, minute = 0;
    // "10:00" fills hour and minute and leaves year 0; "2024" fills year and leaves the clock at
    // 00:00.
    if (yearOrTime.find(':') != std::string_view::npos) {
        if (!ParseClock(yearOrTime, hour, minute))
            return false;
    } else if (!ToInt(yearOrTime, year)) {
        return false;
    }
    std::string_view name = after[m + 2];
    if (name.empty() || (name.front() != ' ' && name.front() != '\t'))
        return false;
    // One blank is the separator; further ones are part of the name and have to survive, or the
    // server would not find the file under rawName.
    name.remove_prefix(1);
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
        name.remove_suffix(1);
    // A link is listed as "name -> target", and the part before the arrow is what the server knows
    // it by. Links are reported as files, since isFolder is set for 'd' alone.
    if (mode[0] == 'l') {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    if (name.empty())
        return false;
    entry = FtpEntry{};
    entry.rawName = std::string(name);
    entry.isFolder = mode[0] == 'd';
    entry.size = size;
    entry.year = year;
    entry.month = month;
    entry.day = day;
    entry.hour = hour;
    entry.minute = minute;
    return true;
}

bool ParseDosLine(std::string_view line, FtpEntry& entry)
{
    std::string_view rest = line;
    const std::string_view date = NextWord(rest);
    const std::string_view clock = NextWord(rest);
    const std::string_view kind = NextWord(rest);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    // The length is tested first so that date[2] and date[5] exist. Both "01-31-24" and
    // "01-31-2024" pass, with the month in front.
    if (date.size() < 8 || date[2] != '-' || date[5] != '-' || !ToInt(date.substr(0, 2), month) ||
        !ToInt(date.substr(3, 2), day) || !ToInt(date.substr(6), year) || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    // Two-digit years are split at 70: 24 becomes 2024, 69 becomes 2069 and 70 becomes 1970.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    std::string_view hm = clock;
    bool pm = false, am = false;
    if (hm.size() > 2) {
        const std::string_view suffix = hm.substr(hm.size() - 2);
        pm = suffix == "PM" || suffix == "pm";
        am = suffix == "AM" || suffix == "am";
        if (pm || am)
            hm.remove_suffix(2);
    }
    if (!ParseClock(hm, hour, minute))
        return false;
    // On the 12-hour clock 01:30PM becomes 13:30 while 12:30PM stays as it is, and 12:30AM becomes
    // 0:30. A time without a suffix is taken as a 24-hour one.
    if (pm && hour < 12)
        hour += 12;
    if (am && hour == 12)
        hour = 0;
    entry = FtpEntry{};
    // A folder has no size column, so its size keeps the default of -1. Any other word here has to
    // be a number.
    if (kind == "<DIR>") {
        entry.isFolder = true;
    } else if (!ToInt64(kind, entry.size)) {
        return false;
    }
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    const std::string_view name = Trim(rest);
    if (name.empty())
        return false;
    entry.rawName = std::string(name);
    entry.year = year;
    entry.month = month;
    entry.day = day;
    entry.hour = hour;
    entry.minute = minute;
    return true;
}

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Gathers listing bodies as well as server replies. libcurl hands text over in pieces of any
// length, so it is appended here and split into lines only after the transfer.
std::size_t CollectText(char* data, std::size_t size, std::size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// fwrite counts items while libcurl expects bytes. A short count, as on a full disk, makes libcurl
// end with CURLE_WRITE_ERROR, which StatusOf turns into kLocalFile.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

std::size_t ReadFromFile(char* data, std::size_t size, std::size_t count, void* file)
{
    std::FILE* f = static_cast<std::FILE*>(file);
    const std::size_t n = std::fread(data, size, count, f);
    // fread returns 0 at the end of the file and on an error alike. Returning 0 for the error
    // would tell libcurl that the upload is complete and leave a truncated file on the server.
    if (n == 0 && std::ferror(f))
        return CURL_READFUNC_ABORT;
    return n * size;
}

// libcurl calls this repeatedly during a transfer, and a nonzero result ends it with
// CURLE_ABORTED_BY_CALLBACK, seen by callers as kStopped. A null flag means the operation cannot
// be stopped.
int CheckStop(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && stop->load() ? 1 : 0;
}

// libcurl does not always tell a missing path from a refused one, so both become kNotFound, as
// does a refused quoted command. Codes without a case of their own, time-outs among them, count as
// kConnectFailed.
FtpStatus StatusOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return FtpStatus::kOk;
    case CURLE_LOGIN_DENIED: return FtpStatus::kLoginDenied;
    case CURLE_ABORTED_BY_CALLBACK: return FtpStatus::kStopped;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR: return FtpStatus::kLocalFile;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED: return FtpStatus::kNotFound;
    default: return FtpStatus::kConnectFailed;
    }
}

} // namespace

FtpHostError ParseFtpHost(std::string_view setting, FtpServer& server, std::string& url)
{
    std::string_view s = Trim(setting);
    const std::size_t scheme = s.find("://");
    if (scheme != std::string_view::npos) {
        std::string name(s.substr(0, scheme));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "ftp")
            return FtpHostError::kNotFtp;
        s.remove_prefix(scheme + 3);
    }
    // A trailing folder in the setting is not part of the host.
    const std::size_t slash = s.find('/');
    if (slash != std::string_view::npos)
        s = s.substr(0, slash);
    if (s.empty())
        return FtpHostError::kNotFtp;
    int port = 21;
    std::string_view host = s;
    if (!host.empty() && host.front() == '[') {
        // The colons of an IPv6 address would be mistaken for the port separator, so the port is
        // looked for after the bracket. The brackets stay in host, because a URL needs them:
        // "[::1]:2121" gives "[::1]" and 2121.
        const std::size_t close = host.find(']');   // ascii-only: a host name or address
        if (close == std::string_view::npos)
            return FtpHostError::kInvalid;
        std::string_view after = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!after.empty()) {
            if (after.front() != ':' || !ToInt(after.substr(1), port))
                return FtpHostError::kInvalid;
        }
    } else {
        const std::size_t colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            if (!ToInt(host.substr(colon + 1), port))
                return FtpHostError::kInvalid;
            host = host.substr(0, colon);
        }
    }
    if (host.empty() || port < 1 || port > 65535)
        return FtpHostError::kInvalid;
    // host is pasted into URLs without escaping, so characters with a meaning there, such as '@',
    // '?' or '%', are refused.
    for (char c : host) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']'))
            return FtpHostError::kInvalid;
    }
    server.host = std::string(host);
    server.port = port;
    // The standard port is left out of this text, unlike in FtpSession::Url, which writes the port
    // in each case.
    url = "ftp://" + server.host + (port == 21 ? std::string() : ":" + std::to_string(port));
    return FtpHostError::kNone;
}

// A line reads "type=file;size=120;modify=20240131100000; a.csv". The entry is built in a local
// and moved out at the end, so a rejected line leaves the caller's entry unchanged.
bool ParseMlsdLine(std::string_view line, FtpEntry& entry)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    // The facts end with ';' right before the first blank. This turns away other text and lets the
    // name itself hold blanks.
    if (space == std::string_view::npos || space == 0 || line[space - 1] != ';')
        return false;
    std::string_view facts = line.substr(0, space);
    const std::string_view name = line.substr(space + 1);
    if (name.empty())
        return false;
    FtpEntry e;
    bool typed = false;
    while (!facts.empty()) {
        const std::size_t semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        // The last fact may lack its ';', and remove_prefix with npos would be out of range, so
        // the rest is dropped instead and the loop ends.
        facts.remove_prefix(semi == std::string_view::npos ? facts.size() : semi + 1);
        const std::size_t eq = fact.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string key(fact.substr(0, eq));
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value(fact.substr(eq + 1));
        for (char& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "type") {
            // cdir and pdir stand for the listed folder itself and its parent, which are no
            // entries of it.
            if (value == "cdir" || value == "pdir")
                return false;
            e.isFolder = value == "dir";
            typed = true;
        } else if (key == "size") {
            ToInt64(value, e.size);
        } else if (key == "modify" && value.size() >= 14) {
            // The listed time is UTC; the list shows local time.
            std::tm utc{};
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
            if (ToInt(value.substr(0, 4), y) && ToInt(value.substr(4, 2), mo) && ToInt(value.substr(6, 2), d) &&
                ToInt(value.substr(8, 2), h) && ToInt(value.substr(10, 2), mi) && ToInt(value.substr(12, 2), se)) {
                utc.tm_year = y - 1900;
                utc.tm_mon = mo - 1;
                utc.tm_mday = d;
                utc.tm_hour = h;
                utc.tm_min = mi;
                utc.tm_sec = se;
                // timegm reads the fields as UTC and localtime_r applies the machine's zone:
                // 20240131200000 becomes 05:00 on 1 February at UTC+9. Digits past the fourteenth,
                // such as a fraction of a second, are ignored.
                const std::time_t t = timegm(&utc);
                std::tm local{};
                localtime_r(&t, &local);
                e.year = local.tm_year + 1900;
                e.month = local.tm_mon + 1;
                e.day = local.tm_mday;
                e.hour = local.tm_hour;
                e.minute = local.tm_min;
                e.second = local.tm_sec;
            }
        }
    }
    // Without a type there is no telling a folder from a file, so the line is dropped.
    if (!typed)
        return false;
    e.rawName = std::string(name);
    entry = std::move(e);
    return true;
}

bool ParseListLine(std::string_view line, FtpEntry& entry)
{
    line = Trim(line);
    if (line.empty())
        return false;
    // A DOS line starts with the digits of its date, a Unix line with a letter or '-' of the mode,
    // so the first character is enough to choose.
    if (line.front() >= '0' && line.front() <= '9')
        return ParseDosLine(line, entry);
    return ParseUnixLine(line, entry);
}

bool IsSafeRemoteName(std::string_view name)
{
    // A name that is no whole text ("..\x9D", a lone trail byte) would not reach the disk as
    // it reads.
    if (name.empty() || name == "." || name == ".." || !IsWholeCp932(name))
        return false;
    // Walks characters, not bytes: the pair 0x83 0x5C is skipped as one character and passes,
    // while the lone backslash in "a\b" is refused.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == '\0' || c == '\r' || c == '\n')
            return false;
        // The second byte of a Shift-JIS character may be 0x5C; it is no separator.
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < name.size() &&
            static_cast<unsigned char>(name[i + 1]) >= 0x40 && static_cast<unsigned char>(name[i + 1]) <= 0xFC)
            ++i;
    }
    return true;
}

// The libcurl handle with the server's replies to the latest operation. Perform empties headers
// before each transfer and Connect reads them afterwards.
struct FtpSession::Handle {
    CURL* curl = nullptr;
    std::string headers;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

FtpSession::FtpSession(FtpServer server) : m_server(std::move(server)), m_handle(std::make_unique<Handle>())
{
    // When this fails the session still exists, but Connect returns kConnectFailed and m_featAsked
    // stays false, so no operation gets past its connection check.
    m_handle->curl = curl_easy_init();
}

// Defined here because unique_ptr needs the full Handle type to delete it, and the header only
// declares that type.
FtpSession::~FtpSession() = default;

void FtpSession::SetTimeouts(long connectSeconds, long stallSeconds)
{
    m_connectTimeout = connectSeconds;
    m_stallTimeout = stallSeconds;
}

// The answer depends on m_utf8, so callers with a real path ask only after Connect has settled it.
std::string FtpSession::ToWire(const std::string& path) const
{
    return m_utf8 ? Cp932PathToUtf8(path) : path;
}

std::string FtpSession::Url(const std::string& path, bool folder) const
{
    // libcurl takes a URL path from the login folder; the encoded slash makes it start at the
    // server's root. "/lists/a b.csv" becomes "/%2Flists/a%20b.csv", with the leading slashes of
    // the path dropped because %2F already stands for them.
    std::string url = "ftp://" + m_server.host + ":" + std::to_string(m_server.port) + "/%2F";
    const std::string wire = ToWire(path);
    std::size_t start = 0;
    while (start < wire.size() && wire[start] == '/')
        ++start;
    static const char* const kHex = "0123456789ABCDEF";
    for (std::size_t i = start; i < wire.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(wire[i]);
        if (c == '/' || IsUnreserved(c)) {
            url += static_cast<char>(c);
        } else {
            // Bytes are escaped one by one after conversion, so CP932 and UTF-8 names alike reach
            // the server as the exact bytes of wire. A '#' or '?' left as it is would cut the path
            // short.
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    if (folder) {
        // The final slash tells libcurl that the URL names a folder; without it the last part
        // would be fetched as a file.
        if (url.back() != '/')
            url += '/';
    }
    return url;
}

FtpStatus FtpSession::Perform(const std::string& url, bool listing)
{
    CURL* curl = m_handle->curl;
    if (!curl)
        return FtpStatus::kConnectFailed;
    (void)listing;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_server.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_server.password.c_str());
    // Active mode, as the remote lists always used; the server connects back.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // In active mode the connection for the data is a second wait, for the server to call back,
    // which CONNECTTIMEOUT does not cover. This option counts in milliseconds, hence the factor of
    // 1000.
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, m_connectTimeout * 1000L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_stallTimeout);
    // Less than one byte per second for m_stallTimeout seconds counts as a stall. A slow transfer
    // that keeps moving has no overall limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_stallTimeout);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // libcurl calls the progress function only when NOPROGRESS is 0; with its default of 1 the
    // stop flag would go unseen during the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_stop);
    m_handle->headers.clear();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectText);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_handle->headers);
    if (m_stop && m_stop->load())
        return FtpStatus::kStopped;
    const CURLcode code = curl_easy_perform(curl);
    // The reset drops the options of this transfer but keeps the open connection, so the next one
    // needs no new login. For that reason callers set their options again before each Perform.
    curl_easy_reset(curl);
    return StatusOf(code);
}

// Call it before Perform and free the returned list after it, since libcurl keeps the pointer and
// does not copy the list.
curl_slist* FtpSession::TransferType(bool text)
{
    // The type goes to the server as a command of its own, right before the transfer: libcurl's
    // ASCII mode would also turn the CR LF lines into LF ones here, and the lists keep CR LF.
    // Sent for binary files as well, since libcurl no longer knows which type is set.
    curl_slist* type = curl_slist_append(nullptr, text ? "TYPE A" : "TYPE I");
    curl_easy_setopt(m_handle->curl, CURLOPT_TRANSFERTEXT, 0L);
    // Servers refuse SIZE in ASCII mode (the size would depend on the line ends anyway).
    if (text)
        curl_easy_setopt(m_handle->curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(m_handle->curl, CURLOPT_PREQUOTE, type);
    return type;
}

FtpStatus FtpSession::Connect()
{
    CURL* curl = m_handle->curl;
    if (!curl)
        return FtpStatus::kConnectFailed;
    // The asterisk lets libcurl go on when the server refuses FEAT, so an old server still
    // connects and m_utf8 simply stays false.
    curl_slist* quote = curl_slist_append(nullptr, "*FEAT");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    // Stays false if the attempt fails, so that the next operation connects again instead of
    // working with an unknown name encoding.
    m_featAsked = false;
    const FtpStatus status = Perform(Url({}, true), false);
    curl_slist_free_all(quote);
    if (status != FtpStatus::kOk)
        return status;
    m_featAsked = true;
    m_utf8 = false;
    std::string_view all = m_handle->headers;
    while (!all.empty()) {
        const std::size_t eol = all.find('\n');
        const std::string_view line = Trim(all.substr(0, eol));
        all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
        // Feature lines are indented in the reply, and Trim turns " UTF8\r" into "UTF8". The
        // second form covers servers that repeat the reply code on each line.
        if (line == "UTF8" || line == "211-UTF8")
            m_utf8 = true;
    }
    return FtpStatus::kOk;
}

FtpStatus FtpSession::EnterFolder(const std::string& folder)
{
    if (!m_featAsked) {
        const FtpStatus status = Connect();
        if (status != FtpStatus::kOk)
            return status;
    }
    // With NOBODY libcurl changes into the folder and transfers nothing. A refused change comes
    // back as kNotFound, which makes this a test for the folder.
    curl_easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    return Perform(Url(folder, true), false);
}

FtpStatus FtpSession::List(const std::string& folder, std::vector<FtpEntry>& entries)
{
    entries.clear();
    if (!m_featAsked) {
        const FtpStatus status = Connect();
        if (status != FtpStatus::kOk)
            return status;
    }
    std::string body;
    bool mlsd = true;
    curl_easy_setopt(m_handle->curl, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, CollectText);
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &body);
    FtpStatus status = Perform(Url(folder, true), true);
    if (status == FtpStatus::kNotFound || status == FtpStatus::kConnectFailed) {
        // A server without MLSD; LIST says whether the folder is there at all.
        body.clear();
        mlsd = false;
        // The reset in Perform has cleared the options, so the receiver is set once more.
        // CUSTOMREQUEST is left unset, which brings libcurl back to its own LIST.
        curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, CollectText);
        curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &body);
        status = Perform(Url(folder, true), true);
    }
    if (status != FtpStatus::kOk)
        return status;
    std::string_view all = body;
    while (!all.empty()) {
        const std::size_t eol = all.find('\n');
        const std::string_view line = all.substr(0, eol);
        all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
        FtpEntry entry;
        // A line that does not parse is skipped and the listing goes on, since summary lines and
        // the folder's own entry are normal in it.
        if (!(mlsd ? ParseMlsdLine(line, entry) : ParseListLine(line, entry)))
            continue;
        entry.name = m_utf8 ? Utf8ToCp932(entry.rawName) : entry.rawName;
        // The name the program uses holds every separator and dot of the server's (a UTF-8
        // name's ASCII stays as it is).
        if (!IsSafeRemoteName(entry.name))
            continue;
        entries.push_back(std::move(entry));
    }
    return FtpStatus::kOk;
}

FtpStatus FtpSession::Download(const std::string& remotePath, const std::string& localPath, bool text)
{
    if (!m_featAsked) {
        const FtpStatus status = Connect();
        if (status != FtpStatus::kOk)
            return status;
    }
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        localPath + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // The process number and counter keep parallel downloads of one file apart, as in
    // "a.csv.part4321-0". The 'x' makes fopen fail if the name exists, so no other file is
    // overwritten.
    std::FILE* file = std::fopen(ToSystemPath(temp).c_str(), "wbx");
    if (!file)
        return FtpStatus::kLocalFile;
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, file);
    curl_slist* type = TransferType(text);
    FtpStatus status = Perform(Url(remotePath, false), false);
    curl_slist_free_all(type);
    // A full disk may show only when the buffer is flushed, so success is not final before this.
    // The data is forced to disk ahead of the rename, and an earlier transfer error keeps its own
    // status.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        status = status == FtpStatus::kOk ? FtpStatus::kLocalFile : status;
    std::fclose(file);
    if (status == FtpStatus::kOk && !RenameFile(temp, localPath))
        status = FtpStatus::kLocalFile;
    if (status != FtpStatus::kOk)
        RemoveFile(temp);
    return status;
}

FtpStatus FtpSession::Upload(const std::string& localPath, const std::string& remotePath, bool text)
{
    if (!m_featAsked) {
        const FtpStatus status = Connect();
        if (status != FtpStatus::kOk)
            return status;
    }
    std::FILE* file = std::fopen(ToSystemPath(localPath).c_str(), "rb");
    if (!file)
        return FtpStatus::kLocalFile;
    const std::int64_t size = GetFileSize(localPath);
    curl_easy_setopt(m_handle->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_handle->curl, CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(m_handle->curl, CURLOPT_READDATA, file);
    // Without a size libcurl reads until ReadFromFile returns 0.
    if (size >= 0)
        curl_easy_setopt(m_handle->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_slist* type = TransferType(text);
    const FtpStatus status = Perform(Url(remotePath, false), false);
    curl_slist_free_all(type);
    std::fclose(file);
    return status;
}

FtpStatus FtpSession::Command(const std::string& verb, const std::string& path)
{
    if (!m_featAsked) {
        const FtpStatus status = Connect();
        if (status != FtpStatus::kOk)
            return status;
    }
    std::string wire = ToWire(path);
    // The command runs wherever the session stands after login, so the path has to be absolute:
    // "lists" becomes "/lists".
    if (wire.empty() || wire.front() != '/')
        wire.insert(wire.begin(), '/');
    // A line break would end the command early and start another.
    if (wire.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return FtpStatus::kNotFound;
    const std::string command = verb + " " + wire;
    // There is no asterisk here, unlike with FEAT, so a refusal by the server ends the operation
    // and is reported as kNotFound.
    curl_slist* quote = curl_slist_append(nullptr, command.c_str());
    curl_easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_handle->curl, CURLOPT_QUOTE, quote);
    const FtpStatus status = Perform(Url({}, true), false);
    curl_slist_free_all(quote);
    return status;
}

FtpStatus FtpSession::DeleteFile(const std::string& path)
{
    return Command("DELE", path);
}

FtpStatus FtpSession::RemoveFolder(const std::string& path)
{
    return Command("RMD", path);
}

FtpStatus FtpSession::MakeFolder(const std::string& path)
{
    return Command("MKD", path);
}

} // namespace brl
