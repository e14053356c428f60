// Remote lists over FTP against a real pyftpdlib server: list paths, the password prompt after
// a refused login, CFolderFind's copies and its clean-up, and the download of a remote list.
#include "addrlist/ftp_remote.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace brl {
namespace {

namespace stdfs = std::filesystem;
using test::FtpPeer;

// Tries the path helpers on plain strings, then runs connecting, searching and downloading against
// a server started anew for each fixture test. Put lays files straight into the server's folder,
// and the local copies are compared with those bytes. The code under test gets its settings,
// password answers and the place to report a working password through the callbacks in access,
// which work on the fixture's members; a test steers a connect by changing settings or queueing
// answers before the call.
void Put(const std::string& utf8Path, const std::string& bytes)
{
    stdfs::create_directories(stdfs::path(utf8Path).parent_path());
    std::ofstream(utf8Path, std::ios::binary) << bytes;
}

TEST(FtpListPathTest, SeparatorsTransferTypesAndListPaths)
{
    struct Sep {
        std::string in, out;
    };
    // In Shift-JIS the byte 5C can be the second half of a character: 95 5C stays whole, and only
    // the backslash after x becomes a slash. B1 is a one-byte katakana, so the 5C after it is a
    // separator.
    for (const Sep& c : {Sep{"ftp://lists\\*.vcf", "ftp://lists/*.vcf"}, Sep{"a\\b\\c", "a/b/c"},
                         Sep{"\x95\\x\\y", "\x95\\x/y"}, Sep{"資料\\2026"_sj, "資料/2026"_sj},
                         Sep{"\xB1\\x", "\xB1/x"}}) {
        std::string s = c.in;
        ToFtpPathSeparators(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // Every character whose second byte is an ASCII sign or letter stays whole, before a
    // separator and after one.
    for (const std::string& ch : test::SjisCharsWithAsciiTrail()) {
        std::string s = ch + "\\" + ch + "\\x";
        ToFtpPathSeparators(s);
        EXPECT_EQ(s, ch + "/" + ch + "/x") << testing::PrintToString(ch);
    }
    for (const char* text : {"a.csv", "A.CSV", "b.eml", "x.contact", "y.Html", "z.cpp", "w.inf", "v.h"})
        EXPECT_TRUE(IsTextTransferFile(text)) << text;
    // The whole extension of the file name counts: csvx is not csv, and the dot in "dir.csv/file"
    // belongs to the folder.
    for (const char* binary : {"a.cer", "noext", "a.csvx", "dir.csv/file", "a.xls"})
        EXPECT_FALSE(IsTextTransferFile(binary)) << binary;

    struct ListPath {
        const char* folder;
        const char* name;
        const char* path;
    };
    for (const ListPath& c : {ListPath{"lists", "a.csv", "ftp://lists/a.csv"},
                              ListPath{"/lists", "a.csv", "ftp://lists/a.csv"}, ListPath{"", "a.csv", "ftp://a.csv"},
                              ListPath{"a/b", "c.csv", "ftp://a/b/c.csv"}}) {
        EXPECT_EQ(MakeFtpListPath(c.folder, c.name), c.path);
        std::string folder, name;
        SplitFtpListPath(c.path, folder, name);
        EXPECT_EQ(name, c.name) << c.path;
        // A leading slash does not survive the round trip: "/lists" comes back as "lists".
        EXPECT_EQ(folder, std::string(c.folder).substr(c.folder[0] == '/' ? 1 : 0)) << c.path;
    }
    EXPECT_EQ(FtpParentFolder("a/b"), "a");
    EXPECT_EQ(FtpParentFolder("/a"), "");
    EXPECT_EQ(FtpParentFolder("a/b/"), "a");
    EXPECT_EQ(FtpParentFolder(""), "");
}

class FtpRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        settings.host = "ftp://" + peer.Host();
        settings.account = FtpPeer::kUser;
        settings.password = FtpPeer::kPassword;
        // Copies the settings at the time of the call, so a test can change them between two
        // connects.
        access.settings = [this] { return settings; };
        // With no answer queued it returns a default one, which counts as giving up, so a prompt
        // the test did not plan for cannot go on forever.
        access.askPassword = [this](const std::string& host) {
            asked.push_back(host);
            FtpPasswordAnswer a;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            return a;
        };
        access.keepPassword = [this](const std::string& password, bool save) {
            kept = password;
            keptSaved = save;
        };
    }

    static FtpPasswordAnswer Answer(const std::string& password, bool save = false)
    {
        return FtpPasswordAnswer{true, password, save};
    }

    FtpPeer peer;
    test::ScratchDir local;
    FtpRemoteSettings settings;
    FtpRemoteAccess access;
    std::vector<std::string> asked;
    std::deque<FtpPasswordAnswer> answers;
    std::string kept;
    bool keptSaved = false;
};

TEST_F(FtpRemoteTest, ARefusedLoginAsksUntilAPasswordWorksOrTheUserGivesUp)
{
    settings.password = "wrong";
    // OK with an empty password asks again; a wrong one too; then the right one is kept.
    answers = {Answer(""), Answer("still-wrong"), Answer(FtpPeer::kPassword, true)};
    std::unique_ptr<FtpSession> session;
    std::string url;
    ASSERT_EQ(ConnectRemote(access, session, url), FtpConnectResult::kOk);
    // The refused stored password brings the first question; the empty and the wrong answer bring
    // the other two.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "127.0.0.1");
    EXPECT_EQ(kept, FtpPeer::kPassword);
    EXPECT_TRUE(keptSaved);
    EXPECT_EQ(url.find(FtpPeer::kPassword), std::string::npos);

    asked.clear();
    // The fixture's keepPassword only records what it is given, so settings still holds the wrong
    // password and this connect is refused again.
    answers = {FtpPasswordAnswer{}};
    EXPECT_EQ(ConnectRemote(access, session, url), FtpConnectResult::kFailed);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(session, nullptr);

    struct HostCase {
        const char* host;
        FtpConnectResult result;
    };
    for (const HostCase& c : {HostCase{"http://127.0.0.1", FtpConnectResult::kNotFtp},
                              HostCase{"ftp://bad host", FtpConnectResult::kInvalidUrl}}) {
        settings.host = c.host;
        EXPECT_EQ(ConnectRemote(access, session, url), c.result) << c.host;
    }
    // A server that is gone is not a password question.
    settings.host = peer.Host();
    // The password is right again, so the failure can come only from the stopped server.
    settings.password = FtpPeer::kPassword;
    peer.Stop();
    asked.clear();
    EXPECT_EQ(ConnectRemote(access, session, url), FtpConnectResult::kFailed);
    EXPECT_TRUE(asked.empty());
}

TEST_F(FtpRemoteTest, FolderFindHandsOutLocalCopiesAndCleansUpOnlyItsOwn)
{
    Put(peer.File("cards/a.vcf"), "BEGIN:VCARD\r\nEND:VCARD\r\n");
    Put(peer.File("cards/b.vcf"), "B\r\n");
    Put(peer.File("cards/note.txt"), "no");
    // Fits *.vcf but is not handed out: the search below counts 2 files, a.vcf and b.vcf.
    Put(peer.File("cards/x\\y.vcf"), "unsafe name");
    Put(peer.File("other/a.vcf"), "other a\r\n");
    const std::string temp = Utf8ToCp932(local.Path());
    Put(local.File("foreign.txt"), "not the finder's");

    std::string copyFolder;
    {
        CFolderFind finder(access, temp);
        finder.FtpMode = 1;
        // Written with backslashes as for a local folder.
        ASSERT_EQ(finder.FindFile("ftp://cards\\*.vcf"), 2);
        std::vector<std::string> names, contents;
        bool more = true;
        // FindNextFile steps to a file and tells whether another one follows, so the last file
        // comes with false and must still be handled: a.vcf comes with true, b.vcf with false.
        while (more) {
            more = finder.FindNextFile();
            names.push_back(finder.GetFileName());
            const std::string copy = finder.GetLocalFilePath();
            ASSERT_FALSE(copy.empty());
            contents.push_back(test::ReadFileBytes(Cp932ToUtf8(copy)));
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a.vcf", "b.vcf"}));
        EXPECT_EQ(contents, (std::vector<std::string>{"BEGIN:VCARD\r\nEND:VCARD\r\n", "B\r\n"}));

        // The same name from another search gets a copy of its own.
        ASSERT_EQ(finder.FindFile("ftp://other/*.vcf"), 1);
        finder.FindNextFile();
        const std::string second = finder.GetLocalFilePath();
        // The copy from cards already holds the name a.vcf, so this one gets a 0 before the
        // extension.
        EXPECT_EQ(second.substr(second.rfind('/') + 1), "a0.vcf");
        EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(second)), "other a\r\n");
        // Taken while the finder lives; its end at the close of this block removes the folder.
        copyFolder = Cp932ToUtf8(finder.TempFolder());
        EXPECT_TRUE(stdfs::exists(copyFolder));
    }
    EXPECT_FALSE(stdfs::exists(copyFolder));
    EXPECT_TRUE(stdfs::exists(local.File("foreign.txt")));

    // A server that cannot be reached.
    settings.host = "127.0.0.1:1";
    CFolderFind dead(access, temp);
    dead.FtpMode = 1;
    EXPECT_EQ(dead.FindFile("ftp://cards/*.vcf"), -1);
}

// Two lists loading at once each run a finder: one that ends takes only its own copies along,
// and a copy of a name the other fetched is still the file of its own folder.
TEST_F(FtpRemoteTest, FindersSideBySideKeepTheirOwnCopies)
{
    Put(peer.File("cards/a.vcf"), "cards a\r\n");
    Put(peer.File("other/a.vcf"), "other a\r\n");
    const std::string temp = Utf8ToCp932(local.Path());
    const auto copyOf = [&](CFolderFind& finder, const char* pattern) {
        finder.FtpMode = 1;
        // ASSERT_EQ would not compile here, as it returns nothing and the lambda returns a string.
        EXPECT_EQ(finder.FindFile(pattern), 1) << pattern;
        finder.FindNextFile();
        return finder.GetLocalFilePath();
    };
    // Outlives the finder in the block below. Both use the same temp folder and fetch a file named
    // a.vcf, so a shared copy would be overwritten or removed.
    CFolderFind staying(access, temp);
    const std::string kept = copyOf(staying, "ftp://other/*.vcf");
    {
        CFolderFind ending(access, temp);
        EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(copyOf(ending, "ftp://cards/*.vcf"))), "cards a\r\n");
    }
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(kept)), "other a\r\n");
}

TEST_F(FtpRemoteTest, RemoteListDownloadIsWholeOrNothing)
{
    // IsTextTransferFile counts .csv as text, yet the copy has to match byte for byte, with its CR
    // LF line ends and the Shift-JIS character 88 A2.
    const std::string csv = "name,a@example.jp\r\n\x88\xA2,b@example.jp\r\n";
    Put(peer.File("lists/a.csv"), csv);
    Put(peer.File("top.csv"), "t,t@example.jp\r\n");
    const std::string target = Utf8ToCp932(local.File("copy.csv"));
    ASSERT_TRUE(DownloadFtpListFile(access, "ftp://lists/a.csv", target));
    EXPECT_EQ(test::ReadFileBytes(local.File("copy.csv")), csv);
    // Covers an upper-case scheme and a file in the top folder. The target already holds 36 bytes
    // and the new list has 16, so a rest of the old one would show.
    ASSERT_TRUE(DownloadFtpListFile(access, "FTP://top.csv", target));
    EXPECT_EQ(test::ReadFileBytes(local.File("copy.csv")), "t,t@example.jp\r\n");

    // A missing file, a missing folder and a name that is a folder: none may leave even an empty
    // target.
    for (const char* missing : {"ftp://lists/none.csv", "ftp://nofolder/a.csv", "ftp://lists/.."}) {
        const std::string other = Utf8ToCp932(local.File("other.csv"));
        EXPECT_FALSE(DownloadFtpListFile(access, missing, other)) << missing;
        EXPECT_FALSE(stdfs::exists(local.File("other.csv"))) << missing;
    }
    // Counts whatever lies beside copy.csv, such as a partial file of a failed download.
    std::size_t leftovers = 0;
    for (const auto& e : stdfs::directory_iterator(local.Path()))
        leftovers += e.path().filename() != "copy.csv";
    EXPECT_EQ(leftovers, 0u);
}

} // namespace
} // namespace brl
