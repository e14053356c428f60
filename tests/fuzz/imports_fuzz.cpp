// Fuzz target: vCards read, written and read again keep every field; registry exports and
// .oeaccount files are read or refused with a line and a reason.
// Finds go to tests/data/imports/corpus, which the readmail tests replay.
#include "tests/fuzz/file_inputs.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunImportInput(input, brl::fuzz::ScratchFolder()));
    return 0;
}
