// The main window's own commands in the real window, offscreen: next and previous over the
// sample list, the selection's status line, the remote-list guard, the related-information
// and preview toggles, the option boxes of the pages, message 20345 with stale and unknown
// values, signatures at the caret taken back by one undo, and over the trash rebuilt from
// stored mails the unread search and the attachment button.
#include "app/ui/main_window_commands.h"

#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/mail_list_rows.h"
#include "app/slot_folder_import.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/ui/viewer.h"
#include "tests/app/main_window_test_util.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace brl {
namespace {

using test::WaitFor;

class MainCommandsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        view = window->Lists().CurrentSlotList();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitForLoad());
    }

    bool WaitForLoad()
    {
        return WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() > 0; });
    }

    AddressListModel& List() { return view->List(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(window->GetControl(id)); }
    std::string Status() { return FromQString(qobject_cast<QLabel*>(window->GetControl(6036))->text()); }
    std::string Field(int id) { return FromQString(qobject_cast<QLineEdit*>(window->GetControl(id))->text()); }
    bool Enabled(int id) { return window->GetControl(id)->isEnabled(); }

    void Select(int row)
    {
        List().SelectNone();
        if (row >= 0)
            List().SetSelected(row, true);
        view->SyncSelectionFromList();
        QCoreApplication::processEvents();
    }

    // Posts message 20345 and lets the window take it.
    void Post(int code, std::intptr_t value)
    {
        window->Router().PostMessage(kMsgDeferredAction, code, value);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    CColorList* view = nullptr;
};

TEST_F(MainCommandsWindowTest, NextAndPreviousStepTheListAndStopAtItsEnds)
{
    const int last = List().GetItemCount() - 1;
    ASSERT_GE(last, 2);
    struct Case {
        int command;
        int from;   // -1: nothing selected
        int to;
    };
    const Case cases[] = {
        {kCmdNextItem, -1, 0},        {kCmdNextItem, 1, 2},     {kCmdNextItem, last, last},
        {kCmdNextMail, last - 1, last}, {kCmdPreviousItem, 2, 1}, {kCmdPreviousItem, 0, 0},
        {kCmdPreviousMail, -1, 0},
    };
    for (const Case& c : cases) {
        Select(c.from);
        ASSERT_TRUE(Dispatch(c.command));
        QCoreApplication::processEvents();
        EXPECT_EQ(List().FirstSelectedRow(), c.to) << c.command << " from " << c.from;
        EXPECT_EQ(view->SelectedRows().size(), 1u);
        EXPECT_EQ(window->State().m_listChanging, 0);
        // A row reached is shown in the item editor as a click shows it.
        if (c.to != c.from)
            EXPECT_EQ(Field(6033), std::string(List().GetItemText(c.to, 3))) << c.command << " from " << c.from;
    }
}

TEST_F(MainCommandsWindowTest, StatusLineNamesTheSelectionAndTheMarkOfAnExcludedRow)
{
    Select(0);
    List().SetSelected(1, true);
    view->SyncSelectionFromList();
    Post(kCodeStatusLine, 0);
    EXPECT_EQ(Status(), "2 件選択しています"_sj);

    // Show-all mode keeps the sample's duplicate, marked, in the list.
    List().ShowAllMode = 1;
    window->Router().DispatchCommand(kCmdReloadList);
    // The view takes the rows when the window has handled the end of the load.
    ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle && view->model()->rowCount() == 6; }));
    int duplicate = -1;
    for (int r = 0; r < List().GetItemCount(); ++r)
        if (List().GetItemText(r, 1) == kMarkDuplicate)
            duplicate = r;
    ASSERT_GE(duplicate, 0);
    Select(duplicate);
    Post(kCodeStatusLine, 2);
    EXPECT_EQ(Status(), "メールアドレスが重複しています"_sj);

    // A click on the row explains it without being asked.
    Select(-1);
    Post(kCodeStatusLine, 2);
    EXPECT_EQ(Status(), "");
    const QRect rect = view->visualRect(view->model()->index(duplicate, 3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(WaitFor([&] { return Status() == "メールアドレスが重複しています"_sj; })) << Cp932ToUtf8(Status());

    // Rows a mail folder gave by its keyword lines, on a fresh load and from an added folder.
    const std::pair<std::string_view, std::string> extracted[] = {
        {kMarkExtractedBase, "キーワード抽出でのメールアドレスです"_sj},
        {kMarkExtractedAdded, "キーワード抽出でのメールアドレスです（名簿マージ機能による追加）"_sj},
    };
    for (const auto& [mark, text] : extracted) {
        List().SetItemText(0, 1, mark);
        Select(0);
        Post(kCodeStatusLine, 2);
        EXPECT_EQ(Status(), text) << Cp932ToUtf8(std::string(mark));
    }
}

TEST_F(MainCommandsWindowTest, RemoteListRefusesTheListCommandsOnceAndChangesNothing)
{
    auto* remote = Button(9000);
    ASSERT_NE(remote, nullptr);
    remote->setChecked(true);
    Select(1);
    const int rows = List().GetItemCount();
    const std::string address = std::string(List().GetItemText(1, 3));
    for (int id : kFtpGuardedCommands) {
        capture.messages.clear();
        window->Router().DispatchCommand(id);
        QCoreApplication::processEvents();
        ASSERT_EQ(capture.messages.size(), 1u) << id;
        EXPECT_EQ(capture.messages[0].text, std::string(kFtpListRefusal)) << id;
    }
    EXPECT_EQ(List().GetItemCount(), rows);
    EXPECT_EQ(std::string(List().GetItemText(1, 3)), address);
    EXPECT_TRUE(List().UndoList.empty());

    remote->setChecked(false);
    capture.messages.clear();
    capture.answer = IDOK;
    window->Router().DispatchCommand(kCmdDuplicateItem);
    EXPECT_EQ(List().GetItemCount(), rows + 1);
}

TEST_F(MainCommandsWindowTest, RelatedInfoAndPreviewModeToggle)
{
    CMainLayout& layout = window->Layout();
    ASSERT_FALSE(layout.RelatedInfoHiddenFlag());
    Dispatch(kCmdToggleRelatedInfo);
    EXPECT_TRUE(layout.RelatedInfoHiddenFlag());
    Dispatch(kCmdToggleRelatedInfo);
    EXPECT_FALSE(layout.RelatedInfoHiddenFlag());
    // The button on the view hides it, once per click.
    QAbstractButton* hide = Button(kCmdHideRelatedInfo);
    ASSERT_NE(hide, nullptr);
    hide->click();
    EXPECT_TRUE(layout.RelatedInfoHiddenFlag());

    const int before = window->State().m_settings.m_bpFlag;
    Dispatch(kCmdTogglePreviewMode);
    EXPECT_EQ(window->State().m_settings.m_bpFlag, before ^ 0x400);
}

TEST_F(MainCommandsWindowTest, FontButtonsStepTheMailFontAndStopAtThree)
{
    int& height = window->State().m_settings.m_fontm[0];
    height = -5;
    QWidget* editor = window->GetControl(kBodyEditorId);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Dispatch(kCmdMailFontLarger));
    EXPECT_EQ(height, -6);
    EXPECT_EQ(editor->font().pixelSize(), 6);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Dispatch(kCmdMailFontSmaller));
    EXPECT_EQ(height, -3);
    EXPECT_EQ(editor->font().pixelSize(), 3);
}

TEST_F(MainCommandsWindowTest, PageOptionBoxesFollowTheirChecksAndTheListKind)
{
    // The sample project's list is a CSV file.
    EXPECT_TRUE(Enabled(6058));
    EXPECT_TRUE(Enabled(6066));
    EXPECT_FALSE(Enabled(6056));
    EXPECT_FALSE(Enabled(6048));

    struct Case {
        int box;
        std::vector<int> followers;
        std::vector<int> opposed;
    };
    const Case cases[] = {
        {6110, {6111, 6112, 6113, 6114}, {7026, 7030}},
        {6116, {6117, 6118}, {}},
        {6505, {6512, 6513}, {}},
    };
    for (const Case& c : cases)
        for (bool on : {true, false}) {
            QAbstractButton* box = Button(c.box);
            ASSERT_NE(box, nullptr);
            if (box->isChecked() != on)
                box->click();
            for (int id : c.followers)
                EXPECT_EQ(Enabled(id), on) << c.box << " " << id;
            for (int id : c.opposed)
                EXPECT_EQ(Enabled(id), !on) << c.box << " " << id;
        }
}

TEST_F(MainCommandsWindowTest, DeferredActionsActAndIgnoreStaleOrUnknownValues)
{
    Post(kCodeChangeCancelled, 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "変更をキャンセルしました"_sj);

    // Unknown codes, a slot out of range and a row that is no longer there change nothing.
    capture.messages.clear();
    Select(2);
    for (auto [code, value] : {std::pair<int, std::intptr_t>{2, 0}, {7, 1}, {19, 0}, {555, 3}, {kCodeMarkColumn, 77},
                               {kCodeMarkColumn, -1}, {kCodeSelectRowsOfData, 9999}, {kCodeLayout, 5}})
        Post(code, value);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{2});

    Post(kCodeSelectRowsOfData, 0);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{0, 2}));
    Post(kCodeClearSelection, 0);
    EXPECT_TRUE(view->SelectedRows().empty());

    // Code 10 value 2: the body chosen in the combo becomes the project's after a question.
    const std::string body = window->State().m_paths.m_dataFolder + "/other body.txt";
    ASSERT_TRUE(WriteFileAtomic(body, "text\r\n"));
    auto* combo = qobject_cast<QComboBox*>(window->GetControl(6011));
    ASSERT_NE(combo, nullptr);
    {
        // The combo shows a body of its history other than the project's.
        const QSignalBlocker quiet(combo);
        combo->addItem(ToQString(body));
        combo->setCurrentIndex(combo->count() - 1);
    }
    capture.answer = IDCANCEL;
    Post(kCodeBodyMenu, 2);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, body + "\nをプロジェクトの本文に設定しますか?"_sj);
    EXPECT_NE(Field(6078), body);
    capture.answer = IDOK;
    Post(kCodeBodyMenu, 2);
    EXPECT_EQ(Field(6078), body);
    EXPECT_EQ(window->Lists().CurrentProjectLive()->m_prjText, body);
    // Now the same: no question.
    capture.messages.clear();
    Post(kCodeBodyMenu, 2);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(MainCommandsWindowTest, SignatureKeyPutsTheSignatureAtTheCaretAndOneUndoTakesItOut)
{
    window->Layout().SelectMainTab(kTabBody);
    QCoreApplication::processEvents();
    BodyArea& area = window->Body()->Area();
    const std::string body = window->State().m_paths.m_dataFolder + "/signed.txt";
    ASSERT_TRUE(WriteFileAtomic(body, "first\r\nsecond\r\n"));
    ASSERT_TRUE(area.OpenBodyFile(body));
    // Signatures live in the mail root, where the settings page keeps them.
    CSignatureSet signs;
    signs.m_signs[0].m_name = "one";
    signs.m_signs[0].m_text = "-- \r\nSigned\r\n";
    ASSERT_TRUE(ReadWriteSignatures(1, signs, window->State().m_paths.m_mailRoot));

    CEditEdit* editor = area.TextEditor();
    editor->setFocus();
    QTextCursor caret = editor->textCursor();
    caret.setPosition(6);   // the start of "second"
    editor->setTextCursor(caret);
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return editor->toPlainText().contains(QStringLiteral("Signed")); }));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first\n-- \nSigned\nsecond\n"));

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first\nsecond\n"));

    // An empty signature inserts nothing.
    QTest::keyClick(test::KeyTarget(*window), Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("first\nsecond\n"));
}

// ---- the trash of stored mails ----------------------------------------------------------------

std::string PlainMail(const char* subject)
{
    return std::string("From: a@example.jp\r\nTo: b@example.jp\r\nSubject: ") + subject
           + "\r\nDate: 1 Jan 2024 10:00:00 +0900\r\n\r\nbody\r\n";
}

std::string MailWithAttachment()
{
    return "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: attached\r\nDate: 2 Jan 2024 10:00:00 +0900\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
           "--XX\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
           "--XX\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "AAECAw==\r\n--XX--\r\n";
}

class TrashCommandsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowCommands::SetAttachmentSaveDialog([this](QWidget*, CMailEntry& entry) {
            saved.push_back(entry.m_attachments);
        });
        StartShown();
        const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
        ASSERT_TRUE(CreateDirectories(dust));
        // The name's state characters after "_": the first the read bit, the last the attachment's.
        test::WriteFileBytes(dust + "/old00_10000000.eml", PlainMail("read"));
        test::WriteFileBytes(dust + "/new00_00000001.eml", MailWithAttachment());
        test::WriteFileBytes(dust + "/other00_00000000.eml", PlainMail("unread"));
        window->Lists().SetViewMode(1, 0);
        window->Router().DispatchCommand(kCmdRebuildMailList);
        trash = window->MailLists()->MailList(kTrashListId);
        ASSERT_NE(trash, nullptr);
        ASSERT_EQ(trash->List().GetItemCount(), 3);
    }

    void TearDown() override { MainWindowCommands::SetAttachmentSaveDialog({}); }

    int RowWithSubject(const char* subject)
    {
        const MailListColumns* columns = window->MailLists()->Columns(kTrashListId);
        for (int r = 0; columns && r < trash->List().GetItemCount(); ++r)
            if (trash->List().GetItemText(r, columns->subject) == subject)
                return r;
        return -1;
    }

    void Select(std::initializer_list<int> rows)
    {
        trash->List().SelectNone();
        for (int r : rows)
            trash->List().SetSelected(r, true);
        trash->SyncSelectionFromList();
    }

    CColorList* trash = nullptr;
    std::vector<std::string> saved;
};

TEST_F(TrashCommandsWindowTest, UnreadSearchSkipsReadRowsAndTrashedItems)
{
    ASSERT_NE(window->Commands(), nullptr);
    const int read = RowWithSubject("read");
    ASSERT_GE(read, 0);
    EXPECT_TRUE(window->HasUnreadItem(kTrashListId));
    std::vector<int> unread;
    for (int r = window->FindNextUnreadItem(-1, kTrashListId, true); r >= 0;
         r = window->FindNextUnreadItem(r, kTrashListId, true))
        unread.push_back(r);
    EXPECT_EQ(unread.size(), 2u);
    EXPECT_EQ(std::count(unread.begin(), unread.end(), read), 0);
    EXPECT_EQ(window->FindNextUnreadItem(3, kTrashListId, false), unread.back());
    EXPECT_EQ(window->FindNextUnreadItem(unread.front(), kTrashListId, false), -1);

    // An item moved to the trash never counts as unread, whatever its read bit says.
    const MailListColumns* columns = window->MailLists()->Columns(kTrashListId);
    ASSERT_NE(columns, nullptr);
    ASSERT_GE(columns->flag, 0);
    for (int r : unread) {
        const int flags = window->MailLists()->GetItemFlags(kTrashListId, r);
        trash->List().SetItemText(r, columns->flag, std::to_string(flags | 0x200000));
    }
    EXPECT_FALSE(window->HasUnreadItem(kTrashListId));
}

// The viewer's unread button: the next unread mail after the shown one, round from the top,
// the one left marked read; with none but the shown one the user is asked whether to close.
TEST_F(TrashCommandsWindowTest, ViewerUnreadButtonStepsToTheNextUnreadMail)
{
    const int read = RowWithSubject("read");
    const int first = RowWithSubject("unread");
    const int second = RowWithSubject("attached");
    ASSERT_GE(std::min({read, first, second}), 0);
    Select({read});
    MainWindowCompose* compose = window->Compose();
    compose->OpenSelectedItem();
    ASSERT_EQ(compose->ViewerCount(), 1);
    CViewer* viewer = compose->Viewer(0);
    QPushButton* unread = viewer->Button(kIdViewerUnread);
    ASSERT_TRUE(unread->isVisible());

    const auto nextUnread = [&](int from) {
        for (int r = from + 1; r < 3; ++r)
            if (r != read)
                return r;
        return std::min(first, second);
    };
    const int step1 = nextUnread(read);
    unread->click();
    EXPECT_EQ(trash->List().FirstSelectedRow(), step1);
    // The title is the subject the reading found.
    EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().toStdString() == (step1 == first ? "unread" : "attached"); }))
        << viewer->windowTitle().toStdString();
    const int step2 = step1 == first ? second : first;
    unread->click();
    EXPECT_EQ(trash->List().FirstSelectedRow(), step2);
    EXPECT_TRUE(capture.messages.empty());
    // The mail left behind was marked read: only the shown one is left unread.
    EXPECT_TRUE(window->MailLists()->GetItemFlags(kTrashListId, step1) & kMailRead);
    capture.answer = IDCANCEL;
    unread->click();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このフォルダに未読メールはありません。\nこのダイアログを終了しますか？"_sj);
    EXPECT_EQ(trash->List().FirstSelectedRow(), step2);
    EXPECT_EQ(compose->ViewerCount(), 1);
    capture.answer = IDOK;
    unread->click();
    EXPECT_TRUE(WaitFor([&] { return compose->ViewerCount() == 0; }));
}

// Message 20345 code 102 shows the mail last shown from the list again, with the flags given;
// code 101 the empty page.
TEST_F(TrashCommandsWindowTest, DeferredPreviewCodesShowTheRememberedMailOrNothing)
{
    ContentPane* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    const std::string noItem = "アイテムが選択されていません"_sj;
    const std::string nothing = "表示する項目がありません"_sj;
    // Runs `step`, waits for the browser to load the next page and gives that page's text.
    const auto nextPage = [&](const std::function<void()>& step) {
        const int before = preview->PagesShown();
        step();
        std::string text;
        const bool shown = WaitFor([&] {
            return preview->PagesShown() > before && !preview->Worker().Busy()
                   && ReadWholeFile(preview->ShownPage(), text);
        }, test::kHangMs);
        return shown ? text : std::string("(no page)");
    };
    const int row = RowWithSubject("read");
    Select({row});
    std::string page = nextPage([&] { window->MailLists()->SelectionToPreview(kTrashListId, -1); });
    ASSERT_EQ(page.find(noItem), std::string::npos);
    ASSERT_EQ(page.find(nothing), std::string::npos);

    page = nextPage([&] {
        window->Router().PostMessage(kMsgDeferredAction, kCodePreviewStoredPage,
                                     window->MailLists()->GetItemFlags(kTrashListId, row));
    });
    EXPECT_EQ(page.find(noItem), std::string::npos) << page;
    EXPECT_EQ(page.find(nothing), std::string::npos) << page;

    page = nextPage([&] { window->Router().PostMessage(kMsgDeferredAction, kCodeNothingSelected, 0); });
    EXPECT_NE(page.find(noItem), std::string::npos) << page;
}

// The shown mail turns read only after the delay of the settings, in a living window: one
// closed before that (its parts run the event loop while they go) leaves the mail unread.
TEST_F(TrashCommandsWindowTest, AWindowDestroyedBeforeTheReadDelayLeavesTheShownMailUnread)
{
    window->State().m_settings.m_aRead = 0;   // due at the next turn of the event loop
    Select({RowWithSubject("unread")});
    window->MailLists()->SelectionToPreview(kTrashListId, -1);
    ASSERT_TRUE(window->IsTimerActive(kTimerMarkRead));
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    window.reset();
    EXPECT_TRUE(FileExists(dust + "/other00_00000000.eml"));
    EXPECT_FALSE(FileExists(dust + "/other00_10000000.eml"));
}

TEST_F(TrashCommandsWindowTest, AttachmentButtonSavesTheOneSelectedMailsAttachments)
{
    const int attached = [&] {
        for (int r = 0; r < 3; ++r)
            if (window->MailLists()->GetItemFlags(kTrashListId, r) & kMailHasAttachment)
                return r;
        return -1;
    }();
    ASSERT_GE(attached, 0);
    const int plain = (attached + 1) % 3;

    Select({attached, plain});
    window->Router().DispatchCommand(kCmdSaveAttachments);
    EXPECT_TRUE(saved.empty());
    Select({plain});
    window->Router().DispatchCommand(kCmdSaveAttachments);
    EXPECT_TRUE(saved.empty());

    Select({attached});
    window->Router().DispatchCommand(kCmdSaveAttachments);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("data.bin"), std::string::npos) << saved[0];

    // The mail's file gone behind the list: nothing opens.
    const std::string file = window->Lists().ItemFile(kTrashListId, attached);
    ASSERT_TRUE(RemoveFile(file));
    window->Router().DispatchCommand(kCmdSaveAttachments);
    EXPECT_EQ(saved.size(), 1u);
}

// A mail that is one attachment (no multipart around it) is marked in the list and its file
// reaches the save dialog whole.
TEST_F(TrashCommandsWindowTest, AttachmentButtonSavesTheFileOfAMailThatIsOneAttachment)
{
    const std::string dust = window->State().m_paths.m_dustFolder + "/srv1";
    // No state in its name: the list takes the mark from the mail itself.
    test::WriteFileBytes(dust + "/single.eml",
                         "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: single\r\n"
                         "Date: 3 Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: text/csv; name=\"list.csv\"\r\n"
                         "Content-Disposition: attachment; filename=\"list.csv\"\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n\r\nid,mail=  \r\n\r\n1,a@example.jp");
    window->Router().DispatchCommand(kCmdRebuildMailList);
    const int single = RowWithSubject("single");
    ASSERT_GE(single, 0);
    EXPECT_TRUE(window->MailLists()->GetItemFlags(kTrashListId, single) & kMailHasAttachment);
    std::string bytes;
    MainWindowCommands::SetAttachmentSaveDialog([&](QWidget*, CMailEntry& entry) {
        saved.push_back(entry.m_attachments);
        test::ReadFileBytes(entry.m_attachments).swap(bytes);
    });
    Select({single});
    window->Router().DispatchCommand(kCmdSaveAttachments);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(BaseName(saved[0]), "list.csv");
    EXPECT_EQ(bytes, "id,mail\r\n1,a@example.jp");
}

// While the save dialog is open, the preview may still be parsing a mail asked for before,
// which writes its attachments (into a folder of its own): here another mail whose
// attachment has the same name. The file the user saves stays the selected mail's.
TEST_F(TrashCommandsWindowTest, ThePreviewParsingAnotherMailLeavesTheFilesBeingSavedAlone)
{
    const int attached = RowWithSubject("attached");
    ASSERT_GE(attached, 0);
    std::string other = MailWithAttachment();
    other.replace(other.find("AAECAw=="), 8, "T1RIRVI=");   // "OTHER"
    const std::string otherMail = window->State().m_paths.m_dataFolder + "/other.eml";
    test::WriteFileBytes(otherMail, other);
    // The preview's copy of the other mail's file, wherever under the attachment folder.
    auto previewWrote = [] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(ToSystemPath(GetAttachmentFolder())))
            if (e.path().filename() == "data.bin" && test::ReadFileBytes(FromSystemPath(e.path().string())) == "OTHER")
                return true;
        return false;
    };

    std::string bytes;
    MainWindowCommands::SetAttachmentSaveDialog([&](QWidget*, CMailEntry& entry) {
        saved.push_back(entry.m_attachments);
        window->Preview()->RequestMailDisplay(kPreviewDisplayFlags, otherMail, MakeTempFilePath("Temph5.htm"),
                                   GetAttachmentFolder(), kExternalStoreListId);
        ASSERT_TRUE(WaitFor(previewWrote));
        bytes = test::ReadFileBytes(entry.m_attachments);
    });
    Select({attached});
    window->Router().DispatchCommand(kCmdSaveAttachments);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(bytes, std::string("\x00\x01\x02\x03", 4)) << saved[0];
}

} // namespace
} // namespace brl
