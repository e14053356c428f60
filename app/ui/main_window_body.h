// The body area in the main window: the main window's side of the body component (project,
// data folder, send options, status), its controls on the body page, the body commands
// (new, save as, overwrite, delete, history) and the body-mode tab, the body of a project
// that opens, and the merged previews of the body for the selected recipient.
#pragma once

#include "compose/merge_context.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "core/project_record.h"
#include "mail/view_folders.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class CMain;
class QStackedWidget;

namespace brl {

class CPreview;
class MainWindowMobile;

// Body commands of the main window.
inline constexpr int kCmdNewBodyDialog = 6039;
inline constexpr int kCmdSaveBodyAs = 6040;
inline constexpr int kCmdOverwriteBody = 6041;
inline constexpr int kCmdDeleteBody = 6097;
inline constexpr int kCmdEditBodyHistory = 6004;
inline constexpr int kCmdShowPreview = 6159;

// Pages of the body-mode tab 6037. Which page shows what depends on the body kind: a text
// body has its editor, the preview page and the received text; the other kinds have two
// editing pages (the page and its source) before the two received previews.
inline constexpr int kBodyPageEdit = 0;
inline constexpr int kBodyPagePreview = 1;        // a text body's preview page
inline constexpr int kBodyPageReceivedText = 2;   // a text body's received text
inline constexpr int kBodyPageHtml = 0;           // an HTML body's page editing
inline constexpr int kBodyPageSource = 1;         // an HTML body's source editing
inline constexpr int kBodyPageHtmlPreview = 2;    // an HTML body's received page
inline constexpr int kBodyPageTextPreview = 3;    // an HTML body's received text

// What a page of the body-mode tab shows.
enum class BodyView {
    Editor,       // the editors' stack (text editor, HTML editor or stored mail)
    PreviewPage,  // the preview browser 6095
    PreviewText,  // the received text 6079
};
// The view of `page` for a body of `kind` (kBodyText, kBodyMailFile, kBodyHtml).
BodyView BodyViewOfPage(int kind, int page);

// The preview browsers of the body's preview page: the page as it arrives, and for an HTML
// body its text part.
inline constexpr int kBodyPreviewBrowserId = 6095;
inline constexpr int kBodyTextPreviewBrowserId = 6166;
// The attachment list of the send page and the browser that previews its selected file.
inline constexpr int kAttachmentListId = 1422;
inline constexpr int kAttachmentBrowserId = 6606;

class MainWindowBody : public QObject, public BodyAreaHost {
public:
    // Creates the body area on the body page of the window; the controls exist.
    explicit MainWindowBody(CMain& window);
    ~MainWindowBody() override;
    MainWindowBody(const MainWindowBody&) = delete;
    MainWindowBody& operator=(const MainWindowBody&) = delete;

    BodyArea& Area() { return *m_area; }
    // The editors' stack (text editor, HTML editor, stored-mail preview).
    QWidget* EditorStack() const;

    // ---- BodyAreaHost ----
    CProject* CurrentProject() override;
    std::string DataFolder() override;
    std::string SignatureFolder() override;
    void FillJobSources(SendJobSources& sources) override;
    bool ParseStoredMail(const std::string& path, StoredMailInfo& info) override;
    bool RenderStoredMail(const std::string& path, const std::string& pagePath) override;
    std::string TempFolder() override;
    std::string MailFontFace() override;
    int MailFontHeight() override;
    void ProjectOptionsChanged() override;
    void ClearCheckMask() override;
    void BodyKindChanged(int kind, bool mobile) override;
    // A mobile mail was loaded, started or changed: the summary of its page is made again.
    void BuildContentSummary() override;
    void ClosePalettes(bool all) override;
    void NoticeChanged() override;
    void ShowStatus(const std::string& text) override;
    bool FontListHas(const std::string& face) override;
    void SelectFontFromHtml(const std::string& html) override;
    bool RunBodyListDialog(std::string& chosenPath) override;

    // ---- the project's body ----
    // Brings the body in line with a project that opens: the project's body file (or the
    // current one) is opened unless it is shown already; a changed body is kept unless the
    // user agrees to drop it. `startingUp` opens the history's body for a project without one.
    void OpenProjectBody(CProject& record, bool startingUp);
    bool IsBodyModified() { return m_area->IsBodyModified(); }

    // ---- the body-mode tab ----
    // Fills the body-mode tab with the pages of the body's kind, selects page 0 and posts
    // code 20 of message 20345.
    void SetBodyModeTabs();
    // Carries the body between the editors after the tab changed to `page`: an edited page
    // goes into the source, an edited source into the page; preview pages are refreshed.
    void SwitchBodyEditMode(int page);
    // The view of the selected page of the body-mode tab.
    BodyView CurrentView() const;
    int LastBodyModePage() const { return m_lastPage; }
    // The merged body, subject and addresses for the selected recipient in the previews.
    void ShowBodyPreview();
    // Command 6159: "受信プレビュー" for the first selected recipient (row 0 when none).
    void OnShowPreview();
    // "受信プレビュー" of a job that holds its recipient: `body` is the body text (the source of
    // an HTML body), `bodyPath` the stored mail of a mail-file body; kind as the body area has it.
    void ShowJobPreview(CSendJob& job, int kind, const std::string& body, const std::string& bodyPath);
    // The selected attachment of list 1422 in its browser, or a notice page ("Tempa.htm").
    void ShowAttachmentPreview();
    // Runs the preview dialog instead of its modal loop (tests).
    void SetPreviewRunner(std::function<void(CPreview&)> run) { m_runPreview = std::move(run); }
    // A send job from the window's controls (the send command gathers through it).
    void GatherJob(CSendJob& job, bool noEditorSwitch);
    // A body that was read wrong (a text body still holding the 〓 that stand for characters
    // Shift-JIS lacks) never goes out: the user is told, and true is returned. An HTML body
    // is then asked about as RefuseHtmlTextLosses says.
    bool RefuseUnsendableBody();
    // An HTML body whose references name characters the mail's text part cannot hold goes
    // out only when the user agrees, after the characters are named: true when refused.
    bool RefuseHtmlTextLosses();

    // A merge run over the window's settings (fonts, signatures, stored-mail bodies).
    MergeContext MakeMergeContext() const;

    // The external editor's name on its button 1826.
    void UpdateEditorButton();

    int Kind() const { return m_area->Kind(); }
    bool IsMobile() const { return m_area->IsMobile(); }
    // Starts a new body: 0 text, 1 HTML, 2 mobile.
    void NewBodyOfKind(int kind);

    // The window's job with the first recipient merged in; false while a list still loads.
    bool GatherFirstRecipientJob(CSendJob& job, const AddressListModel*& used);
    // The content summary and the handset check of a mobile mail, the sample templates.
    MainWindowMobile& Mobile() { return *m_mobileTools; }

private:
    void RegisterCommands();
    void ShowPreviewPages(const CSendJob& job, MergeContext& ctx, const std::string& body, const std::string& merged);
    void ShowPreviewPagesInViews();
    int SelectedCarrier() const;
    // The attachment rows with their icons; a missing file marks the preview's run.
    void FillAttachmentList(const std::string& attachments, MergeContext& ctx);
    bool m_attachmentSignals = false;
    // The preview page and the text part's page shown last (the latter may be none).
    std::pair<std::string, std::string> m_previewPages;
    // The pictures of the stored mail's page in the body preview.
    ViewAttachmentFolder m_previewFiles;
    bool m_previewPagesWaiting = false;
    bool m_attachmentPreviewWaiting = false;
    std::function<void(CPreview&)> m_runPreview;
    void KeepHistory();

    CMain& m_window;
    int m_lastPage = 0;
    CProject m_projectCopy;   // the current project as the controls show it, for a job
    QPointer<BodyArea> m_area;
    QPointer<QStackedWidget> m_stack;
    MainWindowMobile* m_mobileTools = nullptr;   // a child of the window
};

} // namespace brl
