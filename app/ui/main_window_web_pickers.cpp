// The pickers of the web search pane and the building of its condition list.
#include "app/ui/main_window_web_pickers.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_web_search.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "webdir/page_scrape.h"
#include "webdir/ui/category_dialog.h"
#include "webdir/ui/region_dialog.h"
#include "webdir/web_keywords.h"

#include <QEventLoop>

#include <atomic>
#include <thread>

namespace brl {

// ---- ColorListConditions ----

int ColorListConditions::RowCount() const { return m_list.List().GetItemCount(); }

std::string ColorListConditions::Text(int row, int column) const
{
    // A row outside the list gives an empty text, so a caller may ask for a row without comparing
    // it with RowCount first.
    if (row < 0 || row >= RowCount())
        return {};
    // The text is returned as its own string, so the caller's value stays good when the list
    // changes afterwards.
    return std::string(m_list.List().GetItemText(row, column));
}

void ColorListConditions::SetText(int row, int column, const std::string& text) { m_list.SetItemText(row, column, text); }

void ColorListConditions::InsertRow(int row, const std::string& name)
{
    // The six cells match the six columns the pane gives this list: a hidden blank one, the
    // condition's name, then result, item, page and link cells that start empty. With fewer cells
    // or another order the name would miss column 1, from which the region search reads it.
    m_list.InsertRow(row, {std::string_view(), name, {}, {}, {}, {}});
}

void ColorListConditions::Clear() { m_list.DeleteAllItems(); }

void ColorListConditions::SelectRow(int row) { m_list.SelectOnly(row); }

// ---- MainWindowWebPickers ----

MainWindowWebPickers::MainWindowWebPickers(CMain& window, MainWindowWebSearch& pane) : m_window(window), m_pane(pane)
{
    // The saved choices are taken over before the callbacks are plugged in, so the first picker
    // opens on what the user chose last time.
    PickStateFromChoices(pane.Choices(), m_state);
    WebSearchPickers pickers;
    // Both callbacks keep a plain pointer to this object, which therefore has to live as long as
    // the pane can call them.
    pickers.pickCategory = [this] { RunCategoryPicker(); };
    pickers.buildConditions = [this](int method) { return BuildWebSearchConditions(method); };
    // While no search runs, SetPickers also sets the pane's buttons anew; the category, area and
    // city buttons become usable through this call.
    pane.SetPickers(std::move(pickers));
}

MainWindowWebPickers::~MainWindowWebPickers() = default;

// Built afresh for each dialog, so a changed interval, proxy or data folder counts from the next
// picker on.
WebPickerContext MainWindowWebPickers::Context() const
{
    const MainState& state = m_window.State();
    WebPickerContext context;
    context.dataFolder = state.m_paths.m_dataFolder;
    context.bases = LoadWebSearchBases();
    context.intervalMs = state.m_settings.m_itInterval;
    context.http = m_pane.HttpOptions();
    return context;
}

void MainWindowWebPickers::SetStatus(const std::string& text) { m_pane.SetStatus(text); }

// Wraps the pane's condition list for the builders. An id other than the condition list's, or a
// pane without that list, gives null, which each caller has to test. The wrapper refers to the
// widget without owning it and is meant for one operation.
std::unique_ptr<IConditionList> MainWindowWebPickers::Conditions(int listId) const
{
    CColorList* list = listId == kWebConditionListId ? m_pane.ConditionList() : nullptr;
    return list ? std::make_unique<ColorListConditions>(*list) : nullptr;
}

void MainWindowWebPickers::StoreChoices() { ChoicesFromPickState(m_state, m_pane.Choices()); }

bool MainWindowWebPickers::RunCategoryPicker()
{
    CCategory dialog(&m_window, Context());
    dialog.m_mode = 0;
    dialog.m_source = 0;
    dialog.m_pathNames = m_state.keywordNames;
    // Leaving here on a cancel keeps m_state, the saved choices and the keyword as they were.
    if (dialog.DoModal() != IDOK)
        return false;
    m_state.current = dialog.m_chosen;
    // A single category and a multi pick exclude each other: this clears the list of the multi
    // pick, and RunKeywordPicker clears the single category in return.
    m_state.currentList.clear();
    m_state.keywordNames = dialog.m_pathNames;
    StoreChoices();
    m_pane.SetKeywordText(m_state.current.name);
    return true;
}

bool MainWindowWebPickers::RunKeywordPicker()
{
    CCategory dialog(&m_window, Context());
    dialog.m_mode = 1;
    dialog.m_pathNames = m_state.keywordNames;
    dialog.m_records = m_state.currentList;
    if (dialog.DoModal() != IDOK)
        return false;
    m_state.keywordNames = dialog.m_pathNames;
    m_state.currentList = dialog.m_records;
    m_state.current.name.clear();
    m_state.current.secondPath.clear();
    m_state.current.firstPath.clear();
    std::string joined;
    // The bar goes between names and not before the first: A, B and C give "A|B|C". The keyword
    // field reads the bar as the border between keyword groups, so each category is searched as a
    // group of its own.
    for (const CatDetInf& r : m_state.currentList)
        joined += (joined.empty() ? "" : "|") + r.name;
    StoreChoices();
    m_pane.SetKeywordText(joined);
    return true;
}

// Runs the dialog and turns its choice into condition rows. With `onlyChoose` the old rows are
// cleared and no new ones are made, leaving that to the caller. A cancel returns false and leaves
// the rows alone.
bool MainWindowWebPickers::RunRegionPicker(int listId, int mode, bool onlyChoose)
{
    const WebPickerContext context = Context();
    CDivPref dialog(&m_window, context, m_state.prefs);
    dialog.m_mode = mode;
    const bool ok = dialog.DoModal() == IDOK;
    // "Save" in the dialog keeps its choice even when the dialog is cancelled.
    StoreChoices();
    if (!ok)
        return false;
    // Without a list no rows can be made: that is still a success when just the choice was wanted,
    // and a failure otherwise.
    const std::unique_ptr<IConditionList> list = Conditions(listId);
    if (!list)
        return onlyChoose;
    list->Clear();
    if (onlyChoose)
        return true;
    CityLists area;
    LoadCityFile(context.dataFolder, area);
    return AddRegionRows(*list, m_state, area, mode);
}

int MainWindowWebPickers::AddConditionRow(int listId, const std::string& name, const std::string& link, int count)
{
    const std::unique_ptr<IConditionList> list = Conditions(listId);
    // The brl:: prefix is needed because this method's own name hides the free function. 0 is
    // returned when there is no list to add to.
    return list ? brl::AddConditionRow(*list, listId == kWebConditionListId, name, link, count) : 0;
}

bool MainWindowWebPickers::BuildWebSearchConditions(int method)
{
    const std::unique_ptr<IConditionList> list = Conditions(kWebConditionListId);
    if (!list)
        return false;
    const bool keywordMethod = (m_window.State().m_settings.m_bpFlag2 & kWebOptKeywordMethod) != 0;
    WebConditionBuilder builder(m_state, *list, *this, m_pane.BaseAddress(), m_window.State().m_paths.m_dataFolder);
    // The builder works directly on m_state and has this object as its host, through which it can
    // open the pickers. The choices are therefore stored after it whatever the result is.
    const bool ok = builder.Build(method, m_pane.KeywordText(), keywordMethod);
    StoreChoices();
    return ok;
}

bool MainWindowWebPickers::BuildAreaConditions(const std::string& url, const std::string& prefecture)
{
    const std::unique_ptr<IConditionList> list = Conditions(kWebConditionListId);
    // FindPrefecture and the builder run only when the list exists; otherwise the answer is false.
    return list
           && WebConditionBuilder(m_state, *list, *this, m_pane.BaseAddress(), m_window.State().m_paths.m_dataFolder)
                  .BuildAreaConditions(url, prefecture, FindPrefecture(prefecture));
}

void MainWindowWebPickers::FetchAreaListPage(const std::string& url, const std::string& prefecture,
                                             const std::string& city)
{
    if (const std::unique_ptr<IConditionList> list = Conditions(kWebConditionListId))
        WebConditionBuilder(m_state, *list, *this, m_pane.BaseAddress(), m_window.State().m_paths.m_dataFolder)
            .FetchAreaListPage(url, prefecture, city);
}

void MainWindowWebPickers::ParseAreaListPage(const std::string& page, const std::string& prefecture,
                                             const std::string& city)
{
    if (const std::unique_ptr<IConditionList> list = Conditions(kWebConditionListId))
        WebConditionBuilder(m_state, *list, *this, m_pane.BaseAddress(), m_window.State().m_paths.m_dataFolder)
            .ParseAreaListPage(page, prefecture, city);
}

// Fetches on a worker thread and waits in a local event loop, so the caller gets the page as from
// a plain call while the window repaints. The worker writes `page`, and this thread reads it only
// after the join.
std::string MainWindowWebPickers::FetchPage(const std::string& url)
{
    // The options are read from the settings here, before the worker starts, so the worker uses
    // its own copy and not the window's state.
    const HttpFetchOptions options = m_pane.HttpOptions();
    std::string page;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        page = FetchPageAsCp932(url, options);
        done = true;
        // The quit is queued to the loop's thread. If the worker ends between the test of `done`
        // and exec(), the queued quit is still waiting and ends the loop at once.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // User input is held back during the wait; otherwise a click could start another command in
    // the middle of the one that needs this page.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses `page`, `done` and `loop` by reference, so it has to end before they go out
    // of scope.
    worker.join();
    return page;
}

} // namespace brl
