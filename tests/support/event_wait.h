// The event loop run until something holds: what a test waits on instead of a fixed sleep.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace brl::test {

// Runs the event loop until `done` holds or `ms` passed. The bound is wide: list loaders
// and checks run at the lowest priority, which a machine busy with other tests starves.
template <typename Pred>
bool WaitFor(Pred done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace brl::test
