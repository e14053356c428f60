// Body loading, switching, saving and deleting in the main window's body area.
#include "compose/ui/body_area.h"

#include "compose/body_files.h"
#include "compose/carrier_adapt.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "compose/ui/text_reading_notice.h"
#include "controls/ui/drag_controls.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/sjis.h"
#include "core/written_text.h"
#include "mail/html_mime_builder.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/run_id.h"
#include "platform/sjis_literal.h"
#include "store/files_together.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace brl {

namespace {

// The property under which the program's controls keep their dialog item id.
constexpr const char* kControlIdProperty = "brlControlId";

// The subject of a control file as it was typed, its 〜 − ‖ — ¢ £ ¬ in their forms.
QString SubjectAsTyped(const CSendJob& job)
{
    return QString::fromStdString(Cp932ToUtf8(job.m_subject, job.m_subjectJisFormsEach, 0, job.m_subjectJisForms));
}

// Paths are held in the program's own encoding. Qt's file calls and dialogs need the system form,
// so paths pass through here on the way out and through FromSystemPath on the way back.
QString SysPath(const std::string& path)
{
    return QString::fromStdString(ToSystemPath(path));
}

// The first "%s" is replaced by search, not by printf, so a percent sign inside a file name is
// plain text. A pattern without "%s" comes back unchanged.
std::string Format1(const char* pattern, const std::string& a)
{
    std::string out(pattern);
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, a);
    return out;
}

// The arguments go in by position: a takes the first placeholder, b the next one. DeleteBody
// relies on this to put the path before the error text.
std::string Format2(const char* pattern, const std::string& a, const std::string& b)
{
    std::string out = Format1(pattern, a);
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, b);
    return out;
}

// Paths compare without ASCII case, as the body history always did.
bool SamePathNoCase(std::string_view a, std::string_view b)
{
    // Equal length plus a match over the whole length means equality. Two empty paths do not
    // match, so a new body, whose m_path is empty, is not taken for the same file as another.
    return a.size() == b.size() && MatchPrefixNoCase(a, b) == b.size() && !a.empty();
}

// LoadBodyFile uses this to guess the mobile flag when an HTML body has no control file.
// "a/mail.html" gives true and "a/mail.htm" false, as only three letters match. In "a.html/mail"
// the last dot lies before the last slash, so it belongs to the folder and the answer is false.
bool ExtensionStartsWithHtml(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    return MatchPrefixNoCase(path.substr(dot + 1), "html") == 4;
}

} // namespace

// ---- host defaults -----------------------------------------------------------------------

bool BodyAreaHost::RenderStoredMail(const std::string&, const std::string&)
{
    // False tells LoadBodyFile that no page was written; it then writes an empty one itself.
    return false;
}

std::string BodyAreaHost::TempFolder()
{
    return JoinPath(DataFolder(), "Temp");
}

std::string BodyAreaHost::MailFontFace()
{
    return "ＭＳ ゴシック"_sj;
}

int BodyAreaHost::MailFontHeight()
{
    // Negative, as NewBody expects: it turns the height round and takes 3 off, so -13 gives a font
    // size of 10 for a new HTML page.
    return -13;
}

bool BodyAreaHost::FontListHas(const std::string&)
{
    // With this answer NewBody drops the face name, and the new page is built without one.
    return false;
}

void BodyAreaHost::SelectFontFromHtml(const std::string&) {}

// An empty result means the dialog was cancelled. SwitchBody then puts the combo back to the entry
// it had before.
std::string BodyAreaHost::AskOpenBodyFile(const std::string& folder)
{
    const QString filters = ToQString(
        "すべてのﾒｰﾙﾌｧｲﾙ(*.txt;*.htm;*.eml) (*.txt *.eml *.htm);;ﾃｷｽﾄﾌｧｲﾙ(*.txt) (*.txt);;"
        "HTMLﾒｰﾙﾌｧｲﾙ(*.htm) (*.htm);;外部ﾒｰﾙﾌｧｲﾙ(*.eml) (*.eml);;すべてのﾌｧｲﾙ(*.*) (*)"_sjv);
    // Each filter names its pattern for the user and again for the dialog: the user sees the first.
    const QString chosen = QFileDialog::getOpenFileName(nullptr, ToQString("メール本文ファイルを選択してください"_sjv),
                                                        SysPath(folder), filters, nullptr,
                                                        QFileDialog::HideNameFilterDetails);
    return chosen.isEmpty() ? std::string() : FromSystemPath(chosen.toStdString());
}

// Qt's own overwrite question is turned off because SaveBodyAs asks it after the path is chosen;
// otherwise the user would be asked twice. An empty result means cancelled.
std::string BodyAreaHost::AskSaveAsPath(const std::string& proposedPath, const std::string& extension)
{
    const QString ext = ToQString(extension);
    const QString filters = QStringLiteral(u"Text file(*.%1) (*.%1);;all files(*.*) (*)").arg(ext);
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, ToQString("メール本文の保存ファイルを選択"_sjv), SysPath(proposedPath),
                                     filters, nullptr,
                                     QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    return chosen.isEmpty() ? std::string() : FromSystemPath(chosen.toStdString());
}

// Returns 0 for text, 1 for HTML and 2 for mobile, or -1 when the dialog is closed without OK.
// OnNewBodyDialog maps these numbers to a kind and a mobile flag, so the order of the labels must
// stay in step with it.
int BodyAreaHost::AskNewBodyKind(int preset)
{
    QDialog dialog;
    dialog.setWindowTitle(ToQString("メール本文新規作成"_sjv));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(ToQString("作成する本文の形式を選択してください"_sjv)));
    auto* group = new QButtonGroup(&dialog);
    const char* labels[] = {"通常のテキストメール(&T)"_sj, "通常のHTMLメール(&H)"_sj, "携帯電話へのメール(&K)"_sj};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(ToQString(labels[i]));
        radio->setChecked(i == preset);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(ToQString("OK(&O)"_sjv));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // No button is checked when preset lies outside 0 to 2 and the user picks none; checkedId is
    // then -1, which would read as a cancel, so preset is returned instead.
    return group->checkedId() >= 0 ? group->checkedId() : preset;
}

bool BodyAreaHost::RunBodyListDialog(std::string&)
{
    // False means that the history was not edited, and OnEditBodyHistory leaves the combo and the
    // shown body alone.
    return false;
}

// ---- the combo ---------------------------------------------------------------------------

void BodyCombo::showPopup()
{
    // The signal goes out before the list opens, while the current entry is still the loaded
    // body's. BodyArea notes that entry so that SwitchBody can go back to it.
    emit aboutToDropDown();
    QComboBox::showPopup();
}

// Keeps one pending job for the combo: run at once if the combo is already visible, otherwise at
// its next show event. A second call before then replaces the first, so each job must cover the
// whole list and not just one new row.
void BodyCombo::FillBeforeShown(std::function<void()> fill)
{
    m_beforeShown = std::move(fill);
    // The member is emptied before the job runs, so a job runs once even if the combo is shown
    // again meanwhile.
    if (isVisible())
        std::exchange(m_beforeShown, {})();
}

void BodyCombo::showEvent(QShowEvent* event)
{
    if (m_beforeShown)
        std::exchange(m_beforeShown, {})();
    QComboBox::showEvent(event);
}

// ---- construction ------------------------------------------------------------------------

BodyArea::BodyArea(BodyAreaHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    m_combo = new BodyCombo(this);
    m_combo->setProperty(kControlIdProperty, kBodyComboId);
    // Typed text must not become an entry by itself; the entries are body paths put in by
    // InsertAtTop and LoadBodyHistory.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_subject = new QLineEdit(this);
    m_subject->setProperty(kControlIdProperty, kSubjectFieldId);
    m_attachments = new CDragEdit(this);
    m_attachments->setProperty(kControlIdProperty, kAttachmentFieldId);
    m_notice = new QLabel(this);
    m_notice->setProperty(kControlIdProperty, kBodyNoticeId);
    // It may name a dozen characters: its lines wrap rather than run past the body.
    m_notice->setWordWrap(true);

    m_editor = new CEditEdit(this, kBodyEditorId);
    m_editor->m_statusReporting = 1;
    m_editor->m_signatureItems = 1;
    m_editor->SetSignatureFolder(m_host.SignatureFolder());

    // The web views' places hold empty stand-ins until EnsureWebViews.
    m_views = new QStackedWidget(this);
    // The order fixes the page indexes: 0 for the text editor, 1 for the HTML editor, 2 for the
    // mail preview. EnsureWebViews replaces pages 1 and 2 by number.
    m_views->addWidget(m_editor);
    m_views->addWidget(new QWidget(m_views));
    m_views->addWidget(new QWidget(m_views));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_combo);
    layout->addWidget(m_subject);
    layout->addWidget(m_attachments);
    layout->addWidget(m_notice);
    layout->addWidget(m_views, 1);
    m_notice->hide();

    // The activated signal comes from the user's choice alone, not from setCurrentIndex. That lets
    // the code below move the selection freely without starting a switch.
    connect(m_combo, &QComboBox::activated, this, [this](int) { SwitchBody(); });
    connect(m_combo, &BodyCombo::aboutToDropDown, this, &BodyArea::SaveBodyComboText);
    connect(m_editor, &CEditEdit::deferredAction, this, &BodyArea::deferredAction);
    connect(m_editor, &CEditEdit::ownerCommand, this, &BodyArea::ownerCommand);
    connect(m_editor, &CEditEdit::statusTextChanged, this, [this](const std::string& t) { m_host.ShowStatus(t); });
}

BodyArea::~BodyArea() = default;

// Makes both web views on first need, and does nothing on later calls. Text bodies never need
// them, so ShowBodyView asks for one only when its kind calls for it.
void BodyArea::EnsureWebViews()
{
    if (m_html)
        return;
    m_html = new CHtmlEditCtrl2(this);
    m_html->setProperty(kControlIdProperty, kHtmlEditorId);
    m_html->SetSignatureFolder(m_host.SignatureFolder());
    m_preview = new MailWebView(this);
    // In the stand-ins' places, after the text editor.
    for (const auto& [index, view] : {std::pair<int, QWidget*>{1, m_html}, {2, m_preview}}) {
        QWidget* standIn = m_views->widget(index);
        m_views->insertWidget(index, view);
        m_views->removeWidget(standIn);
        delete standIn;
    }
    connect(m_html, &CHtmlEditCtrl2::deferredAction, this, &BodyArea::deferredAction);
    connect(m_html, &CHtmlEditCtrl2::htmlChanged, this, [this] { m_htmlChanged = true; });
    // Sent once both views exist and are in place, so a listener may call HtmlEditor or
    // MailPreview straight away.
    emit webViewsMade();
}

// The result is never null, but the call can create both web views. Code that only wants to know
// whether they exist should not ask through here.
CHtmlEditCtrl2* BodyArea::HtmlEditor()
{
    EnsureWebViews();
    return m_html;
}

MailWebView* BodyArea::MailPreview()
{
    EnsureWebViews();
    return m_preview;
}

// ---- small helpers -----------------------------------------------------------------------

std::string BodyArea::ComboText() const
{
    // An index of -1 means that no entry is selected, as for a new body, and gives an empty path.
    // The entry's text is the path itself.
    const int i = m_combo->currentIndex();
    return i < 0 ? std::string() : FromQString(m_combo->itemText(i));
}

std::vector<std::string> BodyArea::HistoryEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < m_combo->count(); ++i)
        entries.push_back(FromQString(m_combo->itemText(i)));
    return entries;
}

std::string BodyArea::ControlPathOf(const std::string& bodyPath)
{
    return GetBodyControlPath(bodyPath, m_host.DataFolder());
}

std::string BodyArea::TempPagePath()
{
    // One file serves both HTML pages and rendered mails, so each load overwrites the page of the
    // one before. The folder is created here, and callers can write to the path at once.
    const std::string folder = m_host.TempFolder();
    CreateDirectories(folder);
    // Another run over the same data folder shows its own body.
    return JoinPath(folder, RunOwnName("TempBrel.htm"));
}

// Puts the path first in the history and selects it. Selecting it here does not load the body;
// OpenBodyFile does that as a separate step.
void BodyArea::InsertAtTop(const std::string& path)
{
    // One entry per body: an older entry of the same file moves to the top.
    for (int i = m_combo->count() - 1; i >= 0; --i)
        if (SamePathNoCase(FromQString(m_combo->itemText(i)), path))
            m_combo->removeItem(i);
    m_combo->insertItem(0, ToQString(path));
    GiveHistoryIconsWhenShown();
    m_combo->setCurrentIndex(0);
}

void BodyArea::GiveHistoryIconsWhenShown()
{
    // A file's icon comes from the desktop's theme and type database, which cost the window's
    // start more than the rest of the history: they are read once the history is in view.
    m_combo->FillBeforeShown([combo = m_combo] {
        // The job holds the combo and not the BodyArea, and it is kept by that same combo. Rows
        // that already have an icon are skipped, so repeated fills read only what is new; a row
        // whose file is gone stays without an icon.
        QFileIconProvider icons;
        for (int row = 0; row < combo->count(); ++row)
            if (const QFileInfo info(SysPath(FromQString(combo->itemText(row))));
                combo->itemIcon(row).isNull() && info.exists())
                combo->setItemIcon(row, icons.icon(info));
    });
}

// The first entry that matches without ASCII case is selected, in the spelling it already has.
// When none matches and insertAtTopWhenMissing is false, the selection stays as it was, which
// OnEditBodyHistory uses to see whether the entry was found.
void BodyArea::SelectComboEntry(const std::string& path, bool insertAtTopWhenMissing)
{
    for (int i = 0; i < m_combo->count(); ++i) {
        if (SamePathNoCase(FromQString(m_combo->itemText(i)), path)) {
            m_combo->setCurrentIndex(i);
            return;
        }
    }
    if (insertAtTopWhenMissing)
        InsertAtTop(path);
}

void BodyArea::RemoveComboEntry(int index)
{
    if (index >= 0 && index < m_combo->count())
        m_combo->removeItem(index);
}

// Covers the flags that IsBodyModified reads, but not the page's baseline. For an HTML body,
// TakeHtmlBaseline has to run as well, or the page still counts as changed.
void BodyArea::ClearModifiedFlags()
{
    m_editor->SetModify(false);
    m_subject->setModified(false);
    m_attachments->setModified(false);
    m_htmlChanged = false;
}

void BodyArea::ShowBodyView()
{
    // The notice label may have been moved into another parent. While it sits here its visibility
    // follows its text; elsewhere the host is told and decides.
    if (m_notice->parentWidget() == this)
        m_notice->setVisible(!m_notice->text().isEmpty());
    else
        m_host.NoticeChanged();
    // MailPreview and HtmlEditor create the web views, so they are called only in the branches
    // that show them.
    if (m_kind == kBodyMailFile)
        m_views->setCurrentWidget(MailPreview());
    else if (m_kind == kBodyHtml && m_htmlPageMode)
        m_views->setCurrentWidget(HtmlEditor());
    else
        m_views->setCurrentWidget(m_editor);
}

void BodyArea::SetHtmlPageMode(bool page)
{
    // The page must go into the source while m_htmlPageMode is still true, as SyncSourceFromPage
    // returns at once in source mode. The text kept in m_sourceShown is what the way back is
    // compared with.
    if (m_kind == kBodyHtml && m_htmlPageMode && !page) {
        SyncSourceFromPage(false);
        m_sourceShown = m_editor->GetText();
    }
    if (m_kind == kBodyHtml && !m_htmlPageMode && page && m_editor->GetText() != m_sourceShown) {
        // The page shows what the source says now, so that no edit of the source is lost
        // when the page is read back. An unchanged source leaves the page's document alone.
        const bool modified = m_editor->GetModify();
        LoadHtmlPage(NormalizeBrLineBreaks(m_editor->GetText(), true));
        m_host.SelectFontFromHtml(m_editor->GetText());
        // Loading the page takes a new baseline, so the page itself now counts as unchanged. The
        // editor's flag is what still tells that the source was edited.
        m_editor->SetModify(modified);
    }
    m_htmlPageMode = page;
    ShowBodyView();
}

// Shows html in the page editor by way of the temporary file and makes it editable. The result is
// false if the load or design mode fails; design mode is not tried after a failed load.
bool BodyArea::LoadHtmlPage(const std::string& html)
{
    const std::string page = TempPagePath();
    // The page goes to the engine as UTF-8 with a byte-order mark, which wins over whatever
    // the page's own declaration says: the engine reads the text as the program holds it.
    WriteFileAtomic(page, "\xEF\xBB\xBF" + Cp932ToUtf8(html));
    HtmlEditor()->NewDocument();
    const bool ok = HtmlEditor()->LoadFile(page) && Succeeded(HtmlEditor()->SetDesignMode(true));
    // The baseline is read back from the engine rather than taken from html, because the engine
    // may write the same document differently. Comparing its output with its own earlier output
    // avoids seeing edits that were not made.
    TakeHtmlBaseline();
    return ok;
}

// Records the document that counts as unchanged from now on. It depends on m_kind, so m_kind must
// be kBodyHtml before a page is loaded; for any other kind the baseline is just emptied.
void BodyArea::TakeHtmlBaseline()
{
    m_htmlBaseline.clear();
    if (m_kind == kBodyHtml)
        HtmlEditor()->GetDocumentHTML(m_htmlBaseline);
}

bool BodyArea::HtmlDocumentChanged()
{
    // Without anything to undo there can be no edit, which spares reading the whole document.
    if (m_kind != kBodyHtml || !HtmlEditor()->CanUndo())
        return false;
    // The page keeps its undo history across a save; what counts is whether the document
    // differs from the one loaded or saved last.
    std::string now;
    return Succeeded(HtmlEditor()->GetDocumentHTML(now)) && now != m_htmlBaseline;
}

// Copies the page's document into the source editor. An untouched page is skipped unless always is
// set, so the source keeps the text it was loaded with instead of the engine's rewriting of it.
void BodyArea::SyncSourceFromPage(bool always)
{
    // In source mode the editor already holds the newer text, and copying the page would overwrite
    // it.
    if (m_kind != kBodyHtml || !m_htmlPageMode)
        return;
    if (!always && !m_htmlChanged && !HtmlDocumentChanged())
        return;
    std::string html;
    if (!Succeeded(HtmlEditor()->GetDocumentHTML(html)))
        return;
    const bool modified = m_editor->GetModify();
    m_editor->SetText(BreakHtmlAfterBlocks(NormalizeBrLineBreaks(html, false)));
    // Replacing the text is not an edit in itself. The source counts as modified if it was so
    // before or if the page differs from its baseline.
    m_editor->SetModify(modified || html != m_htmlBaseline);
}

// Gives the current HTML whichever view is in front: in page mode a changed page is first carried
// into the source, in source mode the source is used as it stands.
std::string BodyArea::HtmlBodySource()
{
    SyncSourceFromPage(false);
    return NormalizeBrLineBreaks(m_editor->GetText(), false);
}

// Puts html into both the source and the page. When the source is the view in front, its undo
// history starts afresh from this text and it counts as unmodified.
void BodyArea::PutHtmlBack(const std::string& html, bool sourceShown)
{
    m_editor->ClearUndo();
    m_editor->SetText(html);
    if (sourceShown) {
        m_editor->SetModify(false);
        m_editor->BeginUndoTracking();
    }
    LoadHtmlPage(NormalizeBrLineBreaks(html, true));
    // Page and source agree now: leaving the source does not load the page again.
    m_sourceShown = m_editor->GetText();
}

CSendJob BodyArea::GatherJob()
{
    // An HTML body edited on its page carries the page into the source first; a page that
    // was never given a source (a new body) is always taken.
    SyncSourceFromPage(m_kind == kBodyHtml && m_editor->GetText().empty());
    SendJobSources sources;
    m_host.FillJobSources(sources);
    // The Shift-JIS subject cannot tell some similar characters apart, so the form each one was
    // typed in is recorded beside it. SubjectAsTyped uses that record when the control file is
    // read again.
    sources.subject = WrittenTextFromQString(m_subject->text());
    sources.subjectJisForms = JisFormsOfUtf8(m_subject->text().toStdString(), &sources.subjectJisFormsEach);
    sources.attachments = FromQString(m_attachments->text());
    sources.editorText = m_editor->GetText();
    // A mail shown in the preview has no text in the editor, so there are no character forms to
    // pass on.
    sources.jisForms = m_kind == kBodyMailFile ? 0 : m_reading.jisForms;
    if (m_kind != kBodyMailFile)
        sources.jisFormsEach = JisFormsEachOf(sources.editorText, m_reading);
    // The path comes from the combo and not from m_path. OpenBodyFile therefore selects the entry
    // before LoadBodyFile calls this.
    sources.bodyPath = ComboText();
    sources.keitai = m_mobile ? 1 : 0;
    CSendJob job;
    GatherSendJob(job, sources);
    return job;
}

// ---- loading -------------------------------------------------------------------------------

void BodyArea::LoadBodyFile(const std::string& path)
{
    // Replaces everything shown by the file at path. The order matters: options are gathered
    // first, then the text and fields are filled, then the flags, file bytes and path are
    // recorded, and last the host and the view are told. The body shown before is not asked about
    // here; SwitchBody does that first.
    m_mobile = false;
    m_editor->ClearUndo();
    CProject* project = m_host.CurrentProject();
    if (project) {
        project->m_htmlMode = 0;
        project->m_htmlSubMode = 0;
    }
    m_host.ClearCheckMask();
    // Gathered while m_kind and m_reading still describe the body before, which is why m_reading
    // is reset only afterwards. The job supplies the starting options, and the new body's control
    // file is then read over them.
    CSendJob job = GatherJob();

    int kind = kBodyText;
    int mailFile = 0;
    bool notice = false;
    m_reading = {};
    std::string content;
    // The file's bytes as read, kept so that an unedited body can be saved without being encoded
    // again. No value means that the shown text is not simply this file's text.
    std::optional<std::string> fileBytes;
    bool fieldsEmptied = false;
    // An empty path or a missing file gives an empty text body with empty fields, and the rest of
    // the method still runs. SwitchBody relies on that for entries whose file is gone.
    if (path.empty() || !FileExists(path)) {
        m_editor->SetText("");
        m_subject->clear();
        m_attachments->clear();
    } else {
        StoredMailInfo mail;
        const bool parsed = m_host.ParseStoredMail(path, mail);
        ReadWholeFile(path, content);
        // A mail with an HTML part is read by the mail's own header; any other body file is
        // text in the encoding it was written in.
        const bool mailWithHtml = parsed && mail.hasHtmlPart;
        if (!mailWithHtml) {
            // Copied before the decoding takes content over.
            fileBytes = content;
            content = ReadBodyFileText(path, std::move(content), m_reading);
        }
        kind = DetectBodyKind(path, content, mailWithHtml, mailFile);
        // The editor shows text taken out of a mail, not the file's own text. Keeping the bytes
        // would let a save write the whole mail where the shown text is meant.
        if (mailFile)
            fileBytes.reset();
        const std::string controlPath = ControlPathOf(path);
        // Subject and attachments come from the mail itself. The control file is read after the
        // mail's priority and receipt request are set, so whatever it sets takes precedence; if
        // there is none, the mail's values stand.
        auto takeMailOptions = [&] {
            m_subject->setText(ToQString(mail.subject));
            m_attachments->setText(ToQString(mail.attachments));
            job.m_priority = mail.priority;
            if (mail.readReceipt)
                job.m_openReq = 1;
            job.m_keitai = 0;
            ReadBodyControlFile(controlPath, job);
            job.m_beta = 0;
            notice = true;
        };
        // The fields belonged to the body before; a file that keeps no subject of its own
        // sends none of theirs.
        auto emptyFields = [&] {
            fieldsEmptied = !m_subject->text().isEmpty() || !m_attachments->text().isEmpty();
            m_subject->clear();
            m_attachments->clear();
        };
        if (kind == kBodyMailFile) {
            const std::string page = TempPagePath();
            // A failed rendering still needs a page of its own: the temporary file may hold the
            // body shown before, and that would appear as this mail.
            if (!m_host.RenderStoredMail(path, page))
                WriteFileAtomic(page, "");
            EnsureWebViews();
            m_preview->ShowPageFile(page);
            m_editor->SetText("");
            takeMailOptions();
        } else if (kind == kBodyHtml) {
            m_kind = kBodyHtml;   // the page is read back as an HTML body from here on
            m_editor->SetText(BreakHtmlAfterBlocks(content));
            LoadHtmlPage(NormalizeBrLineBreaks(content, true));
            m_host.SelectFontFromHtml(content);
            // With a control file the fields and the mobile flag come from it. Without one the
            // extension decides: "x.html" is taken as mobile, "x.htm" as ordinary HTML.
            if (ReadBodyControlFile(controlPath, job)) {
                m_subject->setText(SubjectAsTyped(job));
                m_attachments->setText(ToQString(job.m_attf));
                m_mobile = job.m_keitai != 0;
            } else {
                m_mobile = ExtensionStartsWithHtml(path);
                emptyFields();
            }
        } else if (mailFile) {
            // The mail is shown as text in the editor. UpdateBodyReadOnly locks it later, because
            // m_mailFile is set although the kind is not kBodyMailFile.
            m_editor->SetText(parsed ? mail.text : content);
            takeMailOptions();
        } else {
            // An old-style header at the start of the file is not part of the text and is left out
            // of the editor.
            m_editor->SetText(std::string_view(content).substr(SkipLegacyControlHeader(content)));
            if (ReadBodyControlFile(controlPath, job)) {
                m_subject->setText(SubjectAsTyped(job));
                m_attachments->setText(ToQString(job.m_attf));
                m_mobile = job.m_keitai != 0;
            } else {
                emptyFields();
            }
            // An empty file clears the subject and attachments too, even those just taken from its
            // control file.
            if (content.empty()) {
                m_subject->clear();
                m_editor->SetText("");
            }
        }
        // Runs after all the branches, since it works from the text that the editor now shows.
        KeepFormsOfShownText();
    }
    if (notice)
        m_notice->setText(ToQString("他のソフトで作成されたファイルです、編集できません"_sjv));
    else
        ShowReadingNotice(content);
    // Added on a line of its own below any notice about the reading, and only if the fields really
    // held something.
    if (fieldsEmptied) {
        QString notice = m_notice->text();
        if (!notice.isEmpty())
            notice += u'\n';
        notice += QStringLiteral(u"この本文ファイルには件名と添付ファイルの控えがないため、その欄を空にしました。"
                                 u"件名を入れてから送信してください。");
        m_notice->setText(notice);
    }

    job.m_keitai = m_mobile ? 1 : 0;
    job.m_htmlMode = kind;
    if (project) {
        ExchangeJobAndProject(job, *project, 1);
        project->m_htmlMode = kind;
        project->m_htmlSubMode = mailFile;
        m_host.ProjectOptionsChanged();
    }

    m_kind = kind;
    m_mailFile = mailFile;
    if (kind != kBodyMailFile)
        m_editor->BeginUndoTracking();
    // Filling the fields above may have marked them as modified, so the flags are cleared once
    // everything is in place.
    ClearModifiedFlags();
    // This reads the text back from the editor, so it has to come after the last SetText.
    RememberFileBytes(std::move(fileBytes));
    m_path = path;
    // SaveBodyFile compares this time with the file's to see whether another program wrote it
    // meanwhile; -1 stands for a body without a file.
    m_writeTime = path.empty() ? -1 : GetModifiedTimeNs(path);
    if (kind != kBodyHtml)
        m_htmlBaseline.clear();
    m_comboTextBeforeDropDown = ComboText();

    m_htmlPageMode = true;
    // The summary takes the pictures beside the body file: it is made once the path is known.
    if (m_mobile && m_kind == kBodyHtml)
        m_host.BuildContentSummary();
    m_host.BodyKindChanged(m_kind, m_mobile);
    UpdateBodyReadOnly();
    m_host.ClosePalettes(true);
    ShowBodyView();
}

// Selects or adds the history entry and loads the body. True means only that a path was given: a
// missing file also returns true and leaves an empty body.
bool BodyArea::OpenBodyFile(const std::string& path)
{
    if (path.empty())
        return false;
    SelectComboEntry(path, true);
    LoadBodyFile(path);
    return true;
}

void BodyArea::SaveBodyComboText()
{
    m_comboTextBeforeDropDown = ComboText();
}

// By now the combo already shows the new choice while the editor still holds the old body. A
// refusal or a cancelled dialog therefore has to move the combo back.
void BodyArea::SwitchBody()
{
    m_host.ClosePalettes(false);
    if (m_combo->count() == 0)
        return;
    // An empty remembered text means that no entry was selected, as with a new body, so the
    // selection is cleared again.
    auto putBack = [this] {
        if (m_comboTextBeforeDropDown.empty())
            m_combo->setCurrentIndex(-1);
        else
            SelectComboEntry(m_comboTextBeforeDropDown, false);
    };
    if (IsBodyModified() &&
        ShowMessage("現在の内容を破棄し、切り替えますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
        putBack();
        return;
    }
    const std::string chosen = ComboText();
    if (FileExists(chosen)) {
        // An entry may also be a folder; it opens the file dialog there, and the file chosen
        // becomes the body.
        OpenBodyFile(chosen);
    } else if (IsDirectory(chosen)) {
        const std::string file = m_host.AskOpenBodyFile(chosen);
        if (file.empty())
            putBack();
        else
            OpenBodyFile(file);
    } else {
        // The entry is opened even so, giving an empty body under that path, and the message
        // follows.
        OpenBodyFile(chosen);
        ShowMessage(Format1("このメール本文ファイルは無効です\n%s"_sj, chosen), MB_OK | MB_ICONQUESTION);
    }
}

// ---- new bodies --------------------------------------------------------------------------

void BodyArea::StartNewKind(int kind, bool mobile)
{
    // NewBody takes the kind from the project if there is one and from m_kind otherwise, so both
    // are set here. The mobile flag must be set before it too, since the font size of the new page
    // depends on it.
    m_mobile = mobile;
    if (CProject* project = m_host.CurrentProject()) {
        project->m_htmlMode = kind;
        project->m_htmlSubMode = 0;
    }
    m_kind = kind;
    m_mailFile = 0;
    NewBody();
}

void BodyArea::OnNewBodyDialog()
{
    if (IsBodyModified() &&
        ShowMessage("現在の内容を破棄し、新規作成しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const CProject* project = m_host.CurrentProject();
    const int htmlMode = project ? project->m_htmlMode : m_kind;
    // Offers the kind in use now: mobile gives 2, else HTML gives 1, else text gives 0. On the way
    // back, choice 2 becomes an HTML body with the mobile flag set.
    const int preset = m_mobile ? 2 : htmlMode == kBodyHtml ? 1 : 0;
    const int choice = m_host.AskNewBodyKind(preset);
    if (choice < 0)
        return;
    StartNewKind(choice == 0 ? kBodyText : kBodyHtml, choice == 2);
}

void BodyArea::NewTextBody()
{
    StartNewKind(kBodyText, false);
}

void BodyArea::NewHtmlBody()
{
    StartNewKind(kBodyHtml, false);
}

void BodyArea::NewMobileBody()
{
    StartNewKind(kBodyHtml, true);
}

void BodyArea::NewBody()
{
    m_host.ClosePalettes(false);
    m_editor->ClearUndo();
    // For an HTML body the source stays empty after this. GatherJob takes that as the sign that
    // the page has never been carried into the source, and then reads it even if it was not
    // edited.
    m_editor->SetText("");
    const CProject* project = m_host.CurrentProject();
    const int kind = project ? project->m_htmlMode : m_kind;
    m_kind = kind;
    m_mailFile = 0;
    // Only an HTML body can be a mobile one.
    if (kind != kBodyHtml)
        m_mobile = false;

    if (kind == kBodyHtml) {
        std::string face = m_host.MailFontFace();
        if (!m_host.FontListHas(face))
            face.clear();
        // A mobile page uses size 9. Otherwise the size follows the mail font: a height of -13
        // gives 13 - 3 = 10.
        const int size = m_mobile ? 9 : -m_host.MailFontHeight() - 3;
        const std::string page =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD>\r\n"
            "<META http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\">\r\n"
            "<META name=\"author\" content=\"Brelvane Mailer\">\r\n</HEAD>\r\n" +
            BuildHtmlBodyTag(size, face, 0xFFFFFF, 0x000000, "", "normal") + "\r\n<div></div>\r\n</BODY>\r\n</HTML>";
        // m_kind is already set above, which the baseline taken during the load depends on.
        LoadHtmlPage(page);
        m_host.NewHtmlPageWritten(TempPagePath());
    } else {
        m_htmlBaseline.clear();
    }

    // A new body has no path, so no entry may stay selected. OverwriteBody finds the empty text
    // and turns to SaveBodyAs.
    m_combo->setCurrentIndex(-1);
    m_editor->SetText("");
    m_subject->clear();
    m_attachments->clear();
    m_notice->clear();
    m_reading = {};
    m_editor->BeginUndoTracking();
    ClearModifiedFlags();
    // There is no file behind the text, so the first save encodes it instead of reusing bytes.
    RememberFileBytes(std::nullopt);
    m_path.clear();
    m_writeTime = -1;
    m_comboTextBeforeDropDown.clear();

    if (m_mobile)
        m_host.BuildContentSummary();
    m_htmlPageMode = true;
    m_host.BodyKindChanged(m_kind, m_mobile);
    UpdateBodyReadOnly();
    ShowBodyView();
    m_editor->moveCursor(QTextCursor::Start);
    if (m_views->currentWidget() == m_editor)
        m_editor->setFocus();
}

// ---- saving ------------------------------------------------------------------------------

bool BodyArea::SaveBodyFile(const std::string& path, FileFailure* failure)
{
    // Comes first because it carries an edited page into the source, and the text to save is read
    // from the source further down.
    CSendJob job = GatherJob();
    const std::string controlPath = ControlPathOf(path);
    // A body shown from a stored mail file keeps that file as it is: only its control file
    // is written. The text shown is the parser's reading of the mail, not the mail.
    if ((m_kind == kBodyMailFile || m_mailFile) && SamePathNoCase(path, m_path))
        return WriteBodyControlFile(controlPath, job) || NoteFileFailure(failure, controlPath);
    if (m_kind == kBodyHtml) {
        HtmlEditor()->SetDesignMode(false);
        HtmlEditor()->SetDesignMode(true);
    }
    // Files read out of a stored mail (a mail body saved as text) go with the run, and another
    // body's copies with that body: this body keeps copies of its own.
    const std::string dataFolder = m_host.DataFolder();
    // The attachments named by the control file now on disk. They must be read before it is
    // replaced, so that SettleBodyFiles can compare the former list with the new one.
    CSendJob former;
    if (AnyBodyKeepsCopies(dataFolder))
        ReadBodyControlFile(controlPath, former);
    std::string copies;
    // Works on the job's attachment list, so the control file is written after it and the
    // attachment field is refilled from the job at the end.
    if (!CopyRunFilesForBody(path, dataFolder, job.m_attf, copies, failure))
        return false;
    const std::string text = m_editor->GetText();
    // Compared with the editor's text as it was right after loading or saving, not with the
    // modified flag, so an edit that was typed and taken back still counts as unchanged.
    const bool unchanged = m_fileBytes && text == m_fileText;
    // Holds only if the file still exists with the write time seen last; a file changed by another
    // program is written again. For example, an unedited a.txt saved as b.txt is unchanged but not
    // the same file: b.txt gets the original bytes together with a control file. Saved as a.txt,
    // only the control file is written.
    const bool sameFile = unchanged && SamePathNoCase(path, m_path) && FileExists(path) &&
                          GetModifiedTimeNs(path) == m_writeTime;
    // A body nobody changed keeps its file's bytes; its own file is not written at all. Else
    // the text and the control file take effect together, whenever a kill comes.
    std::string bytes = unchanged ? *m_fileBytes : TextFileBytes(text, m_reading);
    const bool written =
        sameFile ? WriteBodyControlFile(controlPath, job) || NoteFileFailure(failure, controlPath)
                 : ReplaceFilesTogether(BodyJournalFolder(dataFolder),
                                        {{controlPath, FormatBodyControlFile(job)}, {path, bytes}}, failure);
    // Called after success and failure alike; written tells it which attachment list is now in
    // force.
    SettleBodyFiles(path, dataFolder, copies, written, former.m_attf, job.m_attf);
    if (!written)
        return false;
    if (!sameFile)
        NoteTextFileWritten(path, bytes, m_reading.encoding);
    m_attachments->setText(ToQString(job.m_attf));
    NoteTextWritten(m_reading, text);
    // What was just written becomes the state that the next save compares with.
    m_fileBytes = std::move(bytes);
    m_fileText = text;
    InsertAtTop(path);
    m_path = path;
    // Reached only when the mail's text was saved under another path, as saving to the mail's own
    // path returned near the top.
    if (m_mailFile) {
        // The mail's text now lives in a file of its own: an ordinary, editable text body.
        m_mailFile = 0;
        if (CProject* project = m_host.CurrentProject())
            project->m_htmlSubMode = 0;
        UpdateBodyReadOnly();
        ShowBodyView();
    }
    m_editor->RestartUndoTracking();
    ClearModifiedFlags();
    // The page keeps its undo history after a save, so without a new baseline IsBodyModified would
    // go on reporting the saved edits.
    TakeHtmlBaseline();
    // Read again after the write; with the old time the next save would take this program's own
    // write for someone else's.
    m_writeTime = GetModifiedTimeNs(path);
    m_comboTextBeforeDropDown = ComboText();
    return true;
}

void BodyArea::SaveBodyAs()
{
    const std::string textFolder = JoinPath(m_host.DataFolder(), "Text");
    CreateDirectories(textFolder);
    const std::string proposed =
        ProposeSaveAsPath(textFolder, FromQString(m_subject->text()), m_kind, m_mobile, m_path);
    // The extension picks the dialog's first filter: a proposal ending in ".htm" gives "htm", one
    // without a dot gives "txt".
    const std::size_t dot = proposed.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string("txt") : proposed.substr(dot + 1);
    const std::string chosen = m_host.AskSaveAsPath(proposed, extension);
    if (chosen.empty())
        return;
    if (FileExists(chosen) &&
        ShowMessage("同一ファイルが存在します。上書きしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION, "上書き確認"_sj) !=
            IDOK)
        return;
    // A mail in the preview cannot be rebuilt from the editor, so its file is copied as it is.
    if (m_kind == kBodyMailFile) {
        const std::string source = ComboText().empty() ? m_path : ComboText();
        if (!CopyFile(source, chosen)) {
            // Taken at once, because building the message may change errno.
            const int error = errno;
            ShowMessage(SaveFailureText(Format1("%s\n本文の保存に失敗しました。"_sj, chosen), chosen, error), MB_OK | MB_ICONSTOP);
            return;
        }
        // The copy enters the history, but the body shown is still the original. Inserting
        // selected the copy, so the next line selects the original again.
        InsertAtTop(chosen);
        SelectComboEntry(m_path, false);
        ShowMessage(Format1("%s\n保存しました"_sj, chosen), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!ConfirmStandInsLost())
        return;
    FileFailure failure;
    if (SaveBodyFile(chosen, &failure))
        m_host.ShowStatus(Format1("%s\n保存しました"_sj, chosen));
    else
        ShowMessage(SaveFailureText(Format1("%s\n本文の保存に失敗しました。"_sj, chosen), failure), MB_OK | MB_ICONSTOP);
}

void BodyArea::OverwriteBody()
{
    // Without a selected entry there is nothing to overwrite, as with a new body, and the user is
    // asked for a name.
    const std::string path = ComboText();
    if (path.empty()) {
        SaveBodyAs();
        return;
    }
    // A file that has vanished is reported and not created again; SaveBodyAs remains for that.
    if (!FileExists(path)) {
        ShowMessage(Format1("%s\nファイルが存在しません"_sj, path), MB_OK | MB_ICONSTOP);
        return;
    }
    if (ShowMessage("上書き保存しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK || !ConfirmStandInsLost())
        return;
    FileFailure failure;
    if (SaveBodyFile(path, &failure))
        m_host.ShowStatus(Format1("メール本文\n%s\nを上書き保存しました"_sj, path));
    else
        ShowMessage(SaveFailureText(Format1("%s\n本文の上書きに失敗しました。"_sj, path), failure), MB_OK | MB_ICONSTOP);
}

// ---- deleting ----------------------------------------------------------------------------

void BodyArea::DeleteBody()
{
    const int index = m_combo->currentIndex();
    if (index < 0)
        return;
    const std::string path = FromQString(m_combo->itemText(index));
    // When the file is already gone there is nothing to confirm or remove, and only the history
    // entry goes.
    if (FileExists(path)) {
        if (ShowMessage(Format1("%s\nを完全に削除しますか?"_sj, path), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return;
        if (!RemoveFile(path)) {
            // The entry stays while its file does: nothing is reported gone that is not.
            const std::string error = GetLastErrorText();
            ShowMessage(Format2("%s\n削除に失敗しました。\n%s"_sj, path, error), MB_OK | MB_ICONSTOP);
            return;
        }
        // Copies that another body or a reservation still names stay with it.
        CSendJob former;
        // The list of attachments has to be read before the control file goes, as it is the record
        // of which copies belonged to this body.
        ReadBodyControlFile(ControlPathOf(path), former);
        // Copies are settled only once the control file is gone, whether removed now or never
        // there. While it remains, it still names them.
        if (RemoveFile(ControlPathOf(path)) || !PathExists(ControlPathOf(path)))
            SettleBodyFiles(path, m_host.DataFolder(), {}, true, former.m_attf, {});
    }
    m_path.clear();
    m_kind = kBodyText;
    m_mailFile = 0;
    if (CProject* project = m_host.CurrentProject()) {
        if (SamePathNoCase(project->m_text, path))
            project->m_text.clear();
    }
    if (m_combo->currentIndex() == index) {
        RemoveComboEntry(index);
        if (m_combo->count() > 0) {
            m_combo->setCurrentIndex(0);
            // Set to the new entry so that SwitchBody, if it has to put the combo back, does not
            // look for the one just removed.
            m_comboTextBeforeDropDown = ComboText();
            SwitchBody();
        }
    }
}

void BodyArea::OnEditBodyHistory()
{
    // Read before the history is loaded again, which may drop the entry.
    const std::string remembered = ComboText();
    std::string chosen;
    if (!m_host.RunBodyListDialog(chosen))
        return;
    LoadBodyHistory();
    if (m_combo->count() == 0)
        return;
    const std::string wanted = chosen.empty() ? remembered : chosen;
    // Cleared so that the check below shows whether the wanted entry was found. If it was not, the
    // top entry is taken.
    m_combo->setCurrentIndex(-1);
    SelectComboEntry(wanted, false);
    if (m_combo->currentIndex() < 0)
        m_combo->setCurrentIndex(0);
    SwitchBody();
}

// ---- the history -------------------------------------------------------------------------

void BodyArea::LoadBodyHistory()
{
    // If the history cannot be read, the combo keeps the entries it has.
    std::vector<std::string> entries;
    if (!ReadBodyHistory(m_host.DataFolder(), entries))
        return;
    const std::string current = ComboText();
    m_combo->clear();
    for (const auto& entry : entries)
        m_combo->addItem(ToQString(entry));
    GiveHistoryIconsWhenShown();
    // Qt selects the first item added to an empty combo. Clearing that keeps the combo from naming
    // a body that is not loaded; the former entry is then selected again if it is still listed.
    m_combo->setCurrentIndex(-1);
    if (!current.empty())
        SelectComboEntry(current, false);
}

void BodyArea::SaveBodyHistory()
{
    WriteBodyHistory(m_host.DataFolder(), HistoryEntries());
}

// ---- state ---------------------------------------------------------------------------------

void BodyArea::ReloadBodyText(const std::string& path, std::string content)
{
    // The original bytes are copied before the decoding consumes content. Subject, attachments,
    // path and kind are left alone, as only the text is read again here.
    std::string bytes = content;
    content = ReadBodyFileText(path, std::move(content), m_reading);
    m_editor->SetText(std::string_view(content).substr(SkipLegacyControlHeader(content)));
    KeepFormsOfShownText();
    RememberFileBytes(std::move(bytes));
    m_editor->SetModify(false);
    m_editor->RestartUndoTracking();
    ShowReadingNotice(content);
    ShowBodyView();
}

void BodyArea::KeepFormsOfShownText()
{
    if (m_reading.jisFormsEach.empty())
        return;
    // The editor shows the file's text less a legacy header at its start, its line breaks made
    // alike or more of them (HTML): it holds the file's last occurrences of 〜 − ‖ — ¢ £ ¬.
    std::string shown = m_editor->GetText();
    JisFormsEach& each = m_reading.jisFormsEach;
    const std::size_t count = CountJisFormsEach(shown);
    // Each record belongs to one occurrence, in order. With 5 records and 3 occurrences shown, the
    // first 2 fell in the header that was left out and are erased. More occurrences than records
    // cannot be matched up, so the list is emptied.
    if (count <= each.size())
        each.erase(each.begin(), each.begin() + static_cast<std::ptrdiff_t>(each.size() - count));
    else
        each.clear();
    m_reading.jisFormsText = std::move(shown);
}

std::size_t BodyArea::StandInsLeft() const
{
    // The namespace is spelled out because this method hides the free function of the same name.
    return m_kind == kBodyMailFile ? 0 : brl::StandInsLeft(m_editor->GetText(), m_reading);
}

void BodyArea::RememberFileBytes(std::optional<std::string> bytes)
{
    m_fileBytes = std::move(bytes);
    // The text is read back from the editor because the editor may change line breaks. Later
    // comparisons are then made between two texts of the same form.
    m_fileText = m_fileBytes ? m_editor->GetText() : std::string();
}

// Unchanged text is saved from the bytes that were read, so no character can be lost and no
// question is needed.
bool BodyArea::ConfirmStandInsLost()
{
    if (m_kind == kBodyMailFile || (m_fileBytes && m_editor->GetText() == m_fileText))
        return true;
    std::size_t lost = 0;
    // A trial encoding, done only for its count; the bytes are thrown away and SaveBodyFile
    // encodes again.
    TextFileBytes(m_editor->GetText(), m_reading, &lost);
    if (lost == 0)
        return true;
    return ShowMessage(Format("本文ファイルのShift-JISにない文字を置き換えた「〓」が %d 個、元の文字に戻せないまま"
                              "残っています(〓の数が読み込んだときと違います)。\n保存すると〓のまま書き込まれ、元の文字は"
                              "失われます。保存しますか？"_sj,
                              static_cast<int>(lost)),
                       MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void BodyArea::ShowReadingNotice(std::string_view text)
{
    QString notice = DescribeTextReading(m_reading, text, QStringLiteral(u"この本文ファイル"));
    if (!m_reading.standInPlaces.empty())
        notice += QStringLiteral(u"\n「〓」を直すまでこの本文は送信できません。");
    else if (m_reading.standIn == StandIn::CharRef && !m_reading.unmapped.empty())
        notice += QStringLiteral(u"\nテキストの本文(text/plain)ではこれらの文字は「〓」になります。送信の前に確かめます。");
    // An empty text is meaningful: ShowBodyView hides the label for it.
    m_notice->setText(notice);
}

bool BodyArea::IsBodyModified()
{
    // A mail in the preview cannot be edited, so switching away from it needs no question.
    if (m_kind == kBodyMailFile)
        return false;
    if (m_subject->isModified() || m_attachments->isModified())
        return true;
    // Covers edits of the source, changes the page has reported, and changes found by comparing
    // the document. The comparison comes last because it may read the whole page.
    if (m_kind == kBodyHtml)
        return m_editor->GetModify() || m_htmlChanged || HtmlDocumentChanged();
    return m_editor->GetModify();
}

void BodyArea::UpdateBodyReadOnly()
{
    // Covers both ways of showing a stored mail, in the preview or as text in the editor.
    // SaveBodyFile calls this again after the text is saved under another path, which unlocks it.
    const bool readOnly = m_kind == kBodyMailFile || m_mailFile;
    m_editor->setReadOnly(readOnly);
    m_subject->setReadOnly(readOnly);
    m_attachments->setReadOnly(readOnly);
}

} // namespace brl
