// Every file the start and the opening of the last project read, as a damaged disk or a sync
// client leaves it (a sparse file of 2 GB, 64 MB of lines, binary bytes, nothing), met by the
// real program on a real X server: each start reaches its main window having read no more of
// the file than its bound and within a bound of memory, the user answering the message that
// names a file set aside; the user's bytes are kept; and a signal during the start ends it
// without waiting for the user.
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/app/app_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/sized_files.h"
#include "tests/support/start_watch.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_display.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using brl::test::DataFolder;
using brl::test::Desktop;
using brl::test::EndWithSignal;
using brl::test::kHangMs;
using brl::test::kMessageTitle;
using brl::test::Start;
using brl::test::WaitWhileRunning;

// A start takes a few hundred megabytes; one that reads a huge file whole took gigabytes. Its
// time is no measure of it: a busy machine stretches a start of a few seconds to most of a minute.
constexpr long kPeakKb = 500 * 1024 * brl::test::kBuildMemoryFactor;
// What a start reads of its own beside the file (settings, fonts, the X server's replies): about
// a megabyte.
constexpr long long kOwnReadBytes = 16LL << 20;

const std::string kProject = "サンプルプロジェクト";

// A file the start reads: where it lies, the line a real one holds, and what the program
// makes of the kinds of damage.
struct StartFile {
    const char* name;
    std::function<std::string()> path;
    const char* line;
    bool readAtStart;     // send.mid is read only by a send
    std::int64_t bound;   // a larger file is set aside
    bool textOnly;        // binary bytes mark it damaged: set aside
};

std::string InProject(const char* name)
{
    return brl::JoinPath(DataFolder(), "Project", brl::Utf8ToCp932(kProject), name);
}

const StartFile kFiles[] = {
    {"Profile", [] { return brl::ProfilePath(); }, "Style=2\r\n", true, 1 << 20, true},
    {"IniTxt", [] { return brl::JoinPath(DataFolder(), "Ini.txt"); }, "SrvIdent01=local\r\n", true, 4 << 20, true},
    {"InivTxt", [] { return brl::JoinPath(DataFolder(), "Iniv.txt"); }, "Window=0 0 800 600\r\n", true, 1 << 20, true},
    {"RootInifile", [] { return brl::JoinPath(DataFolder(), "Inifile.txt"); }, "LastText=\r\n", true, 1 << 20, true},
    {"ProjectInifile", [] { return InProject("Inifile.txt"); }, "Bcc=a@example.jp\r\n", true, 16 << 20, true},
    {"SendTxt", [] { return InProject("send.txt"); }, "山田太郎,taro@example.jp,,\r\n", true, 256 << 20, false},
    {"SendJnl", [] { return InProject("send.jnl"); }, "S 1\r\n", true, 256 << 20, false},
    {"SendMid", [] { return InProject("send.mid"); }, "x\ta@example.jp\t<a@b>\r\n", false, 64 << 20, false},
    {"WrittenTextRecord", [] { return brl::JoinPath(DataFolder(), "textfiles.txt"); },
     "SJIS\t1\t2\t3\t4\t0000000000000000\t0000000000000000\t/x/sign0.txt\r\n", true, 16 << 20, false},
};

struct Content {
    const char* name;
    std::int64_t size;
    bool binary;
};

const Content kContents[] = {
    {"SparseTwoGigabytes", std::int64_t{2} << 30, false},
    {"SixtyFourMegabytes", std::int64_t{64} << 20, false},
    {"Binary", 4096, true},
    {"Empty", 0, false},
};

void PrintTo(const StartFile& file, std::ostream* os) { *os << file.name; }
void PrintTo(const Content& content, std::ostream* os) { *os << content.name; }

bool Make(const std::string& path, const StartFile& file, const Content& content)
{
    const std::string place = brl::ToSystemPath(path);
    if (!content.binary)
        return brl::test::MakeSizedFile(place, content.size, content.size > 0 ? brl::Utf8ToCp932(file.line) : "");
    std::string bytes;
    for (int i = 0; i < content.size; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    brl::test::WriteFileBytes(place, bytes);
    return brl::test::ReadFileBytes(place) == bytes;
}

bool Told(const StartFile& file, const Content& content)
{
    return file.readAtStart && (content.size > file.bound || (content.binary && file.textOnly));
}

class StartFilesTest : public brl::test::ProgramOnXTest {
protected:
    void SetUp() override
    {
        ProgramOnXTest::SetUp();
        if (!IsSkipped())
            ASSERT_NO_FATAL_FAILURE(FromTemplate());
    }

    // The data and settings of a first start, so that the project and its files are there as a
    // user's are: made once per process and copied for each case it runs (ctest runs each case
    // in a process of its own, which then makes its own).
    void FromTemplate()
    {
        static std::unique_ptr<brl::test::ScratchDir> made;
        namespace fs = std::filesystem;
        if (!made) {
            QProcess program;
            const Start start =
                brl::test::StartToMainWindow(*desktop, program, log, {kPeakKb * 4, kOwnReadBytes * 4});
            const bool ended = EndWithSignal(program);
            ASSERT_TRUE(start.up && ended) << start.why << "\n" << Screen();
            auto dir = std::make_unique<brl::test::ScratchDir>();
            fs::copy(home.DataHome(), dir->File("data"), fs::copy_options::recursive);
            fs::copy(home.ConfigHome(), dir->File("config"), fs::copy_options::recursive);
            made = std::move(dir);
            return;
        }
        fs::remove_all(home.DataHome());
        fs::remove_all(home.ConfigHome());
        fs::copy(made->File("data"), home.DataHome(), fs::copy_options::recursive);
        fs::copy(made->File("config"), home.ConfigHome(), fs::copy_options::recursive);
    }
};

class StartFiles : public StartFilesTest,
                   public ::testing::WithParamInterface<std::tuple<StartFile, Content>> {};

TEST_P(StartFiles, TheStartReachesItsWindowInBoundedTimeAndMemoryAndKeepsTheFile)
{
    const auto& [file, content] = GetParam();
    const std::string path = file.path();
    ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(path)));
    ASSERT_TRUE(Make(path, file, content));

    // The file is read at most up to its bound, a file within it twice (its reading and the
    // look whether the program wrote it), and no further: a start that reads 2 GB fails here.
    const long long readBytes = kOwnReadBytes + 2 * std::min<long long>(content.size, file.bound);
    QProcess program;
    const Start start = brl::test::StartToMainWindow(*desktop, program, log, {kPeakKb, readBytes});
    const std::string screen = Screen();
    const bool ended = EndWithSignal(program);
    ASSERT_TRUE(start.up) << start.why << "\n" << screen;
    EXPECT_LE(start.peakKb, kPeakKb);
    EXPECT_LE(start.readBytes, readBytes);
    EXPECT_TRUE(ended);
    const bool told = Told(file, content);
    EXPECT_EQ(start.messages, told ? 1 : 0) << screen;
    // A file set aside is kept whole beside its place; the others are where they were, unless
    // the program wrote its own over an empty one or took a journal it had no use for.
    const std::vector<std::string> aside = brl::test::SetAsideBeside(path);
    if (told) {
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(brl::GetFileSize(aside[0]), content.size);
    } else {
        EXPECT_TRUE(aside.empty());
        if (content.size > 0 && (!file.readAtStart || std::string(file.name) == "SendTxt"))
            EXPECT_EQ(brl::GetFileSize(path), content.size);
    }
    std::fprintf(stderr, "%s %s: main window after %lld ms, %lld bytes read, at most %ld kB\n", file.name,
                 content.name, static_cast<long long>(start.ms), start.readBytes, start.peakKb);
}

INSTANTIATE_TEST_SUITE_P(WhatADiskHolds, StartFiles,
                         ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kContents)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A signal while the start tells of a file set aside ends the program normally, the message
// unanswered: nobody answers it here, so a signal left waiting for the user never ends it; the
// file stays kept.
TEST_F(StartFilesTest, ASignalDuringTheStartEndsItAtOnce)
{
    const std::string path = InProject("send.txt");
    ASSERT_TRUE(Make(path, kFiles[5], kContents[0]));
    QProcess program;
    desktop->Start(program, log);
    ASSERT_TRUE(program.waitForStarted(kHangMs));
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return desktop->Window(kMessageTitle) != 0; })) << Screen();
    EXPECT_TRUE(EndWithSignal(program)) << Screen();
    const std::vector<std::string> aside = brl::test::SetAsideBeside(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(brl::GetFileSize(aside[0]), std::int64_t{2} << 30);
}

} // namespace
