// Certificate files as address-list rows: the row's cells, the modes of the folder imports,
// one row per address, hidden files, and files that give no row.
#include "addrlist/cert_import.h"

#include "addrlist/address_list_model.h"
#include "platform/fs.h"
#include "tests/support/smime_certs.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

class CertImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok);
        ASSERT_TRUE(certs.AddPerson("a", "Alice Cert", "alice@example.jp"));
        ASSERT_TRUE(CreateDirectories(folder));
        test::WriteFileBytes(folder + "/a.cer", test::ReadFileBytes(certs.Path("a.cer")));
        test::WriteFileBytes(folder + "/a2.cer", test::ReadFileBytes(certs.Path("a.pem")));
        test::WriteFileBytes(folder + "/ca.cer", test::ReadFileBytes(certs.Path("ca.pem")));   // no e-mail name
        test::WriteFileBytes(folder + "/junk.cer", "junk");
        test::WriteFileBytes(folder + "/other.txt", test::ReadFileBytes(certs.Path("a.pem")));
        list.InitForList(kFirstSlotListId);
        list.InitAddressList(kFirstSlotListId, 0, 0);
    }
    test::TempHome home;
    test::SmimeCerts certs{home.Root() + "/certs"};
    std::string folder = home.Root() + "/list";
    AddressListModel list;
};

TEST_F(CertImportTest, RowsOfAFolder)
{
    int hidden = 0;
    ASSERT_TRUE(ImportCerFiles(folder, list, kCertImportBase, false, hidden));
    ASSERT_EQ(list.GetItemCount(), 2);   // the CA and the junk file give no row
    EXPECT_EQ(std::string(list.GetItemText(0, 2)), "Alice Cert");
    EXPECT_EQ(std::string(list.GetItemText(0, 3)), "alice@example.jp");
    EXPECT_EQ(std::string(list.GetItemText(0, 4)), "a.cer");
    EXPECT_EQ(std::string(list.GetItemText(0, kFolderListFileColumn)), folder + "/a.cer");
    EXPECT_EQ(list.GetItemText(0, 5).size(), 16u);   // "hh:mm MM/DD/YYYY"
    EXPECT_EQ(hidden, 0);

    // One row per address; a hidden file is counted and skipped.
    list.DeleteAllItems();
    ASSERT_TRUE(SetHidden(folder + "/a2.cer", true));
    ASSERT_TRUE(ImportCerFiles(folder, list, kCertImportAdd, true, hidden));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), "m");
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(ImportCertificateFile(list, folder + "/a.cer", kCertImportBase, true), 1);
    EXPECT_EQ(list.GetItemCount(), 1);

    // A replacement takes the old row of the address away first.
    list.AppendRow({"", "", "Other", "alice@example.jp", "", "", "", ""});
    EXPECT_EQ(ImportCertificateFile(list, folder + "/a.cer", kCertImportReplace, false), 1);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(std::string(list.GetItemText(0, 2)), "Alice Cert");

    int none = 0;
    EXPECT_FALSE(ImportCerFiles(home.Root() + "/missing", list, kCertImportBase, false, none));
}

} // namespace
} // namespace brl
