// Fuzz target: S/MIME data is refused with an error, never read outside the input.
// Finds go to tests/data/smime/corpus, which the readmail tests replay.
#include "tests/fuzz/file_inputs.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunSmimeInput(input));
    return 0;
}
