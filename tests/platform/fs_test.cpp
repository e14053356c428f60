// File-system layer: CP932 names on a UTF-8 disk, atomic writes, case-insensitive opening,
// the .hidden list, guarded removal.
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/held_folder.h"

#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brl {
namespace {

namespace stdfs = std::filesystem;

class FsTest : public ::testing::Test {
protected:
    // CP932 path under the test's own folder.
    std::string P(std::string_view rel) const { return JoinPath(Utf8ToCp932(home.Root()), rel); }
    // UTF-8 path of the same, for checking the disk independently of the layer.
    std::string U(std::string_view rel) const { return Cp932ToUtf8(P(rel)); }

    // Every entry actually on disk in a folder (UTF-8), temporary files and .hidden included.
    std::set<std::string> RawEntries(std::string_view rel) const
    {
        std::set<std::string> out;
        for (const auto& e : stdfs::directory_iterator(U(rel)))
            out.insert(e.path().filename().string());
        return out;
    }

    unsigned Mode(std::string_view rel) const
    {
        struct stat st {};
        ::stat(U(rel).c_str(), &st);
        return st.st_mode & 07777;
    }

    void TearDown() override { SetWriteFaultHook(nullptr); }

    test::TempHome home;
};

TEST_F(FsTest, JapaneseNamesAreUtf8OnDiskAndCp932InsideTheProgram)
{
    // ソ and 表 end in the byte '\', ア in 'A': none of them may be taken apart.
    const std::string folder = P("送信済み"_sj);
    const std::string file = JoinPath(folder, "ソフト表ア.txt"_sj);
    ASSERT_TRUE(CreateDirectories(folder));
    ASSERT_TRUE(WriteFileAtomic(file, "本文"_sj));

    EXPECT_EQ(test::ReadFileBytes(home.Root() + "/送信済み/ソフト表ア.txt"), "本文"_sj);

    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    EXPECT_EQ(names, std::vector<std::string>{"ソフト表ア.txt"_sj});

    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, "本文"_sj);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder));
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_EQ(GetFileSize(file), 4);
}

// A name joined to a folder names something inside it, whatever its bytes: a lead byte that
// ends the path is a character of its own there, not dropped into ".." or the folder itself.
TEST_F(FsTest, ALoneLeadByteAtTheEndNeverNamesTheFolderOrItsParent)
{
    const std::string store = P("store");
    ASSERT_TRUE(CreateDirectories(store));
    ASSERT_TRUE(WriteFileAtomic(JoinPath(store, "mail.eml"), "x"));
    for (const std::string name : {"\x81", ".\x81", "..\x81", "mail.eml\x81"}) {
        const std::string path = JoinPath(store, name);
        EXPECT_FALSE(IsDirectory(path)) << name;
        EXPECT_FALSE(FileExists(path)) << name;
        EXPECT_EQ(ToSystemPath(path), U("store") + "/" + Cp932ToUtf8(name.substr(0, name.size() - 1)) + "\uFFFD")
            << name;
        // A rename to such a name leaves the folder where it is.
        EXPECT_FALSE(RenameFileNoReplace(path, P("moved"))) << name;
    }
    EXPECT_TRUE(IsDirectory(store));
    EXPECT_TRUE(FileExists(JoinPath(store, "mail.eml")));
}

// Only regular files are files to the program: a pipe among the mails is neither taken for one
// nor copied nor read (its open would wait for a writer for ever), whatever reads it.
TEST_F(FsTest, APipeIsNoFileAndIsNotCopiedNorRead)
{
    ASSERT_EQ(::mkfifo(U("pipe.eml").c_str(), 0600), 0);
    EXPECT_FALSE(FileExists(P("pipe.eml")));
    EXPECT_TRUE(PathExists(P("pipe.eml")));
    EXPECT_FALSE(CopyFile(P("pipe.eml"), P("copy.eml"), false));
    EXPECT_FALSE(PathExists(P("copy.eml")));

    const struct {
        const char* name;
        std::function<bool()> read;
    } readers[] = {
        {"whole", [&] { std::string out; return ReadWholeFile(P("pipe.eml"), out); }},
        {"whole as opened", [&] { std::string out; return ReadWholeFileAsOpened(P("pipe.eml"), out); }},
        {"in pieces", [&] { return ReadFilePieces(P("pipe.eml"), 16, [](auto, auto, bool) { return std::size_t{0}; }); }},
        {"a range", [&] { std::string out; return ReadFileRange(P("pipe.eml"), 0, 16, out); }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        auto reading = std::async(std::launch::async, [&] { return std::make_pair(r.read(), errno); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer lets the waiting open go.
            ::close(::open(U("pipe.eml").c_str(), O_WRONLY | O_NONBLOCK));
            reading.wait();
            ADD_FAILURE() << "the read waited for a writer";
            continue;
        }
        const auto [read, err] = reading.get();
        EXPECT_FALSE(read);
        EXPECT_EQ(err, ENODEV);
    }
}

TEST_F(FsTest, ReadWholeFileOfEmptyAndMissingFiles)
{
    test::WriteFileBytes(U("empty.txt"), "");
    std::string big(3 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4093)
        big[i] = static_cast<char>(i);
    test::WriteFileBytes(U("big.eml"), big);
    ASSERT_TRUE(CreateDirectories(P("folder.eml")));
    for (auto read : {&ReadWholeFile, &ReadWholeFileAsOpened}) {
        std::string out = "stale";
        EXPECT_TRUE(read(P("empty.txt"), out));
        EXPECT_EQ(out, "");
        EXPECT_TRUE(read(P("BIG.eml"), out));   // the name as asked, in another case
        EXPECT_TRUE(out == big);
        EXPECT_FALSE(read(P("missing.txt"), out));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(read(P("folder.eml"), out));
    }
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(GetFileSize(P("missing.txt")), -1);
    EXPECT_EQ(GetModifiedTime(P("missing.txt")), -1);
    EXPECT_EQ(GetCreationTime(P("missing.txt")), -1);
}

// A reader of many files holds the folder of the last one: each file read through it gives the
// bytes its path names, whichever folder it is in, a name of another case is found as a path is,
// and a folder removed and made anew is read anew.
TEST_F(FsTest, FilesReadThroughAHeldFolderAreTheFilesTheirPathsName)
{
    const std::string hyou = "表示"_sj;   // 95 5C: a second byte '\\'
    const std::string po = "ポスト"_sj;    // 83 7C: a second byte '|'
    ASSERT_TRUE(CreateDirectories(P(hyou)));
    ASSERT_TRUE(CreateDirectories(P(po + "/" + hyou)));
    ASSERT_TRUE(CreateDirectories(P("box/sub.eml")));
    test::WriteFileBytes(U(hyou + "/a.eml"), "a in hyou");
    test::WriteFileBytes(U(hyou + "/" + po + ".eml"), "po in hyou");
    test::WriteFileBytes(U(po + "/" + hyou + "/a.eml"), "a in po/hyou");
    test::WriteFileBytes(U("box/Mixed.eml"), "mixed");
    test::WriteFileBytes(U("top.eml"), "top");
    ASSERT_EQ(::mkfifo(U("box/pipe.eml").c_str(), 0600), 0);

    HeldFolder folder;
    const struct {
        std::string path;
        bool read;
        std::string bytes;   // or the errno of a failed read
        int err;
    } reads[] = {
        {P(hyou + "/a.eml"), true, "a in hyou", 0},
        {P(hyou + "/" + po + ".eml"), true, "po in hyou", 0},
        {P(po + "/" + hyou + "/a.eml"), true, "a in po/hyou", 0},
        {P(hyou + "/a.eml"), true, "a in hyou", 0},
        {P("box/MIXED.EML"), true, "mixed", 0},
        {P("box/missing.eml"), false, "", ENOENT},
        {P("box/pipe.eml"), false, "", ENODEV},
        {P("box/sub.eml"), false, "", EISDIR},
        {P("top.eml"), true, "top", 0},
        {P("gone/a.eml"), false, "", ENOENT},
        {P("box/Mixed.eml"), true, "mixed", 0},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(Cp932ToUtf8(r.path));
        std::string out = "stale";
        const bool read = ReadWholeFileAsOpened(r.path, out, {}, folder);
        const int err = errno;
        EXPECT_EQ(read, r.read);
        EXPECT_EQ(out, r.bytes);
        if (!r.read) {
            EXPECT_EQ(err, r.err);
        }
    }

    // The held folder removed and made anew: its new file is read.
    std::string out;
    ASSERT_TRUE(ReadWholeFileAsOpened(P(hyou + "/a.eml"), out, {}, folder));
    stdfs::remove_all(U(hyou));
    ASSERT_TRUE(CreateDirectories(P(hyou)));
    test::WriteFileBytes(U(hyou + "/a.eml"), "a in the new hyou");
    EXPECT_TRUE(ReadWholeFileAsOpened(P(hyou + "/a.eml"), out, {}, folder));
    EXPECT_EQ(out, "a in the new hyou");
}

TEST_F(FsTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const std::string file = P("Inifile.txt");
    for (WriteStep failAt : {WriteStep::Open, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(failAt));
        test::WriteFileBytes(U("Inifile.txt"), "old\r\n");
        SetWriteFaultHook([failAt](WriteStep step, const std::string&) { return step != failAt; });
        EXPECT_FALSE(WriteFileAtomic(file, std::string(100000, 'x')));
        EXPECT_EQ(errno, EIO);
        SetWriteFaultHook(nullptr);
        EXPECT_EQ(test::ReadFileBytes(U("Inifile.txt")), "old\r\n");
        EXPECT_EQ(RawEntries(""), (std::set<std::string>{"Inifile.txt", "config", "data", "runtime"}));
    }
    ASSERT_TRUE(WriteFileAtomic(file, "new\r\n"));
    EXPECT_EQ(test::ReadFileBytes(U("Inifile.txt")), "new\r\n");
}

// The two halves of an atomic write: the old file stays until the commit, and every failure
// leaves either the old file or the new one in place and no temporary file.
TEST_F(FsTest, AStagedFileReplacesTheOldOneOnlyWhenCommitted)
{
    const std::string file = P("send.txt");
    const std::set<std::string> entries{"send.txt", "config", "data", "runtime"};
    struct Case {
        const char* what;
        WriteStep failAt;   // SyncFolder with `commit` false: nothing fails
        bool commit;
        bool staged;        // Write succeeds
        bool renamed;       // the new file is in place afterwards
    } cases[] = {
        {"open fails", WriteStep::Open, true, false, false},
        {"write fails", WriteStep::Write, true, false, false},
        {"sync fails", WriteStep::Sync, true, false, false},
        {"dropped without a commit", WriteStep::SyncFolder, false, true, false},
        {"rename fails", WriteStep::Rename, true, true, false},
        // The new file is in place, perhaps not yet on the disk: the commit says it failed.
        {"folder flush fails", WriteStep::SyncFolder, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFileBytes(U("send.txt"), "old\r\n");
        SetWriteFaultHook([&c](WriteStep step, const std::string&) { return !c.commit || step != c.failAt; });
        {
            StagedFile staged;
            ASSERT_EQ(staged.Write(file, "new\r\n"), c.staged);
            EXPECT_EQ(test::ReadFileBytes(U("send.txt")), "old\r\n");
            if (!c.staged) {
                EXPECT_EQ(errno, EIO);
                EXPECT_EQ(RawEntries(""), entries);
            }
            if (c.staged && c.commit) {
                EXPECT_FALSE(staged.Commit());
                EXPECT_EQ(errno, EIO);
                EXPECT_EQ(staged.Renamed(), c.renamed);
            }
        }
        EXPECT_EQ(test::ReadFileBytes(U("send.txt")), c.renamed ? "new\r\n" : "old\r\n");
        EXPECT_EQ(RawEntries(""), entries);
    }
    SetWriteFaultHook(nullptr);
    StagedFile staged;
    ASSERT_TRUE(staged.Write(file, "new\r\n"));
    EXPECT_TRUE(staged.Commit());
    EXPECT_TRUE(staged.Renamed());
    EXPECT_EQ(test::ReadFileBytes(U("send.txt")), "new\r\n");
    EXPECT_EQ(RawEntries(""), entries);
}

// A process that saves `path` and stops when the save reaches its rename: it says so on
// `reached`, then dies by SIGKILL (`release` < 0) or waits for a byte on `release` and
// finishes the save.
pid_t SaveInChild(const std::string& path, int reached, int release)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    SetWriteFaultHook([reached, release](WriteStep step, const std::string&) {
        if (step == WriteStep::Rename) {
            char c = 1;
            (void)!::write(reached, &c, 1);
            if (release < 0)
                ::raise(SIGKILL);
            (void)!::read(release, &c, 1);
        }
        return true;
    });
    ::_exit(WriteFileAtomic(path, std::string(100000, 'x')) ? 0 : 1);
}

// The temporary files of killed saves go at the next save into their folder and at start (a
// whole tree); a save still running keeps its file, and so do other programs' scratch files.
TEST_F(FsTest, TemporaryFilesOfKilledSavesAreRemovedButNeverOneStillBeingWritten)
{
    ASSERT_TRUE(CreateDirectories(P("d/sub/deep")));
    auto temps = [&](std::string_view rel) {
        std::set<std::string> out;
        for (const std::string& n : RawEntries(rel))
            if (n.starts_with(".~brl-"))
                out.insert(n);
        return out;
    };
    int reached[2];
    int release[2];
    ASSERT_EQ(::pipe(reached), 0);
    ASSERT_EQ(::pipe(release), 0);
    char c;
    // Two saves killed before their rename, one in a folder below.
    for (const char* file : {"d/list.csv", "d/sub/deep/Ini.txt"}) {
        const pid_t killed = SaveInChild(P(file), reached[1], -1);
        ASSERT_EQ(::read(reached[0], &c, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(killed, &status, 0), killed);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(temps("d").size(), 1u);
    ASSERT_EQ(temps("d/sub/deep").size(), 1u);
    const std::set<std::string> killedInD = temps("d");
    // One save still running.
    pid_t running = SaveInChild(P("d/body.txt"), reached[1], release[0]);
    // A failed assertion must not leave the child waiting for ever.
    const std::unique_ptr<pid_t, void (*)(pid_t*)> reap(&running, [](pid_t* pid) {
        if (*pid > 0) {
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
        }
    });
    ASSERT_EQ(::read(reached[0], &c, 1), 1);
    const std::set<std::string> runningTemp = [&] {
        std::set<std::string> t = temps("d");
        for (const std::string& n : killedInD)
            t.erase(n);
        return t;
    }();
    ASSERT_EQ(runningTemp.size(), 1u);
    // Leftovers of an older version name no process: gone once old. Scratch files of other
    // shapes are not saves'.
    const std::string oldLegacy = ".~brl-Ab12Cd", newLegacy = ".~brl-Zz99Yy";
    const std::set<std::string> scratch = {".~brl-csvAb12Cd", ".~brl-new-Ab12Cd.tmp", ".~brl-probeAb12Cd"};
    for (const std::string& n : std::set<std::string>{oldLegacy, newLegacy})
        test::WriteFileBytes(U("d/") + n, "old save");
    for (const std::string& n : scratch) {
        test::WriteFileBytes(U("d/") + n, "scratch");
        ASSERT_TRUE(SetModifiedTime(P("d/") + n, std::time(nullptr) - 3600));
    }
    ASSERT_TRUE(SetModifiedTime(P("d/") + oldLegacy, std::time(nullptr) - 3600));

    // The first save of this process into d.
    ASSERT_TRUE(WriteFileAtomic(P("d/other.txt"), "x"));
    std::set<std::string> expected = scratch;
    expected.insert(newLegacy);
    expected.insert(runningTemp.begin(), runningTemp.end());
    EXPECT_EQ(temps("d"), expected);
    EXPECT_EQ(temps("d/sub/deep").size(), 1u);

    // The running save ends well.
    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    running = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::ReadFileBytes(U("d/body.txt")), std::string(100000, 'x'));
    for (int fd : {reached[0], reached[1], release[0], release[1]})
        ::close(fd);

    // The start walks the whole tree.
    RemoveStaleSaveFiles(P(""), true);
    EXPECT_TRUE(temps("d/sub/deep").empty());
    for (const std::string& n : runningTemp)
        expected.erase(n);
    EXPECT_EQ(temps("d"), expected);
}

TEST_F(FsTest, AtomicWriteIntoAFolderThatCannotBeWrittenFails)
{
    // A missing folder stands for any folder the write cannot create its temporary file in
    // (the tests may run as root, who can write into read-only folders).
    EXPECT_FALSE(WriteFileAtomic(P("no-such-folder/a.txt"), "x"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FsTest, ReadOnlyFilesAreNeitherReplacedNorRemoved)
{
    const std::string file = P("list.txt");
    ASSERT_TRUE(WriteFileAtomic(file, "keep"));
    ASSERT_TRUE(SetReadOnly(file, true));
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_EQ(Mode("list.txt") & 0222, 0u);

    EXPECT_FALSE(WriteFileAtomic(file, "lost"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(RemoveFile(file));
    EXPECT_FALSE(AppendToFile(file, "lost"));
    ASSERT_TRUE(WriteFileAtomic(P("other.txt"), "other"));
    EXPECT_FALSE(CopyFile(P("other.txt"), file));
    EXPECT_EQ(test::ReadFileBytes(U("list.txt")), "keep");

    ASSERT_TRUE(SetReadOnly(file, false));
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_TRUE(WriteFileAtomic(file, "changed"));
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(FileExists(file));
}

TEST_F(FsTest, AtomicWriteModes)
{
    ASSERT_TRUE(WriteFileAtomic(P("pw.txt"), "secret", 0600));
    EXPECT_EQ(Mode("pw.txt"), 0600u);
    // Rewriting with the default mode must not open a password file to others.
    ASSERT_TRUE(WriteFileAtomic(P("pw.txt"), "secret2"));
    EXPECT_EQ(Mode("pw.txt"), 0600u);
    ASSERT_TRUE(WriteFileAtomic(P("plain.txt"), "x"));
    EXPECT_EQ(Mode("plain.txt"), 0644u);
    ASSERT_TRUE(SetFileMode(P("plain.txt"), 0640));
    EXPECT_EQ(Mode("plain.txt"), 0640u);
}

TEST_F(FsTest, AtomicWriteThroughASymbolicLinkReplacesItsTarget)
{
    ASSERT_TRUE(CreateDirectory(P("real")));
    ASSERT_TRUE(WriteFileAtomic(P("real/target.txt"), "old"));
    stdfs::create_symlink(U("real/target.txt"), U("link.txt"));
    ASSERT_TRUE(WriteFileAtomic(P("link.txt"), "new"));
    EXPECT_TRUE(stdfs::is_symlink(U("link.txt")));
    EXPECT_EQ(test::ReadFileBytes(U("real/target.txt")), "new");
}

TEST_F(FsTest, ExistingFilesOpenWithoutRegardToCase)
{
    ASSERT_TRUE(CreateDirectories(P("Mail/Proj")));
    ASSERT_TRUE(WriteFileAtomic(P("Mail/Proj/Inifile.txt"), "ini"));

    const std::string asked = P("mail/PROJ/INIFILE.TXT");
    EXPECT_EQ(ResolveExistingPath(asked), P("Mail/Proj/Inifile.txt"));
    // New names go into the folder that exists under another spelling.
    ASSERT_TRUE(WriteFileAtomic(P("MAIL/PROJ/New.txt"), "new"));
    EXPECT_EQ(test::ReadFileBytes(U("Mail/Proj/New.txt")), "new");
    EXPECT_TRUE(FileExists(asked));
    EXPECT_EQ(GetFileSize(asked), 3);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(asked, bytes));
    EXPECT_EQ(bytes, "ini");
    // A missing file resolves to itself.
    EXPECT_EQ(ResolveExistingPath(P("Mail/none.txt")), P("Mail/none.txt"));

    // Writing through another spelling replaces the one existing file.
    ASSERT_TRUE(WriteFileAtomic(P("MAIL/proj/inifile.TXT"), "ini2"));
    EXPECT_EQ(RawEntries("Mail/Proj"), (std::set<std::string>{"Inifile.txt", "New.txt"}));
    EXPECT_EQ(test::ReadFileBytes(U("Mail/Proj/Inifile.txt")), "ini2");
}

TEST_F(FsTest, CaseFoldingLeavesDoubleByteCharactersAlone)
{
    // ア is 0x83 0x41: its trail byte 'A' must not match 'a'.
    ASSERT_TRUE(WriteFileAtomic(P("ア.txt"_sj), "x"));
    EXPECT_FALSE(FileExists(P("\x83\x61.txt")));
    EXPECT_TRUE(FileExists(P("ア.TXT"_sj)));
}

TEST_F(FsTest, CaseInsensitiveLookupFollowsChangesOfTheFolder)
{
    ASSERT_TRUE(CreateDirectory(P("box")));
    // The first miss indexes the folder.
    EXPECT_FALSE(FileExists(P("box/MAIL.eml")));

    // Changes made by this program are seen at once...
    ASSERT_TRUE(WriteFileAtomic(P("box/Mail.eml"), "1"));
    EXPECT_TRUE(FileExists(P("box/MAIL.eml")));
    ASSERT_TRUE(RenameFile(P("box/mail.EML"), P("box/Other.eml")));
    EXPECT_FALSE(FileExists(P("box/MAIL.eml")));
    EXPECT_TRUE(FileExists(P("box/OTHER.eml")));
    ASSERT_TRUE(RemoveFile(P("box/other.eml")));
    EXPECT_FALSE(FileExists(P("box/OTHER.eml")));

    // ...and so are changes made by others.
    test::WriteFileBytes(U("box/Extern.eml"), "2");
    EXPECT_TRUE(FileExists(P("box/EXTERN.EML")));
    stdfs::remove(U("box/Extern.eml"));
    EXPECT_FALSE(FileExists(P("box/EXTERN.EML")));
}

TEST_F(FsTest, ManyMissingNamesInALargeFolder)
{
    // Looking up missing names while the folder grows must not re-read the folder each time.
    ASSERT_TRUE(CreateDirectory(P("big")));
    for (int i = 0; i < 2000; ++i)
        test::WriteFileBytes(U("big/m" + std::to_string(i) + ".eml"), "");
    for (int i = 0; i < 1000; ++i) {
        std::string name = "big/N" + std::to_string(i) + ".eml";
        ASSERT_FALSE(FileExists(P(name)));
        ASSERT_TRUE(WriteFileAtomic(P(name), "x"));
        ASSERT_TRUE(FileExists(P("big/n" + std::to_string(i) + ".EML")));
    }
}

TEST_F(FsTest, ListDirectoryFiltersAndPatterns)
{
    ASSERT_TRUE(CreateDirectory(P("d")));
    for (const char* n : {"b.TXT", "a.txt", "c.csv", "A_10000000.eml", "noext"})
        test::WriteFileBytes(U("d/") + n, "");
    test::WriteFileBytes(U("d/") + "日本語.txt", "");
    test::WriteFileBytes(U("d/") + "😀.txt", "");          // not representable in CP932
    test::WriteFileBytes(U("d/") + ".~brl-Ab12Cd", "");     // a crashed write's leftover
    ASSERT_TRUE(CreateDirectory(P("d/sub.txt")));
    ASSERT_TRUE(SetHidden(P("d/a.txt"), true));            // creates d/.hidden

    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(P("d"), names, ListFilter::FilesOnly, "*.txt"));
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.TXT", "日本語.txt"_sj}));
    ASSERT_TRUE(ListDirectory(P("d"), names, ListFilter::FoldersOnly));
    EXPECT_EQ(names, std::vector<std::string>{"sub.txt"});
    ASSERT_TRUE(ListDirectory(P("d"), names, ListFilter::All, "*.*"));
    EXPECT_EQ(names, (std::vector<std::string>{"A_10000000.eml", "a.txt", "b.TXT", "c.csv", "noext", "sub.txt",
                                               "日本語.txt"_sj}));
    ASSERT_TRUE(ListDirectory(P("d"), names, ListFilter::FilesOnly, "a_*.EML"));
    EXPECT_EQ(names, std::vector<std::string>{"A_10000000.eml"});
    EXPECT_FALSE(ListDirectory(P("missing"), names));
    EXPECT_TRUE(names.empty());

    // What the listings leave out for its name is counted by the same filter and patterns.
    test::WriteFileBytes(U("d/") + "한.eml", "");
    ASSERT_TRUE(stdfs::create_directory(U("d/") + "한.txt"));
    EXPECT_EQ(CountUnrepresentableNames(P("d"), ListFilter::FilesOnly, {"*.txt"}), 1);
    EXPECT_EQ(CountUnrepresentableNames(P("d"), ListFilter::FilesOnly, {"*.txt", "*.eml"}), 2);
    EXPECT_EQ(CountUnrepresentableNames(P("d"), ListFilter::All, {"*.txt"}), 2);
    EXPECT_EQ(CountUnrepresentableNames(P("d"), ListFilter::FilesOnly, {"*.csv"}), 0);
    EXPECT_EQ(CountUnrepresentableNames(P("missing"), ListFilter::All, {"*"}), 0);
}

TEST(MatchWildcardTest, Table)
{
    struct Case {
        std::string pattern, name;
        bool match;
    };
    const Case cases[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"*", "", true},
        {"", "x", true},
        {"*.*", "noext", true},
        {"A_*.eml", "a_11000000.eml", true},
        {"A_*.eml", "B_11000000.eml", false},
        {"?.txt", "あ.txt"_sj, true},         // a double-byte character is one character
        {"??.txt", "あ.txt"_sj, false},
        {"*ア*"_sj, "xアy"_sj, true},
        {"*a", "ア"_sj, false},                // 0x83 0x41: 'A' as a trail byte is no letter
        {"*A", "ア"_sj, false},
        {"*\\*", "ソ"_sj, false},              // 0x83 0x5C
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(FsTest, HiddenMarksLiveInTheFoldersHiddenFile)
{
    ASSERT_TRUE(CreateDirectory(P("trash")));
    const std::string a = P("trash/削除A.eml"_sj), b = P("trash/b.eml");
    ASSERT_TRUE(WriteFileAtomic(a, "a"));
    ASSERT_TRUE(WriteFileAtomic(b, "b"));

    ASSERT_TRUE(SetHidden(a, true));
    ASSERT_TRUE(SetHidden(b, true));
    EXPECT_TRUE(IsHidden(a));
    // UTF-8, one name per line, as file managers read it.
    EXPECT_EQ(test::ReadFileBytes(U("trash/.hidden")), "b.eml\n削除A.eml\n");
    EXPECT_EQ(ReadHiddenNames(P("trash")), (std::unordered_set<std::string>{"削除A.eml"_sj, "b.eml"}));

    ASSERT_TRUE(SetHidden(P("trash/B.EML"), false));
    EXPECT_FALSE(IsHidden(b));
    EXPECT_TRUE(IsHidden(a));
    ASSERT_TRUE(SetHidden(a, false));
    EXPECT_FALSE(stdfs::exists(U("trash/.hidden")));

    EXPECT_FALSE(SetHidden(P("trash/missing.eml"), true));
    EXPECT_FALSE(IsHidden(P("trash/missing.eml")));

    // A change by a file manager is seen.
    test::WriteFileBytes(U("trash/.hidden"), "b.eml\r\n");
    EXPECT_TRUE(IsHidden(b));
}

TEST_F(FsTest, HiddenMarkMovesWithTheFileAndIsNotInherited)
{
    ASSERT_TRUE(CreateDirectories(P("box/sub")));
    ASSERT_TRUE(WriteFileAtomic(P("box/A_10000000.eml"), "mail"));
    ASSERT_TRUE(SetHidden(P("box/A_10000000.eml"), true));

    ASSERT_TRUE(RenameFile(P("box/A_10000000.eml"), P("box/A_11000000.eml")));
    EXPECT_TRUE(IsHidden(P("box/A_11000000.eml")));
    EXPECT_EQ(test::ReadFileBytes(U("box/.hidden")), "A_11000000.eml\n");

    ASSERT_TRUE(RenameFile(P("box/A_11000000.eml"), P("box/sub/A_11000000.eml")));
    EXPECT_TRUE(IsHidden(P("box/sub/A_11000000.eml")));
    EXPECT_FALSE(stdfs::exists(U("box/.hidden")));

    // A copy keeps the mark, as attributes were copied.
    ASSERT_TRUE(CopyFile(P("box/sub/A_11000000.eml"), P("box/copy.eml")));
    EXPECT_TRUE(IsHidden(P("box/copy.eml")));

    // A file removed while hidden leaves its name listed; a new file of that name must not
    // come out hidden.
    ASSERT_TRUE(RemoveFile(P("box/copy.eml")));
    ASSERT_TRUE(WriteFileAtomic(P("box/copy.eml"), "new"));
    EXPECT_FALSE(IsHidden(P("box/copy.eml")));

    // Replacing a hidden target with a visible file: the target takes the file's state.
    ASSERT_TRUE(WriteFileAtomic(P("box/sub/visible.eml"), "v"));
    ASSERT_TRUE(RenameFile(P("box/sub/visible.eml"), P("box/sub/A_11000000.eml")));
    EXPECT_FALSE(IsHidden(P("box/sub/A_11000000.eml")));
}

TEST_F(FsTest, SetHiddenManyRewritesTheListOnce)
{
    ASSERT_TRUE(CreateDirectory(P("t")));
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("m" + std::to_string(i) + ".eml");
        test::WriteFileBytes(U("t/" + names.back()), "");
    }
    ASSERT_TRUE(SetHiddenMany(P("t"), names, true));
    EXPECT_EQ(ReadHiddenNames(P("t")).size(), 200u);
    names.push_back("missing.eml");
    EXPECT_FALSE(SetHiddenMany(P("t"), names, false));   // reports the missing one...
    EXPECT_TRUE(ReadHiddenNames(P("t")).empty());        // ...and still unmarks the others
}

TEST_F(FsTest, RenameAndCopyWithAndWithoutReplacing)
{
    ASSERT_TRUE(WriteFileAtomic(P("a.txt"), "A"));
    ASSERT_TRUE(WriteFileAtomic(P("b.txt"), "B"));

    EXPECT_FALSE(RenameFileNoReplace(P("a.txt"), P("B.TXT")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(CopyFile(P("a.txt"), P("b.txt"), false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(test::ReadFileBytes(U("a.txt")), "A");
    EXPECT_EQ(test::ReadFileBytes(U("b.txt")), "B");

    ASSERT_TRUE(CopyFile(P("a.txt"), P("b.txt")));
    EXPECT_EQ(test::ReadFileBytes(U("b.txt")), "A");
    ASSERT_TRUE(RenameFileNoReplace(P("a.txt"), P("c.txt")));
    EXPECT_FALSE(FileExists(P("a.txt")));
    ASSERT_TRUE(RenameFile(P("c.txt"), P("b.txt")));
    EXPECT_EQ(test::ReadFileBytes(U("b.txt")), "A");
    EXPECT_FALSE(RenameFile(P("missing.txt"), P("x.txt")));
    EXPECT_EQ(errno, ENOENT);

    // A rename that only changes the spelling.
    ASSERT_TRUE(RenameFile(P("b.txt"), P("B.txt")));
    EXPECT_EQ(RawEntries(""), (std::set<std::string>{"B.txt", "config", "data", "runtime"}));
}

TEST_F(FsTest, MoveAcrossFileSystems)
{
    struct stat shm {}, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home.Root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    std::string other;
    ASSERT_TRUE(CreateUniqueFile("/dev/shm", "brl-move-", ".eml", other));
    ASSERT_TRUE(WriteFileAtomic(other, "moved", 0600));
    ASSERT_TRUE(SetModifiedTime(other, 1000000000));
    ASSERT_TRUE(RenameFileNoReplace(other, P("in.eml")));
    EXPECT_FALSE(stdfs::exists(other));
    EXPECT_EQ(test::ReadFileBytes(U("in.eml")), "moved");
    EXPECT_EQ(Mode("in.eml"), 0600u);
    EXPECT_EQ(GetModifiedTime(P("in.eml")), 1000000000);
}

TEST_F(FsTest, CopyKeepsModeAndModifiedTime)
{
    ASSERT_TRUE(WriteFileAtomic(P("src.txt"), "data", 0600));
    ASSERT_TRUE(SetModifiedTime(P("src.txt"), 1000000000));
    ASSERT_TRUE(CopyFile(P("src.txt"), P("dst.txt")));
    EXPECT_EQ(Mode("dst.txt"), 0600u);
    EXPECT_EQ(GetModifiedTime(P("dst.txt")), 1000000000);
    EXPECT_EQ(test::ReadFileBytes(U("dst.txt")), "data");

    SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Sync; });
    EXPECT_FALSE(CopyFile(P("src.txt"), P("dst2.txt")));
    SetWriteFaultHook(nullptr);
    EXPECT_FALSE(stdfs::exists(U("dst2.txt")));
}

TEST_F(FsTest, Times)
{
    ASSERT_TRUE(WriteFileAtomic(P("t.txt"), "x"));
    std::int64_t created = GetCreationTime(P("t.txt"));
    EXPECT_GT(created, 1600000000);
    ASSERT_TRUE(SetModifiedTime(P("T.TXT"), 1234567890));
    EXPECT_EQ(GetModifiedTime(P("t.txt")), 1234567890);
    // The creation time is not the write time that was just set.
    EXPECT_EQ(GetCreationTime(P("t.txt")), created);
}

TEST_F(FsTest, TreeRemovalStaysBelowItsRoot)
{
    ASSERT_TRUE(CreateDirectories(P("root/Temp/DD/深い"_sj)));
    ASSERT_TRUE(WriteFileAtomic(P("root/Temp/DD/深い/f.txt"_sj), "x"));
    ASSERT_TRUE(CreateDirectories(P("outside")));
    ASSERT_TRUE(WriteFileAtomic(P("outside/keep.txt"), "keep"));
    stdfs::create_directory_symlink(U("outside"), U("root/Temp/escape"));
    stdfs::create_directory_symlink(U("outside"), U("root/link"));

    const std::string root = P("root");
    EXPECT_FALSE(RemoveDirectoryTree(P("outside"), root));
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(RemoveDirectoryTree(root, root));
    EXPECT_FALSE(RemoveDirectoryTree(P("root/.."), root));
    EXPECT_FALSE(RemoveDirectoryTree(P("root/link/keep.txt"), root));   // resolves outside
    EXPECT_FALSE(EmptyDirectory(P("outside"), root));
    EXPECT_FALSE(EmptyDirectory(P("root/link"), root));
    EXPECT_FALSE(RemoveDirectoryTree(P("outside"), "/"));

    // The link inside the tree is removed as a link; what it points at stays.
    ASSERT_TRUE(EmptyDirectory(P("root/Temp"), root));
    EXPECT_TRUE(stdfs::is_directory(U("root/Temp")));
    EXPECT_TRUE(stdfs::is_empty(U("root/Temp")));
    EXPECT_EQ(test::ReadFileBytes(U("outside/keep.txt")), "keep");

    ASSERT_TRUE(CreateDirectories(P("root/Temp/ICON")));
    ASSERT_TRUE(RemoveDirectoryTree(P("root/temp"), root));
    EXPECT_FALSE(stdfs::exists(U("root/Temp")));
    ASSERT_TRUE(EmptyDirectory(root, root));
    EXPECT_TRUE(stdfs::is_empty(U("root")));
    EXPECT_TRUE(stdfs::exists(U("outside/keep.txt")));
}

TEST_F(FsTest, FoldersAndSmallWrites)
{
    EXPECT_TRUE(CreateDirectories(P("x/y/z/")));
    EXPECT_TRUE(CreateDirectories(P("X/Y/z")));        // exists under another spelling
    EXPECT_TRUE(CreateDirectory(P("x/y")));
    EXPECT_TRUE(CreateDirectories(P("DATA/new/deeper")));  // into the existing "data"
    EXPECT_TRUE(stdfs::is_directory(U("data/new/deeper")));
    EXPECT_EQ(RawEntries(""), (std::set<std::string>{"config", "data", "runtime", "x"}));
    test::WriteFileBytes(U("file"), "");
    EXPECT_FALSE(CreateDirectory(P("file")));
    EXPECT_FALSE(RemoveDirectory(P("x")));                  // not empty
    EXPECT_TRUE(RemoveDirectory(P("x/y/z")));

    ASSERT_TRUE(AppendToFile(P("x/log.txt"), "1\r\n"));
    ASSERT_TRUE(AppendToFile(P("x/LOG.txt"), "2\r\n"));
    EXPECT_EQ(test::ReadFileBytes(U("x/log.txt")), "1\r\n2\r\n");

    std::string p1, p2;
    ASSERT_TRUE(CreateUniqueFile(P("x"), "送信"_sj, ".tmp", p1));
    ASSERT_TRUE(CreateUniqueFile(P("x"), "送信"_sj, ".tmp", p2));
    EXPECT_NE(p1, p2);
    EXPECT_TRUE(FileExists(p1));
    EXPECT_EQ(Mode(p1.substr(P("").size())), 0600u);
    EXPECT_TRUE(MatchWildcard("送信??????.tmp"_sj, BaseName(p1)));
}

// Files may not grow past `bytes` while it lives, as on a full disk: a write beyond fails
// with EFBIG.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// A journal or log kept open takes appends one after another; one cut short by the disk (here
// by a file size limit) is taken back whether the caller keeps the file's length or not, and
// the length kept follows the file.
TEST_F(FsTest, AnAppendCutShortIsTakenBackAndTheKeptLengthFollowsTheFile)
{
    struct Step {
        const char* bytes;
        bool fits;
        long long lengthAfter;   // of the file, and as kept
    };
    // The file starts with 6 bytes; it may grow to 12.
    const Step steps[] = {{"S 1\r\n", true, 11}, {"S 22\r\n", false, 11}, {"+", true, 12}, {"++", false, 12}};
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "length kept" : "length asked of the file");
        ASSERT_TRUE(WriteFileAtomic(P("send.jnl"), "BASE\r\n"));
        const int fd = ::open(U("send.jnl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        long long length = -1;
        {
            FileSizeLimit limit(12);
            for (const Step& step : steps) {
                SCOPED_TRACE(step.bytes);
                errno = 0;
                EXPECT_EQ(AppendWholeToFd(fd, step.bytes, P("send.jnl"), keep ? &length : nullptr), step.fits);
                if (!step.fits)
                    EXPECT_EQ(errno, EFBIG);
                EXPECT_EQ(static_cast<long long>(stdfs::file_size(U("send.jnl"))), step.lengthAfter);
                if (keep)
                    EXPECT_EQ(length, step.lengthAfter);
            }
        }
        ::close(fd);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(P("send.jnl"), text));
        EXPECT_EQ(text, "BASE\r\nS 1\r\n+");
    }
}

// Texts longer than one write call takes reach the disk whole and in order through every
// writer, and read back whole; an append that the disk cuts short part way through such a text
// is still taken back.
TEST_F(FsTest, LongTextsAreWrittenWholeAndInOrder)
{
    std::string text(3 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>((i * 7 + i / 4096) % 251);  // a misplaced piece shows

    ASSERT_TRUE(WriteFileAtomic(P("atomic.bin"), text));
    ASSERT_TRUE(WriteScratchFile(P("scratch.bin"), text));
    ASSERT_TRUE(AppendToFile(P("append.bin"), "head"));
    ASSERT_TRUE(AppendToFile(P("append.bin"), text));
    EXPECT_TRUE(test::ReadFileBytes(U("atomic.bin")) == text);
    EXPECT_TRUE(test::ReadFileBytes(U("scratch.bin")) == text);
    EXPECT_TRUE(test::ReadFileBytes(U("append.bin")) == "head" + text);
    std::string read;
    ASSERT_TRUE(ReadWholeFile(P("scratch.bin"), read));
    EXPECT_TRUE(read == text);

    ASSERT_TRUE(WriteFileAtomic(P("cut.bin"), "BASE"));
    const int fd = ::open(U("cut.bin").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    long long length = -1;
    {
        FileSizeLimit limit(text.size() / 2);
        EXPECT_FALSE(AppendWholeToFd(fd, text, P("cut.bin"), &length));
        EXPECT_EQ(errno, EFBIG);
    }
    ::close(fd);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(test::ReadFileBytes(U("cut.bin")), "BASE");
    // The same through the path: a record that does not fit is not left in part.
    {
        FileSizeLimit limit(text.size() / 2);
        EXPECT_FALSE(AppendToFile(P("cut.bin"), text));
    }
    EXPECT_EQ(test::ReadFileBytes(U("cut.bin")), "BASE");
}

} // namespace
} // namespace brl
