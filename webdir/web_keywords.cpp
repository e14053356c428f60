// Keyword texts, request URLs and the saved search choices of the web-directory search.
#include "webdir/web_keywords.h"

#include "core/sjis.h"
#include "mail/html_mime_builder.h"
#include "platform/fs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace brl {
namespace {

// Turns keyword text into request addresses and keeps the search choices in three text files.
// Keyword text is CP932 and may hold several groups separated by "|"; a group is cut out, split
// into words at blanks and joined into a query, while a condition row with stored links uses one
// of those links instead. Links are joined to the base address only when they stay on its scheme
// and host. Scans step by whole characters, because the second byte of a double-byte character can
// equal an ASCII sign. Loading and saving must agree on the layout of the files.
constexpr std::string_view kFullWidthBlank = "\x81\x40";

// Lines of a file without their ends; a line longer than `maxLine` bytes is cut there.
std::vector<std::string> ReadLines(const std::string& path, std::size_t maxLine)
{
    std::vector<std::string> lines;
    std::string data;
    // An unreadable file gives the same empty result as an empty one, so a first start without
    // saved choices needs no special case.
    if (!ReadWholeFile(path, data))
        return lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t eol = data.find('\n', pos);
        // A last line without a line end is still taken, while a final line end adds no empty line
        // after it.
        if (eol == std::string::npos)
            eol = data.size();
        std::string line = data.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > maxLine)
            line.resize(maxLine);
        lines.push_back(std::move(line));
        pos = eol + 1;
    }
    return lines;
}

// Returns the lower-case part between "://" and the next "/", "?" or "#", so a port stays in it
// and counts in comparisons. Without "://" the result is empty and scheme is left unchanged.
std::string SplitHost(std::string_view url, std::string& scheme)
{
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos)
        return {};
    scheme.assign(url.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::string host(rest);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

} // namespace

// Gives the byte offset of group n, or -1 when there are fewer groups. Group 0 exists even in
// empty text; in "ab|c" group 1 starts at 3, and in "ab|" it starts at the end and is empty.
int FindKeywordGroupStart(std::string_view text, int n)
{
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    int group = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The second byte of a Shift_JIS character can be 0x7C, the code of "|", so the pair is
        // skipped as a whole.
        if (IsSjisDoubleByte(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '|' && ++group == n)
            return static_cast<int>(i + 1);
        ++i;
    }
    return -1;
}

// A missing group and an empty one both give empty text; a caller that must tell them apart asks
// FindKeywordGroupStart.
std::string GetKeywordGroup(std::string_view text, int n)
{
    const int start = FindKeywordGroupStart(text, n);
    if (start < 0)
        return {};
    std::size_t i = static_cast<std::size_t>(start);
    const std::size_t from = i;
    while (i < text.size() && text[i] != '|')
        i += IsSjisDoubleByte(text, i) ? 2 : 1;
    // A two-byte step could pass the end of the text, hence the min before the length is taken.
    return std::string(text.substr(from, std::min(i, text.size()) - from));
}

bool HasKeywordGroups(std::string_view text)
{
    return FindKeywordGroupStart(text, 1) >= 0;
}

// Fills the words from the front and leaves unused ones empty. Text after the last available word
// is dropped.
KeywordWords SplitKeywordWords(std::string_view text)
{
    KeywordWords words;
    int w = 0;
    for (std::size_t i = 0; i < text.size() && w < kKeywordWordCount;) {
        std::size_t sepLen = 0;
        if (text[i] == ' ')
            sepLen = 1;
        else if (MatchPrefix(text.substr(i), kFullWidthBlank))
            sepLen = 2;
        if (sepLen) {
            // Moving on only from a filled word makes leading and repeated blanks count as one
            // separator: "a  b" gives "a" and "b" with no empty word between.
            if (!words[w].empty())
                ++w;
            i += sepLen;
            continue;
        }
        const std::size_t len = IsSjisDoubleByte(text, i) ? 2 : 1;
        words[w].append(text.substr(i, len));
        i += len;
    }
    return words;
}

// The words go in as raw CP932 bytes; escaping is left to the caller. For "a b" the address ends
// in "/result/?kw=a+b". Empty text returns early and leaves words untouched.
std::string BuildKeywordSearchUrl(std::string_view base, std::string_view text, KeywordWords* words)
{
    if (text.empty())
        return {};
    const KeywordWords split = SplitKeywordWords(text);
    if (words)
        *words = split;
    std::string url(base);
    url += "/result/?kw=";
    bool first = true;
    for (const std::string& word : split) {
        if (word.empty())
            continue;
        if (!first)
            url += '+';
        url += word;
        first = false;
    }
    return url;
}

// Works on a finished address, so its ASCII signs such as "/" and "+" must stay. A second byte
// below 0x80 stays too: the bytes 83 41 become "%83A".
std::string UrlEscapeNonAscii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Without the unsigned value a byte of 0x80 or more could be negative, failing the test
        // and printing more than two hex digits.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

// An empty result tells the caller that no group with this number exists or that its link was
// refused.
std::string BuildWebSearchUrl(const WebSearchUrlInput& in, KeywordWords* words)
{
    if (in.conditionRow >= 0 && !in.conditionLinks.empty()) {
        const std::string link = GetKeywordGroup(in.conditionLinks, in.group);
        if (link.empty())
            return {};
        // Stored links are still HTML text, so "&amp;" has to become "&" before the request. This
        // branch neither fills words nor applies escape.
        return JoinDirectoryLink(in.base, HtmlToText(link));
    }
    const std::string group = GetKeywordGroup(in.keywordText, in.group);
    if (group.empty())
        return {};
    std::string text = group;
    // The condition name comes first and is split at its blanks too, so "A x" uses up two of the
    // available words before the keyword's own.
    if (in.conditionRow >= 0 && !in.conditionName.empty())
        text = in.conditionName + " " + group;
    const std::string url = BuildKeywordSearchUrl(in.base, text, words);
    return in.escape ? UrlEscapeNonAscii(url) : url;
}

std::string MakeWebResultFileName(const KeywordWords& words)
{
    std::string name;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        if (!name.empty())
            name += '_';
        name += word;
    }
    return name + ".CSV";
}

// A relative link is attached to the base itself, not to the page it was found on. An absolute
// link is returned only if scheme and host equal those of the base; otherwise the result is empty.
std::string JoinDirectoryLink(std::string_view base, std::string_view link)
{
    if (link.empty())
        return {};
    std::string baseScheme;
    const std::string baseHost = SplitHost(base, baseScheme);
    if (link.find("://") != std::string_view::npos || link.starts_with("//")) {
        std::string scheme;
        // A link starting with "//" has no scheme of its own, so the base's is put in front to let
        // SplitHost find the host.
        std::string host = link.starts_with("//") ? SplitHost(std::string(baseScheme) + ":" + std::string(link), scheme)
                                                  : SplitHost(link, scheme);
        if (link.starts_with("//"))
            scheme = baseScheme;
        if (host.empty() || host != baseHost || scheme != baseScheme)
            return {};
        return link.starts_with("//") ? baseScheme + ":" + std::string(link) : std::string(link);
    }
    // A scheme without "//" ("javascript:", "mailto:", "file:") is no page of the directory.
    const std::size_t colon = link.find(':');
    // The colon marks a scheme only if it comes before any "/", "?" or "#": "mailto:x" is refused,
    // while "a/b?t=1:2" passes.
    if (colon != std::string_view::npos && link.find_first_of("/?#") > colon)
        return {};
    std::string out(base);
    // Slashes are trimmed on both sides of the joint, so "base/" and "/a" give "base/a".
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    out += '/';
    out.append(link.starts_with('/') ? link.substr(1) : link);
    return out;
}

WebSearchChoices LoadWebSearchChoices(const std::string& folder)
{
    WebSearchChoices c;
    for (std::string& line : ReadLines(folder + "/itownhist.txt", 2600)) {
        if (line.empty())
            continue;
        if (static_cast<int>(c.history.size()) >= kKeywordHistoryMax)
            break;
        c.history.push_back(std::move(line));
    }
    const std::vector<std::string> pref = ReadLines(folder + "/itownpref.txt", 260);
    if (!pref.empty()) {
        const std::string& flags = pref[0];
        for (int i = 0; i < kPrefectureCount; ++i) {
            c.cityPrefs[i] = static_cast<std::size_t>(i) < flags.size() && flags[i] == '1';
            // The first line holds the city flags followed by the area flags, in the order
            // SaveWebSearchChoices writes them. A short line leaves the missing flags false.
            const std::size_t j = static_cast<std::size_t>(i + kPrefectureCount);
            c.areaPrefs[i] = j < flags.size() && flags[j] == '1';
        }
        for (std::size_t k = 1; k < pref.size(); ++k) {
            const std::string& line = pref[k];
            // A city line is two digits, a blank and at least one byte of name; others are
            // skipped. "05 X" adds X to index 4, since the file counts from 1.
            if (line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[0]))
                || !std::isdigit(static_cast<unsigned char>(line[1])) || line[2] != ' ')
                continue;
            const int number = (line[0] - '0') * 10 + (line[1] - '0');
            if (number < 1 || number > kPrefectureCount)
                continue;
            c.cities[number - 1].push_back(line.substr(3));
        }
    }
    bool first = true;
    for (std::string& line : ReadLines(folder + "/itownparam.txt", 2600)) {
        if (line.empty())
            continue;
        if (first)
            c.currentCategory = std::move(line);
        else
            c.categories.push_back(std::move(line));
        first = false;
    }
    return c;
}

bool SaveWebSearchChoices(const std::string& folder, const WebSearchChoices& c, FileFailure* failure)
{
    std::string hist;
    int n = 0;
    for (const std::string& line : c.history) {
        if (line.empty() || n++ >= kKeywordHistoryMax)
            break;
        hist += line + "\r\n";
    }
    std::string pref;
    for (bool b : c.cityPrefs)
        pref += b ? '1' : '0';
    for (bool b : c.areaPrefs)
        pref += b ? '1' : '0';
    pref += "\r\n";
    for (int i = 0; i < kPrefectureCount; ++i) {
        for (const std::string& city : c.cities[i]) {
            char num[8];
            // The leading zero matters: the loader expects exactly two digits before the blank.
            std::snprintf(num, sizeof num, "%02d ", i + 1);
            pref += num + city + "\r\n";
        }
    }
    std::string param = c.currentCategory + "\r\n";
    for (const std::string& line : c.categories)
        param += line + "\r\n";
    bool ok = true;
    for (const auto& [name, text] : {std::pair{"itownhist.txt", &hist}, {"itownpref.txt", &pref}, {"itownparam.txt", &param}}) {
        const std::string path = folder + "/" + name;
        // A failed write does not end the loop, so the other files are still tried; once ok is
        // false, later failures are not noted.
        if (!WriteFileAtomic(path, *text) && ok)
            ok = NoteFileFailure(failure, path);
    }
    return ok;
}

// Moves a repeated text to the front instead of storing it twice, and drops the oldest entry
// beyond the limit. The text must not refer to an element of history, because erase shifts the
// elements before the insertion reads it.
void PushKeywordHistory(std::vector<std::string>& history, const std::string& text)
{
    std::erase(history, text);
    history.insert(history.begin(), text);
    if (static_cast<int>(history.size()) > kKeywordHistoryMax)
        history.resize(kKeywordHistoryMax);
}

} // namespace brl
