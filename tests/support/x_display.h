// A real X server for the tests that need one: Xvfb on a free display, processes that are
// stopped and waited for when the test leaves, and a test's second half run on that display.
#pragma once

#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace brl::test {

// A process that is stopped and waited for when the test leaves.
struct ScopedProcess {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~ScopedProcess()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
};

// Starts Xvfb on a free display with a screen of `size` ("1366x768"); the display's name,
// empty on failure. Xvfb picks the display itself and names it once it accepts connections, so
// that tests running side by side never share one. It never resets: a reset when the last
// client leaves (a short-lived xdotool) would refuse the program that connects at that moment
// and drop the keyboard focus.
inline QString StartXvfb(ScopedProcess& xvfb, const QString& size = QStringLiteral("1024x768"))
{
    xvfb.process->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xvfb.process->waitForStarted(kHangMs))
        return {};
    QByteArray named;
    if (!WaitFor([&] {
            named += xvfb.process->readAllStandardOutput();
            return named.contains('\n') || xvfb.process->state() == QProcess::NotRunning;
        }, kHangMs) || !named.contains('\n'))
        return {};
    bool ok = false;
    const int display = named.trimmed().toInt(&ok);
    return ok ? QStringLiteral(":%1").arg(display) : QString();
}

// This process's environment for programs on `display`, without the desktop bus, so that
// nothing reaches the desktop the tests were started from.
inline QProcessEnvironment DisplayEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Starts Xvfb (a screen of `size`) for a test that also needs `programs` on the PATH; the environment for programs on
// its display, or nothing, with the reason in `why`, when a program is missing or Xvfb failed.
inline std::optional<QProcessEnvironment> StartDisplay(ScopedProcess& xvfb, std::initializer_list<const char*> programs,
                                                       std::string& why, const QString& size = QStringLiteral("1024x768"))
{
    for (const char* program : programs)
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            why = std::string(program) + " is needed (scripts/install-deps.sh installs it)";
            return std::nullopt;
        }
    const QString display = StartXvfb(xvfb, size);
    if (display.isEmpty()) {
        why = "Xvfb did not start";
        return std::nullopt;
    }
    return DisplayEnvironment(display);
}

// Starts a window manager (openbox unless another is named, with its arguments) on the display
// of `env` and waits until it names itself on the root window; false when it did not come up.
inline bool StartWindowManager(ScopedProcess& wm, const QProcessEnvironment& env,
                               const QString& program = QStringLiteral("openbox"),
                               const QStringList& arguments = {QStringLiteral("--sm-disable")})
{
    wm.process->setProcessEnvironment(env);
    wm.process->start(program, arguments);
    if (!wm.process->waitForStarted(kHangMs))
        return false;
    return WaitFor([&] {
        QProcess xprop;
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return xprop.waitForFinished(kHangMs) && xprop.readAllStandardOutput().contains("window id");
    }, kHangMs);
}

// Whether a window manager runs on this process's display (it names itself on the root
// window); asked once.
inline bool WindowManagerRuns()
{
    static const bool runs = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return xprop.waitForFinished(kHangMs) && xprop.readAllStandardOutput().contains("window id");
    }();
    return runs;
}

// Whether the user sees `window` as it is: exposed on the screen and, where a window manager
// runs, in its frame (whose size the window manager has told), so that its place is final.
inline bool ShownAndFramed(QWidget* window)
{
    QWindow* native = window->windowHandle();
    if (!native || !window->isVisible() || !native->isExposed())
        return false;
    const bool framed = QGuiApplication::platformName() == QLatin1String("xcb") && WindowManagerRuns() &&
                        !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::Popup;
    const QMargins frame = native->frameMargins();
    // Before the frame, Qt may report margins of a geometry the window manager has not set.
    return !framed || (frame.top() > 0 && frame.left() >= 0 && frame.right() >= 0 && frame.bottom() >= 0);
}

// The resident memory of process `pid` in MiB; 0 when it is gone.
inline long ResidentMib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}

// How long a child test may say nothing before it counts as hung. The walks say each step;
// their longest step took 30 s at a load of 43 on 8 cores (waits that end at their own bound
// included), so the whole walk is not bounded here: it takes as long as the machine needs, and
// ctest's limit for the long tests outlasts it.
inline constexpr int kSilentChildMs = 300000 * kSlowBuildFactor;

// Runs the one test of this program that `filter` names in a child process, with `env` (its
// DISPLAY the test's X server), Qt's X platform and `childVariable` set, and checks that it passed.
// A child whose resident memory passes `maxResidentMib` (when given) is ended there and fails;
// one that says nothing for kSilentChildMs is ended as hung.
inline void RunChildTest(QProcessEnvironment env, const char* childVariable, const QString& filter,
                         long maxResidentMib = 0)
{
    maxResidentMib *= kBuildMemoryFactor;
    ScopedProcess child;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.process->setProcessEnvironment(env);
    child.process->setProcessChannelMode(QProcess::MergedChannels);
    child.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.process->waitForStarted(kHangMs));
    bool finished = false;
    long resident = 0;
    QByteArray output;
    QElapsedTimer silent;
    silent.start();
    while (!finished && silent.elapsed() < kSilentChildMs && (maxResidentMib == 0 || resident <= maxResidentMib)) {
        finished = child.process->waitForFinished(200);
        const QByteArray said = child.process->readAll();
        if (!said.isEmpty()) {
            output += said;
            silent.restart();
        }
        if (maxResidentMib && !finished)
            resident = ResidentMib(child.process->processId());
    }
    if (!finished) {
        child.process->kill();
        child.process->waitForFinished(kHangMs);
    }
    output += child.process->readAll();
    ASSERT_TRUE(maxResidentMib == 0 || resident <= maxResidentMib)
        << "the child test took " << resident << " MiB and was ended; it said:\n" << output.toStdString();
    ASSERT_TRUE(finished) << "the child test said nothing for " << kSilentChildMs / 1000
                          << " s and was ended as hung; it said:\n" << output.toStdString();
    EXPECT_EQ(child.process->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace brl::test
