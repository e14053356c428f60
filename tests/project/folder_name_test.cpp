// The name check of the folder and project name dialog: what is refused with which message,
// a rename to the same name, a case-only rename, and the path handed back.
#include "project/folder_name.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

class FolderNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = home.Root() + "/Project";
        ASSERT_TRUE(CreateDirectories(JoinPath(parent, "案件"_sj)));
        ASSERT_TRUE(CreateDirectories(JoinPath(parent, "Abc")));
    }

    test::TempHome home;
    std::string parent;
};

TEST_F(FolderNameTest, RefusedNamesSayWhy)
{
    const std::string badChar = "フォルダ名として使用できない文字が含まれています\n\n"_sj;
    struct Case {
        std::string text;
        bool project;
        std::string message;
    } cases[] = {
        {"", true, "プロジェクト名を指定してください"_sj},
        {"", false, "フォルダ名を指定してください"_sj},
        {"a:b", true, badChar + ":"},
        {"a/b", false, badChar + "/"},
        {"表\\", false, badChar + "\\"},   // the trail byte 0x5C of 表 is no backslash
        {".", false, badChar + "."},
        {"..", true, badChar + "."},
        {"案件"_sj, true, "このプロジェクトは既に存在します。新しいプロジェクト名を指定してください"_sj},
        {"Abc", false, "このフォルダは既に存在します。新しいフォルダ名を指定してください"_sj},
    };
    for (const Case& c : cases) {
        const FolderNameCheck check = CheckFolderName(parent, "", c.text, c.project, false);
        EXPECT_EQ(check.verdict, FolderNameVerdict::Refuse) << Cp932ToUtf8(c.text);
        EXPECT_EQ(check.message, c.message) << Cp932ToUtf8(c.text);
    }
}

TEST_F(FolderNameTest, ANameTooLongForTheFileSystemNamesTheLimit)
{
    // 86 kanji are 258 bytes of UTF-8 but only 172 of CP932.
    std::string name;
    for (int i = 0; i < 86; ++i)
        name += "漢"_sj;
    const FolderNameCheck check = CheckFolderName(parent, "", name, false, false);
    EXPECT_EQ(check.verdict, FolderNameVerdict::Refuse);
    EXPECT_NE(check.message.find("255"), std::string::npos) << Cp932ToUtf8(check.message);
    name.resize(name.size() - 2);   // 255 bytes: taken
    EXPECT_EQ(CheckFolderName(parent, "", name, false, false).verdict, FolderNameVerdict::Accept);
}

TEST_F(FolderNameTest, AcceptedNamesGiveTheFolderPath)
{
    const FolderNameCheck created = CheckFolderName(parent, "", "新規"_sj, true, false);
    EXPECT_EQ(created.verdict, FolderNameVerdict::Accept);
    EXPECT_EQ(created.path, JoinPath(parent, "新規"_sj));
    // Blanks are a name too; only the empty text is refused.
    EXPECT_EQ(CheckFolderName(parent, "", "  ", false, false).verdict, FolderNameVerdict::Accept);
    // The very same name cancels the rename; other capitals rename although the folder exists.
    EXPECT_EQ(CheckFolderName(parent, "Abc", "Abc", false, true).verdict, FolderNameVerdict::Cancel);
    const FolderNameCheck recased = CheckFolderName(parent, "Abc", "ABC", false, true);
    EXPECT_EQ(recased.verdict, FolderNameVerdict::Accept);
    EXPECT_EQ(recased.path, JoinPath(parent, "ABC"));
    // A rename onto another existing folder is refused.
    EXPECT_EQ(CheckFolderName(parent, "Abc", "案件"_sj, false, true).verdict, FolderNameVerdict::Refuse);
}

} // namespace
} // namespace brl
