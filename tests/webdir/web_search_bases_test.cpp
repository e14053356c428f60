// The web-directory base addresses: only http and https addresses are kept.
#include "webdir/web_search_bases.h"

#include "platform/profile.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks which texts pass as a base address, then that saved bases come back unchanged and that an
// unusable stored value loads as empty.
TEST(WebSearchBases, OnlyHttpAndHttpsAddressesCount)
{
    struct Case {
        const char* address;
        bool valid;
    };
    // Empty is valid and means no address is set. Otherwise the text needs an http or https scheme
    // and a host without spaces.
    const Case cases[] = {
        {"", true},
        {"https://directory.example.jp/search?", true},
        {"http://example.jp", true},
        {"ftp://example.jp/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.jp/", false},
        {"example.jp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebSearchBase(c.address), c.valid) << c.address;
}

TEST(WebSearchBases, StoredInTheProfileAndBrokenValuesReadAsEmpty)
{
    // Has to come before the first profile call, so that the test writes to a temporary home.
    test::TempHome home;
    WebSearchBases bases;
    bases[0] = "https://a.example.jp/";
    bases[4] = "http://guide.example.jp/";
    ASSERT_TRUE(SaveWebSearchBases(bases));
    EXPECT_EQ(LoadWebSearchBases(), bases);
    EXPECT_EQ(GetProfileString(kWebSearchSection, "GuideBase"), "http://guide.example.jp/");

    // Writing the key directly skips the save path, so loading has to check the value by itself.
    WriteProfileString(kWebSearchSection, "AreaListBase", "ftp://x.example.jp/");
    EXPECT_EQ(LoadWebSearchBases()[2], "");
}

} // namespace
} // namespace brl
