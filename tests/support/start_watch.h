// The real program's start watched as a user meets it on an X display: the bytes it reads and
// the memory it takes on the way to its main window, each message box on the way answered as
// the user reading it does, and its end by the signal the desktop sends.
#pragma once

#include "tests/support/x_desktop.h"
#include "tests/support/x_display.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brl::test {

inline constexpr const char* kMainTitle = "ブレルベーンメーラー２ \\[Version .*\\]";
inline constexpr const char* kMessageTitle = "Brelvane Mailer";

// A value of /proc/<pid>/status in kB ("VmHWM", "VmRSS").
inline long StatusKb(pid_t pid, const std::string& key)
{
    const std::string status = ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find(key + ":");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + key.size() + 1);
}

// The bytes process `pid` has read so far through its read calls, from files, pipes and
// sockets alike ("rchar" of /proc/<pid>/io); -1 when it is gone. A file it maps instead shows
// in its memory.
inline long long ReadBytes(pid_t pid)
{
    const std::string io = ReadFileBytes("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("rchar:");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

// What a start came to.
struct Start {
    bool up = false;         // the main window came
    qint64 ms = 0;           // the time to it (or to giving up)
    long peakKb = 0;         // the most memory the program held meanwhile
    long long readBytes = 0; // the bytes it read meanwhile
    int messages = 0;        // the message boxes the user answered on the way
    std::string why;         // why it did not come
};

// What a start may take. The work is bounded by the bytes read and the memory held, which a
// busy machine leaves as they are; the time only catches a start that never comes (a wait on a
// pipe, a loop), so its bound is the hang limit.
struct StartBounds {
    long peakKb;
    long long readBytes;
    qint64 ms = kHangMs;
};

// Runs the program until its main window is up, answering each message box with Return; the
// program is left running. Gives up past any of `bounds`. `look` sees the window id of each
// box before it is answered.
inline Start StartToMainWindow(const Desktop& desktop, QProcess& program, const std::string& log,
                               const StartBounds& bounds, const QStringList& starter = {},
                               const std::function<void(unsigned long box)>& look = {})
{
    Start start;
    QElapsedTimer clock;
    clock.start();
    desktop.Start(program, log, starter);
    if (!program.waitForStarted(kHangMs)) {
        start.why = "did not start";
        return start;
    }
    const pid_t pid = static_cast<pid_t>(program.processId());
    while (program.state() == QProcess::Running) {
        start.peakKb = std::max(start.peakKb, StatusKb(pid, "VmHWM"));
        start.readBytes = std::max(start.readBytes, ReadBytes(pid));
        start.ms = clock.elapsed();
        if (start.peakKb > bounds.peakKb) {
            start.why = "held " + std::to_string(start.peakKb) + " kB";
            return start;
        }
        if (start.readBytes > bounds.readBytes) {
            start.why = "read " + std::to_string(start.readBytes) + " bytes";
            return start;
        }
        if (start.ms > bounds.ms) {
            start.why = "no main window after " + std::to_string(start.ms) + " ms";
            return start;
        }
        if (desktop.Window(kMainTitle) != 0) {
            start.up = true;
            return start;
        }
        if (const unsigned long box = desktop.Window(kMessageTitle); box != 0) {
            if (look)
                look(box);
            if (!desktop.Press(program, kMessageTitle, "Return", [&] { return desktop.Window(kMessageTitle) != box; })) {
                start.why = "a message did not take its answer";
                return start;
            }
            ++start.messages;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    start.why = "ended by itself";
    return start;
}

// Ends the program as the desktop does; true when it ended normally.
inline bool EndWithSignal(QProcess& program)
{
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(kHangMs)) {
        program.kill();
        program.waitForFinished(kHangMs);
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

// The real program on an X server of the ordinary desktop's screen, over a temporary home.
class ProgramOnXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FileExists(ProgramPath()))
            GTEST_SKIP() << "program not built: " << ProgramPath();
        std::string why;
        environment = StartDisplay(xvfb, {"Xvfb", "xdotool"}, why, QStringLiteral("1920x1080"));
        if (!environment)
            GTEST_SKIP() << why;
        desktop.emplace(environment->value(QStringLiteral("DISPLAY")));
        ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

    // The windows on the screen and what the program said, for a failure.
    std::string Screen() const { return desktop->Describe() + "\nthe program said:\n" + ReadFileBytes(log); }

    TempHome home;
    ScopedProcess xvfb;
    std::optional<QProcessEnvironment> environment;
    std::optional<Desktop> desktop;
    const std::string log = home.Root() + "/program.log";
};

} // namespace brl::test
