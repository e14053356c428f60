// The per-thread boundary generator: x = x * 214013 + 2531011, value (x >> 16) & 0x7FFF.
#include "mail/boundary_rand.h"

#include <cstdint>

namespace brl {

namespace {
thread_local std::uint32_t t_state = 1;
}

int BoundaryRand()
{
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void SeedBoundaryRand(unsigned seed)
{
    t_state = seed;
}

} // namespace brl
