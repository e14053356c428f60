// Item header files: byte-exact files written for held, sent and draft items, their read-back,
// the attachment and picture copies of the item folder, and broken or unwritable files.
#include "store/mail_item_file.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/support/failing_folders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using brl::JoinPath;
using brl::ParentPath;
using brl::test::ReadFileBytes;

// Writes a file, making its folders first.
void Put(const std::string& path, const std::string& bytes)
{
    brl::CreateDirectories(brl::ParentPath(path));
    brl::test::WriteFileBytes(path, bytes);
}

constexpr std::time_t kNow = 1700000000;   // 22:13 11/14/2023 UTC
constexpr const char* kDateLine = "Date: 22:13 11/14/2023\r\n";

class MailItemFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(brl::CreateDirectories(resv));
        ASSERT_TRUE(brl::CreateDirectories(ysnd));
        ASSERT_TRUE(brl::CreateDirectories(outside));
        env.mailRoot = mail;
        env.now = kNow;
    }
    bool Write(const std::string& path, CMailItem& item, int listId)
    {
        return brl::WriteMailItemFile(path, path, item, listId, env);
    }
    CMailItem Read(const std::string& path)
    {
        CMailItem item;
        EXPECT_TRUE(brl::ReadMailItemFile(path, item));
        return item;
    }

    brl::test::TempHome home;
    std::string mail = JoinPath(home.DataHome(), "Mail");
    std::string resv = JoinPath(mail, "Resv");
    std::string ysnd = JoinPath(mail, "Ysnd");
    std::string outside = JoinPath(home.Root(), "files");
    brl::ItemWriteEnv env;
};

TEST_F(MailItemFileTest, EmptyItemIsDateAndReplyOnly)
{
    CMailItem item;
    const std::string path = JoinPath(resv, "N0001.txt");
    ASSERT_TRUE(Write(path, item, 1038));
    EXPECT_EQ(ReadFileBytes(path), std::string(kDateLine) + "Reply: 0\r\n");
    EXPECT_EQ(item.m_date, "22:13 11/14/2023");
    CMailItem back = Read(path);
    EXPECT_EQ(back.m_mark, 0);
    EXPECT_TRUE(back.m_attachments.empty());
    EXPECT_TRUE(back.m_body.empty());
}

// Every field, a forwarded mail moved in, attachments copied (one missing, two of one name)
// and a body: the exact file, the copies, and the same item read back.
TEST_F(MailItemFileTest, HeldItemRoundTripsByteExact)
{
    Put(JoinPath(outside, "a/card.vcf"), "first card");
    Put(JoinPath(outside, "b/card.vcf"), "second card");
    Put(JoinPath(outside, "b/plan.pdf"), std::string("%PDF\0\x01\xff", 7));
    Put(JoinPath(mail, "Recv/in/fw_00000000.eml"), "Subject: fw\r\n\r\nforwarded\r\n");
    const std::string path = JoinPath(resv, "N0002.txt");

    CMailItem item;
    item.m_replyState = 2;
    item.m_server = "srv1";
    item.m_mailFrom = "env@example.jp";
    item.m_from = "\"山田\" <yamada@example.jp>\r\nBcc: injected"_sj;
    item.m_mark = 3;
    item.m_to = "to@example.jp";
    item.m_cc = "cc@example.jp";
    item.m_bcc = "bcc@example.jp";
    item.m_saveHeader = "X-A: 1\r\nX-B: 2\r\nX-C: 3";
    item.m_priority = "X-Priority: 2";
    item.m_subject = "件名ソ表"_sj;   // trail bytes 0x5C
    item.m_mailFile = JoinPath(mail, "Recv/in/fw_00000000.eml");
    item.m_inReplyTo = "<a@b>";
    item.m_forward = JoinPath(mail, "Recv/in/fw_00000000.eml");
    item.m_attachments = JoinPath(outside, "a/card.vcf") + "|" + JoinPath(outside, "gone.txt") + "|" +
                         JoinPath(outside, "b/card.vcf") + "|" + JoinPath(outside, "b/plan.pdf");
    item.m_body = "本文\r\n二行目\r\n"_sj;
    ASSERT_TRUE(Write(path, item, 1038));

    const std::string expected = std::string(kDateLine) +
        "Reply: 2\r\nServer: srv1\r\nMailFrom: env@example.jp\r\n"
        "From: \"山田\" <yamada@example.jp>\r\nMark: 3\r\nTo: to@example.jp\r\nCc: cc@example.jp\r\n"
        "Bcc: bcc@example.jp\r\nSaveHeader: X-A: 1\r\nX-B: 2\r\nX-C: 3\r\nPriority: X-Priority: 2\r\n"
        "Subject: 件名ソ表\r\nMailFile: Recv/in/fw_00000000.eml\r\nInReplyTo: <a@b>\r\n"
        "Forward: Resv/N0002/fw_00000000.eml\r\n"
        "Attf: Resv/N0002/plan.pdf|Resv/N0002/card.vcf|Resv/N0002/0card.vcf\r\n"
        "Attfr: plan.pdf|card.vcf|0card.vcf\r\n"
        "TextFile: Resv/N0002/Mail.txt\r\n"_sj;
    EXPECT_EQ(ReadFileBytes(path), expected);
    const std::string folder = JoinPath(resv, "N0002");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "card.vcf")), "second card");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "0card.vcf")), "first card");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "plan.pdf")), std::string("%PDF\0\x01\xff", 7));
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "Mail.txt")), item.m_body);
    EXPECT_FALSE(brl::FileExists(JoinPath(mail, "Recv/in/fw_00000000.eml")));
    EXPECT_EQ(item.m_from, "\"山田\" <yamada@example.jp>"_sj);
    EXPECT_EQ(item.m_textFile, JoinPath(folder, "Mail.txt"));

    CMailItem back = Read(path);
    EXPECT_EQ(back.m_date, "22:13 11/14/2023");
    EXPECT_EQ(back.m_replyState, 2);
    EXPECT_EQ(back.m_server, "srv1");
    EXPECT_EQ(back.m_from, item.m_from);
    EXPECT_EQ(back.m_mark, 3);
    EXPECT_EQ(back.m_saveHeader, item.m_saveHeader);
    EXPECT_EQ(back.m_subject, item.m_subject);
    EXPECT_EQ(back.m_forward, JoinPath(folder, "fw_00000000.eml"));
    EXPECT_EQ(back.m_attachments, JoinPath(folder, "0card.vcf") + "|" + JoinPath(folder, "card.vcf") + "|" +
                                      JoinPath(folder, "plan.pdf"));
    EXPECT_EQ(back.m_body, item.m_body);

    // Saving the read item again finds its copies in place: same list, no new copies.
    back.m_filePath = path;
    ASSERT_TRUE(Write(path, back, 1038));
    EXPECT_EQ(ReadFileBytes(path), expected);
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(folder, names, brl::ListFilter::FilesOnly));
    EXPECT_EQ(names, (std::vector<std::string>{"0card.vcf", "Mail.txt", "card.vcf", "fw_00000000.eml", "plan.pdf"}));
}

TEST_F(MailItemFileTest, DraftKeepsChosenPathsAndPictures)
{
    Put(JoinPath(outside, "pic.png"), "png");
    const std::string path = JoinPath(ysnd, "D0001.txt");
    CMailItem item;
    item.m_attachments = JoinPath(outside, "pic.png") + "|" + JoinPath(outside, "gone.txt");
    item.m_body = "<img src=\"" + JoinPath(outside, "pic.png") + "\">";
    const std::string body = item.m_body;
    ASSERT_TRUE(Write(path, item, brl::kDraftListId));
    EXPECT_EQ(ReadFileBytes(path), std::string(kDateLine) + "Reply: 0\r\nAttf: " + JoinPath(outside, "gone.txt") +
                                       "|" + JoinPath(outside, "pic.png") + "\r\nTextFile: Ysnd/D0001/Mail.txt\r\n");
    EXPECT_EQ(item.m_body, body);
    EXPECT_FALSE(brl::FileExists(JoinPath(ysnd, "D0001/pic.png")));
    // Read back last first and back again: the order the user chose.
    EXPECT_EQ(Read(path).m_attachments, item.m_attachments);
}

// A draft of a forward names the forwarded mail's files, which lie where the end of the run and
// the next start clear (a view folder of Mail/Attf, Temp): the draft keeps copies of its own;
// the files the user chose elsewhere stay named where they are.
TEST_F(MailItemFileTest, ADraftKeepsCopiesOfTheFilesThatGoWithTheRun)
{
    const std::string data = JoinPath(home.DataHome(), "Mardolin", "Brelvane");
    brl::SetDataFolderPath(data);
    const std::string view = JoinPath(data, "Mail", "Attf", "view0123abcd-1");
    Put(JoinPath(view, "doc.pdf"), "forwarded pdf");
    Put(JoinPath(data, "Temp", "DD", "doc.pdf"), "dragged pdf");
    Put(JoinPath(outside, "pic.png"), "png");
    const std::string path = JoinPath(ysnd, "D0002.txt");
    CMailItem item;
    item.m_attachments =
        JoinPath(view, "doc.pdf") + "|" + JoinPath(outside, "pic.png") + "|" + JoinPath(data, "Temp", "DD", "doc.pdf");
    ASSERT_TRUE(Write(path, item, brl::kDraftListId));
    // The run ends; the next start clears.
    ASSERT_TRUE(brl::RemoveDirectoryTree(JoinPath(data, "Mail", "Attf"), data));
    ASSERT_TRUE(brl::RemoveDirectoryTree(JoinPath(data, "Temp"), data));
    brl::SetDataFolderPath({});
    const CMailItem back = Read(path);
    const std::vector<std::string> files = SplitSjisFields(back.m_attachments, '|');
    ASSERT_EQ(files.size(), 3u) << back.m_attachments;
    EXPECT_EQ(ParentPath(files[0]), JoinPath(ysnd, "D0002"));
    EXPECT_EQ(ReadFileBytes(files[0]), "forwarded pdf");
    EXPECT_EQ(files[1], JoinPath(outside, "pic.png"));
    EXPECT_EQ(ParentPath(files[2]), JoinPath(ysnd, "D0002"));
    EXPECT_EQ(ReadFileBytes(files[2]), "dragged pdf");
}

TEST_F(MailItemFileTest, HtmlPicturesAreCopiedAndReferredToByName)
{
    Put(JoinPath(outside, "x/logo.gif"), "gif x");
    Put(JoinPath(outside, "y/logo.gif"), "gif y");
    Put(JoinPath(outside, "y/back.jpg"), "jpg");
    // A relative source is looked up in the item folder of the file the item came from.
    Put(JoinPath(ysnd, "D0009/inner.png"), "inner");
    const std::string from = JoinPath(ysnd, "D0009.txt");
    const std::string path = JoinPath(resv, "N0003.txt");
    CMailItem item;
    item.m_body = "<BODY background=\"file://" + JoinPath(outside, "y/back.jpg") + "\"><img src=\"" +
                  JoinPath(outside, "x/logo.gif") + "\"><img src='" + JoinPath(outside, "y/logo.gif") +
                  "'><img src=\"" + JoinPath(outside, "x/logo.gif") +
                  "\"><img src=inner.png><img src=\"http://example.jp/w.gif\"></BODY>";
    ASSERT_TRUE(brl::WriteMailItemFile(from, path, item, 1034, env));
    EXPECT_EQ(item.m_body, "<BODY background=\"back.jpg\"><img src=\"logo.gif\"><img src=\"2logo.gif\">"
                           "<img src=\"logo.gif\"><img src=\"inner.png\"><img src=\"http://example.jp/w.gif\"></BODY>");
    const std::string folder = JoinPath(resv, "N0003");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "logo.gif")), "gif x");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "2logo.gif")), "gif y");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "back.jpg")), "jpg");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "inner.png")), "inner");
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "Mail.txt")), item.m_body);
}

TEST_F(MailItemFileTest, ReaderTakesKeysAnyCaseAndOrderWithTextAndContinuations)
{
    Put(JoinPath(mail, "Resv/N0004/Mail.txt"), "from the body file");
    Put(JoinPath(mail, "Resv/N0004/att.txt"), "a");
    struct Case {
        const char* name;
        std::string file;
        void (*check)(const CMailItem&, const std::string& folder);
    } cases[] = {
        {"iso date, svr, case-insensitive keys, junk ignored",
         "junk line\r\nsubject: hello\r\nDATE: 2024/03/05 07:08:09\r\nSvr: s2\r\nMark: 4\r\nReply: 1\r\n",
         [](const CMailItem& i, const std::string&) {
             EXPECT_EQ(i.m_date, "07:08 03/05/2024");
             EXPECT_EQ(i.m_server, "s2");
             EXPECT_EQ(i.m_subject, "hello");
             EXPECT_EQ(i.m_mark, 4);
             EXPECT_EQ(i.m_replyState, 1);
         }},
        {"display date unchanged, LF-only lines, body from TextFile with backslashes",
         "Date: 10:11 12/13/2024\nTextFile: Resv\\N0004\\Mail.txt\n",
         [](const CMailItem& i, const std::string& folder) {
             EXPECT_EQ(i.m_date, "10:11 12/13/2024");
             EXPECT_EQ(i.m_textFile, JoinPath(folder, "Mail.txt"));
             EXPECT_EQ(i.m_body, "from the body file");
         }},
        {"Text: takes every later line verbatim",
         "Date: 10:11 12/13/2024\r\nText: ignored\r\nTo: not a key here\r\n\r\nlast",
         [](const CMailItem& i, const std::string&) {
             EXPECT_TRUE(i.m_to.empty());
             EXPECT_EQ(i.m_body, "To: not a key here\r\n\r\nlast");
         }},
        {"a continuation that begins with a key ends the saved header",
         "SaveHeader: X-1: a\r\n X-2: b\r\nTo: t@example.jp\r\nstray\r\n",
         [](const CMailItem& i, const std::string&) {
             EXPECT_EQ(i.m_saveHeader, "X-1: a\r\n X-2: b");
             EXPECT_EQ(i.m_to, "t@example.jp");
         }},
        {"second Attf ignored, missing entries kept as written",
         "Attf: Resv/N0004/att.txt|/no/such.bin\r\nAttf: other\r\n",
         [](const CMailItem& i, const std::string& folder) {
             EXPECT_EQ(i.m_attachments, "/no/such.bin|" + JoinPath(folder, "att.txt"));
         }},
        {"empty Attf and Attfr give no attachments", "Attf: \r\nAttfr: \r\n",
         [](const CMailItem& i, const std::string&) { EXPECT_TRUE(i.m_attachments.empty()); }},
    };
    const std::string path = JoinPath(resv, "N0004.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.file);
        c.check(Read(path), JoinPath(resv, "N0004"));
    }
}

TEST_F(MailItemFileTest, MarkIsSetInPlaceKeepingDateAndHiddenState)
{
    const std::string path = JoinPath(resv, "N0010.txt");
    Put(path, "Date: 01:02 03/04/2020\r\nReply: 0\r\nFrom: a@b\r\nMark: 1\r\nTo: c@d\r\nText: \r\nMark: 9\r\n");
    ASSERT_TRUE(brl::SetHidden(path, true));
    ASSERT_TRUE(brl::SetMailItemMark(path, 5));
    EXPECT_EQ(ReadFileBytes(path),
              "Date: 01:02 03/04/2020\r\nReply: 0\r\nFrom: a@b\r\nMark: 5\r\nTo: c@d\r\nText: \r\nMark: 9\r\n");
    EXPECT_TRUE(brl::IsHidden(path));
    ASSERT_TRUE(brl::SetMailItemMark(path, 0));
    EXPECT_EQ(ReadFileBytes(path), "Date: 01:02 03/04/2020\r\nReply: 0\r\nFrom: a@b\r\nTo: c@d\r\nText: \r\nMark: 9\r\n");
    const std::string bare = JoinPath(resv, "N0011.txt");
    Put(bare, "Date: 01:02 03/04/2020");
    ASSERT_TRUE(brl::SetMailItemMark(bare, 2));
    EXPECT_EQ(ReadFileBytes(bare), "Date: 01:02 03/04/2020\r\nMark: 2\r\n");
    EXPECT_FALSE(brl::SetMailItemMark(JoinPath(resv, "none.txt"), 2));
}

// Everything the reader gives of an item but its mark.
std::vector<std::string> FieldsButTheMark(const CMailItem& i)
{
    return {i.m_date,    i.m_server,    i.m_mailFrom,    i.m_from,      i.m_replyTo,   i.m_to,
            i.m_cc,      i.m_pcc,       i.m_bcc,         i.m_saveHeader, i.m_priority, i.m_subject,
            i.m_mailFile, i.m_startFile, i.m_groupList,  i.m_ftpName,   i.m_inReplyTo, i.m_references,
            i.m_forward, i.m_attachments, i.m_textFile,  i.m_body,      std::to_string(i.m_replyState)};
}

TEST_F(MailItemFileTest, AMarkOnAGarbledFileChangesOnlyTheMarkOrIsRefused)
{
    brl::test::MessageCapture capture;
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"NUL bytes", std::string("Date: 01:02 03/04/2020\r\nFrom: a\0@b\r\nSvr: s\0v\r\nTo: c@d\r\n", 40)},
        {"bare LF", "Date: 01:02 03/04/2020\nFrom: a@b\nSvr: main\nTo: c@d\nText: \nbody\n"},
        {"bare CR", "Date: 01:02 03/04/2020\rFrom: a@b\r\nSvr: main\r\n"},
        {"unreadable date last without CR LF", "From: a@b\r\nSvr: main\r\nDate: 2020-01-02 10:11:\x82"},
        {"From last without CR LF", "Svr: main\r\nFrom: \x82"},
        {"lead byte before the line end", "Date: 01:02 03/04/2020\x82\r\nFrom: a@b\x82\r\nSvr: main\r\n"},
        {"a mark between saved header lines", "SaveHeader: X-A: 1\r\nMark: 2\r\nX-B: 2\r\nFrom: a@b\r\n"},
    };
    const std::string path = JoinPath(resv, "N0020.txt");
    for (const Case& c : cases) {
        for (int mark : {3, 0}) {
            SCOPED_TRACE(std::string(c.name) + ", mark " + std::to_string(mark));
            Put(path, c.file);
            const CMailItem before = Read(path);
            capture.messages.clear();
            const bool set = brl::SetMailItemMark(path, mark);
            const CMailItem after = Read(path);
            EXPECT_EQ(FieldsButTheMark(after), FieldsButTheMark(before));
            if (set) {
                EXPECT_EQ(after.m_mark, mark);
                EXPECT_TRUE(capture.messages.empty());
            } else {
                // Refused: the file is as it was and the user is told why.
                EXPECT_EQ(ReadFileBytes(path), c.file);
                ASSERT_EQ(capture.messages.size(), 1u);
            }
        }
    }
}

TEST_F(MailItemFileTest, ReaderSurvivesHugeAndMissingFiles)
{
    CMailItem untouched;
    untouched.m_subject = "keep";
    EXPECT_FALSE(brl::ReadMailItemFile(JoinPath(resv, "none.txt"), untouched));
    EXPECT_EQ(untouched.m_subject, "keep");

    const std::string path = JoinPath(resv, "N0005.txt");
    const std::string big(1 << 20, 'x');
    Put(path, "SaveHeader: " + big + "\r\nForward: Recv/missing.eml\r\nTextFile: Resv/N0005/none.txt\r\n");
    CMailItem item = Read(path);
    EXPECT_EQ(item.m_saveHeader, big);
    EXPECT_TRUE(item.m_date.empty());
    EXPECT_TRUE(item.m_body.empty());
}

TEST_F(MailItemFileTest, EmptyBodyShowsTheForwardedMail)
{
    Put(JoinPath(resv, "N0006/fw.eml"),
                   "From: a@example.jp\r\nSubject: s\r\nContent-Type: text/plain\r\n\r\nforwarded text\r\n");
    const std::string path = JoinPath(resv, "N0006.txt");
    Put(path, "Date: 10:11 12/13/2024\r\nForward: Resv/N0006/fw.eml\r\n");
    EXPECT_NE(Read(path).m_body.find("forwarded text"), std::string::npos);
}

TEST_F(MailItemFileTest, UnwritableHeaderWritesNothing)
{
    Put(JoinPath(outside, "a.txt"), "a");
    CMailItem item;
    item.m_attachments = JoinPath(outside, "a.txt");
    item.m_body = "body";
    EXPECT_FALSE(Write(JoinPath(mail, "NoSuchFolder/N0001.txt"), item, 1038));
    EXPECT_FALSE(brl::PathExists(JoinPath(mail, "NoSuchFolder")));

    const std::string path = JoinPath(resv, "N0007.txt");
    Put(path, "Date: old\r\nReply: 0\r\n");
    ASSERT_TRUE(brl::SetReadOnly(path, true));
    EXPECT_FALSE(Write(path, item, 1038));
    EXPECT_EQ(ReadFileBytes(path), "Date: old\r\nReply: 0\r\n");
    EXPECT_FALSE(brl::PathExists(JoinPath(resv, "N0007")));
}

// A relative path of an item belongs to the mail folder, whatever the working folder of the
// program holds under the same name; the reader notes the size of the file it read.
TEST_F(MailItemFileTest, RelativePathsResolveAgainstTheMailFolderOnly)
{
    const std::string path = JoinPath(resv, "N0010.txt");
    Put(JoinPath(resv, "N0010/Mail.txt"), "the item's body");
    const std::string header = std::string(kDateLine) + "TextFile: Resv\\N0010\\Mail.txt\r\n";
    Put(path, header);
    // A look-alike under the working folder.
    const std::string work = JoinPath(home.Root(), "work");
    Put(JoinPath(work, "Resv/N0010/Mail.txt"), "someone else's body");
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const CMailItem item = Read(path);
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(item.m_textFile, JoinPath(resv, "N0010/Mail.txt"));
    EXPECT_EQ(item.m_body, "the item's body");
    EXPECT_EQ(item.m_fileSize, static_cast<std::int64_t>(header.size()));
    EXPECT_EQ(brl::ResolveItemPath("Resv\\N0010\\Mail.txt", mail), JoinPath(resv, "N0010/Mail.txt"));
    // A path from the root is taken as it is when it names a file, else as below the folder.
    EXPECT_EQ(brl::ResolveItemPath(path, mail), path);
    EXPECT_EQ(brl::ResolveItemPath("\\Resv\\N0011.txt", mail), mail + "/Resv/N0011.txt");
}

// A body that cannot be written is asked about with the file and the system's reason; giving
// up leaves the item on disk as it was, its header still leading to its old body.
TEST_F(MailItemFileTest, BodyWriteFailureAsksAndGivingUpKeepsTheItemAsItWas)
{
    const std::string path = JoinPath(resv, "N0008.txt");
    int failures = 0;
    auto previous = brl::SetWriteFaultHook([&](brl::WriteStep step, const std::string& p) {
        if (step == brl::WriteStep::Open && p.find("Mail.txt") != std::string::npos && failures > 0) {
            --failures;
            return false;
        }
        return true;
    });
    {
        failures = 1;
        brl::test::MessageCapture yes(brl::IDYES);
        CMailItem item;
        item.m_body = "retry";
        EXPECT_TRUE(Write(path, item, 1038));
        ASSERT_EQ(yes.messages.size(), 1u);
        const std::string body = JoinPath(resv, "N0008/Mail.txt");
        EXPECT_EQ(yes.messages[0].text, body + " の書き込みに失敗しました、再試行しますか?\n"_sj + brl::ErrnoText(EIO));
        EXPECT_EQ(ReadFileBytes(body), "retry");
    }
    {
        const std::string before = ReadFileBytes(path);
        failures = 1;
        brl::test::MessageCapture no(brl::IDNO);
        CMailItem item;
        item.m_subject = "changed";
        item.m_body = "given up";
        EXPECT_FALSE(Write(path, item, 1038));
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(ReadFileBytes(JoinPath(resv, "N0008/Mail.txt")), "retry");
        CMailItem read;
        ASSERT_TRUE(brl::ReadMailItemFile(path, read));
        EXPECT_EQ(read.m_body, "retry");
    }
    brl::SetWriteFaultHook(previous);
}

// An attachment that cannot be copied (every free name taken, the disk full after the first
// copies): an item without it would go out without it, so nothing of the item is written, what
// the write copied goes, and the message names the file and the system's reason. A draft's own
// copies of the files that go with the run fail alike.
TEST_F(MailItemFileTest, AnAttachmentThatCannotBeCopiedLeavesNothingHalfAndSaysWhy)
{
    const std::string data = JoinPath(home.DataHome(), "Mardolin", "Brelvane");
    const std::string view = JoinPath(data, "Mail", "Attf", "view0123abcd-1");
    struct Case {
        const char* name;
        int listId;
        std::string folder;   // the outbox folder
        int err;
    };
    const Case cases[] = {
        {"held, no free name", 1038, resv, EEXIST},
        {"held, disk full", 1038, resv, ENOSPC},
        {"draft of a read mail, disk full", brl::kDraftListId, ysnd, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool draft = c.listId == brl::kDraftListId;
        const std::string source = draft ? view : outside;
        std::string attachments;
        for (int n = 0; n < 5; ++n) {
            Put(JoinPath(source, brl::Format("doc%d.pdf", n)), std::string(20000, static_cast<char>('a' + n)));
            attachments += (n ? "|" : "") + JoinPath(source, brl::Format("doc%d.pdf", n));
        }
        brl::SetDataFolderPath(data);
        std::unique_ptr<brl::test::FullFolder> full;
        const std::string folder = JoinPath(c.folder, "N0009");
        const std::string path = JoinPath(c.folder, "N0009.txt");
        if (c.err == EEXIST) {
            for (int n = -1; n < 100; ++n)
                Put(JoinPath(folder, (n < 0 ? "" : std::to_string(n)) + "doc0.pdf"), "other");
        } else {
            // Room for the body and the first copies, not for all five.
            full = std::make_unique<brl::test::FullFolder>(c.folder, 256 * 1024, 50 * 1024, [] {});
            if (!full->Err())
                GTEST_SKIP() << full->Error();
        }
        std::vector<std::string> before;
        brl::ListDirectory(c.folder, before);
        brl::test::MessageCapture capture;
        CMailItem item;
        item.m_body = "body";
        item.m_attachments = attachments;
        EXPECT_FALSE(Write(path, item, c.listId));
        ASSERT_EQ(capture.messages.size(), 1u);
        const std::string& text = capture.messages[0].text;
        EXPECT_NE(text.find(brl::ErrnoText(c.err)), std::string::npos) << text;
        EXPECT_NE(text.find(JoinPath(source, "doc")), std::string::npos) << text;
        std::vector<std::string> after;
        brl::ListDirectory(c.folder, after);
        EXPECT_EQ(after, before);
        EXPECT_FALSE(brl::PathExists(path));
        if (c.err == EEXIST) {
            std::vector<std::string> inFolder;
            brl::ListDirectory(folder, inFolder);
            EXPECT_EQ(inFolder.size(), 101u);   // the files that were there, and no more
            EXPECT_EQ(ReadFileBytes(JoinPath(folder, "99doc0.pdf")), "other");
            brl::RemoveDirectoryTree(folder, c.folder);
        }
        full.reset();
        brl::SetDataFolderPath({});
    }
}

} // namespace
