// MIME types of file extensions: the system's database, then the program's table.
#include "core/mime_types.h"

#include "platform/mimedb.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Checks which MIME type an extension gets when a types file and the program's own table can both
// answer. Each test points the lookup at a file through brl::SetMimeTypesFile and then asks
// GetMimeTypeForExtension. That setting outlasts a test, so TearDown puts the usual path back
// while the temporary home still exists.
class MimeTypesTest : public ::testing::Test {
protected:
    void TearDown() override { brl::SetMimeTypesFile("/etc/mime.types"); }
    brl::test::TempHome home;
};

TEST_F(MimeTypesTest, SystemDatabaseFirst)
{
    const std::string path = home.Root() + "/mime.types";
    // The lines cover tabs and several blanks as separators, a comment after the entries, one
    // extension under two types, a blank line and a type without a slash.
    brl::test::WriteFileBytes(path, "# comment\n"
                                    "application/x-test\ttst  tst2\n"
                                    "image/jpeg jpeg jpg jpe  # trailing comment\n"
                                    "text/first dup\n"
                                    "text/second dup\n"
                                    "  \n"
                                    "noslash ext\n");
    brl::SetMimeTypesFile(path);
    std::string type;
    // The leading dot and the case of the extension do not matter: .TST2 finds tst2.
    ASSERT_TRUE(GetMimeTypeForExtension(".TST2", type));
    EXPECT_EQ(type, "application/x-test");
    ASSERT_TRUE(GetMimeTypeForExtension("jpg", type));
    EXPECT_EQ(type, "image/jpeg");
    ASSERT_TRUE(GetMimeTypeForExtension("dup", type));
    // The first line that lists an extension wins.
    EXPECT_EQ(type, "text/first");
    // Not in the file: the program's table.
    ASSERT_TRUE(GetMimeTypeForExtension(".lzh", type));
    EXPECT_EQ(type, "application/x-lzh");
    // The entry for ext is dropped because its type has no slash, and the program's table has none
    // either.
    EXPECT_FALSE(GetMimeTypeForExtension("ext", type));
}

TEST_F(MimeTypesTest, BuiltinTableWithoutASystemDatabase)
{
    brl::SetMimeTypesFile("");
    const std::pair<const char*, const char*> cases[] = {
        {".txt", "text/plain"}, {".GIF", "image/gif"}, {"jpg", "image/jpeg"}, {".pdf", "application/pdf"},
        {".zip", "application/zip"}, {".eml", "message/rfc822"}, {".htm", "text/html"},
    };
    for (const auto& [ext, mime] : cases) {
        std::string type;
        ASSERT_TRUE(GetMimeTypeForExtension(ext, type)) << ext;
        EXPECT_EQ(type, mime) << ext;
    }
    // A failed lookup leaves the output as it was.
    std::string type = "unchanged";
    EXPECT_FALSE(GetMimeTypeForExtension(".nosuchext", type));
    EXPECT_FALSE(GetMimeTypeForExtension("", type));
    EXPECT_EQ(type, "unchanged");
}

} // namespace
