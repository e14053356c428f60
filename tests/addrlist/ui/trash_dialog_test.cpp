// The trash bin dialog, offscreen: the hidden items of a folder as rows, its menu, the three
// ways out of the bin with files that cannot be removed, the column sort and double clicks.
#include "addrlist/ui/trash_dialog.h"

#include "platform/fs.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include <gtest/gtest.h>

namespace brl {
namespace {

// Each test gets a fresh temporary folder holding three hidden items and one visible one, and a
// dialog loaded from it. The tests call the dialog's handlers directly with row numbers, then
// compare the names in its model, its menu ids and the files left on disk. Rows start as 0 Mail
// Sender, 1 card, 2 Zed, and later row numbers depend on what earlier commands removed or sorted.
class TrashDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectories(folder));
        Put("m.eml", "From: Mail Sender <mail@x.jp>\r\nSubject: s\r\n\r\nbody\r\n", 1700000000);
        Put("v.vcf", "BEGIN:VCARD\r\nFN:card\r\nEMAIL;PREF:card@x.jp\r\nEND:VCARD\r\n", 1600000000);
        Put("Zed.contact", "<c:EmailAddress><c:Address>zed@x.jp</c:Address></c:EmailAddress>", 1650000000);
        Put("shown.vcf", "BEGIN:VCARD\r\nEMAIL;PREF:shown@x.jp\r\nEND:VCARD\r\n", 0);
        // shown.vcf is left out as the control: it must get no row and must outlive emptying.
        for (const char* name : {"m.eml", "v.vcf", "Zed.contact"})
            ASSERT_TRUE(SetHidden(folder + "/" + name, true));
        // The folder has to be set before OnInitDialog, which reads the rows from it.
        dialog.folder = folder;
        dialog.openItem = [this](const std::string& path) { opened.push_back(path); };
        dialog.OnInitDialog();
    }
    // A time of 0 keeps the modification time the write gave. The return type stays void because
    // ASSERT_TRUE needs it.
    void Put(const std::string& name, const std::string& bytes, std::int64_t time)
    {
        test::WriteFileBytes(folder + "/" + name, bytes);
        if (time)
            ASSERT_TRUE(SetModifiedTime(folder + "/" + name, time));
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const TrashItem& item : dialog.Model().Items())
            names.push_back(item.name);
        return names;
    }
    std::vector<int> MenuIds()
    {
        // The caller owns the menu. A bin without rows gives null, which ends here as an empty
        // list of ids.
        std::unique_ptr<QMenu> menu(dialog.MakeMenu());
        std::vector<int> ids;
        if (menu)
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    ids.push_back(a->data().toInt());
        return ids;
    }

    // Order matters: folder is built from home, and dialog, declared later, is destroyed before
    // the temporary folder.
    test::TempHome home;
    std::string folder = home.Root() + "/list";
    CLTDust dialog{nullptr};
    std::vector<std::string> opened;
};

TEST_F(TrashDialogTest, TheBinListsTheHiddenItemsAndItsMenuFollowsTheSelection)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"こみ箱"));
    // The mail shows its sender's name, the vCard its FN, and the contact, which holds only an
    // address, its file name without the extension.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mail Sender", "card", "Zed"}));
    EXPECT_EQ(dialog.Model().headerData(2, Qt::Horizontal).toString(), QStringLiteral(u"削除日付"));
    EXPECT_TRUE(dialog.List()->isColumnHidden(3));
    EXPECT_EQ(MenuIds(), std::vector<int>{CLTDust::kCmdEmpty});
    dialog.SelectRows({1});
    EXPECT_EQ(MenuIds(), (std::vector<int>{CLTDust::kCmdDelete, CLTDust::kCmdRestore, CLTDust::kCmdEmpty}));

    CLTDust empty(nullptr);
    empty.folder = home.Root() + "/nothing";
    empty.OnInitDialog();
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_EQ(empty.MakeMenu(), nullptr);
}

TEST_F(TrashDialogTest, RestoringAndDeletingTakeOnlyTheRowsWhoseFilesGave)
{
    // A read-only file cannot be deleted: it stays in the bin, still hidden.
    ASSERT_TRUE(SetReadOnly(folder + "/m.eml", true));
    // Row 0 fails and row 2 must still go, so one refusal does not end the command.
    dialog.SelectRows({0, 2});
    dialog.OnCommand(CLTDust::kCmdDelete);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mail Sender", "card"}));
    EXPECT_FALSE(PathExists(folder + "/Zed.contact"));
    EXPECT_EQ(dialog.restored, 0);

    // The removed row was the last, so card is still row 1.
    dialog.SelectRows({1});
    dialog.OnCommand(CLTDust::kCmdRestore);
    EXPECT_EQ(Names(), std::vector<std::string>{"Mail Sender"});
    EXPECT_FALSE(IsHidden(folder + "/v.vcf"));
    EXPECT_EQ(dialog.restored, 1);

    // Emptying keeps the row of the file it could not delete, and drops a row whose file is gone.
    Put("gone.vcf", "BEGIN:VCARD\r\nEMAIL;PREF:g@x.jp\r\nEND:VCARD\r\n", 0);
    ASSERT_TRUE(SetHidden(folder + "/gone.vcf", true));
    // Loading again picks up gone.vcf. With v.vcf restored, the two rows are m.eml and gone.vcf.
    dialog.OnInitDialog();
    ASSERT_EQ(dialog.RowCount(), 2);
    ASSERT_TRUE(RemoveFile(folder + "/gone.vcf"));
    dialog.OnCommand(CLTDust::kCmdEmpty);
    EXPECT_EQ(Names(), std::vector<std::string>{"Mail Sender"});
    EXPECT_TRUE(IsHidden(folder + "/m.eml"));
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(dialog.itemsLeft, 1);
    EXPECT_TRUE(PathExists(folder + "/shown.vcf"));
}

TEST_F(TrashDialogTest, AColumnClickSortsOneWayThenTheOtherAndTheSelectionStays)
{
    dialog.SelectRows({1});   // card
    dialog.OnColumnClick(kTrashName);
    // Case is ignored: by bytes, "Mail Sender" (M is 4D) would come before "card" (c is 63).
    EXPECT_EQ(Names(), (std::vector<std::string>{"card", "Mail Sender", "Zed"}));
    dialog.OnColumnClick(kTrashName);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zed", "Mail Sender", "card"}));
    // The selection follows the item, not the row number: card went from row 1 to 0, then to 2.
    EXPECT_EQ(dialog.SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(dialog.Model().headerData(0, Qt::Horizontal).toString(), QStringLiteral(u"名前▲"));
    // Another column takes the direction used last: descending dates, by their minutes.
    dialog.OnColumnClick(kTrashDate);
    // The times set were 1700000000, 1650000000 and 1600000000, newest first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mail Sender", "Zed", "card"}));
}

TEST_F(TrashDialogTest, ADoubleClickOpensMailsOnlyThroughTheMailView)
{
    dialog.OnDoubleClick(1);   // the vCard
    dialog.OnDoubleClick(2);   // the contact
    EXPECT_TRUE(opened.empty());
    dialog.OnDoubleClick(0);
    // The callback gets the full path, not the name shown in the row.
    EXPECT_EQ(opened, std::vector<std::string>{folder + "/m.eml"});
}

} // namespace
} // namespace brl
