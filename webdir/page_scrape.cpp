// Result pages of the business directory: the expected count, the next link and the entries.
#include "webdir/page_scrape.h"

#include "core/address_scan.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <climits>

namespace brl {

// The markers of the directory's pages, as the pages hold them (CP932).
namespace marker {
constexpr std::string_view kNext = "次へ"_sjv;
constexpr std::string_view kNextLinkA = "<li class=\"next\"><a href=\"";
constexpr std::string_view kCountA = "検索結果<span>"_sjv;
constexpr std::string_view kCurrentB = "<li class=\"current\">";
constexpr std::string_view kResultLinkB = "<a href=\"/result/";
constexpr std::string_view kDirResultLinkB = "<a href=\"/dir_result/";
constexpr std::string_view kHrefB = "<a href=\"";
constexpr std::string_view kCountB = "検索した結果 "_sjv;
constexpr std::string_view kOutside = "こちらもチェック"_sjv;
constexpr std::string_view kEntryA = "<h2><a href=";
constexpr std::string_view kEntryB = "<section";
constexpr std::string_view kSectionEnd = "</section";
constexpr std::string_view kStatsLink = "<a href=\"/stats_click";
constexpr std::string_view kShopLink = "<a href=\"/shop";
constexpr std::string_view kLinkHead = "<a href=\"/";
constexpr std::string_view kAddressCell = "<th>住所</th>"_sjv;
constexpr std::string_view kAddressSpan = "住所</span>"_sjv;
constexpr std::string_view kTelCell = "<th>TEL</th>";
constexpr std::string_view kTelSpan = "TEL</span>";
constexpr std::string_view kTelKeep[] = {"(代)"_sjv, "F兼"_sjv, "F専"_sjv};
} // namespace marker

namespace {

bool IsBlankByte(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

std::string_view TrimmedView(std::string_view text, bool front = true, bool back = true)
{
    std::size_t b = 0, e = text.size();
    while (front && b < e && (IsBlankByte(text[b]) || text[b] == '\t'))
        ++b;
    while (back && e > b && (IsBlankByte(text[e - 1]) || text[e - 1] == '\t'))
        --e;
    return text.substr(b, e - b);
}

std::string TrimBlanks(std::string_view text, bool front = true, bool back = true)
{
    return std::string(TrimmedView(text, front, back));
}

// Trims `text` where it stands: no copy of what remains.
void TrimInPlace(std::string& text, bool front = true, bool back = true)
{
    const std::string_view kept = TrimmedView(text, front, back);
    const std::size_t from = static_cast<std::size_t>(kept.data() - text.data());
    text.erase(from + kept.size());
    text.erase(0, from);
}

// A cheap test of the first byte before the full compare, which most positions of a page
// fail (ASCII letters without case, as the no-case compare takes them).
bool FirstByteMatches(std::string_view at, std::string_view key)
{
    if (at.empty() || key.empty())
        return key.empty();
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    return lower(static_cast<unsigned char>(at[0])) == lower(static_cast<unsigned char>(key[0]));
}

std::size_t Exact(std::string_view at, std::string_view key)
{
    return FirstByteMatches(at, key) ? MatchPrefix(at, key) : 0;
}

std::size_t NoCase(std::string_view at, std::string_view key)
{
    return FirstByteMatches(at, key) ? MatchPrefixNoCase(at, key) : 0;
}

std::size_t Step(std::string_view text, std::size_t i)
{
    // ASCII, the most of a page, never leads a double-byte character.
    if (static_cast<unsigned char>(text[i]) < 0x80)
        return 1;
    return IsSjisDoubleByte(text, i) ? 2 : 1;
}

// The text from `i` up to the next tag (or the end).
std::string_view RunAt(std::string_view text, std::size_t i)
{
    return text.substr(i, text.find('<', i) - i);
}

// Skips a tag that starts at `i`; the position after its ">" (or the end).
std::size_t SkipTag(std::string_view text, std::size_t i)
{
    const std::size_t gt = text.find('>', i);
    return gt == std::string_view::npos ? text.size() : gt + 1;
}

// A byte below 0x40 is neither a lead nor a trail byte of a double-byte character: where a
// key begins with one, a plain search for it finds only character boundaries.
bool SingleByteLead(std::string_view key)
{
    return !key.empty() && static_cast<unsigned char>(key[0]) < 0x40;
}

template <typename Match>
std::size_t FindKey(std::string_view text, std::string_view key, std::size_t from, Match match)
{
    if (SingleByteLead(key)) {
        // char-start: the key's first byte is below 0x40
        for (std::size_t i = text.find(key[0], from); i != std::string_view::npos; i = text.find(key[0], i + 1))
            if (match(text.substr(i), key))
                return i;
        return std::string_view::npos;
    }
    for (std::size_t i = from; i < text.size(); i += Step(text, i))
        if (match(text.substr(i), key))
            return i;
    return std::string_view::npos;
}

std::size_t FindNoCase(std::string_view text, std::string_view key, std::size_t from = 0)
{
    return FindKey(text, key, from, NoCase);
}

std::size_t FindExact(std::string_view text, std::string_view key, std::size_t from = 0)
{
    return FindKey(text, key, from, Exact);
}

// Decimal digits at the start of `text` as a number, held at INT_MAX when larger.
int ReadCount(std::string_view text)
{
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        if (n > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(n);
}

bool IsAcceptedAddress(std::string_view text)
{
    return !text.empty() && ScanMailAddress(text) == static_cast<int>(text.size());
}

bool StartsWithHttp(std::string_view text)
{
    return MatchPrefixNoCase(text, "http://") || MatchPrefixNoCase(text, "https://");
}

} // namespace

void WebResultIndex::AddRow(const std::string& mail, const std::string& homePage)
{
    if (!mail.empty())
        m_mails.Insert(mail);
    if (!homePage.empty())
        m_homePages.Insert(homePage);
}

const std::string* WebResultIndex::CachedHomePageMail(const std::string& url) const
{
    const auto it = m_cache.find(url);
    return it == m_cache.end() ? nullptr : &it->second;
}

void BlankHtmlComments(std::string& page)
{
    std::size_t pos = 0;
    while ((pos = page.find("<!--", pos)) != std::string::npos) {
        const std::size_t from = pos + 4;
        std::size_t end = page.find("-->", from);
        if (end == std::string::npos)
            end = page.size();
        for (std::size_t i = from; i < end; ++i)
            page[i] = ' ';
        pos = end;
    }
}

bool PageHasTextRun(std::string_view page, std::string_view prefix)
{
    bool inTag = false;
    bool runStart = true;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                runStart = true;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            continue;
        }
        // char-start: a run starts the page or follows a tag's '>', never a second byte
        if (runStart && MatchPrefixNoCase(page.substr(i), prefix))
            return true;
        runStart = false;
    }
    return false;
}

bool IsBlankText(std::string_view text)
{
    for (char c : text)
        if (!IsBlankByte(c))
            return false;
    return true;
}

std::string ExtractEntryTitle(std::string_view entry)
{
    std::string title;
    for (std::size_t i = 0; i < entry.size();) {
        // "</h2>" and "</a>" end the collection as any tag does.
        if (entry[i] == '<') {
            if (!IsBlankText(title))
                break;
            i = SkipTag(entry, i);
            continue;
        }
        const std::string_view run = RunAt(entry, i);
        title += run;
        i += run.size();
    }
    TrimInPlace(title, false, true);
    return title;
}

std::string ExtractCellText(std::string_view text)
{
    const std::size_t td = FindNoCase(text, "<td>");
    if (td == std::string_view::npos)
        return {};
    std::string out;
    for (std::size_t i = td; i < text.size();) {
        if (text[i] == '<') {
            if (!out.empty())
                break;
            i = SkipTag(text, i);
            continue;
        }
        const std::string_view run = RunAt(text, i);
        out += run;
        i += run.size();
    }
    return out;
}

std::string ExtractHomePageUrl(std::string_view text)
{
    std::string_view run;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            if (StartsWithHttp(TrimmedView(run)))
                return std::string(TrimmedView(run));
            run = {};
            i = SkipTag(text, i);
            continue;
        }
        run = RunAt(text, i);
        i += run.size();
    }
    return StartsWithHttp(TrimmedView(run)) ? std::string(TrimmedView(run)) : std::string();
}

std::string ExtractMailtoAddress(std::string_view text)
{
    for (std::size_t i = FindTextNoCase(text, "mailto:"); i != std::string_view::npos;
         i = FindTextNoCase(text, "mailto:", i + 1)) {
        std::size_t j = i + 7;
        while (j < text.size() && !IsAddressDelimiter(text, j) && text[j] != '"' && text[j] != '?')
            ++j;
        const std::string_view found = text.substr(i + 7, j - (i + 7));
        if (IsAcceptedAddress(found))
            return std::string(found);
        i = j - 1;
    }
    return {};
}

std::string FindPlainMailAddress(std::string_view text)
{
    // The token is the run of bytes since the last delimiter (or tag).
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size();) {
        if (i < text.size() && !IsAddressDelimiter(text, i)) {
            ++i;
            continue;
        }
        // An address holds an at sign: most tokens of a page are turned down by that alone.
        const std::string_view token = text.substr(start, i - start);
        // ascii-only: a token holds no byte of 0x80 or above, each of which is a delimiter.
        if (token.find('@') != std::string_view::npos && IsAcceptedAddress(token))
            return std::string(token);
        // A token starts after a whole character: the second byte of ： (81 46) is an 'F'.
        if (i < text.size() && text[i] == '<')
            i = SkipTag(text, i);
        else
            i += IsSjisDoubleByte(text, i) ? 2 : 1;
        start = i;
    }
    return {};
}

std::string ExtractPostalAddress(std::string_view entry)
{
    const char cellLead = marker::kAddressCell[0];
    const char spanLead = marker::kAddressSpan[0];
    for (std::size_t i = 0; i < entry.size(); i += Step(entry, i)) {
        if (entry[i] != cellLead && entry[i] != spanLead)
            continue;
        const std::string_view at = entry.substr(i);
        if (const std::size_t n = Exact(at, marker::kAddressCell))
            return ExtractCellText(at.substr(n));
        if (const std::size_t n = Exact(at, marker::kAddressSpan)) {
            const std::string_view rest = at.substr(n);
            return std::string(rest.substr(0, rest.find('<')));
        }
    }
    return {};
}

std::string ExtractTelephone(std::string_view entry)
{
    const char cellLead = marker::kTelCell[0];
    const char spanLead = marker::kTelSpan[0];
    for (std::size_t i = 0; i < entry.size(); i += Step(entry, i)) {
        if (entry[i] != cellLead && entry[i] != spanLead)
            continue;
        const std::string_view at = entry.substr(i);
        if (const std::size_t n = Exact(at, marker::kTelCell))
            return TrimBlanks(ExtractCellText(at.substr(n)));
        const std::size_t n = Exact(at, marker::kTelSpan);
        if (!n)
            continue;
        const std::string_view rest = at.substr(n);
        std::string tel;
        for (std::size_t j = 0; j < rest.size();) {
            if (rest[j] != '<') {
                tel += rest[j++];
                continue;
            }
            tel = TrimBlanks(tel);
            bool keep = IsBlankText(tel);
            for (std::string_view k : marker::kTelKeep)
                keep = keep || tel == k;
            if (!keep)
                break;
            j = SkipTag(rest, j);
        }
        return TrimBlanks(tel);
    }
    return {};
}

std::string ExtractDetailLink(std::string_view entry)
{
    for (std::string_view key : {marker::kStatsLink, marker::kShopLink}) {
        const std::size_t at = FindExact(entry, key);
        if (at == std::string_view::npos)
            continue;
        std::string_view rest = entry.substr(at + marker::kLinkHead.size());
        rest = rest.substr(0, std::min<std::size_t>(rest.find('"'), 250));
        return std::string(rest);
    }
    return {};
}

std::string ReplacePageNumber(std::string_view link, int page)
{
    std::string out;
    const std::string number = std::to_string(page);
    for (std::size_t i = 0; i < link.size();) {
        if (MatchPrefixNoCase(link.substr(i), "pg=")) {
            out.append(link.substr(i, 3));
            i += 3;
            while (i < link.size() && link[i] >= '0' && link[i] <= '9')
                ++i;
            out += number;
            continue;
        }
        out += link[i++];
    }
    return out;
}

std::string ExtractHomePageMail(std::string_view page, int& kind)
{
    std::string mail = ExtractMailtoAddress(page);
    if (!mail.empty()) {
        kind = 3;
        return mail;
    }
    mail = FindPlainMailAddress(page);
    kind = mail.empty() ? 0 : 1;
    return mail;
}

std::string CleanScrapedField(std::string_view text)
{
    // None of these bytes is ever the trail byte of a double-byte character: a text without
    // them is only trimmed.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == '"'; }))
        return TrimBlanks(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.substr(i, 2));
            ++i;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (c != '"') {
            out += c;
        }
    }
    return TrimBlanks(out);
}

namespace {

// The charset named after the first "charset=" of `text`; empty when none is named.
std::string_view CharsetNamedIn(std::string_view text)
{
    const std::size_t cs = FindNoCase(text, "charset=");
    if (cs == std::string_view::npos)
        return {};
    std::string_view name = text.substr(cs + 8);
    if (!name.empty() && (name[0] == '"' || name[0] == '\''))
        name.remove_prefix(1);
    return name.substr(0, name.find_first_of("\"'; \t\r\n>/"));
}

// The charset a page declares in its head (before "<body"): in a <meta charset=...> or a
// <meta http-equiv="Content-Type" content="...; charset=..."> tag, any case. The charset
// attribute of a script or a link names that file's, not the page's.
std::string_view PageDeclaredCharset(std::string_view page)
{
    const std::size_t body = FindNoCase(page, "<body");
    std::string_view head = page.substr(0, body);
    for (std::size_t meta; (meta = FindNoCase(head, "<meta")) != std::string_view::npos;) {
        head.remove_prefix(meta + 5);
        const std::string_view tag = head.substr(0, head.find('>'));
        CountScanSteps(2 * tag.size());
        if (const std::string_view named = CharsetNamedIn(tag); !named.empty())
            return named;
        // A "<meta" inside this tag is read with it already.
        head.remove_prefix(tag.size());
    }
    return {};
}

bool NamesCharset(std::string_view named, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names)
        if (named.size() == name.size() && MatchPrefixNoCase(named, name))
            return true;
    return false;
}

// `reading.text` holds the page's bytes; decoded in place from `encoding`, and marked
// unreadable when bytes beyond ASCII were there and not one character was read of them. (A
// character the encoding has and CP932 lacks was read: the page is in that encoding.)
void DecodePage(PageReading& reading, TextEncoding encoding)
{
    reading.encoding = encoding;
    std::vector<UnmappedCharacter> unmapped;
    DecodeTextInPlace(reading.text, encoding, StandIn::Question, unmapped);
    const bool noCharacter = std::any_of(unmapped.begin(), unmapped.end(),
                                         [](const UnmappedCharacter& u) { return u.codePoint == 0xFFFD; });
    reading.unreadable = NothingButStandIns(reading.text, noCharacter);
}

} // namespace

bool NothingButStandIns(std::string_view text, bool undecodable)
{
    // The stand-ins are single '?'; a character that was read has a byte of 0x80 or more.
    return undecodable && std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

PageReading ReadPageText(std::string_view bytes, std::string_view contentType)
{
    PageReading reading;
    // A byte-order mark says more than any label: a server or an editor that wrote the page in
    // UTF-8 may still call it what the site's other pages are.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        reading.charset = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        CharsetToCp932(bytes.substr(2), reading.charset, reading.text);
        return reading;
    }
    reading.text.assign(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        reading.charset = "UTF-8";
        DecodePage(reading, TextEncoding::Utf8Bom);
        return reading;
    }
    // The page's own declaration decides: a server that labels every answer alike (often
    // "charset=UTF-8") is wrong about the pages that say otherwise. The answer's charset
    // serves the pages that name none.
    std::string_view named = PageDeclaredCharset(bytes);
    if (named.empty())
        named = CharsetNamedIn(contentType);
    if (named.empty()) {
        const TextEncoding found = DetectTextEncoding(bytes);
        reading.charset = found == TextEncoding::Cp932 ? "Shift_JIS" : TextEncodingName(found);
        DecodePage(reading, found);
        return reading;
    }
    reading.charset.assign(named);
    if (NamesCharset(named, {"utf-8", "utf8"}))
        DecodePage(reading, TextEncoding::Utf8);
    else if (NamesCharset(named, {"euc-jp", "x-euc-jp"}))
        DecodePage(reading, TextEncoding::EucJp);
    return reading;
}

std::string PageTextToCp932(std::string_view bytes, std::string_view contentType)
{
    return ReadPageText(bytes, contentType).text;
}

std::string_view AnswerContentType(std::string_view headers)
{
    std::string_view contentType;
    for (std::string_view rest = headers; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (MatchPrefixNoCase(line, "content-type:"))
            contentType = line.substr(13);
    }
    return contentType;
}

PageReading FetchPageReading(const std::string& url, const HttpFetchOptions& options)
{
    HttpFetchResult r = HttpRequest(url, options);
    if (!r.transferred || r.status != 200)
        return {};
    return ReadPageText(r.body, AnswerContentType(r.headers));
}

std::string FetchPageAsCp932(const std::string& url, const HttpFetchOptions& options)
{
    return FetchPageReading(url, options).text;
}

std::string UnreadablePageText(const std::string& url, const std::string& charset)
{
    return "ページの文字を"_sj + charset + "として読めず、項目を取り出せませんでした: "_sj + url;
}

void ParseWebEntry(std::string_view entry, ScrapeState& state, WebResultIndex& index, IScrapeHost& host)
{
    WebEntry e;
    e.title = CleanScrapedField(ExtractEntryTitle(entry));
    if (!state.Running() || e.title.empty())
        return;
    ++state.processed;
    ++state.processedTotal;

    int kind = 0;
    e.mail = ExtractMailtoAddress(entry);
    if (!e.mail.empty())
        kind = kWebRowMailto;
    else
        e.mail = FindPlainMailAddress(entry);
    e.homePage = CleanScrapedField(ExtractHomePageUrl(entry));
    ++state.walkEntries;
    state.walkSeen.InsertJoined({e.title, e.mail, e.homePage}, '\t');
    if (e.mail.empty() && !(state.options & kWebOptHomePages))
        return;

    if (!e.homePage.empty() && index.HasHomePage(e.homePage))
        e.homePage.clear();
    bool homePageKnown = false;
    if (!e.homePage.empty() && e.mail.empty()) {
        if (const std::string* cached = index.CachedHomePageMail(e.homePage)) {
            homePageKnown = true;
            if (!cached->empty()) {
                e.mail = *cached;
                kind = kWebRowHomePage;
            }
        }
    }
    e.detailLink = ExtractDetailLink(entry);
    e.address = CleanScrapedField(ExtractPostalAddress(entry));
    e.telephone = CleanScrapedField(ExtractTelephone(entry));

    if (!e.mail.empty()) {
        if (index.HasMail(e.mail))
            return;
    } else if (e.homePage.empty() || homePageKnown || !(state.options & kWebOptHomePages)) {
        // A home page already fetched without an address is not fetched again.
        return;
    } else {
        const std::string page = host.FetchHomePage(e.homePage);
        int pageKind = 0;
        const std::string mail = ExtractHomePageMail(page, pageKind);
        index.CacheHomePage(e.homePage, mail);
        if (mail.empty() || index.HasMail(mail))
            return;
        e.mail = mail;
        kind |= pageKind;
    }
    if (state.outsideListing)
        kind |= kWebRowOutside;
    e.flags = kind;
    e.pageUrl = state.pageUrl;
    index.AddRow(e.mail, e.homePage);
    host.AddEntry(e);
}

std::string ParseWebResultPage(std::string& text, ScrapeState& state, WebResultIndex& index, IScrapeHost& host)
{
    if (!state.Running())
        return {};
    BlankHtmlComments(text);
    const std::string_view page = text;
    state.outsideListing = false;
    const bool layoutA = PageHasTextRun(page, marker::kNext);
    const bool countKnownBefore = state.expected != 0;
    state.pageBroughtNew = false;
    int stated = 0;
    std::string next;
    bool resultLinkFound = false;
    if (layoutA) {
        const std::size_t at = FindNoCase(page, marker::kNextLinkA);
        if (at != std::string_view::npos) {
            const std::string_view rest = page.substr(at + marker::kNextLinkA.size());
            next = std::string(rest.substr(0, rest.find('"')));
        }
        if (const std::size_t c = FindNoCase(page, marker::kCountA); c != std::string_view::npos)
            stated = ReadCount(page.substr(c + marker::kCountA.size()));
    } else {
        const std::size_t cur = FindNoCase(page, marker::kCurrentB);
        if (cur != std::string_view::npos) {
            std::size_t i = cur + marker::kCurrentB.size();
            while (i < page.size() && page[i] == '<')
                i = SkipTag(page, i);
            const int current = ReadCount(page.substr(i));
            std::size_t link = std::string_view::npos;
            for (std::size_t j = i; j < page.size(); j += Step(page, j)) {
                const std::string_view at = page.substr(j);
                if (NoCase(at, marker::kResultLinkB) || NoCase(at, marker::kDirResultLinkB)) {
                    link = j;
                    break;
                }
            }
            if (link != std::string_view::npos) {
                std::string_view rest = page.substr(link + marker::kHrefB.size());
                rest = rest.substr(0, rest.find('>'));
                // The link ends at its closing quote; attributes after it are no part of it.
                rest = rest.substr(0, rest.find('"'));
                next = ReplacePageNumber(rest, current == INT_MAX ? current : current + 1);
                resultLinkFound = true;
            }
        }
        if (const std::size_t c = FindNoCase(page, marker::kCountB); c != std::string_view::npos)
            stated = ReadCount(page.substr(c + marker::kCountB.size()));
    }
    if (state.expected == 0)
        state.expected = stated;
    if (state.walkStated == 0)
        state.walkStated = stated;
    if (state.expected == 0)
        return {};

    state.cancelledByLimit = false;
    if (!countKnownBefore && state.expected > kWebLimitCount) {
        switch (host.AskOverLimit(state.expected)) {
        case OverLimitAnswer::Continue:
            break;
        case OverLimitAnswer::SkipCondition:
            state.groupIndex = 1000;
            return {};
        case OverLimitAnswer::Stop:
            state.cancelledByLimit = true;
            state.groupIndex = 1000;
            return {};
        }
    }

    const std::size_t seenBefore = state.walkSeen.Size();
    const std::string_view entryKey = layoutA ? marker::kEntryA : marker::kEntryB;
    std::size_t entryStart = std::string_view::npos;
    auto handOver = [&](std::size_t end, bool cut) {
        if (entryStart == std::string_view::npos)
            return;
        std::string_view entry = page.substr(entryStart, end - entryStart);
        if (!cut || layoutA) {
            ParseWebEntry(entry, state, index, host);
            return;
        }
        const std::size_t close = FindNoCase(entry, marker::kSectionEnd);
        if (close != std::string_view::npos)
            entry = entry.substr(0, close);
        std::string cleaned;
        cleaned.reserve(entry.size());
        for (std::size_t i = 0; i < entry.size();) {
            if (const std::size_t n = MatchPrefixNoCase(entry.substr(i), "<p>")) {
                i += n;
            } else if (const std::size_t m = MatchPrefixNoCase(entry.substr(i), "</p>")) {
                i += m;
            } else {
                cleaned += entry[i++];
            }
        }
        ParseWebEntry(cleaned, state, index, host);
    };
    // Both markers are looked for only where their first byte stands.
    const unsigned char outsideLead = static_cast<unsigned char>(marker::kOutside[0]);
    const unsigned char entryLead = static_cast<unsigned char>(entryKey[0]);
    std::size_t i = 0;
    for (; i < page.size(); i += Step(page, i)) {
        const unsigned char lead = static_cast<unsigned char>(page[i]);
        if (lead != outsideLead && lead != entryLead)
            continue;
        const std::string_view at = page.substr(i);
        if (!state.outsideListing && Exact(at, marker::kOutside)) {
            // The entry before the marker is no part of the outside listing.
            handOver(i, true);
            entryStart = std::string_view::npos;
            if (state.options & kWebOptSkipOutside)
                break;
            state.outsideListing = true;
        }
        if (NoCase(at, entryKey)) {
            handOver(i, true);
            entryStart = i;
        }
    }
    handOver(std::min(i, page.size()), false);
    state.pageBroughtNew = state.walkSeen.Size() != seenBefore;
    if (layoutA)
        return next;
    return resultLinkFound ? next : std::string();
}

void EndWalkWhereNothingMore(ScrapeState& state, std::string& next)
{
    state.walkEnd = WalkEnd::None;
    if (next.empty())
        return;
    if (state.walkStated > 0 && state.walkEntries >= state.walkStated)
        state.walkEnd = WalkEnd::TotalReached;
    else if (!state.pageBroughtNew)
        state.walkEnd = WalkEnd::NothingNew;
    if (state.walkEnd != WalkEnd::None)
        next.clear();
}

void ScrapeState::StartWalk()
{
    walkStated = 0;
    walkEntries = 0;
    walkSeen.Clear();
    walkEnd = WalkEnd::None;
    pageBroughtNew = false;
}

std::string WalkEndText(WalkEnd end)
{
    switch (end) {
    case WalkEnd::TotalReached: return "ページに記載の件数に達したため、次のページは読みませんでした"_sj;
    case WalkEnd::NothingNew: return "新しい項目のないページのため、次のページは読みませんでした"_sj;
    case WalkEnd::None: break;
    }
    return {};
}

} // namespace brl
