// The HTML body tool bar and the body printing of the main window.
#include "app/ui/main_window_html_tools.h"

#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "compose/body_files.h"
#include "compose/carrier_adapt.h"
#include "compose/html_page_tools.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "compose/ui/html_body_dlg.h"
#include "compose/ui/html_edit_ctrl.h"
#include "compose/ui/marqee_dlg.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "core/sjis.h"
#include "mail/mail_view_page.h"
#include "mail/html_mime_builder.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "send/ui/body_printer.h"
#include "send/ui/print_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>

namespace brl {

namespace {

// Shared by the three commands that rewrite the page's HTML. They call it when the replacing or
// inserting function gives back no text, and they end there with the body as it was.
void ShowNoBodyTag()
{
    ShowMessage("このページにはBODYタグがありません。"_sj, MB_ICONWARNING);
}

void ShowBadPath()
{
    ShowMessage("ファイル名に「\"」「<」「>」を含むファイルは指定できません。"_sj, MB_ICONWARNING);
}

} // namespace

// The window becomes the QObject parent, so Qt deletes this object with it. Each entry of
// m_dialogs gets a default here, since the commands call them without a test for an empty
// function.
MainWindowHtmlTools::MainWindowHtmlTools(CMain& window) : QObject(&window), m_window(window)
{
    // HtmlToolsOf finds the object by this very name; if the two strings differ, the lookup gives
    // null.
    setObjectName(QStringLiteral("MainWindowHtmlTools"));
    CMain* owner = &window;
    // Colours travel as 0x00BBGGRR, with red in the low byte. The value 0x00FF8000 opens the
    // dialog with red 0, green 128 and blue 255, and the answer is packed the same way round.
    m_dialogs.chooseColor = [owner](std::uint32_t initial) -> std::optional<std::uint32_t> {
        const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
        const QColor c = QColorDialog::getColor(start, owner);
        // QColorDialog reports a cancel as an invalid colour. It must not reach the packing below,
        // where it would look like a real choice.
        if (!c.isValid())
            return std::nullopt;
        return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
               (static_cast<std::uint32_t>(c.blue()) << 16);
    };
    m_dialogs.chooseFile = [owner](const QString& title, const QString& filters) {
        const QString chosen = QFileDialog::getOpenFileName(owner, title, QString(), filters);
        // A cancel arrives as an empty name and leaves as an empty string, which the callers take
        // as the end of the command.
        return chosen.isEmpty() ? std::string() : FromSystemPath(chosen.toStdString());
    };
    m_dialogs.runMarqee = [](CMarqee& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_dialogs.runHtmlBody = [](CHtmlBody& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_dialogs.runPrintDialog = [owner](QPrinter& printer) {
        return RunPrintDialog(printer, owner, QStringLiteral(u"本文の印刷"));
    };
    // The tm belongs to the lambda and is filled by localtime_r, so the result does not depend on
    // the static buffer that localtime shares.
    m_dialogs.now = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return local;
    };
}

void MainWindowHtmlTools::MarkChanged()
{
    if (MainWindowBody* body = m_window.Body())
        body->Area().SetHtmlChanged(true);
}

// Commands that change the editor directly leave the switch with break and reach MarkChanged at
// the end. Those that open a dialog or may do nothing return instead and mark the change
// themselves, so a cancel does not make the body count as changed.
void MainWindowHtmlTools::OnCommand(int id)
{
    MainWindowBody* body = m_window.Body();
    // The private helpers below use Body() without a test of their own and rely on this check
    // having passed.
    if (!body || body->Kind() != kBodyHtml)
        return;
    CHtmlEditCtrl2* editor = body->Area().HtmlEditor();
    switch (id) {
    case kCmdHtmlRule:
        // A mobile body gets a coloured rule built as HTML, with the colour dialog starting at
        // black. The change is marked only when a colour was chosen and the insertion succeeded.
        if (body->IsMobile()) {
            const auto color = m_dialogs.chooseColor(0x000000);
            if (color && Succeeded(editor->InsertHtmlExact(BuildColoredRuleHtml(*color))))
                MarkChanged();
            return;
        }
        editor->InsertHorizontalLine();
        break;
    case kCmdHtmlBold: editor->Bold(); break;
    case kCmdHtmlItalic: editor->Italic(); break;
    case kCmdHtmlUnderline: editor->Underline(); break;
    case kCmdHtmlLeft: editor->JustifyLeft(); break;
    case kCmdHtmlCenter: editor->JustifyCenter(); break;
    case kCmdHtmlRight: editor->JustifyRight(); break;
    case kCmdHtmlImage: editor->InsertImage(); break;
    case kCmdHtmlLink: editor->InsertHyperlink(); break;
    case kCmdHtmlLarger:
    case kCmdHtmlSmaller: FontSizeStep(id == kCmdHtmlLarger); break;
    case kCmdHtmlTextColor:
    case kCmdHtmlBackColor: ChooseEditorColor(id == kCmdHtmlTextColor); return;
    case kCmdHtmlMarquee: {
        CMarqee dialog(&m_window);
        if (!m_dialogs.runMarqee(dialog))
            return;
        MarkChanged();
        editor->InsertHtmlExact(BuildMarqueeHtml(dialog.Choice() == 1));
        return;
    }
    // With nothing selected there is no text to wrap, so the command ends without marking a
    // change.
    case kCmdHtmlBlink: {
        // The selection is read from the editor itself: the user's clipboard stays as it was.
        const std::string selected = editor->SelectedText();
        if (selected.empty())
            return;
        MarkChanged();
        editor->InsertHtmlExact(BuildBlinkHtml(selected));
        return;
    }
    case kCmdHtmlPageDefaults: PageDefaults(); return;
    case kCmdHtmlPageColor: PageColor(); return;
    case kCmdHtmlFlash: FlashObject(); return;
    case kCmdHtmlBgSound: OpeningSound(); return;
    default: return;
    }
    MarkChanged();
}

// Reads the size at the selection and asks NextFontSize for the neighbouring one, up or down; the
// mobile flag is passed because it takes part in that choice. When no next size comes back, the
// editor is left alone.
void MainWindowHtmlTools::FontSizeStep(bool up)
{
    MainWindowBody* body = m_window.Body();
    CHtmlEditCtrl2* editor = body->Area().HtmlEditor();
    short size = 0;
    editor->GetFontSize(size);
    if (const auto next = NextFontSize(size, up, body->IsMobile()))
        editor->SetFontSize(*next);
}

// Serves text and background colour alike: the current colour preselects the dialog, and the
// choice goes back to the editor as a "#" and hex digits. A cancel leaves both the colour and the
// change flag.
void MainWindowHtmlTools::ChooseEditorColor(bool foreground)
{
    CHtmlEditCtrl2* editor = m_window.Body()->Area().HtmlEditor();
    std::int32_t current = 0;
    if (foreground)
        editor->GetForeColor(current);
    else
        editor->GetBackColor(current);
    // The editor gives a signed 32-bit value while the dialog takes 24 bits of colour. The mask
    // drops the top byte, so -1 becomes 0xFFFFFF, which is white.
    const auto chosen = m_dialogs.chooseColor(static_cast<std::uint32_t>(current) & 0xFFFFFF);
    if (!chosen)
        return;
    const std::string value = "#" + ColorToHex(*chosen);
    if (foreground)
        editor->SetForeColor(value);
    else
        editor->SetBackColor(value);
    MarkChanged();
}

// Brings the body area and the preview to the same text after a rewrite. The area is also told
// whether the source tab is the one in front.
void MainWindowHtmlTools::PutHtmlBack(const std::string& html)
{
    MainWindowBody* body = m_window.Body();
    body->Area().PutHtmlBack(html, m_window.Layout().BodyTabPage() == kBodyPageSource);
    // Only the preview's copy has its line breaks normalised; the area got the text unaltered. The
    // browser shows a page from a file, hence the temporary one, and it is told to load only after
    // a successful write.
    const std::string page = NormalizeBrLineBreaks(html, true);
    const std::string preview = MakeTempFilePath("TempPrev.htm");
    if (WriteFileAtomic(preview, page))
        if (auto* browser = qobject_cast<MailWebView*>(m_window.WebView(kBodyPreviewBrowserId)))
            browser->ShowPageFile(preview);
}

// Replaces the page's BODY tag with the one made in the settings dialog. The document type, the
// user's consent and the presence of a tag are settled before MarkChanged, so a refusal on the way
// leaves the body untouched.
void MainWindowHtmlTools::PageDefaults()
{
    MainWindowBody* body = m_window.Body();
    const std::string source = body->Area().HtmlBodySource();
    if (!IsHtml4Doctype(source)) {
        ShowMessage("このファイルは初期値設定ができません。"_sj, MB_ICONQUESTION);
        return;
    }
    QStringList faces;
    // The dialog offers the faces of the tool bar's own font list. If that control does not exist,
    // it gets an empty list.
    if (auto* list = qobject_cast<QComboBox*>(m_window.GetControl(kHtmlFontListId)))
        for (int i = 0; i < list->count(); ++i)
            faces << list->itemText(i);
    CHtmlBody dialog(source, faces, GetBodyFontPoints(), m_window.State().m_paths.m_dataFolder, &m_window);
    // The dialog picks colours through the same function as the tool bar, so a replaced chooser
    // takes effect there too.
    dialog.SetColorChooser(m_dialogs.chooseColor);
    if (!m_dialogs.runHtmlBody(dialog))
        return;
    const auto replaced = ReplaceHtmlBodyTags(source, dialog.ResultTag());
    if (!replaced) {
        ShowNoBodyTag();
        return;
    }
    MarkChanged();
    PutHtmlBack(*replaced);
    // The new tag may name another font, so the font selection is brought into line with the page.
    body->SelectFontFromHtml(*replaced);
}

void MainWindowHtmlTools::PageColor()
{
    MainWindowBody* body = m_window.Body();
    const std::string source = body->Area().HtmlBodySource();
    HtmlBodySettings current;
    // The tag is read only for the dialog's starting colour. The result is not tested: if nothing
    // is read, the default of HtmlBodySettings is offered.
    ReadHtmlBodyTag(source, current);
    const auto chosen = m_dialogs.chooseColor(current.backColor);
    if (!chosen)
        return;
    // The tag is built anew from the mail font face, the body font size and the chosen colour, not
    // edited in place.
    const auto replaced =
        ReplaceHtmlBodyTags(source, BuildPageColorBodyTag(body->MailFontFace(), GetBodyFontPoints(), *chosen));
    if (!replaced) {
        ShowNoBodyTag();
        return;
    }
    // The page changed: the body counts as changed, so that no switch drops the new colour.
    MarkChanged();
    PutHtmlBack(*replaced);
    body->SelectFontFromHtml(*replaced);
}

void MainWindowHtmlTools::FlashObject()
{
    MainWindowBody* body = m_window.Body();
    const std::string path = m_dialogs.chooseFile(QStringLiteral(u"Flashファイルを選択してください"),
                                                  QStringLiteral(u"Flashﾌｧｲﾙ(*.swf) (*.swf);;すべてのﾌｧｲﾙ(*.*) (*)"));
    if (path.empty())
        return;
    // The path ends up inside a quoted HTML attribute, where a quote or angle bracket in it would
    // break the tag. It is tested before the page is touched.
    if (!FitsQuotedAttribute(path)) {
        ShowBadPath();
        return;
    }
    MarkChanged();
    body->Area().HtmlEditor()->InsertHtmlExact(BuildFlashObjectHtml(path));
    body->BuildContentSummary();
    ShowMessage("Flashファイル動作の基本的なタグを作成しました。\n"
                "このFlashを動作させるのに必要なパラメタなどを、テキスト編集タブでHTMLを直接編集して下さい。"_sj,
                MB_ICONINFORMATION);
}

// Works on the whole source text, not at the cursor. If a sound is already set, Yes removes it and
// ends, Cancel ends, and No goes on to the choice of a new file below.
void MainWindowHtmlTools::OpeningSound()
{
    MainWindowBody* body = m_window.Body();
    // Searching, removing and inserting all use this copy with breaks after its blocks, so the
    // text put back has those breaks as well.
    const std::string source = BreakHtmlAfterBlocks(body->Area().HtmlBodySource());
    const std::string current = FindBgSound(source);
    if (!current.empty()) {
        const int answer =
            ShowMessage(Format("%s が設定されています。\n削除する場合は「はい」、再設定の場合は「いいえ」をクリックして下さい。」"_sj,
                               current.c_str()),
                        MB_YESNOCANCEL | MB_ICONINFORMATION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            PutHtmlBack(RemoveFirstBgSound(source));
            body->BuildContentSummary();
            MarkChanged();
            return;
        }
    }
    if (ShowMessage("このタグはSoftBank携帯以外は定義されていません。\nbgsoundタグを設定しますか?"_sj,
                    MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const std::string path = m_dialogs.chooseFile(QStringLiteral(u"メール開封時に再生するファイルを選択してください"),
                                                  QStringLiteral(u"音ﾌｧｲﾙ(*.wav) (*.wav);;すべてのﾌｧｲﾙ(*.*) (*)"));
    if (path.empty())
        return;
    if (!FitsQuotedAttribute(path)) {
        ShowBadPath();
        return;
    }
    const auto inserted = InsertBgSound(source, path);
    if (!inserted) {
        ShowNoBodyTag();
        return;
    }
    PutHtmlBack(*inserted);
    body->BuildContentSummary();
    MarkChanged();
}

// The font list's signal does not pass through OnCommand, so the check for an HTML body is
// repeated here. An empty name is ignored.
void MainWindowHtmlTools::OnFontChosen(const QString& face)
{
    MainWindowBody* body = m_window.Body();
    if (body && body->Kind() == kBodyHtml && !face.isEmpty())
        body->Area().HtmlEditor()->SetFontName(FromQString(face));
}

// Prints what the text editor holds, under a header taken from the window's fields. An empty text
// is refused before the print dialog opens, so the user does not set up a printer for nothing.
void MainWindowHtmlTools::OnPrintBody()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    BodyArea& area = body->Area();
    const CProject* project = body->CurrentProject();
    // The print job is named after the current project's text file or, without a project, after
    // the path open in the body area.
    const std::string bodyPath = project ? project->m_text : area.CurrentPath();
    BodyPrintJob job;
    job.text = area.TextEditor()->GetText();
    if (job.text.empty()) {
        ShowMessage("印刷する本文が存在しません。"_sj, MB_ICONWARNING);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!m_dialogs.runPrintDialog(printer))
        return;
    job.header.fileName = FromQString(area.Combo()->currentText());
    job.header.attachments = FromQString(area.AttachmentField()->text());
    job.header.subject = FromQString(area.SubjectField()->text());
    // Without the controls the job keeps its default font.
    if (MainControls* controls = m_window.Controls())
        job.textFont = controls->MailFont();
    // Taken after the dialog has closed, so the time is that of the printing and not of the
    // command.
    job.now = m_dialogs.now();
    job.documentName = bodyPath;
    if (PrintBodyText(printer, job) == BodyPrintResult::StartFailed) {
        ShowMessage("印刷の開始でエラーを検出しました。"_sj, MB_ICONWARNING);
        return;
    }
    ShowMessage("印刷が終了しました"_sj, MB_ICONINFORMATION);
}

// The window owns the tools object, and the handlers keep a plain pointer to it, so they are valid
// only as long as the window's child lives.
void RegisterHtmlToolCommands(CMain& window)
{
    auto* tools = new MainWindowHtmlTools(window);
    CCommandRouter& router = window.Router();
    // One handler covers 6200 to 6218. An id in that range without a case of its own ends in the
    // switch's default and changes nothing.
    router.SetCommandRange(kCmdHtmlRule, kCmdHtmlBgSound, [tools](int id) { tools->OnCommand(id); });
    router.SetCommandHandler(kCmdPrintBody, [tools](int) { tools->OnPrintBody(); });
    // The list must exist by now, or it is not connected. Qt sends textActivated for a user's
    // choice only, so selecting a font by code does not come back as a command.
    if (auto* list = qobject_cast<QComboBox*>(window.GetControl(kHtmlFontListId)))
        QObject::connect(list, &QComboBox::textActivated, tools, [tools](const QString& face) { tools->OnFontChosen(face); });
}

// Looks among the window's direct children only, which is where the constructor puts the object.
MainWindowHtmlTools* HtmlToolsOf(CMain& window)
{
    return window.findChild<MainWindowHtmlTools*>(QStringLiteral("MainWindowHtmlTools"), Qt::FindDirectChildrenOnly);
}

} // namespace brl
