// Runs over one data folder: a start or an end clears what runs leave behind only when no
// other run holds the folder, and a run killed holds it no more.
#include "store/data_folder_use.h"

#include "core/file_helpers.h"
#include "mail/view_folders.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using brl::test::WriteFileBytes;

// Another run of the program: a process of its own that holds the data folder as a start does,
// until it is killed.
class OtherRun {
public:
    explicit OtherRun(const std::string& dataFolder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            brl::DataFolderUse use;
            use.Begin(dataFolder, [](bool) {});
            const char held = use.Held() ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~OtherRun() { Kill(); }

    bool Holds() const { return m_holds; }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

class DataFolderUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDataFolders(paths);
        brl::SetDataFolderPath(paths.m_dataFolder);
    }

    // What a run has made while it runs: its pane's view folder, its Temp files and folders.
    std::vector<std::string> LeaveRunFiles()
    {
        const std::string view = brl::ReserveViewFolder();
        brl::MakeReservedViewFolder(view);
        std::vector<std::string> files = {view + "/report.xlsx", paths.m_tempFolder + "/TempPrev.htm",
                                          paths.m_tempFolder + "/ftpfolderAb12Cd/a.vcf",
                                          paths.m_mailTemp + "/work.txt", paths.m_mailAttf + "/doc.pdf"};
        for (const std::string& file : files) {
            fs::create_directories(fs::path(file).parent_path());
            WriteFileBytes(file, "in use");
        }
        return files;
    }

    // A start as the main window makes it.
    void Start(brl::DataFolderUse& use, bool& others)
    {
        use.Begin(paths.m_dataFolder, [&](bool otherRunsUseIt) {
            others = otherRunsUseIt;
            CreateDataFolders(paths, otherRunsUseIt);
        });
    }

    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
};

TEST_F(DataFolderUseTest, AStartAndAnEndLeaveARunningRunsFilesAndClearThemOnceItIsKilled)
{
    OtherRun running(paths.m_dataFolder);
    ASSERT_TRUE(running.Holds());
    const std::vector<std::string> files = LeaveRunFiles();

    {
        brl::DataFolderUse second;
        bool others = false;
        Start(second, others);
        EXPECT_TRUE(others);
        EXPECT_TRUE(second.Held());
        bool cleared = false;
        second.End([&] { cleared = true; });
        EXPECT_FALSE(cleared);
    }
    for (const std::string& file : files)
        EXPECT_TRUE(fs::exists(file)) << file;

    // Killed, the run holds nothing: the next start clears what it left, the views' folders too.
    running.Kill();
    brl::DataFolderUse next;
    bool others = true;
    Start(next, others);
    EXPECT_FALSE(others);
    for (const std::string& file : files)
        EXPECT_FALSE(fs::exists(file)) << file;
}

// Two runs in turn: the first to end leaves the other's files, the last clears.
TEST_F(DataFolderUseTest, OnlyTheLastRunToEndClears)
{
    brl::DataFolderUse first;
    bool others = true;
    Start(first, others);
    EXPECT_FALSE(others);
    brl::DataFolderUse second;
    Start(second, others);
    EXPECT_TRUE(others);

    int clears = 0;
    first.End([&] { ++clears; });
    EXPECT_EQ(clears, 0);
    second.End([&] { ++clears; });
    EXPECT_EQ(clears, 1);
}

} // namespace
