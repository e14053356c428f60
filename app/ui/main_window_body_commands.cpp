// The body commands of the main window around the editors.
#include "app/ui/main_window_body_commands.h"

#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_html_tools.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "compose/body_files.h"
#include "compose/keywords.h"
#include "compose/send_box_fill.h"
#include "compose/ui/add_file_dlg.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "compose/ui/tx_hist_dlg.h"
#include "controls/drop_routing.h"
#include "controls/menu_items.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/new_menu.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/signature_files.h"
#include "core/written_text.h"
#include "mail/merge_hooks.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/engine_environment.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/files_together.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTextCursor>

#include <cerrno>

namespace brl {

namespace {

// Paths inside the program are not in the encoding Qt reads here: fromStdString takes its bytes as
// UTF-8, so the path has to pass through ToSystemPath first. FromSys is the way back, and a path
// from a Qt dialog goes through it before it is stored, compared or shown by this class.
QString SysPath(const std::string& path)
{
    return QString::fromStdString(ToSystemPath(path));
}

std::string FromSys(const QString& path)
{
    return FromSystemPath(path.toStdString());
}

// Decides whether a control refuses a drop. A line edit or plain text edit is judged by its
// read-only flag alone, even when it is disabled; other widgets count as read-only when disabled.
// A null control gives false, so OnDropFile goes on to its switch for an id that has no control.
bool IsReadOnlyField(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return text->isReadOnly();
    return w && !w->isEnabled();
}

// Writes only into a line edit; a null control or a widget of another type is left alone without a
// message. QLineEdit::setText also clears the field's modified flag, so a caller that needs the
// change to count as an edit must set the flag afterwards.
void SetFieldText(QWidget* w, const std::string& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(ToQString(text));
}

// Half-width katakana (U+FF61-U+FF9F) in a face name keeps it off the font list.
bool HasHalfWidthKana(const QString& face)
{
    for (QChar c : face)
        if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)
            return true;
    return false;
}

} // namespace

// The window is the QObject parent and so deletes this object with itself. Every dialog and
// program start goes through a function held in m_dialogs, filled here with the real one;
// replacing an entry lets the commands run without a modal loop.
MainWindowBodyCommands::MainWindowBodyCommands(CMain& window) : QObject(&window), m_window(window)
{
    // BodyCommandsOf finds the object again by this exact name among the window's direct children,
    // so the two strings must stay equal.
    setObjectName(QStringLiteral("MainWindowBodyCommands"));
    m_dialogs.chooseFiles = [this](const std::string& title) {
        std::vector<std::string> chosen;
        // The filters name their pattern for the user and again for the dialog: the user sees the first.
        for (const QString& f : QFileDialog::getOpenFileNames(&m_window, ToQString(title), QString(),
                                                              QStringLiteral("all files(*.*) (*)"), nullptr,
                                                              QFileDialog::HideNameFilterDetails))
            chosen.push_back(FromSys(f));
        return chosen;
    };
    // Returns an empty string when the user cancels, and the callers take that as "do nothing".
    m_dialogs.chooseFile = [this](const std::string& title, const std::string& filter, const std::string& folder) {
        const QString chosen =
            QFileDialog::getOpenFileName(&m_window, ToQString(title), SysPath(folder), ToQString(filter), nullptr,
                                         QFileDialog::HideNameFilterDetails);
        return chosen.isEmpty() ? std::string() : FromSys(chosen);
    };
    m_dialogs.runAttachments = [](CAddFile& dialog) { dialog.DoModal(); };
    m_dialogs.runBodyList = [](CTxHist& dialog) { dialog.exec(); };
    m_dialogs.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
        QStringList args;
        for (const std::string& a : arguments)
            args.push_back(SysPath(a));
        // The process object may go out of scope at the end of the function because startDetached
        // leaves the program running on its own. The result only says whether the program could be
        // started, not how it ended.
        QProcess editor;
        editor.setProgram(SysPath(program));
        editor.setArguments(args);
        editor.setProcessEnvironment(ProcessEnvironmentForOtherPrograms());
        return editor.startDetached();
    };
    m_dialogs.shiftHeld = [] { return (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0; };
}

// An empty shiftHeld hook counts as a key that is not held, so the commands then take their plain
// path.
bool MainWindowBodyCommands::ShiftHeld() const
{
    return m_dialogs.shiftHeld && m_dialogs.shiftHeld();
}

QString MainWindowBodyCommands::SearchText() const
{
    auto* field = qobject_cast<QLineEdit*>(m_window.GetControl(kSearchFieldId));
    return field ? field->text() : QString();
}

// ---- search ---------------------------------------------------------------------------------

bool MainWindowBodyCommands::FindInBodyView()
{
    // Searches the views that are web pages and returns true when one of them was the target.
    // False means that nothing was searched here: another view or tab is in front, the search
    // field is empty, or the page shown is plain text, which FindNextInBody handles through its
    // cursor.
    MainWindowBody* body = m_window.Body();
    if (!body || m_window.State().m_viewMode != 10 || m_window.Layout().MainTab() != kTabBody)
        return false;
    const QString text = SearchText();
    if (text.isEmpty())
        return false;
    BodyArea& area = body->Area();
    // The page number alone says little, since page 1 is the preview of a text body but the source
    // of an HTML body. BodyViewOfPage therefore needs the kind as well.
    const int page = m_window.Layout().BodyTabPage();
    const int kind = area.Kind();
    const BodyView view = BodyViewOfPage(kind, page);
    if (view == BodyView::PreviewPage) {
        // True is returned even while the browser does not exist yet, because the preview page is
        // still the one the search was meant for.
        if (auto* browser = qobject_cast<WebView*>(m_window.WebView(kBodyPreviewBrowserId)))
            browser->FindInPage(text);
        return true;
    }
    if (view != BodyView::Editor)
        return false;
    if (kind == kBodyMailFile) {
        area.MailPreview()->FindInPage(text);
        return true;
    }
    // Only the page editing of an HTML body is a web view. Its source page, and the editor of a
    // text body, fall through to false.
    if (kind == kBodyHtml && page == kBodyPageHtml) {
        area.HtmlEditor()->FindInPage(text);
        return true;
    }
    return false;
}

// Finds the next match in a plain text field and selects it. The position reached lives in
// m_search between calls, so repeated calls walk through the text; m_lastSearch tells when that
// position belongs to another search string.
void MainWindowBodyCommands::FindNextInBody()
{
    MainWindowBody* body = m_window.Body();
    if (!body || m_window.State().m_viewMode != 10)
        return;
    const QString search = SearchText();
    if (search.isEmpty()) {
        ShowMessage("検索文字列を指定してください"_sj, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const BodyView view = body->CurrentView();
    // Stays null for the preview browser, which has no text cursor, and the search then ends
    // without a message.
    QPlainTextEdit* field = nullptr;
    if (view == BodyView::PreviewText)
        field = qobject_cast<QPlainTextEdit*>(m_window.GetControl(6079));
    else if (view == BodyView::Editor)
        field = body->Area().TextEditor();
    if (!field)
        return;
    // A new search string starts from a fresh state. Without the reset it would go on from the
    // place where the former string was found.
    if (search != m_lastSearch) {
        m_lastSearch = search;
        m_search = BodySearchState();
    }
    // The text is taken from the field again on each call, so edits made between two searches are
    // seen, and the offsets returned below fit exactly this text.
    const std::string text = FromQString(field->toPlainText());
    std::size_t start = 0, length = 0;
    switch (FindNextInText(text, FromQString(search), m_search, start, length)) {
    case BodySearch::BadPattern:
        ShowMessage("検索文字列に誤りがあります"_sj, MB_OK | MB_ICONINFORMATION);
        return;
    case BodySearch::NotFound:
        ShowMessage("検索できませんでした"_sj, MB_OK | MB_ICONINFORMATION);
        return;
    case BodySearch::Found:
        break;
    }
    // Byte offsets of the CP932 text become character positions of the field.
    const int from = static_cast<int>(ToQString(std::string_view(text).substr(0, start)).size());
    const int count = static_cast<int>(ToQString(std::string_view(text).substr(start, length)).size());
    QTextCursor cursor = field->textCursor();
    // The first call sets the anchor at the start of the match and the second moves only the
    // caret, which leaves the match selected.
    cursor.setPosition(from);
    cursor.setPosition(from + count, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    field->ensureCursorVisible();
    field->setFocus();
}

// ---- checks ---------------------------------------------------------------------------------

unsigned MainWindowBodyCommands::CheckCurrentBody()
{
    // Merges each part of the mail as a send would and collects what goes wrong as bits in the
    // context, which are returned for the caller to put into words. Nothing is shown here. Zero is
    // also the answer when the window has no body area.
    MainWindowBody* body = m_window.Body();
    if (!body)
        return 0;
    BodyArea& area = body->Area();
    MainState& state = m_window.State();
    CSendJob job;
    body->GatherJob(job, false);
    // The merge of this check runs in a context of its own: a running send's mask stays.
    MergeContext ctx = body->MakeMergeContext();
    // A recipient is merged in only when both the address list and the send box are idle, since a
    // list that is still loading has incomplete rows. Otherwise the check goes on with the job as
    // gathered, without a recipient's values.
    if (AddressListModel* list = m_window.Lists().CurrentAddressList();
        list && list->LoadState.load() == kLoadIdle && state.m_sendBox.LoadState.load() == kLoadIdle) {
        RecipientListChoice choice;
        choice.sendBoxRemembered = m_window.Layout().SendBoxActive();
        LoadRecipientIntoJob(job, -1, *list, state.m_sendBox, false, m_window.Layout().MainTab(), choice);
    }
    int ok = 1;
    // The text comes from a different place for each kind: HTML from its source, text from the
    // gathered job. A stored mail passes a null text, so the merge has only the path to go by.
    const bool html = area.Kind() == kBodyHtml;
    const std::string bodyText = html ? area.HtmlBodySource() : job.m_body;
    const std::string* text = area.Kind() == kBodyMailFile ? nullptr : &bodyText;
    const std::string merged = ApplyConditionsAndMerge(area.CurrentPath(), text, html, ok, job, ctx, 0);
    // A body of nothing but spaces, tabs and line ends counts as empty. The test is made on the
    // merged text, so a body whose keywords or conditions leave nothing behind is reported too.
    if (merged.find_first_not_of(" \t\r\n") == std::string::npos)
        ctx.AddCheckBits(kCheckEmptyBody);
    else if (text)
        MergeKeywords(1, kMergePreviewPage, 0, *text, ok, job, ctx);
    if (job.m_subject.empty())
        ctx.AddCheckBits(kCheckEmptySubject);
    else
        MergeKeywords(2, kMergePreviewPage, 0, job.m_subject, ok, job, ctx);
    // An empty To line is passed over without a bit, unlike an empty body or subject.
    if (!job.m_toLine.empty())
        MergeKeywords(4, 0, 0, job.m_toLine, ok, job, ctx);
    // The merged field is split, not the raw one, because a path may hold keywords and exists only
    // once they are filled in. A folder counts as missing, as it cannot be attached.
    const std::string attachments = MergeKeywords(8, 0, 0, job.m_attf, ok, job, ctx);
    for (const std::string& path : SplitAttachmentField(attachments))
        if (!FileExists(path) || IsDirectory(path))
            ctx.AddCheckBits(kCheckMissingAttachment);
    return ctx.CheckBits();
}

// The body mode is switched to the page that is already selected before the check gathers
// anything, so that an edited HTML page has gone into the source that CheckCurrentBody reads.
void MainWindowBodyCommands::OnBodyCheck()
{
    if (MainWindowBody* body = m_window.Body())
        body->SwitchBodyEditMode(m_window.Layout().BodyTabPage());
    ShowMessage(FormatBodyCheckMessages(CheckCurrentBody()), MB_OK | MB_ICONQUESTION);
}

// ---- attachments ----------------------------------------------------------------------------

void MainWindowBodyCommands::OnAttachmentDialog()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    QLineEdit* field = body->Area().AttachmentField();
    // Kept as typed, keywords included, to be compared with the merged text below.
    const std::string current = FromQString(field->text());
    CSendJob job;
    body->GatherJob(job, true);
    MergeContext ctx = body->MakeMergeContext();
    if (AddressListModel* list = m_window.Lists().CurrentAddressList(); list && list->LoadState.load() == kLoadIdle) {
        RecipientListChoice choice;
        LoadRecipientIntoJob(job, -1, *list, m_window.State().m_sendBox, false, m_window.Layout().MainTab(), choice);
    }
    int ok = 1;
    // The dialog works on real paths, so keywords in the field are replaced by a recipient's
    // values first, if the list is idle. When the merge fails there is no usable list of paths and
    // the dialog is not opened.
    const std::string merged = MergeKeywords(8, 0, 0, current, ok, job, ctx);
    if (!ok) {
        ShowMessage("添付ファイルの指定に誤りがあります"_sj, MB_OK | MB_ICONWARNING);
        return;
    }
    CAddFile dialog(&m_window);
    dialog.m_attachments = merged;
    // A merged text that differs from the field holds one recipient's values. Writing it back
    // would replace the keywords for all recipients, so the dialog is then for viewing only: a
    // field with a keyword in a path opens read-only, one with plain paths can be edited.
    dialog.m_readOnly = field->isReadOnly() || merged != current ? 1 : 0;
    dialog.m_chooseFiles = [this] { return m_dialogs.chooseFiles("メールへの添付ファイルの選択"_sj); };
    m_dialogs.runAttachments(dialog);
    if (dialog.result() != QDialog::Accepted || dialog.m_readOnly)
        return;
    field->setText(ToQString(dialog.m_attachments));
    // setText clears the modified flag, so it is set again for the new attachments to count as an
    // edit. OnAddAttachment and the drop on this field do the same.
    field->setModified(true);
}

// Adds to the raw field text without merging it, so keywords already there are kept. This is the
// difference from OnAttachmentDialog, which cannot write to such a field.
void MainWindowBodyCommands::OnAddAttachment()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    QLineEdit* field = body->Area().AttachmentField();
    if (field->isReadOnly())
        return;
    const std::vector<std::string> files = m_dialogs.chooseFiles("メールへの添付ファイルの選択"_sj);
    if (files.empty())
        return;
    std::string text = FromQString(field->text());
    // The result of one step is the input of the next, so the files are added in the order in
    // which the dialog returned them.
    for (const std::string& file : files)
        text = AppendAttachmentPath(text, file);
    field->setText(ToQString(text));
    field->setModified(true);
}

// ---- body sources ---------------------------------------------------------------------------

void MainWindowBodyCommands::OnLoadBodyFile()
{
    // Has two uses. With Shift held it only records the file named in the body's combo box as the
    // one the project opens with; otherwise it lets the user choose a file and opens it in place
    // of the current body.
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    BodyArea& area = body->Area();
    CProject* project = m_window.Lists().CurrentProjectLive();
    if (ShiftHeld()) {
        if (!project)
            return;
        const std::string chosen = area.ComboText();
        // m_prjText is the body the project opens with, while m_text, set at the end, is the body
        // in use now. An empty combo text is accepted here and clears the setting, which the
        // message then says.
        project->m_prjText = chosen;
        SetFieldText(m_window.GetControl(6078), chosen);
        ShowMessage(chosen.empty() ? "プロジェクトの本文ファイルの設定を解除しました"_sj
                                   : "プロジェクトの本文ファイルに設定しました"_sj,
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The question comes before the file dialog, so a user who wants to keep the changes is not
    // asked for a file first. Nothing is dropped yet: cancelling the dialog leaves the body as it
    // was.
    if (area.IsBodyModified()
        && ShowMessage("現在の内容を破棄し、読み込みしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    body->ClosePalettes(false);
    const std::string path = m_dialogs.chooseFile(
        "メール本文ファイルを選択してください"_sj,
        "すべてのﾒｰﾙﾌｧｲﾙ(*.txt;*.htm;*.html;*.eml) (*.txt *.htm *.html *.eml);;ﾃｷｽﾄﾌｧｲﾙ(*.txt) (*.txt);;"
        "HTMLﾒｰﾙﾌｧｲﾙ(*.htm) (*.htm);;外部ﾒｰﾙﾌｧｲﾙ(*.eml) (*.eml);;すべてのﾌｧｲﾙ(*.*) (*)"_sj,
        m_lastLoadFolder);
    if (path.empty())
        return;
    // Remembered even if the file is refused just below, so the next dialog opens in the folder
    // the user last looked in.
    m_lastLoadFolder = GetFolderFromPath(path);
    // An empty string means that the file can be opened as a body; otherwise it is the message for
    // the user. The check has to come before OpenBodyFile, while the present body is still in the
    // editor.
    if (const std::string error = CheckBodyFileText(path); !error.empty()) {
        ShowMessage(error, MB_OK | MB_ICONSTOP);
        return;
    }
    area.OpenBodyFile(path);
    if (project)
        project->m_text = path;
}

void MainWindowBodyCommands::OnChooseProjectBodyFile()
{
    const std::string path = m_dialogs.chooseFile(
        "メール本文ファイルを選択してください"_sj,
        "ﾒｰﾙ本文ﾌｧｲﾙ(*.txt;*.htm;*.html;*.eml) (*.txt *.htm *.html *.eml);;すべてのﾌｧｲﾙ(*.*) (*)"_sj, std::string());
    if (!path.empty())
        SetProjectBodyFile(path, 1);
}

void MainWindowBodyCommands::ChooseSignatureFile()
{
    const std::string path = m_dialogs.chooseFile("署名ファイルを選択してください"_sj,
                                                  "ﾃｷｽﾄﾌｧｲﾙ(*.txt) (*.txt);;すべてのﾌｧｲﾙ(*.*) (*)"_sj,
                                                  m_lastSignatureFolder);
    if (path.empty())
        return;
    m_lastSignatureFolder = GetFolderFromPath(path);
    SetFieldText(m_window.GetControl(6524), path);
}

// Sets the body the project opens with and, only when ask is 1, offers to open it right away. The
// setting is made before the question, so it stays whether the user declines, the file is refused
// or the present body is kept.
void MainWindowBodyCommands::SetProjectBodyFile(const std::string& path, int ask)
{
    CProject* project = m_window.Lists().CurrentProjectLive();
    MainWindowBody* body = m_window.Body();
    if (!project || !body)
        return;
    // The body the project opens with: what field 6078 shows.
    project->m_prjText = path;
    SetFieldText(m_window.GetControl(6078), path);
    if (ask != 1
        || ShowMessage(Format("%s\nプロジェクトの本文ファイルを設定しました\n\n\nこのファイルを開きますか?"_sj, path.c_str()),
                       MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (const std::string error = CheckBodyFileText(path); !error.empty()) {
        ShowMessage(error, MB_OK | MB_ICONSTOP);
        return;
    }
    if (body->IsBodyModified()
        && ShowMessage("現在の内容を破棄し、読み込みしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    body->Area().OpenBodyFile(path);
    project->m_text = path;
}

// With Shift held the user picks the editor program, and nothing is started. Otherwise the current
// body file is handed to the editor; changes made there come back through CheckBodyFileChanged
// when the text editor next gets the focus.
void MainWindowBodyCommands::OpenExternalEditor()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    MainState& state = m_window.State();
    if (ShiftHeld()) {
        const std::string program =
            m_dialogs.chooseFile("外部エディターの選択"_sj, "all files(*.*) (*)", GetFolderFromPath(state.m_settings.m_editor));
        if (!program.empty()) {
            state.m_settings.m_editor = program;
            body->UpdateEditorButton();
        }
        return;
    }
    BodyArea& area = body->Area();
    std::string path = area.ComboText();
    // A body that has no file yet gets an empty one, since the editor needs a path. The file
    // becomes the project's current body and is opened here as well, so that both programs work on
    // the same file.
    if (path.empty()) {
        path = NewExternalBodyPath(state.m_paths.m_dataFolder);
        CreateDirectories(GetFolderFromPath(path));
        if (!WriteFileAtomic(path, "")) {
            // errno is read at once: Format and the other calls that build the message could
            // change it before SaveFailureText turns it into a reason.
            const int error = errno;
            ShowMessage(SaveFailureText(Format("%s\n本文ファイルを作成できませんでした"_sj, path.c_str()), path, error),
                        MB_OK | MB_ICONSTOP);
            return;
        }
        if (CProject* project = m_window.Lists().CurrentProjectLive())
            project->m_text = path;
        area.OpenBodyFile(path);
    }
    const std::string& editor = state.m_settings.m_editor;
    // The desktop's opener (the default editor) ends at once and says in its exit status
    // whether a program took the body: the desktop opener hears it and tells the user.
    if (editor.empty() || GetFileNameFromPath(editor) == "xdg-open") {
        OpenUrlWithDesktop(QUrl::fromLocalFile(SysPath(path)));
        return;
    }
    // The body path goes to the editor as one argument of its own; no shell sees it.
    if (!m_dialogs.startProgram(editor, {path}))
        ShowMessage(Format("%s\n外部エディターを起動できませんでした"_sj, editor.c_str()), MB_OK | MB_ICONSTOP);
}

// Turns a stored mail into a body under the data folder's "Text" and opens it. A mail with an HTML
// part is copied whole; from any other mail the text, a control file and the attachments are
// written. Both ways report through one failure record, and the body in the editor is replaced
// only after the writing succeeded.
void MainWindowBodyCommands::ImportMailAsBody()
{
    MainWindowBody* body = m_window.Body();
    MainWindowMailLists* mailLists = m_window.MailLists();
    if (!body || !mailLists)
        return;
    CColorList* view = mailLists->MailList(kMailStoreListId);
    if (!view)
        return;
    std::string mail;
    // The first selected row that names an existing file is used. Further selected rows are
    // ignored, and without such a row the command ends without a message.
    for (int row : view->SelectedRows()) {
        const std::string path = mailLists->GetListItemText(kMailStoreListId, row);
        if (!path.empty() && FileExists(path) && !IsDirectory(path)) {
            mail = path;
            break;
        }
    }
    if (mail.empty())
        return;
    // The mail is read before the user is asked to give up the current body, so an unreadable mail
    // does not lead to that question.
    StoredMailInfo info;
    if (!body->ParseStoredMail(mail, info)) {
        ShowMessage(Format("%s\nメールを読み込めませんでした"_sj, mail.c_str()), MB_OK | MB_ICONSTOP);
        return;
    }
    BodyArea& area = body->Area();
    if (area.IsBodyModified()
        && ShowMessage("現在の内容を破棄し、読み込みしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const std::string& dataFolder = m_window.State().m_paths.m_dataFolder;
    const std::string folder = JoinPath(dataFolder, "Text");
    CreateDirectories(folder);
    const std::string target = ImportedBodyPath(folder, info.subject, info.hasHtmlPart);
    std::string attachments = info.attachments;
    // Stays empty as long as nothing fails; the test of failure.path after both branches relies on
    // this.
    FileFailure failure;
    if (info.hasHtmlPart) {
        if (!CopyFile(mail, target))
            NoteFileFailure(&failure, target);
    } else {
        // The mail's files were read into the run's folder, which the end of the run and the
        // next start clear: the body keeps copies of its own.
        std::string copies;
        // On success, attachments is what the control file, the clean-up and the field below go
        // by. The import stops here on failure, before the text or the control file is touched.
        if (!CopyRunFilesForBody(target, dataFolder, attachments, copies, &failure)) {
            ShowMessage(SaveFailureText(Format("%s\n添付ファイルを本文用のフォルダにコピーできなかったため、"
                                               "インポートを中止しました。"_sj,
                                               GetBodyFilesFolder(target, dataFolder).c_str()),
                                        failure),
                        MB_OK | MB_ICONSTOP);
            return;
        }
        // The window's current settings are the base for the new body's control file. The subject,
        // attachments and JIS-form marks are then replaced, because those of the present body do
        // not belong to the imported text.
        CSendJob job;
        body->GatherJob(job, true);
        job.m_subject = info.subject;
        job.m_subjectJisForms = 0;
        job.m_subjectJisFormsEach.clear();
        job.m_jisForms = 0;   // the text is written as Shift-JIS
        job.m_jisFormsEach.clear();
        job.m_attf = attachments;
        const std::string control = GetBodyControlPath(target, dataFolder);
        // The former control file is read before it is replaced, since it is the only record here
        // of which attachments an earlier body at this path used. SettleBodyFiles needs that list
        // next to the new one.
        CSendJob former;
        ReadBodyControlFile(control, former);
        // The text, the control file and the copies it names take effect together: a kill
        // leaves the body before the import or the imported one, never a mix.
        const bool written = ReplaceFilesTogether(
            BodyJournalFolder(dataFolder), {{control, FormatBodyControlFile(job)}, {target, info.text}}, &failure);
        // Noted only after the files were really replaced, so that no encoding is recorded for a
        // text that never reached the disk.
        if (written)
            NoteTextFileWritten(target, info.text, TextEncoding::Cp932);
        // Runs after a success and after a failure alike, and is told by written which it was:
        // either the new copies or the former ones are no longer named by a control file.
        SettleBodyFiles(target, dataFolder, copies, written, former.m_attf, attachments);
    }
    if (!failure.path.empty()) {
        ShowMessage(SaveFailureText(Format("%s\n本文の保存に失敗しました。"_sj, target.c_str()), failure), MB_OK | MB_ICONSTOP);
        return;
    }
    area.OpenBodyFile(target);
    if (CProject* project = m_window.Lists().CurrentProjectLive())
        project->m_text = target;
    // Set after the body is opened, so the fields end with the values of the mail. This matters
    // for a mail that was copied whole, as no control file was written for it in this run.
    area.AttachmentField()->setText(ToQString(attachments));
    area.SubjectField()->setText(ToQString(info.subject));
    ShowMessage(Format("%s でインポートしました"_sj, target.c_str()), MB_OK | MB_ICONINFORMATION);
}

// One entry for all drops, told apart by the control's id. Each case applies the rules of its
// field: most want an existing file, 9153 wants a folder, and an id that is not listed ignores the
// drop. Read-only and disabled controls are turned away first.
void MainWindowBodyCommands::OnDropFile(int controlId, const std::string& path)
{
    MainWindowBody* body = m_window.Body();
    QWidget* control = m_window.GetControl(controlId);
    if (!body || IsReadOnlyField(control))
        return;
    BodyArea& area = body->Area();
    const bool exists = FileExists(path) && !IsDirectory(path);
    // Speaks only when the path is a folder. A path that does not exist is dropped without a
    // message.
    auto refuseFolder = [&] {
        if (IsDirectory(path))
            ShowMessage(Format("%s\nフォルダは指定できません"_sj, path.c_str()), MB_OK | MB_ICONWARNING);
    };
    switch (controlId) {
    case kBodyEditorId: {
        // In view mode 10 the drop is taken only while a text body is shown; a dropped file does
        // not replace an HTML or stored-mail body there.
        if (m_window.State().m_viewMode == 10 && area.Kind() != kBodyText)
            return;
        if (const std::string error = CheckBodyFileText(path); !error.empty()) {
            ShowMessage(error, MB_OK | MB_ICONSTOP);
            return;
        }
        if (area.IsBodyModified()
            && ShowMessage("内容が更新されています。現在の内容を破棄しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return;
        area.OpenBodyFile(path);
        if (CProject* project = m_window.Lists().CurrentProjectLive())
            project->m_text = path;
        return;
    }
    case kAttachmentFieldId: {
        if (!exists) {
            refuseFolder();
            return;
        }
        QLineEdit* field = area.AttachmentField();
        field->setText(ToQString(AppendAttachmentPath(FromQString(field->text()), path)));
        field->setModified(true);
        return;
    }
    case 6078:
        if (exists)
            SetProjectBodyFile(path, 1);
        else
            refuseFolder();
        return;
    case 9162:
    case 6524:
    case 9005:
        if (exists)
            SetFieldText(control, path);
        else
            refuseFolder();
        return;
    // The one field for a folder: a dropped file is ignored here without a message.
    case 9153:
        if (IsDirectory(path))
            SetFieldText(control, path);
        return;
    case 6003:
    case 6046: {
        CProject* project = m_window.Lists().CurrentProjectLive();
        MainWindowListEdit* edit = m_window.Lists().ListEdit();
        if (!exists) {
            refuseFolder();
            return;
        }
        // Nothing is bound for a project with m_ftpDir set, nor when no project or list editor is
        // there.
        if (!project || !edit || project->m_ftpDir)
            return;
        // Unsaved edits of the shown list are not dropped without the user's word.
        if (!edit->ConfirmDiscardListChanges(true))
            return;
        edit->Rebind(path);
        return;
    }
    default:
        return;
    }
}

// Runs each time the text editor gets the focus, and offers to load the body again if another
// program has written its file since. Most calls end at one of the first two tests without reading
// the file.
void MainWindowBodyCommands::CheckBodyFileChanged()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    BodyArea& area = body->Area();
    const std::string path = area.CurrentPath();
    // A write time of -1 means that there is no time to compare with. Stored mails are left out,
    // as they are not edited as text.
    if (area.BodyWriteTime() == -1 || path.empty() || area.Kind() == kBodyMailFile || area.MailFileFlag())
        return;
    const std::int64_t now = GetModifiedTimeNs(path);
    // Only a newer time counts as a change. With a kept time of 1000 and a file time of 1500, 1500
    // is stored and the question asked; the next focus compares 1500 with 1500 and returns. An
    // older file time is not taken as a change.
    if (now <= area.BodyWriteTime())
        return;
    // The change is offered once: the new time is kept whatever the answer.
    area.SetBodyWriteTime(now);
    if (ShowMessage(Format("%s\n\nこのファイルは更新されています。再読み込みしますか？"_sj, path.c_str()), MB_OKCANCEL) != IDOK)
        return;
    // A second question, asked only when the editor holds unsaved edits, because loading the file
    // again would lose them.
    if (area.TextEditor()->GetModify()
        && ShowMessage(Format("%s\n\n修正が無効になりますが、再読み込みしますか？"_sj, path.c_str()), MB_OKCANCEL) != IDOK)
        return;
    if (const std::string error = CheckBodyFileText(path); !error.empty()) {
        ShowMessage(error, MB_OK | MB_ICONSTOP);
        return;
    }
    std::string content;
    // The whole file is read before the editor is touched, so a failed read leaves the shown text
    // as it is.
    if (!ReadWholeFile(path, content)) {
        ShowMessage(Format("%s\nファイルを読み込めません"_sj, path.c_str()), MB_OK | MB_ICONSTOP);
        return;
    }
    area.ReloadBodyText(path, std::move(content));
}

// The counterpart of CheckBodyFileChanged for the address lists. It too stores the new time before
// asking, so one change is offered once.
void MainWindowBodyCommands::CheckListFileChanged(int listId)
{
    MainState& state = m_window.State();
    // The list controls have consecutive ids, so the distance from kFirstSlotId is the index into
    // the slot lists. The range test turns away ids of other controls before the index is used.
    const int slot = listId - kFirstSlotId;
    if (slot < 0 || slot >= kListSlotCount)
        return;
    AddressListModel& list = state.m_slotLists[static_cast<std::size_t>(slot)];
    // Only an idle list read from a CSV file with a known time is compared. The project index is
    // tested against both bounds because it selects the project whose m_file is looked at.
    if (!list.IsCsvList || list.ListFileTime == -1 || list.LoadState.load() != kLoadIdle || list.ProjectIndex < 0
        || list.ProjectIndex >= kProjectCount)
        return;
    const std::string path = state.m_projects.m_projects[static_cast<std::size_t>(list.ProjectIndex)].m_file;
    const std::int64_t now = GetModifiedTimeNs(path);
    if (path.empty() || now <= list.ListFileTime)
        return;
    list.ListFileTime = now;
    if (ShowMessage(Format("%s\n\nこのファイルは更新されています。再読み込みしますか？"_sj, path.c_str()), MB_OKCANCEL) != IDOK)
        return;
    if (&list == m_window.Lists().CurrentAddressList())
        if (MainWindowListEdit* edit = m_window.Lists().ListEdit())
            edit->OnReloadList();
}

// chosenPath is written only when the user accepts. After a cancel the caller's string is
// unchanged and false is returned.
bool MainWindowBodyCommands::RunBodyListDialog(std::string& chosenPath)
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return false;
    CTxHist dialog(&m_window, body->Area().HistoryEntries(), m_window.State().m_paths.m_dataFolder);
    // The dialog calls this for the text of a stored mail; a mail that cannot be parsed gives an
    // empty string.
    dialog.m_readMailText = [](const std::string& path) {
        // Only the text is shown: the mail's files go with the reading.
        ViewAttachmentFolder files;
        StoredMailRequest request;
        request.flags = kParseRawText;
        request.mailPath = path;
        request.attachmentFolder = files.Path();
        CMailEntry entry;
        std::string text;
        return ParseStoredMail(request, entry, text) ? text : std::string();
    };
    m_dialogs.runBodyList(dialog);
    if (dialog.result() != QDialog::Accepted)
        return false;
    chosenPath = dialog.m_chosenPath;
    return true;
}

// ---- menus and signatures -------------------------------------------------------------------

std::vector<BodyMenuItem> MainWindowBodyCommands::NewBodyMenuItems()
{
    // An empty result stands for "no menu": while the body has unsaved changes, no new body is
    // offered. TrackMenu then shows nothing, and HtmlEditorMenuItems leaves out its last group.
    MainWindowBody* body = m_window.Body();
    if (!body || body->IsBodyModified())
        return {};
    return {{kCmdNewTextBody, "テキストメールの新規作成\tCtrl+N"_sj},
            {kCmdNewHtmlBody, "HTMLメールの新規作成\tCtrl+H"_sj},
            {kCmdNewMobileBody, "携帯メールの新規作成"_sj}};
}

std::vector<BodyMenuItem> MainWindowBodyCommands::HtmlEditorMenuItems()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return {};
    // The entries depend on what the editor can do at this moment, so the list is built again for
    // each menu. An item with command 0 is a separator.
    CHtmlEditCtrl2* html = body->Area().HtmlEditor();
    std::vector<BodyMenuItem> items;
    if (html->CanUndo()) {
        items.push_back({kCmdEditUndo, "元に戻す\tCtrl+&Z"_sj});
        items.push_back({});
    }
    const bool canCopy = html->CanCopy();
    if (canCopy) {
        items.push_back({kCmdEditCut, "切り取り\tCtrl+&X"_sj});
        items.push_back({kCmdEditCopy, "コピー\tCtrl+&C"_sj});
    }
    if (html->CanPaste())
        items.push_back({kCmdEditPaste, "貼り付け\tCtrl+&V"_sj});
    if (canCopy)
        items.push_back({kCmdEditClear, "削除\tDel"_sj});
    // Adds the line before the signatures only if the last item is not one already. With nothing
    // but Undo possible the list is Undo, separator, and the signatures follow directly; with Copy
    // possible it ends in Delete and gets its separator here.
    if (!items.empty() && items.back().command != 0)
        items.push_back({});
    items.push_back({kCmdSignature1, "署名１の貼り付け\tCtrl+J"_sj});
    items.push_back({kCmdSignature2, "署名２の貼り付け\tCtrl+K"_sj});
    items.push_back({kCmdSignature3, "署名３の貼り付け\tCtrl+L"_sj});
    const std::vector<BodyMenuItem> newItems = NewBodyMenuItems();
    if (!newItems.empty()) {
        items.push_back({});
        items.insert(items.end(), newItems.begin(), newItems.end());
    }
    return items;
}

namespace {

// Shows the items and returns the chosen command. 0 means that there was nothing to show or
// nothing was chosen, so the callers need one test only. TPM_RETURNCMD makes the menu hand the
// command back rather than send it.
int TrackMenu(const std::vector<BodyMenuItem>& items, const QPoint& globalPos)
{
    if (items.empty())
        return 0;
    CNewMenu menu;
    menu.CreatePopupMenu();
    for (const BodyMenuItem& item : items)
        menu.AppendIconItem(item.command ? MF_STRING : MF_SEPARATOR, static_cast<std::uintptr_t>(item.command), item.text);
    menu.LoadToolBarIcons(128);
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPos);
    menu.DestroyMenu();
    return command;
}

} // namespace

void MainWindowBodyCommands::ShowHtmlEditorContextMenu(const QPoint& globalPos)
{
    if (const int command = TrackMenu(HtmlEditorMenuItems(), globalPos))
        RunMenuCommand(command);
}

void MainWindowBodyCommands::ShowNewBodyMenu(const QPoint& globalPos)
{
    if (const int command = TrackMenu(NewBodyMenuItems(), globalPos))
        RunMenuCommand(command);
}

// Carries out a command chosen in either menu. Undo, cut, paste and delete mark the HTML as
// changed, because the edit happens inside the web view; copy changes nothing and sets no mark.
// The commands for a new body go through the router, so they run the same handler as from
// elsewhere.
void MainWindowBodyCommands::RunMenuCommand(int command)
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    BodyArea& area = body->Area();
    CHtmlEditCtrl2* html = area.HtmlEditor();
    switch (command) {
    case kCmdEditUndo:
        html->Undo();
        area.SetHtmlChanged(true);
        break;
    case kCmdEditCut:
        html->Cut();
        area.SetHtmlChanged(true);
        break;
    case kCmdEditCopy:
        html->Copy();
        break;
    case kCmdEditPaste:
        html->Paste();
        area.SetHtmlChanged(true);
        break;
    case kCmdEditClear:
        html->Delete();
        area.SetHtmlChanged(true);
        break;
    case kCmdSignature1:
    case kCmdSignature2:
    case kCmdSignature3:
        // Relies on the three signature commands having consecutive values: the first gives 0 + 1
        // = 1, the third 2 + 1 = 3.
        InsertSignature(command - kCmdSignature1 + 1);
        break;
    case kCmdNewTextBody:
    case kCmdNewHtmlBody:
    case kCmdNewMobileBody:
        m_window.Router().DispatchCommand(command);
        break;
    default:
        break;
    }
}

// Inserts signature 1, 2 or 3 at the caret; other numbers are ignored. On the page of an HTML body
// the HTML editor does it, and the body counts as changed only if it says that something was
// inserted. In all other cases the text goes into the text editor, unless that is read-only.
void MainWindowBodyCommands::InsertSignature(int number)
{
    MainWindowBody* body = m_window.Body();
    if (!body || number < 1 || number > 3)
        return;
    BodyArea& area = body->Area();
    if (area.Kind() == kBodyHtml && area.IsHtmlPageMode()) {
        if (area.HtmlEditor()->InsertSignature(number))
            area.SetHtmlChanged(true);
        return;
    }
    CEditEdit* editor = area.TextEditor();
    if (editor->isReadOnly())
        return;
    CSignatureSet signs;
    // Read from the mail folder on every call, so a signature edited in the meantime is used
    // without a restart.
    ReadWriteSignatures(0, signs, m_window.State().m_paths.m_mailRoot);
    const std::string& text = signs.m_signs[static_cast<std::size_t>(number - 1)].m_text;
    if (text.empty())
        return;
    QString plain = ToQString(text);
    // A CRLF from the signature file becomes the single newline that the editor's text uses, so it
    // makes one line break.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // At the caret, straight into the editor: whatever the user has on the clipboard stays.
    editor->textCursor().insertText(plain);
    editor->setFocus();
}

// ---- the HTML font list ---------------------------------------------------------------------

void MainWindowBodyCommands::FillFontCombo()
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kHtmlFontListId));
    if (!combo)
        return;
    // Clearing and filling moves the combo's current index. Its signals are held back so that this
    // does not look like the user choosing a font.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        // A leading @ marks the variant of a font for vertical writing, which is of no use in a
        // mail body.
        if (family.startsWith(QLatin1Char('@')) || HasHalfWidthKana(family))
            continue;
        // The exact match keeps a family that is reported twice from appearing twice.
        if (combo->findText(family, Qt::MatchExactly) < 0)
            combo->addItem(family);
    }
}

// Shows the body's font in the list without applying it. The face named in the HTML comes first;
// if there is none and the body is HTML, the editor is asked. A face that the list lacks leaves
// the selection as it was.
void MainWindowBodyCommands::SelectFontComboFromHtml(const std::string& html)
{
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(kHtmlFontListId));
    MainWindowBody* body = m_window.Body();
    if (!combo || !body)
        return;
    std::string face = BodyFontFaceOfHtml(html);
    if (face.empty() && body->Kind() == kBodyHtml)
        body->Area().HtmlEditor()->GetFontName(face);
    if (face.empty())
        return;
    const int index = combo->findText(ToQString(face), Qt::MatchExactly);
    if (index >= 0) {
        // With signals on, the selection would be reported like a choice by the user and could
        // change the body whose font is only being shown.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

// ---- routing --------------------------------------------------------------------------------

void RegisterBodyCommands(CMain& window)
{
    // Owned by the window through its constructor, so it is not deleted here. The handlers below
    // keep the plain pointer; connections that name it as their context end when it is destroyed.
    auto* commands = new MainWindowBodyCommands(window);
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdBodyCheck, [commands](int) { commands->OnBodyCheck(); });
    router.SetCommandHandler(kCmdAttachmentDialog, [commands](int) { commands->OnAttachmentDialog(); });
    router.SetCommandHandler(kCmdAddAttachment, [commands](int) { commands->OnAddAttachment(); });
    router.SetCommandHandler(kCmdLoadBodyFile, [commands](int) { commands->OnLoadBodyFile(); });
    router.SetCommandHandler(kCmdChooseProjectBody, [commands](int) { commands->OnChooseProjectBodyFile(); });
    router.SetCommandHandler(kCmdChooseSignatureFile, [commands](int) { commands->ChooseSignatureFile(); });
    router.SetCommandHandler(kCmdExternalEditor, [commands](int) { commands->OpenExternalEditor(); });
    router.SetCommandHandler(kCmdImportMailAsBody, [commands](int) { commands->ImportMailAsBody(); });
    // One handler for each signature; id is captured by value, so each keeps its own number after
    // the loop has moved on.
    for (int id : {kCmdSignature1, kCmdSignature2, kCmdSignature3})
        router.SetCommandHandler(id, [commands, id](int) { commands->InsertSignature(id - kCmdSignature1 + 1); });
    // The value posted with the code picks the menu: 0 from the HTML editor, anything else, such
    // as the 1 from the preview browser, for a new body. The menu opens at the cursor's place when
    // the message is handled, not when it was posted.
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeBodyMenu, [commands](std::intptr_t value) {
        if (value == 0)
            commands->ShowHtmlEditorContextMenu(QCursor::pos());
        else
            commands->ShowNewBodyMenu(QCursor::pos());
    });

    // The drop handlers are shared by the whole program, so the present set is fetched, only
    // dropFile is replaced and the set is put back. Setting a fresh one would lose the handlers
    // that others have installed.
    MainDropHandlers drops = GetMainDropHandlers();
    QPointer<MainWindowBodyCommands> target(commands);
    drops.dropFile = [target](int controlId, const std::string& file) {
        // A window that is gone takes no drops.
        if (target)
            target->OnDropFile(controlId, file);
    };
    SetMainDropHandlers(std::move(drops));

    if (MainWindowBody* body = window.Body()) {
        BodyArea& area = body->Area();
        // The check is queued because it can open message boxes; run directly, it would do so in
        // the middle of the focus change. CheckListFileChanged is queued below for the same
        // reason.
        QObject::connect(area.TextEditor(), &CEditEdit::editorFocused, commands,
                         [commands] { CallQueued(commands, [commands] { commands->CheckBodyFileChanged(); }); });
        // The web views have their menus once they are made.
        const auto editorMenu = [&window, &area, commands] {
            area.HtmlEditor()->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(area.HtmlEditor(), &QWidget::customContextMenuRequested, commands,
                             [&window] { window.Router().PostMessage(kMsgDeferredAction, kCodeBodyMenu, 0); });
        };
        // The web views may or may not exist by now, so the menu is attached at once or on the
        // signal. The single-shot connection keeps it from being attached twice, which would post
        // the menu message twice for one click.
        if (area.WebViewsMade())
            editorMenu();
        else
            QObject::connect(&area, &BodyArea::webViewsMade, commands, editorMenu, Qt::SingleShotConnection);
        window.WhenWebViewsMade(commands, [&window, commands] {
            if (QWidget* preview = window.GetControl(kBodyPreviewBrowserId)) {
                preview->setContextMenuPolicy(Qt::CustomContextMenu);
                QObject::connect(preview, &QWidget::customContextMenuRequested, commands,
                                 [&window] { window.Router().PostMessage(kMsgDeferredAction, kCodeBodyMenu, 1); });
            }
        });
    }
    window.Lists().ForEachSlotList(commands, [commands](int, CColorList* list) {
        QObject::connect(list, &CColorList::listFocused, commands,
                         [commands](int id) { CallQueued(commands, [commands, id] { commands->CheckListFileChanged(id); }); });
    });
    commands->FillFontCombo();
}

// Returns null if RegisterBodyCommands has not run for this window. Only direct children are
// searched, so an object of the same name deeper in the window is not found.
MainWindowBodyCommands* BodyCommandsOf(CMain& window)
{
    return window.findChild<MainWindowBodyCommands*>(QStringLiteral("MainWindowBodyCommands"), Qt::FindDirectChildrenOnly);
}

} // namespace brl
