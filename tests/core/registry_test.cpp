// Registry keys of the program over the key store.
#include "core/registry.h"

#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Exercises the registry key class and the default mail account lookups over a key store. Each
// test first makes a temporary home, so it starts without the keys of another test. Values are
// written through a key opened with Create and read back through the same key, a second key object
// or the account functions.
constexpr const char* kAccountKey = "Software\\Microsoft\\Internet Account Manager";

TEST(RegistryTest, OpenReadsAndCreateWrites)
{
    brl::test::TempHome home;
    CRegKey2 key;
    // Open does not make a missing key, and the object stays closed, so the query below fails with
    // an invalid handle.
    EXPECT_EQ(key.Open(brl::HKEY_CURRENT_USER, "Software\\Mardolin"), brl::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    std::string text = "unchanged";
    EXPECT_EQ(key.QueryStringValue("x", text), brl::ERROR_INVALID_HANDLE);

    ASSERT_EQ(key.Create(brl::HKEY_CURRENT_USER, "Software\\Mardolin"), brl::ERROR_SUCCESS);
    EXPECT_EQ(key.SubKey(), "Software\\Mardolin");
    EXPECT_EQ(key.SetStringValue("Folder", "データ"_sj), brl::ERROR_SUCCESS);
    EXPECT_EQ(key.SetDWORDValue("Count", 42), brl::ERROR_SUCCESS);
    key.Close();

    // A second object reads the values, which shows that they are in the store and not just in the
    // key that wrote them.
    CRegKey2 reader;
    ASSERT_EQ(reader.Open(brl::HKEY_CURRENT_USER, "Software\\Mardolin"), brl::ERROR_SUCCESS);
    EXPECT_EQ(reader.QueryStringValue("Folder", text), brl::ERROR_SUCCESS);
    EXPECT_EQ(text, "データ"_sj);
    std::uint32_t number = 7;
    EXPECT_EQ(reader.QueryDWORDValue("Count", number), brl::ERROR_SUCCESS);
    EXPECT_EQ(number, 42u);
    // Wrong type or missing value: the output stays.
    number = 7;
    // The exact error for a wrong type is left open; only failure and the untouched output are
    // required.
    EXPECT_NE(reader.QueryDWORDValue("Folder", number), brl::ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    text = "unchanged";
    EXPECT_EQ(reader.QueryStringValue("Missing", text), brl::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, "unchanged");
    // A key opened for reading refuses writes.
    EXPECT_EQ(reader.SetStringValue("Folder", "x"), brl::ERROR_ACCESS_DENIED);
    // The result 1 does not tell whether the value went: it is the same where the deletion works.
    // The query after it shows that the value is still there.
    EXPECT_EQ(reader.DeleteValue("Folder"), 1);
    EXPECT_EQ(reader.QueryStringValue("Folder", text), brl::ERROR_SUCCESS);
}

TEST(RegistryTest, BinaryQueriesAndSubKeys)
{
    brl::test::TempHome home;
    CRegKey2 key;
    ASSERT_EQ(key.Create(brl::HKEY_LOCAL_MACHINE, "SOFTWARE\\classes"), brl::ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Name", "abc"), brl::ERROR_SUCCESS);
    char buffer[8] = {};
    // The size goes in as the room in the buffer and comes out as the bytes needed: 2 is too small
    // for abc, and 4 comes back.
    std::size_t size = 2;
    EXPECT_EQ(key.QueryBinaryValue("Name", buffer, size), brl::ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);  // the text and its NUL
    // The last call changed size, so the full room of 8 is set again.
    size = sizeof buffer;
    EXPECT_EQ(key.QueryBinaryValue("Name", buffer, size), brl::ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(key.DeleteValue("Name"), 1);
    EXPECT_EQ(key.QueryBinaryValue("Name", buffer, size), brl::ERROR_FILE_NOT_FOUND);

    CRegKey2 child;
    ASSERT_EQ(child.Create(brl::HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\.txt"), brl::ERROR_SUCCESS);
    ASSERT_EQ(child.Create(brl::HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\.gif"), brl::ERROR_SUCCESS);
    // The subkeys come in the order they were made, not sorted by name; an index outside them
    // gives an empty text.
    EXPECT_EQ(key.EnumSubKey(0), ".txt");
    EXPECT_EQ(key.EnumSubKey(1), ".gif");
    EXPECT_EQ(key.EnumSubKey(2), "");
    EXPECT_EQ(key.EnumSubKey(-1), "");
}

TEST(RegistryTest, DefaultMailAccount)
{
    brl::test::TempHome home;
    EXPECT_EQ(GetDefaultMailAccountId(), "");
    std::uint32_t name = 99;
    // Without an account the number is 1 and the name output keeps its 99.
    EXPECT_EQ(GetDefaultMailAccountIdAndName(name), 1);
    EXPECT_EQ(name, 99u);

    CRegKey2 key;
    ASSERT_EQ(key.Create(brl::HKEY_CURRENT_USER, kAccountKey), brl::ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Default Mail Account", "00000003"), brl::ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Account Name", 5), brl::ERROR_SUCCESS);
    EXPECT_EQ(GetDefaultMailAccountId(), "00000003");
    // The identifier text 00000003 is returned as the number 3.
    EXPECT_EQ(GetDefaultMailAccountIdAndName(name), 3);
    EXPECT_EQ(name, 5u);
}

} // namespace
