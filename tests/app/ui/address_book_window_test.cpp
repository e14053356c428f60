// The address book in the real main window: the trash bin of a folder list opened with its
// button, the recipient list filled from the Group folder, and the Contacts import.
#include "app/ui/main_window_address_book.h"

#include "addrlist/address_book.h"
#include "addrlist/contact_rows.h"
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/trash_dialog.h"
#include "app/list_columns.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "project/project_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/failing_folders.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace brl {
namespace {

using test::WaitFor;

// Takes the address book of the main window through its work and checks both what the lists show
// and what ends up on disk. SetUp keeps `book`, through which the tests reach the recipient list,
// the trash runner and the Contacts import. Tests write vCard, Contacts, mail or list files, point
// the current project or the book at them, and act by button, shortcut, routed command or direct
// call. The trash dialog is handed to a runner set by the test, and message boxes end in
// `capture`, which also gives the answer. Lists load while the test goes on, so a load has to be
// waited for before its rows or counts are read.
class AddressBookWindowTest : public test::MainWindowFixture {
protected:
    // The window has to be up before its address book can be asked for. A fatal failure in SetUp
    // makes GoogleTest skip the test body, so the tests use `book` without checking it again.
    void SetUp() override
    {
        StartShown();
        book = window->AddressBook();
        ASSERT_NE(book, nullptr);
    }

    // Paths in these tests are CP932, as the program keeps them, while WriteFileBytes takes UTF-8;
    // hence the conversion for the write and none for SetModifiedTime. A `time` of 0 leaves the
    // file with the time the write gave it.
    void Put(const std::string& path, const std::string& bytes, std::int64_t time = 0)
    {
        test::WriteFileBytes(Cp932ToUtf8(path), bytes);
        if (time)
            ASSERT_TRUE(SetModifiedTime(path, time));
    }

    // Rows are read from the model under the recipient view. The cell text is copied into a
    // string, so a value kept across a reload does not change with the list.
    const AddressListModel& Recipients() { return book->Recipients()->List().List(); }
    std::string RecipientCell(int row, int column) { return std::string(Recipients().GetItemText(row, column)); }

    // Borrowed from `window` in SetUp; the fixture does not delete it.
    MainWindowAddressBook* book = nullptr;
};

// Two visits to the bin of one folder with four files, three of them hidden. The first visit lists
// 3 rows and restores one, the second lists the 2 left and deletes them, so the count goes to 2
// and then to 0.
TEST_F(AddressBookWindowTest, TheTrashButtonRestoresAndEmptiesTheBinOfAFolderList)
{
    const std::string folder = JoinPath(home.Root(), "list");
    ASSERT_TRUE(CreateDirectories(folder));
    // The one file that is never hidden: it must not be listed in the bin, and it must outlive the
    // emptying.
    Put(folder + "/shown.vcf", "BEGIN:VCARD\r\nFN:Shown\r\nEMAIL;PREF:shown@x.jp\r\nEND:VCARD\r\n");
    // The three files that go to the bin get times 60 seconds apart, so a date shown in the wrong
    // row would be noticed.
    Put(folder + "/card.vcf", "BEGIN:VCARD\r\nFN:Card\r\nEMAIL;PREF:card@x.jp\r\nEND:VCARD\r\n", 1700000000);
    Put(folder + "/Friend.contact", "<c:EmailAddress><c:Address>friend@x.jp</c:Address></c:EmailAddress>",
        1700000060);
    Put(folder + "/m.eml", "From: Mail Sender <mail@x.jp>\r\nSubject: s\r\n\r\nbody\r\n", 1700000120);
    // The hidden attribute is what puts a file of the folder in the bin; the file keeps its name
    // and place, and a restore only has to take the attribute away.
    for (const char* name : {"card.vcf", "Friend.contact", "m.eml"})
        ASSERT_TRUE(SetHidden(folder + "/" + name, true));

    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    // A folder list is a project whose m_csv is 0 and whose m_file holds a folder instead of a
    // list file. Both are set before OpenProject, which loads by them.
    project->m_file = folder;
    project->m_csv = 0;
    ASSERT_EQ(ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")), 1);
    window->Lists().OpenProject(project, 1, 0, 0);
    AddressListModel* list = window->Lists().CurrentAddressList();
    ASSERT_NE(list, nullptr);
    // Loaded alone is not enough: the state must be idle too, or the test could go on while a load
    // is still at work on the rows.
    ASSERT_TRUE(WaitFor([&] { return list->Loaded && list->LoadState.load() == kLoadIdle; }));

    std::vector<std::vector<std::string>> rows;
    int runs = 0;
    // The runner is set once and calls whatever `step` holds at that moment, so each visit swaps
    // `step` first. It must be filled before the bin opens, since calling an empty std::function
    // throws.
    std::function<void(CLTDust&)> step;
    book->SetTrashRunner([&](CLTDust& dialog) {
        ++runs;
        rows.clear();
        // The rows are copied before `step` acts on them. That is why the second visit still
        // reports 2 rows although its step empties the bin.
        for (const TrashItem& item : dialog.Model().Items())
            rows.push_back({item.name, item.address, item.date});
        step(dialog);
    });
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(kTrashButtonId));
    ASSERT_NE(button, nullptr);

    // The first visit restores the vCard; the list loads again.
    step = [](CLTDust& dialog) {
        // Row 1 is the vCard: the bin lists the mail first, then Card, then Friend.
        dialog.SelectRows({1});
        dialog.OnCommand(CLTDust::kCmdRestore);
    };
    // Cleared by hand so that the wait after the click can be met only by a new load. Left set, it
    // would be met at once by the load that ended before.
    list->Loaded = 0;
    button->click();
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    // The order is by kind, not by date: the mail with the latest time comes first, then the vCard
    // with the earliest, then the Contacts file between them. Name and address of the mail come
    // from its From line.
    const std::vector<std::vector<std::string>> expected = {
        {"Mail Sender", "mail@x.jp", FormatContactDate(1700000120)},
        {"Card", "card@x.jp", FormatContactDate(1700000000)},
        {"Friend", "friend@x.jp", FormatContactDate(1700000060)},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_FALSE(IsHidden(folder + "/card.vcf"));
    EXPECT_TRUE(WaitFor([&] { return list->Loaded && list->LoadState.load() == kLoadIdle; }));
    // Three hidden files less the restored one.
    EXPECT_EQ(list->TrashCount, 2);
    EXPECT_TRUE(book->TrashButtonFull());

    // Ctrl+G opens it again; emptying it deletes what was left and the button shows it empty.
    step = [](CLTDust& dialog) { dialog.OnCommand(CLTDust::kCmdEmpty); };
    ASSERT_EQ(window->TranslateShortcut(Qt::Key_G, false, true, false), 1);
    ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
    EXPECT_EQ(rows.size(), 2u);
    // Emptying deletes only what is hidden at that moment. The card restored on the first visit is
    // an ordinary file again and has to survive, like the one that was never in the bin.
    EXPECT_FALSE(PathExists(folder + "/m.eml"));
    EXPECT_FALSE(PathExists(folder + "/Friend.contact"));
    EXPECT_TRUE(PathExists(folder + "/card.vcf"));
    EXPECT_TRUE(PathExists(folder + "/shown.vcf"));
    EXPECT_EQ(list->TrashCount, 0);
    EXPECT_FALSE(book->TrashButtonFull());
}

// A drag out of a project's folder list offers its mail files to other programs, as the mail
// lists do; the copies last only as long as the drag.
TEST_F(AddressBookWindowTest, MailsOfAFolderListAreDraggedOutAsMailFiles)
{
    const std::string folder = JoinPath(home.Root(), "mails");
    ASSERT_TRUE(CreateDirectories(folder));
    Put(folder + "/a.eml", "From: A <a@x.jp>\r\nSubject: one\r\n\r\nfirst\r\n");
    Put(folder + "/b.eml", "From: B <b@x.jp>\r\nSubject: two\r\n\r\nsecond\r\n");
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_file = folder;
    project->m_csv = 0;
    window->Lists().OpenProject(project, 1, 0, 0);
    AddressListModel* model = window->Lists().CurrentAddressList();
    ASSERT_NE(model, nullptr);
    // selectAll works on the rows of the view, so the view has to show them first; a filled model
    // would not be enough.
    ASSERT_TRUE(test::WaitForListsShown(*window));
    ASSERT_EQ(model->GetItemCount(), 2);
    CColorList* list = window->Lists().ColorList(21000);
    ASSERT_NE(list, nullptr);
    list->scrollToTop();
    list->selectAll();

    // The caller owns the drag data, so the unique_ptr frees it. The offered files are read at
    // once, before EndDrag takes the copies away.
    std::unique_ptr<QMimeData> offer(list->MakeDragData());
    ASSERT_NE(offer, nullptr);
    QStringList offered;
    std::vector<std::string> contents;
    for (const QUrl& url : offer->urls()) {
        offered.push_back(QFileInfo(url.toLocalFile()).fileName());
        contents.push_back(test::ReadFileBytes(url.toLocalFile().toStdString()));
    }
    // The order of the offer is left open: the names are sorted, and the two contents are searched
    // as one joined text.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("a.eml"), QStringLiteral("b.eml")}));
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_NE((contents[0] + contents[1]).find("first\r\n"), std::string::npos);
    EXPECT_NE((contents[0] + contents[1]).find("second\r\n"), std::string::npos);
    // Ending the drag removes the copies, so the drag folder may hold no mail file afterwards.
    list->EndDrag();
    std::vector<std::string> left;
    ListDirectory(GetTempDDFolder(), left, ListFilter::FilesOnly, "*.eml");
    EXPECT_TRUE(left.empty());
}

// The bin opens for a CSV project too, but with no rows, and opening it puts a wrong count right.
TEST_F(AddressBookWindowTest, TheBinOfACsvProjectOpensEmpty)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    // The rest depends on the fixture's project being a CSV list; with a folder list the hidden
    // mail below would rightly be in the bin.
    ASSERT_TRUE(project->m_csv);
    AddressListModel* list = window->Lists().CurrentAddressList();
    ASSERT_NE(list, nullptr);
    // Hidden item files beside the CSV file are not the project's.
    const std::string beside = JoinPath(GetFolderFromPath(project->m_file), "m.eml");
    Put(beside, "From: Mail Sender <mail@x.jp>\r\nSubject: s\r\n\r\nbody\r\n");
    ASSERT_TRUE(SetHidden(beside, true));
    // A wrong count is planted, so that the 0 expected at the end can only come from opening the
    // bin.
    list->TrashCount = 1;
    int runs = 0;
    // No row count can be -1, so a 0 afterwards was set by the runner.
    int rows = -1;
    book->SetTrashRunner([&](CLTDust& dialog) {
        ++runs;
        rows = dialog.RowCount();
    });
    ASSERT_EQ(window->TranslateShortcut(Qt::Key_G, false, true, false), 1);
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(list->TrashCount, 0);
    EXPECT_FALSE(book->TrashButtonFull());
}

// The list is filled in two passes, first the vCards and then the group list files, which are
// added below them: 2 + 1 = 3 rows. Later writes reach the list only because the view is passed to
// WriteVcardFile.
TEST_F(AddressBookWindowTest, TheRecipientListShowsTheGroupFolderAndTakesNewEntries)
{
    const std::string group = book->RecipientFolder();
    ASSERT_EQ(group, window->State().m_paths.m_groupFolder);
    ASSERT_TRUE(CreateDirectories(group));
    CContactRecord own;
    InitContactRecord(own, "srv");
    own.m_flags = kContactNew;
    own.m_familyName = "山田"_sj;
    own.m_givenName = "太郎"_sj;
    own.m_mailAddress = "taro@x.jp";
    // The comma makes the difference here: in a mail header it parts two addresses, so the list
    // has to show this name in quotes.
    own.m_recipientName = "山田, 様"_sj;
    own.m_mark = 1;
    // Without a view the card is only written to disk, and the load below has to find it. It takes
    // number 0, which leaves 1 and 2 for the files written by hand.
    ASSERT_EQ(WriteVcardFile(own, group, nullptr), 0);
    Put(group + "/V00000001.vcf", "BEGIN:VCARD\r\nN:Other;Ann\r\nEMAIL;PREF:ann@x.jp\r\nEND:VCARD\r\n");
    // Hidden, so it gives no row, yet it still holds number 2 when a new card looks for a free
    // one.
    Put(group + "/V00000002.vcf", "BEGIN:VCARD\r\nEMAIL;PREF:hidden@x.jp\r\nX-MARK-NO:0\r\nEND:VCARD\r\n");
    ASSERT_TRUE(SetHidden(group + "/V00000002.vcf", true));
    // Below its first line, a group list has one tabbed line for each address with its name. The
    // file name without .txt becomes the row's name, and the address column shows the number of
    // entries, here 2.
    Put(group + "/" + "友人"_sj + ".txt", "5 3 0 0 srv\r\n\ta@x.jp\tA\r\n\tb@x.jp\tB\r\n");

    EXPECT_EQ(book->LoadRecipientList(), 2);
    EXPECT_EQ(book->LoadGroupListRows(), 1);
    ASSERT_EQ(Recipients().GetItemCount(), 3);
    EXPECT_EQ(Recipients().GetImage(0), kImageVcardRow);
    EXPECT_EQ(RecipientCell(0, g_recipColMark), "★"_sj);
    EXPECT_EQ(RecipientCell(0, g_recipColName), "山田 太郎"_sj);
    EXPECT_EQ(RecipientCell(0, g_recipColToName), "\"山田, 様\""_sj);
    EXPECT_EQ(Recipients().GetImage(1), kImageForeignVcardRow);
    EXPECT_EQ(RecipientCell(1, g_recipColAddress), "ann@x.jp");
    EXPECT_EQ(RecipientCell(2, g_recipColName), "友人"_sj);
    EXPECT_EQ(RecipientCell(2, g_recipColAddress), "2 件存在します"_sj);
    EXPECT_EQ(RecipientCell(2, g_recipColToName), "グループリスト"_sj);
    EXPECT_EQ(RecipientCell(2, g_recipColMark), "★"_sj);

    // A new entry takes the first number no file holds, the hidden one's included, and its
    // row alone is selected; a changed entry updates its row.
    CContactRecord added;
    InitContactRecord(added, "srv");
    added.m_flags = kContactNew;
    added.m_mailAddress = "new@x.jp";
    EXPECT_EQ(WriteVcardFile(added, group, book->Recipients()), 1);
    // Numbers 0, 1 and 2 are taken, the last by the hidden card, so the new one gets 3.
    // WriteVcardFile stores the chosen path in the record.
    EXPECT_EQ(BaseName(added.m_path), "V00000003.vcf");
    ASSERT_EQ(Recipients().GetItemCount(), 4);
    EXPECT_EQ(book->Recipients()->List().SelectedRows(), std::vector<int>{3});
    // The found row counts from one: index 3 is reported as 4. The selection and the text hook
    // around it count from zero.
    EXPECT_EQ(book->FindRecipientRowByFileName(added), 4);
    EXPECT_EQ(window->State().m_hooks.getListItemText(kMailRecipientListId, 3), added.m_path);
    // Without kContactNew the record goes back to the file it was written to before, so row 0
    // changes and no row is added.
    own.m_flags = 0;
    own.m_mailAddress = "changed@x.jp";
    EXPECT_EQ(WriteVcardFile(own, group, book->Recipients()), 0);
    EXPECT_EQ(RecipientCell(0, g_recipColAddress), "changed@x.jp");
}

TEST_F(AddressBookWindowTest, SelectedFilesOfAFolderListGiveTheirAddressesToTheRecipientList)
{
    const std::string folder = JoinPath(home.Root(), "people");
    ASSERT_TRUE(CreateDirectories(folder));
    Put(folder + "/two.vcf", "BEGIN:VCARD\r\nN:Two\r\nEMAIL;PREF:one@x.jp\r\nEMAIL:two@x.jp\r\nEND:VCARD\r\n");
    Put(folder + "/Friend.contact", "<c:EmailAddress><c:Address>friend@x.jp</c:Address></c:EmailAddress>");
    Put(folder + "/m.eml", "Message-ID: <id.1@x.jp>\r\nFrom: S <sender@x.jp>\r\nTo: One@X.jp\r\n\r\nbody\r\n");
    Put(folder + "/left.vcf", "BEGIN:VCARD\r\nEMAIL:left@x.jp\r\nEND:VCARD\r\n");
    // An entry the recipient list shows already is not made twice.
    CContactRecord known;
    InitContactRecord(known, "srv");
    known.m_flags = kContactNew;
    known.m_mailAddress = "friend@x.jp";
    ASSERT_TRUE(CreateDirectories(book->RecipientFolder()));
    ASSERT_EQ(WriteVcardFile(known, book->RecipientFolder(), book->Recipients()), 1);

    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    project->m_file = folder;
    project->m_csv = 0;
    ASSERT_EQ(ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")), 1);
    window->Lists().OpenProject(project, 1, 0, 0);
    AddressListModel* list = window->Lists().CurrentAddressList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return list->Loaded && list->LoadState.load() == kLoadIdle; }));
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    // The folder's rows as the file-row adders make them: two for the vCard's two addresses.
    list->DeleteAllItems();
    // Each adder returns the number of rows it made. The calls fix the order: rows 0 and 1 are the
    // vCard, 2 the Contacts file, 3 the mail and 4 the file left out.
    ASSERT_EQ(AddVcardFileRow(*list, folder + "/two.vcf", kContactRowsBase, false), 2);
    ASSERT_EQ(AddContactFileRow(*list, folder + "/Friend.contact", kContactRowsBase, false), 1);
    AddFolderListAddress(*list, "S", "sender@x.jp", folder + "/m.eml", "", "0", kContactRowsBase, false);
    ASSERT_EQ(AddVcardFileRow(*list, folder + "/left.vcf", kContactRowsBase, false), 1);
    // The rows were put into the model directly, so the view has to take them over before rows can
    // be selected in it.
    view->RefreshFromList();
    ASSERT_EQ(list->GetItemCount(), 5);

    // Nothing selected: nothing to find, and the user is told so.
    view->SelectOnly(-1);
    EXPECT_EQ(window->ExtractAddressesToList(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "メールアドレスは検出されませんでした。"_sj);
    EXPECT_EQ(Recipients().GetItemCount(), 1);

    // Both rows of the vCard, the Contacts file and the mail; the unselected file stays out.
    for (int row = 0; row < 4; ++row)
        view->SetRowSelected(row, true);
    capture.messages.clear();
    EXPECT_EQ(window->ExtractAddressesToList(), 3);
    EXPECT_TRUE(capture.messages.empty());
    std::vector<std::string> addresses;
    for (int row = 0; row < Recipients().GetItemCount(); ++row)
        addresses.push_back(RecipientCell(row, g_recipColAddress));
    // The known entry stays first and the new ones follow in the order of the selected rows.
    EXPECT_EQ(addresses, (std::vector<std::string>{"friend@x.jp", "one@x.jp", "two@x.jp", "sender@x.jp"}));
    // Each is an entry of its own on disk, read back as the list reads it.
    EXPECT_EQ(book->LoadRecipientList(), 4);
    EXPECT_EQ(Recipients().GetItemCount(), 4);
}

// A group list that cannot be written is named with the system's reason, not passed off as a
// folder without contacts.
TEST_F(AddressBookWindowTest, AContactsGroupListThatCannotBeWrittenIsNamedWithTheReason)
{
    const std::string contacts = JoinPath(home.Root(), "Contacts");
    ASSERT_TRUE(CreateDirectories(contacts));
    ASSERT_TRUE(CreateDirectories(book->RecipientFolder()));
    book->SetContactsFolder(contacts);
    Put(contacts + "/Bob.contact", "<c:EmailAddress><c:Address>bob@x.jp</c:Address></c:EmailAddress>");
    // Err() must not be 0: in a folder that still takes files the import would succeed, and the
    // failure message would never be put to the test.
    test::ReadOnlyFolder readOnly(ToSystemPath(book->RecipientFolder()));
    ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
    capture.messages.clear();
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    const std::string path = JoinPath(book->RecipientFolder(), "WidowsMail アドレス帳.txt"_sj);
    // The count question comes first and is answered with OK; the second message is the failure.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(Cp932ToUtf8(capture.messages[1].text),
              Cp932ToUtf8("グループリストを保存できません。\n"_sj + path + "\n" + ErrnoText(readOnly.Err())));
    EXPECT_FALSE(PathExists(path));
}

TEST_F(AddressBookWindowTest, TheContactsFolderBecomesOneGroupListAndComesBackFromTheTrash)
{
    const std::string contacts = JoinPath(home.Root(), "Contacts");
    ASSERT_TRUE(CreateDirectories(contacts));
    ASSERT_TRUE(CreateDirectories(book->RecipientFolder()));
    book->SetContactsFolder(contacts);
    // The import writes this server name at the end of the group list's first line, where the
    // expected bytes show it.
    window->State().m_servers[0].m_svrSmtpName = "smtp.x.jp";

    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "アドレス帳のアイテムが見つかりませんでした"_sj);

    Put(contacts + "/Ann.contact",
        "<c:EmailAddressCollection><c:Address>ann@x.jp</c:Address><c:Address>ann2@x.jp</c:Address>"
        "</c:EmailAddressCollection>");
    Put(contacts + "/Bob.contact", "<c:EmailAddress><c:Address>bob@x.jp</c:Address></c:EmailAddress>");
    // A file without an address adds nothing and does not stop the import: 2 from Ann, 1 from Bob
    // and 0 from here make 3.
    Put(contacts + "/Junk.contact", "not xml");
    capture.messages.clear();
    capture.answer = IDOK;
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    const std::string path = JoinPath(book->RecipientFolder(), "WidowsMail アドレス帳.txt"_sj);
    // Both of Ann's addresses carry the name of their file, since the Contacts files hold no name
    // of their own here.
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(path)),
              "3 0 -1 0 smtp.x.jp\r\n\tann@x.jp\tAnn\r\n\tann2@x.jp\tAnn\r\n\tbob@x.jp\tBob\r\n");
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "3 件のアイテムが見つかりました。インポートしますか?"_sj);
    EXPECT_EQ(capture.messages[1].text,
              "WidowsMail アドレス帳\nという名前のグループリストに\n3件のメールアドレスをインポートしました。\n\n宛先リストで参照できます。"_sj);
    // The import refreshes the recipient list itself; no load is called for.
    ASSERT_EQ(Recipients().GetItemCount(), 1);
    EXPECT_EQ(RecipientCell(0, g_recipColAddress), "3 件存在します"_sj);

    // Asked again, a Cancel keeps the list as it was.
    capture.messages.clear();
    capture.answer = IDCANCEL;
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    ASSERT_EQ(capture.messages.size(), 1u);   // the count question ends it
    capture.messages.clear();
    int asked = 0;
    // The first question, about the count, gets OK and the next, about overwriting, gets Cancel.
    // The handler in place before is kept to be put back, because this one refers to locals of the
    // test.
    const MessageHandler captured = SetMessageHandler([&](const std::string& text, const std::string&, unsigned) {
        capture.messages.push_back({text, "", 0});
        return ++asked == 1 ? IDOK : IDCANCEL;
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    ASSERT_EQ(capture.messages.size(), 3u);
    EXPECT_EQ(capture.messages[1].text, "既にインポート済みですが上書きしますか?"_sj);
    EXPECT_EQ(capture.messages[2].text, "インポートできる項目はありません。"_sj);

    // In the trash it comes back without the question.
    ASSERT_TRUE(SetHidden(path, true));
    capture.messages.clear();
    asked = 0;
    SetMessageHandler([&](const std::string& text, const std::string&, unsigned) {
        capture.messages.push_back({text, "", 0});
        return IDOK;
    });
    ASSERT_TRUE(window->Router().DispatchCommand(kCmdImportWindowsContacts));
    SetMessageHandler(captured);
    EXPECT_FALSE(IsHidden(path));
    // Only the count question and the report: the overwrite question is left out for a list that
    // was in the trash.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(Recipients().GetItemCount(), 2);
}

} // namespace
} // namespace brl
