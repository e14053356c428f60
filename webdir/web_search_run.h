// A directory search on a worker thread: the conditions in turn, each with its pages and
// their next links, the interval between pages as a wait that a cancel ends. Everything the
// list, the status line and the questions need goes through an observer, which the pane
// turns into queued calls on its own thread.
#pragma once

#include "platform/http_fetch.h"
#include "webdir/page_scrape.h"
#include "webdir/web_results.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brl {

struct WebCondition {
    std::string name;       // column 1 of the condition list
    std::string links;      // column 5: paths joined by "|"; empty for the keyword method
    int expected = 0;       // column 3
};

struct WebConditionStats {
    int row = -1;
    int added = 0, addedTotal = 0;
    int processed = 0, expected = 0;
    int pages = 0, pagesTotal = 0;
};

struct WebSearchOutcome {
    bool cancelled = false;          // stopped by a cancel (no end report)
    bool cancelledByLimit = false;
    int pagesTotal = 0;
    int processedTotal = 0;
    int expectedTotal = 0;
    int addedTotal = 0;
    // Why the last walk that stopped short of its pages' next link stopped.
    WalkEnd walkEnd = WalkEnd::None;
    // Names the first page read as nothing but stand-ins (UnreadablePageText); empty for none.
    std::string unreadablePage;
};

// Called on the worker thread.
class IWebSearchObserver {
public:
    virtual ~IWebSearchObserver() = default;
    virtual void OnStatus(const std::string& text) = 0;
    // A row for the result list, its check flags already in `entry.flags`.
    virtual void OnRow(const WebEntry& entry) = 0;
    virtual void OnProgress(int percent) = 0;
    virtual void OnConditionStats(const WebConditionStats& stats) = 0;
    // Image 45 (reached) or 46 (ended short) for a condition row.
    virtual void OnConditionEnd(int row, bool reached) = 0;
    // The over-limit question; the search waits for the answer (a cancel answers Stop).
    virtual OverLimitAnswer AskOverLimit(int expected) = 0;
    virtual void OnFinished(const WebSearchOutcome& outcome) = 0;
};

struct WebSearchSetup {
    std::string base;                       // the directory's base address
    std::string keywordText;
    std::vector<WebCondition> conditions;   // empty: a keyword search
    int startRow = 0;
    unsigned options = 0;
    int intervalMs = 1500;
    HttpFetchOptions http;
    WebMailChecks checks;
};

class WebSearchRun {
public:
    explicit WebSearchRun(std::shared_ptr<WebResultIndex> index);
    ~WebSearchRun();
    WebSearchRun(const WebSearchRun&) = delete;
    WebSearchRun& operator=(const WebSearchRun&) = delete;

    // Starts the worker; false while one is active.
    bool Start(WebSearchSetup setup, IWebSearchObserver* observer);
    // Asks the worker to stop: the page in transfer ends, the interval wait ends.
    void Cancel();
    // Waits for the worker to end.
    void Wait();
    bool Active() const { return m_active.load(); }
    bool Running() const { return m_runState.load() == 1; }
    // The run state for waits elsewhere (1 while running).
    const std::atomic<int>& RunState() const { return m_runState; }

private:
    void Run();

    std::shared_ptr<WebResultIndex> m_index;
    WebSearchSetup m_setup;
    IWebSearchObserver* m_observer = nullptr;
    std::atomic<int> m_runState{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace brl
