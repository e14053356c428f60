// The file-backed registry: values of each type, key paths, and the file itself.
#include "platform/keystore.h"

#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brl {
namespace {

// Wraps the bytes as they are, with no conversion, so callers pass CP932 text or raw bytes.
KeyStoreValue Text(const std::string& s)
{
    return {KeyStoreValue::Type::String, s};
}

TEST(KeyStoreTest, ValuesOfEveryTypeSurviveTheFile)
{
    // Has to come before any store call: it moves the config folder, and with it the registry
    // file, to a temporary place.
    test::TempHome home;
    EXPECT_EQ(KeyStorePath(), home.ConfigHome() + "/Mardolin/registry.ini");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Mardolin";
    // With no file yet, a lookup reports absence instead of failing.
    EXPECT_FALSE(KeyStoreKeyExists(key));
    EXPECT_FALSE(KeyStoreGetValue(key, "x").has_value());

    // Line breaks and backslashes must not break up a file made of lines, and an empty value must
    // stay different from a missing one. The third entry has length 7: three raw bytes and the
    // four of " raw".
    const std::string awkward[] = {
        "プロジェクト"_sj,
        "line1\r\nline2\\end",
        std::string("\x80\xFF\xA0 raw", 7),  // bytes CP932 does not define
        "",
    };
    for (std::size_t i = 0; i < std::size(awkward); ++i)
        ASSERT_TRUE(KeyStoreSetValue(key, "v" + std::to_string(i), Text(awkward[i])));
    // A Dword is passed as its four bytes. The explicit length keeps the zeros, since a plain
    // literal would stop after 0x2A.
    ASSERT_TRUE(KeyStoreSetValue(key, "Count", {KeyStoreValue::Type::Dword, std::string("\x2A\x00\x00\x80", 4)}));
    ASSERT_TRUE(KeyStoreSetValue(key, "Blob", {KeyStoreValue::Type::Binary, std::string("\x00\x01\xFE", 3)}));
    ASSERT_TRUE(KeyStoreSetValue(key, "", Text("default")));
    // An "=" separates name and value in the file and a newline ends the line, so both have to
    // survive inside a name.
    ASSERT_TRUE(KeyStoreSetValue(key, "@odd=name\n", Text("named")));

    for (std::size_t i = 0; i < std::size(awkward); ++i) {
        const auto v = KeyStoreGetValue(key, "v" + std::to_string(i));
        ASSERT_TRUE(v.has_value()) << i;
        EXPECT_EQ(v->type, KeyStoreValue::Type::String);
        EXPECT_EQ(v->data, awkward[i]) << i;
    }
    // Stored as "Count" and read as "count".
    EXPECT_EQ(KeyStoreGetValue(key, "count")->data, std::string("\x2A\x00\x00\x80", 4));
    EXPECT_EQ(KeyStoreGetValue(key, "Blob")->type, KeyStoreValue::Type::Binary);
    EXPECT_EQ(KeyStoreGetValue(key, "Blob")->data, std::string("\x00\x01\xFE", 3));
    EXPECT_EQ(KeyStoreGetValue(key, "")->data, "default");
    EXPECT_EQ(KeyStoreGetValue(key, "@odd=name\n")->data, "named");

    // Registry keys and value names ignore ASCII case.
    EXPECT_TRUE(KeyStoreKeyExists("hkey_current_user\\SOFTWARE\\mardolin\\"));
    EXPECT_EQ(KeyStoreGetValue("HKEY_CURRENT_USER\\software\\MARDOLIN", "V0")->data, awkward[0]);

    struct stat st {};
    ASSERT_EQ(stat(KeyStorePath().c_str(), &st), 0);
    // Only the owner may read or write the file; the mask drops the file type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeyStoreTest, KeysSubKeysAndDeletion)
{
    test::TempHome home;
    const std::string root = "HKEY_CURRENT_USER\\Software";
    // Creating "B\\Deep" also creates B, which is checked below.
    ASSERT_TRUE(KeyStoreCreateKey(root + "\\B\\Deep"));
    ASSERT_TRUE(KeyStoreCreateKey(root + "\\A"));
    // A trail byte 0x5C inside a Japanese key name does not split the key.
    const std::string japanese = "ソフト"_sj;
    ASSERT_TRUE(KeyStoreCreateKey(root + "\\" + japanese));
    EXPECT_TRUE(KeyStoreKeyExists(root + "\\B"));
    // Direct children only, in the order they were created and not sorted: B comes before A, and
    // Deep is left out.
    EXPECT_EQ(KeyStoreSubKeys(root), (std::vector<std::string>{"B", "A", japanese}));
    EXPECT_EQ(KeyStoreSubKeys(root + "\\B"), (std::vector<std::string>{"Deep"}));
    // Had the 0x5C inside the first character split the name, a child key would show up here.
    EXPECT_TRUE(KeyStoreSubKeys(root + "\\" + japanese).empty());

    ASSERT_TRUE(KeyStoreSetValue(root + "\\A", "x", Text("1")));
    // Stored as "x" and deleted as "X". The second delete returns false because nothing is left to
    // remove.
    EXPECT_TRUE(KeyStoreDeleteValue(root + "\\A", "X"));
    EXPECT_FALSE(KeyStoreDeleteValue(root + "\\A", "x"));
    EXPECT_FALSE(KeyStoreGetValue(root + "\\A", "x").has_value());
}

TEST(KeyStoreTest, ReadsAHandWrittenFileAndSkipsBrokenLines)
{
    test::TempHome home;
    // The file holds UTF-8, while values come back in CP932, as the Name line shows. It stands
    // after the broken lines, so reading has to go on past them.
    std::string ini = "; comment\n"
                      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager]\n"
                      "Default Mail Account=sz:00000002\n"
                      "broken line without equals\n"
                      "Bad=nonsense:1\n"
                      "Num=dword:zz\n"
                      "Name=sz:\xE5\xB1\xB1\xE7\x94\xB0\n";
    ::mkdir((home.ConfigHome() + "/Mardolin").c_str(), 0700);
    test::WriteFileBytes(home.ConfigHome() + "/Mardolin/registry.ini", ini);
    const std::string key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager";
    // The sz type keeps the leading zeros; the value is not turned into a number.
    EXPECT_EQ(KeyStoreGetValue(key, "Default Mail Account")->data, "00000002");
    EXPECT_EQ(KeyStoreGetValue(key, "Name")->data, "山田"_sj);
    // An unknown type and a dword that is not hexadecimal each drop their own line, so the value
    // counts as missing.
    EXPECT_FALSE(KeyStoreGetValue(key, "Bad").has_value());
    EXPECT_FALSE(KeyStoreGetValue(key, "Num").has_value());
    // Microsoft has no section of its own; it exists because a deeper section names it.
    EXPECT_EQ(KeyStoreSubKeys("HKEY_CURRENT_USER\\Software"), (std::vector<std::string>{"Microsoft"}));
}

TEST(KeyStoreTest, FollowsTheConfigFolderOfTheMoment)
{
    test::TempHome first;
    ASSERT_TRUE(KeyStoreSetValue("HKEY_CURRENT_USER\\K", "v", Text("first")));
    {
        // The first home is still alive, but the store must look in the newer one and not answer
        // from values it has already loaded.
        test::TempHome second;
        EXPECT_FALSE(KeyStoreKeyExists("HKEY_CURRENT_USER\\K"));
    }
}

} // namespace
} // namespace brl
