// The help window opened from a modal dialog on a real X server with a window manager: the
// test starts Xvfb and openbox and runs its second half in a child process of this program on
// that display, where the settings dialog's help button brings the help window up in front of
// the dialog, active, and a click of the display on a link of its page is taken.
#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_send.h"
#include "app/ui/settings_dialog.h"
#include "controls/ui/desktop_open.h"
#include "core/help_pages.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"
#include "tests/support/x_display.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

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

TEST(HelpWindowXTest, HelpFromAModalDialogIsInFrontActiveAndTakesClicks)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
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

    test::RunChildTest(env, kChildVariable, QStringLiteral("HelpWindowXChild.*"));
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

    // The managed windows of the display, bottom to top.
    static std::vector<WId> Stacking()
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
    static bool Above(QWidget* top, QWidget* below)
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

        // The display's own click on a link of the page, at the link's place on the screen.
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
        EXPECT_TRUE(dialog->isVisible());
        done = true;
        dialog->reject();
    });
    window->Router().DispatchCommand(kCmdSettings);
    EXPECT_TRUE(done);
    ASSERT_NE(HelpWindow::Instance(), nullptr);
    EXPECT_TRUE(HelpWindow::Instance()->isVisible());
    HelpWindow::Instance()->close();
}

} // namespace
} // namespace brl
