// Mail of other programs in the real main window, offscreen: an Outlook Express store chosen
// on the display page shows its folders in the tree, a folder lists its messages from the
// .dbx file and keeps the list in the mirror folder, a message opens from the mirror, a
// drafts mail opens in the compose window, a damaged file is reported and caches nothing;
// the Tools imports fill server entries from .oeaccount files and write a signature slot;
// the very first start fills entry 0; the content pane's engine is up before the first click.
#include "app/ui/main_window_imports.h"

#include "addrlist/ui/color_list.h"
#include "app/main_menu.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/tree_list_ctrl.h"
#include "mail/ui/mail_web_view.h"
#include "core/signature_files.h"
#include "mail/oe_store.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "project/folder_tree_rows.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/compose_window.h"
#include "readmail/ui/import_dialogs.h"
#include "store/mail_item_file.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/dbx_writer.h"
#include "tests/support/failing_folders.h"
#include "tests/support/page_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

namespace brl {
namespace {

using test::DbxWriter;

// Writes small mail stores and account files into the test's data folder and drives the main
// window over them. For the Outlook Express tests SetUp lays down the store,
// ChooseStoreAndBuildTree points the running window at it, and ClickFolder fills the list whose
// rows are then opened, copied or imported. Import dialogs are handled by a runner that fills in
// the dialog and returns its result. That runner and the store reader's state outlive a single
// test, so the fixture resets them. The first-start test works on a bare MainState without a
// window.
std::string DbxFolderFile(const std::vector<test::DbxFolderFields>& folders)
{
    DbxWriter w(true);
    std::vector<std::uint32_t> records;
    for (const test::DbxFolderFields& f : folders)
        records.push_back(w.AddRecord(test::DbxFolderRecord(f)));
    // The tree comes last because it refers to the records by the offsets AddRecord returned.
    w.SetTree(records);
    return w.Data();
}

// Builds a message store with one mail per pair, in the given order. The body repeats the subject,
// so "Body of second" in an extracted file tells which mail it came from.
std::string DbxMessages(const std::vector<std::pair<std::string, std::uint32_t>>& subjectsAndFlags)
{
    DbxWriter w(false);
    std::vector<std::uint32_t> records;
    for (const auto& [subject, flags] : subjectsAndFlags) {
        test::DbxMessageFields m;
        m.flags = flags;
        m.subject = subject;
        m.toName = "Sato";
        m.fromName = "Suzuki";
        m.fromAddress = "suzuki@example.jp";
        // The text is added before its record, because the record stores the text's offset.
        m.textOffset = w.AddText("From: Suzuki <suzuki@example.jp>\r\nTo: sato@example.jp\r\nSubject: " + subject
                                 + "\r\n\r\nBody of " + subject + "\r\n");
        records.push_back(w.AddRecord(test::DbxMessageRecord(m)));
    }
    w.SetTree(records);
    return w.Data();
}

// Encodes the text as little-endian UTF-16 with a byte order mark. The way through CP932 limits
// the input to characters that code page has.
std::string Utf16File(const std::string& utf8)
{
    const std::u16string wide = Cp932ToUtf16(Utf8ToCp932(utf8));
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
        // Low byte first: 自 is U+81EA and becomes EA 81.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

class OutlookExpressWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // Drops what an earlier test left in the store reader, before this test's files are
        // written.
        ResetOeStore();
        store = home.DataHome() + "/copied/Outlook Express";
        // The three mail folders hang under record 1, the root. Their display names differ from
        // their file names: the tree and the mirror use the display name, while the messages come
        // from the .dbx file.
        Write(store + "/Folders.dbx",
              DbxFolderFile({{.id = 1, .parent = 0, .name = "Local", .accountKey = "LocalStore"},
                             {.id = 2, .parent = 1, .name = "受信トレイ"_sj, .dbxFile = "Inbox.dbx", .order = 1},
                             {.id = 3, .parent = 1, .name = "下書き"_sj, .dbxFile = "Drafts.dbx", .order = 5},
                             {.id = 4, .parent = 1, .name = "壊れた"_sj, .dbxFile = "Broken.dbx"}}));
        // The flags decide what is listed: 0x81 and 0x01 have bit 0x01 and show up, while 0x80
        // lacks it and stays out. Three stored messages therefore give two rows.
        Write(store + "/Inbox.dbx", DbxMessages({{"first", 0x81}, {"hidden", 0x80}, {"second", 0x01}}));
        Write(store + "/Drafts.dbx", DbxMessages({{"draft", 0x81}}));
        std::string broken = DbxMessages({{"x", 0x81}});
        // Losing the last 100 bytes makes a file that begins like a proper store and then breaks
        // off.
        broken.resize(broken.size() - 100);
        Write(store + "/Broken.dbx", broken);
    }
    void TearDown() override
    {
        // The runners capture locals of the test by reference, so none may stay installed after
        // the test ends.
        SetImportDialogRunner({});
        ResetOeStore();
    }
    // Creates the parent folders first, so callers can name paths in folders that do not exist
    // yet.
    static void Write(const std::string& path, const std::string& bytes)
    {
        CreateDirectories(ParentPath(path));
        test::WriteFileBytes(path, bytes);
    }
    // The settings can be changed once the window has its state, and the tree is then built again
    // so that it takes in the store. Sets `list`, which the other helpers rely on, so a store test
    // calls this first.
    void ChooseStoreAndBuildTree()
    {
        StartShown();
        window->State().m_settings.m_windowsMailDir = store;
        // Adds bit 0x2 and leaves the other flags as they are.
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        list = window->MailLists()->MailList(kExternalStoreListId);
        ASSERT_NE(list, nullptr);
    }
    // The tree row of a store folder; -1 when none.
    int TreeRow(const std::string& path)
    {
        // The store folders share one id, so the path has to tell them apart.
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == path)
                return row;
        return -1;
    }
    // Takes the display name below the store folder and calls the selection handler directly,
    // without a mouse event.
    void ClickFolder(const std::string& name)
    {
        const int row = TreeRow(store + "/" + name);
        ASSERT_GE(row, 0) << name;
        window->Lists().OnFolderTreeSelect(row);
    }
    // Asks the list's column table where the subject is, so the helper does not depend on a fixed
    // column order.
    std::string Subject(int row)
    {
        return std::string(list->List().GetItemText(row, window->MailLists()->Columns(kExternalStoreListId)->subject));
    }
    std::string mirror() const { return window->State().m_paths.m_mailRoot + "/Outlook Express"; }

    std::string store;
    // Belongs to the window; null until ChooseStoreAndBuildTree has run.
    CColorList* list = nullptr;
};

TEST_F(OutlookExpressWindowTest, ChosenStoreListsItsFoldersAndMessages)
{
    ChooseStoreAndBuildTree();
    EXPECT_EQ(window->Lists().Store().kind, 2);
    CTreeListCtrl* tree = window->Lists().FolderTree();
    int group = -1;
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == kTreeStoreGroupId)
            group = row;
    ASSERT_GE(group, 0);
    EXPECT_EQ(tree->GetItemTextString(group, 0), "Outlook Express");
    // Folders.dbx has no record with this name, yet the tree is expected to offer the folder.
    EXPECT_GE(TreeRow(store + "/" + "送信済みアイテム"_sj), 0);
    EXPECT_GE(TreeRow(store + "/" + "壊れた"_sj), 0);

    ClickFolder("受信トレイ"_sj);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    EXPECT_EQ(Subject(0), "first");
    EXPECT_EQ(Subject(1), "second");
    const std::string listFile = mirror() + "/" + "受信トレイ"_sj + "/list.txt";
    // The list file is written in the background, so its presence can be judged only after this
    // wait.
    window->MailLists()->WaitForListFiles();
    EXPECT_TRUE(FileExists(listFile));

    // Opening a row extracts its message into the mirror folder.
    const std::string path = window->Lists().ItemFile(kExternalStoreListId, 1);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ParentPath(path), mirror() + "/" + "受信トレイ"_sj);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, text));
    EXPECT_NE(text.find("Body of second"), std::string::npos);
    // Asking again gives the same path, not a second copy of the message.
    EXPECT_EQ(window->Lists().ItemFile(kExternalStoreListId, 1), path);

    // A damaged file is reported, lists nothing and writes no list file.
    capture.messages.clear();
    ClickFolder("壊れた"_sj);
    EXPECT_EQ(list->List().GetItemCount(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(capture.messages[0].text.rfind("Outlook Express のデータを読めませんでした。\n"_sj, 0), 0u);
    // Without the wait, a list file still on its way would be taken for one that is not written.
    window->MailLists()->WaitForListFiles();
    EXPECT_FALSE(FileExists(mirror() + "/" + "壊れた"_sj + "/list.txt"));

    // The second showing reads list.txt, not the store.
    RemoveFile(store + "/Inbox.dbx");
    ClickFolder("受信トレイ"_sj);
    // The damaged folder had left the list empty, so these rows were filled in again with
    // Inbox.dbx gone.
    EXPECT_EQ(list->List().GetItemCount(), 2);
    EXPECT_EQ(window->Lists().ItemFile(kExternalStoreListId, 1), path);
}

// The content pane's web engine starts while the window waits for the user, not on the click
// that first shows the pane: before any folder is clicked the hidden pane has its renderer and
// still no page, and the folder's first mail then shows in it as before.
TEST_F(OutlookExpressWindowTest, ThePaneEngineIsUpBeforeTheFirstFolderClick)
{
    ChooseStoreAndBuildTree();
    auto* browser = qobject_cast<MailWebView*>(window->WebView(kContentBrowserId));
    ASSERT_NE(browser, nullptr);
    ContentPane* preview = window->Preview();
    // The engine starts asynchronously, so the process id is polled; Qt reports 0 while there is
    // no renderer.
    ASSERT_TRUE(test::WaitFor([&] { return brl::test::EngineView(browser)->page()->renderProcessPid() != 0; }))
        << "the pane's engine was not started before the first click";
    EXPECT_FALSE(browser->isVisible());
    EXPECT_TRUE(browser->url().isEmpty());
    EXPECT_EQ(preview->PagesShown(), 0);
    // Kept to show later that the first mail did not get a fresh renderer process.
    const qint64 renderer = brl::test::EngineView(browser)->page()->renderProcessPid();

    std::string loaded;
    // Connected before the click, so the signal for the first page cannot be missed.
    QObject::connect(preview, &ContentPane::pageShown, preview,
                     [&](const QString& page) { loaded = FromQString(page); });
    ClickFolder("受信トレイ"_sj);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    EXPECT_TRUE(browser->isVisible());
    // The worker being idle is not enough: the pane must have announced a page, and the view must
    // really show it.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return !preview->Worker().Busy() && !loaded.empty() && test::ViewShowsPage(browser, preview->ShownPage());
        },
        test::kHangMs));
    EXPECT_EQ(preview->PagesShown(), 1);
    // The renderer started early is the one that drew the mail.
    EXPECT_EQ(brl::test::EngineView(browser)->page()->renderProcessPid(), renderer);
    std::string text = test::PagePlainText(browser);
    // The page writes blanks as no-break spaces, which CP932 lacks.
    std::replace(text.begin(), text.end(), '?', ' ');
    EXPECT_NE(text.find("Subject:\tfirst"), std::string::npos) << text;
    EXPECT_NE(text.find("Body of first"), std::string::npos) << text;
}

TEST_F(OutlookExpressWindowTest, ADraftOpensInTheComposeWindow)
{
    ChooseStoreAndBuildTree();
    ClickFolder("下書き"_sj);
    ASSERT_EQ(list->List().GetItemCount(), 1);
    // A path below the drafts folder counts as drafts too.
    EXPECT_TRUE(window->MailLists()->IsExternalDraftsFolder(store + "/" + "下書き"_sj + "/sub"));
    EXPECT_FALSE(window->MailLists()->IsExternalDraftsFolder(store + "/" + "受信トレイ"_sj));
    list->SelectOnly(0);
    // Sends the list's own signal with the clicked row and the selected rows, in place of a real
    // double-click.
    emit list->rowsDoubleClicked(0, {0});
    CMReply* compose = window->Compose()->ComposeWindow();
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->Kind(), kComposeExternalDraft);
    EXPECT_EQ(compose->windowTitle(), QStringLiteral(u"Windows メール下書きフォルダ"));
}

TEST_F(OutlookExpressWindowTest, StoreMailsCopyIntoTheDraftsAndANewReceivedFolder)
{
    ChooseStoreAndBuildTree();
    ClickFolder("受信トレイ"_sj);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    // The listing drove the status line's bar (three messages: 0, 33, 66) and put it away.
    auto* bar = qobject_cast<CMacProgressCtrl*>(window->GetControl(1015));
    ASSERT_NE(bar, nullptr);
    // The percentage is taken over the three stored messages, the unlisted one included. The last
    // has index 2, and 2 * 100 / 3 gives 66, so the bar does not end at 100.
    EXPECT_EQ(bar->GetPos(), 66);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(window->GetControl(1011)->isHidden());

    // One row is selected although the next import takes the whole list; the selection must be the
    // same afterwards.
    list->SelectOnly(1);
    capture.messages.clear();
    EXPECT_EQ(ImportAllExternalToOutbox(*window), 2);
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "2 件インポートしました。"_sj);
    const std::string ysnd = window->State().m_paths.m_ysndFolder;
    CMailItem item;
    // The items are numbered in list order from N0001, so the second mail is N0002.
    ASSERT_TRUE(ReadMailItemFile(ysnd + "/N0002.txt", item));
    EXPECT_EQ(item.m_subject, "second");
    EXPECT_EQ(item.m_to, "sato@example.jp");
    EXPECT_EQ(window->MailLists()->MailList(kMailDraftsListId)->List().GetItemCount(), 2);
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{1});

    // The selected mail into a received-mail folder made in the dialog.
    SetImportDialogRunner([](QDialog& dialog) {
        // The cast to a reference throws if a different dialog was opened, so the wrong one cannot
        // pass silently.
        auto& d = dynamic_cast<CWinMail&>(dialog);
        d.ControlAs<QLineEdit>(CWinMail::kIdNewName)->setText(QStringLiteral(u"旧メール"));
        d.OnOK();
        return d.result();
    });
    // Unlike the copy to the drafts, this import takes the selected row alone.
    EXPECT_EQ(ImportExternalMailsToFolder(*window), 1);
    EXPECT_EQ(capture.messages.back().text, "1 件インポートしました。"_sj);
    std::vector<std::string> names;
    ListDirectory(window->State().m_paths.m_recvFolder + "/" + "旧メール"_sj, names, ListFilter::FilesOnly);
    ASSERT_EQ(names.size(), 1u);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(window->State().m_paths.m_recvFolder + "/" + "旧メール"_sj + "/" + names[0], text));
    EXPECT_NE(text.find("Body of second"), std::string::npos);

    // Into a list whose folder is gone: refused with the folder named.
    CListSlot* slot = window->State().m_listSlots.FindListSlot(kFirstSlotId);
    ASSERT_NE(slot, nullptr);
    // The slot counts as in use but points to a folder that was never created.
    slot->m_inUse = 1;
    slot->m_folderPath = home.DataHome() + "/gone";
    EXPECT_FALSE(CopyExternalMailsToList(*window, kFirstSlotId));
    EXPECT_EQ(capture.messages.back().text,
              std::string("フォルダが無効になっているためインポートできません。\n\n"_sj) + slot->m_folderPath);
}

// Mails copied into drafts that cannot take them: the user reads which item file could not be
// written and the system's reason, nothing is half written, and the drafts list stays as it was.
TEST_F(OutlookExpressWindowTest, DraftsThatCannotBeWrittenAreNamedWithTheReason)
{
    ChooseStoreAndBuildTree();
    ClickFolder("受信トレイ"_sj);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    const std::string ysnd = window->State().m_paths.m_ysndFolder;
    ASSERT_TRUE(CreateDirectories(ysnd));
    // Taken before the folder is made to refuse files, as the state a failed import has to leave
    // behind.
    std::vector<std::string> before;
    ListDirectory(ysnd, before);
    const struct {
        const char* name;
        // Makes the drafts folder refuse the items; the errno value of the refusal.
        std::function<int(std::unique_ptr<test::ReadOnlyFolder>&)> refuse;
    } cases[] = {
        {"read-only drafts folder",
         [&](std::unique_ptr<test::ReadOnlyFolder>& readOnly) {
             // Handed out through the parameter so that the folder stays read-only during the
             // import. An Err of 0 means there is no refusal to test: the expectation fails and
             // the loop skips the case.
             readOnly = std::make_unique<test::ReadOnlyFolder>(ToSystemPath(ysnd));
             EXPECT_NE(readOnly->Err(), 0) << readOnly->Error();
             return readOnly->Err();
         }},
        {"a file where the drafts folder belongs",
         [&](std::unique_ptr<test::ReadOnlyFolder>&) {
             // Replaces the folder with a plain file, so this case has to come last. Listing it
             // yields no names, which is why `before` is emptied, and creating a file below it
             // fails with ENOTDIR.
             EXPECT_TRUE(RemoveDirectoryTree(ysnd, window->State().m_paths.m_mailRoot));
             before.clear();
             test::WriteFileBytes(ToSystemPath(ysnd), "not a folder");
             return ENOTDIR;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<test::ReadOnlyFolder> readOnly;
        const int err = c.refuse(readOnly);
        if (err == 0)
            continue;
        capture.messages.clear();
        EXPECT_EQ(ImportAllExternalToOutbox(*window), 0);
        const std::string item = ysnd + "/N0001.txt";
        // Two mails were to be copied, but there is one failure message and the closing count: the
        // import stops at the first item it cannot write.
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text),
                  Cp932ToUtf8(item + " の書き込みに失敗しました。\n"_sj + ErrnoText(err)));
        // The mask picks the icon bits out of the message box flags and ignores the buttons.
        EXPECT_EQ(capture.messages[0].flags & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
        EXPECT_EQ(capture.messages[1].text, "0 件インポートしました。"_sj);
        EXPECT_EQ(window->MailLists()->MailList(kMailDraftsListId)->List().GetItemCount(), 0);
        std::vector<std::string> names;
        ListDirectory(ysnd, names);
        // Also catches a partly written or temporary file left in the folder.
        EXPECT_EQ(names, before);
        // Makes the folder writable again before the next case, which has to delete it.
        readOnly.reset();
    }
}

TEST_F(OutlookExpressWindowTest, ACsvFileFillsTheAddressBook)
{
    StartShown();
    Write(home.DataHome() + "/copied/list.csv", "Name,Mail\r\nYamada,yamada@example.jp\r\nSato,sato@example.jp\r\n");
    SetImportDialogRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<CInport&>(dialog);
        d.ControlAs<QCheckBox>(CInport::kIdFirstRowOff)->setChecked(true);
        d.SetFile(home.DataHome() + "/copied/list.csv");
        // The heading line is listed as well: row 0 is the heading, row 1 Yamada, row 2 Sato. The
        // check box leaves out row 0 and the next line unticks row 2, so one address is imported.
        EXPECT_EQ(d.List()->topLevelItemCount(), 3);
        d.List()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        d.OnOK();
        return d.result();
    });
    capture.messages.clear();
    EXPECT_EQ(ImportCsvList(*window), 1);
    EXPECT_EQ(capture.messages.back().text, "1 件挿入、(既存 0）しました"_sj);
    RecipientListView* book = window->AddressBook()->Recipients();
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->RowCount(), 1);
    EXPECT_EQ(book->Cell(0, RecipientColumn::Address), "yamada@example.jp");
    std::vector<std::string> cards;
    // A recipient is kept as a file of its own, so one import means one file.
    ListDirectory(window->AddressBook()->RecipientFolder(), cards, ListFilter::FilesOnly);
    EXPECT_EQ(cards.size(), 1u);
}

// The name is passed in UTF-8, as Utf16File expects, while the imported entries are compared in
// CP932. No port is written.
std::string AccountFile(const std::string& name, const std::string& pop)
{
    return Utf16File("<?xml version=\"1.0\"?>\r\n<MessageAccount>\r\n<Account_Name type=\"SZ\">" + name
                     + "</Account_Name>\r\n<POP3_Server type=\"SZ\">" + pop + "</POP3_Server>\r\n</MessageAccount>\r\n");
}

TEST_F(OutlookExpressWindowTest, ToolsImportServersFromAccountFilesAndASignature)
{
    // A Windows Mail store: .eml folders and account files.
    const std::string mailStore = home.DataHome() + "/copied/Local Folders";
    Write(mailStore + "/Inbox/a.eml", "Subject: a\r\n\r\nx\r\n");
    Write(mailStore + "/home.oeaccount", AccountFile("自宅", "pop.home.jp"));
    Write(home.DataHome() + "/elsewhere/work.oeaccount", AccountFile("仕事", "pop.work.jp"));
    StartShown();
    window->State().m_settings.m_windowsMailDir = mailStore;
    EXPECT_EQ(window->State().ImportKind(), 4);
    ServerTable& servers = window->State().m_servers;
    // Empties the table so that the imported accounts land in entries 0 and 1.
    for (CServerEntry& e : servers)
        e = CServerEntry{};

    int rows = 0;
    SetImportDialogRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<CInportServer&>(dialog);
        // The account file inside the store is listed without being chosen; this one lies
        // elsewhere and makes the second row.
        d.AddChosenFile(home.DataHome() + "/elsewhere/work.oeaccount");
        rows = d.List()->topLevelItemCount();
        d.ToggleRow(0);
        // Toggling twice brings the row back to its first state, so both accounts are still
        // imported.
        d.ToggleRow(0);
        d.OnOK();
        return d.result();
    });
    capture.answer = IDOK;
    window->Router().DispatchCommand(kCmdImportAccounts);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(servers[0].m_srvIdent, "自宅"_sj);
    EXPECT_EQ(servers[0].m_svrPopName, "pop.home.jp");
    EXPECT_EQ(servers[1].m_srvIdent, "仕事"_sj);
    // The account file names no port, so 110, the usual POP3 port, comes from the import.
    EXPECT_EQ(servers[1].m_svrPopPort, 110);

    // Signatures from a registry export; the dialog's first row goes to slot 1.
    Write(home.DataHome() + "/elsewhere/sig.reg",
          Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows Mail\\signatures\\00000000]\r\n"
                    "\"name\"=\"会社\"\r\n\"text\"=\"山田\"\r\n\"type\"=dword:00000001\r\n"));
    // Replaces the account runner, because the next command opens a different dialog.
    SetImportDialogRunner([&](QDialog& dialog) {
        auto& d = dynamic_cast<CInportSign&>(dialog);
        d.AddChosenFile(home.DataHome() + "/elsewhere/sig.reg");
        d.OnOK();
        return d.result();
    });
    window->Router().DispatchCommand(kCmdImportSignatures);
    CSignatureSet set;
    // Reads the signatures back from the mail folder, which shows that the import saved them.
    ReadWriteSignatures(0, set, window->State().m_paths.m_mailRoot);
    EXPECT_EQ(set.m_signs[0].m_name, "会社"_sj);
    // The export holds the text without a line end; the stored signature has one added.
    EXPECT_EQ(set.m_signs[0].m_text, "山田\r\n"_sj);
}

TEST_F(OutlookExpressWindowTest, TheVeryFirstStartFillsEntryZeroFromTheStore)
{
    const std::string mailStore = home.DataHome() + "/copied/Local Folders";
    Write(mailStore + "/home.oeaccount", AccountFile("自宅", "pop.home.jp"));
    MainState state;
    state.m_settings.m_windowsMailDir = mailStore;
    // Needs neither window nor dialog: the store folder in the settings is enough to find the
    // account file.
    ImportFirstStartAccount(state);
    EXPECT_EQ(state.m_servers[0].m_srvIdent, "自宅"_sj);
    EXPECT_EQ(state.m_servers[0].m_svrPopName, "pop.home.jp");
}

} // namespace
} // namespace brl
