// Room for large texts. Filling hundreds of megabytes of fresh memory page by page costs more
// than converting it, so a large room asks the system for huge pages.
#pragma once

#include <cstddef>
#include <string>

namespace brl {

// Reserves room for at least `bytes` in `text` (its contents stay); a room of two megabytes
// or more is backed by huge pages, its ends included, where the system allows, so filling it
// faults rarely.
void ReserveText(std::string& text, std::size_t bytes);

} // namespace brl
