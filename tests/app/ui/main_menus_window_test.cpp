// The menus and keys of the running main window: the menu bar's popups with their greying,
// the folder tree's menu, the key table, the Edit commands and the help pages F1 opens.
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/cond_dialog.h"
#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_palettes.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/main_window_send.h"
#include "app/ui/nt_check.h"
#include "app/ui/project_tools.h"
#include "app/ui/reservation_dialogs.h"
#include "app/ui/settings_dialog.h"
#include "compose/ui/cond_test_dlg.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/emoji_pallet.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "core/file_helpers.h"
#include "core/help_pages.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "project/project_commands.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/popup_menu.h"
#include "tests/support/page_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace brl;

class MainMenusWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        CNewMenu::InitGlobals();
        StartShown();
        m_previousOpener = SetHelpPageOpener([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override
    {
        SetHelpPageOpener(m_previousOpener);
        SetUrlOpener({});
        window->State().m_sendState = kSendIdle;
        window.reset();
        CNewMenu::ReleaseGlobals();
    }

    QMenu* Popup(int index) { return window->menuBar()->actions()[index]->menu(); }

    // Every message caught, a line each, for a failure to print.
    std::string Said() const
    {
        std::string said;
        for (const auto& m : capture.messages)
            said += Cp932ToUtf8(m.text) + "\n";
        return said;
    }

    // Opens a popup of the menu bar and gives each item's id its enabled state.
    std::map<int, bool> OpenPopup(int index)
    {
        QMenu* menu = Popup(index);
        window->menuBar()->setActiveAction(menu->menuAction());
        EXPECT_TRUE(menu->isVisible());
        std::map<int, bool> states;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                states[a->data().toInt()] = a->isEnabled();
        menu->hide();
        window->menuBar()->setActiveAction(nullptr);
        return states;
    }
    QString Text(int index, int id)
    {
        for (QAction* a : Popup(index)->actions())
            if (a->data().toInt() == id)
                return a->text();
        return {};
    }
    // Records the runs of a command instead of its handler.
    int& Record(int id)
    {
        int& count = runs[id];
        window->Router().SetCommandHandler(id, [&count](int) { ++count; });
        return count;
    }

    std::vector<std::string> opened;
    std::map<int, int> runs;
    HelpPageOpener m_previousOpener;
};

TEST_F(MainMenusWindowTest, MenuBarPopupsGreyTheirItemsByTheWindowsState)
{
    const QStringList titles = {u"ﾌｧｲﾙ(&F)　"_qs, u"編集(&E)　"_qs, u"表示(&V)　"_qs, u"操作(&O)　"_qs, u"ﾂ-ﾙ(&T)　"_qs, u"ﾍﾙﾌﾟ(&H)　"_qs};
    ASSERT_GE(window->menuBar()->actions().size(), titles.size());
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(window->menuBar()->actions()[i]->text(), titles[i]);
    EXPECT_EQ(Text(kPopupEdit, 32779), u"元に戻す(&U)\tCtrl+Z"_qs);
    EXPECT_TRUE(Popup(kPopupEdit)->actions()[0]->shortcut().isEmpty());
    // Kind 4 reads Windows Mail: both imports stay, named after it.
    EXPECT_EQ(Text(kPopupTools, 32930), u"Windows メールの署名をインポート(&S)..."_qs);
    EXPECT_EQ(Text(kPopupTools, 32943), u"Windows メールのサーバー設定をインポート(&V)..."_qs);

    // Idle: the exit and the new project are open, stopping the send is grey.
    std::map<int, bool> file = OpenPopup(kPopupFile);
    EXPECT_TRUE(file[2]);
    EXPECT_TRUE(file[6528]);
    EXPECT_FALSE(OpenPopup(kPopupOperation)[6157]);
    EXPECT_FALSE(OpenPopup(kPopupTools)[33052]);   // one named project only

    // A read-only edit with a selection: copy and select-all only.
    auto* search = qobject_cast<QLineEdit*>(window->GetControl(1110));
    ASSERT_NE(search, nullptr);
    search->setEnabled(true);
    search->setText(u"abc"_qs);
    search->setReadOnly(true);
    search->setFocus();
    search->selectAll();
    ASSERT_EQ(QApplication::focusWidget(), search);
    std::map<int, bool> edit = OpenPopup(kPopupEdit);
    EXPECT_TRUE(edit[32778]);
    EXPECT_TRUE(edit[32783]);
    EXPECT_FALSE(edit[32780]);
    EXPECT_FALSE(edit[32781]);
    EXPECT_FALSE(edit[32782]);
    search->deselect();
    EXPECT_FALSE(OpenPopup(kPopupEdit)[32778]);

    // While a send runs only stopping it and leaving stay open.
    window->State().m_sendState = kSendRunning;
    for (int popup = 0; popup < kMenuPopupCount; ++popup)
        for (const auto& [id, on] : OpenPopup(popup))
            EXPECT_EQ(on, id == 2 || id == 6157) << popup << " " << id;
}

TEST_F(MainMenusWindowTest, EditMenuCommandsActOnTheFocusedEdit)
{
    auto* search = qobject_cast<QLineEdit*>(window->GetControl(1110));
    ASSERT_NE(search, nullptr);
    search->setEnabled(true);
    search->setText(u"宛先"_qs);
    search->setFocus();
    search->deselect();
    window->Router().DispatchCommand(32783);
    EXPECT_EQ(search->selectedText(), u"宛先"_qs);
    window->Router().DispatchCommand(32782);
    EXPECT_EQ(search->text(), QString());
    window->Router().DispatchCommand(32779);
    EXPECT_EQ(search->text(), u"宛先"_qs);
}

TEST_F(MainMenusWindowTest, FolderTreeMenuOfAProjectRow)
{
    CTreeListCtrl* tree = window->Lists().FolderTree();
    int row = -1;
    for (int r = 0; r < tree->GetItemCount(); ++r)
        if (tree->GetItemInt(r, 2) == 21000)
            row = r;
    ASSERT_GE(row, 0);
    std::vector<std::pair<int, bool>> items;
    int& icon = Record(kCmdSetProjectIcon);
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr);
        for (QAction* a : open->actions())
            items.emplace_back(a->isSeparator() ? 0 : a->data().toInt(), a->isEnabled());
        for (QAction* a : open->actions())
            if (a->data().toInt() == kCmdSetProjectIcon) {
                open->setActiveAction(a);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(open, &press);
            }
    });
    EXPECT_EQ(window->ShowFolderTreeMenu(21000, row, 21000, 0, tree->mapToGlobal(QPoint(5, 5))), 1);
    EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{
                         {1612, true}, {6530, true}, {6533, true}, {0, true}, {1616, true}}));
    EXPECT_EQ(icon, 1);
    EXPECT_EQ(window->Menus().TargetListId(), 21000);
    EXPECT_EQ(window->Menus().TargetRow(), row);
    // Nothing on the projects root.
    EXPECT_EQ(window->ShowFolderTreeMenu(40000, 0, 40000, 0, QPoint()), 0);
}

// A right-click selects the row under the pointer and opens that row's menu, whichever row
// was selected before; a menu closed without a choice gives the selection back.
TEST_F(MainMenusWindowTest, RightClickOpensTheMenuOfTheClickedRowWhileAnotherIsSelected)
{
    MainState& state = window->State();
    const std::string secondFolder = JoinPath(state.m_paths.m_projectFolder, "第二案件"_sj);
    ASSERT_NE(window->Lists().CreateProject({}, secondFolder, {}, {}), nullptr);
    // A new project's list is read at once; a busy machine may still be reading it.
    ASSERT_TRUE(test::WaitForListsShown(*window));
    CTreeListCtrl* tree = window->Lists().FolderTree();
    auto rowOf = [&](int id) {
        for (int r = 0; r < tree->GetItemCount(); ++r)
            if (tree->GetItemInt(r, kTreeColId) == id)
                return r;
        return -1;
    };
    const int first = rowOf(21000);
    ASSERT_GE(first, 0);
    ASSERT_GE(rowOf(21001), 0);
    tree->SelectRow(first);
    window->Lists().OnFolderTreeSelect(first);
    ASSERT_EQ(window->Views().GetCurrentListId(), 21000);

    auto rightClick = [&](int row, int choose) {
        return test::RightClickMenu(tree, tree->visualItemRect(tree->topLevelItem(row)).center(), choose);
    };

    const std::map<int, std::vector<int>> menus = {
        {40000, {-1}},
        {40801, {kCmdNewProject, 0, kCmdFolderProperties}},
        {21001, {kCmdCustomizeFolder, kCmdDeleteProject, kCmdSetProjectIcon, 0, kCmdFolderProperties}},
        {6532, {kCmdFolderProperties}},
        {40806, {kCmdFolderProperties}},
    };
    for (const auto& [id, expected] : menus) {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id;
        EXPECT_EQ(rightClick(row, 0), expected) << id;
        EXPECT_EQ(tree->GetSelectedRow(), first) << id;
        EXPECT_EQ(window->Views().GetCurrentListId(), 21000) << id;
    }

    // Deleting from the other project's menu deletes that project, not the one selected.
    const std::string firstFolder = state.m_listSlots.FindListSlot(21000)->m_folderPath;
    capture.messages.clear();
    rightClick(rowOf(21001), kCmdDeleteProject);
    const std::string said = Said();
    ASSERT_EQ(capture.messages.size(), 1u) << said;
    EXPECT_EQ(capture.messages[0].text, DeleteProjectQuestion("第二案件"_sj)) << said;
    ASSERT_TRUE(test::WaitFor([&] { return state.m_listSlots.CountUsedSlots() == 1; }));
    ASSERT_NE(state.m_listSlots.FindListSlot(21000), nullptr);
    EXPECT_EQ(state.m_listSlots.FindListSlot(21000)->m_folderPath, firstFolder);
    EXPECT_TRUE(IsDirectory(firstFolder));
    EXPECT_FALSE(IsDirectory(secondFolder));
}

// A project whose list is still being read (a new project's is read at once) is deleted when
// the user confirms: the read is stopped and the project goes once the reader has ended.
TEST_F(MainMenusWindowTest, AProjectWhoseListIsBeingReadIsDeletedOnceTheReadHasStopped)
{
    MainState& state = window->State();
    ASSERT_TRUE(test::WaitForListsShown(*window));
    // A long list: reading it outlasts the steps of a command on any machine.
    const std::string list = JoinPath(state.m_paths.m_dataFolder, "第二案件.csv"_sj);
    std::string rows;
    for (int r = 0; r < 100000; ++r)
        rows += "name" + std::to_string(r) + ",user" + std::to_string(r) + "@example.jp\r\n";
    ASSERT_TRUE(WriteFileAtomic(list, rows));
    const std::string folder = JoinPath(state.m_paths.m_projectFolder, "第二案件"_sj);
    ASSERT_NE(window->Lists().CreateProject({}, folder, list, {}), nullptr);

    capture.messages.clear();
    window->Lists().SetContextListId(21001);
    window->Router().DispatchCommand(kCmdDeleteProject);
    const std::string said = Said();
    ASSERT_EQ(capture.messages.size(), 1u) << said;
    EXPECT_EQ(capture.messages[0].text, DeleteProjectQuestion("第二案件"_sj)) << said;
    ASSERT_TRUE(test::WaitFor([&] { return state.m_listSlots.CountUsedSlots() == 1; }));
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_FALSE(IsDirectory(folder));
    EXPECT_TRUE(FileExists(list));
    ASSERT_NE(state.m_listSlots.FindListSlot(21000), nullptr);
    EXPECT_TRUE(IsDirectory(state.m_listSlots.FindListSlot(21000)->m_folderPath));
}

TEST_F(MainMenusWindowTest, TwoTrashRowsGetTheShortMenuWithTheOwnerDrawnMarks)
{
    auto* trash = qobject_cast<CColorList*>(window->GetControl(1030));
    ASSERT_NE(trash, nullptr);
    trash->AppendRow({"", "a"}, 0);
    trash->AppendRow({"", "b"}, 0);
    trash->SetRowSelected(0, true);
    trash->SetRowSelected(1, true);

    std::vector<QString> texts;
    QColor selectedFill, symbolOnIt;
    QString symbol;
    QSize markSize;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr);
        QMenu* marks = nullptr;
        for (QAction* a : open->actions()) {
            texts.push_back(a->text());
            if (a->menu())
                marks = a->menu();
        }
        ASSERT_NE(marks, nullptr);
        marks->popup(open->mapToGlobal(QPoint(open->width(), 0)));
        QAction* star = marks->actions()[0];
        symbol = star->text();
        marks->setActiveAction(star);
        const QRect r = marks->actionGeometry(star);
        markSize = r.size();
        const QImage shot = marks->grab().toImage();
        selectedFill = shot.pixelColor(r.left() + 2, r.top() + 2);
        // The white symbol sits right of the item's middle.
        for (int y = r.top() + 3; y < r.bottom(); ++y)
            for (int x = r.left() + 15; x < r.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(Qt::white))
                    symbolOnIt = Qt::white;
        marks->hide();
        open->hide();
    });
    window->ShowMailItemMenu(1030, trash->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(texts, (std::vector<QString>{u"このアイテムを完全削除する(&P)"_qs, u"このアイテムを戻す(&R)"_qs,
                                           u"このメールをマークする"_qs, u"このアイテムのマークを消す(&M)"_qs}));
    EXPECT_EQ(symbol, u"★"_qs);
    EXPECT_EQ(markSize, QSize(30, 20));
    EXPECT_EQ(selectedFill, QColor(255, 132, 0));
    EXPECT_EQ(symbolOnIt, QColor(Qt::white));
}

TEST_F(MainMenusWindowTest, KeysOfTheTableReachTheirCommandsAndPages)
{
    window->activateWindow();
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->Layout().MainTab(), kTabBody);
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->Layout().MainTab(), kTabAddressList);

    // Ctrl+A on the body tab is the editor's own select-all.
    window->Layout().SelectMainTab(kTabBody);
    auto* body = qobject_cast<CEditEdit*>(window->GetControl(kBodyEditorId));
    ASSERT_NE(body, nullptr);
    body->setPlainText(u"本文です"_qs);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(body->textCursor().selectedText(), u"本文です"_qs);

    // Alt+X with the send button disabled posts nothing.
    int& started = Record(6153);
    window->GetControl(6153)->setEnabled(false);
    EXPECT_EQ(window->TranslateShortcut(Qt::Key_X, true, false, false), 0);
    window->GetControl(6153)->setEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(started, 0);
}

// The page keys of the project view: Ctrl+Shift+1-5 choose the related-information page,
// Ctrl+F1-F4 on the body tab the body's edit page.
TEST_F(MainMenusWindowTest, PageKeysReachEveryPage)
{
    auto* info = qobject_cast<CXPTabCtrl*>(window->GetControl(6531));
    auto* modes = qobject_cast<CXPTabCtrl*>(window->GetControl(6037));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(modes, nullptr);
    window->activateWindow();
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
    for (int page : {4, 0, 4, 2}) {
        QTest::keyClick(test::KeyTarget(*window), digits[page], Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(window->Layout().InfoPage(), page);
        EXPECT_EQ(info->GetCurSel(), page);
    }
    // A text body has three pages, typed into or not.
    window->Layout().SelectMainTab(kTabBody);
    ASSERT_EQ(modes->GetItemCount(), 3);
    auto* body = window->GetControl(kBodyEditorId);
    const Qt::Key functions[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4};
    for (int page : {2, 0, 1, 0}) {
        QTest::keyClick(test::KeyTarget(*window), functions[page], Qt::ControlModifier);
        EXPECT_EQ(modes->GetCurSel(), page);
    }
    body->setFocus();
    QTest::keyClick(body, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(modes->GetCurSel(), 2);
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(modes->GetCurSel(), 0);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(modes->GetCurSel(), 0);
}

TEST_F(MainMenusWindowTest, F1OpensTheFrameSetOfTheShownView)
{
    const char* pages[] = {"dsp_list.htm", "dsp_text.htm", "dsp_send.htm", "dsp_info.htm"};
    for (int tab = 0; tab < 4; ++tab) {
        window->Layout().SelectMainTab(tab);
        opened.clear();
        window->activateWindow();
        QTest::keyClick(test::KeyTarget(*window), Qt::Key_F1);
        ASSERT_TRUE(test::WaitFor([&] { return !opened.empty(); })) << tab;
        EXPECT_EQ(opened[0], JoinPath(GetUserHelpFolder(), "helpf.htm"));
        EXPECT_NE(test::ReadFileBytes(opened[0]).find(std::string("src=\"help/") + pages[tab] + "\" name=\"view\""),
                  std::string::npos)
            << tab;
    }
    // The Help menu's items open the start page and the key list from the user's folder.
    opened.clear();
    window->Router().DispatchCommand(kCmdHelp);
    window->Router().DispatchCommand(kCmdShortcutList);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], JoinPath(GetUserHelpFolder(), "help.htm"));
    EXPECT_EQ(opened[1], JoinPath(GetUserHelpFolder(), "help", "fnc_shortcut.htm"));
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MainMenusWindowTest, HelpFontChangeRewritesTheStylesheet)
{
    window->ChangeHelpFont([](const std::string& face) {
        EXPECT_FALSE(face.empty());
        return std::optional<std::string>("IPAGothic");
    });
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "ヘルプファイルのフォントを IPAGothic に変更しました"_sj);
    const std::string css = test::ReadFileBytes(JoinPath(GetUserHelpFolder(), "help", "fnc_style.css"));
    EXPECT_NE(css.find("font-family : \"IPAGothic\""), std::string::npos);

    // A sheet that cannot be read.
    capture.messages.clear();
    std::filesystem::remove(JoinPath(GetUserHelpFolder(), "help", "fnc_style.css"));
    window->ChangeHelpFont([](const std::string&) { return std::optional<std::string>("x"); });
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "ヘルプファイルのフォント変更ができませんでした"_sj);
}

// Clicks the link with `href` with the mouse, in the page or in its frame `frame`, once it
// stands still: a page still laid out (a window given its size late, on a busy machine) moves
// its links, and a click at the place a link had hits another. The click comes to the window
// as the desktop's clicks do, so that a window that a modal dialog blocks does not get it.
bool ClickLink(QWidget* view, const QString& frame, const QString& href)
{
    const QVariant at = test::LinkPoint(view, frame, href);
    if (!at.isValid() || test::LinkPoint(view, frame, href) != at)
        return false;
    QWidget* target = test::InputTarget(view);
    QWindow* window = view->window()->windowHandle();
    if (!window)
        return false;
    const QPoint point(qRound(at.toList()[0].toDouble()), qRound(at.toList()[1].toDouble()));
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(target->mapToGlobal(point)));
    return true;
}

// On a desktop that cannot open a web page, help shows in the program's own window: the
// frame set with its menu and page, links followed inside the help, and nothing outside it.
TEST_F(MainMenusWindowTest, HelpShowsInTheProgramsOwnWindowWhenTheDesktopCannotOpenIt)
{
    SetHelpPageOpener({});
    int launches = 0;
    SetUrlOpener([&](const QUrl&) {
        ++launches;
        return false;
    });
    window->Layout().SelectMainTab(kTabAddressList);
    window->activateWindow();
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_F1);
    ASSERT_TRUE(test::WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
    HelpWindow* help = HelpWindow::Instance();
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(help->PageFile(), JoinPath(GetUserHelpFolder(), "helpf.htm"));
    EXPECT_FALSE(test::EngineView(help->View())->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    const std::string menu = "[menu]目次"_sj;
    const std::string listPage = "プロジェクトの宛先名簿を表示します。"_sj;
    const std::string sendPage = "[view]送信タブ"_sj;
    std::string text;
    EXPECT_TRUE(test::WaitFor([&] {
        text = test::PageAndFramesText(help->View());
        return text.find(menu) != std::string::npos && text.find(listPage) != std::string::npos;
    }, test::kHangMs)) << text;

    // A link of the menu opens its page in the right frame.
    ASSERT_TRUE(test::WaitFor([&] { return ClickLink(help->View(), QStringLiteral("menu"), QStringLiteral("dsp_send.htm")); },
                              test::kHangMs));
    EXPECT_TRUE(test::WaitFor([&] {
        text = test::PageAndFramesText(help->View());
        return text.find(sendPage) != std::string::npos;
    }, test::kHangMs)) << text;

    // The start page's links lead into the help folder.
    window->Router().DispatchCommand(kCmdHelp);
    EXPECT_EQ(help->PageFile(), JoinPath(GetUserHelpFolder(), "help.htm"));
    ASSERT_TRUE(test::WaitFor([&] { return ClickLink(help->View(), QString(), QStringLiteral("help/dsp_list.htm")); },
                              test::kHangMs));
    EXPECT_TRUE(test::WaitFor([&] {
        text = test::PageAndFramesText(help->View());
        return text.find(listPage) != std::string::npos;
    }, test::kHangMs)) << text;
    EXPECT_TRUE(help->View()->url().path().endsWith(u"/help/dsp_list.htm")) << help->View()->url().toString().toStdString();
    EXPECT_TRUE(capture.messages.empty());
    SetUrlOpener({});
    help->close();
}

// Closes the help window when one is open, and waits until it is gone.
bool NoHelpWindow()
{
    if (HelpWindow* help = HelpWindow::Instance())
        help->close();
    return test::WaitFor([] { return HelpWindow::Instance() == nullptr; });
}

// The text of the help's start page, which the link at the foot of every page leads to.
const std::string kStartPageText = "画面ごとの説明は、その画面で F1 キーを押すと表示されます。"_sj;

// Help opened with the help button of a dialog, on a desktop that cannot open it, shows in
// the program's window in front of the dialog and takes the user's clicks while the dialog
// stays open: a link of the shown page leads on. Closing the dialog leaves the help open.
TEST_F(MainMenusWindowTest, HelpFromEveryDialogsHelpButtonIsUsableWhileTheDialogStaysOpen)
{
    SetHelpPageOpener({});
    SetUrlOpener([](const QUrl&) { return false; });
    ASSERT_TRUE(NoHelpWindow());
    const struct {
        const char* name;
        int command;
        int helpId;
        std::string page;     // the file the help window shows
        const char* frame;    // the frame holding the page's link, none for a page of its own
        bool modal;
    } cases[] = {
        {"設定", kCmdSettings, CSetupDlg::kIdHelp, JoinPath(GetUserHelpFolder(), "helpf.htm"), "view", true},
        {"ﾀｲﾏｰ送信の予約", kCmdTimerReservation, CNewTimer::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_timer.htm"), "", true},
        {"送信予約の操作", kCmdReserveSend, CJob::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_yoyaku.htm"), "", true},
        {"名簿の条件", kCmdListConditions, CLTCond::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_lcond.htm"), "", true},
        {"キーワード", kCmdListKeywords, CKeyword::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_keyword.htm"), "", true},
        {"プロジェクト作成ウィザード", kCmdProjectWizard, 1167, JoinPath(GetUserHelpFolder(), "help", "fnc_wizard.htm"), "", true},
        {"本文の条件", kCmdConditionAnalysis, CCondTestDlg::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_tcond.htm"), "", false},
        {"絵文字", kCmdEmojiPalette, CEmoji::kIdHelp, JoinPath(GetUserHelpFolder(), "help", "fnc_emoji.htm"), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NoHelpWindow());
        bool exercised = false;
        QPointer<QWidget> seen;
        const auto exercise = [&](QWidget* dialog) {
            seen = dialog;
            QWidget* button = dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(c.helpId));
            if (!button)
                button = FindControlById(dialog, c.helpId);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(test::WaitFor([&] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
            HelpWindow* help = HelpWindow::Instance();
            EXPECT_EQ(help->PageFile(), c.page);
            EXPECT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == help; }))
                << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
            // The click reaches the page while the dialog is still there.
            ASSERT_TRUE(test::WaitFor([&] {
                return ClickLink(help->View(), QString::fromLatin1(c.frame), QStringLiteral("../help.htm"));
            }, test::kHangMs));
            std::string text;
            EXPECT_TRUE(test::WaitFor([&] {
                text = test::PageAndFramesText(help->View());
                return text.find(kStartPageText) != std::string::npos;
            }, test::kHangMs)) << text;
            EXPECT_TRUE(dialog->isVisible());
            exercised = true;
            if (auto* modal = qobject_cast<QDialog*>(dialog); c.modal && modal)
                modal->reject();
        };
        if (c.modal) {
            QTimer::singleShot(0, window.get(), [&] {
                ASSERT_TRUE(test::WaitFor([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }));
                exercise(QApplication::activeModalWidget());
            });
            window->Router().DispatchCommand(c.command);
        } else {
            window->Router().DispatchCommand(c.command);
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w) && w->isVisible() && w != window.get())
                    dialog = w;
            ASSERT_NE(dialog, nullptr);
            exercise(dialog);
            dialog->close();
        }
        EXPECT_TRUE(exercised);
        // The help outlives the dialog it was opened from.
        ASSERT_TRUE(HelpWindow::Instance());
        EXPECT_TRUE(HelpWindow::Instance()->isVisible());
        EXPECT_EQ(HelpWindow::Instance()->parentWidget(), nullptr);
        if (seen)
            seen->close();
    }
    EXPECT_TRUE(capture.messages.empty()) << Said();
    SetUrlOpener({});
    ASSERT_TRUE(NoHelpWindow());
}

// The help window goes back with Alt+Left or BackSpace and forward with Alt+Right, as a
// browser does.
TEST_F(MainMenusWindowTest, TheHelpWindowGoesBackAndForwardWithABrowsersKeys)
{
    SetHelpPageOpener({});
    SetUrlOpener([](const QUrl&) { return false; });
    ASSERT_TRUE(NoHelpWindow());
    window->Router().DispatchCommand(kCmdHelp);
    ASSERT_TRUE(test::WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
    HelpWindow* help = HelpWindow::Instance();
    const auto shows = [&](const char* file) {
        return test::WaitFor([&] { return help->View()->url().path().endsWith(QLatin1String(file)); }, test::kHangMs);
    };
    ASSERT_TRUE(shows("/help.htm"));
    ASSERT_TRUE(test::WaitFor([&] { return ClickLink(help->View(), QString(), QStringLiteral("help/dsp_list.htm")); },
                              test::kHangMs));
    ASSERT_TRUE(shows("/dsp_list.htm"));
    QWidget* keys = test::InputTarget(help->View());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* file;
    } steps[] = {
        {Qt::Key_Left, Qt::AltModifier, "/help.htm"},
        {Qt::Key_Right, Qt::AltModifier, "/dsp_list.htm"},
        {Qt::Key_Backspace, Qt::NoModifier, "/help.htm"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(keys, step.key, step.modifiers);
        EXPECT_TRUE(shows(step.file)) << step.file << " " << help->View()->url().toString().toStdString();
    }
    SetUrlOpener({});
    ASSERT_TRUE(NoHelpWindow());
}

// The help window's size and place that the user chose last from one run of the program to
// the next: the program's end puts it in the profile, and the next start opens help there. A
// place saved on screens that are no longer there is brought onto the screen, keeping its size
// where that fits.
TEST_F(MainMenusWindowTest, TheHelpWindowComesBackWhereTheUserPutItAfterARestart)
{
    SetHelpPageOpener({});
    SetUrlOpener([](const QUrl&) { return false; });
    ASSERT_TRUE(NoHelpWindow());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto openHelp = [&]() -> HelpWindow* {
        window->Router().DispatchCommand(kCmdHelp);
        EXPECT_TRUE(test::WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
        return HelpWindow::Instance();
    };
    const auto restart = [&] {
        window->close();
        ASSERT_TRUE(window->HasEnded());
        window.reset();
        window = std::make_unique<CMain>();
        StartShown();
    };
    const auto place = [](HelpWindow* help) {
        const QRect g = help->geometry();
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    };

    // Moved and sized by the user, still open when the program ends.
    HelpWindow* help = openHelp();
    ASSERT_NE(help, nullptr);
    const QRect own(screen.left() + 30, screen.top() + 50, 500, 380);
    help->setGeometry(own);
    restart();
    EXPECT_EQ(HelpWindow::Instance(), nullptr) << "the help goes with the program";
    help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->geometry(), own) << place(help);
    ASSERT_TRUE(NoHelpWindow());

    // Places a run on other screens left behind.
    const struct {
        const char* name;
        QRect saved;
        QSize expected;   // the size it opens at; none: its frame fills the screen
    } cases[] = {
        {"right of the screen", QRect(screen.right() + 300, screen.top() + 40, 500, 380), QSize(500, 380)},
        {"below the screen", QRect(screen.left() + 40, screen.bottom() + 300, 500, 380), QSize(500, 380)},
        {"left of and above the screen", QRect(screen.left() - 2000, screen.top() - 1500, 500, 380), QSize(500, 380)},
        {"half over the right edge", QRect(screen.right() - 250, screen.top() + 40, 500, 380), QSize(500, 380)},
        {"larger than the screen", QRect(screen.left() + 10, screen.top() + 10, screen.width() + 400, screen.height() + 300),
         QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{kHelpProfileLeft, c.saved.x()}, std::pair{kHelpProfileTop, c.saved.y()},
                                         std::pair{kHelpProfileWidth, c.saved.width()},
                                         std::pair{kHelpProfileHeight, c.saved.height()}})
            ASSERT_TRUE(WriteProfileInt(kHelpProfileSection, key, value));
        restart();
        help = openHelp();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(screen.contains(help->frameGeometry())) << place(help);
        EXPECT_EQ(c.expected.isValid() ? help->size() : help->frameGeometry().size(),
                  c.expected.isValid() ? c.expected : screen.size()) << place(help);
        ASSERT_TRUE(NoHelpWindow());
    }
    EXPECT_TRUE(capture.messages.empty()) << Said();
    SetUrlOpener({});
}

// What the user did to the help window is kept for the next time, what the window system did
// to it is not: at a fractional scale it hands back a size a pixel off the one asked for, and
// a window manager shifts a window by its frame as it maps it. Help left so opens again by its
// own rules, beside the window as that window is then, not at a place kept from before.
TEST_F(MainMenusWindowTest, TheHelpWindowKeepsOnlyThePlaceTheUserGaveIt)
{
    SetHelpPageOpener({});
    SetUrlOpener([](const QUrl&) { return false; });
    ASSERT_TRUE(NoHelpWindow());
    const auto openHelp = [&]() -> HelpWindow* {
        window->Router().DispatchCommand(kCmdHelp);
        EXPECT_TRUE(test::WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
        return HelpWindow::Instance();
    };
    const auto kept = []() -> QRect {
        return QRect(GetProfileInt(kHelpProfileSection, kHelpProfileLeft, 0), GetProfileInt(kHelpProfileSection, kHelpProfileTop, 0),
                     GetProfileInt(kHelpProfileSection, kHelpProfileWidth, 0),
                     GetProfileInt(kHelpProfileSection, kHelpProfileHeight, 0));
    };
    HelpWindow* help = openHelp();
    ASSERT_NE(help, nullptr);
    const QRect own = help->geometry();
    ASSERT_TRUE(NoHelpWindow());
    ASSERT_FALSE(kept().isValid()) << "help placed itself: nothing is kept";

    const struct {
        const char* name;
        QMargins by;   // how far each edge of help moved, outwards
        bool users;
    } cases[] = {
        {"a pixel narrower", QMargins(0, 0, -1, 0), false},
        {"a pixel shorter", QMargins(0, 0, 0, -1), false},
        {"a pixel wider and taller", QMargins(0, 0, 1, 1), false},
        {"a pixel narrower at the left edge", QMargins(-1, 0, 0, 0), false},
        {"shifted by a frame", QMargins(-4, -30, 4, 30), false},
        {"sized by the user", QMargins(0, 0, -40, -30), true},
        {"made a few pixels narrower by the user", QMargins(0, 0, -5, 0), true},
        {"sized larger by the user", QMargins(60, 0, 0, 20), true},
        {"moved by the user", QMargins(150, 100, -150, -100), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {kHelpProfileLeft, kHelpProfileTop, kHelpProfileWidth, kHelpProfileHeight})
            ASSERT_TRUE(WriteProfileInt(kHelpProfileSection, key, 0));
        help = openHelp();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->geometry(), own) << "help places itself as before";
        const QRect changed = own.marginsAdded(c.by);
        help->setGeometry(changed);
        ASSERT_TRUE(test::WaitFor([&] { return help->geometry() == changed; }));
        ASSERT_TRUE(NoHelpWindow());
        EXPECT_EQ(kept(), c.users ? changed : QRect(0, 0, 0, 0));
        help = openHelp();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->geometry(), c.users ? changed : own);
        ASSERT_TRUE(NoHelpWindow());
    }
    EXPECT_TRUE(capture.messages.empty()) << Said();
    SetUrlOpener({});
}

// Only the help is shown in the help window: its folders, the user's and the installed one,
// by name and after links are resolved.
TEST_F(MainMenusWindowTest, TheHelpWindowKnowsWhatBelongsToTheHelp)
{
    const std::string user = GetUserHelpFolder();
    std::filesystem::create_directories(ToSystemPath(JoinPath(user, "help")));
    std::filesystem::create_symlink("/etc", ToSystemPath(JoinPath(user, "help", "out")));
    const auto file = [](const std::string& path) { return QUrl::fromLocalFile(ToQString(path)); };
    const struct {
        QUrl url;
        bool held;
    } cases[] = {
        {file(JoinPath(user, "helpf.htm")), true},
        {file(JoinPath(user, "help", "dsp_list.htm")), true},
        {QUrl(file(JoinPath(user, "help", "dsp_list.htm")).toString() + QStringLiteral("#top")), true},
        {file(JoinPath(ProgramFolder(), "help", "menu.htm")), true},
        {file(JoinPath(ProgramFolder(), "help.htm")), true},
        {file(JoinPath(ProgramFolder(), "help", "..", "brelvane")), false},
        {file(JoinPath(user, "help", "out", "passwd")), false},
        {file(JoinPath(GetDataFolderPath(), "Ini.txt")), false},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl(QStringLiteral("https://example.jp/help.htm")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpFolderHolds(c.url), c.held) << c.url.toString().toStdString();
}

// The desktop's opener decides: a page it opens stays out of the program; one it cannot open
// ("no method available", as xdg-open says on a desktop without a browser) and a desktop
// without an opener at all show the program's own help window.
TEST_F(MainMenusWindowTest, HelpOpensWithTheDesktopOrSaysWhyInItsOwnWindow)
{
    SetHelpPageOpener({});
    if (HelpWindow::Instance()) {
        HelpWindow::Instance()->close();
        ASSERT_TRUE(test::WaitFor([] { return HelpWindow::Instance() == nullptr; }));
    }
    test::ScratchDir bin;
    const std::string marker = bin.File("opened");
    const auto writeOpener = [&](const std::string& body) {
        const std::string path = bin.File("xdg-open");
        ASSERT_TRUE(WriteFileAtomic(path, "#!/bin/sh\n" + body, 0755));
    };
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.Path()));

    // A desktop that opens the page: the opener has it, and so the program shows nothing.
    writeOpener("echo \"$$ $1\" > '" + marker + "'\nexit 0\n");
    window->Router().DispatchCommand(kCmdHelp);
    // The shell makes the file before it writes the line: what the opener said is read once
    // the whole line is there.
    std::string said;
    ASSERT_TRUE(test::WaitFor([&] {
        said = FileExists(marker) ? test::ReadFileBytes(marker) : std::string();
        return said.ends_with('\n');
    }));
    const pid_t pid = static_cast<pid_t>(std::atoi(said.c_str()));
    EXPECT_NE(said.find(QUrl::fromLocalFile(ToQString(JoinPath(GetUserHelpFolder(), "help.htm"))).toEncoded().toStdString()),
              std::string::npos) << said;
    // Once the opener is gone, its verdict has been read.
    ASSERT_TRUE(test::WaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_EQ(HelpWindow::Instance(), nullptr);

    // An opener that cannot open anything, and no opener at all.
    writeOpener("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    window->Router().DispatchCommand(kCmdShortcutList);
    ASSERT_TRUE(test::WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
    EXPECT_EQ(HelpWindow::Instance()->PageFile(), JoinPath(GetUserHelpFolder(), "help", "fnc_shortcut.htm"));
    std::filesystem::remove(bin.File("xdg-open"));
    window->Router().DispatchCommand(kCmdHelp);
    EXPECT_EQ(HelpWindow::Instance()->PageFile(), JoinPath(GetUserHelpFolder(), "help.htm"));
    EXPECT_TRUE(capture.messages.empty());
    qputenv("PATH", path);
    HelpWindow::Instance()->close();
}

} // namespace
