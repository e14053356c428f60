// File steps of deleting, copying and moving stored mails: the trash place, moves that keep
// a file already at the target, free names, paths after a folder rename and the header block
// of dropped mail text, address cards copied by number and the mail of an address added by
// hand, read back by Python's email package.
#include "app/mail_item_ops.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// The root may only be followed by the whole folder name Recv and a slash: "/d/Mail/Recv/A/x.eml"
// keeps "A/x.eml" and gets it below "/d/Mail/Dust". RecvOld shares the first letters but is
// another folder, and Recv itself has no file part. An empty result means that the path has no
// trash place.
TEST(MailItemOps, TrashPathKeepsTheFolderBelowRecvAndRefusesOtherFiles)
{
    const std::string root = "/d/Mail";
    const struct {
        const char* path;
        const char* trash;
    } cases[] = {
        {"/d/Mail/Recv/A/x.eml", "/d/Mail/Dust/A/x.eml"},
        {"/d/Mail/Recv/x.eml", "/d/Mail/Dust/x.eml"},
        {"/d/Mail/Recv", ""},
        {"/d/Mail/RecvOld/A/x.eml", ""},
        {"/d/Project/P/list/x.eml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeTrashPath(root, c.path), c.trash) << c.path;
}

// The old folder is passed with its closing slash and the new one without. For "/p/Old/sub/a.eml"
// the rest "sub/a.eml" is joined to "/p/New". The slash keeps "/p/Older/a.eml" from matching, and
// for the same reason the bare "/p/Old" comes back unchanged.
TEST(MailItemOps, PathsBelowARenamedFolderMoveAndOthersStay)
{
    const struct {
        const char* path;
        const char* rebased;
    } cases[] = {
        {"/p/Old/a.eml", "/p/New/a.eml"},
        {"/p/Old/sub/a.eml", "/p/New/sub/a.eml"},
        {"/p/Older/a.eml", "/p/Older/a.eml"},
        {"/p/Old", "/p/Old"},
        {"/q/a.eml", "/q/a.eml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebasePath("/p/Old/", "/p/New", c.path), c.rebased) << c.path;
}

TEST(MailItemOps, AMoveOntoATakenNameKeepsBothFiles)
{
    test::TempHome home;
    const std::string recv = home.Root() + "/Recv";
    const std::string dust = home.Root() + "/Dust";
    ASSERT_TRUE(CreateDirectories(recv));
    ASSERT_TRUE(CreateDirectories(dust));
    // A stored mail's name ends in its counter and state part: the number goes before them.
    const std::string name = "Hello0a_00000001.eml";
    // Three different contents, so that reading the files back shows which one lies under which
    // name. An overwritten target would show as "new" where "old" or "older" belongs.
    WriteFileBytes(recv + "/" + name, "new");
    WriteFileBytes(dust + "/" + name, "old");
    WriteFileBytes(dust + "/Hello (2)0a_00000001.eml", "older");

    // The wanted name and the one with (2) are both taken, so the first free number is 3. The path
    // in use is returned because it can differ from the one asked for.
    const std::string used = MoveFileToFreeName(recv + "/" + name, dust + "/" + name);
    EXPECT_EQ(used, dust + "/Hello (3)0a_00000001.eml");
    EXPECT_EQ(ReadFileBytes(used), "new");
    EXPECT_EQ(ReadFileBytes(dust + "/" + name), "old");
    EXPECT_EQ(ReadFileBytes(dust + "/Hello (2)0a_00000001.eml"), "older");
    EXPECT_FALSE(FileExists(recv + "/" + name));

    // A plain name numbers before its extension; a missing source moves nothing.
    WriteFileBytes(recv + "/note.txt", "n");
    WriteFileBytes(dust + "/note.txt", "t");
    EXPECT_EQ(MoveFileToFreeName(recv + "/note.txt", dust + "/note.txt"), dust + "/note (2).txt");
    // An empty string reports the failed move; there is no separate error value.
    EXPECT_EQ(MoveFileToFreeName(recv + "/gone.eml", dust + "/gone.eml"), "");
}

TEST(MailItemOps, NumberedFreePathPutsTheNumberInFront)
{
    test::TempHome home;
    const std::string folder = home.Root();
    // A free name is used as it is, without a number.
    EXPECT_EQ(MakeNumberedFreePath(folder, "a.eml"), folder + "/a.eml");
    WriteFileBytes(folder + "/a.eml", "1");
    WriteFileBytes(folder + "/1a.eml", "2");
    // Counting starts at 1 and the number stands before the whole name: a.eml and 1a.eml are
    // taken, so 2a.eml is next.
    EXPECT_EQ(MakeNumberedFreePath(folder, "a.eml"), folder + "/2a.eml");
}

TEST(MailItemOps, AddressCardsAreCopiedUnderTheirTitleAndTheFirstFreeNumber)
{
    const struct {
        const char* path;
        bool card;
    } cases[] = {
        {"/a/x.vcf", true},     {"/a/x.VCF", true},   {"/a/x.vcf2", true}, {"/a/x.Contact", true},
        {"/a/x.contacts", true}, {"/a/x.vcard", false}, {"/a/x.eml", false}, {"/a.vcf/x", false},
    };
    // Letter case does not matter, and further characters after "vcf" or "contact" still pass, as
    // in vcf2 and contacts. "vcard" does not start that way, and a folder called a.vcf does not
    // make the file in it a card.
    for (const auto& c : cases)
        EXPECT_EQ(IsAddressCardFile(c.path), c.card) << c.path;

    test::TempHome home;
    const std::string folder = home.Root();
    // Here the number is part of the name from the start, so even in an empty folder the first
    // card is Card0 and not Card.
    EXPECT_EQ(MakeTitleNumberedPath(folder, "Card", "VCF"), folder + "/Card0.VCF");
    WriteFileBytes(folder + "/Card0.VCF", "x");
    WriteFileBytes(folder + "/Card1.VCF", "x");
    EXPECT_EQ(MakeTitleNumberedPath(folder, "Card", "VCF"), folder + "/Card2.VCF");
}

TEST(MailItemOps, AHandAddedAddressBecomesAMailOfItsOwn)
{
    test::TempHome home;
    const std::string folder = home.Root();
    const std::string first = WriteHandAddedMail(folder, "山田 太郎"_sj, "taro@example.jp", "会員"_sj);
    // Name and subject may be empty. The mail then carries the bare address as its sender, and it
    // still needs a file name apart from the first one.
    const std::string second = WriteHandAddedMail(folder, "", "plain@example.jp", "");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(first.size() - 4), ".eml");

    // decode_header and make_header turn encoded header words back into text, so the check does
    // not depend on how they were encoded. A missing Subject would be None, hence the empty string
    // in its place. The date differs from run to run, so only its presence is printed.
    const std::string script =
        "import email, sys\n"
        "from email.header import decode_header, make_header\n"
        "for path in sys.argv[1:]:\n"
        "    m = email.message_from_binary_file(open(path, 'rb'))\n"
        "    print(str(make_header(decode_header(m['From']))) + '|' + str(make_header(decode_header(m['Subject'] or '')))"
        " + '|' + m['To'] + '|' + str(bool(m['Date'])))\n";
    const std::string out = test::CaptureProgram({test::kSystemPython, "-c", script, first, second});
    // One line for each path, in argument order. The names are compared as UTF-8 here, without the
    // _sj conversion that the input texts went through.
    EXPECT_EQ(out, "山田 太郎 <taro@example.jp>|会員|Brelvane Mailer|True\nplain@example.jp||Brelvane Mailer|True\n");
}

TEST(MailItemOps, HeaderBlockIsRebuiltFromTheCaptionsAMailProgramShows)
{
    const struct {
        std::string text;
        std::string block;
        std::string subject;
    } cases[] = {
        {"差出人: 山田 <y@example.jp>\r\n宛先: me@example.jp\r\n件名 :お知らせ\r\n日時 :2024/01/02 10:00\r\n\r\n本文\r\n"_sj,
         "From: 山田 <y@example.jp>\r\nTo: me@example.jp\r\nSubject: お知らせ\r\nDate: 2024/01/02 10:00\r\n\r\n"_sj,
         "お知らせ"_sj},
        // English headers as they are, only the first of each kind, indented lines too.
        {"  from: a@x.jp\nSubject: one\nSubject: two\n", "From: a@x.jp\r\nSubject: one\r\n\r\n", "one"},
        {"送信者: b@x.jp\r\n"_sj, "From: b@x.jp\r\n\r\n", ""},
        {"no header here\r\n", "", ""},
    };
    for (const auto& c : cases) {
        // The old text must not survive: two of the cases have no subject and expect the variable
        // to come back empty. Text without a known caption also gives an empty block, not even the
        // closing blank line.
        std::string subject = "stale";
        EXPECT_EQ(ExtractMailHeaderText(c.text, subject), c.block) << c.text;
        EXPECT_EQ(subject, c.subject);
    }
}

TEST(MailItemOps, ResultTextNamesTheCountAndTheKind)
{
    // The flag chooses the verb: true stands for copied, false for moved.
    EXPECT_EQ(CopyOrMoveResultText(2, true), std::string("2 件コピーしました"_sj));
    EXPECT_EQ(CopyOrMoveResultText(1, false), std::string("1 件移動しました"_sj));
}

} // namespace
} // namespace brl
