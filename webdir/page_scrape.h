// Result pages of the business directory turned into entries (name, mail address, home page,
// telephone, postal address) and the link of the next page. Pages are CP932 text.
#pragma once

#include "core/text_encoding.h"
#include "platform/http_fetch.h"
#include "webdir/text_set.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brl {

// Option bits of "BpFlag2" used by the search.
inline constexpr unsigned kWebOptThreadMode = 0x10;
inline constexpr unsigned kWebOptHomePages = 0x20;
inline constexpr unsigned kWebOptPreviewStart = 0x40;
inline constexpr unsigned kWebOptUseProxy = 0x80;
inline constexpr unsigned kWebOptKeywordMethod = 0x100;
inline constexpr unsigned kWebOptSkipOutside = 0x200;
inline constexpr unsigned kWebOptNoChecks = 0x400;

// Found-kind and check flags of a result row.
inline constexpr int kWebRowHomePage = 0x01;
inline constexpr int kWebRowMailto = 0x02;
inline constexpr int kWebRowNotSendDomain = 0x08;
inline constexpr int kWebRowNotSendAddress = 0x10;
inline constexpr int kWebRowDomainError = 0x20;
inline constexpr int kWebRowSyntaxError = 0x40;
inline constexpr int kWebRowOutside = 0x80;

inline constexpr int kWebLimitCount = 5000;

struct WebEntry {
    std::string title;
    std::string mail;
    std::string homePage;
    std::string telephone;
    std::string address;
    std::string detailLink;   // path on the directory, without a leading "/"
    std::string pageUrl;
    int flags = 0;
};

enum class OverLimitAnswer { Continue, SkipCondition, Stop };

// What the parser needs from the search around it.
class IScrapeHost {
public:
    virtual ~IScrapeHost() = default;
    // Asked once per condition when its first page announces more than 5000 items.
    virtual OverLimitAnswer AskOverLimit(int expected) = 0;
    // The text of an entry's home page (CP932), empty when it cannot be fetched.
    virtual std::string FetchHomePage(const std::string& url) = 0;
    // A new row for the result list.
    virtual void AddEntry(const WebEntry& entry) = 0;
};

// The counters and flags of the search that the parser reads and moves on.
// Why a walk from page to page ended although its last page still had a next link.
enum class WalkEnd {
    None,
    TotalReached,   // as many entries as the pages state
    NothingNew,     // a page without an entry not seen before in the walk
};

struct ScrapeState {
    const std::atomic<int>* runState = nullptr;   // 1 while the search runs; null counts as running
    unsigned options = 0;
    int expected = 0;            // of the current condition, 0 until known
    int processed = 0;           // of the current condition
    int processedTotal = 0;
    bool outsideListing = false;
    bool cancelledByLimit = false;
    int groupIndex = 0;          // 1000 ends the groups of the condition
    std::string pageUrl;         // the page being parsed
    // One walk: the pages from a first URL along their next links. A site may link every
    // page to a further one for ever; the walk ends where its pages have nothing more.
    int walkStated = 0;          // the total its first counted page states
    int walkEntries = 0;         // entries met in the walk
    TextSet walkSeen;                           // their names, addresses and home pages
    bool pageBroughtNew = false;                // the page parsed last had an entry not in walkSeen
    WalkEnd walkEnd = WalkEnd::None;            // set by EndWalkWhereNothingMore
    bool Running() const { return !runState || runState->load() == 1; }
    // Called before the first page of each walk.
    void StartWalk();
};

// What the status line says when a walk ended at a page that still had a next link; empty
// for WalkEnd::None.
std::string WalkEndText(WalkEnd end);

// The mail addresses and home pages already in the result list, and the home pages fetched
// so far with the address found there (empty when none).
class WebResultIndex {
public:
    bool HasMail(const std::string& mail) const { return m_mails.Contains(mail); }
    bool HasHomePage(const std::string& url) const { return m_homePages.Contains(url); }
    void AddRow(const std::string& mail, const std::string& homePage);
    void ResetRows() { m_mails.Clear(); m_homePages.Clear(); }
    // Null when the page was never fetched.
    const std::string* CachedHomePageMail(const std::string& url) const;
    void CacheHomePage(const std::string& url, const std::string& mail) { m_cache[url] = mail; }

private:
    TextSet m_mails;
    TextSet m_homePages;
    std::unordered_map<std::string, std::string> m_cache;
};

// One result page: entries go to the host, the next page's link (relative to the
// directory's base, HTML entities left in it) is returned, empty when there is none.
// `page` is changed (comments blanked).
std::string ParseWebResultPage(std::string& page, ScrapeState& state, WebResultIndex& index, IScrapeHost& host);
// After a page with a next link: empties `next` when the walk has as many entries as its
// pages state, or when the page brought no entry the walk had not seen; `state.walkEnd`
// says which.
void EndWalkWhereNothingMore(ScrapeState& state, std::string& next);
// One entry: at most one row.
void ParseWebEntry(std::string_view entry, ScrapeState& state, WebResultIndex& index, IScrapeHost& host);

// Text functions of the parser.
void BlankHtmlComments(std::string& page);
bool PageHasTextRun(std::string_view page, std::string_view prefix);
std::string ExtractEntryTitle(std::string_view entry);
std::string ExtractCellText(std::string_view text);
std::string ExtractHomePageUrl(std::string_view text);
std::string ExtractMailtoAddress(std::string_view text);
std::string FindPlainMailAddress(std::string_view text);
std::string ExtractTelephone(std::string_view entry);
std::string ExtractPostalAddress(std::string_view entry);
std::string ExtractDetailLink(std::string_view entry);
// The digits after every "pg=" (any case) replaced by `page`.
std::string ReplacePageNumber(std::string_view link, int page);
bool IsBlankText(std::string_view text);
// Mail address of a home page and its kind: 3 from a "mailto:" link, 1 a plain address.
std::string ExtractHomePageMail(std::string_view page, int& kind);
// Scraped text as a list cell: CR, LF and TAB become blanks, double quotes go, both ends trimmed.
std::string CleanScrapedField(std::string_view text);
// A page's bytes read as CP932.
struct PageReading {
    std::string text;
    // The encoding the page was read in, for messages ("UTF-8", "EUC-JP", "Shift_JIS" ...).
    std::string charset;
    // The same as the text rule names it: Utf8 or Utf8Bom, EucJp; Cp932 for any other.
    TextEncoding encoding = TextEncoding::Cp932;
    // The page holds bytes beyond ASCII and not one character was read of them, only stand-ins
    // for bytes that are no character in `charset`: it is written in another encoding.
    bool unreadable = false;
};
// Whether a page read as the CP932 `text` is nothing but stand-ins: bytes were no character
// (`undecodable`) and not one character beyond ASCII was read.
bool NothingButStandIns(std::string_view text, bool undecodable);
// A byte-order mark decides first (UTF-8, UTF-16); then the charset the page declares before
// "<body", or else the one the answer's Content-Type (`contentType`, its value) names; a page
// that declares none is read by the program's text rule (DetectTextEncoding). UTF-8 and
// EUC-JP are converted, a page in Shift_JIS (or a charset not converted here) kept as it is.
PageReading ReadPageText(std::string_view bytes, std::string_view contentType = {});
std::string PageTextToCp932(std::string_view bytes, std::string_view contentType = {});
// The value of the Content-Type line of raw answer headers; empty when there is none.
std::string_view AnswerContentType(std::string_view headers);
// The page at `url` read by ReadPageText; its text is empty for any status but 200 and every
// failure FetchHttpPage knows.
PageReading FetchPageReading(const std::string& url, const HttpFetchOptions& options);
std::string FetchPageAsCp932(const std::string& url, const HttpFetchOptions& options);
// What the pane says of a page read as nothing but stand-ins.
std::string UnreadablePageText(const std::string& url, const std::string& charset);

} // namespace brl
