// The web-directory search pane of the main window (view mode 13): the keyword field and its
// history, the search in thread mode on a worker or page by page in the pane's own browser,
// the condition and result lists, the result list's menu and its CSV save, and the close hooks.
#pragma once

#include "platform/http_fetch.h"
#include "webdir/page_scrape.h"
#include "webdir/web_keywords.h"
#include "webdir/web_search_run.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMain;
class CColorList;
class QSplitter;
class QTimer;

namespace brl {

class WebView;

// Controls of the pane.
inline constexpr int kWebResultListId = 9104;
inline constexpr int kWebKeywordId = 9107;
inline constexpr int kWebStatusId = 9108;
inline constexpr int kWebBrowserId = 9119;
inline constexpr int kWebThreadModeId = 9120;
inline constexpr int kWebConditionListId = 9122;
inline constexpr int kWebConditionCaptionId = 9123;
// Its commands.
inline constexpr int kCmdWebKeywordSearch = 9113;
inline constexpr int kCmdWebCancel = 9114;
inline constexpr int kCmdWebSaveAll = 9116;
inline constexpr int kCmdWebDeleteAll = 9117;
inline constexpr int kCmdWebShowPage = 9118;
inline constexpr int kCmdWebAreaSearch = 9121;
inline constexpr int kCmdWebCitySearch = 9125;
inline constexpr int kCmdWebCategory = 9127;
inline constexpr int kCmdWebConditions = 9131;
// The result list's menu.
inline constexpr int kWebMenuDelete = 1000;
inline constexpr int kWebMenuDeleteAll = 1111;
inline constexpr int kWebMenuSaveSelected = 1112;
inline constexpr int kWebMenuResultPage = 1113;
inline constexpr int kWebMenuHomePage = 1004;
// The page time-out of browser mode.
inline constexpr int kTimerWebPage = 40;
inline constexpr int kWebPageTimeoutMs = 20000;
inline constexpr int kWebPageRetries = 10;

// What the pickers of categories and regions plug into the pane. Unset members leave their
// buttons disabled.
struct WebSearchPickers {
    // 9127: the category picker; it puts what was chosen where the search reads it.
    std::function<void()> pickCategory;
    // 9121 (method 1, areas) and 9125 (method 0, cities): fills the condition list for the
    // keyword text; false, its message shown, when no condition could be made.
    std::function<bool(int method)> buildConditions;
};

struct WebMenuItem {
    int command;
    std::string caption;   // CP932
};

class MainWindowWebSearch : public QObject {
public:
    // Makes the pane's controls (hidden until mode 13), registers its commands and the
    // window's web-search hooks, and loads the saved keyword history and choices.
    explicit MainWindowWebSearch(CMain& window);
    // A running search is cancelled and its worker waited for.
    ~MainWindowWebSearch() override;
    MainWindowWebSearch(const MainWindowWebSearch&) = delete;
    MainWindowWebSearch& operator=(const MainWindowWebSearch&) = delete;

    void SetPickers(WebSearchPickers pickers);
    // Shows the pane over `area` of the window in mode 13, hides it otherwise.
    void LayOut(bool shown, const QRect& area);

    // ---- searches ----
    void StartKeywordSearch();
    // Region searches: the conditions from the pickers, always in thread mode.
    void StartAreaSearch();
    void StartCitySearch();
    void CancelWebSearch();
    // True when the window may close: a running search is cancelled (and the window stays),
    // a finishing worker is waited for, unsaved rows are asked about.
    bool ConfirmCloseWebSearch();
    bool IsRunning() const;
    bool IsWorkerActive() const { return m_run.Active(); }
    void OnWebSearchTimer(int id);
    void SetWebSearchRunning(bool running);
    void ShowWebConditionPane(bool shown);
    // The browser-mode page time-out (tests shorten it).
    void SetPageTimeout(int ms) { m_pageTimeoutMs = ms; }

    // ---- results ----
    // Appends a row to the result list; its flags are final (checks done).
    void AddWebResultRow(const WebEntry& entry);
    void UpdateWebResultCount();
    bool HasUnsavedResults() const { return m_unsaved; }
    // The result list's menu as it would show now; empty when it does not show.
    std::vector<WebMenuItem> ResultMenuItems() const;
    void RunResultMenuCommand(int command);
    void ShowWebResultPage();
    // Saves all rows, or only the selected ones, as a CSV file the user names.
    void ExportWebResults(bool all);
    // Stands in for the save dialog: given the proposed name, the chosen path or empty.
    void SetSavePathChooser(std::function<std::string(const std::string& proposed)> chooser)
    {
        m_chooseSavePath = std::move(chooser);
    }

    // ---- for the pickers ----
    CColorList* ResultList() const;
    CColorList* ConditionList() const;
    std::string KeywordText() const;
    void SetKeywordText(const std::string& text);
    void SetStatus(const std::string& text);
    // The saved search choices (prefectures, cities, categories, history).
    WebSearchChoices& Choices() { return m_choices; }
    // The directory's base address ("DirectoryBase"), empty when not set.
    std::string BaseAddress() const;
    // Agent, proxy (BpFlag2 0x80 with "Proxy") and bounds of every request of the search.
    HttpFetchOptions HttpOptions() const;
    void SaveWebSearchSettings();
    // The pane's browser, made at the first call.
    WebView* Browser();
    void MakeBrowser();

private:
    class Bridge;
    class PageHost;

    void MakeControls();
    void LoadWebSearchSettings();
    void StartDirectorySearch(const std::vector<WebCondition>& conditions);
    void StartRegionSearch(int method);
    bool HasKeywordOrSay();
    WebMailChecks TakeMailChecks() const;
    void ShowWebSearchEnd(bool cancelledByLimit);
    std::string Summary() const;
    void EndBrowserGroup();
    void BrowserGroupEnded();
    void ShowConditionStats(const WebConditionStats& stats);
    void OnWorkerFinished(const WebSearchOutcome& outcome);
    void OnWebPageLoaded(bool ok);
    void ParseBrowserPage(const std::string& html);
    void NavigateBrowser(const std::string& url);
    void BrowserNextPage();
    void Enable(int id, bool on);
    void RebuildIndex();
    void WaitForWorker();
    void ShowResultMenu(const QPoint& globalPos);
    bool ResultTipEvent(QObject* watched, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CMain& m_window;
    QPointer<QWidget> m_pane;
    // The splitter whose second widget is the browser (a stand-in until it is made).
    QPointer<QSplitter> m_browserSplit;
    WebSearchPickers m_pickers;
    WebSearchChoices m_choices;
    std::shared_ptr<WebResultIndex> m_index = std::make_shared<WebResultIndex>();
    std::unique_ptr<Bridge> m_bridge;
    WebSearchRun m_run{m_index};
    // Browser mode: the search state on the UI thread.
    std::atomic<int> m_browserState{0};
    ScrapeState m_scrape;
    WebConditionStats m_stats;
    std::string m_currentUrl;
    std::string m_keywordText;
    std::string m_pendingNext;
    bool m_cancelledByLimit = false;
    WalkEnd m_walkEnd = WalkEnd::None;   // the last walk that ended before its next link
    std::string m_unreadablePage;          // names the first page read as nothing but stand-ins
    int m_expectedTotal = 0;
    int m_retriesInRow = 0;
    int m_retriesTotal = 0;
    int m_pageTimeoutMs = kWebPageTimeoutMs;
    unsigned m_loadGeneration = 0;
    QTimer* m_intervalTimer = nullptr;
    KeywordWords m_words{};
    bool m_unsaved = false;
    bool m_exportAll = true;
    std::function<std::string(const std::string&)> m_chooseSavePath;
};

} // namespace brl
