// Path pieces, the program's folders, file tests, the confirmed copy and renamed-file recovery.
#include "core/file_helpers.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"
#include "tests/support/locale_env.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    // The data folder is process-wide state, so TearDown clears it to keep one test's temporary
    // path from reaching the next. The folder itself is not created here; tests that write
    // directly into it create it first.
    void SetUp() override { brl::SetDataFolderPath(Data()); }
    void TearDown() override { brl::SetDataFolderPath(""); }

    std::string Data() const { return brl::JoinPath(home.DataHome(), "Mardolin/Brelvane"); }
    std::string Path(std::string_view name) const { return brl::JoinPath(home.Root(), name); }
    // Parent folders are created on the way, so a test can name a file such as Recv/x.eml without
    // preparing Recv.
    void Write(std::string_view name, const std::string& bytes) const
    {
        const std::string p = Path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        brl::test::WriteFileBytes(p, bytes);
    }
    std::string Read(std::string_view name) const { return brl::test::ReadFileBytes(Path(name)); }

    // A new fixture object is built for each test, so files written by one test are not seen by
    // another.
    brl::test::TempHome home;
};

TEST(FilePathTest, Pieces)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* title;
        const char* extension;
    };
    const Case cases[] = {
        {"/a/b.txt", "b.txt", "/a", "b", "txt"},
        {"/a/b", "b", "/a", "b", ""},
        {"b.txt", "b.txt", "", "b", "txt"},
        {"/a.d/c", "c", "/a.d", "c", ""},
        {"/a/b.tar.gz", "b.tar.gz", "/a", "b.tar", "gz"},
        {"/m/Recv/In/x_10000000.eml", "x_10000000.eml", "/m/Recv/In", "x_10000000", "eml"},
    };
    // Only the last dot of the last path part splits off an extension: /a/b.tar.gz gives b.tar and
    // gz, while the dot in /a.d/c belongs to the folder and leaves the extension empty. The folder
    // comes back without its trailing slash, and is empty when the path has none.
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileNameFromPath(c.path), c.name) << c.path;
        EXPECT_EQ(GetFolderFromPath(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileTitleFromPath(c.path), c.title) << c.path;
        EXPECT_EQ(GetExtensionFromPath(c.path), c.extension) << c.path;
    }
    // A trail byte 0x5C is no separator: only '/' separates.
    EXPECT_EQ(GetFileNameFromPath("/a/\x83\x5C\x83\x74\x83\x67.txt"), "\x83\x5C\x83\x74\x83\x67.txt");
}

TEST(FilePathTest, CompareFolderUrls)
{
    // An empty URL gives 1 rather than equality. Below, a host differing only in letter case and a
    // missing trailing slash still compare equal.
    EXPECT_EQ(CompareFolderUrls("", "x"), 1);
    EXPECT_EQ(CompareFolderUrls("http://A.jp/dir", "http://a.jp/dir/"), 0);
    EXPECT_NE(CompareFolderUrls("http://a.jp/dir", "http://a.jp/other"), 0);
}

TEST_F(FileHelpersTest, Folders)
{
    // The settings folder is the parent of the data folder set in SetUp, and it must exist once
    // its path has been asked for.
    EXPECT_EQ(GetSettingsFolder(), brl::JoinPath(home.DataHome(), "Mardolin"));
    EXPECT_TRUE(brl::IsDirectory(GetSettingsFolder()));
    EXPECT_EQ(GetTempFolder(), Data() + "/Temp/");
    // The fixed names of Temp are this run's own.
    const std::string run = brl::ThisRunId();
    // The run id goes between title and extension, so Temp.txt becomes Temp-, the id, then .txt,
    // and the extension still tells the file type.
    EXPECT_EQ(MakeTempFilePath("Temp.txt"), Data() + "/Temp/Temp-" + run + ".txt");
    EXPECT_EQ(MakeTempFilePath("Tempn1.htm"), Data() + "/Temp/Tempn1-" + run + ".htm");
    EXPECT_EQ(GetTempDDFolder(), Data() + "/Temp/DD-" + run);
    EXPECT_TRUE(brl::IsDirectory(Data() + "/Temp/DD-" + run));
    EXPECT_EQ(GetTempIconFolder(), Data() + "/Temp/ICON-" + run);
    EXPECT_TRUE(brl::IsDirectory(Data() + "/Temp/ICON-" + run));
    // True only because the two calls above created the DD and ICON folders inside Temp, so this
    // check has to follow them.
    EXPECT_TRUE(HasSubfolders(Data() + "/Temp"));
    EXPECT_FALSE(HasSubfolders(GetTempDDFolder()));
    EXPECT_EQ(GetCopyListPath(1), Data() + "/copyf.txt");
    EXPECT_EQ(GetCopyListPath(0), Data() + "/copyt.txt");

    // With no data folder set, the temp folder falls back to the system's. MakeSystemTempPath
    // leaves the name as given, without a run id.
    brl::SetDataFolderPath("");
    EXPECT_EQ(GetTempFolder(), brl::SystemTempFolder() + "/");
    EXPECT_EQ(MakeSystemTempPath("x.txt"), brl::SystemTempFolder() + "/x.txt");
}

TEST_F(FileHelpersTest, CopyListsCountOnlyWhenNotEmpty)
{
    brl::CreateDirectories(Data());
    EXPECT_FALSE(CopyListsPresent());
    // A list of zero bytes counts as absent. The later check passes with this one still empty, so
    // a single list with content is enough.
    brl::test::WriteFileBytes(GetCopyListPath(0), "");
    EXPECT_FALSE(CopyListsPresent());
    brl::test::WriteFileBytes(GetCopyListPath(1), "row\r\n");
    EXPECT_TRUE(CopyListsPresent());
}

TEST_F(FileHelpersTest, SmallFileTests)
{
    Write("a.gif", "gif87a....");
    Write("b.gif", "GIF89a....");
    // The signature is matched whatever its letter case, as this file begins with gif87a in lower
    // case.
    EXPECT_TRUE(IsGif87File(Path("a.gif")));
    EXPECT_FALSE(IsGif87File(Path("b.gif")));
    EXPECT_FALSE(IsGif87File(Path("missing.gif")));
    EXPECT_EQ(GetFileSizeOf(Path("a.gif")), 10);
    // Size 0 does not tell a missing file from an empty one; the write time does, since it is -1
    // for a missing file.
    EXPECT_EQ(GetFileSizeOf(Path("missing.gif")), 0);
    EXPECT_EQ(GetFileWriteTime(Path("missing.gif")), -1);

    EXPECT_FALSE(IsFileHidden(Path("a.gif")));
    // The second argument reads the opposite way to the method's name: 0 hides the file and 1
    // shows it again. The path stays valid throughout.
    EXPECT_TRUE(SetFileHidden(Path("a.gif"), 0));
    EXPECT_TRUE(IsFileHidden(Path("a.gif")));
    EXPECT_TRUE(SetFileHidden(Path("a.gif"), 1));
    EXPECT_FALSE(IsFileHidden(Path("a.gif")));

    brl::SetModifiedTime(Path("a.gif"), 1000000);
    // The number decides whether the time is applied: 1033 leaves the file at 1000000, while 1030
    // and 1031 below set the time passed in.
    TouchListFile(Path("a.gif"), 1033, 2000000);
    EXPECT_EQ(GetFileWriteTime(Path("a.gif")), 1000000);
    TouchListFile(Path("a.gif"), 1030, 2000000);
    EXPECT_EQ(GetFileWriteTime(Path("a.gif")), 2000000);
    TouchListFile(Path("a.gif"), 1031, 3000000);
    EXPECT_EQ(GetFileWriteTime(Path("a.gif")), 3000000);
}

TEST_F(FileHelpersTest, CopyAsksBeforeReplacing)
{
    Write("src.txt", "new");
    Write("dst.txt", "old");
    {
        // The capture answers the question with Cancel, so the copy must report false and leave
        // the old bytes in place.
        brl::test::MessageCapture capture(brl::IDCANCEL);
        EXPECT_FALSE(CopyFileWithConfirm(Path("src.txt"), Path("dst.txt")));
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text,
                  "既に同名のファイルが存在します。上書きしてもよいですか？\n\n"_sj + Path("dst.txt"));
        EXPECT_EQ(capture.messages[0].flags, brl::MB_OKCANCEL | brl::MB_ICONQUESTION);
        EXPECT_EQ(Read("dst.txt"), "old");
    }
    {
        brl::test::MessageCapture capture(brl::IDOK);
        EXPECT_TRUE(CopyFileWithConfirm(Path("src.txt"), Path("dst.txt")));
        EXPECT_EQ(Read("dst.txt"), "new");
    }
    {
        // With no file at the destination there is nothing to confirm, so no message may appear.
        brl::test::MessageCapture capture;
        EXPECT_TRUE(CopyFileWithConfirm(Path("src.txt"), Path("fresh.txt")));
        EXPECT_TRUE(capture.messages.empty());
        EXPECT_EQ(Read("fresh.txt"), "new");
    }
    {
        // The warning ends with the system's own error text, which follows the locale, so the
        // Japanese one must be active for the exact comparison. The path shown is the destination,
        // even though it is the source that is missing.
        brl::test::ScopedLocale locale("ja_JP.UTF-8");
        ASSERT_TRUE(locale.Active());
        brl::test::MessageCapture capture;
        EXPECT_FALSE(CopyFileWithConfirm(Path("missing.txt"), Path("other.txt")));
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text,
                  "保存に失敗しました\n"_sj + Path("other.txt") + "\n" + "そのようなファイルやディレクトリはありません"_sj);
        EXPECT_EQ(capture.messages[0].flags, brl::MB_ICONWARNING);
    }
}

TEST_F(FileHelpersTest, RecoversAMailFileRenamedForItsState)
{
    Write("Recv/A3f_11000000.eml", "mail A");
    // A decoy: it carries the very state digits asked for, but its base is AB3f, not A3f, so it
    // must not be chosen.
    Write("Recv/AB3f_10000000.eml", "mail AB");
    // The file is found by its base A3f although its digits read 11000000, and is renamed to the
    // requested name, not copied, so the old name is gone afterwards.
    EXPECT_TRUE(RecoverRenamedItemFile(Path("Recv/A3f_10000000.eml")));
    EXPECT_EQ(Read("Recv/A3f_10000000.eml"), "mail A");
    EXPECT_FALSE(std::filesystem::exists(Path("Recv/A3f_11000000.eml")));
    // An existing file needs nothing.
    EXPECT_TRUE(RecoverRenamedItemFile(Path("Recv/A3f_10000000.eml")));
    // Not a stored mail name, or nothing to find.
    EXPECT_FALSE(RecoverRenamedItemFile(Path("Recv/plain.eml")));
    EXPECT_FALSE(RecoverRenamedItemFile(Path("Recv/Z3f_10000000.eml")));
}

TEST_F(FileHelpersTest, RecoveryLeavesAmbiguousAndForeignFilesAlone)
{
    // Both files share the base A3f, so either could be the missing mail. Recovery refuses to pick
    // one and renames neither.
    Write("Recv/A3f_11000000.eml", "one");
    Write("Recv/A3f_10010000.eml", "two");
    EXPECT_FALSE(RecoverRenamedItemFile(Path("Recv/A3f_10000000.eml")));
    EXPECT_EQ(Read("Recv/A3f_11000000.eml"), "one");
    EXPECT_EQ(Read("Recv/A3f_10010000.eml"), "two");
    EXPECT_FALSE(std::filesystem::exists(Path("Recv/A3f_10000000.eml")));

    // A mail whose base only begins the same way is another mail.
    Write("Other/B00_X00_11000000.eml", "other mail");
    EXPECT_FALSE(RecoverRenamedItemFile(Path("Other/B00_10000000.eml")));
    EXPECT_EQ(Read("Other/B00_X00_11000000.eml"), "other mail");

    // A file named elsewhere that is gone is not looked for: its neighbours are other files,
    // and keep their names, even a stored mail of a look-alike name.
    const struct {
        const char* gone;
        const char* neighbour;
    } foreign[] = {
        {"scan_20250101.eml", "scan_20250102.eml"},
        {"log_12345678.eml", "log_12345679.eml"},
        {"notes_10000000.eml", "notes_11000000.eml"},
        {"report_abcdefgh.eml", "report_abcdefgi.eml"},
        {"x_00000000.eml", "x_10000000.eml"},
        {"mine_00000000.eml", "mine_10000000.eml"},
        {"mine3f_00000000.eml", "mine3f_X0000000.eml"},
    };
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.gone);
        // Each neighbour holds its own name as content, so the read below notices a rename or an
        // overwrite. Neighbours from earlier rounds stay in the folder.
        Write(std::string("Foreign/") + c.neighbour, c.neighbour);
        EXPECT_FALSE(RecoverRenamedItemFile(Path(std::string("Foreign/") + c.gone)));
        EXPECT_EQ(Read(std::string("Foreign/") + c.neighbour), c.neighbour);
        EXPECT_FALSE(std::filesystem::exists(Path(std::string("Foreign/") + c.gone)));
    }
}

TEST(FileErrorTextTest, TheSystemsTextInTheLocalesLanguage)
{
    brl::test::ScopedLocale locale("ja_JP.UTF-8");
    ASSERT_TRUE(locale.Active());
    EXPECT_EQ(GetLastErrorText(EACCES), "許可がありません"_sj);
    // Without an argument the text comes from errno, so it is set directly before the call, where
    // nothing can change it in between.
    errno = EXDEV;
    EXPECT_EQ(GetLastErrorText(), "無効なクロスデバイスリンクです"_sj);
}

} // namespace
