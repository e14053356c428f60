// A walk over every window the program opens from its main window: the main window in its
// views, tabs and pages, then each window that an item of the menu bar or a button of the
// main window brings up (modal or not), on each of its pages, handed to a visitor while it is
// up and closed afterwards. Message boxes are answered by the test's capture.
#pragma once

#include "app/main_menu.h"
#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/fit_to_screen.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "tests/support/event_wait.h"
#include "tests/support/x_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace brl::test {

// Called with a window that is up and the place it was reached from.
using WindowVisitor = std::function<void(QWidget* window, const std::string& where)>;

// Lets the window settle: posted layouts and the window manager's answers.
inline void Settle(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Waits until `window` is on the screen as the user sees it: exposed and, where a window
// manager runs, framed by it. Between Qt's show and the manager's answer a window stands where
// and how large Qt first made it, which the manager then changes.
inline bool WaitUntilShown(QWidget* window)
{
    const QPointer<QWidget> watched(window);
    const bool shown = WaitFor([&] { return !watched || !watched->isVisible() || ShownAndFramed(watched); }, kHangMs);
    // Framed, a window that fits the screen may still be on its way there: the program and
    // the window manager place it after the frame is known. A window that never gets there
    // is checked, and named, after this bound.
    WaitFor([&] {
        if (!watched || !watched->isVisible() || !watched->screen())
            return true;
        const QRect available = watched->screen()->availableGeometry();
        const QRect outside = FrameOnScreen(watched);
        return available.contains(outside) || outside.width() > available.width() || outside.height() > available.height();
    }, 10000);
    Settle();
    return shown && watched && watched->isVisible();
}

// The top-level windows shown now.
inline std::set<QWidget*> ShownWindows()
{
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w) && !w->inherits("QTipLabel") && w->windowType() != Qt::ToolTip)
            shown.insert(w);
    return shown;
}

// The controls of `window` the user sees now, in the order of the window's children.
inline std::vector<QWidget*> VisibleControls(QWidget* window)
{
    std::vector<QWidget*> shown;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisible())
            shown.push_back(w);
    return shown;
}

// The shown push button of `window` whose drawn text holds `word`, or null.
inline QAbstractButton* ButtonNamed(QWidget* window, const QString& word)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b) && b->isVisible() &&
            text.remove(QLatin1Char('&')).contains(word))
            return b;
    }
    return nullptr;
}

// Hands `visit` the further pages of a step-by-step dialog (one with 次へ and 戻る buttons): 次へ
// is pressed as a user presses it, with what each page holds as it comes, for as long as it is
// shown, enabled and brings up another page (a page that does not let the user on ends the
// steps: its message box is answered by the test's capture); then 戻る back to the first page.
// Nothing that a page would finish (作成, 完了) is pressed.
inline void ForEachNextPage(QWidget* window, const std::string& where, const WindowVisitor& visit)
{
    const QString next = QStringLiteral(u"次へ");
    const QString back = QStringLiteral(u"戻る");
    if (!ButtonNamed(window, next) || !ButtonNamed(window, back))
        return;
    std::set<std::vector<QWidget*>> pages{VisibleControls(window)};
    int steps = 0;
    for (QAbstractButton* b = ButtonNamed(window, next); b && b->isEnabled() && steps < 32;
         b = ButtonNamed(window, next)) {
        b->click();
        Settle();
        if (!window->isVisible() || !pages.insert(VisibleControls(window)).second)
            break;
        ++steps;
        visit(window, where + " page " + std::to_string(steps + 1) + " (次へ)");
    }
    for (QAbstractButton* b = ButtonNamed(window, back); window->isVisible() && b && b->isEnabled() && steps > 0;
         b = ButtonNamed(window, back), --steps) {
        const std::vector<QWidget*> was = VisibleControls(window);
        b->click();
        Settle();
        if (VisibleControls(window) == was)
            break;
        visit(window, where + " page " + std::to_string(steps) + " (戻る)");
    }
}

// Hands `visit` each page of `window`: as it is, then each tab of each tab bar and each row of
// a page list beside a stack of pages (the settings dialog's), each selected as a user would,
// and the pages a step-by-step dialog leads through.
inline void ForEachPage(QWidget* window, const std::string& where, const WindowVisitor& visit)
{
    const QPointer<QWidget> watched(window);
    if (!WaitUntilShown(window)) {
        // A window that closed by itself before it was seen has nothing to show.
        if (watched && watched->isVisible())
            ADD_FAILURE() << where << ": the window never came on the screen";
        return;
    }
    visit(window, where);
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        const int was = bar->currentIndex();
        for (int i = 0; i < bar->count(); ++i) {
            if (i == was || !bar->isTabEnabled(i) || !bar->isTabVisible(i))
                continue;
            bar->setCurrentIndex(i);
            Settle();
            visit(window, where + " tab \"" + bar->tabText(i).toStdString() + "\"");
        }
        bar->setCurrentIndex(was);
    }
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        QWidget* holder = list->parentWidget();
        if (!list->isVisible() || !holder || holder->findChildren<QStackedWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            continue;
        const int was = list->currentRow();
        for (int row = 0; row < list->count(); ++row) {
            if (row == was)
                continue;
            list->setCurrentRow(row);
            Settle();
            visit(window, where + " page \"" + list->item(row)->text().toStdString() + "\"");
        }
        list->setCurrentRow(was);
    }
    ForEachNextPage(window, where, visit);
}

// Runs `open`, which may wait in a modal dialog's loop; every window it brings up is walked
// with ForEachPage once shown and then closed (a dialog rejected, any other window closed).
// Qt's own file, colour and font pickers are closed unwalked: their layout is Qt's.
inline void WalkWindowsOpenedBy(const std::function<void()>& open, const std::string& where, const WindowVisitor& visit)
{
    const std::set<QWidget*> before = ShownWindows();
    std::set<QWidget*> walked;
    bool busy = false;
    const auto walkNew = [&] {
        if (busy)
            return;
        busy = true;
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget* w : ShownWindows()) {
            if (before.count(w) || walked.count(w))
                continue;
            walked.insert(w);
            const QPointer<QWidget> window(w);
            if (!qobject_cast<QFileDialog*>(w) && !w->inherits("QColorDialog") && !w->inherits("QFontDialog"))
                ForEachPage(w, where + " → " + w->windowTitle().toStdString(), visit);
            if (!window)
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
        }
        busy = false;
    };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, walkNew);
    poll.start();
    open();
    poll.stop();
    Settle();
    walkNew();
    // A window that a closing one left behind, or one closed only on a second request.
    for (QWidget* w : ShownWindows())
        if (!before.count(w)) {
            w->close();
            Settle();
        }
}

// The ids of the enabled items of the main window's menu bar as the user finds them now.
inline std::vector<int> EnabledMenuBarCommands(CMain& window)
{
    std::vector<int> ids;
    QMenuBar* bar = window.menuBar();
    for (QAction* popup : bar->actions()) {
        QMenu* menu = popup->menu();
        if (!menu)
            continue;
        // Opening the popup sets its items' states.
        bar->setActiveAction(popup);
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->menu() && a->isEnabled() && a->data().toInt() > 0)
                ids.push_back(a->data().toInt());
        menu->hide();
        bar->setActiveAction(nullptr);
    }
    return ids;
}

// The ids of the main window's visible, enabled command buttons.
inline std::vector<int> ShownCommandButtons(CMain& window)
{
    std::vector<int> ids;
    MainControls* controls = window.Controls();
    for (int id : controls->ControlIds()) {
        auto* button = qobject_cast<QAbstractButton*>(controls->GetControl(id));
        if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            continue;
        if (button->isVisible() && button->isEnabled() && button->width() > 0)
            ids.push_back(id);
    }
    return ids;
}

// Commands the walk leaves alone: they end the program or the project, send, delete, reach
// the network or another program, or open help (whose own window has tests of its place).
inline bool LeftOutOfTheWalk(int id)
{
    static const std::set<int> left = {
        2,      // アプリケーションの終了
        33066,  // プロジェクトを閉じる
        6097,   // メール本文の削除
        6153,   // 送信開始
        33040,  // リストの選択アイテムを削除
        64000,  // 送信名簿のドメインの検査 (nslookup)
        6536, 6537, 1826,  // the desktop's file manager and editor
        1053, 1167, 57670, // help
    };
    return left.count(id) != 0 || id == kCmdStopSend;
}

// A new body of `kind` (0 text, 1 HTML, 2 mobile): a body that a window of the walk changed is
// given up for it, as the user who answers the question so would, whatever the test answers.
inline void NewBodyForTheWalk(CMain& window, int kind)
{
    MessageHandler asked;
    asked = SetMessageHandler([&asked](const std::string& text, const std::string& caption, unsigned flags) {
        if (text == "現在の内容を破棄し、新規作成しますか？"_sj)
            return static_cast<int>(IDOK);
        return asked ? asked(text, caption, flags) : static_cast<int>(IDCANCEL);
    });
    window.Body()->NewBodyOfKind(kind);
    SetMessageHandler(asked);
}

// A command of the walk and how the walk reaches it: the main tab, the kind of body made for
// it (-1: the body as it is) and the command; enough to open its windows again.
struct WalkStep {
    int tab = kTabAddressList;
    int bodyKind = -1;
    int command = 0;
    std::string where;
};

// The commands the walk runs, each once: the menu bar's items, then the buttons on each main
// tab and on the body page with each kind of body.
inline std::vector<WalkStep> WalkSteps(CMain& window)
{
    CMainLayout& layout = window.Layout();
    std::vector<WalkStep> steps;
    std::set<int> done;
    const auto add = [&](const std::vector<int>& ids, int tab, int kind, const std::string& where) {
        for (int id : ids)
            if (!LeftOutOfTheWalk(id) && done.insert(id).second)
                steps.push_back(WalkStep{tab, kind, id, where + " command " + std::to_string(id)});
    };
    layout.SelectMainTab(kTabAddressList);
    Settle();
    add(EnabledMenuBarCommands(window), kTabAddressList, -1, "menu bar");
    for (int tab = 0; tab < 4; ++tab) {
        layout.SelectMainTab(tab);
        Settle();
        add(ShownCommandButtons(window), tab, -1, "main tab " + std::to_string(tab));
    }
    layout.SelectMainTab(kTabBody);
    for (int kind = 0; kind < 3; ++kind) {
        NewBodyForTheWalk(window, kind);
        layout.SelectBodyModeTab(0);
        Settle();
        add(ShownCommandButtons(window), kTabBody, kind, "body kind " + std::to_string(kind));
    }
    layout.SelectMainTab(kTabAddressList);
    Settle();
    return steps;
}

// Puts the main window as the walk had it at `step` and runs the step's command; a new body
// only where the kind differs from `bodyKindNow` (the kind made last, which it follows).
inline void RunWalkStep(CMain& window, const WalkStep& step, int& bodyKindNow)
{
    if (step.bodyKind >= 0 && step.bodyKind != bodyKindNow) {
        NewBodyForTheWalk(window, step.bodyKind);
        bodyKindNow = step.bodyKind;
    }
    window.Layout().SelectMainTab(step.tab);
    if (step.tab == kTabBody)
        window.Layout().SelectBodyModeTab(0);
    Settle();
    window.Router().DispatchCommand(step.command);
}

// The walk: the main window on each main tab, related-information page and body page, then
// each window that the walk's commands open. Where `step` is given it names, while a
// command's windows are visited, the step that opened them.
inline void WalkProgramWindows(CMain& window, const WindowVisitor& visit, WalkStep* step = nullptr)
{
    CMainLayout& layout = window.Layout();
    Settle();
    for (int tab = 0; tab < 4; ++tab) {
        layout.SelectMainTab(tab);
        Settle();
        visit(&window, "main tab " + std::to_string(tab));
    }
    layout.SelectMainTab(kTabAddressList);
    for (int page = 0; page < 5; ++page) {
        layout.SelectInfoTab(page);
        Settle();
        visit(&window, "related-information page " + std::to_string(page));
    }
    layout.SelectMainTab(kTabBody);
    for (int kind = 0; kind < 3; ++kind) {
        NewBodyForTheWalk(window, kind);
        for (int page = 0; page < 4; ++page) {
            layout.SelectBodyModeTab(page);
            Settle();
            visit(&window, "body kind " + std::to_string(kind) + " page " + std::to_string(page));
        }
    }
    int bodyKind = 2;
    for (const WalkStep& next : WalkSteps(window)) {
        if (step)
            *step = next;
        // Said as it goes: a walk in a child process counts as hung only when it falls silent.
        std::cout << next.where << std::endl;
        WalkWindowsOpenedBy([&] { RunWalkStep(window, next, bodyKind); }, next.where, visit);
    }
    layout.SelectMainTab(kTabAddressList);
}

} // namespace brl::test
