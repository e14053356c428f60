// The pickers of the web search pane and the building of its condition list.
#include "app/ui/main_window_web_pickers.h"

#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "webdir/page_scrape.h"
#include "webdir/ui/category_dialog.h"
#include "webdir/ui/region_dialog.h"
#include "webdir/web_keywords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>

#include <atomic>
#include <thread>

namespace brl {

// ---- ViewConditionList ----

ViewConditionList::ViewConditionList(QAbstractItemView* view, int columnOffset) : m_view(view), m_offset(columnOffset - 1)
{
}

int ViewConditionList::RowCount() const { return m_view && m_view->model() ? m_view->model()->rowCount() : 0; }

std::string ViewConditionList::Text(int row, int column) const
{
    if (!m_view || !m_view->model())
        return {};
    return FromQString(m_view->model()->index(row, column + m_offset).data().toString());
}

void ViewConditionList::SetText(int row, int column, const std::string& text)
{
    if (m_view && m_view->model())
        m_view->model()->setData(m_view->model()->index(row, column + m_offset), ToQString(text));
}

void ViewConditionList::InsertRow(int row, const std::string& name)
{
    if (!m_view || !m_view->model())
        return;
    m_view->model()->insertRow(row);
    SetText(row, 1, name);
}

void ViewConditionList::Clear()
{
    if (m_view && m_view->model())
        m_view->model()->removeRows(0, m_view->model()->rowCount());
}

void ViewConditionList::SelectRow(int row)
{
    if (m_view && m_view->model())
        m_view->setCurrentIndex(m_view->model()->index(row, 0));
}

// ---- MainWindowWebPickers ----

MainWindowWebPickers::MainWindowWebPickers(CMain& window) : m_window(window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(9127, [this](int) { OnCategoryButton(); });
    router.SetCommandHandler(9121, [this](int) { OnAreaButton(); });
    router.SetCommandHandler(9125, [this](int) { OnCityButton(); });
}

MainWindowWebPickers::~MainWindowWebPickers() = default;

WebPickerContext MainWindowWebPickers::Context() const
{
    const MainState& state = m_window.State();
    WebPickerContext context;
    context.dataFolder = state.m_paths.m_dataFolder;
    context.bases = LoadWebSearchBases();
    context.intervalMs = state.m_settings.m_itInterval;
    if ((state.m_settings.m_bpFlag2 & kWebOptUseProxy) && !state.m_settings.m_proxy.empty()) {
        context.http.useProxy = true;
        context.http.proxy = state.m_settings.m_proxy;
    }
    return context;
}

std::string MainWindowWebPickers::KeywordText() const
{
    if (m_pane.keywordText)
        return m_pane.keywordText();
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(9107)))
        return FromQString(combo->currentText());
    if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(9107)))
        return FromQString(edit->text());
    return {};
}

void MainWindowWebPickers::SetKeywordText(const std::string& text)
{
    if (m_pane.setKeywordText) {
        m_pane.setKeywordText(text);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(9107)))
        combo->setEditText(ToQString(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(9107)))
        edit->setText(ToQString(text));
}

void MainWindowWebPickers::SetStatus(const std::string& text)
{
    if (m_pane.setStatus) {
        m_pane.setStatus(text);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(9108)))
        label->setText(ToQString(text));
    else if (QWidget* control = m_window.GetControl(9108))
        control->setProperty("text", ToQString(text));
}

IConditionList* MainWindowWebPickers::Conditions()
{
    if (m_pane.conditions)
        return m_pane.conditions();
    auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(9122));
    if (!view)
        return nullptr;
    m_viewList = std::make_unique<ViewConditionList>(view);
    return m_viewList.get();
}

bool MainWindowWebPickers::RunCategoryPicker()
{
    CCategory dialog(&m_window, Context());
    dialog.m_mode = 0;
    dialog.m_source = 0;
    dialog.m_pathNames = m_state.keywordNames;
    if (dialog.DoModal() != IDOK)
        return false;
    m_state.current = dialog.m_chosen;
    m_state.currentList.clear();
    m_state.keywordNames = dialog.m_pathNames;
    SetKeywordText(m_state.current.name);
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
    for (const CatDetInf& r : m_state.currentList)
        joined += (joined.empty() ? "" : "|") + r.name;
    SetKeywordText(joined);
    return true;
}

bool MainWindowWebPickers::RunRegionPicker(int listId, int mode, bool onlyChoose)
{
    const WebPickerContext context = Context();
    CDivPref dialog(&m_window, context, m_state.prefs);
    dialog.m_mode = mode;
    if (dialog.DoModal() != IDOK)
        return false;
    IConditionList* list = listId == 9122 ? Conditions() : nullptr;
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
    IConditionList* list = listId == 9122 ? Conditions() : nullptr;
    return list ? brl::AddConditionRow(*list, true, name, link, count) : 0;
}

WebConditionBuilder MainWindowWebPickers::Builder(IConditionList& list)
{
    return WebConditionBuilder(m_state, list, *this, LoadWebSearchBases()[0], m_window.State().m_paths.m_dataFolder);
}

bool MainWindowWebPickers::BuildWebSearchConditions(int method)
{
    IConditionList* list = Conditions();
    if (!list)
        return false;
    const bool keywordMethod = (m_window.State().m_settings.m_bpFlag2 & kWebOptKeywordMethod) != 0;
    return Builder(*list).Build(method, KeywordText(), keywordMethod);
}

bool MainWindowWebPickers::BuildAreaConditions(const std::string& url, const std::string& prefecture)
{
    IConditionList* list = Conditions();
    return list && Builder(*list).BuildAreaConditions(url, prefecture, FindPrefecture(prefecture));
}

void MainWindowWebPickers::FetchAreaListPage(const std::string& url, const std::string& prefecture,
                                             const std::string& city)
{
    if (IConditionList* list = Conditions())
        Builder(*list).FetchAreaListPage(url, prefecture, city);
}

void MainWindowWebPickers::ParseAreaListPage(const std::string& page, const std::string& prefecture,
                                             const std::string& city)
{
    if (IConditionList* list = Conditions())
        Builder(*list).ParseAreaListPage(page, prefecture, city);
}

std::string MainWindowWebPickers::FetchPage(const std::string& url)
{
    if (m_fetch)
        return m_fetch(url);
    // The page comes on a worker while the window keeps painting.
    const HttpFetchOptions options = Context().http;
    std::string page;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        page = PageTextToCp932(FetchHttpPage(url, options));
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return page;
}

void MainWindowWebPickers::OnCategoryButton() { RunCategoryPicker(); }

void MainWindowWebPickers::OnAreaButton()
{
    const bool ok = BuildWebSearchConditions(1);
    if (m_pane.showConditions)
        m_pane.showConditions(true);
    if (!ok)
        SetStatus({});
}

void MainWindowWebPickers::OnCityButton()
{
    const bool ok = BuildWebSearchConditions(0);
    if (ok && m_pane.showConditions)
        m_pane.showConditions(true);
    if (!ok)
        SetStatus({});
}

} // namespace brl
