// The text body editor: its undo journal, typing modes, keys, selection moves that leave the
// clipboard alone, the status line and the CP932 border.
#include "compose/ui/edit_edit.h"
#include "controls/ui/new_menu.h"

#include "core/server_entry.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Sends real key and mouse events to an editor in a shown window and checks its text, journal,
// signals and menu. Load gives a test its starting state: text from CP932 bytes, unmodified, with
// an empty journal. GetText returns CP932 bytes again, while cursor positions count characters
// with a line break as one, so the expected byte counts and positions differ. Changes then pass
// through the journal, which Undo takes back from the newest step.
class EditEditTest : public ::testing::Test {
protected:
    // The window is shown and activated before the editor takes focus, and the events are
    // processed so that this has taken effect before a test sends keys. The line edit gives
    // Shift+Tab somewhere to go. Both widgets belong to the window, so the fixture does not delete
    // them.
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new CEditEdit(&window, brl::kBodyEditorId);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }

    // The order matters: old steps are dropped first, and tracking begins last, after the text is
    // in and marked unmodified. The loaded text is therefore no undo step, and undoing everything
    // stops at it rather than at an empty editor.
    void Load(std::string_view cp932)
    {
        edit->ClearUndo();
        edit->SetText(cp932);
        edit->SetModify(false);
        edit->BeginUndoTracking();
    }

    void SelectRange(int start, int end)
    {
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    }

    // The viewport point of the character at a position.
    QPoint PointOf(int position)
    {
        QTextCursor c(edit->document());
        c.setPosition(position);
        // The cursor rectangle lies on the left edge of the character; two pixels to the right
        // puts the point just inside it.
        return edit->cursorRect(c).center() + QPoint(2, 0);
    }

    QWidget window;
    CEditEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(EditEditTest, EachTypedCharacterIsOneStepAndUndoEmptiesAgain)
{
    Load("");
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->GetText(), "abc");
    ASSERT_EQ(edit->Journal().size(), 3u);
    for (const auto& step : edit->Journal())
        EXPECT_EQ(step.type, 0);
    // Positions start at zero, so the third character was inserted at 2.
    EXPECT_EQ(edit->Journal()[2].position, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(edit->Undo());
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_FALSE(edit->CanUndo());
    // With an empty journal Undo reports false and leaves the text alone.
    EXPECT_FALSE(edit->Undo());

    // Ctrl+Z and Alt+Backspace undo through the journal too.
    QTest::keyClicks(edit, "xy");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->GetText(), "x");
    QTest::keyClick(edit, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(edit->GetText(), "");
}

TEST_F(EditEditTest, UndoRestoresDeletionsAndReplacementsExactly)
{
    Load("本文の一行目\r\n二行目"_sj);
    // A deletion across the line break.
    SelectRange(3, 8);
    // Position 3 is the fourth character and the line break counts as position 6, so 3 to 8 covers
    // the rest of the first line, the break and the first character of the second line.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->Journal().back().type, 1);
    EXPECT_EQ(edit->GetText(), "本文の行目"_sj);
    // A paste over a selection removes and inserts in one change.
    SelectRange(0, 2);
    edit->insertPlainText(QStringLiteral(u"X"));
    // In these tests type 0 is an insertion, 1 a deletion and 2 a replacement. As the replacement
    // is a single step, one Undo below takes out the X and brings back both characters.
    EXPECT_EQ(edit->Journal().back().type, 2);
    EXPECT_EQ(edit->GetText(), "Xの行目"_sj);
    edit->Undo();
    EXPECT_EQ(edit->GetText(), "本文の行目"_sj);
    edit->Undo();
    EXPECT_EQ(edit->GetText(), "本文の一行目\r\n二行目"_sj);
    EXPECT_FALSE(edit->CanUndo());
}

TEST_F(EditEditTest, OverwriteModeReplacesOneCharacterPerKey)
{
    Load("あいう\r\nえ"_sj);
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_FALSE(edit->IsInsertMode());
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit, "ab");
    // Overwriting goes by character, not by byte: each single-byte letter replaces a whole
    // double-byte character.
    EXPECT_EQ(edit->GetText(), "abう\r\nえ"_sj);
    // At the line end nothing is overwritten: the line break stays.
    QTest::keyClicks(edit, "cd");
    EXPECT_EQ(edit->GetText(), "abcd\r\nえ"_sj);
    // Undo of an overwritten character brings the double-byte character back.
    edit->Undo();
    edit->Undo();
    edit->Undo();
    EXPECT_EQ(edit->GetText(), "aいう\r\nえ"_sj);
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_TRUE(edit->IsInsertMode());
}

TEST_F(EditEditTest, TabInsertsTabAndShiftTabMovesFocus)
{
    Load("ab");
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->GetText(), "ab\t");
    EXPECT_TRUE(edit->hasFocus());
    // Shift+Tab arrives in Qt as Key_Backtab. Going back from the editor reaches the line edit
    // because they are the only two widgets in the focus chain.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(edit->GetText(), "ab\t");
}

TEST_F(EditEditTest, CtrlKeysReachTheOwner)
{
    Load("text");
    edit->m_signatureItems = 1;
    // The two signals are watched apart: deferredAction carries a code and a number, ownerCommand
    // a command id.
    QSignalSpy actions(edit, &CEditEdit::deferredAction);
    QSignalSpy commands(edit, &CEditEdit::ownerCommand);

    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toInt(), brl::kCodeNewBody);
    EXPECT_EQ(actions.at(0).at(1).toInt(), 0);
    QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H sends a deferred action like Ctrl+N, but with 1 instead of 0 as its second value.
    EXPECT_EQ(actions.at(1).at(1).toInt(), 1);

    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), brl::kCmdSignature2);
    EXPECT_EQ(edit->GetText(), "text");   // the platform's Ctrl+K deletion never runs

    // A modified body ignores Ctrl+N (and the first change told the owner with code 14).
    actions.clear();
    QTest::keyClicks(edit, "!");
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toInt(), brl::kCodeExternalEditorButton);
    EXPECT_EQ(actions.at(0).at(1).toInt(), 1);
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    // The count is still the one from typing "!", so this Ctrl+N added no action.
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(EditEditTest, DraggingTheSelectionMovesOrCopiesWithoutTheClipboard)
{
    Load("alpha beta gamma");
    // The user keeps a picture and a text on the clipboard; a drag must leave both.
    auto* kept = new QMimeData;
    kept->setText(QStringLiteral(u"kept"));
    kept->setData(QStringLiteral(u"application/x-brl-test"), QByteArray("payload"));
    // The clipboard takes ownership of the data, so the test must not delete it. The extra format
    // would be lost if a drag saved and restored the clipboard as plain text.
    QApplication::clipboard()->setMimeData(kept);

    QSignalSpy began(edit, &CEditEdit::selectionDragBegan);
    QSignalSpy ended(edit, &CEditEdit::selectionDragEnded);

    // Onto itself: only the selection goes away.
    SelectRange(6, 10);   // "beta"
    // Position 7 lies within the selection 6 to 10, so the press starts a drag instead of placing
    // the cursor.
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, PointOf(7));
    ASSERT_TRUE(edit->IsDraggingSelection());
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointOf(8));
    EXPECT_EQ(began.count(), 1);
    ASSERT_EQ(ended.count(), 1);
    // The value is false for a drop inside the editor and true for one outside, as the last drag
    // shows.
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_FALSE(edit->textCursor().hasSelection());
    EXPECT_EQ(edit->GetText(), "alpha beta gamma");

    // With Ctrl: a copy at the drop point.
    SelectRange(6, 10);
    QTest::mousePress(edit->viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(7));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(0));
    EXPECT_EQ(edit->GetText(), "betaalpha beta gamma");

    // Without: a move, also to a point after the selection.
    SelectRange(0, 4);
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, PointOf(1));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointOf(15));
    // The drop point 15 is the g of gamma before the move. Taking the four characters out of the
    // front shifts it to 11, which is where "beta" must go; inserting at 15 would split the word.
    EXPECT_EQ(edit->GetText(), "alpha beta betagamma");

    const QMimeData* now = QApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral(u"kept"));
    EXPECT_EQ(now->data(QStringLiteral(u"application/x-brl-test")), QByteArray("payload"));

    // Dropped outside the editor: the owner is told the screen point, the text stays.
    SelectRange(0, 5);
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, PointOf(1));
    // The point is relative to the viewport, so negative coordinates lie above and to the left of
    // it.
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_TRUE(ended.last().at(0).toBool());
    EXPECT_EQ(edit->GetText(), "alpha beta betagamma");
}

TEST_F(EditEditTest, StatusLineCountsBytesAndShowsTheCharacterCode)
{
    // Set before Load, so that loading itself already reports a status.
    edit->m_statusReporting = 1;
    QSignalSpy status(edit, &CEditEdit::statusTextChanged);
    Load("");
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last().at(0).value<std::string>(), "0ﾊﾞｲﾄ 0行"_sj);

    Load("aあ\r\nb"_sj);
    // One byte for a, two for あ, two for the line break and one for b make 6.
    EXPECT_EQ(edit->StatusText(false), "6ﾊﾞｲﾄ 2行"_sj);
    QTextCursor c = edit->textCursor();
    c.setPosition(1);
    edit->setTextCursor(c);
    // The cursor stands after a, one byte into the line, and the code shown is that of the
    // character following it, both bytes of あ.
    EXPECT_EQ(edit->StatusText(true), "6ﾊﾞｲﾄ 2行　1行目の1ﾊﾞｲﾄ目 文字ｺｰﾄﾞ[82h,a0h]"_sj);
    c.setPosition(2);
    edit->setTextCursor(c);
    // The offset is 3 bytes although the cursor position is 2, because あ counts double. The line
    // break that follows shows as 0dh alone.
    EXPECT_EQ(edit->StatusText(true), "6ﾊﾞｲﾄ 2行　1行目の3ﾊﾞｲﾄ目 文字ｺｰﾄﾞ[0dh]"_sj);
    c.setPosition(3);
    edit->setTextCursor(c);
    EXPECT_EQ(edit->StatusText(true), "6ﾊﾞｲﾄ 2行　2行目の0ﾊﾞｲﾄ目 文字ｺｰﾄﾞ[62h]"_sj);
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    // At the end of the text no character follows, so the code is left out, but the space before
    // it stays.
    EXPECT_EQ(edit->StatusText(true), "6ﾊﾞｲﾄ 2行　2行目の1ﾊﾞｲﾄ目 "_sj);
}

TEST_F(EditEditTest, TextCrossesTheBorderByteExact)
{
    // The cases cover what an editor might tidy up: LF without CR, empty lines, tabs, an empty
    // text, a missing final line break, and characters such as ① that CP932 has beyond plain
    // Shift-JIS.
    const std::string cases[] = {
        "一行目\r\n二行目\r\n"_sj,
        std::string("LF only\nsecond\n"),
        "①②㈱\r\n\tタブ\r\n\r\n"_sj,
        std::string(""),
        "末尾改行なし"_sj,
    };
    for (const auto& text : cases) {
        Load(text);
        EXPECT_EQ(edit->GetText(), text);
    }
}

TEST_F(EditEditTest, ContextMenuFollowsTheEditorsState)
{
    brl::test::TempHome home;
    CSignatureSet signs;
    signs.m_signs[0].m_name = "one";
    signs.m_signs[0].m_text = "--\r\nsig\r\n";
    // The second signature gets a name but no text, so its menu item is expected grey.
    signs.m_signs[1].m_name = "two";
    ASSERT_TRUE(ReadWriteSignatures(1, signs, home.DataHome()));
    edit->SetSignatureFolder(home.DataHome());
    edit->m_signatureItems = 1;
    Load("body");

    // Lists the command ids with their enabled state in menu order, skipping separators, so an
    // added, missing or moved item fails the comparison.
    auto ids = [](QMenu* menu) {
        std::vector<std::pair<int, bool>> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out.emplace_back(a->data().toInt(), a->isEnabled());
        return out;
    };
    QApplication::clipboard()->setText(QStringLiteral(u"clip"));
    std::unique_ptr<CNewMenu> menu = edit->CreateContextMenu();
    auto items = ids(menu->GetMenu());
    const std::vector<std::pair<int, bool>> expected = {
        {brl::kCmdEditUndo, false}, {brl::kCmdEditCut, false},  {brl::kCmdEditCopy, false},
        {brl::kCmdEditPaste, true}, {brl::kCmdEditClear, false}, {brl::kCmdEditSelectAll, true},
        {brl::kCmdSignature1, true}, {brl::kCmdSignature2, false}, {brl::kCmdSignature3, false},
        {brl::kCmdNewTextBody, true}, {brl::kCmdNewHtmlBody, true}, {brl::kCmdNewMobileBody, true},
        {brl::kCmdPrint, true},
    };
    EXPECT_EQ(items, expected);

    // Modified and read-only: no new-body items, no signatures, editing commands grey.
    QTest::keyClicks(edit, "x");
    edit->selectAll();
    edit->setReadOnly(true);
    menu = edit->CreateContextMenu();
    items = ids(menu->GetMenu());
    const std::vector<std::pair<int, bool>> readOnly = {
        {brl::kCmdEditUndo, false}, {brl::kCmdEditCut, false},  {brl::kCmdEditCopy, true},
        {brl::kCmdEditPaste, false}, {brl::kCmdEditClear, false}, {brl::kCmdEditSelectAll, true},
        {brl::kCmdPrint, true},
    };
    EXPECT_EQ(items, readOnly);
}

} // namespace
