// The start-up password's hash records: what is stored, what is accepted, and the
// replacement of a password kept by an older version.
#include "core/startup_password.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(StartupPassword, RecordHoldsNoPasswordAndAcceptsOnlyTheExactOne)
{
    const std::string record = MakePasswordRecord("Secret1");
    ASSERT_TRUE(IsPasswordRecord(record));
    EXPECT_EQ(record.find("Secret1"), std::string::npos);
    EXPECT_NE(MakePasswordRecord("Secret1"), record);   // a fresh salt every time
    EXPECT_TRUE(CheckStartupPassword(record, "Secret1"));
    for (const char* wrong : {"secret1", "SECRET1", "Secret", "Secret12", ""})
        EXPECT_FALSE(CheckStartupPassword(record, wrong)) << wrong;
}

TEST(StartupPassword, OlderPlainValuesAndEmptyPasswords)
{
    // An empty password is stored as an empty string, not as a hash.
    EXPECT_EQ(MakePasswordRecord(""), "");
    EXPECT_TRUE(CheckStartupPassword("", ""));
    EXPECT_FALSE(CheckStartupPassword("", "x"));
    // A stored value that is not a record is compared as plain text, case included.
    EXPECT_TRUE(CheckStartupPassword("Old", "Old"));
    EXPECT_FALSE(CheckStartupPassword("Old", "old"));

    std::string stored = "Old";
    UpgradeStartupPassword(stored);
    ASSERT_TRUE(IsPasswordRecord(stored));
    EXPECT_TRUE(CheckStartupPassword(stored, "Old"));
    const std::string upgraded = stored;
    // Hashing the record a second time would make it stop accepting "Old".
    UpgradeStartupPassword(stored);
    EXPECT_EQ(stored, upgraded);   // a record stays as it is
    std::string empty;
    UpgradeStartupPassword(empty);
    EXPECT_EQ(empty, "");
}

TEST(StartupPassword, DamagedRecordsAcceptNothing)
{
    const std::string good = MakePasswordRecord("pw");
    // The prefix "$pbkdf2-sha256$" takes 15 characters, so a search from 16 starts past the
    // count's first digit and stops at the '$' that closes it. Everything after that is kept, so
    // the cases below that reuse it are damaged in the count alone.
    const std::string salt = good.substr(good.find('$', 16) + 1);
    for (const std::string& damaged :
         {std::string("$pbkdf2-sha256$"), std::string("$pbkdf2-sha256$abc$") + salt,
          std::string("$pbkdf2-sha256$0$") + salt, std::string("$pbkdf2-sha256$2000000000$") + salt,
          std::string("$pbkdf2-sha256$1000$!!!$AAAA"), good.substr(0, good.size() - 8)}) {
        EXPECT_FALSE(CheckStartupPassword(damaged, "pw")) << damaged;
        // A damaged record must not fall back to the plain comparison that older values get, or
        // its own text would be accepted as the password.
        EXPECT_FALSE(CheckStartupPassword(damaged, damaged)) << damaged;
    }
}

} // namespace
} // namespace brl
