// The worker of a directory search.
#include "webdir/web_search_run.h"

#include "core/base64.h"
#include "mail/html_mime_builder.h"
#include "webdir/web_keywords.h"

#include <chrono>
#include <unordered_set>

namespace brl {
namespace {

class RunHost : public IScrapeHost {
public:
    RunHost(const WebSearchSetup& setup, IWebSearchObserver& observer, const std::atomic<bool>& stop)
        : m_setup(setup), m_observer(observer), m_stop(stop)
    {
    }
    OverLimitAnswer AskOverLimit(int expected) override { return m_observer.AskOverLimit(expected); }
    std::string FetchHomePage(const std::string& url) override
    {
        HttpFetchOptions http = m_setup.http;
        http.stop = &m_stop;
        return FetchPageAsCp932(url, http);
    }
    void AddEntry(const WebEntry& entry) override
    {
        WebEntry row = entry;
        if (!(m_setup.options & kWebOptNoChecks))
            row.flags |= CheckWebResultMail(row.mail, m_setup.checks);
        ++stats.added;
        ++stats.addedTotal;
        if (scrape) {
            stats.processed = scrape->processed;
            stats.expected = scrape->expected;
        }
        m_observer.OnRow(row);
        m_observer.OnConditionStats(stats);
    }
    WebConditionStats stats;
    const ScrapeState* scrape = nullptr;

private:
    const WebSearchSetup& m_setup;
    IWebSearchObserver& m_observer;
    const std::atomic<bool>& m_stop;
};

} // namespace

WebSearchRun::WebSearchRun(std::shared_ptr<WebResultIndex> index) : m_index(std::move(index)) {}

WebSearchRun::~WebSearchRun()
{
    Cancel();
    Wait();
}

bool WebSearchRun::Start(WebSearchSetup setup, IWebSearchObserver* observer)
{
    if (m_active.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_setup = std::move(setup);
    m_observer = observer;
    m_stop = false;
    m_runState = 1;
    m_active = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void WebSearchRun::Cancel()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_runState = 0;
        m_stop = true;
    }
    m_wake.notify_all();
}

void WebSearchRun::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void WebSearchRun::Run()
{
    IWebSearchObserver& obs = *m_observer;
    const WebSearchSetup& s = m_setup;
    RunHost host(s, obs, m_stop);
    ScrapeState state;
    state.runState = &m_runState;
    state.options = s.options;
    host.scrape = &state;
    HttpFetchOptions http = s.http;
    http.stop = &m_stop;
    WebSearchOutcome outcome;
    const bool keywordGroups = HasKeywordGroups(s.keywordText);
    const int firstRow = s.conditions.empty() ? -1 : s.startRow;
    const int lastRow = s.conditions.empty() ? -1 : static_cast<int>(s.conditions.size()) - 1;

    for (int row = firstRow; row <= lastRow; ++row) {
        host.stats.row = row;
        host.stats.added = 0;
        host.stats.pages = 0;
        state.processed = 0;
        state.groupIndex = 0;
        state.expected = row >= 0 ? s.conditions[row].expected : 0;
        WebSearchUrlInput in;
        in.base = s.base;
        in.conditionRow = row;
        in.keywordText = s.keywordText;
        if (row >= 0) {
            in.conditionName = s.conditions[row].name;
            in.conditionLinks = s.conditions[row].links;
        }
        const bool groups = keywordGroups || HasKeywordGroups(in.conditionLinks);
        std::string url = BuildWebSearchUrl(in);
        obs.OnStatus(DecodePercentEscapes(DecodePercentEscapes(url)));
        // Pages whose next links lead round in a circle would be fetched for ever.
        std::unordered_set<std::string> fetched;
        state.StartWalk();
        while (!url.empty() && fetched.insert(url).second) {
            PageReading reading = FetchPageReading(url, http);
            std::string page = std::move(reading.text);
            if (reading.unreadable) {
                const std::string text = UnreadablePageText(url, reading.charset);
                obs.OnStatus(text);
                if (outcome.unreadablePage.empty())
                    outcome.unreadablePage = text;
            }
            state.pageUrl = url;
            std::string next = page.empty() ? std::string() : ParseWebResultPage(page, state, *m_index, host);
            EndWalkWhereNothingMore(state, next);
            if (state.walkEnd != WalkEnd::None) {
                outcome.walkEnd = state.walkEnd;
                obs.OnStatus(WalkEndText(state.walkEnd));
            }
            ++host.stats.pages;
            ++host.stats.pagesTotal;
            if (!state.cancelledByLimit && s.intervalMs > 0) {
                std::unique_lock lock(m_waitMutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(s.intervalMs), [this] { return m_runState.load() != 1; });
            }
            if (state.expected > 0)
                obs.OnProgress(static_cast<int>(static_cast<long long>(state.processed) * 100 / state.expected));
            if (m_runState.load() != 1) {
                outcome.cancelled = true;
                outcome.pagesTotal = host.stats.pagesTotal;
                outcome.processedTotal = state.processedTotal;
                outcome.addedTotal = host.stats.addedTotal;
                m_active = false;
                obs.OnFinished(outcome);
                return;
            }
            if (!next.empty()) {
                const std::string nextUrl = JoinDirectoryLink(s.base, HtmlToText(next));
                // A link to another site ends the condition.
                if (nextUrl.empty())
                    break;
                url = nextUrl;
                continue;
            }
            if (!groups || state.groupIndex >= 1000)
                break;
            in.group = ++state.groupIndex;
            url = BuildWebSearchUrl(in);
            if (url.empty())
                break;
            state.StartWalk();
            obs.OnStatus(url);
            if (s.options & kWebOptKeywordMethod) {
                state.expected = 0;
                state.processed = 0;
            }
        }
        if (state.processed > state.expected)
            state.expected = state.processed;
        outcome.expectedTotal += state.expected;
        host.stats.processed = state.processed;
        host.stats.expected = state.expected;
        obs.OnConditionStats(host.stats);
        if (row < 0)
            break;
        obs.OnConditionEnd(row, state.processed >= state.expected);
        if (state.cancelledByLimit)
            break;
    }
    outcome.cancelledByLimit = state.cancelledByLimit;
    outcome.pagesTotal = host.stats.pagesTotal;
    outcome.processedTotal = state.processedTotal;
    outcome.addedTotal = host.stats.addedTotal;
    m_runState = 0;
    m_active = false;
    obs.OnFinished(outcome);
}

} // namespace brl
