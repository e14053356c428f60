// The main window offscreen: start-up and close on a temporary data folder, routing of
// commands, keys and private messages, timers, the start-up password and message boxes.
#include "addrlist/ui/dialog_support.h"
#include "app/shutdown.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/main_window_search.h"
#include "compose/ui/html_edit_ctrl.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/qt_translations.h"
#include "controls/ui/tree_list_ctrl.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using brl::test::DataFolder;
using brl::test::IniValue;
using brl::test::WaitFor;

void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, brl::test::kHangMs));
}

// Where a key typed now arrives first.
class MainWindowTest : public brl::test::MainWindowFixture {};

TEST_F(MainWindowTest, StartOnEmptyDataFolderAndNormalClose)
{
    ASSERT_TRUE(window->OnInitDialog());
    EXPECT_TRUE(brl::test::AnyRunMarker());
    EXPECT_TRUE(brl::IsDirectory(brl::JoinPath(DataFolder(), "Mail", "Attf")));
    EXPECT_EQ(window->State().m_projects.m_projects[0].m_name, std::string(brl::kDefaultProjectName));
    EXPECT_EQ(window->windowTitle(), QStringLiteral(u"ブレルベーンメーラー２ [Version 1.17]"));
    EXPECT_EQ(brl::GetProfileString(brl::kProfileSection, brl::kProfileStartName), "ブレルベーンメーラー２ [Version 1.17]"_sj);
    const QRect available = window->screen()->availableGeometry();
    // Nine tenths of the screen, or what the controls need where that is more (a scroll bar
    // included, on a screen too small for them), never more than the screen.
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.get());
    EXPECT_LE(window->width(), std::max(available.width() * 90 / 100, window->minimumWidth() + scrollBar));
    EXPECT_LE(window->height(), std::max(available.height() * 90 / 100, window->minimumHeight() + scrollBar));
    EXPECT_LE(window->width(), available.width());
    EXPECT_LE(window->height(), available.height());
    EXPECT_EQ(TheMainWindow(), window.get());
    EXPECT_EQ(brl::TheMainState(), &window->State());

    bool ended = false;
    window->SetEndedCallback([&] { ended = true; });
    window->show();
    window->close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(window->HasEnded());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(brl::test::AnyRunMarker());
    std::string ini;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(DataFolder(), "Ini.txt"), ini));
    EXPECT_EQ(ini.rfind("Ver=1.17\r\n", 0), 0u);
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "FirstStart"), "1");
    EXPECT_NE(IniValue(brl::JoinPath(DataFolder(), "Iniv.txt"), "WindowPos"), "<missing>");
    EXPECT_TRUE(capture.messages.empty());
}

// A start clears what no run and no reservation holds any more: the files a run left, the
// copies of reservations that are gone. Where it cannot tell whether another run uses the data
// folder (its lock file a folder) it clears none of that, and says why, once.
TEST_F(MainWindowTest, AStartClearsOnlyWhatItKnowsNoRunNeeds)
{
    const std::string data = DataFolder();
    const std::string left[] = {brl::JoinPath(data, "Job", "P0003.txt"), brl::JoinPath(data, "Job", "A0003", "doc.pdf"),
                                brl::JoinPath(data, "Timer", "I0001.txt"), brl::JoinPath(data, "Temp", "TempPrev.htm")};
    for (const bool seen : {false, true}) {
        SCOPED_TRACE(seen ? "seen" : "not seen");
        for (const std::string& file : left) {
            ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(file)));
            ASSERT_TRUE(brl::WriteFileAtomic(file, "left"));
        }
        const std::string lock = brl::JoinPath(data, ".brelvane-run.lock");
        std::filesystem::remove_all(lock);
        if (!seen)
            ASSERT_TRUE(brl::CreateDirectories(lock));
        capture.messages.clear();
        window = std::make_unique<CMain>();
        ASSERT_TRUE(window->OnInitDialog());
        for (const std::string& file : left)
            EXPECT_EQ(brl::PathExists(file), !seen) << file;
        if (seen) {
            EXPECT_TRUE(capture.messages.empty());
        } else {
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_NE(capture.messages[0].text.find(lock), std::string::npos);
            EXPECT_NE(capture.messages[0].text.find(brl::ErrnoText(EISDIR)), std::string::npos);
        }
        window->close();
        // The end clears nothing either, and says nothing more.
        EXPECT_EQ(capture.messages.size(), seen ? 0u : 1u);
        for (const std::string& file : left)
            EXPECT_EQ(brl::PathExists(file), !seen) << file;
    }
}

// The web engine starts with the first web view: the window is painted with light stand-ins
// in the views' places, and the views (content pane, body previews, attachment preview, the
// body's HTML editor and mail preview) come right after that first paint, each where its
// stand-in was, in a window that neither shows again nor moves.
TEST_F(MainWindowTest, TheWindowIsPaintedBeforeItsWebViewsWhichTakeTheStandInsPlaces)
{
    ASSERT_TRUE(window->OnInitDialog());
    EXPECT_TRUE(window->findChildren<QWebEngineView*>().isEmpty());
    EXPECT_FALSE(window->WebViewsMade());
    window->resize(1200, 860);

    struct Watch : QObject {
        QWidget* window = nullptr;
        QWidget* client = nullptr;
        int shows = 0;
        int viewsAtFirstPaint = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::Show)
                ++shows;
            if (watched == client && event->type() == QEvent::Paint && viewsAtFirstPaint < 0)
                viewsAtFirstPaint = static_cast<int>(window->findChildren<QWebEngineView*>().size());
            return false;
        }
    } watch;
    watch.window = window.get();
    watch.client = window->Client();
    window->installEventFilter(&watch);
    window->Client()->installEventFilter(&watch);

    const int ids[] = {brl::kContentBrowserId, brl::kBodyPreviewBrowserId, 6096, brl::kBodyTextPreviewBrowserId,
                       brl::kAttachmentBrowserId};
    std::map<int, std::pair<QRect, bool>> places;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), brl::test::kHangMs));
    const WId native = window->winId();
    const QPoint at = window->pos();
    if (!window->WebViewsMade())
        for (int id : ids)
            // The content pane makes its view inside itself: it has no stand-in.
            if (QWidget* standIn = window->GetControl(id))
                places[id] = {standIn->geometry(), standIn->isVisibleTo(window->Client())};
    ASSERT_TRUE(WaitFor([&] { return window->WebViewsMade(); }, brl::test::kHangMs));

    EXPECT_EQ(watch.viewsAtFirstPaint, 0);
    for (int id : ids) {
        auto* view = qobject_cast<brl::MailWebView*>(window->GetControl(id));
        ASSERT_NE(view, nullptr) << id;
        EXPECT_EQ(brl::GetControlId(view), id);
        if (places.count(id)) {
            EXPECT_EQ(view->geometry(), places[id].first) << id;
            EXPECT_EQ(view->isVisibleTo(window->Client()), places[id].second) << id;
        }
    }
    brl::BodyArea& area = window->Body()->Area();
    EXPECT_TRUE(area.WebViewsMade());
    EXPECT_EQ(window->GetControl(brl::kHtmlEditorId), area.HtmlEditor());
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.shows, 1);
    EXPECT_EQ(window->winId(), native);
    EXPECT_EQ(window->pos(), at);
    window->removeEventFilter(&watch);
    window->Client()->removeEventFilter(&watch);
}

// Before the window's first paint, a page for the content pane and the body's previews wait
// for their views and are shown in them once made; what needs a view at once (the search
// takes the selected text of the content pane) makes the views first.
TEST_F(MainWindowTest, PagesAskedForBeforeTheFirstPaintShowOnceTheViewsCome)
{
    ASSERT_TRUE(window->OnInitDialog());
    const std::string page = brl::JoinPath(DataFolder(), "Temp", "item.htm");
    ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(page)));
    ASSERT_TRUE(brl::WriteFileAtomic(page, "<p>item page</p>"));
    brl::ContentPane* preview = window->Preview();
    preview->ShowItemPage(page, true);
    ASSERT_TRUE(brl::test::WaitForListsShown(*window));
    EXPECT_FALSE(window->WebViewsMade());

    window->resize(1200, 860);
    window->show();
    ASSERT_TRUE(WaitFor([&] { return preview->PagesShown() > 0; }, brl::test::kHangMs));
    auto* content = qobject_cast<brl::MailWebView*>(window->GetControl(brl::kContentBrowserId));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->PageFile(), page);
    auto* bodyPreview = qobject_cast<brl::MailWebView*>(window->GetControl(brl::kBodyPreviewBrowserId));
    ASSERT_NE(bodyPreview, nullptr);
    EXPECT_EQ(GetFileNameFromPath(bodyPreview->PageFile()), brl::RunOwnName("TempPrev.htm"));
    auto* attachments = qobject_cast<brl::MailWebView*>(window->GetControl(brl::kAttachmentBrowserId));
    ASSERT_NE(attachments, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !attachments->PageFile().empty(); }, brl::test::kHangMs));
}

TEST_F(MainWindowTest, WhatNeedsAWebViewAtOnceBeforeTheFirstPaintMakesTheViews)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->Lists().SetViewMode(14, 0);
    EXPECT_FALSE(window->WebViewsMade());
    EXPECT_EQ(brl::SearchOf(*window)->GetSearchSeedText(true), "");
    EXPECT_TRUE(window->WebViewsMade());
    EXPECT_NE(qobject_cast<brl::MailWebView*>(window->GetControl(brl::kContentBrowserId)), nullptr);
    EXPECT_EQ(window->GetControl(brl::kHtmlEditorId), window->Body()->Area().HtmlEditor());
}

// Folders whose names the program cannot hold (a character Shift-JIS lacks, bytes that are no
// UTF-8 text), projects and mail folders of a store alike, are named once each, readably, over
// the window; the tree shows the others, and nothing is written under a wrong name for them.
TEST_F(MainWindowTest, FoldersTheProgramCannotNameAreToldOnceAndLeftAlone)
{
    namespace stdfs = std::filesystem;
    const std::string projects = brl::JoinPath(DataFolder(), "Project");
    const std::string store = home.DataHome() + "/WindowsMail/Local Folders";
    const std::string told =
        "名前にこのプログラムで扱えない文字があるため、%sとして表示していません。"
        "フォルダの名前を変えると表示されます(扱えない文字は [U+文字の番号] で示しています)。\n"_sj;
    const struct {
        std::string folder;     // where it lies
        std::string onDisk;     // its name, UTF-8 bytes
        std::string readable;   // Shift-JIS, as the user reads it
    } unheld[] = {
        {projects, "\xE9\x80" + brl::Cp932ToUtf8("案内"_sj), "[0xE9][0x80]案内"_sj},
        {projects, "\xE9\xB7\x97" + brl::Cp932ToUtf8("外の案内"_sj), "[U+9DD7]外の案内"_sj},
        {store + "/Inbox", "\xF0\x9F\x98\x80" + brl::Cp932ToUtf8("案内"_sj), "[U+1F600]案内"_sj},
        {store, "\xE2\x98\x83" + brl::Cp932ToUtf8("の便り"_sj), "[U+2603]の便り"_sj},
    };
    const std::string projectIni = "ListFile=\r\n";
    std::string namedProjects, namedMailFolders;
    for (const auto& u : unheld) {
        stdfs::create_directories(u.folder + "/" + u.onDisk);
        brl::test::WriteFileBytes(u.folder + "/" + u.onDisk + "/Inifile.txt", projectIni);
        (u.folder == projects ? namedProjects : namedMailFolders) += "\n" + u.folder + "/" + u.readable;
    }

    window->Lists().SetStoreFolder(store);
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty(); }));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(brl::Cp932ToUtf8(capture.messages[0].text),
              brl::Cp932ToUtf8("次のフォルダは、"_sj + brl::Format(told.c_str(), "プロジェクト"_sj) + namedProjects +
                               "\n\n次のフォルダは、"_sj + brl::Format(told.c_str(), "メールフォルダ"_sj) +
                               namedMailFolders));
    EXPECT_EQ(capture.messages[0].flags & 0xF0, static_cast<unsigned>(brl::MB_ICONWARNING));

    // The tree holds what the program can name.
    CTreeListCtrl* tree = window->Lists().FolderTree();
    std::vector<std::string> rows;
    for (int row = 0; row < tree->GetItemCount(); ++row) {
        const std::string text = tree->GetItemTextString(row, 0);
        if (text.find("案内"_sj) != std::string::npos || text.find("便り"_sj) != std::string::npos ||
            text == brl::kDefaultProjectName)
            rows.push_back(brl::Cp932ToUtf8(text));
    }
    EXPECT_EQ(rows, std::vector<std::string>{brl::Cp932ToUtf8(std::string(brl::kDefaultProjectName))});

    // A rebuilt tree does not tell again; the end of the run writes nothing for those folders.
    window->Lists().BuildFolderTree(false);
    QApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), 1u);
    window->close();
    std::vector<std::string> onDisk;
    for (const auto& entry : stdfs::directory_iterator(projects))
        onDisk.push_back(entry.path().filename().string());
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<std::string> expected{brl::Cp932ToUtf8(std::string(brl::kDefaultProjectName))};
    for (const auto& u : unheld) {
        if (u.folder == projects)
            expected.push_back(u.onDisk);
        EXPECT_EQ(brl::test::ReadFileBytes(u.folder + "/" + u.onDisk + "/Inifile.txt"), projectIni);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onDisk, expected);
}

TEST_F(MainWindowTest, EscapeIsSwallowedAndEnterNeverCloses)
{
    ASSERT_TRUE(window->OnInitDialog());
    auto* edit = new QLineEdit(window->Client());
    new QVBoxLayout(window->Client());
    window->Client()->layout()->addWidget(edit);
    int returns = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returns; });
    std::vector<int> translated;
    window->Router().SetShortcutTranslator([&](int key, bool, bool, bool) {
        translated.push_back(key);
        return 0;
    });
    ShowActive(*window);
    edit->setFocus();
    QApplication::processEvents();

    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_FALSE(window->HasEnded());
    EXPECT_TRUE(window->isVisible());
    // Escape never reached the translation; Enter was translated once (not again while
    // it climbed to the parents) and went on to the focused control.
    EXPECT_EQ(translated, (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
    EXPECT_EQ(returns, 2);
}

TEST_F(MainWindowTest, ShortcutsBecomePostedCommands)
{
    ASSERT_TRUE(window->OnInitDialog());
    // The send button of the control table: commands are found through the window's controls.
    QWidget* button = window->GetControl(6153);
    ASSERT_NE(button, nullptr);
    window->Router().SetShortcutTranslator([&](int key, bool alt, bool ctrl, bool shift) {
        return key == Qt::Key_X && alt && !ctrl && !shift ? window->Router().PostCommandIfEnabled(6153) : 0;
    });
    int sends = 0;
    window->Router().SetCommandHandler(6153, [&](int id) {
        EXPECT_EQ(id, 6153);
        ++sends;
    });
    ShowActive(*window);
    ASSERT_TRUE(CCommandRouter::IsControlUsable(button));

    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(sends, 0);   // queued, not run inside the key handling
    QApplication::processEvents();
    EXPECT_EQ(sends, 1);

    // The send button disabled (a send runs): nothing is posted, the key goes on.
    button->setEnabled(false);
    QTest::keyClick(brl::test::KeyTarget(*window), Qt::Key_X, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(sends, 1);
}

TEST_F(MainWindowTest, CommandsOfUnusableControlsAreDropped)
{
    ASSERT_TRUE(window->OnInitDialog());
    auto* button = new QPushButton(window->Client());
    window->Router().SetControlLookup([&](int id) -> QWidget* { return id == 6027 ? button : nullptr; });
    int runs = 0;
    window->Router().SetCommandHandler(6027, [&](int) { ++runs; });
    window->Router().SetCommandHandler(6534, [&](int) { ++runs; });
    window->show();

    struct Case {
        const char* what;
        bool visible, enabled;
        int width;
        int posted;
    };
    const Case cases[] = {
        {"usable", true, true, 40, 1},
        {"hidden", false, true, 40, 0},
        {"disabled", true, false, 40, 0},
        {"zero width", true, true, 0, 0},
    };
    for (const Case& c : cases) {
        button->setGeometry(0, 0, c.width, 20);
        button->setVisible(c.visible);
        button->setEnabled(c.enabled);
        runs = 0;
        EXPECT_EQ(window->Router().PostCommandIfEnabled(6027), c.posted) << c.what;
        QApplication::processEvents();
        EXPECT_EQ(runs, c.posted) << c.what;
    }
    // An id without a control is always posted; one without a handler is dropped quietly.
    runs = 0;
    EXPECT_EQ(window->Router().PostCommandIfEnabled(6534), 1);
    EXPECT_EQ(window->Router().PostCommandIfEnabled(1262), 1);
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(window->Router().DispatchCommand(1262));
}

TEST_F(MainWindowTest, OneTableServesSingleIdsAndRanges)
{
    std::vector<int> seen;
    window->Router().SetCommandRange(63000, 63049, [&](int id) { seen.push_back(id); });
    window->Router().SetCommandHandler(63010, [&](int id) { seen.push_back(-id); });
    for (int id : {62999, 63000, 63010, 63049, 63050})
        window->Router().DispatchCommand(id);
    EXPECT_EQ(seen, (std::vector<int>{63000, -63010, 63049}));
}

TEST_F(MainWindowTest, PrivateMessagesAreQueuedFromAnyThread)
{
    ASSERT_TRUE(window->OnInitDialog());
    std::vector<std::pair<std::intptr_t, std::intptr_t>> got;
    std::vector<bool> onUiThread;
    window->Router().SetMessageHandler(brl::kMsgDeferredAction, [&](std::intptr_t w, std::intptr_t l) {
        // The window's own list loads post codes of their own meanwhile.
        if (w != 10 && w != 3)
            return;
        got.emplace_back(w, l);
        onUiThread.push_back(QThread::currentThread() == window->thread());
    });
    window->Router().PostMessage(brl::kMsgDeferredAction, 10, 2);
    EXPECT_TRUE(got.empty());
    QApplication::processEvents();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(std::intptr_t(10), std::intptr_t(2)));

    // A worker posts through the state, and waits for a blocking call on the UI thread.
    brl::MainState& state = window->State();
    std::atomic<bool> blockingRanOnUi{false};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        state.m_postMessage(brl::kMsgDeferredAction, 3, 0);
        state.m_callOnUiThread([&] { blockingRanOnUi = QThread::currentThread() == window->thread(); });
        workerDone = true;
    });
    EXPECT_TRUE(WaitFor([&] { return workerDone.load(); }));
    worker.join();
    QApplication::processEvents();
    EXPECT_TRUE(blockingRanOnUi);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, 3);
    EXPECT_TRUE(onUiThread[1]);

    // From the UI thread itself the blocking call runs at once instead of waiting forever.
    bool ran = false;
    state.m_callOnUiThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(MainWindowTest, CloseWaitsForListLoadersThroughTimer10)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    brl::AddressListModel& list = window->State().m_slotLists[2];
    list.LoadState = brl::kLoadRunning;
    window->close();
    EXPECT_FALSE(window->HasEnded());
    EXPECT_EQ(list.LoadState.load(), brl::kLoadStopRequested);
    EXPECT_TRUE(window->IsTimerActive(brl::kTimerCloseRetry));

    // Each close attempt asks first about a waiting timed send: the count tells the retries.
    int attempts = 0;
    brl::MainHooks& hooks = window->State().m_hooks;
    hooks.isReservationPending = [&attempts, pending = hooks.isReservationPending] {
        ++attempts;
        return pending && pending();
    };
    // A retry while the loader still runs stays open and tries again.
    ASSERT_TRUE(WaitFor([&] { return attempts >= 1; }));
    EXPECT_FALSE(window->HasEnded());
    EXPECT_TRUE(window->IsTimerActive(brl::kTimerCloseRetry));

    // The loader notices the stop and ends; the retry then closes by itself.
    list.LoadState = brl::kLoadIdle;
    EXPECT_TRUE(WaitFor([&] { return window->HasEnded(); }));
    EXPECT_FALSE(brl::test::AnyRunMarker());
}

TEST_F(MainWindowTest, CloseDuringASendOnlyRequestsTheStop)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    window->State().m_sendState = brl::kSendRunning;
    window->close();
    EXPECT_FALSE(window->HasEnded());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->State().m_sendState.load(), brl::kSendStopRequested);
    window->State().m_sendState = brl::kSendIdle;
    window->Router().DispatchCommand(brl::kCmdCancel);
    EXPECT_TRUE(window->HasEnded());
}

TEST_F(MainWindowTest, Timer1MarksTheShownMailReadOnce)
{
    ASSERT_TRUE(window->OnInitDialog());
    std::vector<int> marked;
    window->State().m_hooks.markShownMailRead = [&](int listId) { marked.push_back(listId); };
    window->State().m_viewMode = 1;
    window->SetTimer(brl::kTimerMarkRead, 10);
    ASSERT_TRUE(WaitFor([&] { return !marked.empty(); }));
    EXPECT_EQ(marked, (std::vector<int>{1030}));
    // Stopped when it fired: it cannot mark a second time.
    EXPECT_FALSE(window->IsTimerActive(brl::kTimerMarkRead));

    // A project view's address list is never marked: the timer fires and stops all the same.
    window->State().m_viewMode = 10;
    window->SetTimer(brl::kTimerMarkRead, 10);
    ASSERT_TRUE(WaitFor([&] { return !window->IsTimerActive(brl::kTimerMarkRead); }));
    EXPECT_EQ(marked.size(), 1u);
}

TEST_F(MainWindowTest, WebSearchTimersGoToTheWebSearch)
{
    ASSERT_TRUE(window->OnInitDialog());
    std::vector<int> ids;
    window->State().m_hooks.webSearchTimer = [&](int id) {
        ids.push_back(id);
        window->KillTimer(id);
    };
    window->SetTimer(40, 5);
    EXPECT_TRUE(WaitFor([&] { return !ids.empty(); }));
    EXPECT_EQ(ids, (std::vector<int>{40}));
}

TEST_F(MainWindowTest, CancelledStartUpPasswordEndsTheProgram)
{
    // A first run leaves settings with the start-up password switched on.
    {
        auto state = brl::test::StartWithoutWindow();
        state->m_settings.m_bpFlag |= 0x20;
        state->m_settings.m_maxDsp = "secret";
        brl::CleanUpAtExit(*state);
    }
    std::string before;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(DataFolder(), "Ini.txt"), before));

    std::string asked;
    window->SetStartupLogin([&](const std::string& expected) {
        asked = expected;
        return false;
    });
    bool ended = false;
    window->SetEndedCallback([&] { ended = true; });
    EXPECT_FALSE(window->OnInitDialog());
    EXPECT_EQ(asked, "secret");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(window->HasEnded());
    EXPECT_FALSE(brl::test::AnyRunMarker());
    std::string after;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(DataFolder(), "Ini.txt"), after));
    EXPECT_EQ(after, before);   // nothing saved from a start that never finished
}

TEST_F(MainWindowTest, GivenStartUpPasswordGoesOn)
{
    {
        auto state = brl::test::StartWithoutWindow();
        state->m_settings.m_bpFlag |= 0x20;
        state->m_settings.m_maxDsp = "secret";
        brl::CleanUpAtExit(*state);
    }
    window->SetStartupLogin([](const std::string& expected) { return expected == "secret"; });
    EXPECT_TRUE(window->OnInitDialog());
    EXPECT_FALSE(window->HasEnded());
    EXPECT_EQ(window->State().m_startingUp, 0);
}

TEST_F(MainWindowTest, SecondStartBringsTheWindowForward)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->showMinimized();
    QApplication::processEvents();
    window->OnSecondStart("mailto:someone@example.com");
    EXPECT_EQ(window->State().m_commandLine, "mailto:someone@example.com");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    QApplication::processEvents();   // 1262 and 0x406 have no handler: dropped
    EXPECT_FALSE(window->HasEnded());
}

TEST_F(MainWindowTest, SettingsOfAnotherVersionOpenTheVersionUpPage)
{
    ASSERT_TRUE(brl::CreateDirectories(DataFolder()));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(DataFolder(), "Ini.txt"), "Ver=1.16\r\nFirstStart=3\r\n"));
    std::vector<std::string> opened;
    const brl::HelpPageOpener previous = brl::SetHelpPageOpener([&](const std::string& path) { opened.push_back(path); });
    ASSERT_TRUE(window->OnInitDialog());
    brl::SetHelpPageOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ends_with("help/verup.htm")) << opened[0];
    EXPECT_TRUE(capture.messages.empty());

    // The same version again opens nothing.
    window->show();
    window->close();
    window.reset();
    opened.clear();
    brl::SetHelpPageOpener([&](const std::string& path) { opened.push_back(path); });
    window = std::make_unique<CMain>();
    ASSERT_TRUE(window->OnInitDialog());
    brl::SetHelpPageOpener(previous);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, SessionEndSavesWithoutClosing)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->State().m_settings.m_interval = 23;
    window->OnQueryEndSession();
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "Interval"), "23");
    EXPECT_FALSE(brl::test::AnyRunMarker());
    EXPECT_FALSE(window->HasEnded());
}

TEST(MessageBoxes, FlagsGiveIconsAndButtons)
{
    struct Case {
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {brl::MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok},
        {brl::MB_OKCANCEL | brl::MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel},
        {brl::MB_OKCANCEL | brl::MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
        {brl::MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok},
        {brl::MB_ICONSTOP, QMessageBox::Critical, QMessageBox::Ok},
        {brl::MB_YESNO | brl::MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        {brl::MB_YESNOCANCEL, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        brl::SetUpMessageBox(box, "送信が完了しました。"_sj, brl::kMessageCaption, c.flags);
        EXPECT_EQ(box.icon(), c.icon) << c.flags;
        EXPECT_EQ(box.standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box.windowTitle(), QStringLiteral(u"Brelvane Mailer"));
        EXPECT_EQ(box.text(), QStringLiteral(u"送信が完了しました。"));
    }
    QMessageBox box;
    brl::SetUpMessageBox(box, "x", brl::kMessageCaption, brl::MB_OKCANCEL);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral(u"キャンセル"));
    // A short text still leaves the title bar room for the whole title.
    box.show();
    EXPECT_GT(box.width(), box.fontMetrics().horizontalAdvance(box.windowTitle()) + 100);
    box.hide();
    EXPECT_EQ(brl::MessageResultOf(QMessageBox::Ok), brl::IDOK);
    EXPECT_EQ(brl::MessageResultOf(QMessageBox::Cancel), brl::IDCANCEL);
    EXPECT_EQ(brl::MessageResultOf(QMessageBox::Yes), brl::IDYES);
    EXPECT_EQ(brl::MessageResultOf(QMessageBox::No), brl::IDNO);
}

// A text too tall for the screen (a list load naming hundreds of file lines) scrolls inside
// the box: the box stays on the screen with its button, and the whole text is there to read.
TEST(MessageBoxes, ATextTallerThanTheScreenScrollsInsideTheBox)
{
    std::string lines;
    for (int i = 1; i <= 800; ++i)
        lines += (lines.empty() ? "" : ", ") + std::to_string(i * 127);
    const std::string text = lines + " 行目にバイナリデータが含まれているため読み飛ばしました。"_sj;
    QMessageBox box;
    brl::SetUpMessageBox(box, text, brl::kMessageCaption, brl::MB_ICONINFORMATION);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_LE(box.frameGeometry().height(), box.screen()->availableGeometry().height());
    QPlainTextEdit* field = box.findChild<QPlainTextEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->toPlainText(), brl::ToQString(text));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->isVisible());
    box.hide();

    // A short text stays in the box's own label.
    QMessageBox small;
    brl::SetUpMessageBox(small, "送信が完了しました。"_sj, brl::kMessageCaption, brl::MB_ICONINFORMATION);
    EXPECT_EQ(small.findChild<QPlainTextEdit*>(), nullptr);
}

TEST(MessageBoxes, AWorkerWaitsForTheBoxShownOnTheUiThread)
{
    const brl::MessageHandler previous = brl::SetMessageHandler({});
    brl::InstallMessageBoxHandler();
    std::atomic<int> answer{0};
    // The box runs its own loop on the UI thread: a timer inside that loop answers it.
    QString shownText;
    bool shownOnUiThread = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            shownOnUiThread = box->thread() == QApplication::instance()->thread()
                && QThread::currentThread() == QApplication::instance()->thread();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    answerer.start(20);
    std::thread worker([&] { answer = brl::ShowMessage("送信をキャンセルしました。"_sj, brl::MB_OKCANCEL); });
    EXPECT_TRUE(WaitFor([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), brl::IDCANCEL);
    EXPECT_EQ(shownText, QStringLiteral(u"送信をキャンセルしました。"));
    EXPECT_TRUE(shownOnUiThread);
    brl::SetMessageHandler(previous);
}

TEST(CommandLineCopy, QuotesAreLeftOut)
{
    EXPECT_EQ(brl::MakeCommandLineCopy({}), "");
    EXPECT_EQ(brl::MakeCommandLineCopy({"mailto:a@example.com"}), "mailto:a@example.com");
    EXPECT_EQ(brl::MakeCommandLineCopy({"\"C:/a b\"", "x\"y"}), "C:/a b xy");
    EXPECT_EQ(CToviApp::MenuDrawModeForTone(2), 11);
    EXPECT_EQ(CToviApp::MenuDrawModeForTone(0), 2);
}

// Qt's own texts are Japanese once the program's start loads Qt's translations: a text field's
// context menu, and the file dialogs with the titles their commands give them.
TEST_F(MainWindowTest, QtsOwnTextsAndDialogTitlesAreJapanese)
{
    const std::vector<QTranslator*> translators = brl::InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_FALSE(translators.empty());
    struct Uninstall {
        const std::vector<QTranslator*>& t;
        ~Uninstall()
        {
            for (QTranslator* x : t)
                QCoreApplication::removeTranslator(x);
        }
    } uninstall{translators};
    const QStringList english = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All", "Look in:",
                                 "File name:", "Files of type:", "Name", "Size", "Type", "Date Modified", "&Open",
                                 "&Save", "Open", "Save", "Choose", "Cancel", "Save As"};
    auto isEnglish = [&](QString text) {
        text.remove(QLatin1Char('&'));
        for (const QString& e : english)
            if (text.compare(QString(e).remove(QLatin1Char('&')), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    int entries = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        ++entries;
        EXPECT_FALSE(isEnglish(a->text())) << a->text().toStdString();
    }
    EXPECT_GE(entries, 6);

    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    // Each file dialog the commands open: its title and every text of Qt's own widgets.
    auto inspect = [&](int command, const QString& title) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), title);
            for (QLabel* l : dialog->findChildren<QLabel*>())
                EXPECT_FALSE(isEnglish(l->text())) << l->text().toStdString();
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                EXPECT_FALSE(isEnglish(b->text())) << b->text().toStdString();
            for (QHeaderView* h : dialog->findChildren<QHeaderView*>())
                for (int c = 0; c < h->count(); ++c) {
                    const QString header = h->model()->headerData(c, Qt::Horizontal).toString();
                    EXPECT_FALSE(isEnglish(header)) << header.toStdString();
                }
            dialog->reject();
        });
        poll.start(50);
        window->Router().DispatchCommand(command);
        poll.stop();
        EXPECT_TRUE(seen) << command;
    };
    inspect(brl::kCmdSaveListAs, QStringLiteral(u"名簿の名前を付けて保存"));
    inspect(brl::kCmdSetProjectIcon, QStringLiteral(u"プロジェクトアイコンの設定"));
}

} // namespace
