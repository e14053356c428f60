// The test environment reaches every test: data and tool folders, program folder.
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(TestEnvironment, FoldersOfTheSourceTreeArrive)
{
    ASSERT_NE(std::getenv("BRELVANE_RES_DIR"), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(brl::test::TestDataDir()));
    EXPECT_TRUE(std::filesystem::is_directory(brl::test::TestToolsDir()));
}
