// The CPU time the calling thread has used. A bound on a piece of work measures this, not the
// clock on the wall: a machine busy with other processes delays the thread but does not make
// its work any larger, so only a slower algorithm can break such a bound.
#pragma once

#include <chrono>
#include <ctime>

namespace brl::test {

inline std::chrono::nanoseconds ThreadCpuTime()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace brl::test
