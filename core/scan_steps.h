// The bytes the text readers' searches have looked at on this thread. A test reads it before
// and after reading a text and one four times as long: work that grows faster than the text
// shows in the count on any machine, loaded or not, where a time would not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brl {

inline thread_local std::uint64_t t_scanSteps = 0;

inline void CountScanSteps(std::size_t bytes)
{
    t_scanSteps += bytes;
}

inline std::uint64_t ScanSteps()
{
    return t_scanSteps;
}

} // namespace brl
