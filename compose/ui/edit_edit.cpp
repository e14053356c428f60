// The text body editor: undo journal, typing modes, keys, selection moves, menu, status line.
#include "compose/ui/edit_edit.h"

#include "controls/ui/drag_controls.h"
#include "controls/ui/list_box_ebx.h"
#include "controls/ui/new_menu.h"
#include "core/colors.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The property under which the program's controls keep their dialog item id.
constexpr const char* kControlIdProperty = "brlControlId";
// The tool bar whose icons the editor's menu shows.
constexpr int kEditorToolBar = 128;

// The code as two lowercase hex digits and an h, so 0x0d gives "0dh". That is three characters and
// the terminator, which fit the buffer.
std::string HexByte(unsigned char b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02xh", b);
    return buf;
}

// The text after the last comma that is not inside double quotes.
int TypedStart(const QString& text)
{
    // In the text a,"b,c",d the comma at 4 is quoted and the one at 7 counts, so the result is 8.
    // Without a comma it is 0, after a trailing comma the text's size; an open quote makes the
    // later commas part of the entry. FillPopup looks up and TakePopupRow replaces from this same
    // position, so both must keep using it.
    bool quoted = false;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u',' && !quoted)
            start = i + 1;
    }
    return start;
}

} // namespace

CEditEdit::CEditEdit(QWidget* parent, int controlId) : QPlainTextEdit(parent)
{
    SetControlId(controlId);
    // Only the journal undoes; the document keeps no history of its own.
    setUndoRedoEnabled(false);
    // TAB is a character here; event() inserts it and decides when the focus moves instead.
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, &CEditEdit::OnTextChanged);
}

CEditEdit::~CEditEdit()
{
    // The pop-up may outlive the editor (it sits on the editor's parent) or die as the
    // editor's child after this body ran: either way it reports to nobody.
    if (m_popup)
        m_popup->disconnect(this);
}

void CEditEdit::SetControlId(int id)
{
    // The member and the property must hold the same id. The member also decides what only the
    // body editor does: the external editor signals of the journal and the print item of the menu.
    m_controlId = id;
    setProperty(kControlIdProperty, id);
}

// ---- text at the border ------------------------------------------------------------------

void CEditEdit::SetText(std::string_view cp932)
{
    // Remembers the line ends for GetText. Text without any line feed counts as CRLF, and a single
    // CRLF is enough for the whole text: "a\r\nb\nc" comes back as "a\r\nb\r\nc". Only text whose
    // line feeds all stand alone keeps them bare.
    const bool hasLf = cp932.find('\n') != std::string_view::npos;
    m_crlf = !hasLf || cp932.find("\r\n") != std::string_view::npos;
    QString text = brl::ToQString(cp932);
    text.replace(QStringLiteral(u"\r\n"), QStringLiteral(u"\n"));
    // This fires textChanged, so with tracking on the new text is journalled as one more step.
    // RestartUndoTracking afterwards makes the loaded text the new baseline.
    setPlainText(text);
}

std::string CEditEdit::GetText() const
{
    // The document holds bare line feeds, so the CR that SetText took out is put back before the
    // conversion.
    QString text = toPlainText();
    if (m_crlf)
        text.replace(u'\n', QStringLiteral(u"\r\n"));
    return brl::WrittenTextFromQString(text);
}

bool CEditEdit::GetModify() const
{
    return document()->isModified();
}

void CEditEdit::SetModify(bool modified)
{
    document()->setModified(modified);
}

// ---- undo journal ----------------------------------------------------------------------

void CEditEdit::BeginUndoTracking()
{
    ++m_snapshotBusy;
    // The baseline that the next change is compared with. Steps already in the journal stay, and
    // their positions fit only the text they were recorded on, hence the clearing first in
    // RestartUndoTracking.
    m_snapshot = toPlainText();
    m_hasSnapshot = true;
    --m_snapshotBusy;
    m_tracking = 1;
    // 0 announces a fresh start; Record sends the same code with 1 once a change has been
    // journalled.
    if (m_controlId == brl::kBodyEditorId)
        emit deferredAction(brl::kCodeExternalEditorButton, 0);
    UpdateStatusLine(false);
}

void CEditEdit::ClearUndo()
{
    // This also switches tracking off: OnTextChanged ignores every change until BeginUndoTracking
    // takes a new snapshot.
    m_journal.clear();
    m_snapshot.clear();
    m_hasSnapshot = false;
    m_tracking = 0;
}

void CEditEdit::RestartUndoTracking()
{
    ClearUndo();
    BeginUndoTracking();
}

void CEditEdit::OnTextChanged()
{
    // Undo edits the document through the same signal; without the m_undoing test it would journal
    // its own work and the next Undo would bring the undone change back.
    if (m_snapshotBusy || m_undoing || !m_tracking)
        return;
    Record(toPlainText());
}

void CEditEdit::Record(const QString& now)
{
    // Finds the change by comparing the snapshot with the new text: what remains between the
    // common beginning and the common end was removed, inserted or both. Type 0 is an insertion, 1
    // a removal, 2 a replacement, and Undo relies on these numbers.
    UndoStep step;
    // The signal comes after the edit, so this is the caret as the edit left it, not as it was
    // before.
    const QTextCursor cursor = textCursor();
    step.selStart = cursor.selectionStart();
    step.selEnd = cursor.selectionEnd();
    // With no baseline to compare, the whole text counts as inserted at 0.
    if (!m_hasSnapshot) {
        step.type = 0;
        step.position = 0;
        step.text = now;
    } else if (now.isEmpty()) {
        // Clearing the text is one removal of everything; an empty text that stays empty leaves no
        // step.
        if (m_snapshot.isEmpty())
            return;
        step.type = 1;
        step.position = 0;
        step.text = m_snapshot;
    } else {
        const QString& old = m_snapshot;
        const int shorter = static_cast<int>(std::min(old.size(), now.size()));
        int prefix = 0;
        while (prefix < shorter && old[prefix] == now[prefix])
            ++prefix;
        int suffix = 0;
        // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2 and the
        // suffix must stop at 0, which leaves one inserted character; unbounded it would be 2 and
        // the inserted length -1.
        while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
            ++suffix;
        const int oldMid = static_cast<int>(old.size()) - prefix - suffix;
        const int newMid = static_cast<int>(now.size()) - prefix - suffix;
        // textChanged also comes for changes of format, which leave the text equal and need no
        // step.
        if (oldMid == 0 && newMid == 0)
            return;
        if (oldMid == 0) {
            step.type = 0;
            step.position = prefix;
            step.text = now.mid(prefix, newMid);
            // Typing a character next to an equal one: the caret tells where it went in.
            const int atCaret = cursor.position() - newMid;
            // Accepts the caret's position only if taking newMid characters out there gives back
            // the old text. Typing "a" at 1 in "aab" yields "aaab" with a prefix of 2, but the
            // caret stands at 2, so atCaret is 1 and the step is placed there.
            if (atCaret >= 0 && atCaret != prefix && atCaret + newMid <= now.size() &&
                QStringView(now).left(atCaret) == QStringView(old).left(atCaret) &&
                QStringView(now).mid(atCaret + newMid) == QStringView(old).mid(atCaret)) {
                step.position = atCaret;
                // The text must be taken again, since it can differ as well: "ba" put into "ab" at
                // 1 gives "abab", where the prefix alone would report "ab" at 2.
                step.text = now.mid(atCaret, newMid);
            }
        } else if (newMid == 0) {
            step.type = 1;
            step.position = prefix;
            step.text = old.mid(prefix, oldMid);
        } else {
            // A change that removed and inserted at once (a paste over a selection, a
            // character typed over in overwrite mode): both texts are kept so that undo
            // restores exactly what was there.
            step.type = 2;
            // From "cat" to "cut" prefix and suffix are 1 each, so the text is "a" and the
            // replacement "u".
            step.position = prefix;
            step.text = old.mid(prefix, oldMid);
            step.replacement = now.mid(prefix, newMid);
        }
    }
    // How many characters Undo has to take out again: those of the new text, so for a replacement
    // the replacement and not the old text. For a removal Undo does not use it.
    step.length = static_cast<int>(step.type == 2 ? step.replacement.size() : step.text.size());
    step.serial = ++m_serial;
    m_journal.push_back(std::move(step));
    // The snapshot moves along with each step, so a step describes the difference to the one
    // before and the journal can only be undone from its end.
    m_snapshot = now;
    m_hasSnapshot = true;
    if (m_controlId == brl::kBodyEditorId)
        emit deferredAction(brl::kCodeExternalEditorButton, 1);
    // The pop-up is refilled after insertions and replacements, not after a removal, and not while
    // TakePopupRow itself fills the field. The step must be in the journal by now, as its type is
    // read from there.
    if (m_autoComplete && !m_popupInUse && m_journal.back().type != 1)
        FillPopup();
}

bool CEditEdit::Undo()
{
    if (m_journal.empty() || isReadOnly())
        return false;
    // The step leaves the journal for good; nothing is kept from which it could be redone.
    UndoStep step = std::move(m_journal.back());
    m_journal.pop_back();
    // characterCount includes the closing paragraph separator, so an empty document counts 1 and
    // its last position is 0. Positions beyond the end are clamped, as a cursor cannot be set
    // there.
    const int size = static_cast<int>(document()->characterCount()) - 1;
    auto clamp = [&](int p) { return std::clamp(p, 0, std::max(size, 0)); };
    ++m_undoing;
    QTextCursor c(document());
    QTextCursor shown = textCursor();
    switch (step.type) {
    case 1:
        c.setPosition(clamp(step.position));
        c.insertText(step.text);
        shown.setPosition(clamp(step.selStart));
        // The insertion has made the document longer, so the limit is counted anew; the clamp
        // above still has the old size.
        shown.setPosition(std::clamp(step.selEnd, 0, static_cast<int>(document()->characterCount()) - 1),
                          QTextCursor::KeepAnchor);
        break;
    case 0:
        c.setPosition(clamp(step.position));
        // An insertion is undone by selecting its length from its position and removing that; the
        // caret stays where the text was.
        c.setPosition(clamp(step.position + step.length), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        shown.setPosition(c.position());
        break;
    default:
        c.setPosition(clamp(step.position));
        c.setPosition(clamp(step.position + step.length), QTextCursor::KeepAnchor);
        // insertText replaces the selection, so the new text goes and the old one returns in a
        // single edit. The restored text is then shown selected.
        c.insertText(step.text);
        shown.setPosition(clamp(step.position));
        shown.setPosition(std::min(step.position + static_cast<int>(step.text.size()),
                                   static_cast<int>(document()->characterCount()) - 1),
                          QTextCursor::KeepAnchor);
        break;
    }
    setTextCursor(shown);
    --m_undoing;
    // OnTextChanged skipped this edit, so the snapshot is renewed here; otherwise the next typed
    // character would be recorded together with the undone change.
    m_snapshot = toPlainText();
    m_hasSnapshot = true;
    return true;
}

// ---- status line -------------------------------------------------------------------------

std::string CEditEdit::StatusText(bool withCaret) const
{
    // Bytes are counted in the form GetText gives, so with CRLF line ends each break counts two:
    // "ab" and "cd" on two lines make 6 bytes.
    const std::string text = GetText();
    if (text.empty())
        return "0" + std::string("ﾊﾞｲﾄ 0行"_sj);
    std::string out = std::to_string(text.size()) + "ﾊﾞｲﾄ "_sj + std::to_string(blockCount()) + "行"_sj;
    if (!withCaret)
        return out;
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const QString line = block.text();
    const int column = c.positionInBlock();
    // The column counts the bytes before the caret from 0, while the line number starts at 1.
    // Behind one double-byte character it shows 2.
    const std::size_t byteColumn = brl::FromQString(line.left(column)).size();
    out += "　"_sj + std::to_string(c.blockNumber() + 1) + "行目の"_sj + std::to_string(byteColumn) +
           "ﾊﾞｲﾄ目 "_sj;
    std::string code;
    if (column < line.size()) {
        // A character outside the basic plane takes two QChars; both go into the conversion, since
        // half a pair is no character.
        std::string ch = brl::FromQString(line.mid(column, line[column].isHighSurrogate() ? 2 : 1));
        // A double-byte character shows both bytes, for example "82h,a0h" for あ; otherwise the
        // first byte alone is shown.
        if (ch.size() >= 2 && IsSjisDoubleByte(ch, 0))
            code = HexByte(static_cast<unsigned char>(ch[0])) + "," + HexByte(static_cast<unsigned char>(ch[1]));
        else if (!ch.empty())
            code = HexByte(static_cast<unsigned char>(ch[0]));
    } else if (block.next().isValid()) {
        // At a line end the code is that of the break, 0dh or 0ah. At the end of the last line
        // there is none and the code part is left out.
        code = HexByte(m_crlf ? '\r' : '\n');
    }
    if (!code.empty())
        out += "文字ｺｰﾄﾞ["_sj + code + "]";
    return out;
}

void CEditEdit::UpdateStatusLine(bool withCaret)
{
    if (!m_statusReporting)
        return;
    emit statusTextChanged(StatusText(withCaret));
}

// ---- commands and the context menu -------------------------------------------------------

void CEditEdit::OnCommand(int id)
{
    // Editing is done here; signatures and printing go to the owner, and new bodies are sent as a
    // deferred action with 0 for text, 1 for HTML and 2 for mobile. An unknown id returns without
    // touching the status line.
    switch (id) {
    case brl::kCmdEditUndo:
        Undo();
        break;
    case brl::kCmdEditCut:
        cut();
        break;
    case brl::kCmdEditCopy:
        copy();
        break;
    case brl::kCmdEditPaste:
        paste();
        break;
    case brl::kCmdEditClear:
        // A QTextCursor edits even a read-only editor, so this is tested here; cut() and paste()
        // heed it themselves.
        if (!isReadOnly())
            textCursor().removeSelectedText();
        break;
    case brl::kCmdEditSelectAll:
        selectAll();
        ensureCursorVisible();
        break;
    case brl::kCmdSignature1:
    case brl::kCmdSignature2:
    case brl::kCmdSignature3:
        emit ownerCommand(id);
        break;
    case brl::kCmdPrint:
        emit ownerCommand(brl::kCmdPrintBody);
        break;
    case brl::kCmdNewTextBody:
        emit deferredAction(brl::kCodeNewBody, 0);
        break;
    case brl::kCmdNewHtmlBody:
        emit deferredAction(brl::kCodeNewBody, 1);
        break;
    case brl::kCmdNewMobileBody:
        emit deferredAction(brl::kCodeNewBody, 2);
        break;
    default:
        return;
    }
    UpdateStatusLine(true);
}

void CEditEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Files go to EditDropTarget, all else to Qt's own text dropping. The enter, move and drop
    // handlers must make the same choice, or a drop would be answered by one side and carried out
    // by the other.
    if (brl::HasDroppedFiles(event->mimeData()))
        EditDropTarget::Answer(event);
    else
        QPlainTextEdit::dragEnterEvent(event);
}

void CEditEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (brl::HasDroppedFiles(event->mimeData()))
        EditDropTarget::Answer(event);
    else
        QPlainTextEdit::dragMoveEvent(event);
}

void CEditEdit::dropEvent(QDropEvent* event)
{
    if (brl::HasDroppedFiles(event->mimeData()))
        EditDropTarget::Drop(this, event);
    else
        QPlainTextEdit::dropEvent(event);
}

CSignatureSet CEditEdit::ReadSignatures() const
{
    CSignatureSet set;
    // Without a folder the set stays as constructed. It is filled anew for each writable menu with
    // signature items.
    if (!m_signatureFolder.empty())
        ReadWriteSignatures(0, set, m_signatureFolder);
    return set;
}

std::unique_ptr<CNewMenu> CEditEdit::CreateContextMenu()
{
    auto menu = std::make_unique<CNewMenu>();
    menu->CreatePopupMenu();
    const bool writable = !isReadOnly();
    const bool selection = textCursor().hasSelection();
    // Items that cannot be used now are greyed, not left out, so the order of the menu stays the
    // same.
    auto add = [&](const char* text, int id, bool enabled) {
        menu->AppendIconItem(enabled ? brl::MF_STRING : brl::MF_GRAYED, id, text);
    };
    auto separator = [&] { menu->AppendIconItem(brl::MF_SEPARATOR, 0, {}); };
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, hence the test of the pointer first.
    const bool clipText = clip && clip->hasText();
    add("元に戻す\tCtrl+&Z"_sj, brl::kCmdEditUndo, writable && CanUndo());
    separator();
    add("切り取り\tCtrl+&X"_sj, brl::kCmdEditCut, writable && selection);
    add("コピー\tCtrl+&C"_sj, brl::kCmdEditCopy, selection);
    add("貼り付け\tCtrl+&V"_sj, brl::kCmdEditPaste, writable && clipText);
    add("削除\tDel"_sj, brl::kCmdEditClear, writable && selection);
    separator();
    add("全て選択\tCtrl+&A"_sj, brl::kCmdEditSelectAll, true);
    if (m_signatureItems && writable) {
        const CSignatureSet signs = ReadSignatures();
        separator();
        add("署名１の貼り付け\tCtrl+&J"_sj, brl::kCmdSignature1, !signs.m_signs[0].m_text.empty());
        add("署名２の貼り付け\tCtrl+&K"_sj, brl::kCmdSignature2, !signs.m_signs[1].m_text.empty());
        add("署名３の貼り付け\tCtrl+&L"_sj, brl::kCmdSignature3, !signs.m_signs[2].m_text.empty());
    }
    // A new body is offered only while the current one is unmodified, the same rule HandleCtrlKey
    // applies to Ctrl+N and Ctrl+H.
    if (!GetModify()) {
        separator();
        add("テキストメールの新規作成\tCtrl+&N"_sj, brl::kCmdNewTextBody, true);
        add("HTMLメールの新規作成\tCtrl+&H"_sj, brl::kCmdNewHtmlBody, true);
        add("携帯メールの新規作成"_sj, brl::kCmdNewMobileBody, true);
    }
    if (m_controlId == brl::kBodyEditorId) {
        separator();
        add("印刷(&P)..."_sj, brl::kCmdPrint, true);
    }
    menu->LoadToolBarIcons(kEditorToolBar);
    return menu;
}

void CEditEdit::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    std::unique_ptr<CNewMenu> menu = CreateContextMenu();
    // With TPM_RETURNCMD the call returns the chosen id, and 0 when the menu was dismissed. The
    // command runs only after the menu is destroyed.
    const int id = menu->TrackPopupMenu(brl::TPM_LEFTALIGN | brl::TPM_RIGHTBUTTON | brl::TPM_RETURNCMD, event->globalPos());
    menu->DestroyMenu();
    if (id)
        OnCommand(id);
}

// ---- keys ------------------------------------------------------------------------------

bool CEditEdit::HandleCtrlKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl with Alt is left alone, because AltGr can arrive as that pair and its characters have
    // to be typed. True means the key is used up and the base class must not see it.
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier) || !isVisible())
        return false;
    switch (event->key()) {
    case Qt::Key_A:
        selectAll();
        ensureCursorVisible();
        return true;
    case Qt::Key_C:
        copy();
        return true;
    case Qt::Key_V:
        paste();
        return true;
    case Qt::Key_X:
        cut();
        return true;
    case Qt::Key_Z:
        Undo();
        return true;
    case Qt::Key_J:
    case Qt::Key_K:
    case Qt::Key_L:
        // Taken even without signature items: the platform binds some of these keys to
        // deletions the body editor never offered.
        if (m_signatureItems)
            emit ownerCommand(brl::kCmdSignature1 + (event->key() == Qt::Key_J ? 0 : event->key() == Qt::Key_K ? 1 : 2));
        return true;
    case Qt::Key_N:
    case Qt::Key_H:
        // On a modified body the key does nothing but is still taken, so the base class cannot act
        // on it.
        if (!GetModify())
            emit deferredAction(brl::kCodeNewBody, event->key() == Qt::Key_N ? 0 : 1);
        return true;
    default:
        return false;
    }
}

bool CEditEdit::event(QEvent* event)
{
    // Accepting the override makes Qt send the key here as a normal key press instead of firing a
    // shortcut of the window. The keys listed must match those of HandleCtrlKey.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier)) {
            switch (key->key()) {
            case Qt::Key_A: case Qt::Key_C: case Qt::Key_V: case Qt::Key_X: case Qt::Key_Z:
            case Qt::Key_J: case Qt::Key_K: case Qt::Key_L: case Qt::Key_N: case Qt::Key_H:
                event->accept();
                return true;
            default:
                break;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The focus is still in the editor while the pop-up shows, so its keys are caught here.
        // Enter takes the current row instead of breaking the line.
        if (IsPopupVisible()) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                TakePopupRow(m_popup->currentRow());
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int step = key->key() == Qt::Key_Up ? -1 : 1;
                // std::clamp needs at least one row here; FillPopup hides the pop-up when it finds
                // none.
                const int row = std::clamp(m_popup->currentRow() + step, 0, m_popup->count() - 1);
                m_popup->setCurrentRow(row);
                // From here the pop-up has the focus and the flag holds back refilling;
                // focusInEvent clears it when the editor gets the focus back.
                m_popupInUse = true;
                m_popup->setFocus();
                return true;
            }
            default:
                // Any other key closes the list and then works as usual; if it inserts text,
                // Record fills the pop-up again.
                HidePopup();
                break;
            }
        }
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
            if (!isReadOnly()) {
                textCursor().insertText(QStringLiteral(u"\t"));
                return true;
            }
            // Named with QWidget on purpose, here and for Shift+TAB: the version of QPlainTextEdit
            // refuses to move the focus while TAB belongs to an editable text.
            QWidget::focusNextPrevChild(true);
            return true;
        }
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            // The edit itself keeps TAB; the focus moves as in any other control.
            QWidget::focusNextPrevChild(false);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CEditEdit::keyPressEvent(QKeyEvent* event)
{
    if (HandleCtrlKey(event))
        return;
    const int key = event->key();
    // Insert alone switches between insert mode (1) and overwrite mode (0); with Shift or Ctrl it
    // goes on to the base class.
    if (key == Qt::Key_Insert && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_insertMode = m_insertMode ? 0 : 1;
        return;
    }
    if (key == Qt::Key_Backspace && (event->modifiers() & Qt::AltModifier)) {
        Undo();
        return;
    }
    if (!m_insertMode && key != Qt::Key_Backspace && key != Qt::Key_Left && !event->text().isEmpty() &&
        event->text().at(0).isPrint()) {
        // The typed character takes the place of the one at the caret, except at a line end.
        QTextCursor c = textCursor();
        // Selecting the next character lets the base class replace it: X typed at 1 in "abc" gives
        // "aXc", one type 2 step. At a line end the selection would take in the break and join the
        // lines.
        if (!c.hasSelection() && !c.atBlockEnd()) {
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            setTextCursor(c);
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CEditEdit::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    // Refreshed after the base class is done, so the line shows the caret where the key has left
    // it.
    UpdateStatusLine(true);
}

// ---- moving the selection with the mouse --------------------------------------------------

void CEditEdit::mousePressEvent(QMouseEvent* event)
{
    // A press inside the selection starts moving it, but only if the editor already had the focus
    // and is writable. The base class does not see that press, since it would drop the selection.
    if (event->button() == Qt::LeftButton && hasFocus() && !isReadOnly()) {
        const QTextCursor c = textCursor();
        const int at = cursorForPosition(event->position().toPoint()).position();
        if (c.hasSelection() && at >= c.selectionStart() && at < c.selectionEnd()) {
            m_dragging = true;
            m_dragStart = c.selectionStart();
            m_dragEnd = c.selectionEnd();
            viewport()->setCursor((event->modifiers() & Qt::ControlModifier) ? Qt::DragCopyCursor
                                                                             : Qt::DragMoveCursor);
            emit selectionDragBegan(m_dragStart, m_dragEnd);
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void CEditEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // The pointer follows Ctrl during the move; whether the text is copied is settled by Ctrl
        // at the release.
        viewport()->setCursor((event->modifiers() & Qt::ControlModifier) ? Qt::DragCopyCursor : Qt::DragMoveCursor);
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void CEditEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QPlainTextEdit::mouseReleaseEvent(event);
        setFocus(Qt::MouseFocusReason);
        UpdateStatusLine(true);
        return;
    }
    m_dragging = false;
    viewport()->setCursor(Qt::IBeamCursor);
    const QPoint point = event->position().toPoint();
    // Released outside the view, the text stays as it is; the receiver of the signal gets the
    // screen position. Inside, it gets false and (-1, -1).
    if (!viewport()->rect().contains(point)) {
        emit selectionDragEnded(true, event->globalPosition().toPoint());
        UpdateStatusLine(true);
        return;
    }
    emit selectionDragEnded(false, QPoint(-1, -1));
    int drop = cursorForPosition(point).position();
    // Dropped on itself, either edge included, nothing moves: the release acts as a click that
    // sets the caret and ends the selection.
    if (drop >= m_dragStart && drop <= m_dragEnd) {
        QTextCursor c = textCursor();
        c.setPosition(drop);
        setTextCursor(c);
        UpdateStatusLine(true);
        return;
    }
    // The text moves (or, with Ctrl, is copied) straight into place; the clipboard, and
    // whatever the user keeps on it, is never touched.
    const bool copyOnly = event->modifiers() & Qt::ControlModifier;
    QTextCursor source(document());
    source.setPosition(m_dragStart);
    source.setPosition(m_dragEnd, QTextCursor::KeepAnchor);
    const QString moved = source.selection().toPlainText();
    if (!copyOnly) {
        // Text behind the selection shifts to the left, so a later target shifts too: 2 to 5
        // dropped at 8 goes in at 5. Removal and insertion are two edits and two journal steps;
        // the first Undo takes out the inserted text, the second restores the old place.
        source.removeSelectedText();
        if (drop > m_dragEnd)
            drop -= m_dragEnd - m_dragStart;
    }
    QTextCursor target(document());
    target.setPosition(drop);
    target.insertText(moved);
    setTextCursor(target);
    UpdateStatusLine(true);
}

// ---- focus and the auto-complete pop-up ---------------------------------------------------

void CEditEdit::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    m_popupInUse = false;
    emit editorFocused();
}

void CEditEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The pop-up stays open if it was the one to get the focus, as happens with the arrow keys.
    if (m_popup && QApplication::focusWidget() != m_popup)
        HidePopup();
}

void CEditEdit::EnableAutoComplete(int width)
{
    if (!m_popup) {
        // As a child of the editor's parent the list can extend below the field without being cut
        // off by it. A second call keeps the pop-up and only changes the width.
        m_popup = new CListBoxEBX(parentWidget() ? parentWidget() : this);
        m_popup->setProperty(kControlIdProperty, 100);
        m_popup->setFont(font());
        m_popup->hide();
        connect(m_popup, &CListBoxEBX::ownerMessage, this, &CEditEdit::OnPopupMessage);
    }
    m_popupWidth = width;
    m_autoComplete = true;
}

void CEditEdit::OnPopupMessage(int code, int value)
{
    switch (code) {
    case brl::kListBoxEnter:
        TakePopupRow(value);
        break;
    case brl::kListBoxEscape:
        // Also sent by a pop-up being destroyed, which is hidden by then.
        if (IsPopupVisible()) {
            HidePopup();
            setFocus();
        }
        break;
    case brl::kListBoxChar:
        // The pop-up hid itself; typing goes on in the field.
        m_popupInUse = false;
        emit popupShown(false);
        setFocus();
        textCursor().insertText(QString(QChar(static_cast<char16_t>(value))));
        break;
    case brl::kListBoxRelease:
        if (IsPopupVisible())
            TakePopupRow(m_popup->currentRow());
        break;
    default:
        break;
    }
}

bool CEditEdit::IsPopupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void CEditEdit::FillPopup()
{
    if (!m_popup)
        return;
    const QString text = toPlainText();
    // Only the entry being typed is looked up, without blanks around it: for "abc, de" that is
    // "de".
    const std::string typed = brl::FromQString(text.mid(TypedStart(text)).trimmed());
    m_popup->DeleteAllItems();
    const ColorRef face = GetThemeFaceColor();
    const ColorRef shades[] = {face, AdjustColor15(face), AdjustColor35(face)};
    std::set<std::string> seen;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        CListBoxEBX::LineRecord record;
        // The background tells the sources apart; with three shades the fourth source has the
        // first one's again.
        record.background = shades[i % std::size(shades)];
        // An entry found in several sources is listed once, with the shade of the first, so the
        // order of m_sources decides.
        for (const auto& entry : m_sources[i](typed))
            if (seen.insert(entry).second)
                m_popup->AddItem(entry, record);
    }
    if (m_popup->count() == 0) {
        HidePopup();
        return;
    }
    const int rowHeight = m_popup->LineHeight();
    // The list grows with its rows up to 200 pixels.
    const int height = std::min(200, rowHeight * m_popup->count() + 2);
    QWidget* host = m_popup->parentWidget();
    const QPoint below = mapTo(host, QPoint(0, this->height()));
    m_popup->setGeometry(below.x(), below.y(), m_popupWidth > 0 ? m_popupWidth : width(), height);
    // The first row is current from the start, so Enter takes it without an arrow key.
    m_popup->setCurrentRow(0);
    // The signal marks only the change from hidden to shown, as refilling happens while the list
    // is open. HidePopup likewise reports only a list that was visible.
    const bool wasVisible = m_popup->isVisible();
    m_popup->show();
    m_popup->raise();
    if (!wasVisible)
        emit popupShown(true);
}

void CEditEdit::HidePopup()
{
    if (!IsPopupVisible())
        return;
    m_popup->hide();
    m_popupInUse = false;
    emit popupShown(false);
}

void CEditEdit::TakePopupRow(int row)
{
    if (!m_popup || row < 0 || row >= m_popup->count())
        return;
    // The text is copied before the pop-up is hidden and the field changes.
    const QString entry = brl::ToQString(m_popup->GetItemText(row));
    HidePopup();
    QString text = toPlainText();
    const int start = TypedStart(text);
    QTextCursor c(document());
    // Everything from the last free comma to the end is replaced, wherever the caret is, the blank
    // after the comma included: "abc, de" with the entry "def" becomes "abc,def".
    c.setPosition(start);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    m_popupInUse = true;   // filling the field is no typing
    c.insertText(entry);
    m_popupInUse = false;
    setTextCursor(c);
    setFocus();
}
