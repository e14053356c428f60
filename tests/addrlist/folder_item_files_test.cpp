// The item files of folder lists as the item editor changes them: the mail header rewrite,
// hand-made mail items that never replace a file, vCard entries rewritten and removed, and
// a failed write that leaves the item as it was.
#include "addrlist/folder_item_files.h"

#include "core/scramble.h"
#include "mail/header_decode.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Compares the results of the mail, vCard and contact-name functions byte for byte. The header
// rewrite is tried first as pure text from a table, then on files, where scrambling and the write
// itself come into play. File tests lay their starting bytes down directly in a fresh list folder,
// call the function and read the file back. A vCard entry is named by one number: its address line
// in the low 16 bits and its N line in the high 16 bits, counted from 0.
struct HeaderCase {
    const char* what;
    std::string in;
    std::string name, address, subject;
    std::string out;
};

TEST(MailHeaderRewrite, ReplacesFromAndSubjectAndKeepsEverythingElse)
{
    // A line that starts with a space or TAB continues the header above it, so a replaced header
    // has to take such lines along: "second part" and "third" go with the old subject, while X-A
    // stays. The search ends at the blank line, which keeps "From: body".
    const HeaderCase cases[] = {
        {"a folded subject leaves nothing of the old one",
         "From: Old <old@x.jp>\r\nSubject: first part\r\n second part\r\n\tthird\r\nX-A: 1\r\n\r\nFrom: body\r\n",
         "New", "new@x.jp", "fresh",
         "From: New <new@x.jp>\r\nSubject: fresh\r\nX-A: 1\r\n\r\nFrom: body\r\n"},
        {"missing lines go before the blank line; an empty subject is not added",
         "To: a@x.jp\r\n\r\nbody\r\n", "", "new@x.jp", "",
         "To: a@x.jp\r\nFrom: new@x.jp\r\n\r\nbody\r\n"},
        {"a missing subject is added when it has text; header names in any case",
         "FROM: Old <old@x.jp>\r\n  cont\r\nto: a@x.jp\r\n\r\n", "N", "n@x.jp", "s",
         "From: N <n@x.jp>\r\nto: a@x.jp\r\nSubject: s\r\n\r\n"},
        {"a mail without body gets its lines at the end",
         "To: a@x.jp", "", "n@x.jp", "s", "To: a@x.jp\r\nFrom: n@x.jp\r\nSubject: s\r\n"},
        {"line breaks typed into a field cannot start a header line",
         "From: o@x.jp\r\n\r\n", "", "n@x.jp\r\nBcc: evil@x.jp", "",
         "From: n@x.jpBcc: evil@x.jp\r\n\r\n"},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(RewriteMailHeaderText(c.in, c.name, c.address, c.subject), c.out) << c.what;
}

TEST(MailHeaderRewrite, JapaneseNameAndSubjectAreEncodedWordsThatDecodeBack)
{
    const std::string out =
        RewriteMailHeaderText("From: a@x.jp\r\nSubject: x\r\n\r\n", "山田 太郎"_sj, "t@x.jp", "ご案内"_sj);
    const std::size_t from = out.find("From: =?ISO-2022-JP?B?");
    ASSERT_NE(from, std::string::npos) << out;
    const std::size_t subject = out.find("Subject: =?ISO-2022-JP?B?");
    ASSERT_NE(subject, std::string::npos) << out;
    std::string decoded;
    // Skips the 9 characters of "Subject: " and stops at the blank line, which works because
    // Subject is the last header.
    DecodeHeaderText(out.substr(subject + 9, out.find("\r\n\r\n") - subject - 9), decoded);
    EXPECT_EQ(decoded, "ご案内"_sj);
    DecodeHeaderText(out.substr(from + 6, out.find(" <t@x.jp>") - from - 6), decoded);
    EXPECT_EQ(decoded, "山田 太郎"_sj);
}

class FolderItemFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectories(folder)); }
    std::string Path(const std::string& name) { return folder + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) { test::WriteFileBytes(Path(name), bytes); }
    std::string Read(const std::string& name) { return test::ReadFileBytes(Path(name)); }

    // The initializer of folder calls home.Root(), and members are built in the order they are
    // declared, so home stays first.
    test::TempHome home;
    std::string folder = home.Root() + "/list";
};

TEST_F(FolderItemFilesTest, AScrambledMailIsRewrittenAndStaysScrambled)
{
    std::string plain = "From: Old <old@x.jp>\r\nSubject: s\r\n\r\nbody\r\n";
    std::string stored = plain;
    // ScrambleText undoes itself: the same call makes the stored file here and turns the result
    // back into clear text below.
    ScrambleText(stored);
    Put("mail3f_00100000.eml", stored);
    ASSERT_TRUE(RewriteMailItemFile(Path("mail3f_00100000.eml"), "New", "new@x.jp", "t"));
    std::string back = Read("mail3f_00100000.eml");
    EXPECT_EQ(back.find("new@x.jp"), std::string::npos);   // not in clear
    ScrambleText(back);
    EXPECT_EQ(back, "From: New <new@x.jp>\r\nSubject: t\r\n\r\nbody\r\n");
}

TEST_F(FolderItemFilesTest, AFailedWriteLeavesTheItemAsItWas)
{
    const std::string mail = "From: Old <old@x.jp>\r\n\r\nbody\r\n";
    const std::string card = "BEGIN:VCARD\r\nN:A\r\nEMAIL:a@x.jp\r\nEND:VCARD\r\n";
    Put("1.eml", mail);
    Put("c.vcf", card);
    // Lets the steps of a write pass except the rename, so new bytes may be written but never take
    // the item's place.
    const WriteFaultHook previous = SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Rename; });
    EXPECT_FALSE(RewriteMailItemFile(Path("1.eml"), "N", "n@x.jp", ""));
    EXPECT_FALSE(RewriteVcardEntry(Path("c.vcf"), 2 | (1u << 16), "B", "b@x.jp"));
    EXPECT_EQ(CreateHandMadeMailItem(folder, "N", "n@x.jp", "", 5, 0), "");
    // EXPECT does not leave the test on a failure, so this line is reached and the earlier hook is
    // put back.
    SetWriteFaultHook(previous);
    EXPECT_EQ(Read("1.eml"), mail);
    EXPECT_EQ(Read("c.vcf"), card);
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    EXPECT_EQ(names, (std::vector<std::string>{"1.eml", "c.vcf"}));
    EXPECT_FALSE(RewriteMailItemFile(Path("gone.eml"), "N", "n@x.jp", ""));
}

TEST_F(FolderItemFilesTest, AHandMadeItemNeverReplacesAFileOfItsNumber)
{
    Put("100.eml", "mine");
    // Number 100 is taken, so the item gets 101, and the returned path tells the caller which file
    // it became.
    const std::string path = CreateHandMadeMailItem(folder, "花子"_sj, "hanako@x.jp", "メモ"_sj, 100, 1700000000);
    EXPECT_EQ(path, Path("101.eml"));
    EXPECT_EQ(Read("100.eml"), "mine");
    const std::string text = Read("101.eml");
    EXPECT_EQ(text.rfind("To: Brelvane Mailer\r\nDate: ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nFrom: =?ISO-2022-JP?B?"), std::string::npos) << text;
    EXPECT_NE(text.find(" <hanako@x.jp>\r\nSubject: =?ISO-2022-JP?B?"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("?=\r\n\r\n\r\n\r\nIt was added by the hand input. \r\n\r\n")) << text;
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    EXPECT_EQ(names.size(), 2u);   // no scratch file left behind
    // An empty subject still gets its "Subject: " line here, unlike in the header rewrite, which
    // adds none.
    EXPECT_NE(BuildHandMadeMailText("", "a@x.jp", "", 0).find("\r\nFrom: a@x.jp\r\nSubject: \r\n\r\n"),
              std::string::npos);
}

TEST_F(FolderItemFilesTest, VcardEntriesAreRewrittenAndRemovedByTheirLines)
{
    // Lines: 0 BEGIN, 1 N, 2 EMAIL, 3 EMAIL, 4 END, 5 BEGIN, 6 N, 7 EMAIL, 8 END.
    const std::string two = "BEGIN:VCARD\r\nN:Ann;A\r\nEMAIL;PREF:ann@x.jp\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nN:Bob\r\nEMAIL:bob@x.jp\r\nEND:VCARD\r\n";
    Put("c.vcf", two);
    ASSERT_TRUE(RewriteVcardEntry(Path("c.vcf"), 7 | (6u << 16), "Robert", "rob@x.jp"));
    EXPECT_EQ(Read("c.vcf"), "BEGIN:VCARD\r\nN:Ann;A\r\nEMAIL;PREF:ann@x.jp\r\nEMAIL:ann2@x.jp\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nN:Robert\r\nEMAIL:rob@x.jp\r\nEND:VCARD\r\n");
    // The name keeps the parts after its first ';'.
    ASSERT_TRUE(RewriteVcardEntry(Path("c.vcf"), 3 | (1u << 16), "Anna", "anna@x.jp"));
    EXPECT_NE(Read("c.vcf").find("N:Anna;A\r\nEMAIL;PREF:ann@x.jp\r\nEMAIL:anna@x.jp\r\n"), std::string::npos);

    // One of two addresses: only its line goes; the only address: the whole card goes.
    ASSERT_TRUE(RemoveVcardEntry(Path("c.vcf"), 2 | (1u << 16)));
    EXPECT_EQ(Read("c.vcf"), "BEGIN:VCARD\r\nN:Anna;A\r\nEMAIL:anna@x.jp\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nN:Robert\r\nEMAIL:rob@x.jp\r\nEND:VCARD\r\n");
    ASSERT_TRUE(RemoveVcardEntry(Path("c.vcf"), 6 | (5u << 16)));
    EXPECT_EQ(Read("c.vcf"), "BEGIN:VCARD\r\nN:Anna;A\r\nEMAIL:anna@x.jp\r\nEND:VCARD\r\n");

    // A position that does not point at an address line (the file changed meanwhile) changes nothing.
    const std::string before = Read("c.vcf");
    EXPECT_FALSE(RemoveVcardEntry(Path("c.vcf"), 1));
    EXPECT_FALSE(RewriteVcardEntry(Path("c.vcf"), 9, "X", "x@x.jp"));
    EXPECT_EQ(Read("c.vcf"), before);

    // A card without an N line: its BEGIN line is never taken for the name.
    Put("n.vcf", "BEGIN:VCARD\r\nEMAIL:z@x.jp\r\nEND:VCARD\r\n");
    // The high half is 0, the number of the BEGIN line, so it stands for no N line; the new name
    // is dropped and no N line is added.
    ASSERT_TRUE(RewriteVcardEntry(Path("n.vcf"), 1, "Zed", "zed@x.jp"));
    EXPECT_EQ(Read("n.vcf"), "BEGIN:VCARD\r\nEMAIL:zed@x.jp\r\nEND:VCARD\r\n");

    // A Shift-JIS card whose N parameters hold テ (83 43) before "HARSET=UTF-8" names no UTF-8:
    // the new name is written in Shift-JIS as the card is.
    Put("s.vcf", "BEGIN:VCARD\r\nN;X-A=\x83\x43HARSET=UTF-8:Old;A\r\nEMAIL:o@x.jp\r\nEND:VCARD\r\n");
    // Trail byte 43 is also the ASCII letter C, so a plain byte search would find CHARSET=UTF-8
    // starting in the middle of a character.
    ASSERT_TRUE(RewriteVcardEntry(Path("s.vcf"), 2 | (1u << 16), "山田"_sj, "o@x.jp"));
    EXPECT_EQ(Read("s.vcf"), std::string("BEGIN:VCARD\r\nN;X-A=\x83\x43HARSET=UTF-8:") + "山田"_sj + ";A\r\nEMAIL:o@x.jp\r\nEND:VCARD\r\n");
}

TEST(ContactFileName, ANewNameStaysInTheFolder)
{
    // The second byte of 表 in Shift-JIS is 5C, the code of a backslash; taken for a path
    // separator, it would split the name.
    EXPECT_EQ(ContactPathForName("/d/Old.contact", "表示"_sj), "/d/" + std::string("表示"_sj) + ".contact");
    for (const char* bad : {"", ".", "..", "a/b", "a\nb"})
        EXPECT_EQ(ContactPathForName("/d/Old.contact", bad), "") << bad;
}

} // namespace
} // namespace brl
