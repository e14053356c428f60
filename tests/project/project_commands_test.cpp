// The project commands' logic: free names, creation from scratch and from a base project, the
// limits and their messages, and a deletion that keeps the user's files.
#include "project/project_commands.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::MessageCapture;

// Drives the project commands on real folders in a temporary home and checks both the disk and the
// tables in memory. SetUp creates the Project folder and fills the first server, from which a new
// project takes its defaults. Make sends a name through CreateProject with a fresh context, and
// what the command changes shows up in the fixture's project and slot tables. Tests then read
// records, slots, files and captured messages to see what a creation, refusal or deletion left
// behind.
class ProjectCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = brl::JoinPath(home.DataHome(), "Mardolin", "Brelvane");
        projectFolder = brl::JoinPath(data, "Project");
        ASSERT_TRUE(brl::CreateDirectories(projectFolder));
        servers[0].m_srvIdent = "main";
        servers[0].m_srvMail = "me@example.jp";
    }

    brl::ProjectContext Context() { return brl::ProjectContext{projects, slots, servers, data, projectFolder, 0}; }

    // A project made through the command with its own folder.
    CProject* Make(const std::string& name, const std::string& base = {}, const std::string& list = {})
    {
        brl::ProjectContext ctx = Context();
        // The last part of the folder path becomes the project's name. An empty base means
        // creation from scratch, and a refusal gives nullptr. The pointer leads to the record in
        // the table, so a test can change the project through it.
        return brl::CreateProject(ctx, base, brl::JoinPath(projectFolder, name), list, {});
    }

    brl::test::TempHome home;
    std::string data;
    std::string projectFolder;
    brl::ProjectTable projects;
    CListSlotTable slots;
    brl::ServerTable servers;
};

TEST_F(ProjectCommandsTest, FreeNamesCountOnFromTheName)
{
    const std::string name = "名簿"_sj;
    // A name with no folder yet comes back as it is. Once the name and name + "1" exist, the count
    // goes on to 2.
    EXPECT_EQ(brl::MakeFreeProjectPath(projectFolder, name), brl::JoinPath(projectFolder, name));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(projectFolder, name)));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(projectFolder, name + "1")));
    EXPECT_EQ(brl::MakeFreeProjectPath(projectFolder, name), brl::JoinPath(projectFolder, name + "2"));
}

TEST_F(ProjectCommandsTest, NewProjectGetsItsFolderSlotAndDefaults)
{
    MessageCapture capture;
    CProject* record = Make("alpha", {}, "/lists/a.csv");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_name, "alpha");
    EXPECT_EQ(record->m_file, "/lists/a.csv");
    EXPECT_EQ(record->m_srvr, "main");          // the defaults of a fresh project
    EXPECT_EQ(record->m_mail, "me@example.jp");
    EXPECT_EQ(record->m_priority, 3);
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(projectFolder, "alpha", "Inifile.txt")));
    // The record is tied to a list slot that shows the project's name.
    ASSERT_NE(record->m_listSlot, nullptr);
    EXPECT_EQ(record->m_listSlot->m_displayName, "alpha");
    EXPECT_EQ(brl::FindProjectByListFile(projects, "/lists/a.csv"), 0);
    EXPECT_EQ(brl::FindProjectByListFile(projects, "/lists/A.csv"), -1);   // exact bytes
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ProjectCommandsTest, BaseProjectGivesSettingsAndConditionsButNotItsFiles)
{
    CProject* base = Make("base", {}, "/lists/base.csv");
    ASSERT_NE(base, nullptr);
    base->m_prjText = "/text/base.txt";
    // This change is made in memory only. The copy can show 44 only if CreateProject writes the
    // base's settings file before reading it for the new project.
    base->m_autoRetCnt = 44;
    base->m_key[0] = "キー"_sj;
    // The conditions live in a file of their own, so they must be copied as a file, apart from the
    // settings.
    brl::test::WriteFileBytes(brl::JoinPath(projectFolder, "base", "cond.txt"), "Flag=0 0\r\n");

    CProject* copy = Make("copy", "base", "/lists/copy.csv");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_autoRetCnt, 44);
    EXPECT_EQ(copy->m_key[0], "キー"_sj);
    // The list file comes from the call and the body file starts empty, so the two projects do not
    // share the base's files.
    EXPECT_EQ(copy->m_file, "/lists/copy.csv");
    EXPECT_EQ(copy->m_prjText, "");
    EXPECT_EQ(brl::test::ReadFileBytes(brl::JoinPath(projectFolder, "copy", "cond.txt")), "Flag=0 0\r\n");
    // The base's settings were written before they were read.
    EXPECT_NE(brl::test::ReadFileBytes(brl::JoinPath(projectFolder, "base", "Inifile.txt")).find("AutoRetCnt=44"),
              std::string::npos);
}

TEST_F(ProjectCommandsTest, RefusalsAndTheirMessages)
{
    struct Case {
        const char* what;
        std::string name;
        bool prepareExisting;
    };
    const Case cases[] = {
        {"a name with a separator", "a/b", false},
        {"a dot name", "..", false},
        {"a name with a line break", "line\r\nbreak", false},
        {"a name with a TAB", "a\tb", false},
        {"a name with DEL", "a\x7f", false},
        {"a folder holding a project", "taken", true},
    };
    for (const Case& c : cases) {
        // The "taken" folder holds a settings file but has no record in the table, so this refusal
        // must come from looking at the disk.
        if (c.prepareExisting && brl::CreateDirectories(brl::JoinPath(projectFolder, c.name)))
            brl::test::WriteFileBytes(brl::JoinPath(projectFolder, c.name, "Inifile.txt"), "File=/x.csv\r\n");
        // A new capture for each case keeps the count at one message per refusal.
        MessageCapture capture;
        EXPECT_EQ(Make(c.name), nullptr) << c.what;
        ASSERT_EQ(capture.messages.size(), 1u) << c.what;
        // rfind with position 0 tests for a prefix; what follows these two lines is left open.
        EXPECT_EQ(capture.messages[0].text.rfind("プロジェクトの作成に失敗しました\nプロジェクト名を確認してください"_sj, 0), 0u)
            << c.what;
        // The folder must not appear after a refusal. ".." is left out because that path is the
        // existing parent folder, and "taken" because the test made it.
        if (!c.prepareExisting && c.name != "..")
            EXPECT_FALSE(brl::PathExists(brl::JoinPath(projectFolder, c.name))) << c.what;
    }
    // The refused creation must leave the settings that were already there unchanged.
    EXPECT_EQ(brl::test::ReadFileBytes(brl::JoinPath(projectFolder, "taken", "Inifile.txt")), "File=/x.csv\r\n");

    // A record with a name counts as used, so naming each one leaves no room. The message then
    // ends with the limit, 50.
    for (CProject& record : projects.m_projects)
        record.m_name = "p";
    MessageCapture capture;
    EXPECT_EQ(Make("one-more"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "プロジェクトの作成に失敗しました\n最大数オーバー \n\n\t\t\n50"_sj);
    EXPECT_FALSE(brl::PathExists(brl::JoinPath(projectFolder, "one-more")));
}

TEST_F(ProjectCommandsTest, DeletionRemovesOnlyTheProjectsOwnFiles)
{
    // The list file lies inside the project's own folder, where the deletion has to tell it from
    // the project's files.
    ASSERT_NE(Make("keep", {}, brl::JoinPath(projectFolder, "keep", "list.csv")), nullptr);
    ASSERT_NE(Make("gone"), nullptr);
    const std::string keep = brl::JoinPath(projectFolder, "keep");
    for (const char* own : {"send.txt", "send.jnl", "cond.txt", "info.txt", "main.ico", "custom.txt", "back.csv"})
        brl::test::WriteFileBytes(brl::JoinPath(keep, own), "x");
    brl::test::WriteFileBytes(brl::JoinPath(keep, "list.csv"), "name,a@b.c\r\n");
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(keep, "顧客.csv"_sj), "x"));
    brl::test::WriteFileBytes(brl::JoinPath(keep, "memo.txt"), "x");
    // A read-only project file must go as well: cond.txt is missing from the names expected below.
    ASSERT_TRUE(brl::SetReadOnly(brl::JoinPath(keep, "cond.txt"), true));

    EXPECT_EQ(brl::DeleteProjectFiles(keep, brl::JoinPath(keep, "list.csv")), brl::ProjectDeleteResult::FilesKept);
    std::vector<std::string> left;
    brl::ListDirectory(keep, left);
    // The whole listing is compared, so a project file left behind fails the test just as a lost
    // user file does.
    EXPECT_EQ(left, (std::vector<std::string>{"list.csv", "memo.txt", "顧客.csv"_sj}));

    // A folder with nothing of the user's goes with the project.
    EXPECT_EQ(brl::DeleteProjectFiles(brl::JoinPath(projectFolder, "gone"), {}), brl::ProjectDeleteResult::Removed);
    EXPECT_FALSE(brl::PathExists(brl::JoinPath(projectFolder, "gone")));

    // A list file the project names is never deleted, even under a project file's name.
    const std::string odd = brl::JoinPath(projectFolder, "odd");
    ASSERT_TRUE(brl::CreateDirectories(odd));
    // The same name was deleted from "keep" above. Here it is the project's list file, and that
    // outweighs the name.
    brl::test::WriteFileBytes(brl::JoinPath(odd, "back.csv"), "x");
    EXPECT_EQ(brl::DeleteProjectFiles(odd, brl::JoinPath(odd, "back.csv")), brl::ProjectDeleteResult::FilesKept);
    EXPECT_TRUE(brl::FileExists(brl::JoinPath(odd, "back.csv")));
}

TEST_F(ProjectCommandsTest, RemovedProjectLeavesTheTableAndTheFirstSlotIsCurrent)
{
    ASSERT_NE(Make("b"), nullptr);
    ASSERT_NE(Make("a"), nullptr);
    // The record's index is looked up through its slot, and the next line makes sure it is "a"
    // before anything is removed.
    const int index = brl::ProjectIndexOfSlot(projects, slots.FindListSlotById(0));
    ASSERT_EQ(projects.m_projects[index].m_name, "a");
    brl::ProjectContext ctx = Context();
    // The result is an index into the slots, not the projects. With "a" gone, the slot of "b"
    // moves up to order 0 and is the one returned.
    const int first = brl::RemoveProjectFromTable(ctx, index);
    // An empty name is what marks the record as free again.
    EXPECT_TRUE(projects.m_projects[index].m_name.empty());
    EXPECT_EQ(slots.CountUsedSlots(), 1);
    EXPECT_EQ(slots[first].m_displayName, "b");
    EXPECT_EQ(slots[first].m_slotOrder, 0);
}

TEST(ProjectCommandTexts, MessagesNameTheProject)
{
    // These texts are compared whole, so a changed line break or a different limit in the wording
    // fails here.
    EXPECT_EQ(brl::DeleteProjectQuestion("p"),
              "プロジェクトを削除しますか?\np\n削除するのは管理情報で、名簿、メール本文などは削除されません"_sj);
    EXPECT_EQ(brl::ProjectLimitMessage(),
              "プロジェクト数の上限(最大50個)に達しています、これ以上プロジェクトを作成することはできません。"_sj);
    EXPECT_EQ(brl::CloseProjectQuestion("p"), "名簿に変更があります。\n現在の内容を破棄してプロジェクトを閉じますか？\n\np"_sj);
}

} // namespace
