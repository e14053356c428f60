// The web-directory search pane of the main window.
#include "app/ui/main_window_web_search.h"

#include "addrlist/domain_lookup.h"
#include "addrlist/not_send_filter.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_checks.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/base64.h"
#include "core/written_text.h"
#include "mail/html_mime_builder.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "webdir/web_results.h"
#include "webdir/web_search_bases.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace brl {

namespace {

// The progress bar, the count label and the settings button belong to the main window and not to
// the pane. A search borrows them, so they have to be put back when it ends.
constexpr int kProgressId = 1015;
constexpr int kItemCountId = 1011;
constexpr int kSettingsCommand = 1025;
// Images of a condition row once the worker is through with it: 45 when it reports the condition
// as reached, 46 when not.
constexpr int kImageReached = 45;
constexpr int kImageShort = 46;
// The current URL while the help page shows: no loaded page matches it.
constexpr const char* kStartPage = "StartPage";

// Both sides of a comparison of the browser's address with the page asked for: the escaped
// form, so that an address the view re-encoded still matches.
QString NormalisedUrl(const QString& url)
{
    // Path segments such as "." and ".." are resolved and the rest is escaped, so two spellings of
    // one address come out as the same bytes.
    QByteArray bytes = QUrl::fromUserInput(url).adjusted(QUrl::NormalizePathSegments).toEncoded();
    // The hex digits of an escape may come in either case: "%e3" and "%E3" both become "%E3". The
    // bound i + 2 leaves a percent sign alone that has fewer than two characters after it.
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i)
        if (bytes[i] == '%') {
            bytes[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i + 1])));
            bytes[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i + 2])));
        }
    return QString::fromLatin1(bytes);
}

QString BrowserUrl(const std::string& cp932Url)
{
    // Bytes beyond ASCII are escaped before the QString is made, so the directory gets them in the
    // encoding the text has here. Qt would otherwise escape the characters as UTF-8. What is left
    // is ASCII, which Latin-1 converts without loss.
    return QString::fromLatin1(UrlEscapeNonAscii(cp932Url));
}

OverLimitAnswer AskOverLimitQuestion(int expected)
{
    const std::string text = Format(
        "このキーワードによる検索は予定項目件数が%d件です。\n検索単位の最大数(%d件)を超えています。\n"
        "検索が途中で打ち切られる可能性があります。\n\n検索を継続する場合は「はい」、\n"
        "この地域の検索をスキップする場合は「いいえ」、\n検索を終了する場合は「キャンセル」\nをクリックして下さい。"_sj,
        expected, kWebLimitCount);
    // Yes goes on, No skips this condition, and anything else, closing the box included, ends the
    // search.
    switch (ShowMessage(text, MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return OverLimitAnswer::Continue;
    case IDNO: return OverLimitAnswer::SkipCondition;
    default: return OverLimitAnswer::Stop;
    }
}

// The pane's lists take their columns here; a width of 0 hides a column.
void SetListColumns(CColorList* list, const std::vector<std::pair<std::string, int>>& columns)
{
    AddressListModel& l = list->List();
    // The columns are changed in the list's data behind the Qt model, so the change has to stand
    // between BeginReset and EndReset; a view reading the model in between would find the wrong
    // number of columns.
    list->TableModel().BeginReset();
    l.ClearColumns();
    for (const auto& [caption, width] : columns)
        l.AddColumn(caption, width);
    list->TableModel().EndReset();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        // A hidden column keeps its index and its text. The result list relies on this: its detail
        // and search page columns are out of sight but are read by the page commands.
        list->setColumnHidden(c, columns[c].second <= 0);
        if (columns[c].second > 0)
            list->setColumnWidth(c, columns[c].second);
    }
}

} // namespace

// The worker's reports, turned into queued calls on the pane's thread. Calls queued to a
// pane that is gone are dropped by Qt.
class MainWindowWebSearch::Bridge : public IWebSearchObserver {
public:
    // The bridge keeps a reference to the pane, and the worker gets a pointer to the bridge. The
    // pane's destructor therefore waits for the worker before its members go.
    explicit Bridge(MainWindowWebSearch& owner) : m_owner(owner) {}
    void OnStatus(const std::string& text) override
    {
        // The text is copied into the call, because the worker's string may be gone by the time
        // the UI thread gets to it. The other reports copy their values for the same reason.
        Post([o = &m_owner, text] { o->SetStatus(text); });
    }
    void OnRow(const WebEntry& entry) override
    {
        Post([o = &m_owner, entry] { o->AddWebResultRow(entry); });
    }
    void OnProgress(int percent) override
    {
        Post([o = &m_owner, percent] {
            if (auto* bar = qobject_cast<CMacProgressCtrl*>(o->m_window.GetControl(kProgressId)))
                bar->SetPos(percent);
        });
    }
    void OnConditionStats(const WebConditionStats& stats) override
    {
        Post([o = &m_owner, stats] { o->ShowConditionStats(stats); });
    }
    void OnConditionEnd(int row, bool reached) override
    {
        Post([o = &m_owner, row, reached] {
            // The row is checked when the call runs and not when it is posted, since the list may
            // have changed in between.
            if (CColorList* list = o->ConditionList(); list && row >= 0 && row < list->List().GetItemCount()) {
                list->List().SetImage(row, reached ? kImageReached : kImageShort);
                // SetImage changes just the data; the model has to announce the row or the view
                // goes on showing the old image.
                list->TableModel().RowChanged(row);
            }
        });
    }
    OverLimitAnswer AskOverLimit(int expected) override
    {
        // The worker waits for the answer; whoever waits for the worker on the UI thread
        // keeps serving events, so this call always gets its turn.
        OverLimitAnswer answer = OverLimitAnswer::Stop;
        // Blocks the worker until the UI thread has the user's answer, which is why `answer` may
        // be captured by reference. Called on the UI thread itself, it would wait for ever.
        QMetaObject::invokeMethod(
            &m_owner, [&answer, expected] { answer = AskOverLimitQuestion(expected); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    void OnFinished(const WebSearchOutcome& outcome) override
    {
        // Qt delivers queued calls to one object in the order they were posted, so rows and counts
        // reported before the end are shown before the end is handled.
        Post([o = &m_owner, outcome] { o->OnWorkerFinished(outcome); });
    }

private:
    template <typename F>
    void Post(F fn)
    {
        // Queued even if the caller were on the pane's thread, so a report never runs in the
        // middle of other pane code.
        QMetaObject::invokeMethod(&m_owner, std::move(fn), Qt::QueuedConnection);
    }
    MainWindowWebSearch& m_owner;
};

// Browser mode parses on the UI thread: rows go straight to the list.
class MainWindowWebSearch::PageHost : public IScrapeHost {
public:
    PageHost(MainWindowWebSearch& owner, WebMailChecks checks) : m_owner(owner), m_checks(std::move(checks)) {}
    OverLimitAnswer AskOverLimit(int expected) override { return AskOverLimitQuestion(expected); }
    std::string FetchHomePage(const std::string& url) override
    {
        // A home page is fetched while the UI waits, as a browser-mode page is parsed.
        return FetchPageAsCp932(url, m_owner.HttpOptions());
    }
    void AddEntry(const WebEntry& entry) override
    {
        // The entry is copied because the mail check adds its flags to it. They are ORed in, so
        // flags the parser has set stay.
        WebEntry row = entry;
        if (!(m_owner.m_scrape.options & kWebOptNoChecks))
            row.flags |= CheckWebResultMail(row.mail, m_checks);
        WebConditionStats& s = m_owner.m_stats;
        ++s.added;
        ++s.addedTotal;
        // The counts go into m_stats before the row is added, since AddWebResultRow may show these
        // very numbers in the condition row.
        s.processed = m_owner.m_scrape.processed;
        s.expected = m_owner.m_scrape.expected;
        m_owner.AddWebResultRow(row);
    }

private:
    MainWindowWebSearch& m_owner;
    WebMailChecks m_checks;
};

MainWindowWebSearch::MainWindowWebSearch(CMain& window) : m_window(window), m_bridge(std::make_unique<Bridge>(*this))
{
    // The controls come first: loading the settings fills them, and SetWebSearchRunning at the end
    // sets their states.
    MakeControls();
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdWebKeywordSearch, [this](int) { StartKeywordSearch(); });
    router.SetCommandHandler(kCmdWebCancel, [this](int) { CancelWebSearch(); });
    router.SetCommandHandler(kCmdWebSaveAll, [this](int) { ExportWebResults(true); });
    router.SetCommandHandler(kCmdWebDeleteAll, [this](int) { RunResultMenuCommand(kWebMenuDeleteAll); });
    router.SetCommandHandler(kCmdWebShowPage, [this](int) { ShowWebResultPage(); });
    router.SetCommandHandler(kCmdWebAreaSearch, [this](int) { StartAreaSearch(); });
    router.SetCommandHandler(kCmdWebCitySearch, [this](int) { StartCitySearch(); });
    // The category picker changes the keyword, so it is refused while a search is using it,
    // however the command was sent.
    router.SetCommandHandler(kCmdWebCategory, [this](int) {
        if (m_pickers.pickCategory && !IsRunning())
            m_pickers.pickCategory();
    });
    router.SetCommandHandler(kCmdWebConditions, [this](int) {
        ShowWebConditionPane(!(ConditionList() && ConditionList()->isVisible()));
    });

    // The rest of the main window reaches the pane through these hooks: to ask whether a search
    // runs, to cancel it, to settle a close request and to pass on timer ticks.
    MainHooks& hooks = window.State().m_hooks;
    hooks.isWebSearchRunning = [this] { return IsRunning(); };
    hooks.cancelWebSearch = [this] { CancelWebSearch(); };
    hooks.confirmCloseWebSearch = [this] { return ConfirmCloseWebSearch(); };
    hooks.webSearchTimer = [this](int id) { OnWebSearchTimer(id); };

    m_intervalTimer = new QTimer(this);
    // Single shot: each parsed page starts the interval again if there is a next page, so at most
    // one page turn is waiting.
    m_intervalTimer->setSingleShot(true);
    connect(m_intervalTimer, &QTimer::timeout, this, [this] { BrowserNextPage(); });

    LoadWebSearchSettings();
    // Sets the buttons for the idle pane. No pickers are plugged in yet, so the area, city and
    // category buttons stay off until SetPickers.
    SetWebSearchRunning(false);
}

MainWindowWebSearch::~MainWindowWebSearch()
{
    // The order matters. Browser callbacks that arrive during the wait find the state at 0 and do
    // nothing; the worker is told to stop, then waited for with events served, and Wait comes
    // last.
    m_browserState = 0;
    m_run.Cancel();
    WaitForWorker();
    m_run.Wait();
    // The view and its page go before the profile they use.
    delete m_window.GetControl(kWebBrowserId);
}

void MainWindowWebSearch::WaitForWorker()
{
    // The worker may wait for a question on this thread: keep serving events until it ends.
    while (m_run.Active())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// ---- controls -------------------------------------------------------------------------------

void MainWindowWebSearch::MakeControls()
{
    QWidget* parent = m_window.Client();
    // The pane is made hidden and gets its place from LayOut, which shows it when its view is
    // chosen.
    auto* pane = new QWidget(parent);
    pane->setAutoFillBackground(true);
    pane->hide();
    m_pane = pane;

    // Registers a control under its id. The other methods find the controls by id through the
    // window and cope with a missing one.
    auto own = [this](int id, QWidget* w) {
        m_window.RegisterOwnControl(id, w);
        return w;
    };
    auto button = [&](int id, const char16_t* caption, const char16_t* tip) {
        auto* b = new QPushButton(QString::fromUtf16(caption), pane);
        b->setToolTip(QString::fromUtf16(tip));
        own(id, b);
        // A click goes through the window's router, so a button and any other sender of the
        // command reach the same handler, the one the constructor registered.
        connect(b, &QPushButton::clicked, this, [this, id] { m_window.Router().DispatchCommand(id); });
        return b;
    };

    auto* keyword = new QComboBox(pane);
    keyword->setEditable(true);
    // Typed text does not enter the drop-down list by itself; the list is filled from the keyword
    // history, which a started search extends.
    keyword->setInsertPolicy(QComboBox::NoInsert);
    keyword->setMinimumWidth(220);
    keyword->setToolTip(QStringLiteral(u"検索するキーワード(空白区切り、| でグループ分け)"));
    own(kWebKeywordId, keyword);
    auto* threadMode = new QCheckBox(QStringLiteral(u"スレッド"), pane);
    threadMode->setToolTip(QStringLiteral(u"ブラウザを使わずにページを読み込む"));
    own(kWebThreadModeId, threadMode);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral(u"キーワード"), pane));
    top->addWidget(keyword, 1);
    top->addWidget(button(kCmdWebKeywordSearch, u"キーワード検索", u"キーワードで検索する"));
    top->addWidget(button(kCmdWebAreaSearch, u"地域検索", u"選んだ地域ごとに検索する"));
    top->addWidget(button(kCmdWebCitySearch, u"市区町村検索", u"選んだ市区町村ごとに検索する"));
    top->addWidget(button(kCmdWebCategory, u"カテゴリ", u"検索するカテゴリを選ぶ"));
    top->addWidget(button(kCmdWebConditions, u"条件表示", u"検索条件の一覧を表示する/隠す"));
    top->addWidget(threadMode);
    top->addWidget(button(kCmdWebCancel, u"中止", u"検索を中止する"));

    auto* status = new QLabel(pane);
    // Status texts contain page addresses and other outside text; a label left to guess the format
    // could take some of it for markup.
    status->setTextFormat(Qt::PlainText);
    // Without an explicit minimum the label would ask for the width of its whole text, and a long
    // address would widen the window.
    status->setMinimumWidth(10);
    own(kWebStatusId, status);

    auto* conditionBox = new QWidget(pane);
    auto* conditionLayout = new QVBoxLayout(conditionBox);
    conditionLayout->setContentsMargins(0, 0, 0, 0);
    auto* conditionCaption = new QLabel(QStringLiteral(u"検索条件"), conditionBox);
    own(kWebConditionCaptionId, conditionCaption);
    auto* conditions = new CColorList(conditionBox);
    conditions->InitForList(kWebConditionListId);
    // The positions are fixed by their readers: StartRegionSearch takes the name from column 1,
    // the item count from 3 and the links from 5, and ShowConditionStats writes to 2, 3 and 4.
    SetListColumns(conditions, {{"", 0}, {"検索条件"_sj, 160}, {"抽出"_sj, 60}, {"項目"_sj, 70}, {"ページ"_sj, 60},
                                {"リンク"_sj, 200}});
    own(kWebConditionListId, conditions);
    conditionLayout->addWidget(conditionCaption);
    conditionLayout->addWidget(conditions, 1);

    auto* results = new CColorList(pane);
    results->InitForList(kWebResultListId);
    // The columns of width 0 hold data for the commands, such as the detail link and the address
    // of the page a row came from, and are not shown.
    SetListColumns(results, {{"M", 28}, {"名前"_sj, 180}, {"メールアドレス"_sj, 180}, {"ホームページ"_sj, 160},
                             {"電話番号"_sj, 110}, {"住所"_sj, 200}, {"詳細"_sj, 0}, {"検索ページ"_sj, 0}, {"", 0}, {"", 0}});
    results->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the coordinates of the viewport, which is what has to map it to the
    // screen; the list widget itself would put the menu off by its header and frame.
    connect(results, &QWidget::customContextMenuRequested, this,
            [this, results](const QPoint& at) { ShowResultMenu(results->viewport()->mapToGlobal(at)); });
    connect(results, &CColorList::itemMenuRequested, this, [this](int, QPoint at) { ShowResultMenu(at); });
    connect(results, &CColorList::listMenuRequested, this, [this](int, QPoint at) { ShowResultMenu(at); });
    // Follows the selection, since showing a page needs a selected row. During a search the button
    // is off and has to stay so.
    connect(results, &CColorList::itemChanged, this, [this](int, int) {
        if (!IsRunning())
            Enable(kCmdWebShowPage, ResultList() && ResultList()->List().FirstSelectedRow() >= 0);
    });
    // Tool tip events go to the viewport of an item view and not to the view, so the filter has to
    // sit there.
    results->viewport()->installEventFilter(this);
    own(kWebSearchListId, results);

    // The pane's browser is made when it is first needed: the web engine starts with it.
    auto* browserPlace = new QWidget(pane);

    auto* lower = new QSplitter(Qt::Horizontal, pane);
    lower->addWidget(conditionBox);
    auto* right = new QSplitter(Qt::Vertical, lower);
    // The results have to be index 0 and the placeholder index 1, because MakeBrowser puts the
    // browser in the place of widget 1.
    right->addWidget(results);
    right->addWidget(browserPlace);
    m_browserSplit = right;
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    right->setSizes({300, 200});
    lower->addWidget(right);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 3);
    lower->setSizes({220, 660});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(button(kCmdWebSaveAll, u"CSV保存", u"検索結果をすべてCSVファイルに保存する"));
    bottom->addWidget(button(kCmdWebDeleteAll, u"全削除", u"検索結果をすべて削除する"));
    bottom->addWidget(button(kCmdWebShowPage, u"ページ表示", u"選んだ行のホームページか詳細ページを表示する"));
    bottom->addStretch(1);

    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(status);
    layout->addWidget(lower, 1);
    layout->addLayout(bottom);
}

void MainWindowWebSearch::LayOut(bool shown, const QRect& area)
{
    if (!m_pane)
        return;
    if (shown) {
        // The first display makes the browser, so the web engine does not start for a user who
        // never opens this view, unless the help page is set to show.
        Browser();
        m_pane->setGeometry(area);
        m_pane->show();
        m_pane->raise();
    } else {
        m_pane->hide();
    }
}

void MainWindowWebSearch::Enable(int id, bool on)
{
    if (QWidget* w = m_window.GetControl(id))
        w->setEnabled(on);
}

CColorList* MainWindowWebSearch::ResultList() const
{
    return qobject_cast<CColorList*>(m_window.GetControl(kWebResultListId));
}

CColorList* MainWindowWebSearch::ConditionList() const
{
    return qobject_cast<CColorList*>(m_window.GetControl(kWebConditionListId));
}

WebView* MainWindowWebSearch::Browser()
{
    // Made on the first call and found by its id afterwards. The result may be null, so callers
    // test it. The destructor asks GetControl instead, so that closing does not create a browser
    // just to delete it.
    if (!m_window.GetControl(kWebBrowserId) && m_browserSplit && m_pane)
        MakeBrowser();
    return qobject_cast<WebView*>(m_window.GetControl(kWebBrowserId));
}

// The pane's own browser loads the directory's pages: no scripts, nothing kept on disk.
void MainWindowWebSearch::MakeBrowser()
{
    QWidget* pane = m_pane;
    WebViewRules rules;
    rules.helperFailed = TellRenderProcessFailure;
    auto* view = new WebView(WebViewKind::Browser, rules, pane);
    // The engine's own menu speaks English; this one offers what the pane needs, in Japanese.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& at) {
        auto* menu = new QMenu(view);
        // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const struct {
            const char16_t* text;
            WebAction action;
        } items[] = {
            {u"戻る(&B)", WebAction::Back},
            {u"進む(&F)", WebAction::Forward},
            {u"再読み込み(&R)", WebAction::Reload},
            {u"コピー(&C)", WebAction::Copy},
            {u"すべて選択(&A)", WebAction::SelectAll},
        };
        for (const auto& item : items) {
            if (item.action == WebAction::Copy)
                menu->addSeparator();
            QAction* action = menu->addAction(QString::fromUtf16(item.text));
            // Back, forward and copy depend on the page shown, so their state is read each time
            // the menu opens.
            action->setEnabled(view->ActionEnabled(item.action));
            const WebAction web = item.action;
            connect(action, &QAction::triggered, view, [view, web] { view->Trigger(web); });
        }
        menu->popup(view->mapToGlobal(at));
    });
    connect(view, &WebView::loadFinished, this, [this](bool ok) { OnWebPageLoaded(ok); });
    m_window.RegisterOwnControl(kWebBrowserId, view);
    // The placeholder is fetched before the exchange, as index 1 is the browser afterwards. It has
    // no use any more and is deleted.
    QWidget* place = m_browserSplit->widget(1);
    m_browserSplit->replaceWidget(1, view);
    delete place;
}

std::string MainWindowWebSearch::KeywordText() const
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kWebKeywordId));
    return combo ? FromQString(combo->currentText()) : std::string();
}

void MainWindowWebSearch::SetKeywordText(const std::string& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kWebKeywordId)))
        combo->setEditText(ToQString(text));
}

void MainWindowWebSearch::SetStatus(const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(kWebStatusId)))
        label->setText(ToQString(text));
}

void MainWindowWebSearch::SetPickers(WebSearchPickers pickers)
{
    m_pickers = std::move(pickers);
    // Picks up the new callbacks in the button states. During a search this is left out, because
    // the call would unlock the controls; the end of the search does it then.
    if (!IsRunning())
        SetWebSearchRunning(false);
}

std::string MainWindowWebSearch::BaseAddress() const
{
    std::string base = LoadWebSearchBases()[0];
    // Callers add their own "/", so every slash at the end goes: "base//" becomes "base". An
    // address of nothing but slashes becomes empty and counts as not set.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// Returns values and no reference to the settings, so a search on the worker keeps the proxy it
// started with when the settings change.
HttpFetchOptions MainWindowWebSearch::HttpOptions() const
{
    const MainSettings& s = m_window.State().m_settings;
    HttpFetchOptions http;
    http.useProxy = (s.m_bpFlag2 & kWebOptUseProxy) != 0;
    http.proxy = s.m_proxy;
    return http;
}

// ---- settings -------------------------------------------------------------------------------

void MainWindowWebSearch::LoadWebSearchSettings()
{
    MainState& state = m_window.State();
    m_choices = LoadWebSearchChoices(state.m_paths.m_dataFolder);
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kWebKeywordId))) {
        combo->clear();
        for (const std::string& line : m_choices.history)
            combo->addItem(ToQString(line));
        // The first history line is the one offered; without a history the field starts empty.
        combo->setEditText(m_choices.history.empty() ? QString() : ToQString(m_choices.history.front()));
    }
    if (auto* check = qobject_cast<QAbstractButton*>(m_window.GetControl(kWebThreadModeId)))
        check->setChecked((state.m_settings.m_bpFlag2 & kWebOptThreadMode) != 0);
    ShowWebConditionPane(state.m_settings.m_itPrevWnd != 0);
    // The help page is shown first; "StartPage" matches no loaded page, so it is not scraped.
    const std::string help = LoadWebSearchBases()[1];
    if ((state.m_settings.m_brelFlag & 0x04) && !help.empty()) {
        // The marker is set before the load begins, so that the finished load is already known as
        // the help page.
        m_currentUrl = kStartPage;
        if (WebView* view = Browser())
            view->load(QUrl(QString::fromLatin1(help)));
    }
}

void MainWindowWebSearch::SaveWebSearchSettings()
{
    FileFailure failure;
    // A failed save is told in the status line and stops nothing; the choices stay in memory for
    // this session.
    if (!SaveWebSearchChoices(m_window.State().m_paths.m_dataFolder, m_choices, &failure))
        SetStatus(SaveFailureText("検索条件のファイルを保存できませんでした。"_sj, failure));
}

// ---- running and idle -----------------------------------------------------------------------

bool MainWindowWebSearch::IsRunning() const
{
    // A search runs either on the worker or in the browser, where state 1 means running. A
    // cancelled worker may still be finishing its page, which is what m_run.Active() is asked for
    // elsewhere.
    return m_run.Running() || m_browserState.load() == 1;
}

// The one place that switches the window between searching and idle. It does not start or stop a
// search, and calling it again with the same value is harmless, so it also serves to refresh the
// buttons after rows or pickers have changed.
void MainWindowWebSearch::SetWebSearchRunning(bool running)
{
    MainState& state = m_window.State();
    // The bar and the count label are shared with other views, so they are shown or hidden only
    // while the web search view, mode 13, is on screen.
    const bool webView = state.m_viewMode == 13;
    auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressId));
    if (bar) {
        bar->SetRange(0, 100);
        bar->SetPos(0);
    }
    // The folder tree is locked during a search, so the user cannot move to another folder in the
    // middle of it.
    if (CTreeListCtrl* tree = m_window.Lists().FolderTree())
        tree->setEnabled(!running);
    if (running) {
        if (webView) {
            if (bar) {
                if (state.m_themeActive)
                    bar->SetColor(0xF5C2A3);
                bar->show();
            }
            if (QWidget* count = m_window.GetControl(kItemCountId))
                count->show();
        }
        // Everything that would start a second search, change its settings or touch the result
        // rows goes off; cancel is the one command of the pane left on.
        for (int id : {kSettingsCommand, kCmdWebCitySearch, kCmdWebConditions, kCmdWebKeywordSearch, kCmdWebAreaSearch,
                       kCmdWebCategory, kCmdWebSaveAll, kCmdWebDeleteAll, kCmdWebShowPage, kWebThreadModeId})
            Enable(id, false);
        Enable(kCmdWebCancel, true);
        return;
    }
    if (webView && bar)
        bar->hide();
    // The buttons for saving and deleting need rows, and showing a page also needs a selected one.
    const bool rows = ResultList() && ResultList()->List().GetItemCount() > 0;
    Enable(kSettingsCommand, true);
    Enable(kCmdWebConditions, true);
    Enable(kCmdWebKeywordSearch, true);
    // Both region searches depend on the condition builder, so their buttons stay off while none
    // is plugged in.
    Enable(kCmdWebAreaSearch, static_cast<bool>(m_pickers.buildConditions));
    Enable(kCmdWebCitySearch, static_cast<bool>(m_pickers.buildConditions));
    Enable(kCmdWebCategory, static_cast<bool>(m_pickers.pickCategory));
    Enable(kCmdWebSaveAll, rows);
    Enable(kCmdWebDeleteAll, rows);
    Enable(kCmdWebShowPage, rows && ResultList()->List().FirstSelectedRow() >= 0);
    Enable(kCmdWebCancel, false);
    Enable(kWebThreadModeId, true);
    UpdateWebResultCount();
    if (MainWindowChecks* checks = m_window.Checks())
        checks->LoadSaveOkDomains(0);
}

void MainWindowWebSearch::ShowWebConditionPane(bool shown)
{
    MainState& state = m_window.State();
    // The choice is kept in the settings, from which LoadWebSearchSettings sets the pane up the
    // next time.
    state.m_settings.m_itPrevWnd = shown ? 1 : 0;
    if (CColorList* list = ConditionList())
        list->setVisible(shown);
    if (QWidget* caption = m_window.GetControl(kWebConditionCaptionId))
        caption->setVisible(shown);
    // The box around the caption and the list is hidden as well, so the splitter gives its width
    // to the results instead of leaving a gap.
    if (CColorList* list = ConditionList(); list && list->parentWidget())
        list->parentWidget()->setVisible(shown);
}

void MainWindowWebSearch::UpdateWebResultCount()
{
    // The count label belongs to whichever view is shown; outside this view its text must not be
    // overwritten.
    if (m_window.State().m_viewMode != 13)
        return;
    const int rows = ResultList() ? ResultList()->List().GetItemCount() : 0;
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(kItemCountId)))
        label->setText(ToQString(FormatWebResultCount(rows)));
}

// ---- starting -------------------------------------------------------------------------------

bool MainWindowWebSearch::HasKeywordOrSay()
{
    if (!KeywordText().empty())
        return true;
    ShowMessage("検索キーワードが未設定です。"_sj, MB_ICONQUESTION);
    return false;
}

void MainWindowWebSearch::StartKeywordSearch()
{
    // Active covers more than IsRunning: a cancelled worker may still be ending its page, and a
    // new search has to wait until it is gone.
    if (m_run.Active() || IsRunning())
        return;
    if (!HasKeywordOrSay()) {
        ShowWebConditionPane(false);
        return;
    }
    // Old condition rows are removed because a keyword search has none; the empty list passed on
    // makes the statistics row -1, meaning that no row is followed.
    if (CColorList* list = ConditionList())
        list->DeleteAllItems();
    StartDirectorySearch({});
}

void MainWindowWebSearch::StartAreaSearch()
{
    StartRegionSearch(1);
}

void MainWindowWebSearch::StartCitySearch()
{
    StartRegionSearch(0);
}

void MainWindowWebSearch::StartRegionSearch(int method)
{
    if (m_run.Active() || IsRunning() || !m_pickers.buildConditions)
        return;
    // A region search combines the conditions with the keyword, so the keyword is asked for before
    // the builder opens its dialogs.
    if (!HasKeywordOrSay())
        return;
    if (!m_pickers.buildConditions(method)) {
        SetStatus({});
        // After a failed area build the condition pane is opened, so the user sees the rows there
        // are; a failed city build leaves it as it is.
        if (method == 1)
            ShowWebConditionPane(true);
        return;
    }
    CColorList* list = ConditionList();
    if (!list)
        return;
    // The rows are copied into plain values here, on the UI thread, so the worker does not have to
    // read the list widget.
    std::vector<WebCondition> conditions;
    const AddressListModel& rows = list->List();
    for (int r = 0; r < rows.GetItemCount(); ++r) {
        WebCondition c;
        c.name = std::string(rows.GetItemText(r, 1));
        // atoi stops at the first character that is no digit and gives 0 for an empty cell, so a
        // row without a count is passed on with 0 expected items.
        c.expected = std::atoi(std::string(rows.GetItemText(r, 3)).c_str());
        c.links = std::string(rows.GetItemText(r, 5));
        conditions.push_back(std::move(c));
    }
    if (conditions.empty())
        return;
    // Region searches always run on the worker.
    if (auto* check = qobject_cast<QAbstractButton*>(m_window.GetControl(kWebThreadModeId)))
        check->setChecked(true);
    ShowWebConditionPane(true);
    StartDirectorySearch(conditions);
}

// Gathers on the UI thread what the mail checks need, so that they can run on the worker as well.
// The addresses and domains not to send to are a snapshot: later changes to those lists do not
// reach a search under way.
WebMailChecks MainWindowWebSearch::TakeMailChecks() const
{
    MainState& state = m_window.State();
    WebMailChecks checks;
    // Passed as a pointer and not copied: the checks use the window's own set, which has to
    // outlive them.
    checks.okDomains = &state.m_okDomains;
    // The temp folder and the lookup options are captured by value, so the lookup does not read
    // the window's state from another thread.
    checks.checkMx = [temp = state.m_paths.m_tempFolder, options = state.m_mxLookup](const std::string& address) {
        const MxLookupResult r = CheckDomainMx(address, temp, options);
        // The lookup can leave an output file in the temp folder; it is removed at once, or one
        // would pile up for each address checked.
        if (!r.outputPath.empty())
            RemoveFile(r.outputPath);
        return r.result;
    };
    // Stands in when the window has no list 6532, so the snapshot then holds no addresses from it.
    static const AddressListModel empty;
    const AddressListModel* notSend = m_window.Lists().FindListEntry(6532);
    NotSendSnapshot snapshot = TakeNotSendSnapshot(notSend ? *notSend : empty, m_window.Lists().NotSendDomainList());
    checks.notSendAddresses.insert(snapshot.addresses.begin(), snapshot.addresses.end());
    checks.notSendDomains = std::move(snapshot.domains);
    return checks;
}

// Common start of all searches: it resets the counters, locks the controls, saves the keyword and
// then hands over to the worker or loads the first page in the browser. An empty condition list
// means a plain keyword search.
void MainWindowWebSearch::StartDirectorySearch(const std::vector<WebCondition>& conditions)
{
    MainState& state = m_window.State();
    const std::string base = BaseAddress();
    if (base.empty()) {
        ShowMessage("検索サイトのアドレスが設定されていません。"_sj, MB_ICONINFORMATION);
        return;
    }
    m_keywordText = KeywordText();
    // Keyword groups are searched one after the other, beginning with group 0. The words found
    // here are kept for the file name that a CSV export proposes.
    m_currentUrl = BuildKeywordSearchUrl(base, GetKeywordGroup(m_keywordText, 0), &m_words);
    SetStatus(m_currentUrl);

    m_stats = WebConditionStats{};
    m_stats.row = conditions.empty() ? -1 : 0;
    m_scrape = ScrapeState{};
    // The parser sees a cancel through this pointer. It has to be set after the reset in the line
    // above, which would clear it.
    m_scrape.runState = &m_browserState;
    m_walkEnd = WalkEnd::None;
    m_unreadablePage.clear();
    m_scrape.options = static_cast<unsigned>(state.m_settings.m_bpFlag2);
    m_cancelledByLimit = false;
    m_expectedTotal = 0;
    SetWebSearchRunning(true);

    PushKeywordHistory(m_choices.history, m_keywordText);
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kWebKeywordId))) {
        // Refilling the combo would otherwise send change signals as if the user had picked a
        // keyword.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const std::string& line : m_choices.history)
            combo->addItem(ToQString(line));
        combo->setCurrentIndex(0);
    }
    SaveWebSearchSettings();
    // A time-out left from an earlier page must not strike the new search.
    m_window.KillTimer(kTimerWebPage);
    // Done before either mode starts, as both compare new entries with the rows already in the
    // list.
    RebuildIndex();

    auto* check = qobject_cast<QAbstractButton*>(m_window.GetControl(kWebThreadModeId));
    if (check && check->isChecked()) {
        // The mode flag is stored before the options are copied below, so the worker gets options
        // that agree with the box.
        state.m_settings.m_bpFlag2 |= kWebOptThreadMode;
        WebSearchSetup setup;
        setup.base = base;
        setup.keywordText = m_keywordText;
        setup.conditions = conditions;
        setup.options = static_cast<unsigned>(state.m_settings.m_bpFlag2);
        setup.intervalMs = state.m_settings.m_itInterval;
        setup.http = HttpOptions();
        // Gathering the checks copies whole address lists, so it is skipped when the options turn
        // them off.
        if (!(setup.options & kWebOptNoChecks))
            setup.checks = TakeMailChecks();
        // The setup is moved into the run and must not be used after this line; the preview below
        // reads the settings and `conditions` instead.
        m_run.Start(std::move(setup), m_bridge.get());
        if (state.m_settings.m_bpFlag2 & kWebOptPreviewStart) {
            // The preview opens the same first page as the worker: that of the first condition, or
            // of the keyword alone when the row is -1.
            WebSearchUrlInput in;
            in.base = base;
            in.conditionRow = conditions.empty() ? -1 : 0;
            in.keywordText = m_keywordText;
            if (!conditions.empty()) {
                in.conditionName = conditions[0].name;
                in.conditionLinks = conditions[0].links;
            }
            m_currentUrl = BuildWebSearchUrl(in);
            // The worker flag is set: the preview's loads are not scraped.
            if (WebView* view = Browser())
                view->load(QUrl::fromEncoded(BrowserUrl(m_currentUrl).toLatin1()));
        }
        return;
    }
    state.m_settings.m_bpFlag2 &= ~kWebOptThreadMode;
    // Copied again, because the thread flag was cleared after the options were first taken.
    m_scrape.options = static_cast<unsigned>(state.m_settings.m_bpFlag2);
    // Set before the first load, since OnWebPageLoaded ignores any page that arrives while the
    // state is not 1.
    m_browserState = 1;
    m_retriesInRow = 0;
    m_retriesTotal = 0;
    NavigateBrowser(m_currentUrl);
}

void MainWindowWebSearch::RebuildIndex()
{
    // The sets beside the list follow its rows: rows deleted since the last search may come again.
    m_index->ResetRows();
    if (CColorList* list = ResultList()) {
        const AddressListModel& rows = list->List();
        // The mail and home page cells are what the index is fed with, so these two decide whether
        // an entry counts as already listed.
        for (int r = 0; r < rows.GetItemCount(); ++r)
            m_index->AddRow(std::string(rows.GetItemText(r, kWebColMail)), std::string(rows.GetItemText(r, kWebColHomePage)));
    }
}

// ---- thread mode ----------------------------------------------------------------------------

void MainWindowWebSearch::ShowConditionStats(const WebConditionStats& stats)
{
    // Kept even when no row can be shown, because Summary reads these counts for a keyword search
    // too.
    m_stats = stats;
    CColorList* list = ConditionList();
    if (!list || stats.row < 0 || stats.row >= list->List().GetItemCount())
        return;
    // Each cell has the count for this condition before the total: 3 added here and 17 in all show
    // as "3/17". The item cell is different and shows processed items against expected ones.
    list->SetItemText(stats.row, 2, Format("%d/%d", stats.added, stats.addedTotal));
    list->SetItemText(stats.row, 3, Format("%d/%d", stats.processed, stats.expected));
    list->SetItemText(stats.row, 4, Format("%d/%d", stats.pages, stats.pagesTotal));
    list->SelectOnly(stats.row);
}

void MainWindowWebSearch::OnWorkerFinished(const WebSearchOutcome& outcome)
{
    m_run.Wait();
    // The outcome's totals replace those gathered from the reports, so the closing text shows the
    // worker's final numbers.
    m_stats.pagesTotal = outcome.pagesTotal;
    m_stats.addedTotal = outcome.addedTotal;
    m_scrape.processedTotal = outcome.processedTotal;
    m_expectedTotal = outcome.expectedTotal;
    // The user was told when cancelling, so just the controls are unlocked here, without a closing
    // message.
    if (outcome.cancelled) {
        SetWebSearchRunning(false);
        return;
    }
    m_cancelledByLimit = outcome.cancelledByLimit;
    m_walkEnd = outcome.walkEnd;
    m_unreadablePage = outcome.unreadablePage;
    ShowWebSearchEnd(outcome.cancelledByLimit);
}

std::string MainWindowWebSearch::Summary() const
{
    // m_expectedTotal holds the groups that are finished; what the current one expects is added
    // while a search runs. With 100 from finished groups and 40 in the current one, the summary
    // shows 140.
    int expected = m_expectedTotal;
    if (m_browserState.load() == 1)
        expected += m_scrape.expected;
    else if (m_run.Active())
        expected += m_stats.expected;
    return FormatWebSearchSummary(m_stats.pagesTotal, m_scrape.processedTotal, expected, m_stats.addedTotal);
}

void MainWindowWebSearch::EndBrowserGroup()
{
    // As on the worker: more items than the page announced raise the expected count.
    m_expectedTotal += std::max(m_scrape.expected, m_scrape.processed);
    // Back to 0 so that Summary does not count the finished group a second time.
    m_scrape.expected = 0;
    m_scrape.processed = 0;
    m_scrape.StartWalk();
}

void MainWindowWebSearch::ShowWebSearchEnd(bool cancelledByLimit)
{
    // The state goes to 0 before the message box opens: the box serves events, and a page arriving
    // meanwhile must not be parsed.
    m_browserState = 0;
    m_window.KillTimer(kTimerWebPage);
    SetWebSearchRunning(false);
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kWebKeywordId))) {
        combo->setFocus();
        if (QLineEdit* edit = combo->lineEdit())
            edit->setCursorPosition(0);
    }
    std::string text = FormatWebSearchEnd(cancelledByLimit, m_stats.pagesTotal, m_scrape.processedTotal, m_expectedTotal,
                                          m_stats.addedTotal);
    // A site whose pages link on for ever was left where its pages had nothing more.
    if (m_walkEnd != WalkEnd::None)
        text += "\n" + WalkEndText(m_walkEnd);
    // A page no character of which could be read gave nothing: said, not left for an empty list.
    if (!m_unreadablePage.empty())
        text += "\n" + m_unreadablePage;
    ShowMessage(text, MB_ICONINFORMATION);
    SetStatus(Summary());
    UpdateWebResultCount();
}

void MainWindowWebSearch::CancelWebSearch()
{
    if (!IsRunning())
        return;
    // The mode is noted first, because the next line wipes out what tells the two apart.
    const bool browser = m_browserState.load() == 1;
    m_browserState = 0;
    m_run.Cancel();
    if (browser) {
        m_window.KillTimer(kTimerWebPage);
        m_intervalTimer->stop();
        // Page text is delivered later by callbacks; a new generation makes those already on their
        // way drop their page.
        ++m_loadGeneration;
        if (WebView* view = Browser())
            view->Trigger(WebAction::Stop);
    }
    SetStatus(Summary());
    ShowMessage("検索をキャンセルしました。"_sj, MB_ICONINFORMATION);
    // The worker sets the controls idle once it has ended.
    if (browser)
        SetWebSearchRunning(false);
}

bool MainWindowWebSearch::ConfirmCloseWebSearch()
{
    // A close request during a search cancels the search and refuses the close; the user has to
    // ask again to close the window.
    if (IsRunning()) {
        CancelWebSearch();
        return false;
    }
    // A cancelled worker ends its page first; the session goes only after it.
    WaitForWorker();
    m_run.Wait();
    // The question comes only if rows were added since the last save and some are still in the
    // list.
    if (m_unsaved && ResultList() && ResultList()->List().GetItemCount() > 0
        && ShowMessage("取り込んだ情報がありますが保存しないで終了しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return false;
    return true;
}

// ---- browser mode ---------------------------------------------------------------------------

namespace {

// The page the browser shows as CP932 text. A page that declares no charset came in as
// x-user-defined, each byte beyond ASCII as U+F780 + byte: its bytes are read by ReadPageText
// like a fetched page's. Any other page the engine read itself, in `charset`.
PageReading ReadBrowserPage(const QString& html, const std::string& charset)
{
    // The range has 128 places, one for each byte from 0x80 to 0xFF.
    const auto keptByte = [](char32_t u) { return u >= 0xF780 && u <= 0xF7FF; };
    // One such character is enough to treat the whole page as kept bytes.
    if (std::any_of(html.begin(), html.end(), [&](QChar c) { return keptByte(c.unicode()); })) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(html.size()));
        for (const char32_t u : html.toUcs4()) {
            // The low eight bits give the byte back: U+F782 becomes 0x82, and ASCII stays as it
            // is.
            if (u < 0x80 || keptByte(u))
                bytes += static_cast<char>(u & 0xFF);
            else   // a character the page wrote as a reference
                bytes += "&#" + std::to_string(static_cast<unsigned>(u)) + ";";
        }
        return ReadPageText(bytes);
    }
    PageReading reading;
    reading.text = FromQString(html);
    reading.charset = charset;
    // U+FFFD is what the engine puts where it could not decode; whether the page holds any goes
    // into the judgement of its text.
    reading.unreadable = NothingButStandIns(reading.text, html.contains(QChar(0xFFFD)));
    return reading;
}

} // namespace

// Every new page of a browser search goes through here. The address is set before the load,
// because OnWebPageLoaded compares the page that arrives with it, and the timer runs from the
// request on, so a page that never comes is noticed.
void MainWindowWebSearch::NavigateBrowser(const std::string& url)
{
    ++m_loadGeneration;
    m_currentUrl = url;
    m_window.SetTimer(kTimerWebPage, m_pageTimeoutMs);
    if (WebView* view = Browser())
        view->load(QUrl::fromEncoded(BrowserUrl(url).toLatin1()));
}

void MainWindowWebSearch::OnWebPageLoaded(bool ok)
{
    // A load that failed or was stopped is no page: the page time-out retries it.
    if (!ok)
        return;
    // While the worker searches, the browser shows a preview or a page the user opened, and
    // neither is to be parsed.
    if (m_run.Active())
        return;
    WebView* view = Browser();
    if (!view)
        return;
    if (m_currentUrl.empty()) {
        view->Trigger(WebAction::Stop);
        m_window.KillTimer(kTimerWebPage);
        SetWebSearchRunning(false);
        return;
    }
    if (m_browserState.load() != 1 || m_currentUrl == kStartPage)
        return;
    // Any other page, such as one the user followed a link to, is left unparsed. The timer is not
    // stopped for it, so the page asked for is requested again at the time-out.
    if (NormalisedUrl(view->url().toString(QUrl::FullyEncoded)) != NormalisedUrl(BrowserUrl(m_currentUrl)))
        return;
    m_window.KillTimer(kTimerWebPage);
    // The retry limit is per page, so a page that arrived gives the next one its full number of
    // tries; the total goes on counting for the status line.
    m_retriesInRow = 0;
    const unsigned generation = m_loadGeneration;
    // The text arrives in a later callback. By then the search may have been cancelled or moved
    // on, so generation and state are compared again, and once more after the charset query, which
    // is a second wait.
    view->ToHtml([this, generation](const QString& html) {
        WebView* shown = Browser();
        if (!shown || generation != m_loadGeneration || m_browserState.load() != 1)
            return;
        // The charset the engine read the page in, for the note on a page it could not read.
        shown->RunPageScript(QStringLiteral("document.characterSet"), [this, generation, html](const QVariant& charset) {
            if (generation != m_loadGeneration || m_browserState.load() != 1)
                return;
            const PageReading reading = ReadBrowserPage(html, FromQString(charset.toString()));
            if (reading.unreadable) {
                const std::string text = UnreadablePageText(m_currentUrl, reading.charset);
                SetStatus(text);
                // The first unreadable page is kept for the closing message; later ones appear
                // just in the status line.
                if (m_unreadablePage.empty())
                    m_unreadablePage = text;
            }
            ParseBrowserPage(reading.text);
        });
    });
}

void MainWindowWebSearch::ParseBrowserPage(const std::string& html)
{
    std::string page = html;
    PageHost host(*this, (m_scrape.options & kWebOptNoChecks) ? WebMailChecks{} : TakeMailChecks());
    m_scrape.pageUrl = m_currentUrl;
    // Adds the entries through the host and returns the link to the next page, empty on the last
    // one. The walk check after it may clear that link.
    m_pendingNext = ParseWebResultPage(page, m_scrape, *m_index, host);
    EndWalkWhereNothingMore(m_scrape, m_pendingNext);
    if (m_scrape.walkEnd != WalkEnd::None) {
        m_walkEnd = m_scrape.walkEnd;
        SetStatus(WalkEndText(m_walkEnd));
    }
    // Scrolls to the last row, so the newest entries stay in view.
    if (CColorList* list = ResultList(); list && list->List().GetItemCount() > 0)
        list->scrollTo(list->model()->index(list->List().GetItemCount() - 1, 0));
    ++m_stats.pages;
    ++m_stats.pagesTotal;
    m_cancelledByLimit = m_scrape.cancelledByLimit;
    auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressId));
    // A page that announces no count would divide by zero. The product is made in 64 bits so that
    // large counts do not overflow: 45 of 120 items gives 37.
    if (bar && m_scrape.expected > 0)
        bar->SetPos(static_cast<int>(static_cast<long long>(m_scrape.processed) * 100 / m_scrape.expected));
    UpdateWebResultCount();
    // The state may have changed while the page was parsed, for instance by the answer to the
    // over-limit question; no further page is asked for then.
    if (m_browserState.load() != 1) {
        SetWebSearchRunning(false);
        return;
    }
    if (!m_pendingNext.empty()) {
        // The interval between pages, as a wait the UI goes on through.
        m_intervalTimer->start(std::max(m_window.State().m_settings.m_itInterval, 0));
        return;
    }
    BrowserGroupEnded();
}

void MainWindowWebSearch::BrowserGroupEnded()
{
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressId)))
        bar->SetPos(100);
    // Adds this group to the totals before the next one starts, or before the closing text is made
    // from them.
    EndBrowserGroup();
    // The cap on the group index is a stop of its own, besides the empty address that ends the
    // groups.
    if (HasKeywordGroups(m_keywordText) && m_scrape.groupIndex < 1000) {
        ++m_scrape.groupIndex;
        const std::string next =
            BuildKeywordSearchUrl(BaseAddress(), GetKeywordGroup(m_keywordText, m_scrape.groupIndex), &m_words);
        if (!next.empty()) {
            NavigateBrowser(next);
            SetStatus(Summary());
            return;
        }
    }
    ShowWebSearchEnd(m_cancelledByLimit);
}

void MainWindowWebSearch::BrowserNextPage()
{
    if (m_browserState.load() != 1) {
        SetWebSearchRunning(false);
        return;
    }
    // The link was cut from the page's source, where "&" is written as "&amp;"; it has to be
    // decoded before it is joined to the base address.
    const std::string next = JoinDirectoryLink(BaseAddress(), HtmlToText(m_pendingNext));
    // A link to another site, or to the page itself, ends the search like a last page.
    if (next.empty() || next == m_currentUrl) {
        // Cleared so that the link just refused cannot be taken up again; the search then goes on
        // with the next keyword group, if there is one.
        m_pendingNext.clear();
        BrowserGroupEnded();
        return;
    }
    NavigateBrowser(next);
    SetStatus(Summary());
}

void MainWindowWebSearch::OnWebSearchTimer(int id)
{
    if (id != kTimerWebPage)
        return;
    // The window's timer repeats, so it is stopped at each tick and set again for the next try.
    m_window.KillTimer(kTimerWebPage);
    if (m_browserState.load() != 1)
        return;
    ++m_retriesInRow;
    // The page is asked for again until kWebPageRetries tries in a row have brought nothing; the
    // tick after that gives up.
    if (m_retriesInRow <= kWebPageRetries) {
        ++m_retriesTotal;
        SetStatus(Format("TimeOut! Page=%d %d", m_stats.pages + 1, m_retriesTotal));
        // Asked anew: a page that never arrived has nothing to reload.
        if (WebView* view = Browser())
            view->load(QUrl::fromEncoded(BrowserUrl(m_currentUrl).toLatin1()));
        m_window.SetTimer(kTimerWebPage, m_pageTimeoutMs);
        return;
    }
    m_browserState = 0;
    // Pages or page texts still on their way from the given-up load are dropped by the new
    // generation.
    ++m_loadGeneration;
    if (WebView* view = Browser())
        view->Trigger(WebAction::Stop);
    SetStatus(Format("TimeOut RetryOver! Page=%d", m_stats.pages + 1));
    SetWebSearchRunning(false);
    ShowMessage("通信エラーが発生しました。制御を中止します。"_sj, MB_ICONQUESTION);
}

// ---- results --------------------------------------------------------------------------------

void MainWindowWebSearch::AddWebResultRow(const WebEntry& entry)
{
    CColorList* list = ResultList();
    if (!list)
        return;
    // Storage for cells that are worked out and not found in the entry; it is kept here until
    // AppendRow has taken the row.
    std::string mark, flags;
    list->AppendRow(WebResultRowCells(entry, mark, flags), WebResultIcon(entry.flags));
    m_unsaved = true;
    // In browser mode the row of a condition is brought up to date with each entry; on the worker
    // the statistics come as reports of their own.
    if (m_stats.row >= 0 && m_browserState.load() == 1)
        ShowConditionStats(m_stats);
}

std::vector<WebMenuItem> MainWindowWebSearch::ResultMenuItems() const
{
    CColorList* list = ResultList();
    if (IsRunning() || !list || list->List().GetItemCount() == 0)
        return {};
    const AddressListModel& rows = list->List();
    int selected = 0;
    int first = -1;
    // Counting stops at two, as the menu tells apart just none, one and several selected rows.
    for (int r = 0; r < rows.GetItemCount() && selected < 2; ++r)
        if (rows.IsSelected(r)) {
            ++selected;
            if (first < 0)
                first = r;
        }
    std::vector<WebMenuItem> items;
    if (selected > 0)
        items.push_back({kWebMenuDelete, "削除する"_sj});
    items.push_back({kWebMenuDeleteAll, "全部削除する"_sj});
    items.push_back({kWebMenuSaveSelected, "選択項目をCSV保存する"_sj});
    if (selected <= 1) {
        items.push_back({kWebMenuResultPage, "検索結果ページを表示"_sj});
        // The home page is offered only for a single selected row that has one.
        if (first >= 0 && !rows.GetItemText(first, kWebColHomePage).empty())
            items.push_back({kWebMenuHomePage, "ホームページを表示"_sj});
    }
    return items;
}

void MainWindowWebSearch::ShowResultMenu(const QPoint& globalPos)
{
    const std::vector<WebMenuItem> items = ResultMenuItems();
    if (items.empty())
        return;
    QMenu menu(&m_window);
    // Each action carries its command number, so the choice does not depend on the caption or the
    // position.
    for (const WebMenuItem& item : items)
        menu.addAction(ToQString(item.caption))->setData(item.command);
    QAction* chosen = menu.exec(globalPos);
    if (chosen)
        RunResultMenuCommand(chosen->data().toInt());
    UpdateWebResultCount();
}

void MainWindowWebSearch::RunResultMenuCommand(int command)
{
    CColorList* list = ResultList();
    if (!list || IsRunning())
        return;
    AddressListModel& rows = list->List();
    switch (command) {
    case kWebMenuDelete:
        // From the last row to the first: deleting a row moves up those after it, and going
        // forwards would skip the row that takes its place.
        for (int r = rows.GetItemCount() - 1; r >= 0; --r)
            if (rows.IsSelected(r))
                list->DeleteItem(r);
        break;
    case kWebMenuDeleteAll:
        if (rows.GetItemCount() > 0 && ShowMessage("全部削除しますか？"_sj, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            list->DeleteAllItems();
        break;
    case kWebMenuSaveSelected:
        ExportWebResults(false);
        break;
    case kWebMenuResultPage: {
        const int row = rows.FirstSelectedRow();
        const std::string url = row >= 0 ? std::string(rows.GetItemText(row, kWebColPageUrl)) : std::string();
        if (!url.empty()) {
            if (WebView* view = Browser())
                view->load(QUrl::fromEncoded(BrowserUrl(url).toLatin1()));
            SetStatus(url);
        }
        break;
    }
    case kWebMenuHomePage:
        ShowWebResultPage();
        break;
    default:
        break;
    }
    // Deleted rows leave the index too, so a later search may bring them again.
    RebuildIndex();
    UpdateWebResultCount();
    // The number of rows or the selection may have changed, and the save, delete and page buttons
    // depend on both.
    SetWebSearchRunning(false);
}

void MainWindowWebSearch::ShowWebResultPage()
{
    CColorList* list = ResultList();
    if (!list || IsRunning())
        return;
    const AddressListModel& rows = list->List();
    const int row = rows.FirstSelectedRow();
    if (row < 0)
        return;
    // The home page comes first; without one the detail link is shown, and a row with neither does
    // nothing.
    std::string url(rows.GetItemText(row, kWebColHomePage));
    if (url.empty()) {
        const std::string detail(rows.GetItemText(row, kWebColDetail));
        if (detail.empty())
            return;
        // Detail links that begin with "stats_click" or "shop" are relative to the directory and
        // get its base address in front; any other is taken as a full address.
        url = detail.rfind("stats_click", 0) == 0 || detail.rfind("shop", 0) == 0
                  ? Format("%s/%s", BaseAddress().c_str(), HtmlToText(detail).c_str())
                  : detail;
    }
    // Only web pages are shown; another scheme in a scraped cell is not followed.
    const std::string lower = [&] {
        std::string s = url.substr(0, 8);
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return;
    if (WebView* view = Browser())
        view->load(QUrl::fromEncoded(BrowserUrl(url).toLatin1()));
    SetStatus(url);
}

void MainWindowWebSearch::ExportWebResults(bool all)
{
    m_exportAll = all;
    CColorList* list = ResultList();
    if (!list)
        return;
    const AddressListModel& rows = list->List();
    if (rows.GetItemCount() == 0) {
        ShowMessage("CSVに変換してセーブする項目がありません。"_sj, MB_ICONINFORMATION);
        return;
    }
    const std::string proposed = MakeWebResultFileName(m_words);
    std::string path;
    // A path chooser that was set takes the place of the file dialog and gets the same proposed
    // name; an empty path from either means cancelled.
    if (m_chooseSavePath) {
        path = m_chooseSavePath(proposed);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(&m_window, QStringLiteral(u"CSVファイルに保存"),
                                                            ToQString(proposed),
                                                            QStringLiteral(u"csv file(*.csv);;all files(*.*)"));
        path = FromQString(chosen);
    }
    if (path.empty())
        return;
    // The export uses the separator of the address list now open, so the file suits that list; a
    // comma serves when there is no list or it has none set.
    char separator = ',';
    if (const AddressListModel* current = m_window.Lists().CurrentAddressList(); current && current->Separator)
        separator = current->Separator;
    std::string text;
    int written = 0;
    std::vector<std::string> columns(kWebColCount);
    for (int r = 0; r < rows.GetItemCount(); ++r) {
        if (!m_exportAll && !rows.IsSelected(r))
            continue;
        for (int c = 0; c < kWebColCount; ++c)
            columns[c] = std::string(rows.GetItemText(r, c));
        const std::string line = BuildWebResultCsvLine(columns, separator);
        // Rows that give no line are left out and not counted, so the closing message names the
        // lines really written.
        if (line.empty())
            continue;
        text += line;
        ++written;
    }
    if (!WriteTextFile(path, text, TextEncoding::Cp932)) {
        // errno is read before anything else, because building the message could overwrite it.
        const int error = errno;
        ShowMessage(SaveFailureText(Format("ファイル %s に書き込めませんでした。"_sj, path.c_str()), path, error), MB_ICONWARNING);
        return;
    }
    m_unsaved = false;
    ShowMessage(Format("%d 件のアイテムをセーブしました"_sj, written), MB_ICONINFORMATION);
}

bool MainWindowWebSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Tool tip events go to the result list's handler; all others take the normal way, so the
    // filter holds nothing else back.
    if (event->type() == QEvent::ToolTip)
        return ResultTipEvent(watched, event);
    return QObject::eventFilter(watched, event);
}

bool MainWindowWebSearch::ResultTipEvent(QObject* watched, QEvent* event)
{
    CColorList* list = ResultList();
    // False lets Qt handle the event itself; this also covers a tip for another widget.
    if (!list || watched != list->viewport())
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = list->RowAtPoint(help->pos());
    const std::string tip =
        row >= 0 ? WebResultTipText(list->List().GetItemText(row, kWebColMark)) : std::string();
    // Over an empty area or a row without a note, a tip still showing from another row is taken
    // away.
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), ToQString(tip), list->viewport());
    // The event is used up even without a text, so the view does not put up a tip of its own.
    return true;
}

} // namespace brl
