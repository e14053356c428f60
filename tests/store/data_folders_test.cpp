// The data folder tree made at start-up and the emptying of folders.
#include "store/data_folders.h"

#include "core/file_helpers.h"
#include "mail/view_folders.h"
#include "platform/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brl::test::WriteFileBytes;

class DataFoldersTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
};

TEST_F(DataFoldersTest, PathsLieUnderTheDataHome)
{
    EXPECT_EQ(paths.m_dataFolder, home.DataHome() + "/Mardolin/Brelvane");
    EXPECT_EQ(paths.m_backupRoot, home.DataHome() + "/Mardolin/Backup");
    EXPECT_EQ(paths.m_mailRoot, paths.m_dataFolder + "/Mail");
    EXPECT_EQ(paths.m_mailAttf, paths.m_dataFolder + "/Mail/Attf");
    EXPECT_EQ(paths.m_ysndAttf, paths.m_dataFolder + "/Mail/Ysnd/Attf");
    EXPECT_EQ(paths.m_textCtlFolder, paths.m_dataFolder + "/TextCtl");
}

TEST_F(DataFoldersTest, FirstStartCreatesTheWholeTreeSilently)
{
    brl::test::MessageCapture capture;
    CreateDataFolders(paths);
    EXPECT_TRUE(capture.messages.empty());
    for (const char* sub : {"", "/Mail", "/Mail/Attf", "/Mail/Temp", "/Project", "/Text", "/TextCtl", "/Timer",
                            "/Job", "/Temp", "/Mail/Recv", "/Mail/Dust", "/Mail/Spam", "/Mail/Resv", "/Mail/Send",
                            "/Mail/Ysnd", "/Mail/Doho", "/Mail/Group", "/Mail/Doho/Attf", "/Mail/Ysnd/Attf",
                            "/Mail/Resv/Attf"})
        EXPECT_TRUE(fs::is_directory(paths.m_dataFolder + sub)) << sub;
    EXPECT_TRUE(fs::is_directory(paths.m_backupRoot));
    const auto perms = fs::status(paths.m_dataFolder).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// The files of Mail/Attf and Mail/Temp go at a start, their subfolders stay: only the folders the
// views made in Attf go with them (a killed run's decrypted mail among their files), whichever
// view made them.
TEST_F(DataFoldersTest, LaterStartEmptiesAttfAndTheMailTempButKeepsTheirSubfolders)
{
    CreateDataFolders(paths);
    brl::SetDataFolderPath(paths.m_dataFolder);
    const std::string made = brl::ReserveViewFolder();
    ASSERT_TRUE(brl::MakeReservedViewFolder(made));
    WriteFileBytes(made + "/給与明細.pdf", "secret");
    for (const std::string* folder : {&paths.m_mailAttf, &paths.m_mailTemp}) {
        WriteFileBytes(*folder + "/a.txt", "a");
        WriteFileBytes(*folder + "/ro.jpg", "r");
        brl::SetReadOnly(*folder + "/ro.jpg", true);
        for (const char* sub : {"keep", "view", "viewAb12Cd7", "view-b12Cd", "View"}) {
            fs::create_directories(*folder + "/" + sub);
            WriteFileBytes(*folder + "/" + sub + "/b.txt", "b");
        }
    }
    fs::create_directories(paths.m_mailAttf + "/viewQ9z0Xy");
    WriteFileBytes(paths.m_mailAttf + "/viewQ9z0Xy/c.pdf", "c");
    fs::create_directories(paths.m_mailTemp + "/viewQ9z0Xy");
    WriteFileBytes(paths.m_projectFolder + "/stays.txt", "p");

    CreateDataFolders(paths);
    for (const std::string* folder : {&paths.m_mailAttf, &paths.m_mailTemp}) {
        SCOPED_TRACE(*folder);
        EXPECT_FALSE(fs::exists(*folder + "/a.txt"));
        EXPECT_FALSE(fs::exists(*folder + "/ro.jpg"));
        for (const char* sub : {"keep", "view", "viewAb12Cd7", "view-b12Cd", "View"})
            EXPECT_TRUE(fs::exists(*folder + "/" + sub + "/b.txt")) << sub;
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(paths.m_mailAttf + "/viewQ9z0Xy"));
    // Only Attf holds views' folders.
    EXPECT_TRUE(fs::is_directory(paths.m_mailTemp + "/viewQ9z0Xy"));
    EXPECT_TRUE(fs::exists(paths.m_projectFolder + "/stays.txt"));
}

// The program's Temp is one run's scratch: whatever a run that never got to its clean-up (killed,
// a crash, a power cut) left there, a decrypted mail among it, is gone at the next start, in
// subfolders too; a link in it goes, what it leads to stays.
TEST_F(DataFoldersTest, LaterStartEmptiesTheProgramsTempWholly)
{
    CreateDataFolders(paths);
    const std::string outside = home.Root() + "/outside";
    fs::create_directories(outside);
    WriteFileBytes(outside + "/precious.csv", "p");
    const char* left[] = {
        "/SaveAttf/給与明細.csv",    // the attachment-save dialog's copies of a decrypted mail
        "/DD/report.eml",            // files dragged out of a list
        "/Temp.txt",                 // the decoded text of the mail shown
        "/Tempx.eml", "/Tempc3.eml", "/OE1a2b.eml", "/drop-x1.txt",
        "/Temph3.htm", "/Tempn1.htm", "/TempPrev.htm", "/smime_a1.eml", "/signed_b2.eml",
        "/ftpfolder123-0/list.csv", "/ftpfind123-0/a/b.csv",
        "/stale.txt",
    };
    for (const char* name : left) {
        fs::create_directories(fs::path(paths.m_tempFolder + name).parent_path());
        WriteFileBytes(paths.m_tempFolder + name, "secret");
    }
    fs::permissions(paths.m_tempFolder + "/SaveAttf/給与明細.csv", fs::perms::owner_read);
    fs::create_directory_symlink(outside, paths.m_tempFolder + "/link");

    CreateDataFolders(paths);
    std::vector<std::string> stays;
    for (const auto& entry : fs::recursive_directory_iterator(paths.m_tempFolder))
        stays.push_back(entry.path().string());
    EXPECT_EQ(stays, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(paths.m_tempFolder));
    EXPECT_TRUE(fs::exists(outside + "/precious.csv"));
}

TEST_F(DataFoldersTest, DeleteFolderFilesModes)
{
    CreateDataFolders(paths);
    const std::string folder = paths.m_ysndFolder;
    auto fill = [&] {
        for (const char* name : {"a.eml", "B.EML", "a.txt", "p.htm"})
            WriteFileBytes(folder + "/" + name, "x");
    };

    fill();
    DeleteFolderFiles(4, folder, paths);
    EXPECT_FALSE(fs::exists(folder + "/a.eml"));
    EXPECT_FALSE(fs::exists(folder + "/B.EML"));
    EXPECT_TRUE(fs::exists(folder + "/a.txt"));
    EXPECT_TRUE(fs::is_directory(folder + "/Attf"));

    fill();
    DeleteFolderFiles(5, folder, paths);
    EXPECT_FALSE(fs::exists(folder + "/p.htm"));
    EXPECT_TRUE(fs::exists(folder + "/a.eml"));

    for (int mode : {0, 6, -1}) {
        DeleteFolderFiles(mode, folder, paths);
        EXPECT_TRUE(fs::exists(folder + "/a.eml")) << mode;
    }

    WriteFileBytes(paths.m_ysndAttf + "/att.bin", "x");
    DeleteFolderFiles(3, "Ysnd/Attf", paths);
    EXPECT_FALSE(fs::exists(paths.m_ysndAttf + "/att.bin"));
    EXPECT_TRUE(fs::exists(folder + "/a.eml"));

    DeleteFolderFiles(2, folder, paths);
    EXPECT_FALSE(fs::exists(folder + "/a.txt"));
    EXPECT_TRUE(fs::is_directory(folder + "/Attf"));
}

TEST_F(DataFoldersTest, FoldersOutsideTheDataFolderAreNeverEmptied)
{
    CreateDataFolders(paths);
    const std::string outside = home.Root() + "/outside";
    fs::create_directories(outside);
    WriteFileBytes(outside + "/precious.eml", "x");
    DeleteFolderFiles(2, outside, paths);
    DeleteFolderFiles(4, outside, paths);
    DeleteFolderFiles(1, "", paths, outside);
    DeleteFolderFiles(2, paths.m_dataFolder + "/Temp/../../../../outside", paths);
    DeleteFolderFiles(3, "../../../outside", paths);
    EXPECT_TRUE(fs::exists(outside + "/precious.eml"));

    // The image folder inside the data folder is emptied.
    WriteFileBytes(paths.m_tempFolder + "/img.gif", "x");
    DeleteFolderFiles(1, "ignored", paths, paths.m_tempFolder);
    EXPECT_FALSE(fs::exists(paths.m_tempFolder + "/img.gif"));
}

} // namespace

namespace {

TEST_F(DataFoldersTest, ServerFoldersFollowRenamedAndNewIdentifiers)
{
    CreateDataFolders(paths);
    brl::ServerTable servers;
    for (const char* root : {"/Recv/A", "/Spam/A"})
        fs::create_directories(paths.m_mailRoot + root);
    WriteFileBytes(paths.m_mailRoot + "/Recv/A/m_00000000.eml", "x");
    servers[0].m_srvIdent = "B";
    servers[0].m_prevIdent = "A";
    servers[0].m_svrPopName = "pop.example.com";
    servers[1].m_srvIdent = "New";
    servers[2].m_srvIdent = "../evil";
    fs::create_directories(paths.m_recvFolder + "/pop.example.com");
    fs::create_directories(paths.m_recvFolder + "/orphan");

    brl::test::MessageCapture capture;
    SyncServerMailFolders(servers, paths);
    EXPECT_TRUE(capture.messages.empty());
    for (const char* root : {"/Recv/B", "/Spam/B", "/Dust/B", "/Recv/New", "/Spam/New", "/Dust/New"})
        EXPECT_TRUE(fs::is_directory(paths.m_mailRoot + root)) << root;
    EXPECT_TRUE(fs::exists(paths.m_mailRoot + "/Recv/B/m_00000000.eml"));
    EXPECT_FALSE(fs::exists(paths.m_mailRoot + "/Recv/A"));
    EXPECT_FALSE(fs::exists(paths.m_mailRoot + "/evil"));
    // Received-mail folders of no POP3 host get a trash twin; the host's own does not.
    EXPECT_TRUE(fs::is_directory(paths.m_dustFolder + "/orphan"));
    EXPECT_FALSE(fs::exists(paths.m_dustFolder + "/pop.example.com"));
    EXPECT_EQ(servers[0].m_srvIdent, "B");
}

TEST_F(DataFoldersTest, FailedRenameOfTheReceivedFolderRestoresTheIdentifier)
{
    CreateDataFolders(paths);
    brl::ServerTable servers;
    fs::create_directories(paths.m_recvFolder + "/A");
    servers[0].m_srvIdent = "B";
    servers[0].m_prevIdent = "A";
    // The new folder cannot be made: a file stands where it would go.
    WriteFileBytes(paths.m_recvFolder + "/B", "not a folder");
    brl::test::MessageCapture capture;
    SyncServerMailFolders(servers, paths);
    EXPECT_EQ(servers[0].m_srvIdent, "A");
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_TRUE(fs::is_directory(paths.m_recvFolder + "/A"));
}

} // namespace
