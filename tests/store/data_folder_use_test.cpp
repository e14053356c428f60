// Runs over one data folder: a start or an end clears what runs leave behind only when no
// other run holds the folder, and a run killed holds it no more.
#include "store/data_folder_use.h"

#include "core/file_helpers.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "mail/view_folders.h"
#include "store/data_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using brl::test::WriteFileBytes;

// A process of its own that takes a hold (`hold` says whether it has it) and keeps it until it
// is killed: another run of the program, or a run stopped in its start.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::function<bool()>& hold)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const char held = hold() ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~HoldingProcess() { Kill(); }

    bool Holds() const { return m_holds; }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

// Another run of the program: it holds the data folder as a start does.
HoldingProcess OtherRunOf(const std::string& dataFolder)
{
    return HoldingProcess([&dataFolder] {
        static brl::DataFolderUse use;   // the child's own, kept until it is killed
        use.Begin(dataFolder, [](bool) {});
        return use.Held();
    });
}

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
    std::string Start(brl::DataFolderUse& use, bool& others,
                      std::chrono::milliseconds turnWait = brl::DataFolderUse::kTurnWait)
    {
        return use.Begin(
            paths.m_dataFolder,
            [&](bool otherRunsUseIt) {
                others = otherRunsUseIt;
                CreateDataFolders(paths, otherRunsUseIt);
            },
            turnWait);
    }

    brl::test::TempHome home;
    brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
};

TEST_F(DataFolderUseTest, AStartAndAnEndLeaveARunningRunsFilesAndClearThemOnceItIsKilled)
{
    HoldingProcess running = OtherRunOf(paths.m_dataFolder);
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

// Whether other runs hold the folder cannot be seen: the lock file is no plain file, a link, or
// the turn never comes. The start and the end clear nothing, and the start says why, once.
TEST_F(DataFolderUseTest, AStartThatCannotSeeTheOtherRunsClearsNothingAndSaysWhy)
{
    const std::string hold = paths.m_dataFolder + "/.brelvane-run.lock";
    const std::string turn = paths.m_dataFolder + "/.brelvane-turn.lock";
    struct Case {
        const char* name;
        std::function<bool()> make;   // false when the case cannot be made here
        std::string named;            // the file the message names
        std::string reason;           // a part of the reason given
    };
    std::unique_ptr<HoldingProcess> holder;
    const Case cases[] = {
        {"a folder", [&] { return fs::create_directory(hold); }, ".brelvane-run.lock", brl::ErrnoText(EISDIR)},
        {"a FIFO", [&] { return ::mkfifo(hold.c_str(), 0600) == 0; }, ".brelvane-run.lock", "普通のファイルではない"_sj},
        {"a link", [&] {
             WriteFileBytes(paths.m_dataFolder + "/elsewhere", "");
             return ::symlink("elsewhere", hold.c_str()) == 0;
         }, ".brelvane-run.lock", brl::ErrnoText(ELOOP)},
        {"the turn a folder", [&] { return fs::create_directory(turn); }, ".brelvane-turn.lock", brl::ErrnoText(EISDIR)},
        {"the turn held for good", [&] {
             holder = std::make_unique<HoldingProcess>([&turn] {
                 const int fd = ::open(turn.c_str(), O_RDWR | O_CREAT, 0600);
                 return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
             });
             return holder->Holds();
         }, ".brelvane-turn.lock", "秒を過ぎても"_sj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(hold);
        fs::remove_all(turn);
        ASSERT_TRUE(c.make());
        const std::vector<std::string> files = LeaveRunFiles();
        brl::DataFolderUse use;
        bool others = false;
        const std::string notice = Start(use, others, std::chrono::milliseconds(300));
        EXPECT_TRUE(others);
        EXPECT_NE(notice.find(c.named), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.reason), std::string::npos) << notice;
        bool cleared = false;
        EXPECT_EQ(use.End([&] { cleared = true; }, std::chrono::milliseconds(300)), "");
        EXPECT_FALSE(cleared);
        for (const std::string& file : files)
            EXPECT_TRUE(fs::exists(file)) << file;

        holder.reset();
        fs::remove_all(hold);
        fs::remove_all(turn);
        // Mended, the next start clears what no run holds, and says nothing.
        brl::DataFolderUse next;
        EXPECT_EQ(Start(next, others), "");
        EXPECT_FALSE(others);
        for (const std::string& file : files)
            EXPECT_FALSE(fs::exists(file)) << file;
        next.End([] {});
    }
}

} // namespace
