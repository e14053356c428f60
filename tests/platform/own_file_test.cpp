// The program's own files read within the size of their kind: a huge, sparse or damaged file
// is set aside whole under a name the message gives, never read into memory; and every reader
// of files waits for a file whose lease its holder gives up, as a plain open does, while a pipe
// in a file's place is still never waited on.
#include "platform/own_file.h"

#include "platform/codec.h"
#include "platform/file_room.h"
#include "platform/fs.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/sized_files.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brl {
namespace {

constexpr OwnFileKind kTextKind{1 << 20, true, "設定ファイル"_sjv, "既定の設定で始めます。"_sjv};
constexpr OwnFileKind kAnyBytesKind{1 << 20, false, "記録ファイル"_sjv, "記録なしで続けます。"_sjv};

long PeakKb()
{
    const std::string status = test::ReadFileBytes("/proc/self/status");
    const std::size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

TEST(OwnFileTest, AFileWithinItsBoundIsReadAndOneFarPastItOrDamagedIsSetAsideAndNamed)
{
    test::ScratchDir dir;
    const std::string path = dir.File("Ini.txt");
    const std::string text = "Ver=1.17\r\nSeqNo=3\r\n";
    const std::string binary = std::string("Ver=1.17\r\n\0\0\x81", 13);
    const struct {
        const char* name;
        std::function<bool()> make;
        const OwnFileKind& kind;
        OwnFileRead result;
        bool told;                          // a message names the file, which is set aside
        std::string read;                   // the bytes read
        std::vector<std::string> said;      // parts of the message
        off_t keptSize;                     // the size of what was set aside
    } cases[] = {
        {"a settings file", [&] { test::WriteFileBytes(path, text); return true; }, kTextKind, OwnFileRead::Read, false, text, {}, 0},
        {"an empty one", [&] { test::WriteFileBytes(path, ""); return true; }, kTextKind, OwnFileRead::Read, false, "", {}, 0},
        {"none", [] { return true; }, kTextKind, OwnFileRead::Absent, false, "", {}, 0},
        {"a pipe", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, kTextKind, OwnFileRead::Absent, false, "", {}, 0},
        {"a folder", [&] { return CreateDirectory(path); }, kTextKind, OwnFileRead::Absent, false, "", {}, 0},
        {"exactly at the bound", [&] { return test::MakeSizedFile(path, 1 << 20); }, kAnyBytesKind, OwnFileRead::Read,
         false, std::string(1 << 20, '\0'), {}, 0},
        {"a byte past the bound", [&] { return test::MakeSizedFile(path, (1 << 20) + 1); }, kAnyBytesKind, OwnFileRead::SetAside, true, "",
         {"記録ファイル"_sj, "1,048,577 バイト"_sj, "1,048,576 バイトまで"_sj, "記録なしで続けます。"_sj}, (1 << 20) + 1},
        {"a sparse file of 2 GB", [&] { return test::MakeSizedFile(path, off_t{2} << 30); }, kTextKind, OwnFileRead::SetAside, true, "",
         {"設定ファイル"_sj, "2,147,483,648 バイトあり"_sj, "大きすぎる"_sj, "既定の設定で始めます。"_sj}, off_t{2} << 30},
        // What can be read of it is used; the next save does not take it from the user.
        {"binary bytes in a text", [&] { test::WriteFileBytes(path, binary); return true; }, kTextKind,
         OwnFileRead::Salvaged, true, binary, {"設定ファイル"_sj, "壊れています"_sj, "読み取れた値だけを使い"_sj},
         static_cast<off_t>(binary.size())},
        {"binary bytes where they may stand", [&] { test::WriteFileBytes(path, binary); return true; }, kAnyBytesKind,
         OwnFileRead::Read, false, binary, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
        for (const std::string& old : test::SetAsideBeside(path))
            ::unlink(old.c_str());
        ASSERT_TRUE(c.make());
        const long peakBefore = PeakKb();
        test::MessageCapture capture;
        std::string out = "left over";
        EXPECT_EQ(ReadOwnFile(path, c.kind, out), c.result);
        EXPECT_EQ(out, c.read);
        // Nothing of a file set aside is read into memory.
        EXPECT_LT(PeakKb() - peakBefore, 64 * 1024);
        const std::vector<std::string> aside = test::SetAsideBeside(path);
        if (!c.told) {
            EXPECT_TRUE(capture.messages.empty());
            EXPECT_TRUE(aside.empty());
            continue;
        }
        // Kept whole under another name, the place free for a new file, and both named.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(GetFileSize(aside[0]), c.keptSize);
        EXPECT_FALSE(PathExists(path));
        ASSERT_EQ(capture.messages.size(), 1u);
        const std::string& said = capture.messages[0].text;
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = said.find(part, at);
            ASSERT_NE(at, std::string::npos) << Cp932ToUtf8(part) << " in " << Cp932ToUtf8(said);
        }
        EXPECT_NE(said.find(path), std::string::npos);
        EXPECT_NE(said.find("次の名前に変えて残しました。\n"_sj + aside[0]), std::string::npos) << Cp932ToUtf8(said);
    }
}

// A reader of the program and the bytes it found.
struct Reader {
    const char* name;
    std::function<bool(const std::string& path, std::string& got)> read;
};

const Reader kReaders[] = {
    {"ReadWholeFile", [](const std::string& p, std::string& got) { return ReadWholeFile(p, got); }},
    {"ReadOwnFile",
     [](const std::string& p, std::string& got) { return ReadOwnFile(p, kTextKind, got) == OwnFileRead::Read; }},
    {"CopyFile",
     [](const std::string& p, std::string& got) {
         const std::string copy = p + ".copy";
         return CopyFile(p, copy) && ReadWholeFile(copy, got);
     }},
    {"MappedFile",
     [](const std::string& p, std::string& got) {
         MappedFile map;
         if (!map.Open(p, 1 << 20))
             return false;
         got.assign(reinterpret_cast<const char*>(map.Data()), static_cast<std::size_t>(map.Size()));
         return true;
     }},
    {"ReadInPlace",
     [](const std::string& p, std::string& got) { return ReadInPlace(p, 1 << 20, got) == InPlaceRead::Whole; }},
    {"AppendInPlace",
     [](const std::string& p, std::string& got) {
         return AppendInPlace(p, "+") && ReadWholeFile(p, got) && !got.empty() && (got.pop_back(), true);
     }},
};

// A write lease held on the file, as a Samba server holds an oplock for its client: at the
// break it writes what its client had changed and then gives the lease up.
class LeaseHolder {
public:
    LeaseHolder(const std::string& path, std::string atBreak) : m_atBreak(std::move(atBreak))
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
        if (m_held)
            m_thread = std::thread([this] { Serve(); });
    }
    ~LeaseHolder()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Held() const { return m_held; }
    bool Broken() const { return m_broken; }

private:
    void Serve()
    {
        // The break shows in the lease's type: it is to become a read lease or none.
        while (!m_quit && ::fcntl(m_fd, F_GETLEASE) == F_WRLCK)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_quit)
            return;
        m_broken = true;
        const bool written = ::pwrite(m_fd, m_atBreak.data(), m_atBreak.size(), 0) ==
                                 static_cast<ssize_t>(m_atBreak.size()) &&
                             ::ftruncate(m_fd, static_cast<off_t>(m_atBreak.size())) == 0;
        EXPECT_TRUE(written);
        EXPECT_EQ(::fcntl(m_fd, F_SETLEASE, F_UNLCK), 0);
    }

    std::string m_atBreak;
    int m_fd = -1;
    bool m_held = false;
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

TEST(OwnFileTest, EveryReaderWaitsForAFileUnderALeaseAndGetsWhatItsHolderWrote)
{
    // The break is told to the holder's process by SIGIO, which would end it.
    struct IgnoreSigio {
        IgnoreSigio() { m_old = std::signal(SIGIO, SIG_IGN); }
        ~IgnoreSigio() { std::signal(SIGIO, m_old); }
        void (*m_old)(int);
    } ignore;
    test::ScratchDir dir;
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const std::string path = dir.File(std::string(reader.name) + ".txt");
        test::WriteFileBytes(path, "before the lease\r\n");
        LeaseHolder holder(path, "written by the holder at the break\r\n");
        ASSERT_TRUE(holder.Held()) << "no lease: " << std::strerror(errno);
        std::string got;
        EXPECT_TRUE(reader.read(path, got));
        EXPECT_TRUE(holder.Broken());
        EXPECT_EQ(got, "written by the holder at the break\r\n");
    }
}

TEST(OwnFileTest, NoReaderWaitsOnAPipeInPlaceOfAFile)
{
    test::ScratchDir dir;
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const std::string path = dir.File(std::string(reader.name) + ".pipe");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::string got;
        EXPECT_FALSE(reader.read(path, got));
    }
}

} // namespace
} // namespace brl
