// Fuzz target of the web-directory scraper: any page gives entries whose cleaned fields hold
// no CR, LF, TAB or '"'. Finds go to tests/data/webdir/corpus, which the webdir tests replay.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/web_scrape_input.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    brl::fuzz::StopOnFault(brl::fuzz::RunWebScrapeInput(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
