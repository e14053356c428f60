// Fuzz target of the list search's raw-bytes check against the parse it spares, over mails read
// whole and in pieces (tests/fuzz/search_check_input.h). Finds go to tests/data/search/corpus,
// which the app tests replay.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/search_check_input.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunSearchInput(input, brl::fuzz::ScratchFolder()));
    return 0;
}
