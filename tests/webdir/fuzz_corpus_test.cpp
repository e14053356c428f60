// The corpus of the scraper's fuzz target (tests/data/webdir/corpus, fuzz finds included):
// every page keeps the cleaned fields free of CR, LF, TAB and '"'.
#include "tests/fuzz/web_scrape_input.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

TEST(FuzzCorpus, ScrapedPagesKeepCleanFields)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(brl::test::TestDataDir()) / "webdir" / "corpus")) {
        // In a block of its own size, as the fuzzer hands it over, so that a read past its end
        // is one past the block.
        const std::string bytes = brl::test::ReadFileBytes(e.path().string());
        const std::unique_ptr<char[]> block(new char[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), block.get());
        EXPECT_EQ(brl::fuzz::RunWebScrapeInput(std::string_view(block.get(), bytes.size())), "") << e.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
