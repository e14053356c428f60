// The recipient list's rows: a vCard entry shown, updated and moved to a new file, group
// lists as rows, and the walk of the folder with its skips, progress and stop request.
#include "addrlist/recipient_list.h"

#include "addrlist/address_book.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/addrlist/recipient_table_list.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace brl {
namespace {

// Members initialise in declaration order: folder needs home's root, and list needs folder, so
// reordering them would build a path from an unconstructed object.
class RecipientListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectories(folder)); }
    CContactRecord Entry(const std::string& family, const std::string& given, const std::string& address)
    {
        // InitContactRecord runs first, so that the fields set below it stay as the test gave
        // them.
        CContactRecord r;
        InitContactRecord(r, "srv");
        r.m_flags = kContactNew;
        r.m_familyName = family;
        r.m_givenName = given;
        r.m_mailAddress = address;
        return r;
    }
    test::TempHome home;
    std::string folder = home.Root() + "/Group";
    TableList list{folder};
};

TEST_F(RecipientListTest, AWrittenEntryIsShownAndUpdatedInItsRow)
{
    CContactRecord r = Entry("山田"_sj, "太郎"_sj, "a@b.jp");
    r.m_recipientName = "山田, 様"_sj;
    r.m_mark = 2;
    r.m_useCount = 7;
    // The result counts added rows: 1 here, 0 for the updates and the unshown write further down.
    // The record also carries its file path out in m_path, which the later steps rely on.
    EXPECT_EQ(WriteVcardFile(r, folder, &list), 1);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.rows[0].image, kImageVcardRow);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Mark), "▲"_sj);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Name), "山田 太郎"_sj);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Name2), "太郎 山田"_sj);
    // The comma inside the name would read as a separator between recipients, hence the quotes
    // around it in the cell.
    EXPECT_EQ(list.Cell(0, RecipientColumn::ToName), "\"山田, 様\""_sj);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Count), "7");
    EXPECT_EQ(list.Cell(0, RecipientColumn::FileName), "V00000000.vcf");
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.treeCount, 1);
    // The result is the row index plus one, so row 0 gives 1 and 0 means no match. The file name
    // matches whatever its letter case.
    EXPECT_EQ(FindRecipientRowByFileName(list, folder + "/v00000000.VCF"), 1);
    EXPECT_EQ(FindRecipientRowByFileName(list, folder + "/V00000009.vcf"), 0);

    // Rewritten in place: the row is updated, not added.
    r.m_flags = kContactKeepSelection;
    // With no given name the swapped form is the family name alone, without a stray space.
    r.m_givenName.clear();
    // Cleared beforehand, so that a write that selected the row would show up as 0 in the check
    // below.
    list.selected = -1;
    EXPECT_EQ(WriteVcardFile(r, folder, &list), 0);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Cell(0, RecipientColumn::Name2), "山田"_sj);
    EXPECT_EQ(list.selected, -1);   // 0x40 leaves the selection alone
    EXPECT_TRUE(FileExists(r.m_path));

    // A row whose entry moved to another file: the row follows and the old file goes.
    const std::string old = r.m_path;
    // The row still holds the old file name while the record already points elsewhere; the old
    // path is kept above because this assignment overwrites it.
    r.m_path = home.Root() + "/elsewhere/V00000000.vcf";
    ASSERT_TRUE(CreateDirectories(home.Root() + "/elsewhere"));
    EXPECT_EQ(WriteVcardFile(r, folder, &list), 0);
    EXPECT_FALSE(FileExists(old));
    EXPECT_EQ(list.RowCount(), 1);

    // Written only, not shown.
    CContactRecord quiet = Entry("Q", "", "q@b.jp");
    quiet.m_flags = static_cast<int>(kContactFileOnly);
    EXPECT_EQ(WriteVcardFile(quiet, folder, &list), 0);
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(RecipientListTest, TheFolderWalkShowsCardsAndGroupListsAndSkipsTheRest)
{
    // The three cards take V00000000 to V00000002 in turn. The next steps depend on those names:
    // they overwrite the second and hide the third, which leaves two cards to show.
    for (const char* address : {"a@x.jp", "b@x.jp", "c@x.jp"}) {
        CContactRecord r = Entry("N", "", address);
        WriteVcardFile(r, folder, nullptr);
    }
    test::WriteFileBytes(folder + "/V00000001.vcf",
                         "BEGIN:VCARD\r\nN:Other\r\nEMAIL;PREF:o@x.jp\r\nEND:VCARD\r\n");   // another program's
    ASSERT_TRUE(SetHidden(folder + "/V00000002.vcf", true));
    test::WriteFileBytes(folder + "/Friends.txt", "9 2 0 0 srv\r\n\ta@x.jp\tA\r\n\tb@x.jp\tB\r\n");
    test::WriteFileBytes(folder + "/Old.txt", "1 0 -1 0 srv\r\n\ta@x.jp\tA\r\n");
    ASSERT_TRUE(SetHidden(folder + "/Old.txt", true));
    test::WriteFileBytes(folder + "/cus_meibo.txt", "settings");

    std::vector<int> progress;
    RecipientLoadControl control;
    control.expectedCount = 0;   // unknown: no division by it
    control.progress = [&](int p) { progress.push_back(p); };
    // The final count of 3 is two cards plus one group list, so the card load must drop these five
    // rows and the group load must append to what the cards left.
    list.rows.resize(5);         // rows of an earlier load go
    EXPECT_EQ(LoadRecipientVcards(list, control), 2);
    // Of the three .txt files only Friends.txt counts: Old.txt is hidden and cus_meibo.txt is no
    // group list.
    EXPECT_EQ(LoadRecipientGroupLists(list, control), 1);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.rows[0].image, kImageVcardRow);
    EXPECT_EQ(list.rows[1].image, kImageForeignVcardRow);
    EXPECT_EQ(list.Cell(1, RecipientColumn::Address), "o@x.jp");
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.Cell(2, RecipientColumn::Name), "Friends");
    EXPECT_EQ(list.Cell(2, RecipientColumn::Address), "2 件存在します"_sj);
    EXPECT_EQ(list.Cell(2, RecipientColumn::ToName), "グループリスト"_sj);
    EXPECT_EQ(list.Cell(2, RecipientColumn::Mark), "★"_sj);
    // The creation time differs on each run, so only the length of its text is checked.
    EXPECT_EQ(list.Cell(2, RecipientColumn::Created).size(), 16u);
    EXPECT_EQ(list.Cell(2, RecipientColumn::FileName), "Friends.txt");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    // A count smaller than the files never passes 100; a stop ends the walk after a file.
    progress.clear();
    // At least two cards are walked against an expected one, which unclamped would come to 200
    // percent.
    control.expectedCount = 1;
    LoadRecipientVcards(list, control);
    for (int p : progress)
        EXPECT_LE(p, 100);
    std::atomic<int> state{0};
    control.stopState = &state;
    // The stop is requested from inside the walk at the first progress above 0, when one card is
    // already in, so the load returns 1 instead of 2.
    control.progress = [&](int p) {
        if (p > 0)
            state = 2;
    };
    EXPECT_EQ(LoadRecipientVcards(list, control), 1);
}

TEST(RecipientNames, AddressListNormalising)
{
    EXPECT_EQ(NormalizeAddressList("a b,c.d"), "a,b,c,d");
    // Full-width spaces, commas and stops each become one ASCII comma, and the one at the end
    // stays.
    EXPECT_EQ(NormalizeAddressList("山　田、太。郎，x．"_sj), "山,田,太,郎,x,"_sj);
    EXPECT_EQ(NormalizeAddressList(""), "");
    // The member at index 0 is skipped as the one being compared; its duplicate at index 2 is
    // reported as 3, counted from one, which leaves 0 free for no duplicate.
    EXPECT_EQ(FindOtherMemberWithAddress({"a", "b", "a"}, "a", 0), 3);
    EXPECT_EQ(FindOtherMemberWithAddress({"a", "b"}, "a", 0), 0);
}

} // namespace
} // namespace brl
