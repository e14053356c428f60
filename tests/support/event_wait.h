// The event loop run until something holds: what a test waits on instead of a fixed sleep.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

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

// A build with AddressSanitizer runs the program and its tests some three times slower: its
// bounds are that much longer, as are ctest's limits (cmake/BrelvaneTargets.cmake).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowBuildFactor = 3;
#else
inline constexpr int kSlowBuildFactor = 1;
#endif
// It also holds more memory: its shadow memory and the freed blocks it keeps back about double
// what a program holds, so memory bounds are twice as high.
inline constexpr long kBuildMemoryFactor = kSlowBuildFactor == 1 ? 1 : 2;

// The bound of a wait for something another process does: long enough that only a hang
// reaches it on a loaded machine, short enough that the test still reports what it saw
// before ctest stops it (300 s).
inline constexpr int kHangMs = 120000 * kSlowBuildFactor;

// Runs the event loop until `done` holds or `process` has ended (a program that died is
// waited for no longer); true when `done` holds.
template <typename Pred>
bool WaitWhileRunning(const QProcess& process, Pred done, int ms = kHangMs)
{
    WaitFor([&] { return done() || process.state() == QProcess::NotRunning; }, ms);
    return done();
}

// Holds the calling thread, handling no event (a window's thread held up), until `done` holds
// or the hang limit passed; true when `done` holds.
inline bool HoldUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Holds the calling thread, handling no event, until a list file has been rewritten `count`
// times with fewer rows each time (a send taking out the rows it delivered), or until the hang
// limit passed: the row counts seen, in order. `rowsOnDisk` counts the file's rows now.
inline std::vector<int> HoldUntilRewritten(const std::function<int()>& rowsOnDisk, int startRows, std::size_t count)
{
    std::vector<int> rewrites;
    HoldUntil([&] {
        const int rows = rowsOnDisk();
        if (rows > 0 && rows < (rewrites.empty() ? startRows : rewrites.back()))
            rewrites.push_back(rows);
        return rewrites.size() >= count;
    });
    return rewrites;
}

} // namespace brl::test
