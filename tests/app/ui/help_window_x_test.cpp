// The help window opened from a modal dialog on a real X server with a window manager: the
// test starts Xvfb and openbox and runs its second half in a child process of this program on
// that display, where the settings dialog's help button brings the help window up in front of
// the dialog, active, and a click of the display on a link of its page is taken; moved away, it
// leaves the dialog drawn whole where it lay over it. The help that a slow desktop opener hands
// over while a message box is up stays usable once the box is answered, with the window manager
// and without one, and never covers the dialog's buttons.
#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "app/ui/app_object.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_send.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "controls/ui/desktop_open.h"
#include "core/help_pages.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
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

// Starts Xvfb and openbox and runs the child test `filter` on that display.
void RunOnDisplayWithWindowManager(const QString& filter)
{
    ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display = test::StartDisplay(xvfb, {"Xvfb", "openbox", "xdotool", "xprop"}, why);
    ASSERT_TRUE(display) << why;
    const QProcessEnvironment& env = *display;

    ScopedProcess wm;
    wm.process->setProcessEnvironment(env);
    wm.process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.process->waitForStarted(test::kHangMs));
    // The window manager is there once it names itself on the root window.
    ASSERT_TRUE(WaitFor([&] {
        return OutputOf(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env)
            .contains("window id");
    }, test::kHangMs));

    test::RunChildTest(env, kChildVariable, filter);
}

// The X display's own click on the link to the help's contents, at the link's place on the
// screen: the page it leads to is shown.
void ClickTheHelpLinkOnTheDisplay(HelpWindow* help)
{
    QVariant at;
    ASSERT_TRUE(WaitFor([&] {
        at = test::LinkPoint(help->View(), QStringLiteral("view"), QStringLiteral("../help.htm"));
        return at.isValid() && test::LinkPoint(help->View(), QStringLiteral("view"), QStringLiteral("../help.htm")) == at;
    }, test::kHangMs));
    QWidget* page = help->View()->focusProxy() ? help->View()->focusProxy() : help->View();
    const QPoint screen = page->mapToGlobal(QPoint(qRound(at.toList()[0].toDouble()), qRound(at.toList()[1].toDouble())));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
                                                  QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        text = test::PageAndFramesText(help->View());
        return text.find("画面ごとの説明は、その画面で F1 キーを押すと表示されます。"_sj) != std::string::npos;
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

// What of the settings dialog's OK, キャンセル and ヘルプ the help window covers, and whether
// it leaves the screen; empty when neither.
std::string WhatHelpCovers(HelpWindow* help, QDialog* dialog)
{
    std::string covered;
    const QRect frame = help->frameGeometry();
    for (int id : {CSetupDlg::kIdOk, CSetupDlg::kIdCancel, CSetupDlg::kIdHelp}) {
        QWidget* button = dialog->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
        if (button && frame.intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            covered += " button " + std::to_string(id);
    }
    if (!help->screen()->geometry().contains(frame))
        covered += " off the screen";
    return covered;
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
        EXPECT_EQ(WhatHelpCovers(help, dialog), "");

        if (clickOnDisplay) {
            EXPECT_TRUE(WaitFor([&] { return Above(help, dialog); }, test::kHangMs)) << Described(help, dialog);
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

        // The user's own size and place last: closed and opened again, the window comes back there.
        const QRect screen = help->screen()->availableGeometry();
        const QRect own(screen.left() + 40, screen.top() + 60, 520, 400);
        help->setGeometry(own);
        ASSERT_TRUE(WaitFor([&] { return help->geometry() == own; }, test::kHangMs));
        help->close();
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() == nullptr; }));
        QTest::mouseClick(button(CSetupDlg::kIdHelp), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); }));
        help = HelpWindow::Instance();
        EXPECT_TRUE(WaitFor([&] { return help->geometry() == own; }, test::kHangMs))
            << help->geometry().x() << "," << help->geometry().y() << " " << help->width() << "x" << help->height();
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
        const QRect covered = help->frameGeometry().intersected(client);
        ASSERT_FALSE(covered.isEmpty());
        const QRect screen = help->screen()->availableGeometry();
        double stale = 1;
        const auto dialogDrawnWhole = [&] {
            return WaitFor([&] {
                stale = UnlikeOnScreen(dialog, covered);
                return stale < 0.05;
            }, test::kHangMs);
        };
        help->setGeometry(QRect(screen.right() - 200, screen.bottom() - 150, 180, 120));
        ASSERT_TRUE(WaitFor([&] { return !help->frameGeometry().intersects(covered); }, test::kHangMs));
        EXPECT_TRUE(dialogDrawnWhole()) << "moved: share of the uncovered part showing something else: " << stale;
        help->setGeometry(opened);
        ASSERT_TRUE(WaitFor([&] { return help->frameGeometry().intersects(covered); }, test::kHangMs));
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

} // namespace
} // namespace brl
