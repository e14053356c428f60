// The FTP client: host settings, listing lines of the three forms, and the transfers against a
// real pyftpdlib server (byte-exact downloads, ASCII mode, refusals, dead and stalled servers).
#include "platform/ftp_client.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/ftp_peer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace brl {
namespace {

namespace stdfs = std::filesystem;
using test::FtpPeer;

// Takes a UTF-8 path and writes through the standard library, so test data does not depend on the
// code under test. Missing parent folders are made first; an ofstream would not create them.
void WriteRaw(const std::string& utf8Path, const std::string& bytes)
{
    stdfs::create_directories(stdfs::path(utf8Path).parent_path());
    std::ofstream(utf8Path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so the result alone does not tell a
// missing file from an empty one.
std::string ReadRaw(const std::string& utf8Path)
{
    std::ifstream in(utf8Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FtpHostTest, SchemeAndPortAreOptionalAndOtherSchemesAreRefused)
{
    struct Case {
        const char* setting;
        FtpHostError error;
        const char* host;
        int port;
    };
    for (const Case& c : {Case{"ftp.example.jp", FtpHostError::kNone, "ftp.example.jp", 21},
                          Case{"ftp://ftp.example.jp:2121", FtpHostError::kNone, "ftp.example.jp", 2121},
                          Case{"FTP://127.0.0.1/lists", FtpHostError::kNone, "127.0.0.1", 21},
                          Case{"http://www.example.jp", FtpHostError::kNotFtp, "", 0},
                          Case{"ftp://", FtpHostError::kNotFtp, "", 0},
                          Case{"ftp.example .jp", FtpHostError::kInvalid, "", 0},
                          Case{"ftp.example.jp:99999", FtpHostError::kInvalid, "", 0},
                          Case{"ftp.example.jp:ab", FtpHostError::kInvalid, "", 0}}) {
        FtpServer server;
        std::string url;
        EXPECT_EQ(ParseFtpHost(c.setting, server, url), c.error) << c.setting;
        // Host and port are compared only on success; the "" and 0 of the refused rows say nothing
        // about what the parser leaves in its outputs.
        if (c.error == FtpHostError::kNone) {
            EXPECT_EQ(server.host, c.host) << c.setting;
            EXPECT_EQ(server.port, c.port) << c.setting;
        }
    }
}

TEST(FtpListingTest, TheThreeListingFormsAndUnknownLines)
{
    struct Case {
        const char* line;
        bool mlsd;
        bool ok;
        const char* name;
        bool folder;
        std::int64_t size;
        int month, day, hour, minute;
    };
    // Size is -1 where a folder's line carries none, as in the second row and the <DIR> row; the
    // Unix folder keeps its 4096. A line with a year instead of a time gives 0:00. On the
    // twelve-hour clock 10:05PM becomes 22:05 and 12:30AM becomes 0:30. A link's name ends before
    // " -> ".
    for (const Case& c : {
             Case{"type=file;size=8192;modify=20240131100000; a.csv", true, true, "a.csv", false, 8192, 0, 0, 0, 0},
             Case{"type=dir;modify=20240131100000; my lists", true, true, "my lists", true, -1, 0, 0, 0, 0},
             Case{"type=cdir;modify=20240131100000; .", true, false, "", false, 0, 0, 0, 0, 0},
             Case{"-rw-r--r--   1 owner group     8192 Jan 31 10:05 a b.csv", false, true, "a b.csv", false, 8192, 1,
                  31, 10, 5},
             Case{"drwxr-xr-x   2 owner group     4096 Dec  1  2023 lists", false, true, "lists", true, 4096, 12, 1, 0,
                  0},
             Case{"-rw-r--r--   1 ftp      120 Mar  3 09:00 nogroup.csv", false, true, "nogroup.csv", false, 120, 3, 3,
                  9, 0},
             Case{"lrwxrwxrwx   1 o g 7 Mar  3 09:00 link.csv -> a.csv", false, true, "link.csv", false, 7, 3, 3, 9, 0},
             Case{"01-31-24  10:05PM       <DIR>          lists", false, true, "lists", true, -1, 1, 31, 22, 5},
             Case{"12-01-2023  12:30AM              1234 b.CSV", false, true, "b.CSV", false, 1234, 12, 1, 0, 30},
             Case{"total 12", false, false, "", false, 0, 0, 0, 0, 0},
             Case{"garbage line without form", false, false, "", false, 0, 0, 0, 0, 0}}) {
        FtpEntry e;
        const bool ok = c.mlsd ? ParseMlsdLine(c.line, e) : ParseListLine(c.line, e);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok)
            continue;
        EXPECT_EQ(e.rawName, c.name) << c.line;
        EXPECT_EQ(e.isFolder, c.folder) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        // The MLSD rows carry a modify time, but their date columns are zero because they are not
        // compared.
        if (!c.mlsd) {
            EXPECT_EQ(e.month, c.month) << c.line;
            EXPECT_EQ(e.day, c.day) << c.line;
            EXPECT_EQ(e.hour, c.hour) << c.line;
            EXPECT_EQ(e.minute, c.minute) << c.line;
        }
    }
    // Names that are no whole text ("..\x9D", ".\x81", a trail byte alone) are refused too.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "x\r", "..\x9D", ".\x81", "\x81", "a\x80", "\x85\x40"})
        EXPECT_FALSE(IsSafeRemoteName(bad)) << bad;
    // 0x95 0x5C is one character whose second byte equals an ASCII backslash. "a\\b" is refused
    // above, so the check has to step by characters; a plain byte search would refuse this name
    // too.
    EXPECT_TRUE(IsSafeRemoteName("\x95\x5C.csv")) << "a Shift-JIS name with 0x5C as its trail byte is a plain name"
                                                   << "";
}

// Each test gets its own running peer, an empty local folder and login data that fits the peer. No
// session is opened here, so a test can change a copy of the settings before it connects.
class FtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is read only after a successful start. A failed assertion here also makes gtest
        // skip the test body.
        ASSERT_TRUE(peer.Start());
        server.host = "127.0.0.1";
        server.port = peer.Port();
        server.user = FtpPeer::kUser;
        server.password = FtpPeer::kPassword;
    }

    // The session takes local paths in CP932, while ReadRaw and std::filesystem want the UTF-8
    // path from local.File directly.
    std::string Local(const std::string& name) const { return Utf8ToCp932(local.File(name)); }

    FtpPeer peer;
    test::ScratchDir local;
    FtpServer server;
};

TEST_F(FtpSessionTest, ListsFoldersAndFilesWithTheirNamesInUtf8)
{
    WriteRaw(peer.File("lists/a.csv"), "x,a@example.jp\r\n");
    WriteRaw(peer.File("lists/名簿.csv"), "y\r\n");
    stdfs::create_directories(peer.File("lists/sub"));
    FtpSession session(server);
    ASSERT_EQ(session.Connect(), FtpStatus::kOk);
    EXPECT_TRUE(session.Utf8Names());
    std::vector<FtpEntry> entries;
    ASSERT_EQ(session.List("lists", entries), FtpStatus::kOk);
    // Looking entries up by name keeps the test independent of the order in which the server lists
    // them.
    std::map<std::string, FtpEntry> byName;
    for (const FtpEntry& e : entries)
        byName[e.name] = e;
    // Checked before the lookups below, because operator[] on a missing name would add an empty
    // entry and change the count.
    ASSERT_EQ(byName.size(), 3u);
    // "x," is 2 bytes, the address 12 and the line end 2, which makes 16.
    EXPECT_EQ(byName["a.csv"].size, 16);
    EXPECT_FALSE(byName["a.csv"].isFolder);
    EXPECT_TRUE(byName["sub"].isFolder);
    ASSERT_TRUE(byName.count("名簿.csv"_sj));

    // The Japanese name goes back to the server in its own encoding.
    ASSERT_EQ(session.Download(std::string("/lists/") + "名簿.csv"_sj, Local("b.csv"), true), FtpStatus::kOk);
    EXPECT_EQ(ReadRaw(local.File("b.csv")), "y\r\n");
    EXPECT_EQ(session.List("missing", entries), FtpStatus::kNotFound);
    EXPECT_EQ(session.EnterFolder("lists/sub"), FtpStatus::kOk);
    EXPECT_EQ(session.EnterFolder("nothing"), FtpStatus::kNotFound);
}

TEST_F(FtpSessionTest, DownloadsAreByteExactAtBlockEdgesAndInAsciiMode)
{
    // The fixed seed gives the same contents in every run. Each draw is cut to its low byte, so
    // NUL, CR and LF can occur, and a text conversion of a binary file would show.
    std::mt19937 random(7);
    auto bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        return s;
    };
    struct Case {
        const char* name;
        std::string content;
        bool text;
    };
    // Sizes are 0, 8192 and 5,242,880 bytes for the binary rows. The last row is the one sent in
    // ASCII mode, with CRLF line ends and a two-byte character that must both arrive unchanged.
    const std::vector<Case> cases = {{"empty.bin", "", false},
                                     {"block.bin", bytes(8192), false},
                                     {"big.bin", bytes(5 * 1024 * 1024), false},
                                     {"crlf.csv", "name,a@example.jp\r\n\x88\xA2,b@example.jp\r\n", true}};
    for (const Case& c : cases)
        WriteRaw(peer.File(std::string("d/") + c.name), c.content);
    // One session serves all the rows without a call to Connect, so Download has to connect by
    // itself and change from binary to ASCII mode between files.
    FtpSession session(server);
    for (const Case& c : cases) {
        ASSERT_EQ(session.Download(std::string("d/") + c.name, Local(c.name), c.text), FtpStatus::kOk) << c.name;
        const std::string got = ReadRaw(local.File(c.name));
        EXPECT_EQ(got.size(), c.content.size()) << c.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
        EXPECT_TRUE(got == c.content) << c.name;
    }
    // A file that is not there leaves nothing behind locally.
    EXPECT_EQ(session.Download("d/none.csv", Local("none.csv"), true), FtpStatus::kNotFound);
    EXPECT_TRUE(stdfs::is_empty(local.Path()) || !stdfs::exists(local.File("none.csv")));
    // Counts names containing ".part" after four good downloads and a failed one; neither outcome
    // may leave such a file.
    std::size_t files = 0;
    for (const auto& e : stdfs::directory_iterator(local.Path()))
        files += e.path().filename().string().find(".part") != std::string::npos;
    EXPECT_EQ(files, 0u);
}

TEST_F(FtpSessionTest, UploadDeleteAndFolderCommands)
{
    // The length 5 is needed because the literal starts with NUL and would otherwise give an empty
    // string. The CR LF inside would show a line-end conversion.
    WriteRaw(local.File("up.bin"), std::string("\x00\x01\r\n\xFF", 5));
    FtpSession session(server);
    ASSERT_EQ(session.MakeFolder("new"), FtpStatus::kOk);
    ASSERT_EQ(session.Upload(Local("up.bin"), "new/up.bin", false), FtpStatus::kOk);
    EXPECT_EQ(ReadRaw(peer.File("new/up.bin")), std::string("\x00\x01\r\n\xFF", 5));

    // A folder that is not empty stays.
    EXPECT_EQ(session.RemoveFolder("new"), FtpStatus::kNotFound);
    // RemoveFolder answers kNotFound for a full folder as well as for a missing one, so the peer's
    // disk is what shows that the file survived.
    EXPECT_TRUE(stdfs::exists(peer.File("new/up.bin")));
    // The file has to go before the folder can. A leading slash and none reach the same place,
    // since the upload went to "new/up.bin".
    EXPECT_EQ(session.DeleteFile("/new/up.bin"), FtpStatus::kOk);
    EXPECT_EQ(session.RemoveFolder("new"), FtpStatus::kOk);
    EXPECT_FALSE(stdfs::exists(peer.File("new")));
    EXPECT_EQ(session.DeleteFile("gone.csv"), FtpStatus::kNotFound);
    // A name with a line break never becomes a second command.
    EXPECT_EQ(session.DeleteFile("x\r\nRMD /"), FtpStatus::kNotFound);
    EXPECT_EQ(session.Upload(Local("missing.bin"), "m.bin", false), FtpStatus::kLocalFile);
}

TEST_F(FtpSessionTest, WrongPasswordDeadServerStallAndStop)
{
    // A copy, because the sessions further down still need the right password in the fixture's
    // settings.
    FtpServer wrong = server;
    wrong.password = "nope";
    FtpSession denied(wrong);
    EXPECT_EQ(denied.Connect(), FtpStatus::kLoginDenied);
    // The refused session is used again: a new password is enough, without building another
    // object.
    denied.SetPassword(FtpPeer::kPassword);
    EXPECT_EQ(denied.Connect(), FtpStatus::kOk);

    // Set before connecting while the peer is still up, so kStopped can come only from the flag.
    // The session gets its address, and being declared first it outlives the session.
    std::atomic<bool> stop{true};
    FtpSession stopped(server);
    stopped.SetStopFlag(&stop);
    EXPECT_EQ(stopped.Connect(), FtpStatus::kStopped);

    // Everything that needs a live server stands above this line. The settings keep the old port,
    // where the peer no longer listens.
    peer.Stop();
    FtpSession dead(server);
    EXPECT_EQ(dead.Connect(), FtpStatus::kConnectFailed);

    // A server that takes the connection and never greets.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept: the kernel completes the connection from the backlog, so the
    // client connects and then waits for a greeting in vain.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    // The port was left 0 in the bind, which lets the kernel choose a free one; it is read back
    // here.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    FtpServer mute = server;
    mute.port = ntohs(addr.sin_port);
    FtpSession stalled(mute);
    // Short limits keep the wait for the greeting brief. Running out of time before it counts as
    // kConnectFailed, just like a refused connection.
    stalled.SetTimeouts(2, 2);
    EXPECT_EQ(stalled.Connect(), FtpStatus::kConnectFailed);
    close(listener);
}

} // namespace
} // namespace brl
