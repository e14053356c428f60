// The trash bin of a folder list: which hidden files it lists with which name and address,
// what deleting, restoring and emptying do to files that cannot be removed, and sorting.
#include "addrlist/trash_bin.h"

#include "platform/fs.h"
#include "tests/support/smime_certs.h"

#include <gtest/gtest.h>


namespace brl {
namespace {

// Each test starts with a fresh folder of eight files: four hidden ones that yield an address,
// three hidden ones that yield none, and one visible card that has an address but must not be
// listed.
class TrashBinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectories(folder));
        ASSERT_TRUE(certs.ok);
        ASSERT_TRUE(certs.AddPerson("c", "Cert Person", "cert@x.jp"));
        Put("m.eml", "From: Mail Sender <mail@x.jp>\r\nSubject: s\r\n\r\nbody\r\n");
        Put("v.vcf", "BEGIN:VCARD\r\nFN:Card Name\r\nEMAIL;PREF:card@x.jp\r\nEND:VCARD\r\n");
        Put("Contact Name.contact", "<c:EmailAddress><c:Address>contact@x.jp</c:Address></c:EmailAddress>");
        Put("c.cer", test::ReadFileBytes(certs.Path("c.cer")));
        Put("ca.cer", test::ReadFileBytes(certs.Path("ca.pem")));   // no e-mail name
        Put("noaddr.vcf", "BEGIN:VCARD\r\nFN:Nobody\r\nEND:VCARD\r\n");
        Put("junk.contact", "junk");
        Put("shown.vcf", "BEGIN:VCARD\r\nEMAIL;PREF:shown@x.jp\r\nEND:VCARD\r\n");
        // shown.vcf is left out on purpose: it differs from v.vcf in being visible, which alone
        // must keep it off the list.
        for (const char* name : {"m.eml", "v.vcf", "Contact Name.contact", "c.cer", "ca.cer", "noaddr.vcf",
                                 "junk.contact"})
            ASSERT_TRUE(SetHidden(folder + "/" + name, true));
        // Set last, because writing the file would move its time again; the listing test expects
        // exactly this time in the date column.
        ASSERT_TRUE(SetModifiedTime(folder + "/v.vcf", 1700000000));
    }
    void Put(const std::string& name, const std::string& bytes) { test::WriteFileBytes(folder + "/" + name, bytes); }

    // Declaration order matters: certs and folder are built from home.Root(), so home must come
    // first.
    test::TempHome home;
    test::SmimeCerts certs{home.Root() + "/certs"};
    std::string folder = home.Root() + "/list";
};

TEST_F(TrashBinTest, TheHiddenFilesThatNameAnAddressAreListedKindByKind)
{
    std::vector<int> progress;
    const std::vector<TrashItem> items = ListTrash(folder, [&](int p) { progress.push_back(p); });
    ASSERT_EQ(items.size(), 4u);
    // The order is mail, card, contact, certificate. The contact's content holds only an address,
    // so its expected name is the file name without its extension.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Mail Sender", "mail@x.jp"}, {"Card Name", "card@x.jp"}, {"Contact Name", "contact@x.jp"},
        {"Cert Person", "cert@x.jp"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, expected[i].first);
        EXPECT_EQ(items[i].address, expected[i].second);
    }
    std::tm tm{};
    const std::time_t t = 1700000000;
    // The bin shows local time, so the expected text is computed in the machine's own zone instead
    // of being written out.
    localtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%H:%M %m/%d/%Y", &tm);
    EXPECT_EQ(items[1].date, date);
    EXPECT_EQ(items[1].path, folder + "/v.vcf");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(TrashBinTest, AFileThatCannotBeRemovedStaysInTheBin)
{
    const std::string v = folder + "/v.vcf", m = folder + "/m.eml";
    ASSERT_TRUE(SetReadOnly(v, true));   // refused as Windows refuses a read-only file
    EXPECT_FALSE(DeleteTrashItem(v));
    EXPECT_FALSE(EmptyTrashItem(v));
    // A refused removal must leave both the file and its hidden mark, or the row would vanish from
    // the next listing.
    EXPECT_TRUE(FileExists(v));
    EXPECT_TRUE(IsHidden(v));

    // Restoring only clears the hidden mark; the file stays where it is.
    EXPECT_TRUE(RestoreTrashItem(m));
    EXPECT_FALSE(IsHidden(m));
    EXPECT_TRUE(FileExists(m));
    EXPECT_TRUE(DeleteTrashItem(folder + "/c.cer"));
    EXPECT_FALSE(FileExists(folder + "/c.cer"));

    // Gone already: emptying counts it as gone, the other two commands keep the row.
    EXPECT_TRUE(EmptyTrashItem(folder + "/c.cer"));
    EXPECT_FALSE(DeleteTrashItem(folder + "/c.cer"));
    EXPECT_FALSE(RestoreTrashItem(folder + "/c.cer"));
}

TEST(TrashSort, ColumnsAndDirections)
{
    std::vector<TrashItem> items = {{"b", "B@x", "10:00 01/02/2024", "1"},
                                    {"A", "a@x", "09:00 12/31/2023", "2"},
                                    {"c", "c@x", "09:30 01/02/2024", "3"}};
    // The path serves as a row tag, so the joined paths spell the current order.
    auto order = [&] {
        std::string s;
        for (const TrashItem& i : items)
            s += i.path;
        return s;
    };
    SortTrashItems(items, kTrashName, true);
    EXPECT_EQ(order(), "213");
    // Letter case is ignored: descending gives c, B, a, hence 312. A plain byte comparison would
    // put B last and give 321.
    SortTrashItems(items, kTrashAddress, false);
    EXPECT_EQ(order(), "312");
    // Row 2 is from the year before; rows 3 and 1 share a day and follow by time, 09:30 before
    // 10:00.
    SortTrashItems(items, kTrashDate, true);
    EXPECT_EQ(order(), "231");

    // Before any sort: column 0, descending. The same column reverses, another keeps the
    // direction used last.
    int state = 0;
    // The state packs the column above bit 16 and the direction in bit 0, where 1 is ascending.
    state = NextTrashSortState(state, 0);
    EXPECT_EQ(state, (0 << 16) | 1);
    state = NextTrashSortState(state, 0);
    EXPECT_EQ(state, 0);
    state = NextTrashSortState(state, 2);
    EXPECT_EQ(state, (2 << 16) | 0);
    state = NextTrashSortState(state, 2);
    EXPECT_EQ(state, (2 << 16) | 1);
    // Column 2 was left ascending, so column 1 starts ascending too: 131073 becomes 65537.
    EXPECT_EQ(NextTrashSortState(state, 1), (1 << 16) | 1);
}

} // namespace
} // namespace brl
