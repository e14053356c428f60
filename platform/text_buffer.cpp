// Large text rooms backed by transparent huge pages.
#include "platform/text_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace brl {

namespace {

constexpr std::size_t kHugePage = 2u << 20;
// What the allocator adds to a room it maps by itself: the string's NUL and the allocator's
// own header, rounded up.
constexpr std::size_t kAllocatorOverhead = 64;

} // namespace

void ReserveText(std::string& text, std::size_t bytes)
{
    if (text.capacity() >= bytes)
        return;
    if (bytes < kHugePage) {
        text.reserve(bytes);
        return;
    }
    // A room of whole huge pages, bookkeeping included: the system places such a mapping on a
    // huge-page boundary, so that huge pages back it from its first byte to its last instead
    // of small pages at both ends. What lies beyond `bytes` costs nothing until written.
    text.reserve((bytes + kAllocatorOverhead + kHugePage - 1) / kHugePage * kHugePage - kAllocatorOverhead);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto data = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t begin = data & ~(page - 1);
    const std::uintptr_t end = (data + text.capacity() + page - 1) & ~(page - 1);
    // A hint the system may ignore.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace brl
