// The corpora of the fuzz targets over files from elsewhere (tests/data/<kind>/corpus, fuzz
// finds included): every input keeps the properties its target checks.
#include "tests/fuzz/file_inputs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Each table entry pairs a corpus folder with its runner. An empty string from a runner means the
// input passed, and EXPECT lets the loop go on, so one run names each failing file by its path.
TEST(FuzzCorpus, FilesFromElsewhereKeepTheirProperties)
{
    brl::test::TempHome home;
    // The lambdas capture this string by reference, so it has to be declared before the table and
    // outlive it.
    const std::string scratch = home.Root();
    const std::vector<std::pair<std::string, std::function<std::string(std::string_view)>>> corpora = {
        {"imports", [&](std::string_view in) { return brl::fuzz::RunImportInput(in, scratch); }},
        {"items", [&](std::string_view in) { return brl::fuzz::RunMailItemInput(in, scratch); }},
        {"smime", [](std::string_view in) { return brl::fuzz::RunSmimeInput(in); }},
        {"bounce", [&](std::string_view in) { return brl::fuzz::RunBounceInput(in, scratch); }},
        {"ftp", [](std::string_view in) { return brl::fuzz::RunFtpListInput(in); }},
    };
    for (const auto& [kind, run] : corpora) {
        int files = 0;
        for (const auto& e : fs::directory_iterator(fs::path(brl::test::TestDataDir()) / kind / "corpus")) {
            EXPECT_EQ(run(brl::test::ReadFileBytes(e.path().string())), "") << e.path();
            ++files;
        }
        // An empty corpus would pass without checking anything, so the count makes it fail. A
        // missing folder fails too, since directory_iterator throws.
        EXPECT_GT(files, 0) << kind;
    }
}

} // namespace
