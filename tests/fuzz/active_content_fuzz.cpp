// Fuzz target of the active-content filter of display pages: its output, read again, is
// already clean (a second pass changes nothing), so no markup can be put together from
// what the first pass left.
#include "mail/active_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string once = brl::DropActiveContent(html);
    if (brl::DropActiveContent(once) != once)
        std::abort();
    return 0;
}
