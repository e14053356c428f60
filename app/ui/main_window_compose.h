// The main window's single-mail compose window and stored-mail viewers: the openers of the
// compose window (replies from a mail list, the feedback and problem-report mails), the
// question before an open one is discarded, and up to 100 viewers bound to the lists.
#pragma once

#include "core/mail_records.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/viewer.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CMain;
class CMReply;
class CViewer;

namespace brl {

inline constexpr int kCmdBugReportMail = 33125;
inline constexpr int kCmdShowSelectedItem = 1004;
inline constexpr int kCmdFindInPreview = 60113;
inline constexpr int kCodeCloseViewer = 3;
inline constexpr int kViewerSlots = 100;
// The maker's address that receives feedback and problem reports.
inline constexpr const char* kFeedbackAddress = "support@example.com";

class MainWindowCompose : public QObject, public IViewerHost {
    Q_OBJECT
public:
    explicit MainWindowCompose(CMain& window);
    ~MainWindowCompose() override;

    // The commands, the list double-clicks and the close hook.
    void Attach();

    // ---- the compose window ----
    CMReply* ComposeWindow() const { return m_compose.get(); }
    // True when no compose window is open or the user agrees to discard it.
    bool ConfirmDiscardCompose();
    void OpenComposeWindow(int kind, int signatureMode, const std::string& presetTo, const std::string& presetServer);
    void ComposeMail(int kind, int signatureMode) { OpenComposeWindow(kind, signatureMode, {}, {}); }
    // The selected mail of the external store's drafts folder in the compose window (kind 12).
    void OpenExternalDraft();
    // The feedback mail after the farewell dialog, or the problem report (33125).
    void OpenFeedbackMail(bool bugReport);

    // The selected entries of the recipient list, for a mail to them.
    std::vector<ComposeRecipientRow> SelectedRecipientRows() const;

    // ---- viewers ----
    // 60113: a find bar over the preview pane that searches the shown mail.
    void OnFindInPreview();
    void OpenSelectedItem();
    // A viewer of the current list that shows the one mail file `mailFile`.
    void OpenMailViewer(const std::string& mailFile);
    void CloseViewer(CViewer* viewer);
    void CloseAllViewers();
    int ViewerCount() const;
    CViewer* Viewer(int index) const;

    // A double-click on rows of a list: the action the list and BpFlag choose.
    void OnRowsDoubleClicked(int listId);

    // IViewerHost
    int ViewMode() const override;
    int CurrentListId() const override;
    void ShowList(int listId, int mode) override;
    int RowCount(int listId) const override;
    int SelectedRow(int listId) const override;
    void SelectRow(int listId, int row) override;
    void StepRow(int listId, bool forward) override;
    std::string RowFile(int listId, int row) const override;
    int FindNextUnreadRow(int listId, int start) override;
    std::uint32_t RowFlags(int listId, int row) const override;
    std::string ListDisplayName(int listId) const override;
    int BpFlag() const override;
    void FlipBpFlag(int bit) override;
    void DeleteSelectedItems() override;
    void MarkSelectedRead() override;
    std::array<int, 4>& ViewerRect() override { return m_viewerRect; }
    void PostClose(QWidget* viewer) override;

private:
    void CreateComposeWindow(const CMailItem& item, bool feedback);
    void OpenViewer(int listId, const std::string& mailFile);

    CMain& m_window;
    std::unique_ptr<CMReply> m_compose;
    std::array<CViewer*, kViewerSlots> m_viewers{};
    // Viewers beyond the slots are tracked as well, so that every one is closed at the end.
    std::vector<CViewer*> m_extraViewers;
    std::array<int, 4> m_viewerRect{};
};

} // namespace brl
