// Stored mails of a folder as rows of a project's address list: keyed values of web-form
// mails, the marks of fresh and added loads, one row per address, removal folders, and the
// Contacts and vCard folder imports beside them.
#include "app/slot_folder_import.h"

#include "addrlist/address_list_model.h"
#include "addrlist/contact_rows.h"
#include "app/mail_list_rows.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WriteFileBytes;

// Writes small mails, contact files and vCards into a temporary folder, runs the folder imports
// over them and checks which rows reach the address list. The search for keyed values is first
// tried alone on plain text, then as a part of the mail import, where the values found replace the
// sender's name and address. The number handed to ImportSlotEmlFiles after the project chooses the
// kind of load: 0 for a fresh one, 1 for one added to the rows already there, 2 for a removal
// folder. Hidden files are counted and passed over, and the optional result counts the mails that
// could not be read.
std::string PlainMail(const std::string& from, const std::string& subject, const std::string& body = "body\r\n")
{
    // The body is appended as it is, which fits the declared Shift_JIS and 8bit only if callers
    // pass ASCII or _sj text. The subject and sender go in without any header encoding, so these
    // should stay ASCII.
    return "From: " + from + "\r\nTo: list@example.jp\r\nSubject: " + subject +
           "\r\nDate: Mon, 07 Dec 2026 10:00:00 +0900\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" + body;
}

// Turns the keyed search on and names the three keys: m_keySrcM leads to the address, m_keySrcN to
// the name and m_keySrcJ to the third value. The sender filter m_keySrcS is not set, so the import
// looks for keys in the mails of all senders.
CProject FormProject()
{
    CProject project;
    project.m_keySrc = 1;
    project.m_keySrcM = "メール："_sj;
    project.m_keySrcN = "お名前："_sj;
    project.m_keySrcJ = "件名："_sj;
    return project;
}

TEST(KeywordValues, KeyedLinesGiveTheAddressNameAndThirdValue)
{
    struct Case {
        const char* what;
        std::string text;
        bool found;
        std::string address, name, third;
    };
    const std::vector<Case> cases = {
        {"values on the key's line, trimmed", "お名前：  山田 太郎 \r\nメール：taro@x.jp\r\n件名：資料請求\r\n"_sj, true,
         "taro@x.jp", "山田 太郎"_sj, "資料請求"_sj},
        {"a key alone takes the next non-empty line", "メール：\r\n\r\n  hana@x.jp\r\nother\r\n"_sj, true, "hana@x.jp",
         "old name", "old third"},
        {"a key in the middle of a line is no key", "ご連絡 メール：x@x.jp\r\n"_sj, false, "old@x.jp", "old name",
         "old third"},
        {"LF-only lines", "メール：lf@x.jp\nお名前：LF\n"_sj, true, "lf@x.jp", "LF", "old third"},
        {"nothing after the last key", "件名：\r\n"_sj, false, "old@x.jp", "old name", "old third"},
    };
    const CProject project = FormProject();
    for (const Case& c : cases) {
        // The three strings are both input and output, so they are filled anew in each round with
        // old texts that show whether a value was touched.
        std::string address = "old@x.jp", name = "old name", third = "old third";
        EXPECT_EQ(ExtractKeywordValuesFromText(c.text, project, address, name, third), c.found) << c.what;
        EXPECT_EQ(address, c.address) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(third, c.third) << c.what;
    }
    // Keys match with exact case, and an empty key matches nothing.
    CProject latin;
    // The name and third keys stay empty. As any line begins with an empty string, a plain prefix
    // test would take these lines for keyed ones, hence the special rule.
    latin.m_keySrcM = "Mail:";
    std::string address, name, third;
    EXPECT_FALSE(ExtractKeywordValuesFromText("mail:a@x.jp\r\nsomething\r\n", latin, address, name, third));
    EXPECT_TRUE(address.empty() && name.empty());
}

class SlotMailImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set here and not in an initialiser, because the folder must also be created and checked
        // before a test writes to it.
        folder = JoinPath(home.Root(), "forms");
        ASSERT_TRUE(CreateDirectories(folder));
        list.ProjectIndex = 0;
        // The rows are read back by column index, so the columns have to exist before an import
        // fills them.
        for (int c = 0; c < 8; ++c)
            list.AddColumn("c" + std::to_string(c), 50, 0);
    }

    // The name may contain folders, as long as they exist already; the bytes are written
    // unchanged, line ends included.
    void Put(const std::string& name, const std::string& bytes) { WriteFileBytes(JoinPath(folder, name), bytes); }

    // Gives the four columns the tests compare, in the order kind, name, address and subject. The
    // texts are copied into strings, so a row stays valid when the list is changed afterwards.
    std::vector<std::string> Row(int row)
    {
        return {std::string(list.GetItemText(row, SlotMailColumns::kKind)),
                std::string(list.GetItemText(row, SlotMailColumns::kFromName)),
                std::string(list.GetItemText(row, SlotMailColumns::kFromAddress)),
                std::string(list.GetItemText(row, SlotMailColumns::kSubject))};
    }

    test::TempHome home;
    std::string folder;
    AddressListModel list;
};

TEST_F(SlotMailImportTest, AFreshLoadListsEachReadableMailOnceWithItsValues)
{
    // The form's own sender must not show up in the row: name and address come from the body, the
    // address from the line after a blank one. The body has no third key, so the subject of the
    // header stays.
    Put("a.eml", PlainMail("Form <form@site.jp>", "web form",
                           "お問い合わせがありました\r\nお名前：花子\r\nメール：\r\n\r\nhanako@x.jp\r\n"_sj));
    Put("b.eml", PlainMail("Bob <bob@x.jp>", "hello"));
    // This empty file and the next one without a header make up the two unreadable mails expected
    // below.
    Put("c.eml", "");
    Put("d.eml", "no header at all");
    Put("e.eml", PlainMail("Hidden <hidden@x.jp>", "gone"));
    ASSERT_TRUE(SetHidden(JoinPath(folder, "e.eml"), true));
    // The same stored mail under a later state: one row.
    Put("mail0001a3f_00000000.eml", PlainMail("Same <same@x.jp>", "first"));
    // Both files would give a row for the same sender; the one that stays carries the subject of
    // the earlier file name.
    Put("mail0001a41_10000000.eml", PlainMail("Same <same@x.jp>", "again"));
    // A path past Windows' 260 bytes is read like any other.
    const std::string deep = JoinPath(folder, std::string(120, 'd'), std::string(120, 'e'));
    // Two nested names of 120 characters give over 240 before the root and the file name are
    // added; one single name of that total length would pass the usual limit of 255 for a path
    // component.
    ASSERT_TRUE(CreateDirectories(deep));

    CProject project = FormProject();
    int hidden = 0;
    SlotMailImportResult result;
    // Seven mails lie in the folder: one hidden, two unreadable and one a later copy of another,
    // which leaves three rows.
    ASSERT_TRUE(ImportSlotEmlFiles(folder, list, project, 0, hidden, &result));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(result.unreadable, 2);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"★"_sj, "花子"_sj, "hanako@x.jp", "web form"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"", "Bob", "bob@x.jp", "hello"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"", "Same", "same@x.jp", "first"}));
    EXPECT_EQ(list.GetItemText(0, SlotMailColumns::kFile), JoinPath(folder, "a.eml"));

    // Only the senders of KeySrcS are read for values; the long path is listed.
    Put(JoinPath(std::string(120, 'd'), JoinPath(std::string(120, 'e'), "long.eml")), PlainMail("x@y.jp", "long"));
    // The list is emptied by hand, so that the next load is not compared with rows left from the
    // first one.
    list.DeleteAllItems();
    project.m_keySrcS = "other@site.jp,bob@x.jp";
    ASSERT_TRUE(ImportSlotEmlFiles(folder, list, project, 0, hidden));
    EXPECT_EQ(Row(0)[2], "form@site.jp");
    // An added load puts its rows after those already there, which is why the last row is looked
    // at. The sender has no display name, so that column is empty.
    ASSERT_TRUE(ImportSlotEmlFiles(deep, list, project, 1, hidden));
    // Makes sure that the path really is longer than 260 bytes, however short the temporary root
    // is.
    ASSERT_GT(JoinPath(deep, "long.eml").size(), 260u);
    EXPECT_EQ(Row(list.GetItemCount() - 1), (std::vector<std::string>{"m", "", "x@y.jp", "long"}));

    // A missing folder is reported as a failure, not as a folder without mails.
    EXPECT_FALSE(ImportSlotEmlFiles(JoinPath(folder, "missing"), list, project, 0, hidden));
}

TEST_F(SlotMailImportTest, EveryWellFormedMailOfAFolderGetsItsRow)
{
    // Mails as other mailers write them: ISO-2022-JP text, multipart/alternative with HTML,
    // multipart/mixed with an attachment whose name comes in RFC 2231 pieces.
    const std::string corpus = JoinPath(test::TestDataDir(), "mail", "corpus");
    for (const char* name : {"real-iso2022jp-text.eml", "real-alternative-html.eml", "real-mixed-attachment.eml"})
        Put(name, test::ReadFileBytes(JoinPath(corpus, name)));
    Put("z-broken.eml", "no header at all");
    int hidden = 0;
    SlotMailImportResult result;
    // A project with default values has no keys, so names, addresses and subjects come from the
    // decoded headers alone.
    ASSERT_TRUE(ImportSlotEmlFiles(folder, list, CProject(), 0, hidden, &result));
    EXPECT_EQ(result.unreadable, 1);
    // The result names the file without its folder.
    EXPECT_EQ(result.firstUnreadable, "z-broken.eml");
    ASSERT_EQ(list.GetItemCount(), 3);
    // The rows follow the file names and not the order in which the files were written: the
    // alternative mail comes first, then the ISO-2022-JP text, then the one with the attachment.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"", "佐藤"_sj, "sato@example.jp", "HTMLのお知らせ"_sj}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"", "山田 太郎"_sj, "yamada@example.jp", "打ち合わせの件"_sj}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"", "鈴木"_sj, "suzuki@example.jp", "見積書送付"_sj}));
}

TEST_F(SlotMailImportTest, OneRowPerAddressAddedMarksAndRemovalFolders)
{
    Put("1.eml", PlainMail("Ann <ann@x.jp>", "one"));
    Put("2.eml", PlainMail("Ann Again <ann@x.jp>", "two"));
    Put("3.eml", PlainMail("Form <form@site.jp>", "form", "メール：carl@x.jp\r\n"_sj));
    CProject project = FormProject();
    project.m_uniq = 1;
    int hidden = 0;

    // Uniq without show-all: the second mail of an address adds nothing.
    ASSERT_TRUE(ImportSlotEmlFiles(folder, list, project, 1, hidden));
    ASSERT_EQ(list.GetItemCount(), 2);
    // The kind tells where the address came from in an added load: a narrow m for the sender of
    // the header, a wide one for a keyed value in the body.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"m", "Ann", "ann@x.jp", "one"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"ｍ"_sj, "Form", "carl@x.jp", "form"}));
    EXPECT_EQ(list.GetImage(0), list.GetImage(1));

    // Show-all keeps it as an excluded duplicate.
    list.DeleteAllItems();
    // Show-all is a mode of the list and not of the project, and it must be set before the load
    // for the duplicate to be kept as a row.
    list.ShowAllMode = 1;
    ASSERT_TRUE(ImportSlotEmlFiles(folder, list, project, 0, hidden));
    ASSERT_EQ(list.GetItemCount(), 3);
    // In a fresh load the first Ann has the normal image, while the second is marked U and gets
    // the excluded one.
    EXPECT_EQ(Row(1)[0], "U");
    EXPECT_EQ(list.GetImage(1), kImageExcludedRow);
    EXPECT_NE(list.GetImage(0), kImageExcludedRow);

    // A removal folder adds no row: the rows of its senders are marked in show-all mode ...
    const std::string removal = JoinPath(home.Root(), "removal");
    ASSERT_TRUE(CreateDirectories(removal));
    WriteFileBytes(JoinPath(removal, "r.eml"), PlainMail("Form <form@site.jp>", "stop", "メール：carl@x.jp\r\n"_sj));
    ASSERT_TRUE(ImportSlotEmlFiles(removal, list, project, 2, hidden));
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Row(2)[0], "M");
    EXPECT_EQ(list.GetImage(2), kImageExcludedRow);
    // ... and taken away otherwise.
    list.ShowAllMode = 0;
    // The same folder is applied again, now with show-all off: Carl's row goes and the count falls
    // from 3 to 2. The duplicate Ann is still row 1, as switching the mode by itself drops no
    // rows.
    ASSERT_TRUE(ImportSlotEmlFiles(removal, list, project, 2, hidden));
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Row(1)[2], "ann@x.jp");
}

TEST_F(SlotMailImportTest, ContactAndVcardFoldersListTheirAddressesAndCountHiddenFiles)
{
    Put("a.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Card;A\r\nEMAIL;PREF:card@x.jp\r\nEND:VCARD\r\n");
    // A file without a card gives no row and does not make the import fail; the cut-off contact
    // file below is treated the same way.
    Put("b.vcf", "not a card");
    Put("c.vcf", "BEGIN:VCARD\r\nN:Gone\r\nEMAIL:gone@x.jp\r\nEND:VCARD\r\n");
    ASSERT_TRUE(SetHidden(JoinPath(folder, "c.vcf"), true));
    // The file holds an address but no name, so the name is taken from the file name without its
    // extension.
    Put("Friend.contact", "<c:EmailAddressCollection><c:EmailAddress><c:Address>friend@x.jp</c:Address>"
                          "</c:EmailAddress></c:EmailAddressCollection>");
    Put("broken.contact", "<c:EmailAddress");
    int hidden = 0;
    ASSERT_TRUE(ImportVcfFiles(folder, list, 0, false, hidden));
    ASSERT_TRUE(ImportContactFiles(folder, list, 1, false, hidden));
    // The one counter is passed to both imports, and c.vcf, the one hidden file, is counted once.
    EXPECT_EQ(hidden, 1);
    ASSERT_EQ(list.GetItemCount(), 2);
    // Of "Card;A" the part before the semicolon becomes the name, and the last column shows the
    // file name, as a card has no subject.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"", "Card", "card@x.jp", "a.vcf"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"m", "Friend", "friend@x.jp", "Friend.contact"}));
    EXPECT_FALSE(ImportVcfFiles(JoinPath(folder, "missing"), list, 0, false, hidden));
}

} // namespace
} // namespace brl
