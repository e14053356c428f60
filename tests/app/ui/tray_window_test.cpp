// The main window behind its notification-area icon, on a real X server: the test starts
// Xvfb and the trayer panel (a notification area) and runs its second half in a child
// process of this program on that display, where the close hides the window behind the
// icon, a click on the icon brings it back and the icon's menu ends the program.
#include "app/ui/main_window_tray.h"

#include "app/main_state.h"
#include "app/ui/main_window.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/x_display.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace brl {
namespace {

using test::WaitFor;

constexpr const char* kChildVariable = "BRL_TRAY_CHILD";

using test::ScopedProcess;

TEST(TrayWindowTest, TheClosedWindowHidesBehindItsIconAndComesBackOnAClick)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    // No desktop bus: the icon takes the X notification area that trayer offers.
    ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display = test::StartDisplay(xvfb, {"Xvfb", "trayer"}, why);
    ASSERT_TRUE(display) << why;
    const QProcessEnvironment& env = *display;

    ScopedProcess tray;
    tray.process->setProcessEnvironment(env);
    tray.process->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                                   QStringLiteral("--widthtype"), QStringLiteral("request")});
    ASSERT_TRUE(tray.process->waitForStarted(test::kHangMs));

    test::RunChildTest(env, kChildVariable, QStringLiteral("TrayWindowChild.*"));
}

class TrayWindowChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        // trayer takes the notification area once it has started.
        ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, test::kHangMs));
        StartShown();
        MainState& state = window->State();
        state.m_settings.m_bpFlag |= 0x100;
        state.m_settings.m_bpFlag2 &= ~0x2;
    }

    // The icon's own window on the display, as the notification area embeds it.
    QWidget* IconWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(TrayWindowChild, HideRestoreAndQuit)
{
    MainState& state = window->State();
    MainWindowTray* tray = window->Tray();
    ASSERT_NE(tray, nullptr);

    window->close();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->HasEnded());
    EXPECT_EQ(state.m_hiddenToTray, 1);
    ASSERT_NE(tray->Icon(), nullptr);
    EXPECT_TRUE(tray->Icon()->isVisible());
    EXPECT_EQ(tray->Icon()->toolTip(), QString::fromLatin1(kTrayTip));

    // A left click on the icon.
    QWidget* icon = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (icon = IconWindow()) != nullptr && icon->windowHandle(); }, test::kHangMs));
    // Through the icon's window as the display delivers a click (the widget sits in a window
    // of the notification area, which Qt cannot map to the screen).
    QTest::mouseClick(icon->windowHandle(), Qt::LeftButton, {}, QPoint(icon->width() / 2, icon->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    EXPECT_EQ(state.m_hiddenToTray, 0);
    EXPECT_EQ(state.m_closingFlag.load(), 0);
    EXPECT_FALSE(tray->Icon()->isVisible());

    // Hidden again, the icon's menu ends the program with the saves of a normal end.
    window->close();
    ASSERT_TRUE(WaitFor([&] { return state.m_hiddenToTray == 1; }));
    ASSERT_NE(tray->Menu(), nullptr);
    const QList<QAction*> actions = tray->Menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral(u"終了する"));
    actions[0]->trigger();
    EXPECT_TRUE(window->HasEnded());
    EXPECT_FALSE(tray->Icon()->isVisible());
    EXPECT_EQ(state.m_settings.m_bpFlag2 & 0x2, 0);
}

} // namespace
} // namespace brl
