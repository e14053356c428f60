// Deleting, copying and dropping list rows in the real main window, offscreen: rows of a
// folder list dragged onto the not-send row join the not-send list; a CSV file dropped on a
// project's list asks before it becomes the list; returned and ordinary mails dropped on the
// not-send list give their addresses; store rows deleted leave their files; folder-list
// mails go to the trash hidden in place and the trash deletes them for good after one
// question; mails copied and moved through the item menu's folder commands; held items
// deleted to the trash or for good and sent items copied and moved as mail files; rows dropped
// on project rows copied into a folder list or a CSV list.
#include "app/ui/main_window_item_ops.h"

#include "addrlist/contact_rows.h"
#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/project_file.h"
#include "store/data_folders.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/sjis_signs.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

std::string Mail(int n)
{
    return Format("From: Sender %d <s%d@example.jp>\r\nTo: me@example.jp\r\nSubject: Mail %d\r\n"
                  "Date: %d Jan 2024 10:00:00 +0900\r\n\r\nBody %d\r\n",
                  n, n, n, n + 1, n);
}

class ItemOpsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
        inbox = storeRoot + "/Inbox";
        ASSERT_TRUE(CreateDirectories(inbox));
        for (int n = 0; n < 5; ++n)
            WriteFileBytes(inbox + Format("/{%04d}.eml", n), Mail(n));
        window->Lists().SetStoreFolder(storeRoot);
        StartShown();
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        ops = window->ItemOps();
        ASSERT_NE(ops, nullptr);
    }

    CTreeListCtrl* Tree() { return window->Lists().FolderTree(); }

    int TreeRow(int id, const std::string& path = {})
    {
        for (int row = 0; row < Tree()->GetItemCount(); ++row)
            if (Tree()->GetItemInt(row, kTreeColId) == id && (path.empty() || Tree()->GetItemTextString(row, kTreeColPath) == path))
                return row;
        return -1;
    }

    QPoint TreeRowCenter(int row)
    {
        QTreeWidgetItem* item = Tree()->topLevelItem(row);
        Tree()->scrollToItem(item);
        return Tree()->visualItemRect(item).center();
    }

    void ShowStoreInbox()
    {
        const int row = TreeRow(kTreeStoreFolderId, inbox);
        ASSERT_GE(row, 0);
        window->Lists().OnFolderTreeSelect(row);
        ASSERT_EQ(Store().List().GetItemCount(), 5);
    }

    CColorList& Store() { return *window->MailLists()->MailList(kExternalStoreListId); }

    // The store's inbox shown, with the current project's list made of the empty `folder` as
    // the one folder the item menu copies to; that menu command (0 when it is missing).
    int ShowStoreBesideFolderList(const std::string& folder)
    {
        EXPECT_TRUE(CreateDirectories(folder));
        ShowFolderList(folder, {});
        ShowStoreInbox();
        const auto targets = ops->CopyTargets();
        EXPECT_EQ(targets.size(), 1u);
        return targets.size() == 1 ? targets.front().first : 0;
    }

    // The current project's list made of `folder`, with one row per mail file in it.
    CColorList* ShowFolderList(const std::string& folder, const std::vector<std::string>& names)
    {
        CProject* project = window->Lists().CurrentProjectLive();
        EXPECT_NE(project, nullptr);
        project->m_file = folder;
        project->m_csv = 0;
        window->Lists().OpenProject(project, 1, 0, 0);
        AddressListModel* list = window->Lists().CurrentAddressList();
        EXPECT_TRUE(WaitFor([&] { return list->Loaded && list->LoadState.load() == kLoadIdle; }));
        CColorList* view = window->Lists().CurrentSlotList();
        list->DeleteAllItems();
        for (std::size_t i = 0; i < names.size(); ++i)
            AddFolderListAddress(*list, Format("Name %d", static_cast<int>(i)), Format("p%d@x.jp", static_cast<int>(i)),
                                 folder + "/" + names[i], "", "0", kContactRowsBase, false);
        view->RefreshFromList();
        return view;
    }

    // An item written into the folder of its outbox list.
    std::string WriteItem(int listId, const std::string& name, const std::string& subject, const std::string& mailFile = {})
    {
        const DataFolderPaths& p = window->State().m_paths;
        const std::string folder = listId == kHeldListId ? p.m_resvFolder : listId == kSentListId ? p.m_sendFolder : p.m_ysndFolder;
        EXPECT_TRUE(CreateDirectories(folder));
        CMailItem item;
        item.m_subject = subject;
        item.m_to = "to@example.jp";
        item.m_from = "Me <me@example.jp>";
        item.m_body = subject + " body\r\n";
        item.m_mailFile = mailFile;
        const std::string path = JoinPath(folder, name);
        EXPECT_TRUE(WriteMailItemFile(path, path, item, listId));
        return path;
    }

    // A new project over a CSV file of these lines; its slot id.
    int MakeCsvProject(const std::string& name, const std::string& lines)
    {
        const std::string csv = JoinPath(home.DataHome(), name + ".csv");
        WriteFileBytes(csv, lines);
        window->Lists().Dialogs().askCsvFiles = [csv](QWidget*) { return std::vector<std::string>{csv}; };
        window->Router().DispatchCommand(kCmdNewProjectFromCsv);
        const CListSlot* slot = window->State().m_listSlots.FindProjectSlotByName(name);
        EXPECT_NE(slot, nullptr);
        if (!slot)
            return 0;
        const AddressListModel& list = window->State().m_slotLists[slot->m_controlId - kFirstSlotId];
        EXPECT_TRUE(WaitFor([&] { return list.Loaded && list.LoadState.load() == kLoadIdle; }));
        return slot->m_controlId;
    }

    std::vector<std::string> FilesIn(const std::string& folder, const char* pattern = "*")
    {
        std::vector<std::string> names;
        ListDirectory(folder, names, ListFilter::FilesOnly, pattern);
        std::sort(names.begin(), names.end());
        return names;
    }

    CColorList& NotSend() { return *window->Lists().ColorList(kTreeNotSendId); }
    std::string NotSendFile() { return ReadFileBytes(NotSendListPath(window->State().m_paths.m_dataFolder)); }

    std::string storeRoot;
    std::string inbox;
    MainWindowItemOps* ops = nullptr;
};

TEST_F(ItemOpsWindowTest, RowsDraggedOntoTheNotSendRowJoinTheNotSendList)
{
    const std::string folder = home.Root() + "/people";
    ASSERT_TRUE(CreateDirectories(folder));
    CColorList* view = ShowFolderList(folder, {"a.eml", "b.eml", "c.eml"});
    view->SetRowSelected(0, true);
    view->SetRowSelected(2, true);
    const int before = NotSend().List().GetItemCount();

    QMimeData rows;
    rows.setData(QString::fromLatin1(kListRowsMimeType), QByteArray::number(view->ListId()));
    // The root and the projects header take no rows.
    EXPECT_FALSE(test::DropOn(Tree()->viewport(), TreeRowCenter(TreeRow(kTreeRootId)), &rows));
    EXPECT_FALSE(test::DropOn(Tree()->viewport(), TreeRowCenter(TreeRow(kTreeProjectsId)), &rows));
    EXPECT_EQ(NotSend().List().GetItemCount(), before);

    ASSERT_TRUE(test::DropOn(Tree()->viewport(), TreeRowCenter(TreeRow(kTreeNotSendId)), &rows));
    ASSERT_TRUE(WaitFor([&] { return NotSend().List().GetItemCount() == before + 2; }));
    const AddressListModel& list = NotSend().List();
    EXPECT_EQ(std::string(list.GetItemText(before, 1)), "p2@x.jp");
    EXPECT_EQ(std::string(list.GetItemText(before + 1, 1)), "p0@x.jp");
    const std::string saved = NotSendFile();
    EXPECT_NE(saved.find("p0@x.jp"), std::string::npos);
    EXPECT_NE(saved.find("p2@x.jp"), std::string::npos);
    EXPECT_EQ(saved.find("p1@x.jp"), std::string::npos);
}

TEST_F(ItemOpsWindowTest, ACsvFileDroppedOnTheProjectListAsksAndBecomesItsList)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_TRUE(WaitFor([&] { return view->List().LoadState.load() == kLoadIdle && view->List().GetItemCount() > 0; }));
    const std::string oldList = project->m_file;
    const std::string csv = home.Root() + "/other.csv";
    WriteFileBytes(csv, "name,mail\r\nOne,one@x.jp\r\nTwo,two@x.jp\r\n");

    capture.answer = IDCANCEL;
    ASSERT_TRUE(test::DropFileOn(view, csv));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("プロジェクトの名簿を切り替えますか?"_sj));
    EXPECT_EQ(project->m_file, oldList);

    capture.answer = IDOK;
    capture.messages.clear();
    ASSERT_TRUE(test::DropFileOn(view, csv));
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(project->m_file, csv);
    EXPECT_TRUE(WaitFor([&] {
        const AddressListModel& list = view->List();
        if (list.LoadState.load() != kLoadIdle)
            return false;
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, 3) == "two@x.jp")
                return true;
        return false;
    }));
}

// A returned mail whose report writes the failed address right after a Japanese character
// ("送信できませんでした：lost@...", ： 81 46) gives that address, not one beginning with the
// character's second byte; so does a report in UTF-8, whose marker follows a Japanese word.
// One mail for each second byte 0x40-0x7E.
TEST_F(ItemOpsWindowTest, AReturnedMailGivesTheAddressAfterAJapaneseCharacter)
{
    const std::string head = "Date: Mon, 1 Jun 2026 10:00:00 +0900\r\nFrom: MAILER-DAEMON@mx.example.jp\r\n"
                             "To: me@example.jp\r\nSubject: Undelivered\r\n";
    std::vector<std::pair<std::string, std::string>> mails;   // the mail and its failed address
    for (int trail = 0x40; trail <= 0x7E; ++trail) {
        const std::vector<std::string> chars = test::SjisCharsWithAsciiTrail(static_cast<char>(trail));
        ASSERT_FALSE(chars.empty()) << trail;
        const std::string address = Format("lost%d@example.jp", trail);
        mails.emplace_back(head + "\r\n" + "送信できませんでした"_sj + chars.front() + address + "\r\n", address);
    }
    mails.emplace_back(head + "Content-Type: text/plain; charset=UTF-8\r\n\r\n"
                              "以下のアドレスに送信できませんでした：utf8@example.jp\r\n",
                       "utf8@example.jp");
    mails.emplace_back(head + "Content-Type: text/plain; charset=UTF-8\r\n\r\n"
                              "postmaster@mx.example.jp からのお知らせ\r\n送信先unknown user: marker@example.jp\r\n",
                       "marker@example.jp");
    const int before = NotSend().List().GetItemCount();
    const std::string bounce = home.Root() + "/bounce.eml";
    for (const auto& [mail, address] : mails) {
        WriteFileBytes(bounce, mail);
        ASSERT_TRUE(test::DropFileOn(&NotSend(), bounce));
    }
    ASSERT_EQ(NotSend().List().GetItemCount(), before + static_cast<int>(mails.size()));
    for (std::size_t n = 0; n < mails.size(); ++n)
        EXPECT_EQ(std::string(NotSend().List().GetItemText(before + static_cast<int>(n), 1)), mails[n].second);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ItemOpsWindowTest, MailsDroppedOnTheNotSendListGiveTheirAddresses)
{
    const int before = NotSend().List().GetItemCount();
    const std::string bounce = home.Root() + "/bounce.eml";
    WriteFileBytes(bounce, "Date: Mon, 1 Jun 2026 10:00:00 +0900\r\nFrom: MAILER-DAEMON@mx.example.jp\r\n"
                           "To: me@example.jp\r\nSubject: Undelivered\r\n\r\n"
                           "Delivery to the following recipients failed.\r\n\r\n   lost@example.jp\r\n");
    const std::string plain = home.Root() + "/plain.eml";
    WriteFileBytes(plain, "From: Friend <friend@x.jp>\r\nSubject: hi\r\n\r\nhello\r\n");
    const std::string card = home.Root() + "/card.vcf";
    WriteFileBytes(card, "BEGIN:VCARD\r\nEMAIL:c@x.jp\r\nEND:VCARD\r\n");
    const std::string empty = home.Root() + "/empty.eml";
    WriteFileBytes(empty, "Subject: nobody\r\n\r\nno address here\r\n");

    ASSERT_TRUE(test::DropFileOn(&NotSend(), bounce));
    ASSERT_TRUE(test::DropFileOn(&NotSend(), plain));
    ASSERT_EQ(NotSend().List().GetItemCount(), before + 2);
    EXPECT_EQ(std::string(NotSend().List().GetItemText(before, 1)), "lost@example.jp");
    EXPECT_EQ(std::string(NotSend().List().GetItemText(before + 1, 1)), "friend@x.jp");
    EXPECT_NE(NotSendFile().find("lost@example.jp"), std::string::npos);
    EXPECT_TRUE(capture.messages.empty());

    // Refused files and mails without an address change nothing.
    const struct {
        std::string path;
        std::string message;
    } refused[] = {
        {card, "この操作はサポートされていません。"_sj},
        {home.Root(), "この操作はサポートされていません。"_sj},
        {empty, "メールアドレスは検出されませんでした。"_sj},
    };
    for (const auto& r : refused) {
        capture.messages.clear();
        ASSERT_TRUE(test::DropFileOn(&NotSend(), r.path));
        ASSERT_EQ(capture.messages.size(), 1u) << r.path;
        EXPECT_EQ(capture.messages[0].text, r.message);
    }
    EXPECT_EQ(NotSend().List().GetItemCount(), before + 2);

    // Mail text dragged from another program: the sender under its shown caption.
    QMimeData text;
    text.setText(QString::fromStdString(Cp932ToUtf8("差出人: Texter <texter@x.jp>\r\n件名 :hello\r\n\r\nbody\r\n"_sj)));
    ASSERT_TRUE(test::DropOn(NotSend().viewport(), NotSend().viewport()->rect().center(), &text));
    ASSERT_EQ(NotSend().List().GetItemCount(), before + 3);
    EXPECT_EQ(std::string(NotSend().List().GetItemText(before + 2, 1)), "texter@x.jp");
    // The text went through a scratch file of its own, which is gone.
    std::vector<std::string> left;
    ListDirectory(GetTempFolder(), left, ListFilter::FilesOnly, "drop-*");
    EXPECT_TRUE(left.empty());
}

TEST_F(ItemOpsWindowTest, StoreRowsDeletedLeaveTheirFiles)
{
    ShowStoreInbox();
    Store().SelectOnly(1);
    Store().SetRowSelected(3, true);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    EXPECT_EQ(Store().List().GetItemCount(), 3);
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(FileExists(inbox + Format("/{%04d}.eml", n))) << n;
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(Tree()->GetItemTextString(TreeRow(kTreeStoreFolderId, inbox), kTreeColCount), "3");
    // A row is selected again for the preview.
    EXPECT_EQ(Store().SelectedRows().size(), 1u);
}

TEST_F(ItemOpsWindowTest, FolderListMailsGoToTheTrashHiddenAndTheTrashDeletesThemAfterOneQuestion)
{
    const std::string folder = home.Root() + "/mails";
    ASSERT_TRUE(CreateDirectories(folder));
    for (const char* name : {"a.eml", "b.eml", "c.eml"})
        WriteFileBytes(folder + "/" + name, Mail(name[0]));
    CColorList* view = ShowFolderList(folder, {"a.eml", "b.eml", "c.eml"});
    view->SelectOnly(0);
    view->SetRowSelected(2, true);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    EXPECT_TRUE(capture.messages.empty());
    ASSERT_EQ(view->List().GetItemCount(), 1);
    for (const char* name : {"a.eml", "c.eml"}) {
        EXPECT_TRUE(FileExists(folder + "/" + name)) << name;
        EXPECT_TRUE(IsHidden(folder + "/" + name)) << name;
    }
    EXPECT_FALSE(IsHidden(folder + "/b.eml"));
    MainWindowMailLists* mail = window->MailLists();
    CColorList& trash = *mail->MailList(kTrashListId);
    ASSERT_EQ(trash.List().GetItemCount(), 2);

    // In the trash a delete is for good, after one question for all rows.
    window->Lists().SetViewMode(1, 0);
    trash.SelectOnly(0);
    trash.SetRowSelected(1, true);
    capture.answer = IDCANCEL;
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("選択しているアイテムを完全削除しますか?"_sj));
    EXPECT_EQ(trash.List().GetItemCount(), 2);
    EXPECT_TRUE(FileExists(folder + "/a.eml"));

    capture.answer = IDOK;
    capture.messages.clear();
    trash.SelectOnly(0);
    trash.SetRowSelected(1, true);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(trash.List().GetItemCount(), 0);
    EXPECT_FALSE(FileExists(folder + "/a.eml"));
    EXPECT_FALSE(FileExists(folder + "/c.eml"));
    EXPECT_TRUE(FileExists(folder + "/b.eml"));
}

// Files a user or another program named keep their names and bytes whatever state their rows
// take: a state lives in the names this program gives its stored mails (a counter of two hex
// digits, '_' and eight state characters) and nowhere else. Deleted from a folder list, they
// wait in the trash in place; read, marks and reply states change their rows only, while the
// program's own mails beside them take each state in their names.
TEST_F(ItemOpsWindowTest, FilesNamedElsewhereKeepTheirNamesWhateverStateTheirRowsTake)
{
    const std::string folder = home.Root() + "/mails";
    ASSERT_TRUE(CreateDirectories(folder));
    const std::vector<std::string> others = {
        "scan_20250101.eml",   "log_12345678.eml",   "report_abcdefgh.eml", "notes_10000000.eml",
        "photo_00000000.eml",  "x_00000000.eml",     "2025_q1_00000000.eml", "memo_0000000.eml",
        "mail_000000000.eml",  "ab-10000000.eml",    "abc_90000000.eml",    "abc_00900000.eml",
    };
    const std::string own = "mine3f_00000000.eml";
    std::vector<std::string> names = others;
    names.push_back(own);
    for (std::size_t i = 0; i < names.size(); ++i)
        WriteFileBytes(folder + "/" + names[i], Mail(static_cast<int>(i)));
    // A file the list's rows never name, beside one it does.
    WriteFileBytes(folder + "/scan_20250102.eml", "neighbour");
    CColorList* view = ShowFolderList(folder, names);
    view->selectAll();
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    MainWindowMailLists* mail = window->MailLists();
    CColorList& trash = *mail->MailList(kTrashListId);
    ASSERT_EQ(trash.List().GetItemCount(), static_cast<int>(names.size()));
    window->State().m_settings.m_aRead = 3600;
    window->Lists().SetViewMode(1, 0);

    // Every file of the folder with its bytes, the program's own mail under `ownName`.
    const auto expectFolder = [&](const std::string& ownName, const char* step) {
        SCOPED_TRACE(step);
        for (std::size_t i = 0; i < others.size(); ++i)
            EXPECT_EQ(ReadFileBytes(folder + "/" + others[i]), Mail(static_cast<int>(i))) << others[i];
        EXPECT_EQ(ReadFileBytes(folder + "/scan_20250102.eml"), "neighbour");
        EXPECT_EQ(ReadFileBytes(folder + "/" + ownName), Mail(static_cast<int>(others.size())));
        EXPECT_EQ(FilesIn(folder, "*.eml").size(), names.size() + 1);
    };
    const auto rowOf = [&](const std::string& name) {
        for (int r = 0; r < trash.List().GetItemCount(); ++r)
            if (BaseName(mail->GetListItemText(kTrashListId, r)).rfind(name, 0) == 0)
                return r;
        return -1;
    };

    trash.selectAll();
    ASSERT_TRUE(window->Router().DispatchCommand(1018));
    expectFolder("mine3f_10000000.eml", "read");
    for (const std::string& name : others) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(mail->GetListItemText(kTrashListId, row), folder + "/" + name);
        EXPECT_TRUE(mail->GetItemFlags(kTrashListId, row) & kMailRead) << name;
    }
    trash.selectAll();
    ASSERT_TRUE(window->Router().DispatchCommand(20012));
    expectFolder("mine3f_10030000.eml", "mark 3");
    EXPECT_EQ(std::string(trash.List().GetItemText(rowOf("scan_"), mail->Columns(kTrashListId)->mark)),
              std::string("＃"_sj));
    window->State().m_hooks.markMailReplied(folder + "/scan_20250101.eml", 1);
    window->State().m_hooks.markMailReplied(folder + "/log_12345678.eml", 2);
    window->State().m_hooks.markMailReplied(folder + "/mine3f_10030000.eml", 1);
    expectFolder("mine3f_11030000.eml", "replied");
    trash.selectAll();
    ASSERT_TRUE(window->Router().DispatchCommand(1042));
    ASSERT_TRUE(window->Router().DispatchCommand(1028));
    expectFolder("mine3f_01000000.eml", "unread, no mark");
}

// A mail moved to the trash beside a mail of the same name keeps both: a name from elsewhere
// takes its number before the extension, the program's own before its counter, so that it
// still carries its state.
TEST_F(ItemOpsWindowTest, AMailMovedOntoATakenNameInTheTrashKeepsItsNameWhole)
{
    const std::string& root = window->State().m_paths.m_mailRoot;
    ASSERT_TRUE(CreateDirectories(root + "/Recv/A"));
    ASSERT_TRUE(CreateDirectories(root + "/Dust/A"));
    const struct {
        const char* name;
        const char* moved;
    } cases[] = {
        {"scan_20250101.eml", "scan_20250101 (2).eml"},
        {"log_12345678.eml", "log_12345678 (2).eml"},
        {"notes_10000000.eml", "notes_10000000 (2).eml"},
        {"mine3f_10000000.eml", "mine (2)3f_10000000.eml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mailFile = root + "/Recv/A/" + c.name;
        WriteFileBytes(mailFile, Mail(1));
        WriteFileBytes(root + "/Dust/A/" + c.name, "earlier");
        CMailEntry entry;
        entry.m_filePath = mailFile;
        ASSERT_TRUE(ops->MoveMailToTrash(mailFile, entry));
        EXPECT_EQ(entry.m_filePath, root + "/Dust/A/" + c.moved);
        EXPECT_EQ(ReadFileBytes(entry.m_filePath), Mail(1));
        EXPECT_EQ(ReadFileBytes(root + "/Dust/A/" + c.name), "earlier");
    }
}

TEST_F(ItemOpsWindowTest, ItemsDeletedFromTheTrashTakeOnlyTheirOwnFiles)
{
    const DataFolderPaths& paths = window->State().m_paths;
    const std::string received = paths.m_mailRoot + "/Recv/A/orig.eml";
    ASSERT_TRUE(CreateDirectories(paths.m_mailRoot + "/Recv/A"));
    WriteFileBytes(received, Mail(7));
    // A held item with its mail in its own folder, and a sent answer that names the received
    // mail it answers.
    const std::string held = paths.m_resvFolder + "/N0001.txt";
    const std::string heldMail = paths.m_resvFolder + "/N0001/Mail.eml";
    const std::string sent = paths.m_sendFolder + "/S0001.txt";
    ASSERT_TRUE(CreateDirectories(paths.m_resvFolder + "/N0001"));
    ASSERT_TRUE(CreateDirectories(paths.m_sendFolder + "/S0001"));
    WriteFileBytes(heldMail, Mail(8));
    WriteFileBytes(held, "Subject: held\r\nMailFile: " + heldMail + "\r\n");
    WriteFileBytes(sent, "Subject: sent\r\nMailFile: " + received + "\r\n");
    WriteFileBytes(paths.m_sendFolder + "/S0001/Mail.txt", "body");

    MainWindowMailLists* mail = window->MailLists();
    CColorList& trash = *mail->MailList(kTrashListId);
    for (const auto& [path, listId] : {std::pair{held, kHeldListId}, std::pair{sent, kSentListId}}) {
        CMailItem item;
        item.m_filePath = path;
        item.m_subject = "item";
        InsertItemRow(trash.List(), *mail->Columns(kTrashListId), item, listId, 0, MailRowEnv{});
    }
    trash.RefreshFromList();
    window->Lists().SetViewMode(1, 0);
    trash.SelectOnly(0);
    trash.SetRowSelected(1, true);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("選択しているアイテムを完全削除しますか?"_sj));
    EXPECT_EQ(trash.List().GetItemCount(), 0);
    for (const std::string& gone : {held, heldMail, sent})
        EXPECT_FALSE(FileExists(gone)) << gone;
    EXPECT_FALSE(IsDirectory(paths.m_resvFolder + "/N0001"));
    EXPECT_FALSE(IsDirectory(paths.m_sendFolder + "/S0001"));
    EXPECT_EQ(ReadFileBytes(received), Mail(7));
}

TEST_F(ItemOpsWindowTest, TrashRowsFollowTheirFolderToItsNewName)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    CListSlot* slot = project->m_listSlot;
    const std::string oldFolder = slot->m_folderPath;
    const std::string newFolder = oldFolder + "-renamed";
    ASSERT_TRUE(CreateDirectories(oldFolder + "/list"));
    // The default project's folder name is Japanese: the test's file helpers take UTF-8.
    WriteFileBytes(Cp932ToUtf8(oldFolder + "/list/a.eml"), Mail(1));
    CColorList* view = ShowFolderList(oldFolder + "/list", {"a.eml"});
    view->SelectOnly(0);
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    MainWindowMailLists* mail = window->MailLists();
    ASSERT_EQ(mail->MailList(kTrashListId)->List().GetItemCount(), 1);

    ASSERT_TRUE(RenameFile(oldFolder, newFolder));
    slot->m_folderPath = newFolder;
    ops->RebaseListPathsAfterRename(slot->m_controlId, oldFolder);
    const std::string path = mail->GetListItemText(kTrashListId, 0);
    EXPECT_EQ(path, newFolder + "/list/a.eml");
    EXPECT_EQ(ReadFileBytes(Cp932ToUtf8(path)), Mail(1));
}

TEST_F(ItemOpsWindowTest, AReceivedMailMovedToTheTrashKeepsTheOneAlreadyThere)
{
    const std::string& root = window->State().m_paths.m_mailRoot;
    const std::string mailFile = root + "/Recv/A/x.eml";
    const std::string trashFile = root + "/Dust/A/x.eml";
    ASSERT_TRUE(CreateDirectories(root + "/Recv/A"));
    ASSERT_TRUE(CreateDirectories(root + "/Dust/A"));
    WriteFileBytes(mailFile, Mail(1));
    WriteFileBytes(trashFile, "earlier");
    CMailEntry entry;
    entry.m_filePath = mailFile;
    ASSERT_TRUE(ops->MoveMailToTrash(mailFile, entry));
    EXPECT_EQ(entry.m_filePath, root + "/Dust/A/x (2).eml");
    EXPECT_EQ(ReadFileBytes(entry.m_filePath), Mail(1));
    EXPECT_EQ(ReadFileBytes(trashFile), "earlier");
    EXPECT_FALSE(FileExists(mailFile));
    // A mail that is gone cannot move.
    EXPECT_FALSE(ops->MoveMailToTrash(mailFile, entry));
}

TEST_F(ItemOpsWindowTest, MailsAreCopiedAndMovedIntoAFolderList)
{
    const std::string folder = home.Root() + "/target";
    const int command = ShowStoreBesideFolderList(folder);
    ASSERT_NE(command, 0);
    const int targetId = kFirstSlotId + (command - kCmdCopyToFolderFirst);
    auto storeFile = [&](int row) { return window->MailLists()->GetListItemText(kExternalStoreListId, row); };
    auto targetOf = [&](const std::string& path) { return folder + "/" + BaseName(path); };

    // The item menu's folder command copies; the store keeps its mails.
    Store().SelectOnly(0);
    Store().SetRowSelected(1, true);
    const std::string first = storeFile(0), second = storeFile(1);
    ASSERT_TRUE(window->Router().DispatchCommand(command));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("2 件コピーしました"_sj));
    EXPECT_EQ(ReadFileBytes(targetOf(first)), ReadFileBytes(first));
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(targetOf(second)));

    // A move of two where one collides and is refused moves the other only.
    capture.messages.clear();
    capture.answer = IDCANCEL;
    Store().SelectOnly(0);
    Store().SetRowSelected(2, true);
    const std::string third = storeFile(2);
    EXPECT_EQ(ops->CopyOrMoveMails(kExternalStoreListId, targetId, folder, 0), 1);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, std::string("同一ファイルが存在します、上書きしますか？"_sj));
    EXPECT_EQ(capture.messages[0].caption, std::string("上書き確認"_sj));
    EXPECT_EQ(capture.messages[1].text, std::string("1 件移動しました"_sj));
    EXPECT_FALSE(FileExists(third));
    EXPECT_TRUE(FileExists(targetOf(third)));
    EXPECT_TRUE(FileExists(first));
    EXPECT_EQ(Store().List().GetItemCount(), 4);

    // A copy that fails half-way leaves the mail already there whole.
    capture.messages.clear();
    capture.answer = IDOK;
    WriteFileBytes(targetOf(first), "kept");
    const WriteFaultHook previous = SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Write; });
    Store().SelectOnly(0);
    EXPECT_EQ(ops->CopyOrMoveMails(kExternalStoreListId, targetId, folder, 1), 0);
    SetWriteFaultHook(previous);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, SaveFailureText("ファイルコピーに失敗しました"_sj, folder, EIO));
    EXPECT_EQ(ReadFileBytes(targetOf(first)), "kept");

    // A folder deleted on disk is reported for each row.
    capture.messages.clear();
    Store().SelectOnly(0);
    Store().SetRowSelected(1, true);
    EXPECT_EQ(ops->CopyOrMoveMails(kExternalStoreListId, targetId, home.Root() + "/gone", 1), 0);
    ASSERT_EQ(capture.messages.size(), 2u);
    for (const auto& m : capture.messages) {
        EXPECT_EQ(m.text, std::string("フォルダが無効です"_sj));
        EXPECT_EQ(m.caption, home.Root() + "/gone");
    }
}

// A row stands for one stored mail, a file. A cell whose bytes are no whole name (a lone lead
// byte, ".." with one) names nothing, and a cell naming a folder of the store is refused: a
// copy or a move never takes the store's folder, or one inside it, into the target.
TEST_F(ItemOpsWindowTest, CopyAndMoveTakeOnlyFilesNeverTheStoreOrAFolderInIt)
{
    const std::string folder = home.Root() + "/target";
    const int command = ShowStoreBesideFolderList(folder);
    ASSERT_NE(command, 0);
    const int targetId = kFirstSlotId + (command - kCmdCopyToFolderFirst);
    ASSERT_TRUE(CreateDirectories(inbox + "/Sub"));
    WriteFileBytes(inbox + "/Sub/keep.eml", Mail(9));
    const std::vector<std::string> mails = FilesIn(inbox);
    const MailListColumns* columns = window->MailLists()->Columns(kExternalStoreListId);
    ASSERT_NE(columns, nullptr);
    auto everything = [](const std::string& dir) {
        std::vector<std::string> names;
        ListDirectory(dir, names, ListFilter::All, "*");
        return names;
    };
    for (const std::string cell : {"\x81", "..\x81", ".\x81", "\x80", "Sub"}) {
        for (const int mode : {0, 1}) {
            capture.messages.clear();
            Store().List().SetItemText(0, columns->file, cell);
            Store().SelectOnly(0);
            EXPECT_EQ(ops->CopyOrMoveMails(kExternalStoreListId, targetId, folder, mode), 0) << cell << " " << mode;
            EXPECT_EQ(FilesIn(inbox), mails) << cell;
            EXPECT_TRUE(FileExists(inbox + "/Sub/keep.eml")) << cell;
            EXPECT_TRUE(everything(folder).empty()) << cell;
            if (cell == "Sub") {
                ASSERT_EQ(capture.messages.size(), 1u);
                EXPECT_EQ(capture.messages[0].text, std::string("ファイルコピーに失敗しました"_sj));
                EXPECT_EQ(capture.messages[0].caption, folder);
            }
        }
    }
    EXPECT_TRUE(IsDirectory(storeRoot + "/Inbox"));
}

TEST_F(ItemOpsWindowTest, HeldItemsGoToTheTrashOrWithShiftAreDeletedForGood)
{
    const DataFolderPaths& paths = window->State().m_paths;
    const std::string heldMail = paths.m_resvFolder + "/N0002/Mail.eml";
    const std::string first = WriteItem(kHeldListId, "N0001.txt", "first");
    const std::string second = WriteItem(kHeldListId, "N0002.txt", "second", heldMail);
    WriteFileBytes(heldMail, Mail(2));
    window->Lists().SetViewMode(2, 0);
    MainWindowMailLists* mail = window->MailLists();
    CColorList& held = *mail->MailList(kHeldListId);
    CColorList& trash = *mail->MailList(kTrashListId);
    ASSERT_EQ(held.List().GetItemCount(), 2);
    auto rowOf = [&](const std::string& path) {
        for (int r = 0; r < held.List().GetItemCount(); ++r)
            if (mail->GetListItemText(kHeldListId, r) == path)
                return r;
        return -1;
    };

    // An ordinary delete hides the item where it is and lists it in the trash.
    held.SelectOnly(rowOf(first));
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    EXPECT_TRUE(capture.messages.empty());
    ASSERT_EQ(held.List().GetItemCount(), 1);
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(IsHidden(first));
    ASSERT_EQ(trash.List().GetItemCount(), 1);
    EXPECT_EQ(mail->GetListItemText(kTrashListId, 0), first);
    EXPECT_EQ(mail->GetItemFlags(kTrashListId, 0), 0x20000u);

    // Shift deletes for good after one question: the header, its mail and its folder.
    ops->SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    held.SelectOnly(rowOf(second));
    capture.answer = IDCANCEL;
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("選択しているアイテムを完全削除しますか?"_sj));
    EXPECT_EQ(held.List().GetItemCount(), 1);
    EXPECT_TRUE(FileExists(second));

    capture.answer = IDOK;
    held.SelectOnly(rowOf(second));
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdDeleteMailItems));
    EXPECT_EQ(held.List().GetItemCount(), 0);
    EXPECT_FALSE(FileExists(second));
    EXPECT_FALSE(FileExists(heldMail));
    EXPECT_FALSE(IsDirectory(paths.m_resvFolder + "/N0002"));
    EXPECT_EQ(trash.List().GetItemCount(), 1);
    EXPECT_EQ(capture.messages.size(), 2u);
}

TEST_F(ItemOpsWindowTest, SentItemsAreCopiedAndMovedIntoAFolderListAsMails)
{
    const std::string folder = home.Root() + "/target";
    ASSERT_TRUE(CreateDirectories(folder));
    ShowFolderList(folder, {});
    const std::string item = WriteItem(kSentListId, "S0001.txt", "report");
    window->Lists().SetViewMode(4, 0);
    CColorList& sent = *window->MailLists()->MailList(kSentListId);
    ASSERT_EQ(sent.List().GetItemCount(), 1);
    const auto targets = ops->CopyTargets();
    ASSERT_EQ(targets.size(), 1u);

    sent.SelectOnly(0);
    ASSERT_TRUE(window->Router().DispatchCommand(targets.front().first));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("1 件コピーしました"_sj));
    std::vector<std::string> mails = FilesIn(folder, "*.eml");
    ASSERT_EQ(mails.size(), 1u);
    CMailEntry entry;
    entry.m_filePath = JoinPath(folder, mails[0]);
    ASSERT_TRUE(ParseMailEntryFileFull(entry));
    EXPECT_EQ(entry.m_subject, "report");
    EXPECT_EQ(entry.m_fromAddress, "me@example.jp");
    EXPECT_TRUE(FileExists(item));

    // Shift moves: a second mail, and the item with its row is gone.
    capture.messages.clear();
    ops->SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    sent.SelectOnly(0);
    ASSERT_TRUE(window->Router().DispatchCommand(targets.front().first));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("1 件移動しました"_sj));
    EXPECT_EQ(FilesIn(folder, "*.eml").size(), 2u);
    EXPECT_FALSE(FileExists(item));
    EXPECT_EQ(sent.List().GetItemCount(), 0);
}

TEST_F(ItemOpsWindowTest, RowsDroppedOnProjectRowsAreCopiedIntoTheirLists)
{
    const std::string folder = home.Root() + "/people";
    ASSERT_TRUE(CreateDirectories(folder));
    WriteFileBytes(folder + "/Card.VCF", "BEGIN:VCARD\r\nN:Card;\r\nEMAIL:card@x.jp\r\nEND:VCARD\r\n");
    WriteFileBytes(folder + "/m.eml", Mail(3));
    const int csv = MakeCsvProject("roster", "Aoki,aoki@example.jp\r\n");
    ASSERT_NE(csv, 0);
    window->Lists().MakeSlotCurrent(kFirstSlotId);
    window->Lists().SetViewMode(10, 0);
    CColorList* people = ShowFolderList(folder, {"Card.VCF", "m.eml"});
    const int peopleId = people->ListId();
    ASSERT_NE(peopleId, csv);

    // Onto the CSV project's row: the mail's sender joins its list, the card is copied beside
    // the CSV file under its title and the first free number.
    window->Lists().BuildFolderTree(false);
    QCoreApplication::processEvents();
    people->SetRowSelected(0, true);
    people->SetRowSelected(1, true);
    QMimeData rows;
    rows.setData(QString::fromLatin1(kListRowsMimeType), QByteArray::number(peopleId));
    ASSERT_GE(TreeRow(csv), 0);
    ASSERT_TRUE(test::DropOn(Tree()->viewport(), TreeRowCenter(TreeRow(csv)), &rows));
    const AddressListModel& csvList = window->State().m_slotLists[csv - kFirstSlotId];
    ASSERT_TRUE(WaitFor([&] { return csvList.GetItemCount() == 2; }));
    EXPECT_EQ(std::string(csvList.GetItemText(1, 3)), "s3@example.jp");
    EXPECT_EQ(ReadFileBytes(home.DataHome() + "/Card0.VCF"), ReadFileBytes(folder + "/Card.VCF"));
    EXPECT_TRUE(capture.messages.empty());

    // Store mails dropped on the folder project's row become new mails and rows of its list.
    ShowStoreInbox();
    Store().SelectOnly(0);
    Store().SetRowSelected(1, true);
    const int before = people->List().GetItemCount();
    QMimeData mails;
    mails.setData(QString::fromLatin1(kListRowsMimeType), QByteArray::number(kExternalStoreListId));
    ASSERT_TRUE(test::DropOn(Tree()->viewport(), TreeRowCenter(TreeRow(peopleId)), &mails));
    ASSERT_TRUE(WaitFor([&] { return FilesIn(folder, "*.eml").size() == 3u; }));
    EXPECT_EQ(people->List().GetItemCount(), before + 2);
    EXPECT_EQ(Store().List().GetItemCount(), 5);

    // A list not read yet, and a remote list, take nothing.
    capture.messages.clear();
    window->State().m_slotLists[csv - kFirstSlotId].Loaded = 0;
    ops->CopyDroppedItemsToFolder(kExternalStoreListId, csv);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("この名簿はまだ読み込まれていません。"_sj));
    capture.messages.clear();
    const CListSlot* slot = window->State().m_listSlots.FindListSlot(csv);
    window->State().m_projects.m_projects[slot->m_projectIndex].m_ftpDir = 1;
    ops->CopyDroppedItemsToFolder(kExternalStoreListId, csv);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("FTP名簿ではこの機能は無効です"_sj));
    EXPECT_EQ(csvList.GetItemCount(), 2);
}

} // namespace
} // namespace brl
