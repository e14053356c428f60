// Every window of the program whole on the screens users have: on a real X server with a
// window manager, at 1366x768 and 1920x1080, at scale 1 and 1.5, with a desktop font of 9 and
// of 12 points (set the way a KDE desktop sets it), the real main window is started as the
// program starts it and every window it opens is walked page by page; no text may be cut,
// no control cut off or off the screen, and no window larger than the screen.
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/fit_to_screen.h"
#include "addrlist/ui/dialog_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "project/ui/project_wizard_dialog.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"
#include "tests/support/peer_process.h"
#include "tests/support/whole_on_screen.h"
#include "tests/support/window_walk.h"
#include "tests/support/x_display.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QFont>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <map>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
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
        test::StartDisplay(xvfb, {"Xvfb", "openbox", "xprop", "xdotool"}, why, QString::fromLatin1(c.screen));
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

// Every window opened again with the screen keeper and without it, keys pressed on the X server.
class WithoutTheKeeperXTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WithoutTheKeeperXTest, EveryWindowOpensAndTakesKeysAsWithoutTheKeeper)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    RunOnScreen(GetParam(), QStringLiteral("WholeOnScreenXChild.AsWithoutTheKeeper"));
}

INSTANTIATE_TEST_SUITE_P(Screens, WithoutTheKeeperXTest, ::testing::ValuesIn(kScreens),
                         CaseName);

// The start as the user sees it, on the screens where the window takes the screen's room or
// lies within it.
const ScreenCase kStartScreens[] = {
    {"Laptop", "1366x768", "1", 9},
    {"LaptopScaled", "1366x768", "1.5", 9},
    {"LaptopScaledFont12", "1366x768", "1.5", 12},
    {"WideScaled", "1920x1080", "1.5", 9},
    // The desktop most users have.
    {"Wide", "1920x1080", "1", 9},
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

// The window managers users run, each as it is started, with the scale the desktop gives.
struct ManagerCase {
    const char* name;
    const char* program;
    const char* arguments;  // separated by blanks
    const char* scale;      // QT_SCALE_FACTOR, or none
    const char* xftDpi;     // the desktop's Xft.dpi, or none
};

const ManagerCase kManagers[] = {
    {"Openbox", "openbox", "--sm-disable", "1", nullptr},
    {"OpenboxScaled", "openbox", "--sm-disable", "1.5", nullptr},
    {"OpenboxDpi144", "openbox", "--sm-disable", nullptr, "144"},
    {"Fluxbox", "fluxbox", "", "1", nullptr},
    {"FluxboxScaled", "fluxbox", "", "1.5", nullptr},
    {"FluxboxDpi144", "fluxbox", "", nullptr, "144"},
    // Not installed by the install step; walked where they are. xfwm4 (it needs a session bus
    // and its settings daemon) and kwin (without a decoration it frames nothing) are tried by hand.
    {"Icewm", "icewm", "", "1", nullptr},
    {"IcewmScaled", "icewm", "", "1.5", nullptr},
    {"IcewmDpi144", "icewm", "", nullptr, "144"},
    {"Metacity", "metacity", "", "1", nullptr},
    {"MetacityScaled", "metacity", "", "1.5", nullptr},
    {"MetacityDpi144", "metacity", "", nullptr, "144"},
};

void PrintTo(const ManagerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainWindowManagersXTest : public ::testing::TestWithParam<ManagerCase> {};

// The main window whole on a 1366x768 screen under each window manager, at its first start and
// at the next. A window the manager makes far larger than the screen takes gigabytes for its
// pixels: the child is ended at 2 GiB.
TEST_P(MainWindowManagersXTest, TheMainWindowIsWholeAtEveryStart)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the parent half";
    const ManagerCase& c = GetParam();
    const bool installedByUs = std::string_view(c.program) == "openbox" || std::string_view(c.program) == "fluxbox";
    if (!installedByUs && QStandardPaths::findExecutable(QString::fromLatin1(c.program)).isEmpty())
        GTEST_SKIP() << c.program << " is not installed";
    test::ScopedProcess xvfb;
    std::string why;
    const std::optional<QProcessEnvironment> display =
        test::StartDisplay(xvfb, {"Xvfb", c.program, "xprop"}, why, QStringLiteral("1366x768"));
    ASSERT_TRUE(display) << why;
    QProcessEnvironment env = *display;
    if (c.xftDpi) {
        // As a desktop's settings (xrdb) give it to every program.
        QProcess xprop;
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"),
                                              QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                                              QStringLiteral("Xft.dpi:\t%1\n").arg(QString::fromLatin1(c.xftDpi))});
        ASSERT_TRUE(xprop.waitForFinished(test::kHangMs) && xprop.exitCode() == 0);
    }
    // A manager writes its first settings into the home folder.
    test::ScratchDir managerHome;
    QProcessEnvironment managerEnv = env;
    managerEnv.insert(QStringLiteral("HOME"), QString::fromStdString(managerHome.Path()));
    test::ScopedProcess wm;
    ASSERT_TRUE(test::StartWindowManager(wm, managerEnv, QString::fromLatin1(c.program),
                                         QString::fromLatin1(c.arguments).split(u' ', Qt::SkipEmptyParts)))
        << c.program << " did not come up";
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
        env.remove(QString::fromLatin1(name));
    if (c.scale)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    test::RunChildTest(env, kChildVariable, QStringLiteral("WholeOnScreenXChild.MainWindowWholeAtEveryStart"), 2048);
}

std::string ManagerName(const ::testing::TestParamInfo<ManagerCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Managers, MainWindowManagersXTest, ::testing::ValuesIn(kManagers), ManagerName);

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

std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// Saves what the screen shows of `window` beside the test's output, named by the screen, the
// font and `name`, and says where.
void SaveWindowPicture(QWidget* window, const char* name)
{
    QString folder = qEnvironmentVariable(kPicturesVariable);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/whole-on-screen-pictures");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/%1-%2x%3-%4-%5pt.png")
                                      .arg(QString::fromLatin1(name))
                                      .arg(window->screen()->geometry().width())
                                      .arg(window->screen()->geometry().height())
                                      .arg(qEnvironmentVariable("QT_SCALE_FACTOR"))
                                      .arg(QApplication::font().pointSize());
    const QRect frame = FrameOnScreen(window);
    if (window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file))
        std::cout << "picture of " << window->windowTitle().toStdString() << ": " << file.toStdString() << "\n";
}

// Leaves the windows shown while it is on to themselves, as they were before the program kept
// windows on the screen: the place and the keyboard they had then. Installed after the screen
// keeper, it sees each show first.
class KeeperLeftOut : public QObject {
public:
    KeeperLeftOut() { qApp->installEventFilter(this); }
    ~KeeperLeftOut() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (on) {
            LeaveWindowToItself(w);
            m_left.insert(w);
        } else if (m_left.erase(w)) {
            // A window kept between openings is the keeper's again (the mark LeaveWindowToItself sets).
            w->setProperty("brlPlacesItself", false);
        }
        return false;
    }

    bool on = false;

private:
    std::set<QObject*> m_left;
};

// The scrolled part the keeper gave `window`, or null.
QScrollArea* FittedArea(QWidget* window)
{
    for (QScrollArea* area : window->findChildren<QScrollArea*>())
        if (area->objectName() == QLatin1String("brl_fitted_area"))
            return area;
    return nullptr;
}

// A control named so that the same control of another opening of the window has the same name.
std::string KeyName(QWidget* w)
{
    if (!w)
        return "(nothing)";
    std::string name = w->metaObject()->className();
    if (const int id = GetControlId(w))
        name += " " + std::to_string(id);
    if (!w->objectName().isEmpty())
        name += " '" + w->objectName().toStdString() + "'";
    if (const QString text = test::ShownText(w); !text.isEmpty())
        name += " \"" + text.simplified().toStdString() + "\"";
    return name;
}

// What a window showed once opened: its place, its focus, where Tab leads and what Return and
// Escape do (each key on a window of its own opening).
struct Opened {
    bool shown = false;
    QPointer<QWidget> window;
    std::string title;
    QRect frame;
    QMargins margins;  // the window manager's frame
    bool wrapped = false;
    std::string focus;
    std::vector<std::string> tabs;
    std::string onReturn;
    std::string onEscape;
};

// Opens the window of `step` and hands it to `look` once the user sees it; closes it and what
// it left open afterwards. Questions are answered OK while closing, so that a window that asks
// before it closes goes.
void WithWindowOf(CMain& main, test::MessageCapture& capture, const test::WalkStep& step,
                  const std::function<void(QWidget*)>& look)
{
    const std::set<QWidget*> before = test::ShownWindows();
    bool looked = false;
    const auto closeNew = [&] {
        const int answer = capture.answer;
        capture.answer = IDOK;
        for (QWidget* w : test::ShownWindows())
            if (!before.count(w)) {
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                else
                    w->close();
            }
        capture.answer = answer;
    };
    const auto lookAtNew = [&] {
        if (looked)
            return;
        for (QWidget* w : test::ShownWindows()) {
            if (before.count(w))
                continue;
            // Qt's own pickers are closed unseen, as the walk closes them.
            if (!qobject_cast<QFileDialog*>(w) && !w->inherits("QColorDialog") && !w->inherits("QFontDialog")) {
                looked = true;
                if (test::WaitUntilShown(w))
                    look(w);
            }
            closeNew();
            return;
        }
    };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, lookAtNew);
    poll.start();
    // WalkSteps leaves the main window with the last kind of body it made, the walk's own.
    static int bodyKindNow = 2;
    test::RunWalkStep(main, step, bodyKindNow);
    poll.stop();
    // A window that is not modal is up once the command is done.
    test::Settle();
    lookAtNew();
    closeNew();
    test::Settle();
}

// Whether `w` is a web view or a part of one.
bool InWebView(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->inherits("QWebEngineView") || w->inherits("brl::WebView"))
            return true;
    return false;
}

// Notes that a key came to the program, the window it went to, and that it was let go.
class KeySeen : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            pressed = true;
            if (auto* widget = qobject_cast<QWidget*>(target); widget && !pressedIn)
                pressedIn = widget->window();
        }
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            released = true;
        return false;
    }
    QPointer<QWidget> pressedIn;
    bool pressed = false;
    bool released = false;
};

// Presses `key` on the X server as the user does and returns once the program has taken it;
// windows it opens are named in `opened` and closed. False when the key never came through;
// `pressedIn` is the window it went to.
bool PressKey(const QString& key, const std::set<QWidget*>& known, std::vector<std::string>& opened,
              QPointer<QWidget>* pressedIn = nullptr)
{
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : test::ShownWindows())
            if (!known.count(w)) {
                opened.push_back(w->windowTitle().toStdString());
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                else
                    w->close();
            }
    });
    closer.start();
    KeySeen seen;
    qApp->installEventFilter(&seen);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    // xdotool presses and lets go; the key has come once its press is through the program's
    // event queue (which the X connection's reader fills in a thread of its own, so a round
    // trip alone does not say it is there). The press always comes to the window that has the
    // keyboard: on a busy machine it may take seconds, and the key's effect is only read after
    // it. The release follows, but not always to the program: a press that closes the window
    // may leave the keyboard with no window of the program when the server hands on the release.
    const bool came = test::WaitFor([&] { return seen.pressed; }, test::kHangMs);
    if (came)
        test::WaitFor([&] { return seen.released; }, 5000);
    qApp->removeEventFilter(&seen);
    if (pressedIn)
        *pressedIn = seen.pressedIn;
    // A web page takes the key in a process of its own and hands back, later, a Tab it has no
    // use for, which then moves the focus on; a Tab the page keeps (a link inside it) leaves
    // nothing here to wait for but the bound.
    if (focus && InWebView(focus) && key == QStringLiteral("Tab"))
        test::WaitFor([&] { return QApplication::focusWidget() != focus; }, 3000);
    test::Settle();
    closer.stop();
    return came;
}

// Whether no page the window shows is loading still: Tab leads elsewhere through a page that
// loads than through one that is there, and on a busy machine one opening of a window may come
// before its page and the next after it; the openings compared take their keys alike.
bool PagesLoaded(QWidget* window)
{
    for (QWebEngineView* view : window->findChildren<QWebEngineView*>())
        if (view->isVisible() && view->page()->isLoading())
            return false;
    return true;
}

// Makes `window` the window that takes the keys, its pages loaded; false when the window
// manager never made it the active one.
bool TakesKeys(QWidget* window)
{
    if (!window->isActiveWindow())
        window->activateWindow();
    EXPECT_TRUE(test::WaitFor([&] { return PagesLoaded(window); }, test::kHangMs))
        << window->windowTitle().toStdString();
    return test::WaitFor([&] { return window->isActiveWindow() && QApplication::focusWidget(); }, 10000) ||
           window->isActiveWindow();
}

// What a key did to `window`: the messages it brought, the windows it opened, whether the
// window closed.
std::string KeyEffect(QWidget* window, test::MessageCapture& capture, const QString& key)
{
    std::set<QWidget*> known = test::ShownWindows();
    const std::size_t said = capture.messages.size();
    std::vector<std::string> opened;
    if (!TakesKeys(window))
        return "(the window never took the keys)";
    // A window that closes on the key may delete itself (the emoji palette does).
    const QPointer<QWidget> alive(window);
    QPointer<QWidget> pressedIn;
    const bool inPage = InWebView(QApplication::focusWidget());
    if (!PressKey(key, known, opened, &pressedIn))
        return "(the key never reached the program)";
    // A page hands back, later, an Escape it has no use for, which then closes its window; one
    // that stays open leaves nothing to wait for but the bound.
    if (inPage && key == QStringLiteral("Escape"))
        test::WaitFor([&] { return !alive || !alive->isVisible(); }, 3000);
    std::string effect = alive && alive->isVisible() ? "stays open" : "closes";
    if (pressedIn && pressedIn != alive)
        effect += ", went to \"" + pressedIn->windowTitle().toStdString() + "\"";
    for (std::size_t i = said; i < capture.messages.size(); ++i)
        effect += ", says \"" + ToQString(capture.messages[i].text).toStdString() + "\"";
    for (const std::string& title : opened)
        effect += ", opens \"" + title + "\"";
    return effect;
}

// The Tab stops of `window` the user can reach now.
int TabStops(QWidget* window)
{
    int stops = 0;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            ++stops;
    return stops;
}

// A window kept between openings opens with the focus where the user left it; each opening of
// the test starts it as its first one did, with no focus given.
void ForgetFocus(const QPointer<QWidget>& window)
{
    if (window && window->focusWidget())
        window->focusWidget()->clearFocus();
}

// Opens the window of `step` for its place and, where the keeper scrolls it (`tabs` < 0: as it
// is now; else the presses of the opening it is compared with), three times: for its focus and
// Tab chain, then for Return, then for Escape.
Opened OpenAndPress(CMain& main, test::MessageCapture& capture, const test::WalkStep& step, int& tabs)
{
    Opened seen;
    WithWindowOf(main, capture, step, [&](QWidget* w) {
        seen.shown = true;
        seen.window = w;
        seen.title = w->windowTitle().toStdString();
        seen.frame = FrameOnScreen(w);
        seen.margins = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
        seen.wrapped = FittedArea(w) != nullptr;
        if (tabs < 0)
            tabs = seen.wrapped ? std::min(TabStops(w), 30) + 1 : 0;
        if (tabs == 0)
            return;
        seen.focus = KeyName(w->focusWidget());
        if (!TakesKeys(w))
            return;
        const std::set<QWidget*> known = test::ShownWindows();
        for (int i = 0; i < tabs && w->isVisible(); ++i) {
            std::vector<std::string> opened;
            seen.tabs.push_back(PressKey(QStringLiteral("Tab"), known, opened) ? KeyName(QApplication::focusWidget())
                                                                               : "(the key never reached the program)");
        }
    });
    if (tabs <= 0 || !seen.shown)
        return seen;
    ForgetFocus(seen.window);
    WithWindowOf(main, capture, step, [&](QWidget* w) { seen.onReturn = KeyEffect(w, capture, QStringLiteral("Return")); });
    ForgetFocus(seen.window);
    WithWindowOf(main, capture, step, [&](QWidget* w) { seen.onEscape = KeyEffect(w, capture, QStringLiteral("Escape")); });
    ForgetFocus(seen.window);
    return seen;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& name : names)
        all += (all.empty() ? "" : " → ") + name;
    return all;
}

// Each window of the walk's commands opened with the keeper and without it: a window the keeper
// left its size opens where it opened without it (moved, if at all, just onto the screen); a
// window it scrolls has the same focus and Tab chain and does the same on Return and Escape.
std::vector<std::string> DifferencesFromTheKeeper(CMain& main, test::MessageCapture& capture)
{
    std::vector<std::string> faults;
    KeeperLeftOut leftOut;
    QElapsedTimer clock;
    clock.start();
    for (const test::WalkStep& step : test::WalkSteps(main)) {
        std::cout << clock.elapsed() << " ms: " << step.where << std::endl;
        int tabs = -1;
        leftOut.on = false;
        Opened kept = OpenAndPress(main, capture, step, tabs);
        leftOut.on = true;
        const Opened alone = OpenAndPress(main, capture, step, tabs);
        leftOut.on = false;
        if (!kept.shown || !alone.shown)
            continue;
        // Qt places a dialog by a guess of its frame taken from the windows shown at that
        // moment, and a window kept between openings opens again where it was, which X moves by
        // its frame: places are compared give or take the frame, and a kept window's between two
        // openings that are not its first.
        const QMargins slack = alone.margins;
        if (kept.window && kept.window == alone.window) {
            int noKeys = 0;
            kept.frame = OpenAndPress(main, capture, step, noKeys).frame;
        }
        const std::string where = "[" + kept.title + "] (" + step.where + ") ";
        const QRect available = main.screen()->availableGeometry();
        if (kept.frame.size() == alone.frame.size()) {
            const QPoint expected = PlaceInside(alone.frame, available);
            const QPoint off = kept.frame.topLeft() - expected;
            if (std::abs(off.x()) > slack.left() + slack.right() || std::abs(off.y()) > slack.top() + slack.bottom())
                faults.push_back(where + "opens at " + Describe(kept.frame) + ", without the keeper at " +
                                 Describe(alone.frame));
        }
        if (tabs <= 0)
            continue;
        if (kept.focus != alone.focus)
            faults.push_back(where + "opens with the focus on " + kept.focus + ", unscrolled on " + alone.focus);
        if (kept.tabs != alone.tabs)
            faults.push_back(where + "Tab leads " + Joined(kept.tabs) + "\n    unscrolled " + Joined(alone.tabs));
        if (kept.onReturn != alone.onReturn)
            faults.push_back(where + "Return: " + kept.onReturn + "; unscrolled: " + alone.onReturn);
        if (kept.onEscape != alone.onEscape)
            faults.push_back(where + "Escape: " + kept.onEscape + "; unscrolled: " + alone.onEscape);
    }
    return faults;
}

// What the user misses in a window the keeper scrolls: a button that ends the dialog scrolled
// away with the content, and the compose window's body without room for a few lines.
std::vector<std::string> WhatTheFitHides(QWidget* window)
{
    std::vector<std::string> faults;
    const std::string where = "[" + window->windowTitle().toStdString() + "] ";
    if (QScrollArea* area = FittedArea(window)) {
        for (const QString& word : {QStringLiteral("OK"), QStringLiteral(u"キャンセル"), QStringLiteral(u"閉じる")})
            if (QAbstractButton* button = test::ButtonNamed(window, word); button && area->isAncestorOf(button))
                faults.push_back(where + test::Named(button, button->text()) + " scrolls with the content");
        // The button that does the dialog's work (its default one, 保存) is in sight as it opens.
        for (QPushButton* button : area->widget()->findChildren<QPushButton*>()) {
            const bool works = button->isDefault() || button->text().remove(u'&').startsWith(QStringLiteral(u"保存"));
            if (!works || !button->isVisible())
                continue;
            const QRect inView(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
            if (!area->viewport()->rect().contains(inView))
                faults.push_back(where + test::Named(button, button->text()) + " is out of sight until the content is scrolled (" +
                                 Describe(inView) + " in a view of " + Describe(area->viewport()->rect()) + ")");
        }
    }
    if (window->inherits("CMReply"))
        if (auto* body = window->findChild<QPlainTextEdit*>(QStringLiteral("1031")); body && body->isVisible()) {
            const int lines = body->viewport()->height() / std::max(1, body->fontMetrics().lineSpacing());
            if (lines < 3)
                faults.push_back(where + "the body shows " + std::to_string(lines) + " lines (" +
                                 std::to_string(body->width()) + "x" + std::to_string(body->height()) + " px)");
        }
    return faults;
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
        if (shown == window.get()) {
            if (std::string scrolled = ScrolledWithRoomToSpare(*window); !scrolled.empty())
                found.push_back(scrolled);
        } else {
            for (std::string& fault : WhatTheFitHides(shown))
                found.push_back(std::move(fault));
            if (shown->inherits("CMReply"))
                SaveWindowPicture(shown, "compose");
        }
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

TEST_F(WholeOnScreenXChild, AsWithoutTheKeeper)
{
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    ASSERT_TRUE(test::WaitUntilShown(window.get()));
    ASSERT_TRUE(test::WaitForListsShown(*window));
    test::Settle();
    const std::vector<std::string> faults = DifferencesFromTheKeeper(*window, capture);
    std::string report;
    for (const std::string& fault : faults)
        report += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults at "
                                << window->screen()->geometry().width() << "x" << window->screen()->geometry().height()
                                << " (scale " << qgetenv("QT_SCALE_FACTOR").toStdString() << ", "
                                << QApplication::font().pointSize() << " pt):\n"
                                << report;
}

// The first start places the window itself; the next opens it where the user left it.
TEST_F(WholeOnScreenXChild, MainWindowWholeAtEveryStart)
{
    for (int start = 1; start <= 2; ++start) {
        if (start == 2) {
            // Left lower right on the screen, as a user may leave it.
            MoveFrameTo(window.get(), window->screen()->availableGeometry().topLeft() + QPoint(120, 80));
            test::Settle();
            capture.answer = IDOK;
            window->close();
            ASSERT_TRUE(window->HasEnded());
            window = std::make_unique<CMain>();
        }
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_TRUE(test::WaitUntilShown(window.get())) << "start " << start;
        const QRect available = window->screen()->availableGeometry();
        const QRect frame = FrameOnScreen(window.get());
        ASSERT_TRUE(available.contains(frame)) << "start " << start << ": the frame is " << Describe(frame) << " on "
                                               << Describe(available) << " (scale " << window->devicePixelRatioF() << ")";
        EXPECT_GT(window->width(), available.width() / 2) << "start " << start;
    }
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
    EXPECT_TRUE(window->screen()->availableGeometry().contains(FrameOnScreen(window.get())))
        << Describe(FrameOnScreen(window.get())) << " on " << Describe(window->screen()->availableGeometry());

    // The web views come after the first paint into the window as it is: the same X window,
    // shown once, at its place; and a page in them is drawn on the screen.
    const WId native = window->winId();
    ASSERT_TRUE(test::WaitFor([&] { return window->WebViewsMade(); }, test::kHangMs));
    // The mail store's view, with its content pane.
    window->Lists().SetViewMode(14, 0);
    auto* view = brl::test::EngineView(window->WebView(kContentBrowserId));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return view->isVisible() && view->height() > 20; }, test::kHangMs));
    const QColor page(0x10, 0x60, 0x30);
    view->setHtml(QStringLiteral("<body style='margin:0;background:%1'></body>").arg(page.name()));
    QColor seen;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            // The middle of what the window shows of the view (on a small screen the window's
            // area scrolls), once the view mode's layout is done.
            QRect shown(view->mapToGlobal(QPoint(0, 0)), view->size());
            for (const QWidget* w = view->parentWidget(); w; w = w->parentWidget())
                shown &= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            const QPoint centre = shown.center() - window->screen()->geometry().topLeft();
            // The screen's picture is in its own pixels, the scale's multiple of the window's.
            const QImage shot = window->screen()->grabWindow(0).toImage();
            const double scale = double(shot.width()) / window->screen()->geometry().width();
            seen = shot.pixelColor(int(centre.x() * scale), int(centre.y() * scale));
            return seen.rgb() == page.rgb();
        },
        test::kHangMs))
        << "the page's colour " << page.name().toStdString() << " is not on the screen, but " << seen.name().toStdString();
    test::Settle();
    EXPECT_EQ(log.shows, 1);
    EXPECT_EQ(window->winId(), native);
    changes.clear();
    for (const QRect& r : log.taken)
        if (r != shown)
            changes += " " + Describe(r);
    EXPECT_TRUE(changes.empty()) << "shown at " << Describe(shown) << ", then" << changes;
    // They draw in software: no OpenGL driver was loaded for them (Mesa's took over a tenth of
    // a second of every start).
    std::ifstream mapsFile("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(mapsFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(maps.empty());
    for (const char* driver : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libLLVM"})
        EXPECT_EQ(maps.find(driver), std::string::npos) << driver << " is loaded";
}

} // namespace
} // namespace brl
