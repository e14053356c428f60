// A real X server for the tests that need one: Xvfb on a free display, and processes that
// are stopped and waited for when the test leaves.
#pragma once

#include "tests/support/event_wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <memory>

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

// Starts Xvfb on the first free display from :91; the display's name, empty on failure.
inline QString StartXvfb(ScopedProcess& xvfb)
{
    for (int n = 91; n < 130; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb.process->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                     QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.process->waitForStarted(5000))
            return {};
        // The server listens once its socket is there; a display taken meanwhile ends it.
        if (WaitFor([&] { return QFileInfo::exists(socket) || xvfb.process->state() == QProcess::NotRunning; }, 20000)
            && xvfb.process->state() == QProcess::Running)
            return QStringLiteral(":%1").arg(n);
        xvfb.process->waitForFinished(2000);
    }
    return {};
}

} // namespace brl::test
