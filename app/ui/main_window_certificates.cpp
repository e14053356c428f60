// The certificate commands of the main window.
#include "app/ui/main_window_certificates.h"

#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/view_modes.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/project_record.h"
#include "mail/cert_error_text.h"
#include "mail/smime_crypt.h"
#include "mail/smime_display.h"
#include "mail/smime_sign.h"
#include "mail/ui/cert_view.h"
#include "mail/ui/dsign_sel.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <cerrno>

namespace brl {

// The handlers only forward to the On... methods and drop the command's int argument. They capture
// this, so the router may call them only while this object lives.
MainWindowCertificates::MainWindowCertificates(CMain& window) : QObject(&window), m_window(window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdShowSignCertificate, [this](int) { OnShowProjectCertificate(true); });
    router.SetCommandHandler(kCmdShowEncryptCertificate, [this](int) { OnShowProjectCertificate(false); });
    router.SetCommandHandler(kCmdShowItemCertificate, [this](int) { OnShowItemCertificate(); });
    router.SetCommandHandler(kCmdOpenSignedContent, [this](int) { OnOpenSignedContent(); });
    router.SetCommandHandler(kCmdDecryptSelectedMail, [this](int) { OnDecryptSelectedMail(); });
}

MainWindowCertificates::~MainWindowCertificates()
{
    // The viewers open these files by path after OnOpenSignedContent has returned, so the files
    // can't be removed there and are kept until the window object goes.
    for (const std::string& file : m_contentFiles)
        RemoveFile(file);
}

void MainWindowCertificates::ShowCertificate(const X509* cert)
{
    // The view works on a bare pointer. The callers hold the X509Ptr until this returns, so a
    // runner set with SetViewerRunner must be done with the view, which lives on this stack frame,
    // before it returns.
    CCertView view(&m_window, cert);
    if (m_runViewer)
        m_runViewer(view);
    else
        view.exec();
}

// ---- the project's certificates ----

void MainWindowCertificates::OnShowProjectCertificate(bool signing)
{
    CProject project;
    m_window.Lists().GetCurrentProject(project);
    // A reference into the local project copy, so project has to stay in scope for as long as
    // subject is used.
    const std::string& subject = signing ? project.m_signName : project.m_encName;
    if (subject.empty()) {
        ShowMessage("電子証明書が選択されていません"_sj, MB_ICONINFORMATION);
        return;
    }
    X509Ptr cert = FindMyCertificateBySubject(subject);
    if (!cert) {
        ShowMessage(Format("電子証明書の表示に失敗しました %s"_sj, subject.c_str()), MB_ICONWARNING);
        return;
    }
    ShowCertificate(cert.get());
}

// ---- the certificate of a row ----

bool MainWindowCertificates::SelectedItem(int& listId, int& row, std::string& file)
{
    MainWindowLists& lists = m_window.Lists();
    listId = CurrentListIdOf(m_window.State());
    row = lists.FirstSelectedRow(listId);
    // On false, listId is already set and row is negative, while file keeps its former value;
    // callers must not go on with them.
    if (row < 0)
        return false;
    file = lists.ItemFile(listId, row);
    return true;
}

int MainWindowCertificates::ViewContactCertificate(bool show, const std::string& source, int& error)
{
    // The prompt is passed on by address, so it needs a name and a lifetime that covers the
    // lookup.
    const KeyPasswordPrompt prompt = m_keyPrompt ? m_keyPrompt : MakeKeyPasswordDialogPrompt(&m_window);
    X509Ptr cert = FindContactCertificate(source, error, &prompt);
    if (!cert)
        return 0;
    // With show false this only tests whether a certificate can be found; the result and error are
    // the same either way.
    if (show)
        ShowCertificate(cert.get());
    return 1;
}

void MainWindowCertificates::OnShowItemCertificate()
{
    int listId = 0, row = -1;
    std::string file;
    if (!SelectedItem(listId, row, file))
        return;
    int error = 0;
    if (!ViewContactCertificate(true, file, error))
        ShowMessage(GetCertificateErrorText(error), MB_ICONINFORMATION);
}

// ---- S/MIME mails ----

void MainWindowCertificates::OnOpenSignedContent()
{
    int listId = 0, row = -1;
    CMailEntry entry;
    // The S/MIME part is read from this reading's own copy, whatever another reading writes.
    ViewAttachmentFolder files;
    // The order matters: SelectedItem writes the path straight into entry, and the parse runs only
    // once that path is known to be non-empty. files must stay alive until the part named by
    // m_smimeFile has been read below.
    if (!SelectedItem(listId, row, entry.m_filePath) || entry.m_filePath.empty() ||
        !ParseMailEntryFile(entry, files.Path()))
        return;
    // Goes on only for a mail that is signed as a p7m and not encrypted. Both the parsed flag and
    // the file itself can mark it as enveloped, and either one ends the command without a message.
    if (!(entry.m_flags & kMailSmimeP7m) || (entry.m_flags & kMailEnveloped) || IsEnvelopedMailFile(entry.m_filePath))
        return;
    std::string data, content;
    const std::string& source = entry.m_smimeFile.empty() ? entry.m_filePath : entry.m_smimeFile;
    // An unreadable file, a failed unwrap and an empty content all end in the same message, so no
    // viewer opens on an empty mail.
    if (!ReadWholeFile(source, data) || !GetPkcs7Content(data, content) || content.empty()) {
        ShowMessage("署名されたメールの内容を取り出せませんでした。"_sj, MB_ICONINFORMATION);
        return;
    }
    // Each viewer reads a file of its own, so that another open never changes what one shows.
    const std::string folder = GetTempFolder();
    std::string path;
    // The steps stop at the first failure. If the folder or the unique file can't be made, path
    // may still be empty, and the message then names the folder instead.
    if (!CreateDirectories(folder) || !CreateUniqueFile(folder, "signed_", ".eml", path)
        || !WriteFileAtomic(path, content, 0600)) {
        // Saved first, because RemoveFile may overwrite errno before the message is built.
        const int error = errno;
        RemoveFile(path);
        ShowMessage(SaveFailureText(Format("作業ファイルを作成できません %s"_sj, folder.c_str()), path.empty() ? folder : path, error),
                    MB_ICONWARNING);
        return;
    }
    // Recorded before the viewer is asked for, so the file is removed at the end even when there
    // is no compose part to open it.
    m_contentFiles.push_back(path);
    if (MainWindowCompose* compose = m_window.Compose())
        compose->OpenMailViewer(path);
}

void MainWindowCertificates::OnDecryptSelectedMail()
{
    int listId = 0, row = -1;
    CMailEntry entry;
    if (!SelectedItem(listId, row, entry.m_filePath) || entry.m_filePath.empty())
        return;
    // Either sign of encryption is enough: a row without the flag still goes on when its file is
    // recognised as enveloped.
    const auto flags = static_cast<std::uint32_t>(m_window.Lists().ItemFlags(listId, row));
    if (!(flags & kMailEnveloped) && !IsEnvelopedMailFile(entry.m_filePath))
        return;
    ContentPane* preview = m_window.Preview();
    if (!preview)
        return;
    // A password the user declines ends the command quietly.
    bool declined = false;
    const KeyPasswordPrompt ask = m_keyPrompt ? m_keyPrompt : MakeKeyPasswordDialogPrompt(&m_window);
    // declined follows the latest answer: a wrong password and then a cancel leaves it true, while
    // a wrong password and then another entry leaves it false. The lambda holds references to
    // locals, so it must not be called after this method returns.
    const KeyPasswordPrompt prompt = [&](const std::string& file, bool retry) {
        std::optional<std::string> password = ask(file, retry);
        declined = !password;
        return password;
    };
    if (!preview->ShowSmimeMail(entry.m_filePath, &prompt) && !declined)
        ShowMessage("復号化に失敗しました。"_sj, MB_ICONINFORMATION);
}

} // namespace brl
