// The words the last run kept for the next start, with what a disk can hold in their place (a
// pipe, a huge or sparse file, binary bytes, links, a folder, a file the user may not read, a
// full disk), told by the real program on a real X server: each start reaches its main window
// within a bound of bytes read and memory, the user answering each message as it comes; a start
// ended by a signal while the words are shown hands them on whole to the next start.
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/support/sized_files.h"
#include "tests/support/start_watch.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_display.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using brl::test::DataFolder;
using brl::test::Desktop;
using brl::test::EndWithSignal;
using brl::test::kHangMs;
using brl::test::kMessageTitle;
using brl::test::Start;
using brl::test::WaitWhileRunning;

// A start reads about a megabyte of its own and the words at most 64 kB, and holds a few hundred
// megabytes: one that reads the whole of a huge file passes neither bound, and one that waits on
// a pipe never comes (the hang limit). Its time is no measure of it: a busy machine stretches a
// start of seconds to most of a minute.
constexpr long kPeakKb = 1024 * 1024 * brl::test::kBuildMemoryFactor;
constexpr long long kReadBytes = 16LL << 20;

const std::string kWords = "設定の保存に失敗しました、環境を変えて起動してください\r\n/home/u/Ini.txt\r\n"
                           "書き込む場所がありません\r\n\r\n";

Start StartToMainWindow(const Desktop& desktop, QProcess& program, const std::string& log,
                        const QStringList& starter = {})
{
    return brl::test::StartToMainWindow(desktop, program, log, {kPeakKb, kReadBytes}, starter);
}

// What stands at a path, without following a link.
std::string KindAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

class EndNoticeStartTest : public brl::test::ProgramOnXTest {
protected:
    void SetUp() override
    {
        ProgramOnXTest::SetUp();
        if (!IsSkipped())
            ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(kept)));
    }

    const std::string kept = home.ConfigHome() + "/Mardolin/EndNotice.txt";
};

// One kind of thing in the kept words' place; the start shows the words or names the thing.
struct Kind {
    const char* name;
    std::function<bool(const std::string& place, const std::string& root)> make;
    bool told;                 // a message tells the words or names the place
    const char* after;         // what stands at the place once the start was answered
    QStringList starter = {};  // how the program is started, when not as the user
};

class EndNoticeKinds : public EndNoticeStartTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(EndNoticeKinds, TheStartReachesItsWindowInBoundedTimeAndMemory)
{
    const Kind& kind = GetParam();
    ASSERT_TRUE(kind.make(kept, home.Root())) << kind.name;
    const std::string other = home.Root() + "/other.txt";
    const std::string otherBefore = brl::test::ReadFileBytes(other);

    QProcess program;
    const Start start = StartToMainWindow(*desktop, program, log, kind.starter);
    const std::string screen = Screen();
    const bool ended = EndWithSignal(program);
    ASSERT_TRUE(start.up) << start.why << "\n" << screen;
    EXPECT_LE(start.peakKb, kPeakKb);
    EXPECT_LE(start.readBytes, kReadBytes);
    EXPECT_TRUE(ended);
    // Told once; the first start of a data folder says nothing else.
    EXPECT_EQ(start.messages, kind.told ? 1 : 0) << screen;
    // A file the program may not read is left as it is.
    EXPECT_EQ(KindAt(kept), std::string(kind.after) == "unread file" ? "file" : kind.after);
    if (std::string(kind.after) == "file") {
        // Seen, the words go; the room for the next ones is held.
        EXPECT_EQ(brl::GetFileSize(kept), 0);
    }
    EXPECT_EQ(brl::test::ReadFileBytes(other), otherBefore);
    EXPECT_FALSE(brl::PathExists(brl::JoinPath(DataFolder(), "Mail", "EndConfirm")));
    std::fprintf(stderr, "%s: main window after %lld ms, %lld bytes read, at most %ld kB\n", kind.name,
                 static_cast<long long>(start.ms), start.readBytes, start.peakKb);
}

bool Write(const std::string& path, const std::string& bytes)
{
    brl::test::WriteFileBytes(path, bytes);
    return brl::test::ReadFileBytes(path) == bytes;
}

// A file the program may not read: as root, the program runs without the rights that let root
// read every file, and the file is another user's.
bool Unreadable(const std::string& place)
{
    if (!Write(place, kWords) || ::chmod(place.c_str(), 0) != 0)
        return false;
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::chown(place.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

const QStringList kWithoutReadingRights =
    ::geteuid() == 0 ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set"),
                                   QStringLiteral("-dac_override,-dac_read_search"),
                                   QStringLiteral("--inh-caps"), QStringLiteral("-dac_override,-dac_read_search")}
                     : QStringList{};

// The configuration folder on a small file system filled up, the words on it: the program runs
// in a mount namespace of its own (as root) where the folder is that file system.
QStringList OnAFullDisk(const std::string& folder)
{
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=256k tmpfs \"$1\" && printf '%s' \"$2\" > \"$1/EndNotice.txt\" && "
        "{ head -c 1048576 /dev/zero > \"$1/fill\" 2>/dev/null; true; } && shift 2 && exec \"$@\"");
    return {QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
            QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
            QString::fromStdString(folder), QString::fromStdString(kWords)};
}

INSTANTIATE_TEST_SUITE_P(
    WhatADiskHolds, EndNoticeKinds,
    ::testing::Values(
        Kind{"Regular", [](auto& p, auto&) { return Write(p, kWords); }, true, "file"},
        Kind{"Empty", [](auto& p, auto&) { return Write(p, ""); }, false, "file"},
        Kind{"Binary",
             [](auto& p, auto&) {
                 std::string bytes;
                 for (int i = 0; i < 4096; ++i)
                     bytes += static_cast<char>(i * 7 % 256);
                 return Write(p, bytes);
             },
             true, "file"},
        Kind{"InvalidCp932", [](auto& p, auto&) { return Write(p, "\x81\x20\xFF\xFD\x80\xA0\x82" + kWords + "\x82"); },
             true, "file"},
        Kind{"SixtyFourMegabytes", [](auto& p, auto&) { return brl::test::MakeSizedFile(p, off_t{64} << 20, kWords); }, true, "file"},
        Kind{"SparseTwoGigabytes", [](auto& p, auto&) { return brl::test::MakeSizedFile(p, off_t{2} << 30); }, true, "file"},
        Kind{"Pipe", [](auto& p, auto&) { return ::mkfifo(p.c_str(), 0600) == 0; }, true, "pipe"},
        Kind{"Folder",
             [](auto& p, auto&) { return brl::CreateDirectories(p) && Write(p + "/inside.txt", kWords); }, true,
             "folder"},
        Kind{"LinkToAnotherFile",
             [](auto& p, auto& root) {
                 return Write(root + "/other.txt", "the user's own words\n") &&
                        ::symlink((root + "/other.txt").c_str(), p.c_str()) == 0;
             },
             true, "link"},
        Kind{"DanglingLink", [](auto& p, auto& root) { return ::symlink((root + "/gone").c_str(), p.c_str()) == 0; },
             true, "link"},
        Kind{"NoPermission", [](auto& p, auto&) { return Unreadable(p); }, true, "unread file", kWithoutReadingRights}),
    [](const auto& info) { return std::string(info.param.name); });

// The configuration folder on a full disk: the start tells the words from there and comes up.
TEST_F(EndNoticeStartTest, OnAFullDiskTheStartTellsTheWordsAndComesUp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QProcess program;
    const Start start = StartToMainWindow(*desktop, program, log, OnAFullDisk(brl::ParentPath(kept)));
    const std::string screen = Screen();
    const bool ended = EndWithSignal(program);
    ASSERT_TRUE(start.up) << start.why << "\n" << screen;
    EXPECT_LE(start.peakKb, kPeakKb);
    EXPECT_TRUE(ended);
    // The words, and whatever else the full disk refused at the start.
    EXPECT_GE(start.messages, 1) << screen;
}

// A signal while the words are shown ends the start at once, the message unanswered (nobody
// answers it here, so a signal left waiting for the user never ends it); the words stay whole
// for the next start, and a marker of the run before (which ended abnormally) stays for it too;
// a start without one leaves none.
TEST_F(EndNoticeStartTest, ASignalWhileTheWordsAreShownHandsThemOnWhole)
{
    const std::string marker = brl::JoinPath(DataFolder(), "Mail", "EndConfirm");
    for (const bool earlierMarker : {false, true}) {
        SCOPED_TRACE(earlierMarker ? "the run before ended abnormally" : "the run before ended normally");
        ASSERT_TRUE(Write(kept, kWords));
        if (earlierMarker) {
            ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(marker)));
            ASSERT_TRUE(Write(marker, ""));
        }
        QProcess program;
        desktop->Start(program, log);
        ASSERT_TRUE(program.waitForStarted(kHangMs));
        ASSERT_TRUE(WaitWhileRunning(program, [&] { return desktop->Window(kMessageTitle) != 0; })) << Screen();
        EXPECT_TRUE(EndWithSignal(program)) << Screen();
        EXPECT_EQ(brl::test::ReadFileBytes(kept), kWords);
        EXPECT_EQ(brl::PathExists(marker), earlierMarker);

        // The next start tells them again; answered, they go.
        QProcess again;
        const Start start = StartToMainWindow(*desktop, again, log);
        const std::string screen = Screen();
        EXPECT_TRUE(EndWithSignal(again));
        ASSERT_TRUE(start.up) << start.why << "\n" << screen;
        EXPECT_EQ(start.messages, 1) << screen;
        EXPECT_EQ(brl::GetFileSize(kept), 0);
        EXPECT_FALSE(brl::PathExists(marker));
    }
}

} // namespace
