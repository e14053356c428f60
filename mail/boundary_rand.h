// The per-thread random sequence that numbers MIME boundaries and content IDs.
// It is the classic C library generator, unseeded, so every thread starts from the same values.
#pragma once

namespace brl {

// The next value (0-32767) of this thread's sequence.
int BoundaryRand();

// Restarts this thread's sequence from `seed` (the sequence of a fresh thread is seed 1).
void SeedBoundaryRand(unsigned seed);

} // namespace brl
