// The logic behind the project dialogs: the wizard's name and list checks, the import of the
// predecessor's brelvane.ini, the folder customisation's colours and rename, and the copy of
// another project's settings.
#include "project/folder_customise.h"
#include "project/predecessor_import.h"
#include "project/project_copy.h"
#include "project/project_wizard.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::MessageCapture;

// The tables are plain members, so what one call adds is there for the next call of the same test,
// while each test starts with a new temporary home and new tables. Lists and ini files go under
// `outside`, apart from the Project folder in which the projects are made.
class ProjectToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = brl::JoinPath(home.DataHome(), "Mardolin", "Brelvane");
        projectFolder = brl::JoinPath(data, "Project");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folders.
        ASSERT_TRUE(brl::CreateDirectories(projectFolder));
        outside = brl::JoinPath(home.Root(), "outside");
        ASSERT_TRUE(brl::CreateDirectories(outside));
    }

    // Built anew for each use, but over the same three tables: projects made through one context
    // are found through the next one, and in the members themselves.
    brl::ProjectContext Context() { return brl::ProjectContext{projects, slots, servers, data, projectFolder, 0}; }

    // Goes through the same creation call as the import hook, with the project's full folder path
    // rather than its bare name. Callers check the result for null before they use it.
    CProject* Make(const std::string& name, const std::string& list = {})
    {
        brl::ProjectContext ctx = Context();
        return brl::CreateProject(ctx, {}, brl::JoinPath(projectFolder, name), list, {});
    }

    // The import hands the hook a project path and a list path and leaves the creation to it. The
    // lambda holds `this`, so the hooks must not outlive the fixture; here they live for one
    // import call.
    brl::PredecessorImportHooks Hooks()
    {
        return {[this](const std::string& path, const std::string& list) {
            brl::ProjectContext ctx = Context();
            return brl::CreateProject(ctx, {}, path, list, {});
        }};
    }

    // Declared first, so it is built before the tables and destroyed after them.
    brl::test::TempHome home;
    std::string data;
    std::string projectFolder;
    std::string outside;
    brl::ProjectTable projects;
    CListSlotTable slots;
    brl::ServerTable servers;
};

// ---- the wizard ----

TEST_F(ProjectToolsTest, WizardProposesTheSmallestFreeNameWithoutRegardToCase)
{
    MessageCapture capture;
    // With an empty table the numbering starts at 1.
    EXPECT_EQ(brl::ProposeNewProjectName(projects), std::string("新規プロジェクト1"_sj));
    ASSERT_NE(Make("新規プロジェクト1"_sj), nullptr);
    ASSERT_NE(Make("新規プロジェクト2"_sj), nullptr);
    ASSERT_NE(Make("Alpha"), nullptr);
    // Numbers 1 and 2 are taken and "Alpha" uses up no number, so the proposal is 3.
    EXPECT_EQ(brl::ProposeNewProjectName(projects), std::string("新規プロジェクト3"_sj));

    EXPECT_EQ(brl::CheckWizardProjectName(projects, ""), std::string("プロジェクト名は必須です。"_sj));
    // "ALPHA" meets the existing "Alpha": the comparison ignores case. The check answers with the
    // message to show, and an empty string means that the name is accepted.
    EXPECT_EQ(brl::CheckWizardProjectName(projects, "ALPHA"), std::string("プロジェクト名が既に存在します。"_sj));
    EXPECT_EQ(brl::CheckWizardProjectName(projects, "beta"), "");
}

// The page check does more than look: for a new CSV list it makes the file. The rows therefore
// depend on their order and on the one shared path `csv`.
TEST_F(ProjectToolsTest, WizardListPageChecksAndCreatesANewCsvListEmpty)
{
    const std::string csv = brl::JoinPath(outside, "new.csv");
    // An empty message means that the page may be left. A prepared list must exist; a new file
    // must not exist yet. For a new folder list, an existing folder is accepted and the missing
    // "none" gives the creation message.
    struct Case {
        bool folder;
        int mode;
        std::string path;
        std::string message;
    } cases[] = {
        {false, brl::kWizardListSkipped, "", ""},
        {false, brl::kWizardListPrepared, "", "ファイル名を指定して下さい。"_sj},
        {true, brl::kWizardListPrepared, "", "フォルダ名を指定して下さい。"_sj},
        {true, brl::kWizardListPrepared, brl::JoinPath(outside, "none"), "指定されたフォルダが存在しません。"_sj},
        {false, brl::kWizardListPrepared, csv, "指定されたファイルが存在しません。"_sj},
        {true, brl::kWizardListNew, brl::JoinPath(outside, "none"), "フォルダの作成に失敗しました。"_sj},
        {true, brl::kWizardListNew, outside, ""},
        {false, brl::kWizardListNew, csv, ""},
        // The file made by the case before now exists: a second "new" list is refused.
        {false, brl::kWizardListNew, csv, "指定されたファイルは既に存在します。"_sj},
        {false, brl::kWizardListPrepared, csv, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brl::CheckWizardListPage(c.folder, c.mode, c.path), c.message) << c.path << " mode " << c.mode;
    // The new list has no bytes, and the last row has just accepted it as a prepared list, so an
    // empty file is good enough there.
    EXPECT_EQ(brl::GetFileSize(csv), 0);

    // The body file is optional: no path passes, and so does an existing file of zero bytes. A
    // folder in its place is refused.
    EXPECT_EQ(brl::CheckWizardBodyFile(""), "");
    EXPECT_EQ(brl::CheckWizardBodyFile(csv), "");
    EXPECT_EQ(brl::CheckWizardBodyFile(outside), std::string("このファイルは無効です。"_sj));
}

TEST(ProjectWizardSummary, NamesTheSenderWithOrWithoutADisplayName)
{
    const brl::WizardSummary s = brl::MakeWizardSummary("p", "main", "Taro", "t@example.jp", false, "/a.csv", "/b.txt");
    EXPECT_EQ(s.name, std::string("プロジェクト名  :p"_sj));
    EXPECT_EQ(s.server, std::string("メールサーバー  :main"_sj));
    EXPECT_EQ(s.sender, std::string("メール送信元 　 :Taro <t@example.jp>"_sj));
    EXPECT_EQ(s.list, std::string("名簿ファイル 　 :/a.csv"_sj));
    EXPECT_EQ(s.body, std::string("メール本文　　  :/b.txt"_sj));
    // Without a display name the address stands alone, without angle brackets. The folder flag
    // changes the label of the list line as well, from file to folder.
    const brl::WizardSummary f = brl::MakeWizardSummary("p", "", "", "t@example.jp", true, "/dir", "");
    EXPECT_EQ(f.sender, std::string("メール送信元 　 :t@example.jp"_sj));
    EXPECT_EQ(f.list, std::string("名簿フォルダ 　 :/dir"_sj));
}

// ---- brelvane.ini ----

TEST(PredecessorLine, FieldsFollowTheQuotingTabsLimitsAndNumbers)
{
    // A quoted field keeps its comma; the TAB stands for a double quote; the 12th is not a number.
    const std::string name(300, 'n');
    // Counted from 0, the list is field 2, the keys are 5 to 9, the project name is 16, the icon
    // 17 and the condition file 21. The quoted comma must not shift these positions, and the
    // surplus field 22 must not disturb field 21.
    const std::string line = "1,255,\"/l,st.csv\",Ta\tro,me@x.jp,k1,k2,k3,k4,k5,1,255,x3,r@x.jp,/b.txt,1,"
                             + name + ",icon.ico,1610612736,sig,main,/c.txt,extra";
    const brl::PredecessorRecord r = brl::ParsePredecessorLine(line);
    EXPECT_EQ(r.number[1], 255);
    EXPECT_EQ(r.ListPath(), "/l,st.csv");
    EXPECT_EQ(r.text[3], "Ta\"ro");
    EXPECT_EQ(r.text[9], "k5");
    // Text that does not start as a number, here "x3", reads as 0.
    EXPECT_EQ(r.number[12], 0);
    // The 300 characters of the name are cut to 259 bytes.
    EXPECT_EQ(r.ProjectName().size(), 259u);
    EXPECT_EQ(r.IconName(), "icon.ico");
    // 1610612736 is 0x60000000, which still fits a signed 32-bit number.
    EXPECT_EQ(r.number[18], 0x60000000);
    EXPECT_EQ(r.CondFile(), "/c.txt");

    // A double-byte character is never split at the limit; a short line leaves the rest empty.
    const std::string kanji = "あ"_sj;
    std::string longName = "x";
    // Starts with one single-byte character and adds two bytes a turn, so it ends at 301 bytes,
    // well over the limit.
    while (longName.size() < 300)
        longName += kanji;
    // After the list in field 2, fourteen commas lead to field 16, the project name; fields 3 to
    // 15 stay empty.
    const brl::PredecessorRecord cut = brl::ParsePredecessorLine("0,0,/l" + std::string(14, ',') + longName);
    EXPECT_EQ(cut.ProjectName().size(), 259u);   // 1 + 129 double-byte characters
    const brl::PredecessorRecord shortLine = brl::ParsePredecessorLine("7,8");
    // A line may end after any field it has: the second number is still read, and the list path,
    // which would be third, is empty.
    EXPECT_EQ(shortLine.number[1], 8);
    EXPECT_EQ(shortLine.ListPath(), "");
}

TEST_F(ProjectToolsTest, ImportTakesUsableLinesWithTheirSettingsIconAndConditions)
{
    const std::string folder = brl::JoinPath(outside, "old");
    // The ini line names its icon by file name alone; the import finds it in the Icon folder
    // beside the ini file.
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(folder, "Icon")));
    brl::test::WriteFileBytes(brl::ToSystemPath(brl::JoinPath(folder, "Icon", "p.ico")), "ICON");
    const std::string list = brl::JoinPath(outside, "list.csv");
    const std::string cond = brl::JoinPath(outside, "c.txt");
    // The list has to exist on disk, because a line whose list file is missing is passed over.
    brl::test::WriteFileBytes(brl::ToSystemPath(list), "a,b\r\n");
    brl::test::WriteFileBytes(brl::ToSystemPath(cond), "COND");
    const std::string ini = brl::JoinPath(folder, "brelvane.ini");
    std::string lines;
    // Line 1: full; line 2: no list file; line 3: a name that leaves the Project folder;
    // line 4: equal colours, no comment columns; line 5: too long, its rest is no line of its own.
    lines += "0,1193046,\"" + list + "\",Taro,t@x.jp,k1,k2,k3,k4,k5,1,0,3,r@x.jp,/body.txt,1,One,p.ico,1610612736,sig,main,"
             + cond + "\r\n";
    lines += "0,0," + brl::JoinPath(outside, "missing.csv") + ",,,,,,,,,,,,,,Two\r\n";
    // This line and the two after it end in a bare LF, the first two in CR LF. Both endings have
    // to separate lines.
    lines += "0,0," + list + ",,,,,,,,,,,,,,../evil\n";
    // Fields 1 and 11 both hold 5, so background and text would have the same colour. Field 12,
    // the comment column, is 0.
    lines += "0,5," + list + ",,,,,,,,0,5,0,,,,Three,,0\n";
    // The 600 characters in the icon field push the line over the length limit. What follows is
    // shaped like a complete record named Five, so a reader that took the rest for a new line
    // would import it.
    lines += "0,0," + list + ",,,,,,,,,,,,,,Four," + std::string(600, 'z') + ",0,,,,,,,0,0," + list + ",,,,,,,,,,,,,,Five\n";
    // A line without usable fields is dropped: it appears neither in the count nor among the
    // refused lines.
    lines += "\xEF\xBB\xBFgarbage\x01\x02\r\n";
    brl::test::WriteFileBytes(brl::ToSystemPath(ini), lines);

    MessageCapture capture;
    brl::ProjectContext ctx = Context();
    const brl::PredecessorImportResult result = brl::ImportPredecessorProjects(ctx, ini, Hooks());
    EXPECT_EQ(result.count, 3);
    ASSERT_EQ(result.names, (std::vector<std::string>{"One", "Three", "Four"}));
    EXPECT_EQ(result.refusedLines, (std::vector<int>{3}));
    EXPECT_FALSE(brl::PathExists(brl::JoinPath(outside, "evil")));
    EXPECT_FALSE(brl::PathExists(brl::JoinPath(projectFolder, "Five")));
    EXPECT_NE(result.Report().find("3 個のプロジェクトをインポートしました\nOne\nThree\nFour\n"_sj), std::string::npos);
    EXPECT_NE(result.Report().find(": 3"), std::string::npos);

    // The test does not rely on which of the first two entries holds One. Only the pointers are
    // swapped, not the records, and the name checks below fail for any other arrangement.
    const CProject* one = &projects.m_projects[0];
    const CProject* three = &projects.m_projects[1];
    if (one->m_name != "One")
        std::swap(one, three);
    ASSERT_EQ(one->m_name, "One");
    EXPECT_EQ(one->m_file, list);
    EXPECT_EQ(one->m_senderName, "Taro");
    EXPECT_EQ(one->m_key[4], "k5");
    EXPECT_EQ(one->m_csvCol, 3);
    EXPECT_EQ(one->m_csvSep, 1);
    EXPECT_EQ(one->m_srvr, "main");
    // The colours and the border are kept in the project's list slot, not in the record, so the
    // slot must be there before it is read.
    ASSERT_NE(one->m_listSlot, nullptr);
    EXPECT_EQ(one->m_listSlot->m_custom.m_border, 1);
    // Background 1193046 and text 0 differ, so the colour from the file is kept.
    EXPECT_EQ(one->m_listSlot->m_custom.m_backColor, 1193046);
    const std::string oneFolder = brl::JoinPath(projectFolder, "One");
    // Icon and conditions are copied into the project's folder under fixed names, whatever they
    // were called before: p.ico becomes main.ico and c.txt becomes cond.txt.
    EXPECT_EQ(brl::test::ReadFileBytes(brl::ToSystemPath(brl::JoinPath(oneFolder, "main.ico"))), "ICON");
    EXPECT_EQ(brl::test::ReadFileBytes(brl::ToSystemPath(brl::JoinPath(oneFolder, "cond.txt"))), "COND");
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(oneFolder, "custom.txt")));

    ASSERT_EQ(three->m_name, "Three");
    // The 0 in the file becomes column 1.
    EXPECT_EQ(three->m_csvCol, 1);
    // The equal pair 5 and 5 is replaced by black text on white.
    EXPECT_EQ(three->m_listSlot->m_custom.m_backColor, 0xFFFFFF);
    EXPECT_EQ(three->m_listSlot->m_custom.m_textColor, 0);
}

TEST_F(ProjectToolsTest, ImportOfAnExistingNameSkipsOnOkAndStopsOnCancel)
{
    MessageCapture create;
    // Lower case on purpose: the ini file says "ONE", which must still count as the same project.
    ASSERT_NE(Make("one"), nullptr);
    const std::string list = brl::JoinPath(outside, "list.csv");
    brl::test::WriteFileBytes(brl::ToSystemPath(list), "");
    const std::string ini = brl::JoinPath(outside, "brelvane.ini");
    brl::test::WriteFileBytes(brl::ToSystemPath(ini), "0,0," + list + ",,,,,,,,,,,,,,A\r\n0,0," + list
                                                          + ",,,,,,,,,,,,,,ONE\r\n0,0," + list + ",,,,,,,,,,,,,,B\r\n");
    // The order of the answers matters. OK skips ONE and creates A and B, which stay in the tables
    // for the second run. There Cancel ends the import at its first question, so one message
    // appears and no project is made.
    for (int answer : {brl::IDOK, brl::IDCANCEL}) {
        // A new capture for each run, so the message count below covers that run alone.
        MessageCapture capture(answer);
        brl::ProjectContext ctx = Context();
        const brl::PredecessorImportResult result = brl::ImportPredecessorProjects(ctx, ini, Hooks());
        ASSERT_EQ(capture.messages.size(), 1u) << answer;
        EXPECT_NE(capture.messages[0].text.find("同名のプロジェクトが存在します"_sj), std::string::npos);
        if (answer == brl::IDOK) {
            EXPECT_EQ(result.names, (std::vector<std::string>{"A", "B"}));
        } else {
            EXPECT_EQ(result.count, 0);   // A and B are taken now; ONE comes first and stops
        }
    }
}

// ---- the folder customisation ----

TEST(FolderCustomiseColours, HexAndDecimalTextsKeepTheLastValidColour)
{
    ColorRef color = 0x123456;
    EXPECT_TRUE(brl::ParseHexColor("ff0000", color));
    EXPECT_EQ(color, brl::MakeRgb(255, 0, 0));
    EXPECT_EQ(brl::FormatHexColor(color), "ff0000");
    // A letter outside the hex digits, four digits, seven digits and no text at all. Each is
    // refused and must leave the colour of the last good text in place.
    for (const char* bad : {"zz0000", "ff00", "ff00000", ""})
        EXPECT_FALSE(brl::ParseHexColor(bad, color)) << bad;
    EXPECT_EQ(color, brl::MakeRgb(255, 0, 0));

    int component = 7;
    EXPECT_TRUE(brl::ParseColorComponent("300", component));
    // The number is reduced to its low byte, not clamped to 255: 300 - 256 = 44.
    EXPECT_EQ(component, 44);
    EXPECT_FALSE(brl::ParseColorComponent("abc", component));
    EXPECT_FALSE(brl::ParseColorComponent("", component));
    EXPECT_EQ(component, 44);
}

TEST_F(ProjectToolsTest, FolderRenameChecksTheNameAndAllowsACaseChange)
{
    const std::string folder = brl::JoinPath(projectFolder, "Alpha");
    ASSERT_TRUE(brl::CreateDirectories(folder));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(projectFolder, "Beta")));
    // The helper keeps passing the path of "Alpha", so the call that really renames the folder has
    // to be the last one.
    auto rename = [&](const std::string& name) {
        return brl::CheckAndRenameFolder({21000, folder, "Alpha", name, {}});
    };
    EXPECT_EQ(rename("").message, std::string("プロジェクト名を設定して下さい"_sj));
    // The offending character is added at the end of the message.
    EXPECT_EQ(rename("a:b").message, std::string("フォルダ名として使用できない文字が含まれています\n\n:"_sj));
    // "BETA" collides with the folder "Beta", since names that differ only in case count as one.
    EXPECT_EQ(rename("BETA").message, std::string("このフォルダは既に存在します"_sj));
    // An unchanged name is a success without a rename, so a caller must look at `renamed` and not
    // only at `ok`.
    const brl::FolderRenameResult same = rename("Alpha");
    EXPECT_TRUE(same.ok);
    EXPECT_FALSE(same.renamed);

    // The folder's own old name does not count as a collision, although it equals the new one
    // apart from case.
    const brl::FolderRenameResult upper = rename("ALPHA");
    ASSERT_TRUE(upper.ok) << upper.message;
    EXPECT_TRUE(upper.renamed);
    EXPECT_EQ(upper.newPath, brl::JoinPath(projectFolder, "ALPHA"));
    std::vector<std::string> names;
    // The listing gives the spelling on disk. It also proves that no second folder was left beside
    // the renamed one.
    ASSERT_TRUE(brl::ListDirectory(projectFolder, names));
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "Beta"}));
}

TEST_F(ProjectToolsTest, FolderRenameRefusedByTheFileSystemKeepsTheDialogOpen)
{
    // The folder is gone from under the dialog: nothing can be renamed.
    const brl::FolderRenameResult r =
        brl::CheckAndRenameFolder({21000, brl::JoinPath(projectFolder, "Gone"), "Gone", "New", {}});
    // A name that passes the checks is not enough: `ok` follows the result of the rename itself.
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.renamed);
    EXPECT_EQ(r.message, std::string("フォルダ名の変更に失敗しました"_sj));
}

// ---- the copy of another project's settings ----

TEST_F(ProjectToolsTest, CopyTakesTheSourcesSettingsAndConditionsButKeepsNameAndList)
{
    MessageCapture capture;
    CProject* source = Make("src", "/lists/src.csv");
    CProject* current = Make("cur", "/lists/cur.csv");
    ASSERT_TRUE(source && current);
    source->m_senderName = "Sender";
    source->m_key[0] = "K";
    // The copy is given the source's name and the Project folder, not its record, so the values
    // set in memory must first be written to the source's Inifile.txt. Mode 0 writes.
    ASSERT_EQ(ReadWriteProjectIni(0, *source, brl::JoinPath(projectFolder, "src", "Inifile.txt")), 1);
    // Both projects get a condition file with different contents, so the check below can tell an
    // overwritten file from one left alone.
    brl::test::WriteFileBytes(brl::ToSystemPath(brl::JoinPath(projectFolder, "src", "cond.txt")), "SRC");
    brl::test::WriteFileBytes(brl::ToSystemPath(brl::JoinPath(projectFolder, "cur", "cond.txt")), "CUR");

    EXPECT_EQ(brl::CopyProjectInfoQuestion("src", "cur"),
              std::string("src\nのプロジェクト関連情報を現在のプロジェクト\ncur\nにコピーしますか"_sj));
    // Works on a copy of the record, so that `current` keeps its first values for the later cases.
    CProject copy = *current;
    ASSERT_TRUE(brl::CopyProjectInfo(projectFolder, "src", copy, false));
    EXPECT_EQ(copy.m_name, "cur");
    EXPECT_EQ(copy.m_file, "/lists/cur.csv");
    EXPECT_EQ(copy.m_senderName, "Sender");
    EXPECT_EQ(copy.m_key[0], "K");
    EXPECT_EQ(brl::test::ReadFileBytes(brl::ToSystemPath(brl::JoinPath(projectFolder, "cur", "cond.txt"))), "SRC");

    CProject withList = *current;
    // The last argument decides about the list: false keeps the project's own file, true takes the
    // source's.
    ASSERT_TRUE(brl::CopyProjectInfo(projectFolder, "src", withList, true));
    EXPECT_EQ(withList.m_file, "/lists/src.csv");

    // With no other project the source is empty: nothing changes.
    CProject untouched = *current;
    EXPECT_FALSE(brl::CopyProjectInfo(projectFolder, "", untouched, false));
    EXPECT_EQ(untouched.m_senderName, current->m_senderName);
}

} // namespace
