// Windows Contacts and vCard files as folder-list rows: the addresses found in the XML, the
// cards of one file, the packed line positions, and the modes with one row per address.
#include "addrlist/contact_rows.h"

#include "addrlist/address_list_model.h"
#include "addrlist/cert_import.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/addrlist_test_util.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// The second entry is in capitals and has no attributes, so both addresses are found only if tag
// names match in either case and attributes are optional.
const char kContactXml[] =
    "<?xml version=\"1.0\"?><c:contact><c:EmailAddressCollection>"
    "<c:EmailAddress c:ElementID=\"1\"><c:Address c:Version=\"1\">one@a.jp</c:Address></c:EmailAddress>"
    "<C:EMAILADDRESS><C:ADDRESS>two@a.jp</C:ADDRESS></C:EMAILADDRESS>"
    "</c:EmailAddressCollection></c:contact>";

TEST(ContactXml, AddressesInTheCollectionThenInLooseElements)
{
    std::size_t pos = 0;
    // The index counts addresses from 0, and one past the last gives an empty string, which lets a
    // caller loop until nothing comes back. The position is the byte offset of the address text
    // itself, not of its tag.
    EXPECT_EQ(GetContactXmlAddress(kContactXml, 0, &pos), "one@a.jp");
    EXPECT_EQ(std::string_view(kContactXml).substr(pos, 8), "one@a.jp");
    EXPECT_EQ(GetContactXmlAddress(kContactXml, 1), "two@a.jp");
    EXPECT_EQ(GetContactXmlAddress(kContactXml, 2), "");   // never counted twice by the second pass

    const std::string loose = "<c:EmailAddress><c:Address>x@a.jp</c:Address></c:EmailAddress>";
    EXPECT_EQ(GetContactXmlAddress(loose, 0), "x@a.jp");
    EXPECT_EQ(GetContactXmlAddress(loose, 1), "");
    // Text cut off inside a tag, or with no address after it, must end the search with an empty
    // result.
    for (const char* junk : {"", "not xml at all", "<c:EmailAddressCollection><c:Address", "<c:Address>",
                             "\xff\xfe<\0>"})
        EXPECT_EQ(GetContactXmlAddress(junk, 0), "") << junk;
}

class ContactRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectories(folder));
        list.InitForList(kFirstSlotListId);
        list.InitAddressList(kFirstSlotListId, 0, 0);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        test::WriteFileBytes(path, text);
        return path;
    }
    test::TempHome home;
    std::string folder = home.Root() + "/list";
    AddressListModel list;
};

TEST_F(ContactRowsTest, EveryAddressOfAContactFileIsARowNamedAfterTheFile)
{
    const std::string path = Write("Taro.contact", kContactXml);
    EXPECT_EQ(AddContactFileRow(list, path, kContactRowsBase, false), 2);
    ASSERT_EQ(list.GetItemCount(), 2);
    // The cells are mark, name, address, file name, time, full path and position. For a Contacts
    // file the position is the byte offset of the address. The time depends on when the test wrote
    // the file, so it is taken from the list here and only its length is checked below.
    EXPECT_EQ(test::RowCells(list, 0), (std::vector<std::string>{"", "Taro", "one@a.jp", "Taro.contact",
                                                                 std::string(list.GetItemText(0, 5)), path,
                                                                 std::to_string(std::string_view(kContactXml).find("one@"))}));
    EXPECT_EQ(list.GetItemText(0, 5).size(), 16u);
    EXPECT_EQ(AddContactFileRow(list, Write("junk.contact", "junk"), kContactRowsBase, false), 0);
    EXPECT_EQ(AddContactFileRow(list, folder + "/missing.contact", kContactRowsBase, false), 0);
    EXPECT_EQ(list.GetItemCount(), 2);
}

TEST_F(ContactRowsTest, CardsOfAVcardFileGiveTheirAddressesWithPackedLinePositions)
{
    // The trailing numbers are file lines counted from 0, as the packed positions use them. The
    // name is the part of the N line before the first semicolon, converted from UTF-8 to Shift_JIS
    // where the line says so. Since a1 stands before that line, the name has to be found before
    // the row is made.
    std::string text = "BEGIN:VCARD\r\n"              // 0
                       "EMAIL;INTERNET:a1@x.jp\r\n"   // 1: before the N line, named all the same
                       "N;CHARSET=UTF-8:\xE5\xB1\xB1\xE7\x94\xB0;Taro\r\n"   // 2
                       "EMAIL:a2@x.jp;junk\r\n"       // 3
                       "EMAIL;PREF:\r\n"              // 4: empty, not counted
                       "END:VCARD\r\n"                // 5
                       "BEGIN:VCARD\r\n"              // 6
                       "N:Second;S\r\n";              // 7
    for (int i = 0; i < 105; ++i)
        text += "EMAIL;INTERNET:m" + std::to_string(i) + "@x.jp\r\n";   // 8 ...
    text += "END:VCARD\r\n";
    const std::string path = Write("two.vcf", text);

    // The first card gives 2 addresses and the second stops at 99 of its 105, so the last row,
    // index 100, is m98. The total of 101 shows that the limit is not one for the whole file.
    EXPECT_EQ(AddVcardFileRow(list, path, kContactRowsBase, false), 2 + 99);
    ASSERT_EQ(list.GetItemCount(), 101);
    EXPECT_EQ(list.GetItemText(0, 2), "山田"_sj);
    EXPECT_EQ(test::Addr(list, 0), "a1@x.jp");
    // The N line is in the upper 16 bits and the EMAIL line in the lower ones, so this is 131073.
    // Lines count from the start of the file, not of the card: the second card's first row has 7
    // and 8.
    EXPECT_EQ(list.GetItemInt(0, kFolderListPositionColumn), (2 << 16) | 1);
    EXPECT_EQ(test::Addr(list, 1), "a2@x.jp");
    EXPECT_EQ(list.GetItemInt(1, kFolderListPositionColumn), (2 << 16) | 3);
    EXPECT_EQ(list.GetItemText(2, 2), "Second");
    EXPECT_EQ(list.GetItemInt(2, kFolderListPositionColumn), (7 << 16) | 8);
    EXPECT_EQ(test::Addr(list, 100), "m98@x.jp");
    EXPECT_EQ(std::string(list.GetItemText(0, kFolderListFileColumn)), path);
}

TEST_F(ContactRowsTest, ModesWithOneRowPerAddress)
{
    const std::string a = Write("a.vcf", "BEGIN:VCARD\nN:A\nEMAIL;PREF:same@x.jp\nEMAIL;INTERNET:only@x.jp\nEND:VCARD\n");
    const std::string b = Write("b.vcf", "BEGIN:VCARD\nN:B\nEMAIL;PREF:same@x.jp\nEND:VCARD\n");

    // The base list with Uniq: the repeated address is counted but not listed.
    EXPECT_EQ(AddVcardFileRow(list, a, kContactRowsBase, true), 2);
    // The result counts addresses found, not rows added: this call returns 1 while the list stays
    // at two rows.
    EXPECT_EQ(AddVcardFileRow(list, b, kContactRowsBase, true), 1);
    EXPECT_EQ(test::Addresses(list), (std::vector<std::string>{"same@x.jp", "only@x.jp"}));

    // In show-all mode it stays visible as an excluded duplicate; an added file marks "m".
    list.DeleteAllItems();
    // The mode is set before the files are read, because a repeated address is kept or dropped at
    // the moment it is added.
    list.ShowAllMode = 1;
    AddVcardFileRow(list, a, kContactRowsBase, true);
    AddVcardFileRow(list, b, kContactRowsAdd, true);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetImage(2), kImageExcludedRow);
    // The row came from an added file, yet the duplicate mark takes the place of the added one.
    EXPECT_EQ(list.GetItemText(2, 1), kMarkDuplicate);
    list.ShowAllMode = 0;
    list.DeleteAllItems();
    AddVcardFileRow(list, a, kContactRowsBase, false);
    AddContactFileRow(list, Write("c.contact", "<c:EmailAddress><c:Address>new@x.jp</c:Address></c:EmailAddress>"),
                      kContactRowsAdd, false);
    EXPECT_EQ(list.GetItemText(2, 1), kMarkAddedMerge);

    // A removal file takes its addresses out, or marks them in show-all mode.
    EXPECT_EQ(AddVcardFileRow(list, b, kContactRowsRemove, false), 0);
    EXPECT_EQ(test::Addresses(list), (std::vector<std::string>{"only@x.jp", "new@x.jp"}));
    list.ShowAllMode = 1;
    AddVcardFileRow(list, a, kContactRowsRemove, false);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetImage(0), kImageExcludedRow);
    EXPECT_EQ(list.GetItemText(0, 1), kMarkRemovalMerge);
}

} // namespace
} // namespace brl
