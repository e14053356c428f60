// The corpus of the scraper's fuzz target (tests/data/webdir/corpus, fuzz finds included):
// every page keeps the cleaned fields free of CR, LF, TAB and '"'.
#include "tests/fuzz/web_scrape_input.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FuzzCorpus, ScrapedPagesKeepCleanFields)
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(brl::test::TestDataDir()) / "webdir" / "corpus")) {
        EXPECT_EQ(brl::fuzz::RunWebScrapeInput(brl::test::ReadFileBytes(e.path().string())), "") << e.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

} // namespace
