// Fuzz target of the outgoing mail's text: an HTML body to its text part and its source joined
// to one line, and a mail entity fitted to the line limit of every hop (tests/fuzz/text_part_input.h).
// Finds go to tests/data/html/text_part, which the mail tests replay.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/text_part_input.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    brl::fuzz::StopOnFault(brl::fuzz::RunTextPartInput(input));
    return 0;
}
