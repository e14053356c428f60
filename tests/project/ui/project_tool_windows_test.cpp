// The project dialogs as a user works them: the customisation's colour edits, its locked
// name and a refused rename, and the memo pad keeping a memo typed while another is chosen
// or while its file cannot be written.
#include "project/ui/custmize_dialog.h"
#include "project/ui/memo_pad_window.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <cerrno>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using brl::test::MessageCapture;

// The cast gives null when the control with this id is not a QLineEdit, and the tests use the
// result unchecked, so pass only ids of edit fields.
QLineEdit* EditOf(CCustmize& d, int id)
{
    return qobject_cast<QLineEdit*>(d.Control(id));
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for input by the user,
// so the signal is emitted by hand. The text is set first, so that a slot reading the edit instead
// of its argument sees the new value too.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

TEST(CustmizeDialog, ColourEditsFollowEachOtherAndKeepTheLastValidColour)
{
    CCustmize d;
    // The list id chooses the title: 1030 gives the plain folder title checked below, while 21000
    // in the next test gives the project folder title.
    d.ListId = 1030;
    d.NameLocked = -1;
    d.FolderName = "Dust";
    d.BackColor = brl::MakeRgb(1, 2, 3);
    // The fields above must be filled first: OnInitDialog copies them into the controls, so
    // MakeRgb(1, 2, 3) shows as 010203 in edit 1138.
    d.OnInitDialog();
    EXPECT_TRUE(EditOf(d, 1023)->isReadOnly());
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("フォルダのカスタマイズ"));
    EXPECT_EQ(EditOf(d, 1138)->text(), QStringLiteral("010203"));

    // A component keeps only its low byte: 300 - 256 = 44, which is 2c in the hexadecimal edit.
    // The other two components stay at 2 and 3.
    TypeInto(EditOf(d, 1126), QStringLiteral("300"));
    EXPECT_EQ(d.BackColor, brl::MakeRgb(44, 2, 3));
    EXPECT_EQ(EditOf(d, 1138)->text(), QStringLiteral("2c0203"));
    // Text that is no number leaves the colour at its last valid value, here still 44, 2, 3.
    TypeInto(EditOf(d, 1024), QStringLiteral("abc"));
    EXPECT_EQ(d.BackColor, brl::MakeRgb(44, 2, 3));
    TypeInto(EditOf(d, 1029), QStringLiteral("zz"));
    EXPECT_EQ(d.TextColor, 0u);
    // The link also works from the hexadecimal edit to the decimal ones: ff in the last pair
    // appears as 255 in edit 1028.
    TypeInto(EditOf(d, 1029), QStringLiteral("0000ff"));
    EXPECT_EQ(d.TextColor, brl::MakeRgb(0, 0, 255));
    EXPECT_EQ(EditOf(d, 1028)->text(), QStringLiteral("255"));

    qobject_cast<QPushButton*>(d.Control(1118))->click();
    EXPECT_EQ(d.BackColor, 0x7FDBFEu);
    // Both colours differ from the defaults at this point, so the two checks show that the reset
    // really writes white behind and black for the text.
    d.OnResetColors();
    EXPECT_EQ(d.BackColor, 0xFFFFFFu);
    EXPECT_EQ(d.TextColor, 0u);

    // A locked name is never renamed.
    d.OnOK();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.NameChanged, 0);
}

TEST(CustmizeDialog, RefusedRenameKeepsTheDialogOpenAndTakesNothing)
{
    brl::test::TempHome home;
    MessageCapture capture;
    CCustmize d;
    d.ListId = 21000;
    d.FolderName = "Gone";
    // The folder is only named here and never created under the temporary home, so the rename has
    // nothing to work on and must fail.
    d.FolderPath = brl::JoinPath(home.Root(), "Gone");
    d.OnInitDialog();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("プロジェクトフォルダのカスタマイズ"));
    EditOf(d, 1023)->setText(QStringLiteral("New"));
    d.OnOK();
    // A failed rename must leave no half-done state: the dialog is not accepted, the change flag
    // stays 0 and FolderName keeps the old name for the caller.
    EXPECT_NE(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.NameChanged, 0);
    EXPECT_EQ(d.FolderName, "Gone");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("フォルダ名の変更に失敗しました"_sj));
}

TEST(MemoPadWindow, TextTypedForANewMemoIsSavedWhenAnotherMemoIsChosen)
{
    brl::test::TempHome home;
    const std::string folder = brl::JoinPath(home.Root(), "memo");
    ASSERT_TRUE(brl::CreateDirectories(folder));
    // A memo file holds a Name line, a Date line and then the text. Only the text, "old", reaches
    // the editor.
    brl::test::WriteFileBytes(brl::JoinPath(folder, "memo000.txt"), "Name:first\r\nDate:d\r\nold");
    CMemoPad pad(folder);
    ASSERT_EQ(pad.List()->topLevelItemCount(), 1);
    EXPECT_EQ(pad.Editor()->toPlainText(), QStringLiteral("old"));

    // OnMemoCommand has two roles: with no edit running it starts a new memo, and during an edit
    // it ends and saves it, as at the end of this test.
    pad.OnMemoCommand();   // a new memo
    ASSERT_TRUE(pad.IsEditing());
    pad.Editor()->insertPlainText(QStringLiteral("new one\nline"));
    // Row 0 is the memo that was already there. Moving to it must store the unfinished memo first,
    // in a file of its own.
    pad.List()->setCurrentItem(pad.List()->topLevelItem(0));

    EXPECT_FALSE(pad.IsEditing());
    EXPECT_EQ(brl::test::ReadFileBytes(brl::JoinPath(folder, "memo000.txt")), "Name:first\r\nDate:d\r\nold");
    const std::string saved = brl::test::ReadFileBytes(brl::JoinPath(folder, "memo001.txt"));
    // The name is taken from the first line typed. The date depends on the clock, so only the
    // start of the file and its last 13 bytes (7 + 2 + 4, "new one", CR LF, "line") are compared.
    EXPECT_EQ(saved.rfind("Name:new one\r\nDate:", 0), 0u) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 13), "new one\r\nline");
    EXPECT_EQ(pad.List()->topLevelItemCount(), 2);

    // Editing the shown memo and emptying it deletes its file.
    const std::string shown = brl::FromQString(pad.List()->currentItem()->text(2));
    pad.ToggleMemoEdit(pad.SelectedRow());
    pad.Editor()->selectAll();
    pad.Editor()->textCursor().removeSelectedText();
    pad.OnMemoCommand();
    EXPECT_FALSE(brl::PathExists(shown));
    EXPECT_EQ(pad.List()->topLevelItemCount(), 1);
}

// A save that fails leaves what was typed in the editor, still being edited, for another
// try: by the button and by choosing another memo alike; the memo's file stays as it was.
TEST(MemoPadWindow, TextTypedStaysInTheEditorWhenItsFileCannotBeWritten)
{
    brl::test::TempHome home;
    const std::string folder = brl::JoinPath(home.Root(), "memo");
    ASSERT_TRUE(brl::CreateDirectories(folder));
    const std::string first = brl::JoinPath(folder, "memo000.txt");
    brl::test::WriteFileBytes(first, "Name:first\r\nDate:d\r\nold");
    brl::test::WriteFileBytes(brl::JoinPath(folder, "memo001.txt"), "Name:second\r\nDate:e\r\nother");
    CMemoPad pad(folder);
    ASSERT_EQ(pad.List()->topLevelItemCount(), 2);
    // The order of the rows is not taken for granted, so the row of memo000.txt is looked up by
    // its path.
    const int firstRow = pad.FileOfRow(0) == first ? 0 : 1;
    pad.List()->setCurrentItem(pad.List()->topLevelItem(firstRow));

    // The hook returns false for the Write step alone, which makes that step fail and be reported
    // as EIO. The hook set before is kept, so that it can be put back after the loop.
    const brl::WriteFaultHook previous =
        brl::SetWriteFaultHook([](brl::WriteStep step, const std::string&) { return step != brl::WriteStep::Write; });
    MessageCapture capture;
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"the button", [&] { pad.OnMemoCommand(); }},
        {"another memo chosen", [&] { pad.List()->setCurrentItem(pad.List()->topLevelItem(1 - firstRow)); }},
    };
    for (const auto& way : ways) {
        capture.messages.clear();
        // Each way starts from the first memo, shown and not being edited; the toggle opens it for
        // editing.
        pad.ToggleMemoEdit(pad.SelectedRow());
        pad.Editor()->moveCursor(QTextCursor::End);
        pad.Editor()->insertPlainText(QStringLiteral(" typed"));
        way.leave();
        EXPECT_TRUE(pad.IsEditing()) << way.name;
        EXPECT_EQ(pad.Editor()->toPlainText(), QStringLiteral("old typed")) << way.name;
        // When another memo was chosen, the selection must return to the memo being edited, or the
        // typed text would stand beside the wrong row.
        EXPECT_EQ(pad.FileOfRow(pad.SelectedRow()), first) << way.name;
        ASSERT_EQ(capture.messages.size(), 1u) << way.name;
        EXPECT_EQ(capture.messages[0].text,
                  brl::SaveFailureText("メモの保存に失敗しました: "_sj + first, first, EIO)) << way.name;
        EXPECT_EQ(brl::test::ReadFileBytes(first), "Name:first\r\nDate:d\r\nold") << way.name;
        // Back to the memo as it is on disk for the next way.
        pad.Editor()->setPlainText(QStringLiteral("old"));
        // Writes still fail here, so the restored text is marked as unmodified before the toggle
        // that ends the edit.
        pad.Editor()->document()->setModified(false);
        pad.ToggleMemoEdit(pad.SelectedRow());
    }
    brl::SetWriteFaultHook(previous);

    // Once the file takes it, the same text is saved.
    pad.ToggleMemoEdit(pad.SelectedRow());
    pad.Editor()->moveCursor(QTextCursor::End);
    pad.Editor()->insertPlainText(QStringLiteral(" typed"));
    pad.OnMemoCommand();
    EXPECT_FALSE(pad.IsEditing());
    EXPECT_EQ(brl::test::ReadFileBytes(first), "Name:first\r\nDate:d\r\nold typed");
}

} // namespace
