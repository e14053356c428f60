// Fuzz target: an address-list file is walked record by record without gap or overlap in
// linear work, its warnings name lines of the file, and its rows saved read back the same.
// Finds go to tests/data/addrlist/corpus, which the address-list tests replay.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/list_input.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunListInput(input, brl::fuzz::ScratchFolder()));
    return 0;
}
