// The help window opened from a modal dialog on a real X server with a window manager: the
// test starts Xvfb and openbox and runs its second half in a child process of this program on
// that display, where the settings dialog's help button brings the help window up in front of
// the dialog, active, and a click of the display on a link of its page is taken; moved away, it
// leaves the dialog drawn whole where it lay over it. The help that a slow desktop opener hands
// over while a message box is up stays usable once the box is answered, with the window manager
// and without one, and never covers the dialog's buttons. Help from every modal dialog belongs
// to it and takes the display's clicks and keys, with a window manager and without one.
#include "addrlist/ui/cond_dialog.h"
#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_palettes.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/main_window_send.h"
#include "app/ui/nt_check.h"
#include "app/ui/project_tools.h"
#include "app/ui/reservation_dialogs.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "compose/ui/cond_test_dlg.h"
#include "compose/ui/emoji_pallet.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/ui_support.h"
#include "core/help_pages.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/help_place.h"
#include "tests/support/on_screen.h"
#include "tests/support/page_text.h"
#include "tests/support/peer_process.h"
#include "tests/support/x_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QMessageBox>
#include <QScreen>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace brl {
namespace {

using test::ScopedProcess;
using test::WaitFor;

constexpr const char* kChildVariable = "BRL_HELP_X_CHILD";

// The output of a program run to its end, empty when it could not run.
QByteArray OutputOf(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(test::kHangMs))
        return {};
    return process.readAllStandardOutput();
}

// Starts Xvfb with a screen of `size` and, when `manager`, openbox, and runs the child test
// `filter` on that display at the scale `scale` (QT_SCALE_FACTOR).
void RunOnDisplay(const QString& filter, const QString& size, bool manager, const char* scale = "1")
{
    ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display = test::StartDisplay(xvfb, {"Xvfb", "openbox", "xdotool", "xprop"}, why, size);
    ASSERT_TRUE(display) << why;
    QProcessEnvironment env = *display;
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    ScopedProcess wm;
    if (manager) {
        ASSERT_TRUE(test::StartWindowManager(wm, env));
    }
    test::RunChildTest(env, kChildVariable, filter);
}

// Starts Xvfb and openbox and runs the child test `filter` on that display.
void RunOnDisplayWithWindowManager(const QString& filter)
{
    RunOnDisplay(filter, QStringLiteral("1024x768"), true);
}

// The text of the help's start page, which the link at the foot of every page leads to.
const std::string kStartPageText = "画面ごとの説明は、その画面で F1 キーを押すと表示されます。"_sj;

// A click of the X display at `at` on the screen, as the user's mouse gives it.
void ClickOnTheDisplayAt(const QPoint& at)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// A click of the X display at the middle of `widget`.
void ClickOnTheDisplay(QWidget* widget)
{
    ClickOnTheDisplayAt(widget->mapToGlobal(widget->rect().center()));
}

// Keys (xdotool's names) typed on the X display, to the window that has the keyboard.
void KeysOnTheDisplay(const char* keys)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
}

// The X display's own click on the link to the help's contents, at the link's place on the
// screen (in the page's frame `frame`, or in the page itself when empty): the page it leads to
// is shown.
void ClickTheHelpLinkOnTheDisplay(HelpWindow* help, const QString& frame = QStringLiteral("view"))
{
    QVariant at;
    ASSERT_TRUE(WaitFor([&] {
        at = test::LinkPoint(help->View(), frame, QStringLiteral("../help.htm"));
        return at.isValid() && test::LinkPoint(help->View(), frame, QStringLiteral("../help.htm")) == at;
    }, test::kHangMs));
    QWidget* page = test::InputTarget(help->View());
    ClickOnTheDisplayAt(page->mapToGlobal(QPoint(qRound(at.toList()[0].toDouble()), qRound(at.toList()[1].toDouble()))));
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        text = test::PageAndFramesText(help->View());
        return text.find(kStartPageText) != std::string::npos;
    }, test::kHangMs)) << text;
}

// The managed windows of the display, bottom to top.
std::vector<WId> Stacking()
{
    const QByteArray said = OutputOf(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                                     QProcessEnvironment::systemEnvironment());
    std::vector<WId> windows;
    const int at = said.indexOf('#');
    if (at < 0)
        return windows;
    for (const QByteArray& id : said.mid(at + 1).split(','))
        windows.push_back(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

// Whether the window manager keeps `top` above `below`.
bool Above(QWidget* top, QWidget* below)
{
    const std::vector<WId> order = Stacking();
    const auto position = [&](QWidget* w) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == w->winId())
                return static_cast<int>(i);
        return -1;
    };
    return position(top) > position(below) && position(below) >= 0;
}

// The window the X display is told `window` belongs to (its WM_TRANSIENT_FOR), 0 for none.
WId OwnerOnTheDisplay(QWidget* window)
{
    const QByteArray said = OutputOf(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                                               QStringLiteral("WM_TRANSIENT_FOR")},
                                     QProcessEnvironment::systemEnvironment());
    const int at = said.indexOf('#');
    return at < 0 ? 0 : said.mid(at + 1).trimmed().toULongLong(nullptr, 16);
}

// The stacking of the display and what help is transient for, for a failure's message.
std::string Described(QWidget* help, QWidget* dialog)
{
    std::string said = "help " + std::to_string(help->winId()) + ", dialog " + std::to_string(dialog->winId()) + "; bottom to top:";
    for (WId id : Stacking()) {
        const QByteArray name = OutputOf(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_NAME"),
                                                                  QStringLiteral("WM_TRANSIENT_FOR"), QStringLiteral("_NET_WM_STATE")},
                                         QProcessEnvironment::systemEnvironment());
        said += "\n  " + std::to_string(id) + ": " + name.simplified().toStdString();
    }
    return said;
}

// Whether the user can use the help window: no modal window is open, or the innermost one is
// the window's owner or an owner of that, so that it does not block the window.
std::string WhyHelpBlocked(HelpWindow* help)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return {};
    QWindow* owner = help->windowHandle() ? help->windowHandle()->transientParent() : nullptr;
    if (help->windowHandle() && modal->windowHandle() && modal->windowHandle()->isAncestorOf(help->windowHandle(), QWindow::IncludeTransients))
        return {};
    return "blocked behind " + modal->windowTitle().toStdString() + " (its owner: " +
           (owner ? owner->title().toStdString() : std::string("none")) + ")";
}

// The share of the pixels of `part` (screen coordinates, inside the window's client area) that
// the screen shows other than `window` draws them.
double UnlikeOnScreen(QWidget* window, const QRect& part)
{
    const QImage seen = window->screen()->grabWindow(0, part.x(), part.y(), part.width(), part.height())
                            .toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab(QRect(window->mapFromGlobal(part.topLeft()), part.size()))
                             .toImage().convertToFormat(QImage::Format_RGB32);
    if (seen.size() != part.size() || drawn.size() != part.size())
        return 1;
    long long unlike = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const QRgb a = seen.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48)
                ++unlike;
        }
    return static_cast<double>(unlike) / (static_cast<double>(part.width()) * part.height());
}

// Counts the times the window it watches is hidden.
struct HideCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Hide;
        return false;
    }
};

// Settings → ヘルプ on a desktop whose opener fails only when the test lets it, then 保存 with
// no identifier: the message box comes up first, the help while it is up. Help is usable while
// the box is up and once it is answered, and again after a second box that comes after it;
// it covers none of the dialog's buttons, and comes back where the user put it.
// `clickOnDisplay`: a click of the X display on a link of the help is taken too.
void RunHelpAfterAMessageBox(CMain& window, bool clickOnDisplay)
{
    test::ScratchDir bin;
    const std::string release = bin.File("release");
    const std::string started = bin.File("started");
    // An opener that finds nothing to open the help with, once the test releases it (or, should
    // the test never get there, after 20 minutes).
    ASSERT_TRUE(WriteFileAtomic(bin.File("xdg-open"),
                                "#!/bin/sh\n: > '" + started + "'\n"
                                "for i in $(seq 24000); do [ -e '" + release + "' ] && exit 3; sleep 0.05; done\nexit 3\n",
                                0755));
    // The opener fails when the test lets it, however long the machine takes to get there.
    const int foregroundWait = SetForegroundProgramWait(10 * test::kHangMs);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.Path()) + ":" + path);
    SetHelpPageOpener({});
    SetUrlOpener({});
    // Real message boxes, as the program shows them.
    const MessageHandler captured = SetMessageHandler({});
    InstallMessageBoxHandler();

    bool done = false;
    QTimer::singleShot(0, &window, [&] {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
        const auto close = qScopeGuard([&] { dialog->reject(); });
        auto button = [&](int id) { return dialog->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(id)); };
        ASSERT_NE(button(CSetMail::kIdSave), nullptr);
        QTest::mouseClick(button(CSetupDlg::kIdHelp), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return FileExists(started); }));

        // 保存 without an identifier: the box is up when the opener gives up.
        bool answered = false;
        // Help goes over to the dialog without being taken off the screen and put back: a window
        // manager may lose a window mapped again the moment it was unmapped.
        HideCounter hides;
        QTimer::singleShot(0, &window, [&] {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; }));
            // Answered whatever the checks find, so that a failure cannot leave the box waiting.
            const auto answer = qScopeGuard([&] { box->accept(); });
            EXPECT_EQ(box->text(), QStringLiteral(u"識別名が設定されていません"));
            ASSERT_TRUE(WriteFileAtomic(release, ""));
            ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
            EXPECT_EQ(WhyHelpBlocked(HelpWindow::Instance()), "") << "while the box is up";
            HelpWindow::Instance()->installEventFilter(&hides);
            answered = true;
        });
        QTest::mouseClick(button(CSetMail::kIdSave), Qt::LeftButton);
        ASSERT_TRUE(answered);
        HelpWindow* help = HelpWindow::Instance();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(WhyHelpBlocked(help), "") << "once the box is answered";
        EXPECT_TRUE(WaitFor([&] { return help->windowHandle()->transientParent() == dialog->windowHandle(); }));
        EXPECT_EQ(hides.count, 0) << "help was hidden and shown again";
        help->removeEventFilter(&hides);
        EXPECT_EQ(test::WhatHelpCovers(help, dialog), "");

        if (clickOnDisplay) {
            EXPECT_EQ(OwnerOnTheDisplay(help), dialog->winId()) << Described(help, dialog);
            // Only a window manager stacks the windows it keeps.
            if (test::WindowManagerRuns()) {
                EXPECT_TRUE(WaitFor([&] { return Above(help, dialog); }, test::kHangMs)) << Described(help, dialog);
            }
            ClickTheHelpLinkOnTheDisplay(help);
        }

        // Help first, then a box: once the box is answered help is usable again.
        answered = false;
        QTimer::singleShot(0, &window, [&] {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; }));
            answered = true;
            box->accept();
        });
        QTest::mouseClick(button(CSetMail::kIdSave), Qt::LeftButton);
        ASSERT_TRUE(answered);
        ASSERT_EQ(HelpWindow::Instance(), help);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(WhyHelpBlocked(help), "") << "once the second box is answered";

        // The user's own size and place last. Put over the middle of the dialog, the window opens
        // again at the user's size (as the room lets it) off the dialog's controls, and the place
        // stays kept; put where it covers none of them (where the screen has such a place), it
        // comes back there.
        const auto reopen = [&](const QRect& own) {
            help->setGeometry(own);
            ASSERT_TRUE(WaitFor([&] { return help->geometry() == own; }, test::kHangMs));
            help->close();
            ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }));
            QTest::mouseClick(button(CSetupDlg::kIdHelp), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
            help = HelpWindow::Instance();
        };
        const QRect away(help->geometry().topLeft(), help->size() - QSize(40, 30));
        const bool awayCoversNothing = test::ControlsCoveredBy(FrameOnScreen(help), dialog).empty();
        const QRect over(dialog->geometry().center() - QPoint(260, 200), QSize(520, 400));
        reopen(over);
        ASSERT_TRUE(help);
        ASSERT_TRUE(WaitFor([&] { return test::ShownAndFramed(help); }, test::kHangMs));
        EXPECT_EQ(test::WhatHelpCovers(help, dialog), "");
        EXPECT_TRUE(help->width() <= over.width() && help->height() <= over.height()) << help->width() << "x" << help->height();
        EXPECT_EQ(GetProfileInt(kHelpProfileSection, kHelpProfileLeft, 0), over.x()) << "the user's place is kept";
        EXPECT_EQ(GetProfileInt(kHelpProfileSection, kHelpProfileWidth, 0), over.width());
        if (awayCoversNothing) {
            reopen(away);
            ASSERT_TRUE(help);
            EXPECT_TRUE(WaitFor([&] { return help->geometry() == away; }, test::kHangMs))
                << help->geometry().x() << "," << help->geometry().y() << " " << help->width() << "x" << help->height();
        }
        done = true;
    });
    window.Router().DispatchCommand(kCmdSettings);
    EXPECT_TRUE(done);
    if (HelpWindow* help = HelpWindow::Instance()) {
        EXPECT_EQ(WhyHelpBlocked(help), "") << "once the dialog is closed";
        help->close();
    }
    SetMessageHandler(captured);
    SetUrlOpener({});
    SetForegroundProgramWait(foregroundWait);
    qputenv("PATH", path);
}

TEST(HelpWindowXTest, HelpFromAModalDialogIsInFrontActiveAndTakesClicks)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnDisplayWithWindowManager(QStringLiteral("HelpWindowXChild.SettingsHelp"));
}

TEST(HelpWindowXTest, HelpThatComesWhileAMessageBoxIsUpStaysUsableBesideTheDialogWithAWindowManager)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnDisplayWithWindowManager(QStringLiteral("HelpWindowXChild.HelpAfterAMessageBox"));
}

TEST(HelpWindowXTest, HelpThatComesWhileAMessageBoxIsUpStaysUsableBesideTheDialogWithoutAWindowManager)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnDisplay(QStringLiteral("HelpWindowXChild.HelpAfterAMessageBox"), QStringLiteral("1024x768"), false);
}

// The modal dialogs with a help button: the command that opens each, its help button, and the
// frame of its help page that holds the link to the help's start (none for a page alone).
struct ModalWithHelp {
    const char* name;
    int command;
    int helpId;
    const char* frame;
};
const ModalWithHelp kModalsWithHelp[] = {
    {"設定", kCmdSettings, CSetupDlg::kIdHelp, "view"},
    {"ﾀｲﾏｰ送信の予約", kCmdTimerReservation, CNewTimer::kIdHelp, ""},
    {"送信予約の操作", kCmdReserveSend, CJob::kIdHelp, ""},
    {"名簿の条件抽出", kCmdListConditions, CLTCond::kIdHelp, ""},
    {"キーワード抽出", kCmdListKeywords, CKeyword::kIdHelp, ""},
    {"プロジェクト作成ウィザード", kCmdProjectWizard, 1167, ""},
};

// Help and the modal dialogs, every click and key the X display's own, with a window manager and
// without one: help asked from each dialog (HelpFromEveryModalDialog), and help opened from the
// main window's help menu and left open while each dialog comes (HelpLeftOpenGoesToEachModalDialog).
struct ModalHelpWalk {
    const char* child;
    bool manager;
};

class ModalHelpXTest : public ::testing::TestWithParam<ModalHelpWalk> {};

TEST_P(ModalHelpXTest, HelpBelongsToTheDialogAndTakesClicks)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnDisplay(QStringLiteral("HelpWindowXChild.") + QString::fromLatin1(GetParam().child), QStringLiteral("1366x768"),
                 GetParam().manager);
}

INSTANTIATE_TEST_SUITE_P(Walks, ModalHelpXTest,
                         ::testing::Values(ModalHelpWalk{"HelpFromEveryModalDialog", true},
                                           ModalHelpWalk{"HelpFromEveryModalDialog", false},
                                           ModalHelpWalk{"HelpLeftOpenGoesToEachModalDialog", true},
                                           ModalHelpWalk{"HelpLeftOpenGoesToEachModalDialog", false}),
                         [](const ::testing::TestParamInfo<ModalHelpWalk>& info) {
                             return std::string(info.param.child) + (info.param.manager ? "_WindowManager" : "_NoManager");
                         });

// The same without a window manager, on the tests' own screen.
class HelpWindowNoManagerTest : public test::MainWindowFixture {};

TEST_F(HelpWindowNoManagerTest, HelpThatComesWhileAMessageBoxIsUpStaysUsableBesideTheDialog)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs in the parent";
    StartShown();
    RunHelpAfterAMessageBox(*window, false);
}

class HelpWindowXChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        StartShown();
        SetHelpPageOpener({});
        // A desktop that opens nothing: help shows in the program's own window.
        SetUrlOpener([](const QUrl&) { return false; });
    }
    void TearDown() override { SetUrlOpener({}); }
};

TEST_F(HelpWindowXChild, SettingsHelp)
{
    bool done = false;
    QTimer::singleShot(0, window.get(), [&] {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == dialog; }, test::kHangMs));
        QWidget* button = dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(CSetupDlg::kIdHelp));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
        HelpWindow* help = HelpWindow::Instance();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == help; }, test::kHangMs));
        EXPECT_TRUE(WaitFor([&] { return Above(help, dialog); }, test::kHangMs));

        ClickTheHelpLinkOnTheDisplay(help);
        EXPECT_TRUE(dialog->isVisible());

        // Moved away by the user, and closed, help leaves the dialog drawn whole where it lay over it.
        const QRect client(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        const QRect opened = help->geometry();
        const QRect covered = FrameOnScreen(help).intersected(client);
        ASSERT_FALSE(covered.isEmpty());
        const QRect screen = help->screen()->availableGeometry();
        double stale = 1;
        const auto dialogDrawnWhole = [&] {
            return WaitFor([&] {
                stale = UnlikeOnScreen(dialog, covered);
                return stale < 0.05;
            }, test::kHangMs);
        };
        // To the corner of the screen away from the part it covered.
        const int x = covered.center().x() > screen.center().x() ? screen.left() + 20 : screen.right() - 200;
        const int y = covered.center().y() > screen.center().y() ? screen.top() + 20 : screen.bottom() - 150;
        help->setGeometry(QRect(x, y, 180, 120));
        ASSERT_TRUE(WaitFor([&] { return !FrameOnScreen(help).intersects(covered); }, test::kHangMs));
        EXPECT_TRUE(dialogDrawnWhole()) << "moved: share of the uncovered part showing something else: " << stale;
        help->setGeometry(opened);
        ASSERT_TRUE(WaitFor([&] { return FrameOnScreen(help).intersects(covered); }, test::kHangMs));
        help->close();
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }));
        EXPECT_TRUE(dialogDrawnWhole()) << "closed: share of the uncovered part showing something else: " << stale;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
        done = true;
        dialog->reject();
    });
    window->Router().DispatchCommand(kCmdSettings);
    EXPECT_TRUE(done);
    ASSERT_NE(HelpWindow::Instance(), nullptr);
    EXPECT_TRUE(HelpWindow::Instance()->isVisible());
    HelpWindow::Instance()->close();
}

TEST_F(HelpWindowXChild, HelpAfterAMessageBox)
{
    SetUrlOpener({});
    RunHelpAfterAMessageBox(*window, true);
}

// Help from each modal dialog, asked for with a click of the display on its help button: help
// belongs to the dialog (Qt's transient parent and the X display's WM_TRANSIENT_FOR), becomes
// the active window, and takes the display's clicks and keys: its link leads to the help's
// start, Alt+Left and BackSpace go back, Alt+Right forward. The window manager's close (or,
// with none, the window's own) closes it, and the dialog takes the next click. The wizard's
// file dialog, opened and answered meanwhile, leaves help with the wizard and usable.
TEST_F(HelpWindowXChild, HelpFromEveryModalDialog)
{
    // As the user meets them: the main window's web views are there once it has shown.
    ASSERT_TRUE(WaitFor([&] { return window->WebViewsMade(); }, test::kHangMs));
    for (const ModalWithHelp& c : kModalsWithHelp) {
        SCOPED_TRACE(c.name);
        bool done = false;
        QTimer::singleShot(0, window.get(), [&] {
            QDialog* dialog = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
            const auto close = qScopeGuard([&] {
                if (HelpWindow::Instance())
                    HelpWindow::Instance()->close();
                dialog->reject();
            });
            ASSERT_TRUE(WaitFor([&] { return test::ShownAndFramed(dialog); }, test::kHangMs));
            QWidget* button = dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(c.helpId));
            if (!button)
                button = FindControlById(dialog, c.helpId);
            ASSERT_NE(button, nullptr);
            ClickOnTheDisplay(button);
            ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && test::ShownAndFramed(HelpWindow::Instance()); }, test::kHangMs));
            HelpWindow* help = HelpWindow::Instance();
            const auto ownedAndUsable = [&](const char* when) {
                SCOPED_TRACE(when);
                EXPECT_EQ(help->windowHandle()->transientParent(), dialog->windowHandle());
                EXPECT_EQ(OwnerOnTheDisplay(help), dialog->winId()) << Described(help, dialog);
                EXPECT_EQ(WhyHelpBlocked(help), "");
                EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == help; }, test::kHangMs))
                    << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
            };
            ownedAndUsable("shown");

            if (c.command == kCmdProjectWizard) {
                // The wizard's file dialog (its body file's 参照) comes and is answered.
                bool answered = false;
                QTimer::singleShot(0, dialog, [&] {
                    QWidget* files = nullptr;
                    ASSERT_TRUE(WaitFor([&] { return (files = QApplication::activeModalWidget()) != dialog && files; }));
                    ASSERT_TRUE(WaitFor([&] { return test::ShownAndFramed(files); }, test::kHangMs));
                    // Help stays the wizard's while the file dialog is up.
                    EXPECT_TRUE(help->isVisible());
                    EXPECT_EQ(help->windowHandle()->transientParent(), dialog->windowHandle());
                    answered = true;
                    files->close();
                });
                auto* browse = qobject_cast<QAbstractButton*>(FindControlById(dialog, 1449));
                ASSERT_NE(browse, nullptr);
                browse->click();
                ASSERT_TRUE(answered);
                // The wizard is in front again: the user goes back to help.
                help->activateWindow();
                ownedAndUsable("after the file dialog");
            }

            ClickTheHelpLinkOnTheDisplay(help, QString::fromLatin1(c.frame));
            // Back shows the dialog's page again, forward the start.
            const auto showsStart = [&](bool start) {
                std::string now;
                const bool shown = WaitFor([&] {
                    now = test::PageAndFramesText(help->View());
                    return !now.empty() && (now.find(kStartPageText) != std::string::npos) == start;
                }, test::kHangMs);
                return shown ? testing::AssertionSuccess() : testing::AssertionFailure() << now;
            };
            KeysOnTheDisplay("alt+Left");
            EXPECT_TRUE(showsStart(false)) << "Alt+Left";
            KeysOnTheDisplay("alt+Right");
            EXPECT_TRUE(showsStart(true)) << "Alt+Right";
            KeysOnTheDisplay("BackSpace");
            EXPECT_TRUE(showsStart(false)) << "BackSpace";

            // Closed as the user closes it; the dialog takes the next click.
            if (test::WindowManagerRuns())
                KeysOnTheDisplay("alt+F4");
            else
                help->close();
            EXPECT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }, test::kHangMs)) << "help does not close";
            if (HelpWindow::Instance())
                HelpWindow::Instance()->close();
            ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }));
            ClickOnTheDisplay(button);
            EXPECT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }, test::kHangMs))
                << "the dialog took no click once help was closed";
            done = true;
        });
        window->Router().DispatchCommand(c.command);
        EXPECT_TRUE(done);
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }));
    }
}

// Help opened from the main window's help menu and left open; then each modal dialog in turn,
// which leaves help open when it closes. As each dialog comes, help belongs to it (Qt's
// transient parent and the X display's WM_TRANSIENT_FOR), is not blocked and lies over none of
// its controls; the dialog's help button takes the display's click and shows the dialog's page,
// whose link takes the display's click. Once the dialog is gone, help names no owner: a
// hint naming the closed dialog's window would tie help to a window that no longer exists.
TEST_F(HelpWindowXChild, HelpLeftOpenGoesToEachModalDialog)
{
    ASSERT_TRUE(WaitFor([&] { return window->WebViewsMade(); }, test::kHangMs));
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdHelp));
    ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && test::ShownAndFramed(HelpWindow::Instance()); }, test::kHangMs));
    HelpWindow* help = HelpWindow::Instance();
    const auto closeHelp = qScopeGuard([] {
        if (HelpWindow::Instance())
            HelpWindow::Instance()->close();
    });
    for (const ModalWithHelp& c : kModalsWithHelp) {
        SCOPED_TRACE(c.name);
        bool done = false;
        QTimer::singleShot(0, window.get(), [&] {
            QDialog* dialog = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
            const auto close = qScopeGuard([&] { dialog->reject(); });
            ASSERT_TRUE(WaitFor([&] { return test::ShownAndFramed(dialog); }, test::kHangMs));
            ASSERT_EQ(HelpWindow::Instance(), help);
            EXPECT_TRUE(WaitFor([&] { return help->windowHandle()->transientParent() == dialog->windowHandle(); }, test::kHangMs))
                << WhyHelpBlocked(help);
            EXPECT_TRUE(WaitFor([&] { return OwnerOnTheDisplay(help) == dialog->winId(); }, test::kHangMs)) << Described(help, dialog);
            EXPECT_EQ(WhyHelpBlocked(help), "");
            EXPECT_TRUE(WaitFor([&] { return test::WhatHelpCovers(help, dialog).empty(); }, test::kHangMs))
                << test::WhatHelpCovers(help, dialog);
            if (test::WindowManagerRuns()) {
                EXPECT_TRUE(WaitFor([&] { return Above(help, dialog); }, test::kHangMs)) << Described(help, dialog);
            }

            QWidget* button = dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(c.helpId));
            if (!button)
                button = FindControlById(dialog, c.helpId);
            ASSERT_NE(button, nullptr);
            const std::string shown = help->PageFile();
            ClickOnTheDisplay(button);
            EXPECT_TRUE(WaitFor([&] { return HelpWindow::Instance() == help && help->PageFile() != shown; }, test::kHangMs))
                << "the dialog's help button took no click: " << help->PageFile();
            EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == help; }, test::kHangMs))
                << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
            ClickTheHelpLinkOnTheDisplay(help, QString::fromLatin1(c.frame));
            done = true;
        });
        window->Router().DispatchCommand(c.command);
        EXPECT_TRUE(done);
        ASSERT_EQ(HelpWindow::Instance(), help);
        EXPECT_TRUE(WaitFor([&] { return OwnerOnTheDisplay(help) == 0; }, test::kHangMs)) << "the closed dialog is still named";
        EXPECT_EQ(help->windowHandle()->transientParent(), nullptr);
    }
}

// Help asked for from each dialog with its ヘルプ button, on the screens of Japanese office
// users, with a window manager and without one, at scale 1 and 1.5: help lies over none of the
// dialog's controls (buttons, fields, lists, tabs, the calendar's month buttons) where the screen
// has room for it, never over its buttons, and is whole on the screen, for the modal dialogs, the
// modeless ones, and when it comes while a message box is up. One child process per screen runs
// every dialog.
struct HelpScreen {
    const char* size;
    bool manager;
    const char* scale;
};

class HelpPlaceXTest : public ::testing::TestWithParam<HelpScreen> {};

TEST_P(HelpPlaceXTest, HelpFromEachDialogCoversNoneOfItsControls)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnDisplay(QStringLiteral("HelpPlaceXChild.HelpFromEachDialog"), QString::fromLatin1(GetParam().size), GetParam().manager,
                 GetParam().scale);
}

// A screen's name in the tests' names: WindowManager_1366_768, NoManager_1366_768_Scaled.
std::string HelpScreenName(const ::testing::TestParamInfo<HelpScreen>& info)
{
    return std::string(info.param.manager ? "WindowManager" : "NoManager") + "_" +
           QString::fromLatin1(info.param.size).replace(u'x', u'_').toStdString() +
           (std::string(info.param.scale) == "1" ? "" : "_Scaled");
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpPlaceXTest,
                         ::testing::Values(HelpScreen{"1366x768", true, "1"}, HelpScreen{"1366x768", false, "1"},
                                           HelpScreen{"1920x1080", true, "1"}, HelpScreen{"1920x1080", false, "1"},
                                           HelpScreen{"1366x768", true, "1.5"}, HelpScreen{"1366x768", false, "1.5"}),
                         HelpScreenName);

class HelpPlaceXChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        // The main window at the size the program gives it on this screen.
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, test::kHangMs));
        SetHelpPageOpener({});
        // A desktop that opens nothing: help shows in the program's own window.
        SetUrlOpener([](const QUrl&) { return false; });
    }
    void TearDown() override { SetUrlOpener({}); }

    // Opens help with `dialog`'s button `helpId` as the user does and says what of the dialog
    // it covers that it should not (test::HelpOver).
    static std::string HelpOver(QWidget* dialog, int helpId)
    {
        auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(helpId));
        return button ? test::HelpOver(dialog, button) : "no help button";
    }

    // Runs the modal dialog that `command` opens and looks at help from it with `look`.
    void InModal(int command, const std::function<void(QDialog&)>& look)
    {
        bool done = false;
        QTimer::singleShot(0, window.get(), [&] {
            QDialog* dialog = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
            const auto close = qScopeGuard([&] { dialog->reject(); });
            // Looked at as the user sees it: laid out, on the screen and framed.
            ASSERT_TRUE(WaitFor([&] { return test::ShownAndFramed(dialog); }, test::kHangMs));
            look(*dialog);
            done = true;
        });
        window->Router().DispatchCommand(command);
        EXPECT_TRUE(done);
    }
};

TEST_F(HelpPlaceXChild, HelpFromEachDialog)
{
    const QString screen = QStringLiteral("%1x%2").arg(window->screen()->size().width()).arg(window->screen()->size().height());
    SCOPED_TRACE(screen.toStdString());
    InModal(kCmdReserveSend, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), ToQString("送信予約の操作"_sj));
        EXPECT_EQ(HelpOver(&dialog, CJob::kIdHelp), "") << "送信予約の操作";
    });
    InModal(kCmdTimerReservation, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), ToQString("ﾀｲﾏｰ送信の予約"_sj));
        EXPECT_EQ(HelpOver(&dialog, CNewTimer::kIdHelp), "") << "ﾀｲﾏｰ送信の予約";
    });
    InModal(kCmdSettings, [](QDialog& dialog) {
        QWidget* serverSave = dialog.findChild<QWidget*>(QStringLiteral("id%1").arg(CSetMail::kIdSave));
        ASSERT_TRUE(serverSave && serverSave->isVisible()) << "the server page first";
        EXPECT_EQ(HelpOver(&dialog, CSetupDlg::kIdHelp), "") << "設定";
    });

    // The modeless windows of the body.
    MainWindowPalettes* palettes = PalettesOf(*window);
    ASSERT_NE(palettes, nullptr);
    window->Layout().SelectMainTab(kTabBody);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdConditionAnalysis));
    ASSERT_TRUE(palettes->Analyser() && palettes->Analyser()->isVisible())
        << (capture.messages.empty() ? std::string() : Cp932ToUtf8(capture.messages.front().text));
    EXPECT_EQ(HelpOver(palettes->Analyser(), CCondTestDlg::kIdHelp), "") << "本文の条件解析";
    palettes->Analyser()->close();
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdEmojiPalette));
    ASSERT_TRUE(palettes->EmojiPalette() && palettes->EmojiPalette()->isVisible());
    EXPECT_EQ(HelpOver(palettes->EmojiPalette(), CEmoji::kIdHelp), "") << "絵文字入力パレット";
    palettes->EmojiPalette()->close();

    // Help that comes while a message box is up over 設定, and the user's own place.
    SetUrlOpener({});
    RunHelpAfterAMessageBox(*window, false);
}

} // namespace
} // namespace brl

