// Folder lists and attachments in the real main window, offscreen: a project whose list is a
// folder of mails, vCards and a Contacts file loads every address with its marks; the
// attachment button of a stored mail opens the save dialog, which saves a file and writes an
// attached vCard into the address book.
#include "app/ui/main_window_mail_files.h"

#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/slot_folder_import.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/project_file.h"
#include "store/ui/save_attf.h"
#include "tests/app/main_window_test_util.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brl {
namespace {

using test::ReadFileBytes;
using test::WaitFor;
using test::WriteFileBytes;

// Gives a one-part mail. The empty line after the headers ends them, and the body follows byte for
// byte under a Shift_JIS label, so Japanese text must be passed in already encoded, as the _sj
// literals are; plain ASCII reads the same either way.
std::string TextMail(const std::string& from, const std::string& subject, const std::string& body)
{
    return "From: " + from + "\r\nTo: list@example.jp\r\nSubject: " + subject +
           "\r\nDate: Mon, 07 Dec 2026 10:00:00 +0900\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" + body;
}

// Shares the folder and the list of one shown Inbox between the helper and the tests that call it.
// The tests that read a project's folder or the trash do not call ShowStoreInbox, and for them
// inbox stays empty and list stays null.
class FolderImportsWindowTest : public test::MainWindowFixture {
protected:
    // The window over a store whose Inbox holds the given mails, the Inbox shown.
    void ShowStoreInbox(const std::vector<std::pair<std::string, std::string>>& mails)
    {
        // The mails are on disk and the store folder is set before the window is shown, so the
        // tree built below already finds the Inbox and its content.
        const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
        inbox = storeRoot + "/Inbox";
        ASSERT_TRUE(CreateDirectories(inbox));
        for (const auto& [name, bytes] : mails)
            WriteFileBytes(JoinPath(inbox, name), bytes);
        window->Lists().SetStoreFolder(storeRoot);
        StartShown();
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        CTreeListCtrl* tree = window->Lists().FolderTree();
        // The Inbox is found by its kind and its path, not by a fixed row number. The path is
        // compared as text, so inbox must be spelled as the tree spells it; -1 stays when no row
        // matches and the check below stops the helper.
        int treeRow = -1;
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId &&
                tree->GetItemTextString(row, kTreeColPath) == inbox)
                treeRow = row;
        ASSERT_GE(treeRow, 0);
        // Calls the selection handler directly instead of clicking the tree. The list is fetched
        // only afterwards, when the Inbox is the folder being shown.
        window->Lists().OnFolderTreeSelect(treeRow);
        list = window->MailLists()->MailList(kMailExternalListId);
        ASSERT_NE(list, nullptr);
    }

    // Full path of the shown Inbox, in the same spelling as the tree row's path column, so it can
    // also be joined with a mail's name to check files on disk.
    std::string inbox;
    // The list showing the Inbox's mails. It is obtained from the window, which must outlive each
    // use of it.
    CColorList* list = nullptr;
};

TEST_F(FolderImportsWindowTest, AFolderListLoadsTheAddressesOfItsMailsCardsAndContacts)
{
    StartShown();
    const std::string folder = JoinPath(home.Root(), "forms");
    ASSERT_TRUE(CreateDirectories(folder));
    WriteFileBytes(folder + "/1.eml", TextMail("Web Form <form@site.jp>", "inquiry",
                                               "お問い合わせ\r\nお名前：山田 花子\r\nメール：\r\nhanako@x.jp\r\n"_sj));
    WriteFileBytes(folder + "/2.eml", TextMail("Bob <bob@x.jp>", "hello", "hi\r\n"));
    WriteFileBytes(folder + "/3.eml", TextMail("Carl <carl@x.jp>", "again", "hi\r\n"));
    // The address line carries a parameter before its colon, and the name has two parts, of which
    // the expected row shows only the first, "Card".
    WriteFileBytes(folder + "/a.vcf", "BEGIN:VCARD\r\nN:Card;A\r\nEMAIL;PREF:card@x.jp\r\nEND:VCARD\r\n");
    // One card with two addresses becomes two rows, both named Dora.
    WriteFileBytes(folder + "/b.vcf", "BEGIN:VCARD\r\nN:Dora\r\nEMAIL:dora@x.jp\r\nEMAIL:dora2@x.jp\r\nEND:VCARD\r\n");
    // The content holds an address but no name, so the expected name "Eve" has to come from the
    // file's own name.
    WriteFileBytes(folder + "/Eve.contact",
                   "<c:EmailAddressCollection><c:EmailAddress><c:Address>eve@x.jp</c:Address>"
                   "</c:EmailAddress></c:EmailAddressCollection>");
    // Names CP932 cannot hold are passed over and reported.
    WriteFileBytes(folder + "/한.eml", TextMail("Han <han@x.jp>", "x", "hi\r\n"));
    // With the mail above this makes two skipped files of different kinds, which is the 2 in the
    // status text checked below.
    WriteFileBytes(folder + "/한.vcf", "BEGIN:VCARD\r\nN:Han\r\nEMAIL:han@x.jp\r\nEND:VCARD\r\n");

    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    // Pointing the project's list file at a directory is what makes this a folder list. The
    // settings are put on the live record and go to its Inifile.txt before OpenProject, so the
    // record and the file agree when the list is loaded.
    project->m_file = folder;
    project->m_csv = 0;
    project->m_keySrc = 1;
    // The text that marks the address in a mail's body; the next field does the same for the name.
    // Both include the full-width colon, exactly as the first mail writes them.
    project->m_keySrcM = "メール："_sj;
    project->m_keySrcN = "お名前："_sj;
    ASSERT_EQ(ReadWriteProjectIni(0, *project, JoinPath(project->m_listSlot->m_folderPath, "Inifile.txt")), 1);
    window->Lists().OpenProject(project, 1, 0, 0);
    AddressListModel* slot = window->Lists().CurrentAddressList();
    ASSERT_NE(slot, nullptr);
    // The rows are read only once the list says it is loaded and the load is idle again; earlier
    // the table could be half filled.
    ASSERT_TRUE(WaitFor([&] { return slot->Loaded && slot->LoadState.load() == kLoadIdle; }));

    // Rows are compared as a set of mark, name and address, so the order in which the folder is
    // read does not matter. A set hides a row loaded twice; the count in the status text below
    // covers that.
    std::set<std::vector<std::string>> rows;
    for (int r = 0; r < slot->GetItemCount(); ++r)
        rows.insert({std::string(slot->GetItemText(r, 1)), std::string(slot->GetItemText(r, 2)),
                     std::string(slot->GetItemText(r, 3))});
    const std::set<std::vector<std::string>> expected = {
        {"★"_sj, "山田 花子"_sj, "hanako@x.jp"}, {"", "Bob", "bob@x.jp"},   {"", "Carl", "carl@x.jp"},
        {"", "Card", "card@x.jp"},               {"", "Dora", "dora@x.jp"}, {"", "Dora", "dora2@x.jp"},
        {"", "Eve", "eve@x.jp"},
    };
    EXPECT_EQ(rows, expected);
    auto* status = qobject_cast<QLabel*>(window->GetControl(6036));
    ASSERT_NE(status, nullptr);
    // Seven rows from the six readable files, as Dora's card gives two, and two files passed over
    // for their names.
    const std::string loaded = "7 件存在します　ファイル名に使えない文字があるため 2 件を読み込みませんでした"_sj;
    EXPECT_TRUE(WaitFor([&] { return FromQString(status->text()) == loaded; })) << FromQString(status->text());

    // The open-item button shows a folder list's icon; a click on the row the keyword lines
    // gave says where it came from.
    EXPECT_TRUE(WaitFor([&] { return window->Commands()->OpenItemIcon() == kOpenItemFolderIcon; }));
    CColorList* view = window->Lists().CurrentSlotList();
    ASSERT_NE(view, nullptr);
    // The rows have no fixed order, so the marked one is searched for. Its number in the model is
    // then used as the row of the view.
    int extracted = -1;
    for (int r = 0; r < slot->GetItemCount(); ++r)
        if (slot->GetItemText(r, 1) == kMarkExtractedBase)
            extracted = r;
    ASSERT_GE(extracted, 0);
    // Clicks the neighbour first, so that the click on the marked row is a real change of row even
    // if that row was current already. The remainder wraps past the end: with 7 rows, row 6 has
    // row 0 as its neighbour.
    for (int row : {(extracted + 1) % slot->GetItemCount(), extracted}) {
        const QModelIndex cell = view->model()->index(row, 3);
        // The cell has to be inside the viewport before its rectangle is taken, or the click would
        // land outside what is shown.
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    }
    EXPECT_TRUE(WaitFor([&] {
        return FromQString(status->text()) == std::string("キーワード抽出でのメールアドレスです"_sj);
    })) << Cp932ToUtf8(FromQString(status->text()));

    // The rebuild of all lists reads a folder list again.
    WriteFileBytes(folder + "/4.eml", TextMail("Fay <fay@x.jp>", "new", "hi\r\n"));
    // The seven rows plus the new mail make eight. The load was already idle before this call, so
    // waiting for idle alone could end too soon; the count shows that the folder was really read
    // again. The same slot is expected to be reused.
    window->MailLists()->RebuildMailLists(0, 0);
    EXPECT_TRUE(WaitFor([&] { return slot->LoadState.load() == kLoadIdle && slot->GetItemCount() == 8; }))
        << slot->GetItemCount();
}

TEST_F(FolderImportsWindowTest, AFolderOfMailsFromOtherMailersListsEveryMailAndNamesAnUnreadableFile)
{
    StartShown();
    // Mails as other mailers write them: ISO-2022-JP text, multipart/alternative with HTML,
    // multipart/mixed with an attachment named in RFC 2231 pieces; and two files that are no mail.
    const std::string folder = JoinPath(home.Root(), "received");
    ASSERT_TRUE(CreateDirectories(folder));
    // The mails are copied out of the test data into the scratch folder, so the program works on
    // copies beside the two files that are no mail.
    const std::string corpus = JoinPath(test::TestDataDir(), "mail", "corpus");
    for (const char* name : {"real-iso2022jp-text.eml", "real-alternative-html.eml", "real-mixed-attachment.eml"})
        WriteFileBytes(JoinPath(folder, name), ReadFileBytes(JoinPath(corpus, name)));
    // The first letters put these two after the real mails and in a known order by name. The
    // message names x-notes.eml and counts y-empty.eml as the one other.
    WriteFileBytes(JoinPath(folder, "x-notes.eml"), "no header at all");
    WriteFileBytes(JoinPath(folder, "y-empty.eml"), "");
    // Stands in for the folder dialog, which would otherwise wait for a user. It refers to the
    // local folder variable, so that must live as long as the command can ask for it.
    window->Lists().Dialogs().askListFolder = [&](QWidget*) { return folder; };
    window->Router().DispatchCommand(kCmdNewProjectFromFolder);
    // Fetched only after the command, because the command makes a new project and the list wanted
    // is that project's.
    AddressListModel* slot = window->Lists().CurrentAddressList();
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(WaitFor([&] { return slot->Loaded && slot->LoadState.load() == kLoadIdle; }));
    // Only name and address are compared here. The two unreadable files must leave no row behind,
    // not even an empty one.
    std::set<std::vector<std::string>> rows;
    for (int r = 0; r < slot->GetItemCount(); ++r)
        rows.insert({std::string(slot->GetItemText(r, 2)), std::string(slot->GetItemText(r, 3))});
    EXPECT_EQ(rows, (std::set<std::vector<std::string>>{{"佐藤"_sj, "sato@example.jp"},
                                                        {"鈴木"_sj, "suzuki@example.jp"},
                                                        {"山田 太郎"_sj, "yamada@example.jp"}}));
    const std::string named = "読み込めないメールファイルがあります: x-notes.eml ほか 1 件"_sj;
    // Looks through all captured messages rather than the last one, since the report may come
    // after the load is idle and beside others.
    EXPECT_TRUE(WaitFor([&] {
        return std::count_if(capture.messages.begin(), capture.messages.end(),
                             [&](const auto& m) { return m.text == named; }) == 1;
    }));
}

TEST_F(FolderImportsWindowTest, TheAttachmentButtonSavesAFileAndImportsAnAttachedCard)
{
    // One mail with a text body and two attachments. notes.txt comes before card.VCF in the mail,
    // the reverse of the order the dialog is expected to list them in, and the card's extension is
    // in capitals.
    ShowStoreInbox({{"{0001}.eml",
                   "From: Sender <s@example.jp>\r\nTo: me@example.jp\r\nSubject: files\r\n"
                   "Date: 1 Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
                   "--XX\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee attached\r\n"
                   "--XX\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
                   "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nthe notes\r\n"
                   "--XX\r\nContent-Type: text/x-vcard; name=\"card.VCF\"\r\n"
                   "Content-Disposition: attachment; filename=\"card.VCF\"\r\n\r\n"
                   "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Sender;Sam\r\nFN:Sam Sender\r\nEMAIL;INTERNET:sam@example.jp\r\n"
                   "END:VCARD\r\n--XX--\r\n"}});
    ASSERT_EQ(list->List().GetItemCount(), 1);
    // The store's rows come from a header pass, which does not see the attachments: the row
    // is flagged as a full parse flags it.
    const MailListColumns* columns = window->MailLists()->Columns(kMailExternalListId);
    ASSERT_NE(columns, nullptr);
    // The flags column holds its number as decimal text, so the bit is written as a string.
    list->List().SetItemText(0, columns->flag, std::to_string(kMailHasAttachment));
    list->SelectOnly(0);
    // The preview is told of the selection directly, so the mail is the chosen one before the
    // button is used.
    window->MailLists()->SelectionToPreview(kMailExternalListId, 0);
    // The button and the command share one id: here it finds the control, and further down the
    // same id is dispatched as a command.
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(kCmdSaveAttachments));
    ASSERT_NE(button, nullptr);

    const std::string target = JoinPath(home.Root(), "saved");
    ASSERT_TRUE(CreateDirectories(target));
    std::vector<std::string> names;
    int runs = 0;
    // What the test does inside the dialog. The runner holds this variable by reference, so
    // assigning a new step changes the next run without installing another runner. It must be set
    // before the first run, because calling an empty std::function throws.
    std::function<void(CSaveAttf&)> step;
    // Takes the place of showing the dialog to a user: it notes the names listed, sets the target
    // folder, and only then lets the step act, so that a save in the step already has its folder.
    window->MailFiles()->SetDialogRunner([&](CSaveAttf& dialog) {
        ++runs;
        names.clear();
        for (int r = 0; r < dialog.List()->topLevelItemCount(); ++r)
            names.push_back(dialog.List()->topLevelItem(r)->text(0).toStdString());
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(target));
        step(dialog);
    });

    // Saving the first row writes that file.
    step = [](CSaveAttf& dialog) {
        // Row 0 is card.VCF, as the check of the names below confirms. Leaving the other row
        // unselected shows that only the selection is saved.
        dialog.List()->topLevelItem(0)->setSelected(true);
        dialog.OnOK();
    };
    // The count is checked right after the click with no wait, so the dialog has to run inside the
    // click itself.
    button->click();
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"card.VCF", "notes.txt"}));
    EXPECT_TRUE(FileExists(JoinPath(target, "card.VCF")));
    EXPECT_FALSE(FileExists(JoinPath(target, "notes.txt")));

    // The vCard import writes the card into the Group folder as the program's own.
    step = [](CSaveAttf& dialog) {
        dialog.List()->topLevelItem(0)->setSelected(true);
        dialog.OnImportVcards();
    };
    // The second run goes through the command instead of the button, so both ways in are covered.
    window->Router().DispatchCommand(kCmdSaveAttachments);
    ASSERT_EQ(runs, 2);
    // The imported card gets a name of the program's own, not the attachment's. In this fresh home
    // the number is zero.
    const std::string written = JoinPath(window->State().m_paths.m_groupFolder, "V00000000.vcf");
    ASSERT_TRUE(FileExists(written));
    const std::string card = ReadFileBytes(written);
    EXPECT_NE(card.find("sam@example.jp"), std::string::npos) << card;
    // The attached card has no X-DATE line, so finding one shows the import wrote the card in its
    // own form rather than copying the bytes.
    EXPECT_NE(card.find("X-DATE:"), std::string::npos) << card;
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "1 件インポートしました"_sj);
}

TEST_F(FolderImportsWindowTest, CopiedMailFilesArePastedIntoTheShownStoreFolder)
{
    // The same bytes serve as the mail already in the Inbox and as the one pasted, so one string
    // checks both files afterwards.
    const std::string mail = "From: a@x.jp\r\nSubject: pasted\r\nDate: 2 Jan 2024 10:00:00 +0900\r\n\r\nbody\r\n";
    ShowStoreInbox({{"{0001}.eml", mail}});
    ASSERT_EQ(list->List().GetItemCount(), 1);
    const std::string other = JoinPath(home.Root(), "other");
    ASSERT_TRUE(CreateDirectories(other));
    WriteFileBytes(JoinPath(other, "new_00000000.eml"), mail);
    WriteFileBytes(JoinPath(other, "{0001}.eml"), "From: b@x.jp\r\nSubject: same name\r\n\r\nother\r\n");
    // A missing file is skipped; a name the folder has already is reported and left alone.
    WriteFileBytes(GetCopyListPath(1), JoinPath(other, "missing.eml") + "\r\n" + JoinPath(other, "{0001}.eml") +
                                           "\r\n" + JoinPath(other, "new_00000000.eml") + "\r\n");
    EXPECT_TRUE(window->Router().DispatchCommand(kCmdPasteItemFiles));
    // Exactly one message: the clash is reported, while the missing file is passed over silently.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "同名のファイルが存在します。"_sj);
    // The existing mail still has its own bytes, not those of the other file with the same name.
    EXPECT_EQ(ReadFileBytes(JoinPath(inbox, "{0001}.eml")), mail);
    EXPECT_EQ(ReadFileBytes(JoinPath(inbox, "new_00000000.eml")), mail);
    ASSERT_EQ(list->List().GetItemCount(), 2);
    // The pasted mail is left selected, and the path behind that row is compared, since the two
    // mails have the same subject and date and could not be told apart by them.
    const int row = list->List().FirstSelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(window->MailLists()->GetListItemText(kMailExternalListId, row), JoinPath(inbox, "new_00000000.eml"));
}

// A mail's reading decides its attachment mark and its save: pictures no HTML shows, the
// parts of a delivery report, a forwarded mail, a file among alternatives and an inline file
// are found only when the mail is read, and the row gets its mark, the button shows and the
// dialog saves every file whole. Mails that hold no file stay unmarked.
TEST_F(FolderImportsWindowTest, AMailWhoseReadingFindsFilesIsMarkedAndItsFilesSaved)
{
    // Makes repeatable binary data. As 7 is odd, no value repeats within 256 bytes, so lost or
    // shifted bytes show. With seed 1, byte 73 is 73 * 7 + 1 = 512, cut to 0: the data holds a
    // zero byte, at which text handling would stop.
    const auto bytes = [](int size, int seed) {
        std::string data;
        for (int i = 0; i < size; ++i)
            data += static_cast<char>((i * 7 + seed) & 0xFF);
        return data;
    };
    const std::string png = bytes(90, 1);
    const std::string jpg = bytes(120, 2);
    const std::string bin = bytes(33, 3);
    const std::string pdf = "%PDF-1.4\r\n" + bytes(40, 4);
    const std::string inner = "From: x@example.jp\r\nSubject: inner\r\n\r\ninner body";
    const std::string forwarded = inner + "\r\n";   // the last break belongs to the boundary
    // Counts up once for each header built, so the nine mails are dated 1 to 9 January and no two
    // share a date.
    int day = 0;
    const auto head = [&day](const std::string& subject, const std::string& type) {
        return "From: s@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject + "\r\nDate: " +
               std::to_string(++day) + " Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\nContent-Type: " + type +
               "\r\n\r\n";
    };
    // The encoding is one unbroken line, 160 characters for the 120 bytes of jpg. The line break
    // at the end lets the next boundary start on a line of its own.
    const auto base64 = [](const std::string& data) {
        return QByteArray(data.data(), static_cast<qsizetype>(data.size())).toBase64().toStdString() + "\r\n";
    };
    // This and the next are whole parts, with headers, empty line and content, to be put straight
    // after a boundary line.
    const std::string html = "Content-Type: text/html; charset=us-ascii\r\n\r\n<html><body><p>hello</p></body></html>\r\n";
    const std::string text = "Content-Type: text/plain; charset=us-ascii\r\n\r\nhello\r\n";

    const struct {
        const char* subject;
        std::string mail;
        // A part without a name is listed as Temp and its place in the mail, counted from 1: the
        // unnamed picture is the third part and becomes Temp3.jpg, while the forwarded mail
        // standing alone becomes Temp1.eml. An empty map means the mail must stay unmarked.
        std::map<std::string, std::string> files;   // what the dialog lists, with the bytes saved
    } cases[] = {
        {"pictures no page shows",
         head("pictures no page shows", "multipart/related; boundary=\"R\"") + "--R\r\n" + html +
             "--R\r\nContent-Type: image/png; name=\"holiday.png\"\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-ID: <p1@x>\r\n\r\n" + base64(png) +
             "--R\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p2@x>\r\n\r\n" +
             base64(jpg) + "--R--\r\n",
         {{"holiday.png", png}, {"Temp3.jpg", jpg}}},
        {"delivery report",
         head("delivery report", "multipart/report; report-type=delivery-status; boundary=\"D\"") + "--D\r\n" + text +
             "--D\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.jp\r\n\r\n"
             "Final-Recipient: rfc822; gone@example.jp\r\nAction: failed\r\nStatus: 5.1.1\r\n"
             "--D\r\nContent-Type: message/rfc822\r\n\r\n" + forwarded + "--D--\r\n",
         {{"Temp3.eml", inner}}},
        {"forwarded mail alone",
         head("forwarded mail alone", "multipart/mixed; boundary=\"F\"") +
             "--F\r\nContent-Type: message/rfc822\r\n\r\n" + forwarded + "--F--\r\n",
         {{"Temp1.eml", inner}}},
        {"file among alternatives",
         head("file among alternatives", "multipart/alternative; boundary=\"A\"") + "--A\r\n" + text + "--A\r\n" + html +
             "--A\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + base64(bin) + "--A--\r\n",
         {{"data.bin", bin}}},
        {"inline file",
         head("inline file", "multipart/related; boundary=\"I\"") + "--I\r\n" + html +
             "--I\r\nContent-Type: application/pdf\r\nContent-Disposition: inline; filename=\"doc.pdf\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + base64(pdf) + "--I--\r\n",
         {{"doc.pdf", pdf}}},
        {"attached file",
         head("attached file", "multipart/mixed; boundary=\"M\"") + "--M\r\n" + text +
             "--M\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
             "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             base64(bin) + "--M--\r\n",
         {{"data.bin", bin}}},
        // Ordinary mails that hold no file stay unmarked.
        {"picture the page shows",
         head("picture the page shows", "multipart/related; boundary=\"S\"") +
             "--S\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<html><body><img src=\"cid:p1@x\"></body></html>\r\n"
             "--S\r\nContent-Type: image/png; name=\"holiday.png\"\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-ID: <p1@x>\r\n\r\n" + base64(png) + "--S--\r\n",
         {}},
        {"plain text", head("plain text", "text/plain; charset=us-ascii") + "hello\r\n", {}},
        // A file without a transfer encoding: its bytes as the mail holds them.
        {"file without a transfer encoding",
         head("file without a transfer encoding", "multipart/mixed; boundary=\"N\"") + "--N\r\n" + text +
             "--N\r\nContent-Type: application/octet-stream; name=\"plain.bin\"\r\n"
             "Content-Disposition: attachment; filename=\"plain.bin\"\r\n\r\nabc\r\n--N--\r\n",
         {{"plain.bin", "abc"}}},
    };
    StartShown();
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    ASSERT_TRUE(CreateDirectories(dust));
    // The number keeps the file names apart; the first is mail000_10000000.eml. The tail is the
    // same for all, so no name gives away which mails hold files.
    int n = 0;
    for (const auto& c : cases)
        WriteFileBytes(dust + "/mail" + std::to_string(n++) + "00_10000000.eml", c.mail);   // read, no mark
    window->Lists().SetViewMode(1, 0);
    // The files were written after the window started, so the list has to be rebuilt to show them.
    window->Router().DispatchCommand(kCmdRebuildMailList);
    CColorList* trash = window->MailLists()->MailList(kTrashListId);
    ASSERT_NE(trash, nullptr);
    const MailListColumns* columns = window->MailLists()->Columns(kTrashListId);
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(trash->List().GetItemCount(), static_cast<int>(std::size(cases)));
    ContentPane* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    QWidget* button = window->GetControl(kCmdSaveAttachments);
    ASSERT_NE(button, nullptr);

    std::map<std::string, std::string> listed;
    int runs = 0;
    std::string target;
    // Serves all the cases: it refers to target, which the loop changes, so each mail is saved
    // into a folder of its own. The names go in as keys with empty values, and the loop reads the
    // saved bytes for them.
    window->MailFiles()->SetDialogRunner([&](CSaveAttf& dialog) {
        ++runs;
        for (int r = 0; r < dialog.List()->topLevelItemCount(); ++r)
            listed[dialog.List()->topLevelItem(r)->text(0).toStdString()];
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(target));
        dialog.OnSelectAll();
        dialog.OnOK();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // Found again by subject for each case, so neither the sort order of the list nor a change
        // of it matters.
        int row = -1;
        for (int r = 0; r < trash->List().GetItemCount(); ++r)
            if (trash->List().GetItemText(r, columns->subject) == c.subject)
                row = r;
        ASSERT_GE(row, 0);
        // Taken before the selection, so that the wait below can tell this mail's page from the
        // one already shown. The worker must be done as well, because the marks come from its
        // reading of the mail.
        const int pages = preview->PagesShown();
        trash->SelectOnly(row);
        window->MailLists()->SelectionToPreview(kTrashListId, row);
        ASSERT_TRUE(WaitFor([&] { return preview->PagesShown() > pages && !preview->Worker().Busy(); }));
        // The read mark keeps the attachment's icon apart from the HTML one.
        const bool marked = !c.files.empty();
        EXPECT_EQ(trash->List().GetImage(row) == 2, marked) << trash->List().GetImage(row);
        EXPECT_EQ((window->MailLists()->GetItemFlags(kTrashListId, row) & kMailHasAttachment) != 0, marked);
        // Asks whether the button would show if the window does, so the answer does not hang on
        // the state of the window itself.
        EXPECT_EQ(button->isVisibleTo(window.get()), marked);
        // The mark is kept in the file's name: a rebuilt list shows it at once.
        const std::string file = window->Lists().ItemFile(kTrashListId, row);
        EXPECT_EQ((DecodeItemFileNameFlags(BaseName(file), 0) & kMailHasAttachment) != 0, marked) << file;

        target = JoinPath(home.Root(), std::string("saved-") + c.subject);
        ASSERT_TRUE(CreateDirectories(target));
        // A mail without files opens no dialog, so without this the names of the case before would
        // still be here and be looked for.
        listed.clear();
        const int before = runs;
        window->Router().DispatchCommand(kCmdSaveAttachments);
        // For an unmarked mail the command must do nothing at all, not open an empty dialog.
        EXPECT_EQ(runs - before, marked ? 1 : 0);
        std::map<std::string, std::string> saved;
        for (const auto& [name, unused] : listed)
            saved[name] = ReadFileBytes(JoinPath(target, name));
        // One comparison covers the names and the bytes: a missing file, an extra one or changed
        // content each make the maps differ. For an unmarked mail both are empty.
        EXPECT_EQ(saved, c.files);
    }
}

} // namespace
} // namespace brl
