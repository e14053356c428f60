// Body editing in the real main window, offscreen: the edit-mode pages per body kind and the
// way an edit travels between the HTML page and its source, the wildcard search, the body
// check, the attachment commands and drops, the body history editor, and an external editor
// whose change is offered for reloading once.
#include "app/ui/main_window_body_commands.h"

#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "compose/body_files.h"
#include "compose/ui/add_file_dlg.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "compose/ui/tx_hist_dlg.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/signature_files.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/sjis_signs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

namespace brl {
namespace {

using test::WaitFor;

// Opens bodies in the main window's body area, changes them by tab, field, command or drop, and
// checks the text, fields, messages and files that come of it. SetUp waits for the first list to
// load and then brings the body tab to the front. Commands go by their id through the router. Most
// dialogs are replaced by functions set in `commands->Dialogs()`, which work on the dialog object
// or return a choice, while messages end in `capture`, whose answer decides the questions. The
// edit-mode pages share one body, and changing the tab is what carries an edit from one to the
// other.
class BodyEditingTest : public test::MainWindowFixture {
protected:
    // The list loads while SetUp runs, and several tests use the current list or project, so its
    // rows are waited for first. The events are run once so that the change of tab has taken
    // effect when a test begins.
    void SetUp() override
    {
        StartShown();
        commands = BodyCommandsOf(*window);
        ASSERT_NE(commands, nullptr);
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        window->Layout().SelectMainTab(kTabBody);
        QCoreApplication::processEvents();
    }

    BodyArea& Area() { return window->Body()->Area(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    // Besides the files the tests write, the body history is kept in this folder.
    std::string Data() { return window->State().m_paths.m_dataFolder; }

    // Returns the full path, and also serves for attachments, list files and other files a test
    // needs. EXPECT is used because ASSERT works only in functions that return nothing.
    std::string WriteBody(const std::string& name, const std::string& bytes)
    {
        const std::string file = JoinPath(Data(), name);
        EXPECT_TRUE(WriteFileAtomic(file, bytes));
        return file;
    }
    // A failed ASSERT in here marks the test as failed but returns only from this helper.
    void OpenBody(const std::string& name, const std::string& bytes) { ASSERT_TRUE(Area().OpenBodyFile(WriteBody(name, bytes))); }

    // If the tab control is not found the result is empty, so the comparison fails instead of the
    // test crashing.
    std::vector<std::string> TabLabels()
    {
        auto* tab = qobject_cast<CXPTabCtrl*>(window->GetControl(6037));
        std::vector<std::string> labels;
        for (int i = 0; tab && i < tab->GetItemCount(); ++i)
            labels.push_back(tab->GetItemText(i));
        return labels;
    }
    // The page as it stands now, scripted changes included, not the source it was made from. The
    // text is CP932, so it is compared with _sj literals and converted before it is printed.
    std::string PageHtml()
    {
        std::string html;
        Area().HtmlEditor()->GetDocumentHTML(html);
        return html;
    }
    void SetSearch(const QString& text) { qobject_cast<QLineEdit*>(window->GetControl(kSearchFieldId))->setText(text); }
    // Qt gives line ends as a single \n, so a file written with \r\n is expected here without the
    // \r.
    std::string EditorText() { return FromQString(Area().TextEditor()->toPlainText()); }
    // Qt puts a paragraph sign, not \n, between the lines of a selection, so this suits selections
    // within one line.
    std::string SelectedText() { return FromQString(Area().TextEditor()->textCursor().selectedText()); }
    // Sends the events of a drag straight to the widget, without a mouse. sendEvent returns only
    // when the event is handled, so the mime data on the stack outlives both events.
    void DropFile(QWidget* target, const std::string& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path)))});
        // The drag enters first: the application delivers a drop only to the drag's target.
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A target that refuses the drag gets no drop, as with a real one.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Borrowed from the window in SetUp, where a null ends the test before its body runs.
    MainWindowBodyCommands* commands = nullptr;
};

// Going back from the source to the page rebuilds the page only when the source was changed. The
// test tells the two cases apart by an attribute set on the live page: it survives the first round
// trip and is gone after the second.
TEST_F(BodyEditingTest, HtmlPagesCarryAnEditedSourceIntoThePageAndKeepAnUnchangedOne)
{
    OpenBody("page.htm", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                         "<html><head></head><body><p>first</p></body></html>\r\n");
    ASSERT_EQ(window->Body()->Kind(), kBodyHtml);
    EXPECT_EQ(TabLabels(), (std::vector<std::string>{"ﾍﾟｰｼﾞ編集"_sj, "ｿｰｽ編集"_sj, "HTML受信ﾌﾟﾚﾋﾞｭｰ"_sj, "ﾃｷｽﾄ受信ﾌﾟﾚﾋﾞｭｰ"_sj}));

    // A mark the page carries but its source does not: it lasts while the source is unchanged.
    ASSERT_TRUE(Area().HtmlEditor()->RunScript(QStringLiteral("document.body.setAttribute('data-mark', 'kept'); true")));
    // A round trip without an edit. A page rebuilt here would lose the attribute.
    window->Layout().SelectBodyModeTab(kBodyPageSource);
    EXPECT_NE(EditorText().find("first"), std::string::npos);
    window->Layout().SelectBodyModeTab(kBodyPageHtml);
    EXPECT_NE(PageHtml().find("data-mark"), std::string::npos) << PageHtml();

    // Typed into the source, the change is on the page when page editing is back.
    window->Layout().SelectBodyModeTab(kBodyPageSource);
    QTextCursor cursor = Area().TextEditor()->textCursor();
    // The new paragraph goes right before the closing tag. The tag is looked for in either letter
    // case, since the editor's source need not spell it as the file did.
    cursor.setPosition(Area().TextEditor()->toPlainText().indexOf(QStringLiteral("</body>"), 0, Qt::CaseInsensitive));
    // textCursor() returns a copy, but inserting through it changes the editor's document, so the
    // cursor need not be set back.
    cursor.insertText(QStringLiteral(u"<p>二行目</p>"));
    window->Layout().SelectBodyModeTab(kBodyPageHtml);
    EXPECT_NE(PageHtml().find("<p>二行目</p>"_sj), std::string::npos) << Cp932ToUtf8(PageHtml());
    // With the attribute gone, the page was made anew from the source, not patched.
    EXPECT_EQ(PageHtml().find("data-mark"), std::string::npos);
    EXPECT_TRUE(Area().IsBodyModified());

    // The text preview of an HTML body shows what a text receiver reads.
    window->Layout().SelectBodyModeTab(kBodyPageTextPreview);
    auto* text = qobject_cast<QPlainTextEdit*>(window->GetControl(6079));
    ASSERT_TRUE(text && text->isVisible());
    // The text added in the source has to reach this preview too, without its tags.
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral(u"二行目")));
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("<p>")));
}

// A text body has no source page, so it has one page fewer than an HTML body. The shortcuts have
// to respect that number.
TEST_F(BodyEditingTest, TextBodyHasThreePagesAndShortcutsStayInRange)
{
    OpenBody("plain.txt", "line\r\n");
    EXPECT_EQ(TabLabels(), (std::vector<std::string>{"編集"_sj, "編集ﾌﾟﾚﾋﾞｭｰ"_sj, "受信ﾌﾟﾚﾋﾞｭｰ"_sj}));
    // Ctrl+F4 would be the fourth page. The key is still taken, hence the 1, but the page stays at
    // 0.
    EXPECT_EQ(window->TranslateShortcut(Qt::Key_F4, false, true, false), 1);
    EXPECT_EQ(window->Layout().BodyTabPage(), 0);
    // Ctrl+F3 goes to the third page, index 2, where the receive preview takes the place of the
    // editor.
    window->TranslateShortcut(Qt::Key_F3, false, true, false);
    EXPECT_EQ(window->Layout().BodyTabPage(), 2);
    EXPECT_TRUE(window->GetControl(6079)->isVisible());
    EXPECT_FALSE(window->Body()->EditorStack()->isVisible());
    window->TranslateShortcut(Qt::Key_Right, false, true, false);   // wraps to the first page
    EXPECT_EQ(window->Layout().BodyTabPage(), 0);
    EXPECT_TRUE(Area().TextEditor()->isVisible());
}

// The star stands for any run of characters and letter case is ignored, so a*b takes the whole of
// "A then the B".
TEST_F(BodyEditingTest, SearchFindsAWildcardLineAndReportsItsErrors)
{
    OpenBody("search.txt", "first line\r\nA then the B\r\nlast\r\n");
    SetSearch(QStringLiteral("a*b"));
    ASSERT_TRUE(Dispatch(kCmdFindNext));
    EXPECT_EQ(SelectedText(), "A then the B");
    EXPECT_TRUE(capture.messages.empty());
    // The search goes on behind the selection and does not start again at the top: only "last"
    // follows, which has no b, so nothing is found.
    ASSERT_TRUE(Dispatch(kCmdFindNext));
    EXPECT_EQ(capture.messages.back().text, std::string("検索できませんでした"_sj));

    struct Case {
        QString search;
        const char* message;
    };
    // An empty search and a faulty one have messages of their own. A pattern of nothing but stars
    // is a fault, not a match for everything.
    const Case cases[] = {{QString(), "検索文字列を指定してください"_sj},
                          {QStringLiteral("**"), "検索文字列に誤りがあります"_sj},
                          {QStringLiteral("*"), "検索文字列に誤りがあります"_sj}};
    for (const Case& c : cases) {
        SetSearch(c.search);
        Dispatch(kCmdFindNext);
        EXPECT_EQ(capture.messages.back().text, std::string(c.message)) << c.search.toStdString();
    }
    // Neither found nor failed searches may change the text.
    EXPECT_EQ(EditorText(), "first line\nA then the B\nlast\n");
}

// The check gathers its complaints in one message, so the order can be read from where each
// sentence stands in the text.
TEST_F(BodyEditingTest, BodyCheckOfAnEmptyBodyNamesTheBodyBeforeTheSubject)
{
    ASSERT_TRUE(Dispatch(kCmdNewTextBody));
    ASSERT_TRUE(Dispatch(kCmdBodyCheck));
    ASSERT_FALSE(capture.messages.empty());
    const std::string text = capture.messages.back().text;
    const std::size_t body = text.find("本文が指定されていません\n"_sj);
    const std::size_t subject = text.find("Subject(件名)が指定されていません\n"_sj);
    // Both sentences must be present before their places are compared: npos is the largest value,
    // so a missing subject line would otherwise pass as coming later.
    ASSERT_NE(body, std::string::npos) << Cp932ToUtf8(text);
    ASSERT_NE(subject, std::string::npos) << Cp932ToUtf8(text);
    EXPECT_LT(body, subject);

    // With subject and text filled in, the same check has nothing left to report.
    Area().SubjectField()->setText(QStringLiteral(u"件名"));
    Area().TextEditor()->SetText("本文です\r\n"_sj);
    Dispatch(kCmdBodyCheck);
    EXPECT_EQ(capture.messages.back().text, std::string("メール本文に関して異常なしです"_sj));
}

// The attachment field is one line of paths joined with |, and drops, dialog and command all work
// on that line. The test follows three files through it: 1, 2, 3 after the drops, 2, 3 after a
// deletion, then 2, 3, 1.
TEST_F(BodyEditingTest, AttachmentsAreEditedAddedAndDropped)
{
    OpenBody("att.txt", "body\r\n");
    std::vector<std::string> files;
    for (const char* name : {"p1.pdf", "p2.pdf", "p3.pdf"})
        files.push_back(WriteBody(name, "x"));
    QLineEdit* field = Area().AttachmentField();

    // Three drops, one after the other.
    for (const std::string& f : files)
        DropFile(field, f);
    EXPECT_EQ(FromQString(field->text()), files[0] + "|" + files[1] + "|" + files[2]);
    // QLineEdit clears its modified flag when text is set by code, so the drop has to set the flag
    // itself for the change to count as an edit.
    EXPECT_TRUE(field->isModified());
    DropFile(field, Data());   // a folder is no attachment
    // The refused folder must leave the three paths as they were.
    EXPECT_EQ(SplitAttachmentField(FromQString(field->text())).size(), 3u);
    EXPECT_NE(capture.messages.back().text.find("フォルダは指定できません"_sj), std::string::npos);

    // The dialog shows the rows; deleting the first one reaches the field.
    commands->Dialogs().runAttachments = [](CAddFile& dialog) {
        // The function gets a dialog that is not filled yet: OnInitDialog makes the rows, and OnOK
        // hands the edited ones back to the field.
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.m_readOnly);
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 3);
        dialog.List()->topLevelItem(0)->setSelected(true);
        dialog.OnDelete();
        dialog.OnOK();
    };
    ASSERT_TRUE(Dispatch(kCmdAttachmentDialog));
    EXPECT_EQ(FromQString(field->text()), files[1] + "|" + files[2]);

    // 6007 appends what the file dialog chose.
    commands->Dialogs().chooseFiles = [&](const std::string& title) {
        EXPECT_EQ(title, std::string("メールへの添付ファイルの選択"_sj));
        // The file deleted a moment ago is chosen again, so its place at the end shows that the
        // command appends.
        return std::vector<std::string>{files[0]};
    };
    ASSERT_TRUE(Dispatch(kCmdAddAttachment));
    EXPECT_EQ(FromQString(field->text()), files[1] + "|" + files[2] + "|" + files[0]);

    // With a keyword the dialog shows the merged paths read-only and OK changes nothing.
    field->setText(QStringLiteral("/att/<NAME>.pdf"));
    commands->Dialogs().runAttachments = [](CAddFile& dialog) {
        dialog.OnInitDialog();
        EXPECT_TRUE(dialog.m_readOnly);
        EXPECT_FALSE(dialog.AddButton()->isEnabled());
        // Column 1 holds the path with the keyword already replaced from a record, so the keyword
        // itself may not be seen there.
        EXPECT_EQ(FromQString(dialog.List()->topLevelItem(0)->text(1)).find("<NAME>"), std::string::npos);
        dialog.OnOK();
    };
    ASSERT_TRUE(Dispatch(kCmdAttachmentDialog));
    // The field must keep the keyword. Writing the merged path back would tie the body to a single
    // recipient.
    EXPECT_EQ(field->text(), QStringLiteral("/att/<NAME>.pdf"));
}

// Files named with characters whose second byte is an ASCII sign or letter (ポ 83 7C, 表 95 5C,
// and one character for each such byte) are one row a file in the attachment dialog, and the
// body check finds every one of them.
TEST_F(BodyEditingTest, AttachmentsWithAnyAsciiSecondByteAreOneRowAFileAndPassTheCheck)
{
    OpenBody("att.txt", "本文です\r\n"_sj);
    // A subject and a text are needed so that the check has only the attachments left to complain
    // about.
    Area().SubjectField()->setText(QStringLiteral(u"件名"));
    std::vector<std::string> paths{WriteBody("月次レポート.pdf"_sj, "x"), WriteBody("予定表.xlsx"_sj, "x")};
    std::set<char> seconds;
    // insert() reports true only the first time a second byte is met, so one character is kept for
    // each such byte.
    for (const std::string& ch : test::SjisCharsWithAsciiTrail())
        if (seconds.insert(ch[1]).second)
            paths.push_back(WriteBody(ch + ".txt", "x"));
    // Second bytes of Shift_JIS in the ASCII range run from 40 to 7E hex, which makes 63; the two
    // names written out above are added to them. One of these bytes is 7C, the | that parts the
    // paths.
    ASSERT_EQ(paths.size(), 2u + 63u);
    Area().AttachmentField()->setText(ToQString(JoinAttachmentField(paths)));

    ASSERT_TRUE(Dispatch(kCmdBodyCheck));
    EXPECT_EQ(capture.messages.back().text, std::string("メール本文に関して異常なしです"_sj));

    // Without this flag a dialog that never opened would pass unnoticed, because the checks inside
    // it would not run.
    bool ran = false;
    commands->Dialogs().runAttachments = [&](CAddFile& dialog) {
        ran = true;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.Paths(), paths);
        dialog.OnOK();
    };
    ASSERT_TRUE(Dispatch(kCmdAttachmentDialog));
    EXPECT_TRUE(ran);
    // OK with nothing changed must give back the very same line, so splitting and joining have to
    // agree for every one of the names.
    EXPECT_EQ(FromQString(Area().AttachmentField()->text()), JoinAttachmentField(paths));
}

// Opening a body puts it at the head of the history. The editor's new order has to reach both the
// file in the data folder and the combo.
TEST_F(BodyEditingTest, HistoryEditorReordersAndTexthistFollows)
{
    std::vector<std::string> bodies;
    for (const char* name : {"h1.txt", "h2.txt", "h3.txt"}) {
        bodies.push_back(WriteBody(name, std::string(name) + "\r\n"));
        ASSERT_TRUE(Area().OpenBodyFile(bodies.back()));
    }
    // The combo lists the newest first: h3, h2, h1.
    ASSERT_EQ(Area().HistoryEntries()[0], bodies[2]);
    commands->Dialogs().runBodyList = [](CTxHist& dialog) {
        const std::vector<std::string> rows = dialog.Rows();
        // Sets the state of every row, so that only index 2, h1, is selected whatever the dialog
        // had chosen.
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            dialog.List()->topLevelItem(i)->setSelected(i == 2);
        // Two steps take h1 to the top: h3 h2 h1, then h3 h1 h2, then h1 h3 h2.
        dialog.MoveUp();
        dialog.MoveUp();
        dialog.OnOK();
        dialog.accept();
    };
    ASSERT_TRUE(Dispatch(kCmdEditBodyHistory));
    std::vector<std::string> written;
    ASSERT_TRUE(ReadBodyHistory(Data(), written));
    // Other bodies may stand further down in the history, so only the first three entries are
    // compared.
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(written.begin(), written.begin() + 3)),
              (std::vector<std::string>{bodies[0], bodies[2], bodies[1]}));
    EXPECT_EQ(Area().HistoryEntries()[0], bodies[0]);
}

// The offer to reload rests on the file's time being later than the body's own last write, and it
// is made when the editor gets the focus. Once made, the same file time does not bring it up
// again.
TEST_F(BodyEditingTest, ExternalEditorsChangeIsOfferedOnceOnTheNextFocus)
{
    OpenBody("outside.txt", "first\r\n");
    const std::string path = Area().CurrentPath();
    // A small editor: it appends a line to the file it is given, whatever its name holds. It
    // notes first what it got of the variables the program set for itself: none.
    const std::string editor = JoinPath(Data(), "editor.sh");
    const std::string got = JoinPath(Data(), "got");
    // In the shell, ${NAME-} gives nothing for a variable that is not set. The file `got` is
    // therefore empty only when neither variable reached the editor with a value.
    ASSERT_TRUE(WriteFileAtomic(editor, "#!/bin/sh\nprintf '%s%s' \"${QT_XCB_GL_INTEGRATION-}\" \"${force_s3tc_enable-}\" > '" +
                                            got + "'\nprintf 'added line\\r\\n' >> \"$1\"\n"));
    ::chmod(ToSystemPath(editor).c_str(), 0755);
    window->State().m_settings.m_editor = editor;
    ASSERT_TRUE(Dispatch(kCmdExternalEditor));
    std::string content;
    // The editor is a process of its own, so the command returns before the line is written and
    // the file has to be watched.
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(path, content) && content.find("added line") != std::string::npos; }));
    // The new text alone is not enough: the file time must have passed the body's write time, or
    // the focus below would find nothing to offer.
    ASSERT_TRUE(WaitFor([&] { return GetModifiedTimeNs(path) > Area().BodyWriteTime(); }));
    std::string given;
    EXPECT_TRUE(ReadWholeFile(got, given));
    EXPECT_EQ(given, "");

    const std::size_t before = capture.messages.size();
    // The signal is sent by hand, so the test does not depend on the offscreen window really
    // getting the focus. The offer may follow later from the event loop, hence the wait.
    emit Area().TextEditor()->editorFocused();
    ASSERT_TRUE(WaitFor([&] { return capture.messages.size() > before; }));
    EXPECT_EQ(capture.messages[before].text, path + "\n\nこのファイルは更新されています。再読み込みしますか？"_sj);
    EXPECT_EQ(EditorText(), "first\nadded line\n");
    // The text just read equals the file, so a reload must not count as an edit.
    EXPECT_FALSE(Area().IsBodyModified());

    // The same change is not offered again.
    emit Area().TextEditor()->editorFocused();
    // Two rounds of events give an offer that was queued the chance to show itself before the
    // count is compared.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), before + 1);

    // An editor that does not exist is reported.
    window->State().m_settings.m_editor = JoinPath(Data(), "no-such-editor");
    Dispatch(kCmdExternalEditor);
    EXPECT_NE(capture.messages.back().text.find("外部エディターを起動できませんでした"_sj), std::string::npos);
}

// The external-editor button names the editor as a user knows it: the desktop's opener is
// the default editor.
TEST_F(BodyEditingTest, TheExternalEditorButtonNamesTheEditorInJapanese)
{
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(1826));
    ASSERT_NE(button, nullptr);
    // The caption follows from the path: the desktop's opener gets the words for the default
    // editor, another program its file name, as /usr/bin/mousepad becomes mousepad, and no editor
    // a general caption.
    const struct {
        std::string editor;
        std::string caption;
    } cases[] = {
        {"/usr/bin/xdg-open", "既定のエディタ"_sj},
        {"/usr/bin/mousepad", "mousepad"},
        {"", "外部エディター"_sj},
    };
    for (const auto& c : cases) {
        window->State().m_settings.m_editor = c.editor;
        // A changed setting does not reach the button by itself; this call makes the caption anew.
        window->Body()->UpdateEditorButton();
        EXPECT_EQ(FromQString(button->text()), c.caption) << c.editor;
    }
}

// The file dialogs of the body show each filter once, as the program names it.
TEST_F(BodyEditingTest, BodyFileDialogsShowEachFilterOnce)
{
    const struct {
        int command;
        const char* title;
        QStringList filters;
    } cases[] = {
        {kCmdSaveBodyAs, "メール本文の保存ファイルを選択"_sj, {u"Text file(*.txt)"_qs, u"all files(*.*)"_qs}},
        {kCmdAddAttachment, "メールへの添付ファイルの選択"_sj, {u"all files(*.*)"_qs}},
    };
    for (const auto& c : cases) {
        QString title;
        QStringList shown;
        // Dispatch does not return while the modal dialog is open, so the dialog is read from a
        // timer that ticks in the dialog's own event loop. Ticks that come before the dialog is
        // there do nothing.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            // This is the object name Qt gives the filter box of its own file dialog, so the test
            // needs that dialog and not one of the desktop.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            // Stopped first, so that no further tick meets the dialog while it closes; reject()
            // then lets Dispatch return with nothing chosen.
            poll.stop();
            dialog->reject();
        });
        poll.start();
        Dispatch(c.command);
        // If no dialog ever came up the title would still be empty, and this comparison would
        // fail.
        EXPECT_EQ(title, ToQString(c.title));
        EXPECT_EQ(shown, c.filters) << c.title;
    }
}

TEST_F(BodyEditingTest, MenusOfferNewBodiesOnlyForAnUnchangedBody)
{
    OpenBody("menu.txt", "text\r\n");
    auto commandsOf = [](const std::vector<BodyMenuItem>& items) {
        std::vector<int> ids;
        for (const BodyMenuItem& item : items)
            ids.push_back(item.command);
        return ids;
    };
    EXPECT_EQ(commandsOf(commands->NewBodyMenuItems()), (std::vector<int>{kCmdNewTextBody, kCmdNewHtmlBody, kCmdNewMobileBody}));
    const std::vector<int> editor = commandsOf(commands->HtmlEditorMenuItems());
    // Guards the step back by seven from the end. Only the tail is compared, since the editing
    // commands before it are not the matter here; the 0 in it is a separator.
    ASSERT_GE(editor.size(), 7u);
    EXPECT_EQ((std::vector<int>(editor.end() - 7, editor.end())),
              (std::vector<int>{kCmdSignature1, kCmdSignature2, kCmdSignature3, 0, kCmdNewTextBody, kCmdNewHtmlBody,
                                kCmdNewMobileBody}));
    // One typed word makes the body a changed one: the commands for new bodies go, and so does the
    // separator before them, which leaves the third signature last.
    Area().TextEditor()->textCursor().insertText(QStringLiteral("more"));
    EXPECT_TRUE(commands->NewBodyMenuItems().empty());
    EXPECT_EQ(commandsOf(commands->HtmlEditorMenuItems()).back(), kCmdSignature3);

    // The mobile item of the menu starts a mobile body (the changed one is given up on OK).
    commands->RunMenuCommand(kCmdNewMobileBody);
    EXPECT_TRUE(Area().IsMobile());
    EXPECT_EQ(window->Body()->Kind(), kBodyHtml);
}

TEST_F(BodyEditingTest, SignatureGoesToTheCaretAndTheClipboardStaysTheUsers)
{
    CSignatureSet signs;
    signs.m_signs[0].m_name = "one";
    signs.m_signs[0].m_text = "-- \r\n署名です\r\n"_sj;
    // The command reads the signatures from the mail root, so they have to be stored there before
    // it runs.
    ASSERT_TRUE(ReadWriteSignatures(1, signs, window->State().m_paths.m_mailRoot));
    OpenBody("sign.txt", "head\r\n");
    QApplication::clipboard()->setText(QStringLiteral("the user's copy"));
    QTextCursor end = Area().TextEditor()->textCursor();
    // Moving the cursor copy does not move the caret; it has to be set back. At the end of
    // "head\r\n" the caret stands on an empty line, so the signature starts a line of its own.
    end.movePosition(QTextCursor::End);
    Area().TextEditor()->setTextCursor(end);
    ASSERT_TRUE(Dispatch(kCmdSignature1));
    EXPECT_EQ(EditorText(), "head\n-- \n署名です\n"_sj);
    // An insertion by way of the clipboard would have left the signature in it.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's copy"));
}

TEST_F(BodyEditingTest, SignatureFileButtonFillsTheProjectsSignatureField)
{
    const std::string file = WriteBody("sign_p.txt", "--\r\n");
    std::vector<std::string> folders;
    std::string answer;
    // Stands in for the file dialog. It notes the folder it is told to open in and returns
    // `answer` as it is at the time of the click, so the test can cancel first and choose later.
    commands->Dialogs().chooseFile = [&](const std::string& title, const std::string& filter, const std::string& folder) {
        EXPECT_EQ(title, std::string("署名ファイルを選択してください"_sj));
        EXPECT_NE(filter.find("*.txt"), std::string::npos);
        folders.push_back(folder);
        return answer;
    };
    auto* field = qobject_cast<QLineEdit*>(window->GetControl(6524));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("kept.txt"));
    auto* button = qobject_cast<QAbstractButton*>(window->GetControl(kCmdChooseSignatureFile));
    ASSERT_NE(button, nullptr);
    window->Layout().SelectMainTab(kTabRelatedInfo);
    button->click();   // cancelled
    EXPECT_EQ(field->text(), QStringLiteral("kept.txt"));
    answer = file;
    button->click();
    EXPECT_EQ(FromQString(field->text()), file);
    // The dialog opens where the last choice was made; the project takes the field.
    button->click();
    // One call for each click. The third is told the folder of the file chosen at the second.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[2], GetFolderFromPath(file));
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    // Takes the controls over into the project record; the field alone does not show that the
    // project got the file.
    window->Lists().ExchangeProjectControls(*project, -1, 0);
    EXPECT_EQ(project->m_sign, file);
}

TEST_F(BodyEditingTest, ProjectBodySettingAndDroppedListFileAskBeforeTheyChangeAnything)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    OpenBody("prj.txt", "text\r\n");
    // With Shift held, the load command does not load: it makes the chosen body the project's own,
    // or clears that setting when the combo has no entry chosen, as below.
    commands->Dialogs().shiftHeld = [] { return true; };
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    EXPECT_EQ(project->m_prjText, Area().CurrentPath());
    EXPECT_EQ(capture.messages.back().text, std::string("プロジェクトの本文ファイルに設定しました"_sj));
    Area().Combo()->setCurrentIndex(-1);
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    EXPECT_TRUE(project->m_prjText.empty());
    EXPECT_EQ(capture.messages.back().text, std::string("プロジェクトの本文ファイルの設定を解除しました"_sj));

    // A list with unsaved edits: the drop of another list file asks, and Cancel keeps all.
    AddressListModel* list = window->Lists().CurrentAddressList();
    ASSERT_NE(list, nullptr);
    // An undo entry is what makes the list count as changed; an empty one will do.
    list->UndoList.emplace_back();
    const std::string before = project->m_file;
    const std::string other = WriteBody("other.csv", "a@example.com,A\r\n");
    capture.answer = IDCANCEL;
    DropFile(window->GetControl(6003), other);
    EXPECT_EQ(capture.messages.back().text, std::string("この名簿は変更されています。変更を取り消していいですか？"_sj));
    EXPECT_EQ(project->m_file, before);
    // The undo entry must still be there, or the list would now pass as unchanged and the next
    // drop would not ask.
    EXPECT_EQ(list->UndoList.size(), 1u);
}

TEST_F(BodyEditingTest, ListFileChangedOnDiskIsOfferedOnceEvenWhenRefused)
{
    AddressListModel* list = window->Lists().CurrentAddressList();
    CColorList* view = window->Lists().CurrentSlotList();
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_TRUE(list && view && project);
    ASSERT_TRUE(list->IsCsvList);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(project->m_file, bytes));
    // A line is added behind the program's back, as another program would do it; the model still
    // holds the old rows.
    ASSERT_TRUE(WriteFileAtomic(project->m_file, bytes + "later@example.com,Later\r\n"));
    // The offer compares the file's time with the one noted at loading, so the test waits until
    // the file is clearly the later.
    ASSERT_TRUE(WaitFor([&] { return GetModifiedTimeNs(project->m_file) > list->ListFileTime; }));

    // Cancel refuses the reload. The refusal has to be remembered for this file time, or each
    // focus would ask anew.
    capture.answer = IDCANCEL;
    const std::size_t before = capture.messages.size();
    emit view->listFocused(list->ListId);
    ASSERT_TRUE(WaitFor([&] { return capture.messages.size() > before; }));
    EXPECT_EQ(capture.messages[before].text, project->m_file + "\n\nこのファイルは更新されています。再読み込みしますか？"_sj);
    // The same file, still newer than the rows shown: the second focus must stay silent, also
    // after the queued events have run.
    emit view->listFocused(list->ListId);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), before + 1);
}

} // namespace
} // namespace brl
