// The work of a reader counted, not timed: the steps its searches take (core/scan_steps.h)
// over a text of n pieces and over one of 4n. Work that grows with the text takes about four
// times the steps; a search to the end of the text for every hit takes sixteen.
#pragma once

#include "core/scan_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace brl::test {

struct ReaderWork {
    const char* name;
    std::function<std::string(int pieces)> make;
    std::function<void(const std::string& text)> read;
};

inline std::uint64_t StepsOf(const ReaderWork& work, int pieces)
{
    const std::string text = work.make(pieces);
    const std::uint64_t before = ScanSteps();
    work.read(text);
    return ScanSteps() - before;
}

// Fails unless four times the text takes at most five times the steps.
inline void ExpectLinearWork(const ReaderWork& work, int pieces = 2000)
{
    const std::uint64_t once = StepsOf(work, pieces);
    const std::uint64_t four = StepsOf(work, 4 * pieces);
    EXPECT_LE(four, 5 * once + 64) << work.name << ": " << once << " steps for " << pieces << " pieces, " << four
                                   << " for " << 4 * pieces;
}

} // namespace brl::test
