// CViewer: a window that shows one stored mail of a main-window list at a time and steps
// through the list with it, keeping the list's selection in step. It reads with the content
// pane's reader (its worker, its S/MIME checks and notices, its find bar), under its own
// display flags.
#pragma once

#include "store/ui/content_pane.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brl {

// What the viewer uses of the main window.
class IViewerHost {
public:
    virtual ~IViewerHost() = default;
    virtual int ViewMode() const = 0;
    virtual int CurrentListId() const = 0;
    // Makes `listId` the current list in view mode `mode` without treating the change as the
    // user's (the programmatic-selection flag).
    virtual void ShowList(int listId, int mode) = 0;
    virtual int RowCount(int listId) const = 0;
    virtual int SelectedRow(int listId) const = 0;   // -1 when none
    // Selects exactly one row, as the program's own change, and shows it in the main window
    // as the list's step does, so that the window and the viewer show one mail.
    virtual void SelectRow(int listId, int row) = 0;
    // The list's own step one row on (`forward`) or back, the main window's next and previous.
    virtual void StepRow(int listId, bool forward) = 0;
    virtual std::string RowFile(int listId, int row) const = 0;
    // The first unread row after `start` (-1: from the top); -1 when none.
    virtual int FindNextUnreadRow(int listId, int start) = 0;
    virtual std::uint32_t RowFlags(int listId, int row) const = 0;
    virtual std::string ListDisplayName(int listId) const = 0;
    virtual int BpFlag() const = 0;
    virtual void FlipBpFlag(int bit) = 0;
    // The main window's delete of the selected rows of its current list.
    virtual void DeleteSelectedItems() = 0;
    // The selected rows of the current list are marked read (the main window's 1018).
    virtual void MarkSelectedRead() = 0;
    // The remembered viewer rectangle (left, top, right, bottom; all 0 before the first).
    virtual std::array<int, 4>& ViewerRect() = 0;
    // The viewer asks to be closed (message 20345, code 3).
    virtual void PostClose(QWidget* viewer) = 0;
};

// Ids of the viewer's buttons.
enum ViewerControl : int {
    kIdViewerUnread = 4096, kIdViewerNext = 4097, kIdViewerPrevious = 4098, kIdViewerDelete = 4099,
    kIdViewerReply = 4100, kIdViewerReplyAll = 4101, kIdViewerForward = 4102, kIdViewerRedirect = 4103,
    kIdViewerHtml = 4104, kIdViewerMark = 4105, kIdViewerRead = 4106, kIdViewerMarkUnread = 4107,
    kIdViewerPrint = 4108, kIdViewerFind = 4109, kIdViewerHeaderLayout = 8192, kIdViewerStatus = 1075,
};

} // namespace brl

class CViewer : public QWidget, public brl::ContentPaneHost {
    Q_OBJECT
public:
    // Bound to `listId` of the main window in view mode `viewMode`; with `mailFile` the window
    // shows that one file instead of the list's selection.
    CViewer(brl::IViewerHost& host, int listId, int viewMode, std::string mailFile = {});
    ~CViewer() override;

    // Place, buttons and the first mail.
    void OnInitDialog();
    void ShowCurrentItem();
    void SyncMainWindow();
    void OnNext();
    void OnPrevious();
    // Deletes the shown row through the main window and shows the row selected after it.
    void OnDelete();
    // The next unread mail of the list, round from the top; with none the user is asked
    // whether to close the window.
    void OnNextUnread();
    // Shows the find bar with the focus in it.
    void OnFind();
    void FindText(const QString& text);

    int ListId() const { return m_listId; }
    // The page the reader shows (the one before while the next is read).
    const std::string& DisplayPage() const { return m_pane->ShownPage(); }
    QString StatusText() const;
    QPushButton* Button(int id) const;
    brl::ContentPane* Pane() const { return m_pane; }
    brl::MailWebView* Browser() const { return m_pane->View(); }
    QLineEdit* FindBar() const { return m_pane->FindBar(); }

    // ---- ContentPaneHost ----
    int CurrentListId() override { return m_listId; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayoutControls();
    void StoreRect();

    brl::IViewerHost& m_host;
    int m_listId;
    int m_viewMode;
    std::string m_mailFile;
    // The reader; the files of the mail it shows go as it moves on or goes with the window.
    brl::ContentPane* m_pane = nullptr;
    QLabel* m_status = nullptr;
    bool m_initialising = true;
    bool m_closeNoticePosted = false;
};
