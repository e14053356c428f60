// The body area in the main window.
#include "app/ui/main_window_body.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_html_tools.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mobile.h"
#include "app/ui/main_window_palettes.h"
#include "compose/body_files.h"
#include "compose/body_preview.h"
#include "compose/carrier_adapt.h"
#include "compose/kinsoku.h"
#include "compose/merge_hooks_impl.h"
#include "compose/keywords.h"
#include "compose/send_box_fill.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "controls/ui/button_st.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "controls/ui/ui_support.h"
#include "core/carrier.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/html_char_refs.h"
#include "core/sjis.h"
#include "core/project_record.h"
#include "mail/display_pages.h"
#include "mail/mail_view_page.h"
#include "mail/html_mime_builder.h"
#include "mail/stored_mail.h"
#include "mail/text_mime_builder.h"
#include "mail/ui/mail_web_view.h"
#include "send/ui/preview_dialog.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>

#include <memory>
#include <span>

namespace brl {

namespace {

// Fills whichever of three widget kinds the control turns out to be. A null pointer or another
// widget class fails each cast, so a control the window does not have is skipped silently and
// callers can pass the result of GetControl unchecked.
void SetPlainText(QWidget* w, const std::string& text)
{
    QString shown = ToQString(text);
    // Mail text carries CRLF line ends while the Qt widgets take a bare LF. "a\r\nb" becomes
    // "a\nb"; a lone CR stays as it is.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        edit->setPlainText(shown);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(shown);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(shown);
}

} // namespace

// Builds the body area, then takes it apart. Its controls are registered under the window's
// control ids and moved into the client area, while the area object stays behind, hidden, as the
// logic. The signals are connected before the history is loaded, so changes the load makes already
// reach KeepHistory. The mode tabs come last because they depend on the kind of body the area
// holds.
MainWindowBody::MainWindowBody(CMain& window) : m_window(window)
{
    QWidget* client = window.Client();
    m_area = new BodyArea(*this, client);
    // The stack is not handed out by the area but found as the text editor's parent. If that
    // parent is no QStackedWidget the pointer is null, which the loop below skips.
    m_stack = qobject_cast<QStackedWidget*>(m_area->TextEditor()->parentWidget());

    // The area's controls take their places among the window's controls: the area keeps the
    // logic, the window lays them out with the others of the body page.
    MainControls* controls = window.Controls();
    // The HTML editor is missing from this table because it may not exist yet; it is placed
    // through the same lambda once the area reports its web views.
    const std::pair<int, QWidget*> parts[] = {
        {kBodyComboId, m_area->Combo()},        {kAttachmentFieldId, m_area->AttachmentField()},
        {kSubjectFieldId, m_area->SubjectField()}, {kBodyNoticeId, m_area->Notice()},
        {kBodyEditorId, m_area->TextEditor()},
    };
    // The lambda outlives the constructor inside a signal connection, so it captures plain
    // pointers by value instead of references to locals.
    CMain* owner = &window;
    const auto takePlace = [controls, owner](int id, QWidget* widget) {
        // The control the window already has under this id is looked up before the new widget is
        // registered under the same id. It gives its tooltip, unless the widget brings one, and is
        // then hidden at zero size so that it covers nothing.
        QWidget* standIn = controls ? controls->GetControl(id) : nullptr;
        if (standIn) {
            if (widget->toolTip().isEmpty())
                widget->setToolTip(standIn->toolTip());
            standIn->hide();
            standIn->setGeometry(0, 0, 0, 0);
        }
        SetControlId(widget, id);
        owner->RegisterOwnControl(id, widget);
    };
    for (const auto& [id, widget] : parts)
        takePlace(id, widget);
    // The HTML editor, a web view, comes with the window's others.
    connect(m_area, &BodyArea::webViewsMade, this, [this, takePlace] { takePlace(kHtmlEditorId, m_area->HtmlEditor()); });
    // When the window's views already exist nobody will ask the area again, so it makes its own
    // now. The connection above comes first so that a webViewsMade sent from inside this call
    // still places the HTML editor.
    if (window.WebViewsMade())
        m_area->EnsureWebViews();
    for (QWidget* w : {static_cast<QWidget*>(m_area->Combo()), static_cast<QWidget*>(m_area->SubjectField()),
                       static_cast<QWidget*>(m_area->AttachmentField()), static_cast<QWidget*>(m_area->Notice()),
                       static_cast<QWidget*>(m_stack.data())}) {
        if (!w)
            continue;
        // Reparenting makes the client area the owner in Qt's sense, so each control starts out
        // hidden and without size until the layout gives it a place.
        w->setParent(client);
        w->setGeometry(0, 0, 0, 0);
        w->hide();
        if (controls)
            w->setFont(controls->WindowFont());
    }
    if (controls) {
        m_area->TextEditor()->setFont(controls->MailFont());
        m_area->Notice()->setStyleSheet(QStringLiteral("color: #890000;"));
    }
    // The area itself takes no room on the page; what the user sees are the controls moved out of
    // it.
    m_area->setGeometry(0, 0, 0, 0);
    m_area->hide();

    // Requests the area leaves for later. The two codes that concern the body are answered here,
    // and any other goes on to the window's router with its value unchanged.
    connect(m_area, &BodyArea::deferredAction, this, [this](int code, int value) {
        if (code == kCodeNewBody)
            NewBodyOfKind(value);
        else if (code == kCodeExternalEditorButton) {
            // Value 1: the editor holds changes the external editor would not see.
            if (QWidget* button = m_window.GetControl(1826))
                button->setEnabled(value == 0);
            UpdateEditorButton();
        }
        else
            m_window.Router().PostMessage(kMsgDeferredAction, code, value);
    });
    connect(m_area, &BodyArea::ownerCommand, this, [this](int id) { m_window.Router().PostCommand(id); });
    // The combo's model reports each kind of change to the history entries, so the copy in the
    // window state follows edits that do not come through a command handler below.
    if (QAbstractItemModel* history = m_area->Combo()->model()) {
        connect(history, &QAbstractItemModel::rowsInserted, this, [this] { KeepHistory(); });
        connect(history, &QAbstractItemModel::rowsRemoved, this, [this] { KeepHistory(); });
        connect(history, &QAbstractItemModel::dataChanged, this, [this] { KeepHistory(); });
        connect(history, &QAbstractItemModel::modelReset, this, [this] { KeepHistory(); });
    }
    // Loaded after the model's signals are connected. The explicit KeepHistory after it does no
    // harm when a signal has already copied the entries, since it simply copies them again.
    m_area->LoadBodyHistory();
    KeepHistory();
    RegisterCommands();
    m_mobileTools = new MainWindowMobile(window);
    SetBodyModeTabs();
}

MainWindowBody::~MainWindowBody()
{
    // The moved controls belong to the window's client area; the area goes first.
    delete m_area.data();
}

QWidget* MainWindowBody::EditorStack() const
{
    return m_stack.data();
}

void MainWindowBody::KeepHistory()
{
    // The history is written at the end of a run from the state, which the combo keeps true.
    MainState& state = m_window.State();
    // An empty combo is copied only once a history has been taken over. Before that it may just
    // mean that nothing was loaded, and copying it would mark the state as loaded with an empty
    // list. Afterwards an emptied combo is a real result, such as the last entry being deleted,
    // and is kept.
    if (state.m_bodyHistoryLoaded || !m_area->HistoryEntries().empty()) {
        state.m_bodyHistory = m_area->HistoryEntries();
        state.m_bodyHistoryLoaded = true;
    }
}

void MainWindowBody::RegisterCommands()
{
    // The handlers capture this object, so they must not be called after it is gone. Those that
    // can change the list of body files call KeepHistory themselves and leave the state current
    // when they return.
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdNewBodyDialog, [this](int) { m_area->OnNewBodyDialog(); });
    router.SetCommandHandler(kCmdNewTextBody, [this](int) { NewBodyOfKind(0); });
    router.SetCommandHandler(kCmdNewHtmlBody, [this](int) { NewBodyOfKind(1); });
    router.SetCommandHandler(kCmdNewMobileBody, [this](int) { NewBodyOfKind(2); });
    router.SetCommandHandler(kCmdSaveBodyAs, [this](int) {
        m_area->SaveBodyAs();
        KeepHistory();
    });
    router.SetCommandHandler(kCmdOverwriteBody, [this](int) { m_area->OverwriteBody(); });
    router.SetCommandHandler(kCmdDeleteBody, [this](int) {
        m_area->DeleteBody();
        KeepHistory();
    });
    router.SetCommandHandler(kCmdShowPreview, [this](int) { OnShowPreview(); });
    router.SetCommandHandler(kCmdEditBodyHistory, [this](int) {
        m_area->OnEditBodyHistory();
        KeepHistory();
    });
}

void MainWindowBody::UpdateEditorButton()
{
    // The external editor's name on its button, for a plain text body.
    auto* button = qobject_cast<QAbstractButton*>(m_window.GetControl(1826));
    if (!button)
        return;
    // An empty setting gives the generic caption for an external editor, xdg-open gives the one
    // for the default editor, and anything else shows its own file title.
    const std::string editor = GetFileTitleFromPath(m_window.State().m_settings.m_editor);
    // The desktop's opener is no name a user knows: it opens the body in the desktop's editor.
    const QString caption = ToQString(editor.empty()         ? std::string("外部エディター"_sj)
                                      : editor == "xdg-open" ? std::string("既定のエディタ"_sj)
                                                             : editor);
    // A CButtonST takes its text through SetCaption; a plain button gets setText.
    if (auto* themed = qobject_cast<CButtonST*>(button))
        themed->SetCaption(caption);
    else
        button->setText(caption);
}

// Serves both the menu commands and the area's deferred request. Kind 1 makes an HTML body, 2 a
// mobile one, and any other value a text body.
void MainWindowBody::NewBodyOfKind(int kind)
{
    // The question is asked only when there are changes to lose. Any answer but OK leaves the
    // current body and its changes in place.
    if (m_area->IsBodyModified()
        && ShowMessage("現在の内容を破棄し、新規作成しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (kind == 1)
        m_area->NewHtmlBody();
    else if (kind == 2)
        m_area->NewMobileBody();
    else
        m_area->NewTextBody();
}

// ---- BodyAreaHost -------------------------------------------------------------------------

CProject* MainWindowBody::CurrentProject()
{
    return m_window.Lists().CurrentProjectLive();
}

std::string MainWindowBody::DataFolder()
{
    return m_window.State().m_paths.m_dataFolder;
}

std::string MainWindowBody::SignatureFolder()
{
    // The mail root, the same folder MakeMergeContext gives the merge, so the area and the
    // previews look for signatures in one place.
    return m_window.State().m_paths.m_mailRoot;
}

void MainWindowBody::FillJobSources(SendJobSources& sources)
{
    // The member m_projectCopy is handed over as the buffer, not a local, because sources keeps a
    // pointer to the result after this method has returned.
    CProject& project = m_window.Lists().GetCurrentProject(m_projectCopy);
    sources.project = &project;
    sources.servers = &m_window.State().m_servers;
    // The choice on screen goes before the project's stored priority. A combo without a selection
    // has index -1, which is no priority, so the stored value is used then too.
    if (auto* priority = qobject_cast<QComboBox*>(m_window.GetControl(6140)); priority && priority->currentIndex() >= 0)
        sources.priority = priority->currentIndex();
    else
        sources.priority = project.m_priority;
    // Reads a check box as 1 or 0. When the control is missing or is no button, the project's
    // stored value stands in for it, so a window without these boxes still gathers a usable job.
    auto checked = [this](int id, int fallback) {
        auto* box = qobject_cast<QAbstractButton*>(m_window.GetControl(id));
        return box ? (box->isChecked() ? 1 : 0) : fallback;
    };
    sources.beta = checked(6132, project.m_beta);
    sources.textCond = checked(6131, project.m_textCond);
}

// Reads a stored mail so that it can serve as the body. The parser writes straight into info.text,
// so on failure the caller must not rely on that field; the other fields are set only on success.
bool MainWindowBody::ParseStoredMail(const std::string& path, StoredMailInfo& info)
{
    // The body's files are attached to every recipient's mail: they go into a folder no other
    // reading writes into, and stay for the run (a send, a reservation, the body saved as a
    // file of its own name them).
    const std::string folder = ReserveViewFolder();
    StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = path;
    request.attachmentFolder = folder;
    CMailEntry entry;
    // The namespace is spelled out because the plain name would find this member function instead
    // of the free one.
    const bool parsed = brl::ParseStoredMail(request, entry, info.text);
    // The folder is kept only when attachments were found, since info then holds paths into it. A
    // failed parse or a mail without attachments leaves nothing to refer to, and the folder is
    // removed at once.
    if (parsed && !entry.m_attachments.empty())
        KeepViewFolderUntilEnd(folder);
    else
        RemoveViewPath(folder);
    if (!parsed)
        return false;
    info.hasHtmlPart = entry.m_flags & kMailHasHtml;
    info.subject = entry.m_subject;
    info.attachments = entry.m_attachments;
    // 0 is high, 1 normal and 2 low. The high flag is tested first, so it wins if a mail carries
    // both.
    info.priority = (entry.m_flags & kMailHighPriority) ? 0 : (entry.m_flags & kMailLowPriority) ? 2 : 1;
    info.readReceipt = entry.m_flags & kMailReceiptRequested;
    return true;
}

bool MainWindowBody::RenderStoredMail(const std::string& path, const std::string& pagePath)
{
    CMailEntry entry;
    // The pictures of the page shown last go with the next one.
    m_previewFiles.Clear();
    // The leading colons pick the global function over this member of the same name. An empty
    // result counts as failure, so the method returns true only when something came back.
    return !::RenderStoredMail(kParseHtml | kParseNoAttachmentLinks, path, pagePath, m_previewFiles.Path(), entry)
                .empty();
}

std::string MainWindowBody::TempFolder()
{
    const std::string& temp = m_window.State().m_paths.m_tempFolder;
    // Without a configured folder the base class decides, which keeps a path available in either
    // case.
    return temp.empty() ? BodyAreaHost::TempFolder() : temp;
}

std::string MainWindowBody::MailFontFace()
{
    return m_window.State().m_settings.m_fontmf;
}

int MainWindowBody::MailFontHeight()
{
    return m_window.State().m_settings.m_fontm[0];
}

void MainWindowBody::ProjectOptionsChanged()
{
    CProject* project = CurrentProject();
    // With no current project there is nothing to exchange with the controls.
    if (!project)
        return;
    m_window.Lists().ExchangeProjectControls(*project, 1, 1);
}

void MainWindowBody::ClearCheckMask()
{
    m_window.State().m_checkMask = 0;
}

void MainWindowBody::BuildContentSummary()
{
    // Only a mobile body has this summary. The tools object is made near the end of the
    // constructor, after the area, so its presence is checked before use.
    if (m_mobileTools && m_area->IsMobile())
        m_mobileTools->BuildContentSummary(BreakHtmlAfterBlocks(m_area->HtmlBodySource()), false);
}

void MainWindowBody::BodyKindChanged(int, bool)
{
    // Both parameters are ignored: the tabs ask the area for its current kind. They are rebuilt
    // during start-up as well, while the layout calls below are left out until the window is
    // ready.
    SetBodyModeTabs();
    if (m_window.IsInitialising())
        return;
    m_window.Layout().UpdateTabControls();
    m_window.Layout().LayoutInfoPages(0);
}

void MainWindowBody::NoticeChanged()
{
    m_window.Layout().BodyNoticeChanged();
}

void MainWindowBody::ClosePalettes(bool all)
{
    if (MainWindowPalettes* palettes = PalettesOf(m_window))
        palettes->ClosePalettes(all);
}

bool MainWindowBody::FontListHas(const std::string& face)
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kHtmlFontListId));
    // The whole face name has to match, so a name that merely begins like a listed one is not
    // found. Without the combo the answer is no.
    return combo && combo->findText(ToQString(face), Qt::MatchExactly) >= 0;
}

void MainWindowBody::SelectFontFromHtml(const std::string& html)
{
    if (MainWindowBodyCommands* commands = BodyCommandsOf(m_window))
        commands->SelectFontComboFromHtml(html);
}

bool MainWindowBody::RunBodyListDialog(std::string& chosenPath)
{
    MainWindowBodyCommands* commands = BodyCommandsOf(m_window);
    // Returns false both when the commands object does not exist and when the dialog reports no
    // choice; chosenPath should be read only after true.
    return commands && commands->RunBodyListDialog(chosenPath);
}

void MainWindowBody::ShowStatus(const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(6036)))
        label->setText(ToQString(text));
}

// ---- the project's body ---------------------------------------------------------------------

void MainWindowBody::OpenProjectBody(CProject& record, bool startingUp)
{
    ProjectTable& projects = m_window.State().m_projects;
    // The project's own body file goes first; a project without one falls back to the body used
    // last. With m_prjText empty and m_lastText "/b/x.txt", body is "/b/x.txt".
    const std::string body = !record.m_prjText.empty() ? record.m_prjText : projects.m_lastText;
    record.m_text = body;
    // All three paths must agree before the file is left alone. Opening it again would ask about
    // or drop unsaved changes although the user only moved between projects sharing one body.
    if (!body.empty() && body == projects.m_lastText && !m_area->CurrentPath().empty()
        && m_area->CurrentPath() == body) {
        // The body shown already belongs to the project: only the editor mode follows it.
        SwitchBodyEditMode(m_window.Layout().BodyTabPage());
    } else if (!body.empty()) {
        // Declining the question leaves the old body open. The lines at the end therefore record
        // what the area really shows, not the file that was asked for.
        if (!m_area->IsBodyModified()
            || ShowMessage("現在の内容を破棄し、新規作成しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
            m_area->OpenBodyFile(body);
    } else if (startingUp) {
        // Reached only at start-up when neither the project nor the last run names a body. The
        // entry showing in the history combo is then the one candidate left, and an empty combo
        // opens nothing.
        record.m_htmlMode = 0;
        const std::string chosen = m_area->ComboText();
        if (!chosen.empty())
            m_area->OpenBodyFile(chosen);
    }
    // A body that has no file yet has an empty path and must not erase the last known one. The
    // record then takes that earlier path on the next line, replacing the provisional value set
    // above.
    if (!m_area->CurrentPath().empty())
        projects.m_lastText = m_area->CurrentPath();
    record.m_text = projects.m_lastText;
    record.m_htmlMode = m_area->Kind();
    // Only 0 and 1 are stored as sub-modes. Any other flag, for example 2, is written as 0.
    record.m_htmlSubMode = m_area->MailFileFlag() == 0 || m_area->MailFileFlag() == 1 ? m_area->MailFileFlag() : 0;
    KeepHistory();
}

// ---- the body-mode tab and the previews -----------------------------------------------------

BodyView BodyViewOfPage(int kind, int page)
{
    // A text body has three tabs and the other kinds four, so the same page number means different
    // things. Page 1 is the page preview for text but the second editor tab for HTML, whose
    // previews are pages 2 and 3. A page outside these counts as the editor.
    if (kind == kBodyText)
        return page == 1 ? BodyView::PreviewPage : page == 2 ? BodyView::PreviewText : BodyView::Editor;
    return page == 2 ? BodyView::PreviewPage : page == 3 ? BodyView::PreviewText : BodyView::Editor;
}

BodyView MainWindowBody::CurrentView() const
{
    return BodyViewOfPage(m_area->Kind(), m_window.Layout().BodyTabPage());
}

void MainWindowBody::SetBodyModeTabs()
{
    auto* tab = qobject_cast<CXPTabCtrl*>(m_window.GetControl(6037));
    if (!tab)
        return;
    struct Page {
        const char* label;
        int image;
    };
    // The order of the entries has to agree with BodyViewOfPage, which knows the pages by number
    // alone. The second value is an index into the image list built below, not an icon id.
    static const Page kText[] = {{"編集"_sj, 0}, {"編集ﾌﾟﾚﾋﾞｭｰ"_sj, 3}, {"受信ﾌﾟﾚﾋﾞｭｰ"_sj, 1}};
    static const Page kMail[] = {{"HTMLﾍﾟｰｼﾞ"_sj, 0}, {"HTMLｿｰｽ"_sj, 1}, {"HTML受信ﾌﾟﾚﾋﾞｭｰ"_sj, 3}, {"ﾃｷｽﾄ受信ﾌﾟﾚﾋﾞｭｰ"_sj, 4}};
    static const Page kHtml[] = {{"ﾍﾟｰｼﾞ編集"_sj, 0}, {"ｿｰｽ編集"_sj, 2}, {"HTML受信ﾌﾟﾚﾋﾞｭｰ"_sj, 1}, {"ﾃｷｽﾄ受信ﾌﾟﾚﾋﾞｭｰ"_sj, 4}};
    static const Page kMobile[] = {{"ﾍﾟｰｼﾞ編集"_sj, 0}, {"ﾃｷｽﾄ編集"_sj, 1}, {"受信ﾌﾟﾚﾋﾞｭｰ"_sj, 4}, {"ﾃｷｽﾄ受信ﾌﾟﾚﾋﾞｭｰ"_sj, 4}};
    const int kind = m_area->Kind();
    // The kind is tested before the mobile flag, so IsMobile only separates the two forms of an
    // HTML body.
    std::span<const Page> pages = kind == kBodyText       ? std::span<const Page>(kText)
                                  : kind == kBodyMailFile ? std::span<const Page>(kMail)
                                  : m_area->IsMobile()    ? std::span<const Page>(kMobile)
                                                          : std::span<const Page>(kHtml);
    // Five images, so the tables may use indexes 0 to 4. Image 3, as on the second text tab, is
    // icon 687. Changing the order here changes the pictures on the tabs.
    QList<QIcon> images;
    for (int icon : {350, 373, 566, 687, 157})
        images.push_back(LoadIconResource(icon, 16));
    // Removing and adding tabs would otherwise signal page changes halfway through, and those
    // could switch the editor while the tabs do not yet fit the body.
    const QSignalBlocker block(tab);
    tab->DeleteAllItems();
    tab->SetImageList(images);
    for (const Page& page : pages)
        tab->InsertItem(tab->GetItemCount(), page.label, page.image);
    tab->SetCurSel(0);
    // Set by hand because the blocked signal does not report the return to the first tab.
    m_lastPage = 0;
    // The start-up lays the window out once at its end.
    if (!m_window.IsInitialising())
        m_window.Router().PostMessage(kMsgDeferredAction, 20, 0);
}

// Follows a change of tab: brings the HTML editor into the right mode, then renews the preview
// when the new page shows one.
void MainWindowBody::SwitchBodyEditMode(int page)
{
    const int kind = m_area->Kind();
    const BodyView view = BodyViewOfPage(kind, page);
    if (kind == kBodyHtml) {
        // Page 1 edits the source; every other page works on the page's document, so an
        // edited source goes back into the page when page 1 is left.
        m_area->SetHtmlPageMode(page != kBodyPageSource);
        // The mode is switched before the preview is made, because the preview reads the HTML
        // source from the area. The source page of a mobile body counts as an editor view but gets
        // a fresh preview too.
        if (view != BodyView::Editor || (page == kBodyPageSource && m_area->IsMobile()))
            ShowBodyPreview();
    } else if (view != BodyView::Editor) {
        ShowBodyPreview();
    }
    m_lastPage = page;
}

void MainWindowBody::GatherJob(CSendJob& job, bool)
{
    // The second parameter is unused; the job comes whole from the area.
    job = m_area->GatherJob();
}

// Returns true when the mail must not go out. Replaced characters still in the body are a hard
// stop without a choice; only when none are left does the softer question about HTML references
// follow. With two left, the message names 2 and the result is true.
bool MainWindowBody::RefuseUnsendableBody()
{
    const std::size_t left = m_area->StandInsLeft();
    if (left == 0)
        return RefuseHtmlTextLosses();
    ShowMessage(Format("本文ファイルを読み込んだときにShift-JISにない文字を置き換えた「〓」が、本文に %d 個残っています"
                       "(置き換えた文字は本文欄の上に示しています)。\nこのままでは送信できません。〓を直してから送信してください。"_sj,
                       static_cast<int>(left)),
                MB_OK | MB_ICONSTOP);
    return true;
}

bool MainWindowBody::RefuseHtmlTextLosses()
{
    // Only an HTML body can hold characters as references, so the other kinds pass without a
    // question.
    if (m_area->Kind() != kBodyHtml)
        return false;
    // The text part of an HTML mail is Shift-JIS before it is encoded: a character the HTML
    // holds only as a reference, and Shift-JIS lacks, cannot go into it.
    const std::string source = m_area->HtmlBodySource();
    const std::vector<char32_t> lost = HtmlRefsOutsideCp932(source);
    if (lost.empty())
        return false;
    // A mobile body without decoration goes out as a text mail: it has no HTML part to keep them.
    const bool textOnly = m_area->IsMobile() && !IsDecoratedHtml(source);
    // Keeps the message box readable. With 12 lost characters, ten are named and the rest appear
    // as "ほか 2 文字".
    constexpr std::size_t kNamed = 10;
    std::string names;
    // At least four hexadecimal digits are printed, and more when needed: 0xA9 gives U+00A9 and
    // 0x1F600 gives U+1F600.
    for (std::size_t k = 0; k < lost.size() && k < kNamed; ++k)
        names += Format(" U+%04X", static_cast<unsigned>(lost[k]));
    if (lost.size() > kNamed)
        names += Format(" ほか %d 文字"_sj, static_cast<int>(lost.size() - kNamed));
    // Only OK lets the mail go on; closing the box counts as a refusal.
    return ShowMessage(Format("HTML本文の文字参照が表す次の文字は、テキストの本文(text/plain)にはないため「〓」になります"
                              "%s:%s\nこのまま送信しますか？"_sj,
                              textOnly ? "(装飾のない携帯メールはテキストの本文だけで送られます)"_sj
                                       : "(HTMLの本文には文字参照のまま入ります)"_sj,
                              names.c_str()),
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK;
}

// Gathers the job as the editor stands and fills in one recipient for the previews. On false
// neither job nor used has been touched. On true, used can still be null or name an empty list, so
// callers that need a recipient must check it.
bool MainWindowBody::GatherFirstRecipientJob(CSendJob& job, const AddressListModel*& used)
{
    MainState& state = m_window.State();
    AddressListModel* list = m_window.Lists().CurrentAddressList();
    // Neither list may be read while it is loading, since its rows are not complete then. The
    // preview is simply not renewed in that case.
    if (!list || list->LoadState.load() != kLoadIdle || state.m_sendBox.LoadState.load() != kLoadIdle)
        return false;
    // The body comes first, since the recipient is loaded into this same job.
    job = m_area->GatherJob();
    RecipientListChoice choice;
    choice.sendBoxRemembered = m_window.Layout().SendBoxActive();
    const bool sending = state.m_sendState.load() != kSendIdle;
    used = LoadRecipientIntoJob(job, -1, *list, state.m_sendBox, sending, m_window.Layout().MainTab(), choice);
    return true;
}

// Renews everything the preview tabs show, for one recipient: the merged texts, the header fields,
// the web pages and the attachment list. One merge context is shared by these steps. If no job can
// be gathered, the old preview stays as it is.
void MainWindowBody::ShowBodyPreview()
{
    CSendJob job;
    const AddressListModel* used = nullptr;
    if (!GatherFirstRecipientJob(job, used))
        return;

    MergeContext ctx = MakeMergeContext();
    int ok = 1;
    const bool html = m_area->Kind() == kBodyHtml;
    std::string bodyText = html ? m_area->HtmlBodySource() : job.m_body;
    // A mail file is merged from its path, so no text is passed. The other kinds pass the editor's
    // text, which includes changes not yet saved to the file.
    const std::string* text = m_area->Kind() == kBodyMailFile ? nullptr : &bodyText;
    const std::string merged = ApplyConditionsAndMerge(m_area->CurrentPath(), text, html, ok, job, ctx, 0);
    // Without a recipient the body can still be previewed, but the fields that speak of an
    // addressee are emptied so that none from an earlier preview remains.
    const bool hasRecipient = used && used->GetItemCount() > 0;
    const std::string subject = MergeKeywords(2, 0, 0, job.m_subject, ok, job, ctx);

    SetPlainText(m_window.GetControl(6079), merged);
    SetPlainText(m_window.GetControl(6099), hasRecipient ? merged : std::string());
    SetPlainText(m_window.GetControl(6100), merged);
    SetPlainText(m_window.GetControl(1192), FormatSenderAddress(job));
    SetPlainText(m_window.GetControl(1206), hasRecipient ? job.m_toLine : std::string());
    SetPlainText(m_window.GetControl(1604), subject);
    SetPlainText(m_window.GetControl(6521), FormatPreviewSizeLine(merged));
    SetPlainText(m_window.GetControl(7010), hasRecipient ? FormatRecipientLine(job) : std::string());
    // Must follow the fields above: for an HTML body it replaces the text in 6079 with the text
    // part made from the HTML.
    ShowPreviewPages(job, ctx, bodyText, merged);
    FillAttachmentList(MergeKeywords(8, 0, 0, job.m_attf, ok, job, ctx), ctx);
}

void MainWindowBody::FillAttachmentList(const std::string& attachments, MergeContext& ctx)
{
    auto* list = qobject_cast<QTreeWidget*>(m_window.GetControl(kAttachmentListId));
    if (!list)
        return;
    // Clearing a list that had a current row can already signal a change of selection. The call at
    // the end settles the preview for the finished list.
    list->clear();
    const QFileIconProvider icons;
    // A split that knows Shift-JIS is needed because the byte of "|" can also be the second half
    // of a two-byte character. Empty fields are dropped, so "a||b" gives two rows.
    for (const std::string& path : SplitSjisFields(attachments, '|', EmptyField::Skip)) {
        auto* item = new QTreeWidgetItem(list);
        // A plain byte search is enough here, since the slash is never a second byte in Shift-JIS.
        // "/home/u/a.pdf" is listed as "a.pdf", and a path without a slash is shown whole.
        const std::size_t slash = path.find_last_of('/');
        item->setText(0, ToQString(slash == std::string::npos ? path : path.substr(slash + 1)));
        // The full path travels with the row; ShowAttachmentPreview reads it back from this role
        // because the visible text is only the file name.
        item->setData(0, Qt::UserRole, ToQString(path));
        // A missing file keeps its row, without an icon, so the user can see which one it is, and
        // the merge context is marked as well.
        if (FileExists(path))
            item->setIcon(0, icons.icon(QFileInfo(QString::fromStdString(ToSystemPath(path)))));
        else
            ctx.AddCheckBits(kCheckMissingAttachment);
    }
    // The list is refilled with each preview but connected once. Connecting again each time would
    // run the handler several times for one click.
    if (!m_attachmentSignals) {
        m_attachmentSignals = true;
        connect(list, &QTreeWidget::currentItemChanged, this, [this] { ShowAttachmentPreview(); });
        // A click on the row already current shows it again (its file may have changed).
        connect(list, &QTreeWidget::itemClicked, this, [this] { ShowAttachmentPreview(); });
    }
    // Called even when no row was added, since an empty list sends no signal that would replace
    // the page of the previous attachment.
    ShowAttachmentPreview();
}

void MainWindowBody::ShowAttachmentPreview()
{
    // Before the window's first paint the preview is left to the view, made right after it.
    if (!m_window.WebViewsMade()) {
        // Several calls can arrive before the views exist. Only the first registers a callback,
        // which reads the selection when it runs and so shows the latest state.
        if (!std::exchange(m_attachmentPreviewWaiting, true))
            m_window.WhenWebViewsMade(this, [this] { ShowAttachmentPreview(); });
        return;
    }
    auto* list = qobject_cast<QTreeWidget*>(m_window.GetControl(kAttachmentListId));
    auto* browser = qobject_cast<MailWebView*>(m_window.WebView(kAttachmentBrowserId));
    if (!list || !browser)
        return;
    // Emptied first, so that the cases ending in a notice do not keep the size of the file shown
    // before.
    SetPlainText(m_window.GetControl(6519), std::string());
    const QTreeWidgetItem* item = list->currentItem();
    std::string notice;
    // An empty list is told apart from a list without a selection, because both have no current
    // item but need different notices.
    if (list->topLevelItemCount() == 0) {
        notice = "<center>添付ファイルはありません<br>\r\n"_sj;
    } else if (!item) {
        notice = "<center>添付ファイルアイテムが選択されていません<br>\r\n"_sj;
    } else {
        const std::string path = FromQString(item->data(0, Qt::UserRole).toString());
        if (!FileExists(path) || IsDirectory(path)) {
            notice = "<center>無効ファイル<br>\n"_sj;
        } else {
            // A negative size, as from a file that cannot be read, is shown as 0.
            SetPlainText(m_window.GetControl(6519),
                         Format("ファイルサイズ %s"_sj, FormatByteSize(std::max<long long>(GetFileSize(path), 0)).c_str()));
            const std::string extension = GetExtensionFromPath(path);
            // Programs and batch files get a notice instead of being handed to the view. Case does
            // not matter, so "EXE" is caught too.
            if (MatchPrefixNoCase(extension, "bat") || MatchPrefixNoCase(extension, "exe") ||
                MatchPrefixNoCase(extension, "com")) {
                notice = "<center>表示できないファイル<br>\n"_sj;
            } else {
                // The file itself, through the mail web view: no script runs, nothing remote loads.
                browser->ShowPageFile(path);
                return;
            }
        }
    }
    // The cases without a file to show end here: the notice is wrapped into a small page in the
    // mail font and shown through the same file route as an attachment.
    std::string page = BuildHtmlPageHead(CMailEntry(), m_window.State().m_settings.m_fontmf);
    page += "<BODY bgcolor=#ffffff text=#000000>\r\n";
    page += notice;
    page += "</BODY></HTML>\r\n";
    const std::string path = MakeTempFilePath("Tempa.htm");
    WriteScratchFile(path, page);
    browser->ShowPageFile(path);
}

namespace {

// What the preview pages take of the job: conditions and wrapping, not the transfer encoding.
MimeJobSwitches PreviewSwitches(const CSendJob& job)
{
    MimeJobSwitches switches;
    switches.conditions = job.m_textCond != 0;
    switches.wrap = job.m_autoRet != 0;
    switches.wrapWidth = job.m_autoRetCnt;
    return switches;
}

} // namespace

// Writes the preview as page files and hands them to the web views. A text body and a mail file
// give one page; an HTML body gives a second one for its text part.
void MainWindowBody::ShowPreviewPages(const CSendJob& job, MergeContext& ctx, const std::string& body,
                                      const std::string& merged)
{
    // The pages are made for the same recipient as the texts, with the preview steps of a send.
    RecipientMergeHooks mergeHooks(job, ctx);
    // Declared after the merge hooks it is attached to, so it is destroyed before them.
    MimeBuildHooks hooks;
    mergeHooks.Attach(hooks);
    hooks.quiet = true;
    const MimeJobSwitches switches = PreviewSwitches(job);
    int ok = 1;
    const std::string face = m_window.State().m_settings.m_fontmf;
    const std::string prevPath = MakeTempFilePath("TempPrev.htm");
    // Stays empty except for an HTML body; ShowPreviewPagesInViews takes that as the order to
    // blank the second view.
    std::string textPage;
    switch (m_area->Kind()) {
    case kBodyText:
        WriteScratchFile(prevPath, BuildBodyPreviewPage(PrepareTextPartBody(body, 1, ok, switches, hooks, 0, false), face));
        break;
    case kBodyHtml: {
        // The carrier comes from the choice on screen and matters only for a mobile body; 0 stands
        // for an ordinary HTML mail.
        const int carrier = m_area->IsMobile() ? SelectedCarrier() : 0;
        std::string page = PrepareHtmlPartBody(body, true, ok, switches, hooks, false, carrier);
        if (switches.wrap)
            page = WrapHtmlBodyLines(page, 1, switches.wrapWidth);
        WriteScratchFile(prevPath, page);
        // The same source is prepared a second time with the HTML switch off. It starts from the
        // body again, not from the page, which may already have been wrapped.
        const std::string text = PrepareHtmlPartBody(body, false, ok, switches, hooks, false, carrier);
        // What a receiver of the text part reads.
        SetPlainText(m_window.GetControl(6079), text);
        textPage = MakeTempFilePath("TempText.htm");
        WriteScratchFile(textPage, BuildBodyPreviewPage(TextToDisplayHtml(text), face));
        break;
    }
    default:
        // A mail file was already merged into text by the caller, so that result is only turned
        // into a page.
        WriteScratchFile(prevPath, BuildBodyPreviewPage(TextToDisplayHtml(merged), face));
        break;
    }
    // Pages made before the window's first paint (the start project's list loaded) wait for the
    // views, which come right after it: the start does not wait for the web engine.
    m_previewPages = {prevPath, textPage};
    // Each preview replaces the remembered pair of paths, while a single callback waits. However
    // many previews come before the views, the last pair is the one shown.
    if (m_window.WebViewsMade())
        ShowPreviewPagesInViews();
    else if (!std::exchange(m_previewPagesWaiting, true))
        m_window.WhenWebViewsMade(this, [this] { ShowPreviewPagesInViews(); });
}

void MainWindowBody::ShowPreviewPagesInViews()
{
    // Takes the paths from the member instead of parameters, so a delayed call shows the newest
    // pages and not those current when it was registered.
    const auto& [prevPath, textPage] = m_previewPages;
    if (auto* browser = qobject_cast<MailWebView*>(m_window.WebView(kBodyPreviewBrowserId)))
        browser->ShowPageFile(prevPath);
    if (auto* browser = qobject_cast<MailWebView*>(m_window.WebView(kBodyTextPreviewBrowserId))) {
        // Without this the text of an earlier HTML body would stay in the view after a change to
        // another kind.
        if (textPage.empty())
            browser->setHtml(QString());
        else
            browser->ShowPageFile(textPage);
    }
}

MergeContext MainWindowBody::MakeMergeContext() const
{
    const MainState& state = m_window.State();
    MergeSettings settings;
    // The signature files live in the mail root, where the settings page writes them.
    settings.dataFolder = state.m_paths.m_mailRoot;
    settings.fontFace = state.m_settings.m_fontmf;
    // The stored mails a keyword inserts are read into a folder of the merge's own.
    settings.renderStoredMail = [files = std::make_shared<ViewAttachmentFolder>()](const std::string& path,
                                                                                   bool asHtml) {
        // The folder is held by a shared pointer inside the lambda, since a std::function must be
        // copyable. It lives as long as some copy of these settings does, so rendered files stay
        // available while the context is in use.
        return RenderStoredMailBody(path, asHtml, files->Path());
    };
    return MergeContext(std::move(settings));
}

void MainWindowBody::OnShowPreview()
{
    CSendJob job;
    const AddressListModel* used = nullptr;
    if (!GatherFirstRecipientJob(job, used))
        return;
    const int kind = m_area->Kind();
    // For HTML the source is taken from the editor. For a mail file the body argument goes unused,
    // because ShowJobPreview reads that kind from its path.
    ShowJobPreview(job, kind, kind == kBodyHtml ? m_area->HtmlBodySource() : job.m_body, m_area->CurrentPath());
}

// Fills the content of the preview dialog for a given job and runs the dialog. It works from its
// arguments and not from the editor, so the kind, body and path passed in must belong together.
void MainWindowBody::ShowJobPreview(CSendJob& job, int kind, const std::string& body, const std::string& bodyPath)
{
    MergeContext ctx = MakeMergeContext();
    RecipientMergeHooks mergeHooks(job, ctx);
    MimeBuildHooks hooks;
    mergeHooks.Attach(hooks);
    hooks.quiet = true;
    const MimeJobSwitches switches = PreviewSwitches(job);
    int ok = 1;
    PreviewContent content;
    const std::string page = MakeTempFilePath("TempPrev.htm");
    switch (kind) {
    case kBodyText:
        // A text body gets no page file, so content.pagePath stays empty for this kind.
        content.bodyText = PrepareTextPartBody(body, 0, ok, switches, hooks, 0, false);
        // This size is that of the job's body before merging, unlike the HTML case below, which
        // measures the prepared source.
        content.sizeText = Format("%d ﾊﾞｲﾄ"_sj, static_cast<int>(job.m_body.size()));
        break;
    case kBodyMailFile: {
        const std::string& path = bodyPath;
        // The mail is merged twice from its file, once as text and once as HTML for the page. The
        // size shown is that of the stored file.
        content.bodyText = ApplyConditionsAndMerge(path, nullptr, false, ok, job, ctx, 0);
        WriteScratchFile(page, ApplyConditionsAndMerge(path, nullptr, true, ok, job, ctx, 0));
        content.pagePath = page;
        const long long size = std::max<long long>(GetFileSize(path), 0);
        content.sizeText = Format("%d ﾊﾞｲﾄ(%s)"_sj, static_cast<int>(size), FormatByteSize(size).c_str());
        break;
    }
    default: {
        content.bodyText = PrepareHtmlPartBody(body, true, ok, switches, hooks, false, 0);
        // The carrier follows the recipient's address here, not the choice on screen, and applies
        // only to a job marked m_keitai. The source text above is prepared with carrier 0, so it
        // can differ from the page.
        const int carrier = job.m_keitai ? GetCarrierOfAddress(job.m_address) : 0;
        WriteScratchFile(page, PrepareHtmlPartBody(body, true, ok, switches, hooks, false, carrier));
        content.pagePath = page;
        const long long size = static_cast<long long>(content.bodyText.size());
        content.sizeText = Format("%d ﾊﾞｲﾄ(%s)"_sj, static_cast<int>(size), FormatByteSize(size).c_str());
        break;
    }
    }
    content.subject = MergeKeywords(2, 0, 0, job.m_subject, ok, job, ctx);
    content.sender = FormatSenderAddress(job);
    const std::string attachments = MergeKeywords(8, 0, 0, job.m_attf, ok, job, ctx);
    content.attachments = SplitSjisFields(attachments, '|', EmptyField::Skip);
    CPreview dialog(&m_window, job, kind, content, m_window.State().m_previewRect);
    // A runner that has been set takes the place of the modal loop, so the finished dialog can be
    // driven without waiting for a user.
    if (m_runPreview)
        m_runPreview(dialog);
    else
        dialog.exec();
}

int MainWindowBody::SelectedCarrier() const
{
    // The carrier choices 6169-6172: DoCoMo, au, SoftBank and any other.
    const int codes[] = {1, 2, 4, 8};
    // Only the first three buttons are asked, and the first one checked wins: 6170 checked gives
    // 2. The fourth choice, no choice and missing buttons all end in 8.
    for (int i = 0; i < 3; ++i)
        if (auto* choice = qobject_cast<QAbstractButton*>(m_window.GetControl(6169 + i)); choice && choice->isChecked())
            return codes[i];
    return codes[3];
}

} // namespace brl
