// The body area of the main window as one component: the body combo with the body history,
// the subject and attachment fields, the text editor, the HTML editor and the preview of a
// stored mail. It loads, switches, starts, saves, overwrites and deletes bodies by kind, with
// their control files, and knows whether the body was changed. What it needs of the main
// window (the project, the window's send options, the stored-mail parser, dialogs of other
// parts) comes through BodyAreaHost.
#pragma once

#include "compose/send_box_fill.h"
#include "compose/send_job.h"
#include "core/text_encoding.h"
#include "mail/ui/mail_web_view.h"
#include "platform/fs.h"

#include <QComboBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CEditEdit;
class CHtmlEditCtrl2;
class CProject;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace brl {

// Control ids of the body area.
inline constexpr int kBodyComboId = 6011;
inline constexpr int kAttachmentFieldId = 6012;
inline constexpr int kSubjectFieldId = 6013;
inline constexpr int kBodyNoticeId = 6090;
inline constexpr int kHtmlEditorId = 6094;

// What the stored-mail parser found in a body file read as a mail.
struct StoredMailInfo {
    bool hasHtmlPart = false;
    std::string subject;       // CP932
    std::string attachments;   // attachment names joined by "|"
    std::string text;          // the mail's text
    int priority = 1;          // 0 high, 1 normal, 2 low
    bool readReceipt = false;  // the mail asks for a read receipt
};

// The main window's side of the body area. Only the first four must be given; the others
// have working defaults (file dialogs, nothing to refresh).
class BodyAreaHost {
public:
    virtual ~BodyAreaHost() = default;

    // The live record of the current project (null when none is open).
    virtual CProject* CurrentProject() = 0;
    virtual std::string DataFolder() = 0;
    // The folder of the signature files sign0.txt-sign2.txt.
    virtual std::string SignatureFolder() { return DataFolder(); }
    // The window's part of a send job: project, server entries, priority and the two check
    // boxes. The body area adds subject, attachments, body text, body path and mobile flag.
    virtual void FillJobSources(SendJobSources& sources) = 0;
    // Parses a body file as a stored mail (the text form); false when it is no mail.
    virtual bool ParseStoredMail(const std::string& path, StoredMailInfo& info) = 0;

    // Renders a mail with an HTML part into a display page; false when it cannot be read.
    virtual bool RenderStoredMail(const std::string& path, const std::string& pagePath);
    // The program's temporary folder (TempBrel.htm goes there).
    virtual std::string TempFolder();
    // The mail font of the settings (Fontm): face (CP932) and height.
    virtual std::string MailFontFace();
    virtual int MailFontHeight();
    // The HTML font list: whether it holds a face, and selecting the face of a page.
    virtual bool FontListHas(const std::string& face);
    virtual void SelectFontFromHtml(const std::string& html);

    // The project's send options changed (priority combo and check boxes follow them).
    virtual void ProjectOptionsChanged() {}
    // The merge check mask is reset when a body loads.
    virtual void ClearCheckMask() {}
    // Closes the keyword and condition palettes, with `all` the emoji palettes too.
    virtual void ClosePalettes(bool all) { (void)all; }
    // The body kind or mobile flag changed: edit-mode tabs, HTML tool bar, page layout.
    virtual void BodyKindChanged(int kind, bool mobile) { (void)kind; (void)mobile; }
    virtual void BuildContentSummary() {}
    // A new HTML page was written; the second preview may show it.
    virtual void NewHtmlPageWritten(const std::string& pagePath) { (void)pagePath; }
    // The notice 6090 may say something else now. A host that took the notice into its own
    // layout shows it when it has text and hides it when it has none.
    virtual void NoticeChanged() {}
    // The status text 6036.
    virtual void ShowStatus(const std::string& text) { (void)text; }

    // Dialogs. Empty answers cancel.
    virtual std::string AskOpenBodyFile(const std::string& folder);
    virtual std::string AskSaveAsPath(const std::string& proposedPath, const std::string& extension);
    // The new-body dialog, preset to 0 text, 1 HTML, 2 mobile; -1 when cancelled.
    virtual int AskNewBodyKind(int preset);
    // The body-list dialog; true on OK, with the path the user chose (may be empty).
    virtual bool RunBodyListDialog(std::string& chosenPath);
};

// The body combo box; tells when its list is about to drop down.
class BodyCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    // Runs `fill` once, right before the combo is next shown (at once while it is shown).
    void FillBeforeShown(std::function<void()> fill);
signals:
    void aboutToDropDown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_beforeShown;
};

class BodyArea : public QWidget {
    Q_OBJECT
public:
    explicit BodyArea(BodyAreaHost& host, QWidget* parent = nullptr);
    ~BodyArea() override;

    // ---- the controls ----
    BodyCombo* Combo() const { return m_combo; }
    QLineEdit* SubjectField() const { return m_subject; }
    QLineEdit* AttachmentField() const { return m_attachments; }
    CEditEdit* TextEditor() const { return m_editor; }
    // The HTML editor and the mail preview are web views, made on first need (see
    // EnsureWebViews).
    CHtmlEditCtrl2* HtmlEditor();
    brl::MailWebView* MailPreview();
    // Makes the two web views where they are not yet made: the web engine starts with the
    // first, which a window showing this area leaves until it has been painted.
    void EnsureWebViews();
    bool WebViewsMade() const { return m_html != nullptr; }
    QLabel* Notice() const { return m_notice; }

    // ---- state ----
    const std::string& CurrentPath() const { return m_path; }
    int Kind() const { return m_kind; }
    int MailFileFlag() const { return m_mailFile; }
    bool IsMobile() const { return m_mobile; }
    // The body file's write time (nanoseconds) when it was loaded or saved; -1 for none.
    std::int64_t BodyWriteTime() const { return m_writeTime; }
    void SetBodyWriteTime(std::int64_t time) { m_writeTime = time; }
    // The text editor takes the new content of the body file at `path` (its bytes, read as a
    // body file is), unmodified.
    void ReloadBodyText(const std::string& path, std::string content);
    // How the body file was read (its encoding, the characters Shift-JIS lacks).
    const TextFileReading& Reading() const { return m_reading; }
    // The 〓 that still stand in the text body for characters Shift-JIS lacks: such a body
    // was read wrong and does not go out.
    std::size_t StandInsLeft() const;
    bool HtmlChanged() const { return m_htmlChanged; }
    void SetHtmlChanged(bool changed) { m_htmlChanged = changed; }
    // The combo's text: the selected entry, empty when none is selected.
    std::string ComboText() const;
    std::vector<std::string> HistoryEntries() const;

    // ---- loading and switching ----
    // Loads a body; a missing file gives an empty body, never a message.
    void LoadBodyFile(const std::string& path);
    // Selects the path in the combo (inserted at the top when missing) and loads it.
    bool OpenBodyFile(const std::string& path);
    // The user chose another entry of the combo.
    void SwitchBody();
    // Remembers the combo's text when its list drops down (put back on a cancelled switch).
    void SaveBodyComboText();
    // Empties the area for the project's body kind.
    void NewBody();
    void OnNewBodyDialog();
    void NewTextBody();
    void NewHtmlBody();
    void NewMobileBody();

    // ---- saving and deleting ----
    // Writes the body and its control file; `failure` records the file that could not be written.
    bool SaveBodyFile(const std::string& path, FileFailure* failure = nullptr);
    void SaveBodyAs();
    void OverwriteBody();
    void DeleteBody();
    void OnEditBodyHistory();

    // ---- the history ----
    void LoadBodyHistory();
    void SaveBodyHistory();
    // Each entry's file icon, once the history is in view.
    void GiveHistoryIconsWhenShown();

    bool IsBodyModified();
    void UpdateBodyReadOnly();

    // The HTML body shows its page (true) or its source in the text editor (false).
    // Leaving the page puts an edited page into the source; leaving the source reloads the
    // page when the source was changed meanwhile.
    void SetHtmlPageMode(bool page);
    bool IsHtmlPageMode() const { return m_htmlPageMode; }
    // The HTML source: the page's document when the page was edited, else the text editor's.
    std::string HtmlBodySource();
    // Puts a changed HTML text back into both views: the source editor gets it with its undo
    // cleared (and, while the source is shown, its modified flag cleared and undo tracking
    // started again), the page is reloaded from it in design mode.
    void PutHtmlBack(const std::string& html, bool sourceShown);
    // A send job from the window's values and the body area's fields.
    CSendJob GatherJob();

signals:
    // Message 20345 of the editors to the main window (code, value).
    void deferredAction(int code, int value);
    // Commands the editors hand to the main window (signatures, printing).
    void ownerCommand(int id);
    // The HTML editor and the mail preview were made (once).
    void webViewsMade();

private:
    std::string ControlPathOf(const std::string& bodyPath);
    std::string TempPagePath();
    void SelectComboEntry(const std::string& path, bool insertAtTopWhenMissing);
    void InsertAtTop(const std::string& path);
    void RemoveComboEntry(int index);
    void ClearModifiedFlags();
    void ShowBodyView();
    // Carries the forms of each 〜 − ‖ — ¢ £ ¬ the file was read with over to the text the
    // editor shows of it.
    void KeepFormsOfShownText();
    bool LoadHtmlPage(const std::string& html);
    void TakeHtmlBaseline();
    bool HtmlDocumentChanged();
    void SyncSourceFromPage(bool always);
    void StartNewKind(int kind, bool mobile);
    // Saving would write the 〓 that stand for characters Shift-JIS lacks as 〓: the user
    // is asked first. False when the answer is no.
    bool ConfirmStandInsLost();
    // The file's bytes, kept with the editor's text as it stands now (see m_fileBytes).
    void RememberFileBytes(std::optional<std::string> bytes);
    void ShowReadingNotice(std::string_view text);

    BodyAreaHost& m_host;
    BodyCombo* m_combo = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_attachments = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_views = nullptr;
    CEditEdit* m_editor = nullptr;
    CHtmlEditCtrl2* m_html = nullptr;
    brl::MailWebView* m_preview = nullptr;

    std::string m_path;
    int m_kind = 0;
    int m_mailFile = 0;
    bool m_mobile = false;
    bool m_htmlChanged = false;
    bool m_htmlPageMode = true;
    std::int64_t m_writeTime = -1;
    std::string m_comboTextBeforeDropDown;
    std::string m_htmlBaseline;
    std::string m_sourceShown;   // the source as it was when the source editing began
    TextFileReading m_reading;   // of the body file shown; saving writes it back so
    // The bytes of the body file shown, and the editor's text they gave: a body saved with
    // that text is written as those bytes (the editor's view of a file is not its bytes).
    std::optional<std::string> m_fileBytes;
    std::string m_fileText;
};

} // namespace brl
