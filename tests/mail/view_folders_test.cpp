// The view folders of the readings of stored mails: what the user opened stays for the run while
// the rest goes with its reader, and a file that cannot be written is told with its folder and
// the system's reason, whatever the cause.
#include "mail/view_folders.h"

#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/failing_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace brl {
namespace {

TEST(ViewFolders, AnOpenedFileStaysForTheRunAndTheRestGoesWithItsReader)
{
    test::TempHome home;
    SetDataFolderPath(home.DataHome());
    std::string first, second, forward;
    {
        ViewAttachmentFolder view;
        first = view.Path();
        EXPECT_EQ(ParentPath(first), GetAttachmentFolder());
        // Made by the reading's first file: a mail without files costs no folder.
        EXPECT_FALSE(PathExists(first));
        ASSERT_TRUE(MakeReservedViewFolder(first));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(first, "report.xlsx"), "opened"));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(first, "notes.txt"), "only shown"));
        KeepOpenedFile(JoinPath(first, "report.xlsx"));
        // The next mail: the opened file stays where the program it went to looks for it, and
        // the next mail's files (the same names) go into a new folder.
        view.Clear();
        EXPECT_TRUE(FileExists(JoinPath(first, "report.xlsx")));
        EXPECT_FALSE(PathExists(JoinPath(first, "notes.txt")));
        second = view.Path();
        ASSERT_NE(second, first);
        ASSERT_TRUE(MakeReservedViewFolder(second));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(second, "report.xlsx"), "next mail's, only shown"));

        // A folder whose files were handed on stays whole.
        forward = ReserveViewFolder();
        ASSERT_TRUE(MakeReservedViewFolder(forward));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(forward, "doc.pdf"), "forwarded"));
        KeepViewFolderUntilEnd(forward);
        RemoveViewPath(forward);
        EXPECT_TRUE(FileExists(JoinPath(forward, "doc.pdf")));
    }
    EXPECT_FALSE(PathExists(second));
    EXPECT_TRUE(FileExists(JoinPath(first, "report.xlsx")));
    RemoveViewPath(first);
    EXPECT_TRUE(FileExists(JoinPath(first, "report.xlsx")));

    // The end of the run.
    RemoveKeptViewFolders();
    EXPECT_FALSE(PathExists(first));
    EXPECT_FALSE(PathExists(forward));
    EXPECT_TRUE(IsDirectory(GetAttachmentFolder()));
    // A path in no view folder is nobody's to keep, nor made as one.
    EXPECT_FALSE(MakeReservedViewFolder(JoinPath(home.DataHome(), "view1")));
    const std::string shared = JoinPath(GetAttachmentFolder(), "loose.txt");
    ASSERT_TRUE(WriteFileAtomic(shared, "x"));
    KeepOpenedFile(shared);
    RemoveViewPath(shared);
    EXPECT_FALSE(PathExists(shared));
    SetDataFolderPath("");
}

// A reading whose folder cannot take the mail's files (a full disk, a read-only mount, a folder
// gone, one the user may not write to) tells the folder and the system's reason.
TEST(ViewFolders, AFileOfAMailThatCannotBeWrittenIsTold)
{
    test::TempHome home;
    const std::string base = home.Root() + "/disks";
    ASSERT_TRUE(CreateDirectories(base));
    std::string error;
    const std::vector<test::FolderFailure> results = test::ProbeFailingFolders(
        base,
        [](const std::string& folder) {
            std::string told;
            SetViewFileFailureHandler([&](const std::string& where, int err) {
                if (told.empty())
                    told = where + "|" + std::to_string(err);
            });
            const std::string mail = "/tmp/brl-view-folders-" + std::to_string(::getpid()) + ".eml";
            WriteFileAtomic(mail, "From: a@example.jp\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                  "--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n--B\r\nContent-Type: application/pdf\r\n"
                                  "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n" +
                                      std::string(64 * 1024, 'x') + "\r\n--B--\r\n");
            StoredMailRequest request;
            request.flags = kParseRawText;
            request.mailPath = mail;
            request.attachmentFolder = folder;
            CMailEntry entry;
            std::string text;
            ParseStoredMail(request, entry, text);
            RemoveFile(mail);
            SetViewFileFailureHandler({});
            return told;
        },
        error);
    ASSERT_EQ(results.size(), 4u) << error;
    const std::map<std::string, int> reasons = {
        {"read-only", EROFS}, {"full", ENOSPC}, {"missing", ENOENT}, {"denied", EACCES}};
    for (const test::FolderFailure& r : results)
        EXPECT_EQ(r.result, r.folder + "|" + std::to_string(reasons.at(r.cause))) << r.cause;
}

} // namespace
} // namespace brl
