// CEditEdit: the multi-line editor of text bodies, HTML sources and the compose window's
// fields. Its own undo journal, insert/overwrite typing, TAB as a character, the Ctrl keys of
// the body area, moving the selection with the mouse, a context menu, the status line with
// sizes and the character code at the caret, and an auto-complete pop-up for address fields.
// Text crosses its border as CP932 bytes; inside it is the widget's text.
#pragma once

#include "controls/ui/list_box_ebx.h"
#include "core/server_entry.h"

#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CNewMenu;

namespace brl {
// Command ids of the editor's context menu and of the owner.
inline constexpr int kCmdEditUndo = 32779;
inline constexpr int kCmdEditCut = 32780;
inline constexpr int kCmdEditCopy = 32778;
inline constexpr int kCmdEditPaste = 32781;
inline constexpr int kCmdEditClear = 32782;
inline constexpr int kCmdEditSelectAll = 32783;
inline constexpr int kCmdSignature1 = 1813;
inline constexpr int kCmdSignature2 = 1814;
inline constexpr int kCmdSignature3 = 1815;
inline constexpr int kCmdPrint = 1037;
inline constexpr int kCmdPrintBody = 1823;
inline constexpr int kCmdNewTextBody = 7011;
inline constexpr int kCmdNewHtmlBody = 7012;
inline constexpr int kCmdNewMobileBody = 33139;
// Codes of the main window's message 20345 that the editors send.
inline constexpr int kCodeNewBody = 9;
inline constexpr int kCodeExternalEditorButton = 14;
// The body editor of the main window.
inline constexpr int kBodyEditorId = 6016;
} // namespace brl

class CEditEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    // One recorded change. Positions and lengths count the editor's characters.
    struct UndoStep {
        int type = 0;          // 0 inserted, 1 deleted, 2 replaced
        int position = 0;
        int length = 0;        // of `text` for 0 and 1; of `replacement` for 2
        int serial = 0;
        int selStart = 0;      // the selection after the change
        int selEnd = 0;
        QString text;          // inserted text (0), removed text (1 and 2)
        QString replacement;   // the text that took the removed text's place (2)
    };

    explicit CEditEdit(QWidget* parent = nullptr, int controlId = 0);
    ~CEditEdit() override;

    int ControlId() const { return m_controlId; }
    void SetControlId(int id);

    // Options of the body editor: the status line and the signature items.
    int m_statusReporting = 0;
    int m_signatureItems = 0;

    // ---- text at the border (CP932) ----
    // Sets the text; lines end in CR LF or LF, and GetText gives them back the same way.
    void SetText(std::string_view cp932);
    std::string GetText() const;
    bool GetModify() const;
    void SetModify(bool modified);

    // ---- undo journal ----
    // Starts the journal from the text as it is now; the owner hears of it through the signals.
    void BeginUndoTracking();
    void ClearUndo();
    // ClearUndo and BeginUndoTracking as one call.
    void RestartUndoTracking();
    bool Undo();
    bool CanUndo() const { return !m_journal.empty(); }
    const std::vector<UndoStep>& Journal() const { return m_journal; }
    bool IsTracking() const { return m_tracking != 0; }

    void SetInsertMode(bool insert) { m_insertMode = insert ? 1 : 0; }
    bool IsInsertMode() const { return m_insertMode != 0; }

    // ---- status line ----
    // "%dﾊﾞｲﾄ %d行" and, with the caret part, its line, byte and character code (CP932).
    std::string StatusText(bool withCaret) const;
    void UpdateStatusLine(bool withCaret);

    // ---- commands of the context menu and the Edit menu ----
    void OnCommand(int id);
    // The context menu as it opens now (the caller owns it).
    std::unique_ptr<CNewMenu> CreateContextMenu();
    // The folder of the signature files sign0.txt to sign2.txt, read each time a menu opens.
    void SetSignatureFolder(std::string folder) { m_signatureFolder = std::move(folder); }

    // ---- auto-complete ----
    // A source gives the entries that complete the typed text (CP932); each source's rows
    // are shown in a shade of the face colour of their own.
    using CandidateSource = std::function<std::vector<std::string>(std::string_view typed)>;
    void EnableAutoComplete(int width);
    void AddCandidateSource(CandidateSource source) { m_sources.push_back(std::move(source)); }
    bool IsPopupVisible() const;
    CListBoxEBX* Popup() const { return m_popup; }
    // Takes the pop-up's row into the field.
    void TakePopupRow(int row);

    bool IsDraggingSelection() const { return m_dragging; }

signals:
    // The status line for the main window's status text (CP932).
    void statusTextChanged(const std::string& text);
    // Commands the owner carries out (signatures 1813-1815, printing 1823).
    void ownerCommand(int id);
    // Message 20345 to the owner (code, value).
    void deferredAction(int code, int value);
    void popupShown(bool shown);                         // 2024
    void editorFocused();                                // 2025
    void selectionDragBegan(int start, int end);         // 2026
    // 2027: outside true with the screen point when dropped outside the editor.
    void selectionDragEnded(bool outside, QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Files dropped on the editor go to the main window; dragged text is the editor's own.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnTextChanged();
    void Record(const QString& now);
    void FillPopup();
    void HidePopup();
    void OnPopupMessage(int code, int value);
    bool HandleCtrlKey(QKeyEvent* event);
    CSignatureSet ReadSignatures() const;

    int m_controlId = 0;
    std::vector<UndoStep> m_journal;
    int m_serial = 0;
    int m_snapshotBusy = 0;
    int m_undoing = 0;
    int m_tracking = 0;
    bool m_hasSnapshot = false;
    QString m_snapshot;
    int m_insertMode = 1;
    bool m_crlf = true;

    bool m_autoComplete = false;
    int m_popupWidth = 0;
    QPointer<CListBoxEBX> m_popup;
    bool m_popupInUse = false;
    std::vector<CandidateSource> m_sources;

    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragEnd = 0;

    std::string m_signatureFolder;
};
