// Fuzz target: a returned mail gives at most one address, on a line of its own.
// Finds go to tests/data/bounce/corpus, which the readmail tests replay.
#include "tests/fuzz/file_inputs.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunBounceInput(input, brl::fuzz::ScratchFolder()));
    return 0;
}
