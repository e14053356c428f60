// Large text rooms backed by transparent huge pages.
#include "platform/text_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace brl {

namespace {

constexpr std::size_t kHugePage = 2u << 20;

} // namespace

void ReserveText(std::string& text, std::size_t bytes)
{
    if (text.capacity() >= bytes)
        return;
    text.reserve(bytes);
    if (text.capacity() < 2 * kHugePage)
        return;
    // Only the whole huge pages inside the room; the advice is a hint the system may ignore.
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + text.capacity()) & ~(kHugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace brl
