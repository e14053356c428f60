// The held, draft and sent lists in the real main window, offscreen: a held item with two
// attachments written and read back byte-exact, shown by its view with its kind icon and body,
// reselected after a rebuild; orphan item folders go; deleted items, cards and group lists show
// in the trash and take marks in their files.
#include "app/ui/main_window_mail_lists.h"

#include "addrlist/ui/color_list.h"
#include "addrlist/address_book.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "core/file_helpers.h"
#include "controls/ui/tree_list_ctrl.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"

#include <QLabel>
#include <QTreeWidgetItem>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

// Items are written as files into the folder of their list, the view is switched or rebuilt, and
// the rows are compared with the files. A row is identified by its file path, which WriteItem
// returns and GetListItemText gives back. Deleting here means setting the hidden flag: the file
// stays where it is, leaves its normal list and turns up in the trash.
class ItemListsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        mail = window->MailLists();
        ASSERT_NE(mail, nullptr);
        resv = window->State().m_paths.m_resvFolder;
        ASSERT_TRUE(CreateDirectories(resv));
    }

    // The item is taken by value, so a caller can change one field and write the same object again
    // for another list.
    std::string WriteItem(const std::string& name, CMailItem item, int listId)
    {
        const std::string path = JoinPath(OutboxFolder(listId), name);
        EXPECT_TRUE(WriteMailItemFile(path, path, item, listId));
        return path;
    }
    // Held and sent have their own folders. Every other id falls through to the draft folder.
    std::string OutboxFolder(int listId)
    {
        const DataFolderPaths& p = window->State().m_paths;
        return listId == kMailHeldListId ? p.m_resvFolder : listId == kMailSentListId ? p.m_sendFolder : p.m_ysndFolder;
    }
    std::string PageText()
    {
        return test::PagePlainText(qobject_cast<MailWebView*>(window->WebView(kContentBrowserId)));
    }
    std::string Label(int id) { return FromQString(qobject_cast<QLabel*>(window->GetControl(id))->text()); }

    MainWindowMailLists* mail = nullptr;
    std::string resv;
};

TEST_F(ItemListsWindowTest, HeldItemWithAttachmentsIsWrittenReadBackAndShown)
{
    // The attachments start outside the held folder, one of them in a subfolder, so the test can
    // tell copied files from merely linked ones.
    const std::string outside = home.DataHome() + "/files";
    ASSERT_TRUE(CreateDirectories(outside + "/a"));
    // The length is given because the data holds a zero byte, at which a plain literal would end:
    // 8 characters of text and 6 further bytes make 14.
    const std::string pdf("%PDF-1.4\0\x01\x02\xff\r\n", 14);
    WriteFileBytes(outside + "/a/plan.pdf", pdf);
    WriteFileBytes(outside + "/card.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");

    CMailItem item;
    item.m_to = "to@example.jp";
    item.m_from = "me@example.jp";
    item.m_subject = "予定"_sj;
    // Attachment paths are joined with a vertical bar in a single string.
    item.m_attachments = outside + "/a/plan.pdf|" + outside + "/card.vcf";
    item.m_body = "held_body_line\r\n";
    const std::string path = WriteItem("N0001.txt", item, kMailHeldListId);
    CMailItem other;
    other.m_subject = "other";
    other.m_from = "Other <o@example.jp>";
    other.m_body = "second_item\r\n";
    WriteItem("Q0002.txt", other, kMailHeldListId);
    // A folder left behind by an item that is gone, and one whose item is in the trash.
    ASSERT_TRUE(CreateDirectories(resv + "/N0099"));
    WriteFileBytes(resv + "/N0099/Mail.txt", "left over");
    const std::string deleted = WriteItem("N0003.txt", other, kMailHeldListId);
    ASSERT_TRUE(SetHidden(deleted, true));

    CMailItem back;
    ASSERT_TRUE(ReadMailItemFile(path, back));
    // On writing, each attachment is copied into a folder named after the item file without its
    // extension, and the stored path points at the copy. The source subfolder a is dropped:
    // a/plan.pdf of N0001.txt becomes N0001/plan.pdf.
    EXPECT_EQ(back.m_attachments, resv + "/N0001/plan.pdf|" + resv + "/N0001/card.vcf");
    EXPECT_EQ(ReadFileBytes(resv + "/N0001/plan.pdf"), pdf);
    EXPECT_EQ(ReadFileBytes(resv + "/N0001/card.vcf"), "BEGIN:VCARD\r\nEND:VCARD\r\n");
    EXPECT_EQ(back.m_body, item.m_body);

    window->Lists().SetViewMode(2, 0);
    CColorList* list = mail->MailList(kMailHeldListId);
    ASSERT_NE(list, nullptr);
    const MailListColumns* c = mail->Columns(kMailHeldListId);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    // Row order is not assumed. With two rows, 1 - held is always the other one.
    int held = mail->GetListItemText(kMailHeldListId, 0) == path ? 0 : 1;
    // The expected icon is 25 for N0001 and also for N0003, which has no attachments and is
    // checked later in the trash, while Q0002 gets 24.
    EXPECT_EQ(list->List().GetImage(held), 25);
    EXPECT_EQ(list->List().GetImage(1 - held), 24);
    EXPECT_EQ(std::string(list->List().GetItemText(held, c->extra)), "A");
    EXPECT_EQ(std::string(list->List().GetItemText(held, c->subject)), "予定"_sj);
    // Showing the list clears N0099, which has no item file, but must keep N0003: its item is only
    // hidden, and its folder is still needed while it is in the trash.
    EXPECT_FALSE(PathExists(resv + "/N0099"));
    EXPECT_TRUE(IsDirectory(resv + "/N0003"));
    // Three item files exist, but the hidden one is not counted, neither in this label nor in the
    // folder tree.
    EXPECT_EQ(Label(1011), std::string("2 件のアイテムがあります"_sj));
    CTreeListCtrl* tree = window->Lists().FolderTree();
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == kMailHeldListId)
            EXPECT_EQ(tree->topLevelItem(row)->text(kTreeColCount), QString("2"));

    // The other row chosen, then the list rebuilt: the same row comes back selected and shown.
    list->SelectOnly(1 - held);
    mail->SelectionToPreview(kMailHeldListId, 1 - held);
    // The web view renders asynchronously, so the text is polled for up to 60 seconds instead of
    // being read once.
    ASSERT_TRUE(WaitFor([&] { return PageText().find("second_item") != std::string::npos; }, 60000));
    window->Router().DispatchCommand(kCmdRebuildMailList);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    const int selected = list->List().FirstSelectedRow();
    ASSERT_GE(selected, 0);
    // Compares the file name and not the row number, since a rebuild creates the rows anew.
    EXPECT_EQ(GetFileNameFromPath(mail->GetListItemText(kMailHeldListId, selected)), "Q0002.txt");
    list->SelectOnly(held);
    mail->SelectionToPreview(kMailHeldListId, held);
    EXPECT_TRUE(WaitFor([&] { return PageText().find("held_body_line") != std::string::npos; }, 60000));
    EXPECT_TRUE(window->GetControl(1175)->isVisibleTo(window.get()));
    // The mark commands used in these tests run in step with the stored mark: 20011 gives 2, 20012
    // gives 3, 20013 gives 4 and 20014 gives 5.
    window->Router().DispatchCommand(20013);
    CMailItem marked;
    ASSERT_TRUE(ReadMailItemFile(path, marked));
    EXPECT_EQ(marked.m_mark, 4);
    // Setting a mark rewrites the item file, and that must not alter the item's date.
    EXPECT_EQ(marked.m_date, back.m_date);

    // The deleted item reaches the trash as a held item, beside a deleted card and group list.
    const std::string group = window->State().m_paths.m_groupFolder;
    ASSERT_TRUE(CreateDirectories(group));
    CContactRecord card;
    InitContactRecord(card, "srv");
    card.m_flags = kContactNew;
    card.m_mailAddress = "gone@x.jp";
    ASSERT_EQ(WriteVcardFile(card, group, nullptr), 0);
    // The card's path is known only after WriteVcardFile has chosen it, so hiding has to follow
    // writing.
    ASSERT_TRUE(SetHidden(card.m_path, true));
    const std::string groupList = group + "/old.txt";
    // The third number of the header is the mark less one, so -1 stands for no mark.
    WriteFileBytes(groupList, "1 0 -1 0 srv\r\n\ta@x.jp\tA\r\n\r\nnote\r\n");
    ASSERT_TRUE(SetHidden(groupList, true));
    window->Lists().SetViewMode(1, 0);
    window->Router().DispatchCommand(kCmdRebuildMailList);
    CColorList* trash = mail->MailList(kMailTrashListId);
    ASSERT_EQ(trash->List().GetItemCount(), 3);
    // The trash mixes files from different folders, so each row is looked up by path. Marking has
    // to update both the cell and the file, and the rewritten file must stay hidden or it would
    // leave the trash.
    for (const std::string& file : {card.m_path, groupList}) {
        int row = -1;
        for (int r = 0; r < 3; ++r)
            if (mail->GetListItemText(kMailTrashListId, r) == file)
                row = r;
        ASSERT_GE(row, 0) << file;
        trash->SelectOnly(row);
        window->Router().DispatchCommand(20014);
        EXPECT_EQ(std::string(trash->List().GetItemText(row, mail->Columns(kMailTrashListId)->mark)), GetMarkSymbol(5));
        EXPECT_TRUE(IsHidden(file));
    }
    CContactRecord cardBack;
    cardBack.m_path = card.m_path;
    ASSERT_TRUE(ReadVcardFile(cardBack));
    EXPECT_EQ(cardBack.m_mark, 5);
    EXPECT_EQ(cardBack.m_mailAddress, "gone@x.jp");
    // Only the mark field may change, from -1 to 4 for mark 5. Members, blank line and note have
    // to stay byte for byte.
    EXPECT_EQ(ReadFileBytes(groupList), "1 0 4 0 srv\r\n\ta@x.jp\tA\r\n\r\nnote\r\n");
    int itemRow = -1;
    for (int r = 0; r < 3; ++r)
        if (mail->GetListItemText(kMailTrashListId, r) == deleted)
            itemRow = r;
    ASSERT_GE(itemRow, 0);
    EXPECT_EQ(trash->List().GetImage(itemRow), 25);
    std::string name, address;
    ASSERT_TRUE(mail->GetRowSenderNameAddress(kMailTrashListId, itemRow, name, address));
    EXPECT_EQ(name, "Other");
    EXPECT_EQ(address, "o@example.jp");
    // A mark set on it goes into its item file, which stays deleted.
    trash->SelectOnly(itemRow);
    window->Router().DispatchCommand(20011);
    CMailItem trashed;
    ASSERT_TRUE(ReadMailItemFile(deleted, trashed));
    EXPECT_EQ(trashed.m_mark, 2);
    EXPECT_TRUE(IsHidden(deleted));
    EXPECT_EQ(std::string(trash->List().GetItemText(itemRow, mail->Columns(kMailTrashListId)->mark)), GetMarkSymbol(2));
}

TEST_F(ItemListsWindowTest, SentAndDraftViewsShowTheirOwnFolders)
{
    // SetUp creates only the held folder, so the other two have to exist before items are written
    // to them.
    ASSERT_TRUE(CreateDirectories(window->State().m_paths.m_sendFolder));
    ASSERT_TRUE(CreateDirectories(window->State().m_paths.m_ysndFolder));
    CMailItem item;
    item.m_subject = "sent";
    WriteItem("Z0001.txt", item, kMailSentListId);
    item.m_subject = "draft";
    WriteItem("N0001.txt", item, kMailDraftsListId);
    window->Lists().SetViewMode(4, 0);
    CColorList* sent = mail->MailList(kMailSentListId);
    // A count of one in each view shows that neither list picks up the other's folder.
    ASSERT_EQ(sent->List().GetItemCount(), 1);
    EXPECT_EQ(sent->List().GetImage(0), 0);
    window->Lists().SetViewMode(3, 0);
    CColorList* drafts = mail->MailList(kMailDraftsListId);
    ASSERT_EQ(drafts->List().GetItemCount(), 1);
    EXPECT_EQ(drafts->List().GetImage(0), 9);
    EXPECT_EQ(std::string(drafts->List().GetItemText(0, mail->Columns(kMailDraftsListId)->subject)), "draft");
}

// The recipient view reloaded: cards first, then group lists; the selected cards give the
// group-list dialog its member lines, and the group-list questions see the selection.
TEST_F(ItemListsWindowTest, RecipientListReloadsCardsAndGroupListsAndAnswersForTheSelection)
{
    const std::string group = window->State().m_paths.m_groupFolder;
    ASSERT_TRUE(CreateDirectories(group));
    CContactRecord card;
    InitContactRecord(card, "srv");
    card.m_flags = kContactNew;
    card.m_mailAddress = "taro@x.jp";
    card.m_recipientName = "Taro";
    card.m_mark = 1;
    ASSERT_EQ(WriteVcardFile(card, group, nullptr), 0);
    // The header's first number matches the two member lines, and its third, 0, is mark 1 in the
    // numbering the lists use.
    WriteFileBytes(group + "/friends.txt", "2 0 0 0 srv\r\n\ta@x.jp\tA\r\n\tb@x.jp\tB\r\n");

    MainWindowAddressBook* book = window->AddressBook();
    window->Lists().SetViewMode(5, 0);
    EXPECT_EQ(book->ReloadRecipientList(), 2);
    CColorList& list = book->Recipients()->List();
    ASSERT_EQ(list.List().GetItemCount(), 2);
    EXPECT_TRUE(book->RecipientListHasGroupList());
    // Finds the group list by its file name, so the card is in the other row, 1 - groupRow.
    const int groupRow = book->Recipients()->Cell(0, RecipientColumn::FileName) == "friends.txt" ? 0 : 1;

    list.SelectOnly(1 - groupRow);
    EXPECT_FALSE(book->IsSelectedItemGroupList());
    EXPECT_EQ(book->GetSelectedContactLine(0), GetMarkSymbol(1) + "\ttaro@x.jp\tTaro\r\n");
    // An index past the selected cards gives an empty string, which lets a caller step through
    // them until nothing comes back.
    EXPECT_EQ(book->GetSelectedContactLine(1), "");
    // Adds the row to the selection, whereas SelectOnly would drop the card.
    list.SetRowSelected(groupRow, true);
    // The group list is skipped: the card stays the first contact line.
    EXPECT_EQ(book->GetSelectedContactLine(0), GetMarkSymbol(1) + "\ttaro@x.jp\tTaro\r\n");
    list.SelectOnly(groupRow);
    EXPECT_TRUE(book->IsSelectedItemGroupList());
    EXPECT_EQ(book->GetSelectedContactLine(0), "");

    // Marks go into the files: the group list's header counts from -1.
    list.SetRowSelected(1 - groupRow, true);
    // Both rows are selected here, so a single command has to mark a group list and a card, each
    // in its own file format.
    window->Router().DispatchCommand(20012);
    EXPECT_EQ(book->Recipients()->Cell(groupRow, RecipientColumn::Mark), GetMarkSymbol(3));
    // Mark 3 is stored as 2 in the group list. The first 12 characters cover the header up to its
    // carriage return. The card below stores 3 unchanged.
    EXPECT_EQ(ReadFileBytes(group + "/friends.txt").substr(0, 12), "2 0 2 0 srv\r");
    CContactRecord back;
    back.m_path = card.m_path;
    ASSERT_TRUE(ReadVcardFile(back));
    EXPECT_EQ(back.m_mark, 3);
}

} // namespace
} // namespace brl
