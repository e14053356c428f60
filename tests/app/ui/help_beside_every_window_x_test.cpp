// Help beside every window of the program: on a real X server, with a window manager and with
// none, at 1366x768 and 1920x1080 and at scale 1.5, the real main window is started as the
// program starts it and every window it opens is walked page by page; from each that has a
// help button, help is asked for as the user asks for it (at scale 1.5 also with a desktop font
// of 12 points). Help may lie over none of that window's buttons, and over none of its other
// controls where the screen had room for it.
#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "app/ui/main_window.h"
#include "controls/ui/desktop_open.h"
#include "platform/fs.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/help_place.h"
#include "tests/support/peer_process.h"
#include "tests/support/window_walk.h"
#include "tests/support/x_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace brl {
namespace {

constexpr const char* kChildVariable = "BRL_HELP_WALK_X_CHILD";

struct WalkScreen {
    const char* name;
    const char* screen;
    const char* scale;
    bool manager;
    int points = 0;  // the desktop's font as a KDE desktop gives it; 0: Qt's own
};

const WalkScreen kWalkScreens[] = {
    {"Laptop", "1366x768", "1", true},
    {"LaptopNoManager", "1366x768", "1", false},
    // 911x512 at scale 1.5: the window system hands back sizes rounded to the screen's pixels.
    {"LaptopScaled", "1366x768", "1.5", true},
    {"Wide", "1920x1080", "1", true},
    {"WideNoManager", "1920x1080", "1", false},
    {"LaptopScaledFont12", "1366x768", "1.5", true, 12},
    {"WideScaledFont12", "1920x1080", "1.5", true, 12},
};

class HelpBesideEveryWindowXTest : public ::testing::TestWithParam<WalkScreen> {};

TEST_P(HelpBesideEveryWindowXTest, HelpFromEveryWindowLeavesItsControlsFree)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    const WalkScreen& c = GetParam();
    test::ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        test::StartDisplay(xvfb, {"Xvfb", "openbox", "xprop"}, why, QString::fromLatin1(c.screen));
    ASSERT_TRUE(display) << why;
    QProcessEnvironment env = *display;
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    test::ScratchDir config;
    if (c.points > 0) {
        ASSERT_TRUE(WriteFileAtomic(config.File("kdeglobals"), "[General]\nfont=Noto Sans CJK JP," +
                                                                   std::to_string(c.points) + ",-1,5,50,0,0,0,0,0\n"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.Path()));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    }
    test::ScopedProcess wm;
    if (c.manager) {
        ASSERT_TRUE(test::StartWindowManager(wm, env));
    }
    test::RunChildTest(env, kChildVariable, QStringLiteral("HelpBesideEveryWindowXChild.EveryWindow"));
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpBesideEveryWindowXTest, ::testing::ValuesIn(kWalkScreens),
                         [](const ::testing::TestParamInfo<WalkScreen>& info) { return std::string(info.param.name); });

class HelpBesideEveryWindowXChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        // Every question is answered no: the walk opens windows and changes nothing.
        capture.answer = IDCANCEL;
        SetHelpPageOpener({});
        // A desktop that opens nothing: help shows in the program's own window.
        SetUrlOpener([](const QUrl&) { return false; });
    }
    void TearDown() override { SetUrlOpener({}); }
};

TEST_F(HelpBesideEveryWindowXChild, EveryWindow)
{
    // Started as the program starts: placed and sized by the window itself.
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    ASSERT_TRUE(test::WaitFor([&] { return test::ShownAndFramed(window.get()); }, test::kHangMs));
    ASSERT_TRUE(test::WaitForListsShown(*window));

    QElapsedTimer clock;
    clock.start();
    std::vector<std::string> faults;
    std::set<std::string> asked;
    test::WalkProgramWindows(*window, [&](QWidget* shown, const std::string& where) {
        QAbstractButton* button = test::HelpButtonOf(shown);
        if (!button)
            return;
        asked.insert(shown->windowTitle().toStdString());
        if (const std::string covered = test::HelpOver(shown, button); !covered.empty())
            faults.push_back(where + ": " + covered);
    });
    std::string report;
    for (const std::string& fault : faults)
        report += fault + "\n";
    const QSize screen = window->screen()->geometry().size();
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults at " << screen.width() << "x" << screen.height() << " (scale "
                                << qgetenv("QT_SCALE_FACTOR").toStdString() << ", "
                                << (test::WindowManagerRuns() ? "openbox" : "no window manager") << "):\n"
                                << report;
    // The walk reached the windows whose help the user asks for most.
    for (const char* title : {"設定", "ﾀｲﾏｰ送信の予約", "送信予約の操作"})
        EXPECT_TRUE(asked.count(title)) << "help was not asked for from " << title;
    std::string titles;
    for (const std::string& title : asked)
        titles += " [" + title + "]";
    std::cout << "help asked from" << titles << " in " << clock.elapsed() << " ms\n";
}

} // namespace
} // namespace brl
