// The loaders of the three category trees.
#include "webdir/category_download.h"

#include "core/sjis.h"
#include "core/sjis_view.h"
#include "platform/sjis_literal.h"
#include "webdir/list_pages.h"
#include "webdir/page_scrape.h"
#include "webdir/web_keywords.h"

#include <chrono>
#include <climits>

namespace brl {

// Walks the category pages of one of three web directories and builds a CategoryTree from the
// links, names and counts found in them. DownloadCategoryTree picks the walk for the source, and
// each walk takes its pages through Loader::Get, which asks the hooks for the page and whether to
// go on. PacedPageFetcher offers a fetch that waits before each request and can be stopped from
// another thread. Tree and outcome gather in Loader::result; a walk that returns false has its
// partial tree thrown away at the end, so callers get a full walk or an empty tree.
PacedPageFetcher::PacedPageFetcher(HttpFetchOptions http, int intervalMs)
    : m_http(std::move(http)), m_intervalMs(intervalMs)
{
    // The options point at this object's own flag, so the fetcher must stay at its address while
    // m_http is in use.
    m_http.stop = &m_stop;
}

FetchedPage PacedPageFetcher::Fetch(const std::string& url)
{
    {
        std::unique_lock lock(m_mutex);
        // Every request waits the full interval, the first one too. The predicate ends the wait
        // early after Stop and ignores spurious wake-ups; a negative interval counts as 0.
        m_wake.wait_for(lock, std::chrono::milliseconds(std::max(0, m_intervalMs)), [this] { return m_stop.load(); });
    }
    if (m_stop.load())
        return {};
    HttpFetchResult r = HttpRequest(url, m_http);
    // Failures share one form, a page without bytes, which Loader::Get turns into a failed
    // download.
    if (!r.transferred || r.status != 200)
        return {};
    return {std::move(r.body), std::string(AnswerContentType(r.headers))};
}

void PacedPageFetcher::Stop()
{
    {
        // The flag is set under the mutex although it is atomic. Otherwise Stop could fall between
        // the waiter's test of the flag and its sleep, and the wake-up would be lost until the
        // interval ran out.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Holds the result under construction and the way to the hooks. The hooks are kept by reference
// and must outlive the loader. A false from Get means that `result.end` is already set, so the
// walks just return false.
class Loader {
public:
    Loader(std::string base, const CategoryDownloadHooks& hooks) : m_base(std::move(base)), m_hooks(hooks) {}

    CategoryDownloadResult result;

    // The page as CP932 text, or false with the download marked failed (or cancelled). With
    // `eucTagsAsSent`, an EUC-JP page keeps the bytes inside its tags (links in the site's
    // own encoding) and only its text is converted.
    bool Get(const std::string& url, std::string& page, bool eucTagsAsSent = false)
    {
        if (!Running())
            return false;
        FetchedPage fetched = m_hooks.fetch ? m_hooks.fetch(url) : FetchedPage();
        // Asked again after the fetch, because a stop during the request also yields an empty
        // page; without this test it would be reported as Failed instead of Cancelled.
        if (!Running())
            return false;
        if (fetched.bytes.empty()) {
            result.end = DownloadEnd::Failed;
            result.failedUrl = url;
            return false;
        }
        PageReading reading = ReadPageText(fetched.bytes, fetched.contentType);
        if (reading.unreadable) {
            result.end = DownloadEnd::Failed;
            result.failedUrl = url;
            result.unreadablePage = UnreadablePageText(url, reading.charset);
            return false;
        }
        // The EUC-JP case starts again from the raw bytes, since reading.text has its tags
        // converted as well.
        page = eucTagsAsSent && reading.encoding == TextEncoding::EucJp ? ConvertEucBodyToSjis(fetched.bytes)
                                                                        : std::move(reading.text);
        return true;
    }
    bool Running()
    {
        // Without a running hook the download cannot be cancelled.
        if (m_hooks.running && !m_hooks.running()) {
            result.end = DownloadEnd::Cancelled;
            return false;
        }
        return true;
    }
    void Progress(int percent)
    {
        if (m_hooks.progress)
            m_hooks.progress(std::min(100, percent));
    }
    std::string Path(std::string_view link) const { return SitePathOfLink(m_base, link); }
    std::string Url(std::string_view path) const { return JoinDirectoryLink(m_base, path); }
    const std::string& Base() const { return m_base; }

private:
    std::string m_base;
    const CategoryDownloadHooks& m_hooks;
};

// Compares within one top category and one level, so the same name may stand at level 2 and at
// level 3, or under two top categories.
bool AlreadyListed(const TopCategory& top, int level, const std::string& name)
{
    for (const CatDetInf& r : top.records)
        if (r.level == level && r.name == name)
            return true;
    return false;
}

// ---- the main directory ----

CatDetInf MainDirectoryRecord(Loader& loader, const std::string& item, int level)
{
    CatDetInf r;
    r.level = level;
    const std::string run = FirstTextRun(item);
    // The name is cleaned of its count first, because the link lookup below searches for an anchor
    // with exactly this text.
    r.name = StripCountSuffix(run);
    std::string name;
    int count = 0;
    if (ParseListItemNameCount(item, name, count))
        r.count = count;
    // Only level-2 items get a second path, which LoadMainDirectory follows to their level-3 list.
    // Level 3 is the bottom, so its second path stays empty.
    if (level == 2)
        r.secondPath = loader.Path(FindLinkByText(item, "詳細"_sj));
    r.firstPath = loader.Path(FindLinkByText(item, r.name));
    r.number = CheckboxValue(item);
    return r;
}

// Goes three pages deep: the list of top categories, one page for each of them, and one for each
// level-2 category with a second path. A missing marker fails the download on the first page only;
// further down it just leaves that branch without children.
bool LoadMainDirectory(Loader& loader)
{
    static const std::vector<std::string> marker{"ジャンルを選択してください。"_sj};
    std::string page;
    if (!loader.Get(loader.Url("/genre/"), page))
        return false;
    const std::size_t from = FindAfterFirstMarker(page, marker);
    if (from == std::string::npos) {
        loader.result.end = DownloadEnd::Failed;
        loader.result.failedUrl = loader.Url("/genre/");
        return false;
    }
    std::vector<TopCategory>& tops = loader.result.tree.tops;
    for (const std::string& item : ListItems(page, from, true)) {
        if (static_cast<int>(tops.size()) >= kTopCategoryMax)
            break;
        TopCategory top;
        top.name = StripCountSuffix(FirstTextRun(item));
        top.firstLink = loader.Path(FirstLinkHref(item));
        if (!top.name.empty())
            tops.push_back(std::move(top));
    }
    for (std::size_t i = 0; i < tops.size(); ++i) {
        // Progress counts top categories, not pages: the fourth of 8 (i = 3) reports 37. The
        // division is safe because the loop body runs only when `tops` is not empty.
        loader.Progress(static_cast<int>(i * 100 / tops.size()));
        if (tops[i].firstLink.empty())
            continue;
        if (!loader.Get(loader.Url(tops[i].firstLink), page))
            return false;
        const std::size_t at = FindAfterFirstMarker(page, marker);
        if (at == std::string::npos)
            continue;
        std::vector<CatDetInf> second;
        for (const std::string& item : ListItems(page, at, true)) {
            CatDetInf r = MainDirectoryRecord(loader, item, 2);
            if (!r.name.empty())
                second.push_back(std::move(r));
        }
        for (CatDetInf& r : second) {
            // A copy goes in, as r.secondPath is still needed below. Pushing the parent before its
            // children gives the order the cache file relies on.
            tops[i].records.push_back(r);
            if (r.secondPath.empty())
                continue;
            std::string sub;
            if (!loader.Get(loader.Url(r.secondPath), sub))
                return false;
            const std::size_t subAt = FindAfterFirstMarker(sub, marker);
            if (subAt == std::string::npos)
                continue;
            for (const std::string& item : ListItems(sub, subAt, true)) {
                CatDetInf third = MainDirectoryRecord(loader, item, 3);
                if (!third.name.empty())
                    tops[i].records.push_back(std::move(third));
            }
        }
    }
    return true;
}

// ---- the second directory ----

// The page of the second directory without its line ends.
bool GetSecondDirectoryPage(Loader& loader, const std::string& url, std::string& page)
{
    std::string read;
    if (!loader.Get(url, read, true))
        return false;
    // With the line ends gone, a tag or name broken over two lines is matched as one piece.
    // Dropping single bytes is harmless in CP932, where no second byte is as low as CR or LF.
    page.clear();
    page.reserve(read.size());
    for (char c : read)
        if (c != '\n' && c != '\r')
            page += c;
    return true;
}

// Anchors of a fragment as (link, text up to "<", count in the following parentheses).
struct CountedLink {
    std::string link, name;
    int count = 0;
};
// `<a href="/x/">Bar</a>(1,234)` gives the link "/x/", the name "Bar" and the count 1234, since
// only digits are gathered and the comma is passed over. A link without a closing parenthesis
// keeps the count 0, and one without a name is dropped.
std::vector<CountedLink> CountedLinks(std::string_view part)
{
    std::vector<CountedLink> out;
    std::size_t pos = 0;
    while ((pos = FindNoCaseFrom(part, "<a href=\"", pos)) != std::string_view::npos) {
        // 9 is the length of the searched `<a href="`, so pos lands on the first character of the
        // link.
        pos += 9;
        const std::size_t q = part.find('"', pos);
        if (q == std::string_view::npos)
            break;
        CountedLink l;
        l.link = std::string(part.substr(pos, q - pos));
        const std::size_t gt = part.find('>', q);
        if (gt == std::string_view::npos)
            break;
        const std::size_t lt = part.find('<', gt);
        l.name = std::string(part.substr(gt + 1, lt == std::string_view::npos ? std::string_view::npos : lt - gt - 1));
        while (!l.name.empty() && l.name.back() == ' ')
            l.name.pop_back();
        // The count stands before the next link: the ')' is looked for no further.
        const std::size_t nextLink = FindNoCaseFrom(part, "<a href=", gt);
        // Cutting the front part off at nextLink leaves the offsets unchanged, so `close` is valid
        // in `part` too. With no next link the whole rest is searched.
        const std::size_t close = part.substr(0, nextLink).find(')', gt);
        if (close != std::string_view::npos) {
            long long n = 0;
            for (std::size_t i = gt; i < close; ++i)
                if (IsDigit(part[i]))
                    n = std::min<long long>(n * 10 + (part[i] - '0'), INT_MAX);
            l.count = static_cast<int>(n);
        }
        l.name = StripCountSuffix(l.name);
        if (!l.name.empty())
            out.push_back(std::move(l));
        // Resuming at the end of the opening tag moves forward each time and cannot skip the next
        // anchor.
        pos = gt;
    }
    return out;
}

// Top categories come from the rows of one table, level 2 from each top category's page and level
// 3 from each level-2 page. This walk fills only the second links and second paths; the first ones
// stay empty.
bool LoadSecondDirectory(Loader& loader)
{
    std::string page;
    if (!GetSecondDirectoryPage(loader, loader.Url("/"), page))
        return false;
    std::vector<TopCategory>& tops = loader.result.tree.tops;
    std::size_t pos = page.find("<!--genre_sentaku-->");
    if (pos == std::string::npos) {
        loader.result.end = DownloadEnd::Failed;
        loader.result.failedUrl = loader.Url("/");
        return false;
    }
    const std::size_t table = FindNoCaseFrom(page, "<table", pos);
    const std::size_t tableEnd = table == std::string::npos ? std::string::npos : FindNoCaseFrom(page, "</table>", table);
    std::size_t row = table;
    // The search for a row runs to the end of the page, so the row's position is tested against
    // the table's end. Without a table no row is read, and the empty tree is later reported as a
    // failure.
    while (row != std::string::npos && (row = FindNoCaseFrom(page, "<tr", row)) != std::string::npos
           && (tableEnd == std::string::npos || row < tableEnd)) {
        std::size_t rowEnd = FindNoCaseFrom(page, "</tr>", row);
        if (rowEnd == std::string::npos)
            rowEnd = page.size();
        for (const CountedLink& l : CountedLinks(std::string_view(page).substr(row, rowEnd - row))) {
            // Leaves only this row's loop; later rows are still scanned, but each stops here at
            // once.
            if (static_cast<int>(tops.size()) >= kTopCategoryMax)
                break;
            TopCategory top;
            top.name = l.name;
            top.secondLink = loader.Path(l.link);
            tops.push_back(std::move(top));
        }
        row = rowEnd;
    }
    for (std::size_t i = 0; i < tops.size(); ++i) {
        loader.Progress(static_cast<int>(i * 100 / tops.size()));
        if (tops[i].secondLink.empty())
            continue;
        std::string p;
        if (!GetSecondDirectoryPage(loader, loader.Url(tops[i].secondLink), p))
            return false;
        std::size_t at = p.find("<!--jenre_focus-->");
        if (at == std::string::npos)
            continue;
        // The links sit in the second, nested table after the marker.
        std::size_t t = FindNoCaseFrom(p, "<table", at);
        // 6 is the length of "<table": the second search starts behind the outer tag and so finds
        // the next table, not the same one again.
        if (t != std::string::npos)
            t = FindNoCaseFrom(p, "<table", t + 6);
        if (t == std::string::npos)
            continue;
        const std::size_t tEnd = FindNoCaseFrom(p, "</table>", t);
        std::vector<CatDetInf> second;
        for (const CountedLink& l : CountedLinks(std::string_view(p).substr(t, tEnd == std::string::npos ? std::string::npos : tEnd - t))) {
            // Tested before the fetch, so a repeated name costs no further request.
            if (AlreadyListed(tops[i], 2, l.name))
                continue;
            CatDetInf r;
            r.level = 2;
            r.name = l.name;
            r.count = l.count;
            r.secondPath = loader.Path(l.link);
            tops[i].records.push_back(r);
            if (r.secondPath.empty())
                continue;
            std::string p3;
            if (!GetSecondDirectoryPage(loader, loader.Url(r.secondPath), p3))
                return false;
            const std::size_t m = p3.find("<!--jenre_sentaku-->");
            if (m == std::string::npos)
                continue;
            // The heading ends the level-3 links; anchors after it are not categories of this
            // list. Without the heading the rest of the page is read.
            const std::size_t stop = SjisView(p3).Find("業種を絞り込む"_sj, m);
            for (const CountedLink& l3 : CountedLinks(std::string_view(p3).substr(m, stop == std::string::npos ? std::string::npos : stop - m))) {
                // The test covers the whole top category, so a level-3 name found under two
                // level-2 categories is kept under the first one only.
                if (AlreadyListed(tops[i], 3, l3.name))
                    continue;
                CatDetInf r3;
                r3.level = 3;
                r3.name = l3.name;
                r3.count = l3.count;
                r3.secondPath = loader.Path(l3.link);
                tops[i].records.push_back(std::move(r3));
            }
        }
    }
    return true;
}

// ---- the restaurant guide ----

int GuidePageCount(const std::string& page)
{
    const std::size_t pc = page.find("<p class=\"page-count\">");
    if (pc == std::string::npos)
        return 0;
    const std::size_t num = page.find("<span class=\"num\">", pc);
    if (num == std::string::npos)
        return 0;
    long long n = 0;
    // 18 is the length of the span tag searched above. Commas are skipped and any other character
    // ends the number: "1,234<" gives 1234. A page without the tags gives 0, which the tree treats
    // as unknown.
    for (std::size_t i = num + 18; i < page.size(); ++i) {
        if (IsDigit(page[i]))
            n = std::min<long long>(n * 10 + (page[i] - '0'), INT_MAX);
        else if (page[i] != ',')
            break;
    }
    return static_cast<int>(n);
}

// One page lists both levels in order, marked by a digit after "cat" in the class. The level-2
// links are fetched only to read their counts, and the links of both levels are stored as first
// link or first path.
bool LoadGuide(Loader& loader)
{
    const std::string url = loader.Base() + "/cat_lst/";
    std::string page;
    if (!loader.Get(url, page))
        return false;
    // The sections start at "<!-- main" comments; comments are blanked only after they are found.
    std::size_t from = page.find("<!-- main");
    // `from` was measured before this call and is used after it, so blanking must not change the
    // page's length.
    BlankHtmlComments(page);
    const std::size_t heading = SjisView(page).Find("全国のお店、レストランを料理ジャンルから探す"_sj);
    if (heading == std::string::npos) {
        loader.result.end = DownloadEnd::Failed;
        loader.result.failedUrl = url;
        return false;
    }
    // Never starts before the heading, whichever of the two positions was found.
    if (from == std::string::npos || from < heading)
        from = heading;
    std::vector<TopCategory>& tops = loader.result.tree.tops;
    std::size_t pos = from;
    while ((pos = FindTextNoCase(page, "class=\"cat", pos)) != std::string::npos) {
        // 10 is the length of `class="cat`, so pos now stands on the level digit. Classes that go
        // on with anything else are passed over.
        pos += 10;
        if (pos >= page.size() || !IsDigit(page[pos]))
            continue;
        const int level = page[pos] - '0';
        const std::size_t a = FindNoCaseFrom(page, "<a href=", pos);
        if (a == std::string::npos)
            break;
        const std::size_t end = FindNoCaseFrom(page, "</a>", a);
        const std::string_view anchor = std::string_view(page).substr(a, end == std::string::npos ? std::string::npos : end + 4 - a);
        const std::string link = loader.Path(FirstLinkHref(anchor));
        // Starts behind the opening tag. If no '>' is found, npos + 1 wraps to 0 and the whole
        // anchor is searched.
        const std::string name = StripCountSuffix(FirstTextRun(anchor.substr(anchor.find('>') + 1)));
        pos = a + 8;
        if (name.empty())
            continue;
        if (level == 1) {
            // Ends the whole walk, unlike a nameless anchor, so no later level-2 entry can land
            // under the wrong top category.
            if (static_cast<int>(tops.size()) >= kTopCategoryMax)
                break;
            TopCategory top;
            top.name = name;
            top.firstLink = link;
            tops.push_back(std::move(top));
            // The total is not known while the list is being read, so a fixed divisor is used: 16
            // top categories report 50, and 32 or more report 100 through the limit in Progress.
            loader.Progress(static_cast<int>(tops.size() * 100 / 32));
        } else if (level == 2 && !tops.empty() && !AlreadyListed(tops.back(), 2, name)) {
            CatDetInf r;
            r.level = 2;
            r.name = name;
            r.firstPath = link;
            if (!link.empty()) {
                std::string sub;
                if (!loader.Get(loader.Url(link), sub))
                    return false;
                r.count = GuidePageCount(sub);
            }
            tops.back().records.push_back(std::move(r));
        }
    }
    return true;
}

} // namespace

CategoryDownloadResult DownloadCategoryTree(int source, const std::string& base, const CategoryDownloadHooks& hooks)
{
    Loader loader(base, hooks);
    // Complete is the starting value, and it is overwritten only when something goes wrong or the
    // user cancels.
    loader.result.end = DownloadEnd::Complete;
    bool ok = false;
    if (source == 1)
        ok = LoadSecondDirectory(loader);
    else if (source == 2)
        ok = LoadGuide(loader);
    else
        ok = LoadMainDirectory(loader);
    // Catches a cancel that came after the last page had been read.
    if (ok && !loader.Running())
        ok = false;
    // A walk can succeed without finding a single category. That counts as failed, but with no
    // failedUrl, since no particular page is to blame.
    if (ok && loader.result.tree.tops.empty()) {
        loader.result.end = DownloadEnd::Failed;
        ok = false;
    }
    if (ok) {
        loader.Progress(100);
        // The time is stamped only on a complete tree, at the end of the download.
        loader.result.tree.time = CategoryTimeNow();
    } else {
        loader.result.tree = CategoryTree();
    }
    // A member is not moved implicitly on return; without std::move the whole tree would be
    // copied.
    return std::move(loader.result);
}

} // namespace brl
