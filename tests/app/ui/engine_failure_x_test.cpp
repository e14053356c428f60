// A web engine that breaks while the real program runs, met on a real X server with a window
// manager and without one: every page's helper dies at once (the content pane, the previews),
// and the user gets one box, mapped whole on the screen above the main window, with the
// keyboard, whose words are the message's words; Enter or Esc closes it, and the program runs
// on and ends as it always does.
#include "app/ui/app_object.h"
#include "app/ui/main_window.h"
#include "app/ui/web_engine_start.h"
#include "mail/ui/mail_web_view.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/engine_helper.h"
#include "tests/support/on_screen.h"
#include "tests/support/start_watch.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using brl::test::Desktop;
using brl::test::kHangMs;
using brl::test::kMainTitle;
using brl::test::kMessageTitle;

constexpr const char* kChildVariable = "BRL_ENGINE_FAILURE_X_CHILD";
constexpr const char* kKeyVariable = "BRL_ENGINE_FAILURE_X_KEY";

struct DisplayCase {
    const char* name;
    bool manager;
    const char* key;   // the key that answers the box
};

const DisplayCase kCases[] = {
    {"WithWindowManager", true, "Return"},
    {"WithoutWindowManager", false, "Escape"},
};

class EngineFailureXTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(EngineFailureXTest, TheEngineBreakingIsNamedInOneBoxSeenWholeAboveTheWindowWithTheKeyboard)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    if (!brl::FileExists(brl::test::ProgramPath()))
        GTEST_SKIP() << "program not built: " << brl::test::ProgramPath();
    brl::test::ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        brl::test::StartDisplay(xvfb, {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}, why, QStringLiteral("1366x768"));
    ASSERT_TRUE(display) << why;
    brl::test::ScopedProcess wm;
    if (GetParam().manager) {
        ASSERT_TRUE(brl::test::StartWindowManager(wm, *display));
    }
    QProcessEnvironment env = *display;
    env.insert(QString::fromLatin1(kKeyVariable), QString::fromLatin1(GetParam().key));
    // The real program, seen from outside; then the same window and box in this process, whose
    // words and controls are read from the box itself.
    brl::test::RunChildTest(env, kChildVariable, QStringLiteral("EngineFailureXChild.TheRealProgram"));
    brl::test::RunChildTest(env, kChildVariable, QStringLiteral("EngineFailureInWindowXChild.TheBoxsWords"));
}

INSTANTIATE_TEST_SUITE_P(Displays, EngineFailureXTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What an X tool prints about the display of this process.
std::string Said(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(kHangMs);
    return tool.readAllStandardOutput().toStdString();
}

// The numbers after `label` in what xwininfo says ("Width: 420").
int Field(const std::string& said, const std::string& label)
{
    const std::size_t at = said.find(label);
    return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + label.size());
}

// The window ids (hexadecimal or decimal) in `said`, in order.
std::vector<unsigned long> Ids(const std::string& said)
{
    std::vector<unsigned long> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (auto match = id.globalMatch(QString::fromStdString(said)); match.hasNext();)
        ids.push_back(match.next().captured().toULong(nullptr, 16));
    return ids;
}

// Where a window and its frame lie on the screen, from the X server and the window manager.
struct Place {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Place PlaceOf(unsigned long window)
{
    const QString id = QString::number(window);
    const std::string info = Said(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    Place place;
    place.left = Field(info, "Absolute upper-left X:");
    place.top = Field(info, "Absolute upper-left Y:");
    place.right = place.left + Field(info, "Width:");
    place.bottom = place.top + Field(info, "Height:");
    // The window manager's frame (left, right, top, bottom) is part of what must fit.
    const std::string frame =
        Said(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const std::size_t at = frame.find('=');
    if (at != std::string::npos) {
        int extents[4] = {};
        std::sscanf(frame.c_str() + at + 1, " %d, %d, %d, %d", &extents[0], &extents[1], &extents[2], &extents[3]);
        place.left -= extents[0];
        place.right += extents[1];
        place.top -= extents[2];
        place.bottom += extents[3];
    }
    return place;
}

// The top-level windows from the bottom to the top: the window manager's list of its clients,
// else the X server's own order of the root's children (xwininfo lists them top first).
std::vector<unsigned long> Stacking()
{
    if (brl::test::WindowManagerRuns())
        return Ids(Said(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    std::vector<unsigned long> order = Ids(Said(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}));
    order.erase(order.begin());   // the root itself
    std::reverse(order.begin(), order.end());
    return order;
}

// The ids of the visible windows whose whole title is `title`.
std::vector<unsigned long> Windows(const Desktop& desktop, const std::string& title)
{
    std::vector<unsigned long> windows;
    const std::string found = desktop.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QString::fromStdString("^" + title + "$")});
    for (const QString& id : QString::fromStdString(found).split(u'\n', Qt::SkipEmptyParts))
        windows.push_back(id.toULong());
    return windows;
}

// The second half, on the display the first half started: the real program with an engine
// helper that can be broken.
TEST(EngineFailureXChild, TheRealProgram)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run by EngineFailureXTest on a display of its own";
    brl::test::TempHome home;
    brl::test::EngineHelper helper(home);
    QProcessEnvironment engine;
    helper.Into(engine);
    for (const QString& name : engine.keys())
        qputenv(name.toLocal8Bit().constData(), engine.value(name).toLocal8Bit());
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const Desktop desktop(qEnvironmentVariable("DISPLAY"));
    const std::string log = home.Root() + "/program.log";
    const auto screen = [&] { return desktop.Describe() + "\nthe program said:\n" + brl::test::ReadFileBytes(log); };

    QProcess program;
    desktop.Start(program, log);
    ASSERT_TRUE(program.waitForStarted(kHangMs));
    const pid_t pid = static_cast<pid_t>(program.processId());
    // Up, its engine seen to start, and each page that shows at the start with its helper.
    std::size_t renderers = 0;
    ASSERT_TRUE(brl::test::WaitWhileRunning(program, [&] {
        renderers = brl::test::RenderersOf(pid).size();
        return desktop.Window(kMainTitle) != 0 && brl::FileExists(brl::WebEngineRecordPath()) && renderers >= 2;
    })) << renderers << " renderers\n" << screen();
    const unsigned long mainWindow = desktop.Window(kMainTitle);
    std::fprintf(stderr, "%zu renderers at the break\n", renderers);

    // A library of the helper gone, and every page's helper dies together.
    const std::size_t checks = helper.ChecksRun();
    // Where no window manager runs, the keyboard is on no window before the box: the X server
    // says PointerRoot (1) or, once a window that had it is gone, the root window. Both are
    // the same to the user.
    const std::vector<unsigned long> roots = Ids(Said(QStringLiteral("xwininfo"), {QStringLiteral("-root")}));
    const std::string root = roots.empty() ? std::string() : std::to_string(roots.front()) + "\n";
    const auto focus = [&] {
        const std::string on = desktop.Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
        return on == "1\n" || on == root ? std::string("no window\n") : on;
    };
    const std::string focusBefore = focus();
    helper.Break();
    for (pid_t renderer : brl::test::RenderersOf(pid))
        ::kill(renderer, SIGKILL);
    std::size_t mostBoxes = 0;
    const auto boxes = [&] {
        const std::vector<unsigned long> shown = Windows(desktop, kMessageTitle);
        mostBoxes = std::max(mostBoxes, shown.size());
        return shown;
    };
    // The box comes after a check that starts a whole engine of its own: on a machine at full
    // load that alone has taken 90 s, so the bound is twice the usual one.
    unsigned long box = 0;
    ASSERT_TRUE(brl::test::WaitWhileRunning(program, [&] {
        const std::vector<unsigned long> shown = boxes();
        box = shown.empty() ? 0 : shown.front();
        return box != 0;
    }, 2 * kHangMs)) << screen();

    // Whole on the screen, frame and all.
    const std::vector<int> size = [&] {
        std::vector<int> wh;
        for (const QString& n : QString::fromStdString(desktop.Xdotool({QStringLiteral("getdisplaygeometry")}))
                                    .split(u' ', Qt::SkipEmptyParts))
            wh.push_back(n.trimmed().toInt());
        return wh;
    }();
    ASSERT_EQ(size.size(), 2u);
    // With a window manager, the place is final once the frame is on.
    Place place;
    ASSERT_TRUE(brl::test::WaitWhileRunning(program, [&] {
        place = PlaceOf(box);
        return !brl::test::WindowManagerRuns() ||
               Said(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(box), QStringLiteral("_NET_FRAME_EXTENTS")})
                       .find('=') != std::string::npos;
    })) << screen();
    EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= size[0] && place.bottom <= size[1])
        << "the box lies at " << place.left << "," << place.top << " - " << place.right << "," << place.bottom
        << " on a screen of " << size[0] << "x" << size[1];
    EXPECT_GT(place.right - place.left, 0);

    // The main window's own box, above it.
    const std::vector<unsigned long> transient =
        Ids(Said(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(box), QStringLiteral("WM_TRANSIENT_FOR")}));
    EXPECT_EQ(transient, std::vector<unsigned long>{mainWindow}) << screen();
    const std::vector<unsigned long> order = Stacking();
    const auto boxAt = std::find(order.begin(), order.end(), box);
    const auto mainAt = std::find(order.begin(), order.end(), mainWindow);
    EXPECT_TRUE(boxAt != order.end() && mainAt != order.end() && boxAt > mainAt) << screen();

    // The keyboard is the box's, without the user reaching for it.
    EXPECT_EQ(desktop.Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}), std::to_string(box) + "\n")
        << screen();

    // Its words are the message's (the program said them on its error output too; the box's
    // own are read in the window's half below).
    EXPECT_NE(brl::test::ReadFileBytes(log).find("原因: 必要なライブラリ libnss3.so がありません。"), std::string::npos)
        << screen();

    // Its key closes it; the window runs on, and no second box came for the other pages.
    const std::string key = qEnvironmentVariable(kKeyVariable).toStdString();
    desktop.Xdotool({QStringLiteral("key"), QString::fromStdString(key)});
    EXPECT_TRUE(brl::test::WaitWhileRunning(program, [&] { return boxes().empty(); })) << key << "\n" << screen();
    EXPECT_EQ(mostBoxes, 1u) << screen();
    EXPECT_EQ(helper.ChecksRun(), checks + 1);
    EXPECT_EQ(desktop.Window(kMainTitle), mainWindow) << screen();
    // The keyboard goes back where it was (to the window, where a window manager gives it one).
    EXPECT_TRUE(brl::test::WaitWhileRunning(program, [&] { return focus() == focusBefore; }))
        << "focus before the box " << focusBefore << screen();
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(brl::test::EndWithSignal(program)) << screen();
    EXPECT_EQ(brl::test::ReadFileBytes(log).find("プログラムを開始できません"), std::string::npos) << screen();
}

const char kFirstLine[] = "Webエンジン(Qt WebEngine)が動かなくなったため、メールやページを表示できません。"
                         "プログラムを終了し、原因を取り除いてから起動し直してください。";
const char kCauseLine[] = "原因: 必要なライブラリ libnss3.so がありません。";

// The main window in this process on the test's display, its pages' helpers watched as the
// program watches them, the real program checking the engine and the program's own boxes.
class EngineFailureInWindowXChild : public brl::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "run by EngineFailureXTest on a display of its own";
        QProcessEnvironment engine;
        helper.Into(engine);
        for (const QString& name : engine.keys())
            qputenv(name.toLocal8Bit().constData(), engine.value(name).toLocal8Bit());
        brl::InstallMessageBoxHandler();
        brl::SetRenderProcessFailureHandler([] {
            brl::CheckWebEngineAfterHelperFailure(QString::fromStdString(brl::test::ProgramPath()));
        });
        StartShown();
    }
    void TearDown() override { brl::SetRenderProcessFailureHandler({}); }

    brl::test::EngineHelper helper{home};
};

// The box read as the user reads it: its words whole (the label gives them the room they need),
// its buttons on the screen, its frame inside the screen, the window's own box above it, with
// the keyboard; its key closes it and the window is there as before.
TEST_F(EngineFailureInWindowXChild, TheBoxsWords)
{
    const pid_t self = ::getpid();
    ASSERT_TRUE(brl::test::WaitFor([&] { return brl::test::RenderersOf(self).size() >= 2; }, kHangMs));
    const Desktop desktop(qEnvironmentVariable("DISPLAY"));
    const std::string key = qEnvironmentVariable(kKeyVariable).toStdString();

    bool seen = false;
    auto* poll = new QTimer(window.get());
    // The box runs its own event loop: it is looked at from a timer that runs there.
    QObject::connect(poll, &QTimer::timeout, window.get(), [&, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        seen = true;
        ASSERT_TRUE(brl::test::WaitFor([&] { return brl::test::ShownAndFramed(box); }, kHangMs));
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            boxes += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
        EXPECT_EQ(boxes, 1);
        const QStringList lines = box->text().split(u'\n');
        EXPECT_EQ(lines.value(0), QString::fromUtf8(kFirstLine)) << box->text().toStdString();
        EXPECT_EQ(lines.value(1), QString::fromUtf8(kCauseLine)) << box->text().toStdString();
        EXPECT_EQ(brl::test::WhyBoxNotSeen(*box), "");
        const QRect screen = box->screen()->geometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().x() << "," << box->frameGeometry().y() << " " << box->frameGeometry().width() << "x"
            << box->frameGeometry().height();
        EXPECT_EQ(box->parentWidget(), window.get());
        const std::vector<unsigned long> order = Stacking();
        const auto boxAt = std::find(order.begin(), order.end(), box->winId());
        const auto mainAt = std::find(order.begin(), order.end(), window->winId());
        EXPECT_TRUE(boxAt != order.end() && mainAt != order.end() && boxAt > mainAt) << desktop.Describe();
        EXPECT_TRUE(brl::test::WaitFor([&] { return QApplication::activeWindow() == box; }, kHangMs));
        EXPECT_EQ(desktop.Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}),
                  std::to_string(box->winId()) + "\n");
        // The user's key, through the X server.
        desktop.Xdotool({QStringLiteral("key"), QString::fromStdString(key)});
    });
    poll->start(20);

    QWidget* const activeBefore = QApplication::activeWindow();
    helper.Break();
    for (pid_t renderer : brl::test::RenderersOf(self))
        ::kill(renderer, SIGKILL);
    // As above: the box waits for a check that starts an engine.
    EXPECT_TRUE(brl::test::WaitFor([&] { return seen && QApplication::activeModalWidget() == nullptr; }, 2 * kHangMs))
        << desktop.Describe();
    // The keyboard goes back to the window it was in.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(brl::test::WaitFor([&] { return QApplication::activeWindow() == activeBefore; }, kHangMs));
}

} // namespace
