// Every window of the program whole on the screens users have: on a real X server with a
// window manager, at 1366x768 and 1920x1080, at scale 1 and 1.5, with a desktop font of 9 and
// of 12 points (set the way a KDE desktop sets it), the real main window is started as the
// program starts it and every window it opens is walked page by page; no text may be cut,
// no control cut off or off the screen, and no window larger than the screen.
#include "app/ui/main_window.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/fit_to_screen.h"
#include "addrlist/ui/dialog_support.h"
#include "platform/fs.h"
#include "project/ui/project_wizard_dialog.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/whole_on_screen.h"
#include "tests/support/window_walk.h"
#include "tests/support/x_display.h"

#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brl {
namespace {

constexpr const char* kChildVariable = "BRL_WHOLE_X_CHILD";
constexpr const char* kPointsVariable = "BRL_WHOLE_X_POINTS";
constexpr const char* kPicturesVariable = "BRL_WHOLE_X_PICTURES";

struct ScreenCase {
    const char* name;
    const char* screen;
    const char* scale;
    int points;
};

const ScreenCase kScreens[] = {
    {"Laptop", "1366x768", "1", 9},
    {"LaptopFont12", "1366x768", "1", 12},
    {"LaptopScaled", "1366x768", "1.5", 9},
    {"LaptopScaledFont12", "1366x768", "1.5", 12},
    {"Wide", "1920x1080", "1", 9},
    {"WideFont12", "1920x1080", "1", 12},
    {"WideScaled", "1920x1080", "1.5", 9},
    {"WideScaledFont12", "1920x1080", "1.5", 12},
};

// Runs the child test `filter` on an X server of the case's screen with a window manager, the
// desktop's font and the scale of the case.
void RunOnScreen(const ScreenCase& c, const QString& filter)
{
    test::ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        test::StartDisplay(xvfb, {"Xvfb", "openbox", "xprop"}, why, QString::fromLatin1(c.screen));
    ASSERT_TRUE(display) << why;
    test::ScopedProcess wm;
    ASSERT_TRUE(test::StartWindowManager(wm, *display));

    // The desktop's font as a KDE desktop gives it to every program of the user.
    test::ScratchDir config;
    ASSERT_TRUE(WriteFileAtomic(config.File("kdeglobals"),
                                "[General]\nfont=Noto Sans CJK JP," + std::to_string(c.points) +
                                    ",-1,5,50,0,0,0,0,0\n"));
    QProcessEnvironment env = *display;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.Path()));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    env.insert(QString::fromLatin1(kPointsVariable), QString::number(c.points));
    test::RunChildTest(env, kChildVariable, filter);
}

std::string CaseName(const ::testing::TestParamInfo<ScreenCase>& info)
{
    return info.param.name;
}

class WholeOnScreenXTest : public ::testing::TestWithParam<ScreenCase> {};

// One child process per screen walks every window; a window is looked at once the window
// manager has framed it, as the user first sees it.
TEST_P(WholeOnScreenXTest, EveryWindowShowsItsTextWholeOnTheScreen)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnScreen(GetParam(), QStringLiteral("WholeOnScreenXChild.EveryWindow"));
}

INSTANTIATE_TEST_SUITE_P(Screens, WholeOnScreenXTest, ::testing::ValuesIn(kScreens),
                         CaseName);

// The start as the user sees it, on the screens where the window takes the screen's room or
// lies within it.
const ScreenCase kStartScreens[] = {
    {"Laptop", "1366x768", "1", 9},
    {"LaptopScaled", "1366x768", "1.5", 9},
    {"LaptopScaledFont12", "1366x768", "1.5", 12},
    {"WideScaled", "1920x1080", "1.5", 9},
};

class MainWindowStartXTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MainWindowStartXTest, ShownOnceAtItsFinalSize)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnScreen(GetParam(), QStringLiteral("WholeOnScreenXChild.StartShowsTheWindowOnceAtItsFinalSize"));
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowStartXTest, ::testing::ValuesIn(kStartScreens),
                         CaseName);

// The main window's controls scroll although the screen has room for all of them: the window
// should have taken that room.
std::string ScrolledWithRoomToSpare(CMain& window)
{
    auto* area = qobject_cast<QScrollArea*>(window.centralWidget());
    if (!area || window.isMaximized())
        return {};
    const QSize least = window.Client()->minimumSize();
    const QWidget* bar = window.menuWidget();
    const QSize room = RoomOnScreen(&window).size() - QSize(0, bar ? bar->height() : 0);
    // A bar that scrolls across where the controls need more than the screen's width takes
    // its height from the room, and the other way round.
    QScrollBar* acrossBar = area->horizontalScrollBar();
    QScrollBar* downBar = area->verticalScrollBar();
    const bool needsAcross = least.width() > room.width();
    const bool needsDown = least.height() > room.height();
    const bool across = acrossBar->isVisible() && least.width() <= room.width() - (needsDown ? downBar->sizeHint().width() : 0);
    const bool down = downBar->isVisible() && least.height() <= room.height() - (needsAcross ? acrossBar->sizeHint().height() : 0);
    if (!across && !down)
        return {};
    return "[main window] its controls scroll " + std::string(across ? "across" : "down") + " in a window of " +
           std::to_string(window.width()) + "x" + std::to_string(window.height()) + " though they need " +
           std::to_string(least.width()) + "x" + std::to_string(least.height()) + " and the screen has " +
           std::to_string(room.width()) + "x" + std::to_string(room.height());
}

class WholeOnScreenXChild : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "runs in the child on the test's X display";
        // Every question is answered no: the walk opens windows and changes nothing.
        capture.answer = IDCANCEL;
        SetHelpPageOpener([](const std::string&) {});
        SetUrlOpener([](const QUrl&) { return true; });
    }
    void TearDown() override
    {
        SetUrlOpener({});
        SetHelpPageOpener({});
    }
};

TEST_F(WholeOnScreenXChild, EveryWindow)
{
    // The desktop's font reached the program: else the walk would not test what it says.
    ASSERT_EQ(QApplication::font().pointSize(), qEnvironmentVariableIntValue(kPointsVariable))
        << QApplication::font().toString().toStdString();
    // Started as the program starts: placed and sized by the window itself.
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    ASSERT_TRUE(test::WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, test::kHangMs));
    ASSERT_TRUE(test::WaitForListsShown(*window));
    test::Settle();

    if (const QString pictures = qEnvironmentVariable(kPicturesVariable); !pictures.isEmpty()) {
        const QString tag = QStringLiteral("%1x%2-%3pt")
                                .arg(window->screen()->geometry().width())
                                .arg(window->screen()->geometry().height())
                                .arg(QApplication::font().pointSize());
        for (int tab = 0; tab < 4; ++tab) {
            window->Layout().SelectMainTab(tab);
            test::Settle(10);
            window->screen()->grabWindow(0).save(pictures + QStringLiteral("/main-%1-tab%2.png").arg(tag).arg(tab));
        }
    }

    std::vector<std::string> faults;
    std::set<std::string> seen;
    std::set<int> wizardPages;
    test::WalkProgramWindows(*window, [&](QWidget* shown, const std::string& where) {
        if (auto* wizard = dynamic_cast<NewPrj*>(shown))
            wizardPages.insert(wizard->Page);
        std::vector<std::string> found = test::WhatIsNotWhole(shown);
        if (shown == window.get())
            if (std::string scrolled = ScrolledWithRoomToSpare(*window); !scrolled.empty())
                found.push_back(scrolled);
        for (const std::string& fault : found)
            if (seen.insert(fault).second)
                faults.push_back(fault + "   (" + where + ")");
    });
    // The walk went through the wizard's pages, the summary included.
    EXPECT_EQ(wizardPages, (std::set<int>{0, 1, 2, 3, 4, 6}));
    std::string report;
    for (const std::string& fault : faults)
        report += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults at "
                                << window->screen()->geometry().width() << "x" << window->screen()->geometry().height()
                                << " (scale " << qgetenv("QT_SCALE_FACTOR").toStdString() << ", "
                                << QApplication::font().pointSize() << " pt):\n"
                                << report;
}

// The places and sizes the main window takes after it is shown, and how often it is shown.
class ShownGeometries : public QObject {
public:
    explicit ShownGeometries(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    ~ShownGeometries() override { m_window->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            ++shows;
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
            m_window->isVisible())
            taken.push_back(QRect(m_window->pos(), m_window->size()));
        return false;
    }

    int shows = 0;
    std::vector<QRect> taken;

private:
    QWidget* m_window;
};

std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// The window opens at the size and place it keeps: nothing grows or moves it between its show
// and the user's first action (each change lays out and paints the whole window again), and
// its controls do not scroll where the screen has room for them.
TEST_F(WholeOnScreenXChild, StartShowsTheWindowOnceAtItsFinalSize)
{
    ASSERT_TRUE(window->OnInitDialog());
    ShownGeometries log(window.get());
    window->show();
    const QRect shown(window->pos(), window->size());
    ASSERT_TRUE(test::WaitUntilShown(window.get()));
    ASSERT_TRUE(test::WaitForListsShown(*window));
    test::Settle();

    EXPECT_EQ(log.shows, 1);
    std::string changes;
    for (const QRect& r : log.taken)
        if (r != shown)
            changes += " " + Describe(r);
    EXPECT_TRUE(changes.empty()) << "shown at " << Describe(shown) << ", then" << changes;
    EXPECT_EQ(ScrolledWithRoomToSpare(*window), "");
    // The frame lies on the screen as it was first shown.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()))
        << Describe(window->frameGeometry()) << " on " << Describe(window->screen()->availableGeometry());
}

} // namespace
} // namespace brl
