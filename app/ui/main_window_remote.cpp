// The main window's remote lists.
#include "app/ui/main_window_remote.h"

#include "addrlist/ui/ftp_ref.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/password_prompt.h"
#include "core/file_helpers.h"
#include "core/settings.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace brl {

// Hands out FTP access built from the window's settings and uses it to choose a remote list path,
// download one list or copy a remote folder into Temp. Access() packs timeouts and three callbacks
// into one value; a loader thread may run them, and they go over to the UI thread with
// CallBlocking wherever they touch settings or show a dialog. The mutex guards the password
// remembered for this run and the list of folder copies, which the destructor removes. The
// callbacks capture this object, so it must outlive every access it has handed out.
MainWindowRemoteLists::MainWindowRemoteLists(CMain& window) : m_window(window) {}

void MainWindowRemoteLists::SetTimeouts(long connectSeconds, long stallSeconds)
{
    m_connectTimeout = connectSeconds;
    m_stallTimeout = stallSeconds;
}

std::string MainWindowRemoteLists::RememberedFtpPass() const
{
    std::lock_guard lock(m_mutex);
    return m_rememberedPass;
}

// The timeouts are copied when the access is built, but host, account, password and folder are
// read afresh at each call of its settings callback, so a changed setting reaches an access
// already handed out.
FtpRemoteAccess MainWindowRemoteLists::Access()
{
    FtpRemoteAccess access;
    access.connectTimeout = m_connectTimeout;
    access.stallTimeout = m_stallTimeout;
    // The settings belong to the UI thread; a loader thread reads them there.
    access.settings = [this] {
        FtpRemoteSettings s;
        CallBlocking(this, [&] {
            const MainSettings& settings = m_window.State().m_settings;
            s.host = settings.m_ftpHost;
            s.account = settings.m_ftpAcc;
            s.password = settings.m_ftpPass;
            s.folder = settings.m_ftpFol;
        });
        // A password saved in the settings wins; the one remembered for this run fills in when
        // none is saved.
        if (s.password.empty())
            s.password = RememberedFtpPass();
        return s;
    };
    access.askPassword = [this](const std::string& host) {
        FtpPasswordAnswer answer;
        CallBlocking(this, [&] {
            if (m_prompt) {
                answer = m_prompt(host);
                return;
            }
            const PasswordPromptAnswer shown = ShowPasswordPrompt(host, true);
            answer.ok = shown.result == PasswordPromptAnswer::kOk;
            answer.password = shown.password;
            answer.save = shown.save;
        });
        return answer;
    };
    access.keepPassword = [this](const std::string& password, bool save) {
        // An unsaved password stays in memory and ends with the program. A saved one goes into the
        // settings and their file and leaves the remembered one as it was, since the settings are
        // looked at first.
        if (!save) {
            std::lock_guard lock(m_mutex);
            m_rememberedPass = password;
            return;
        }
        CallBlocking(this, [&] {
            MainState& state = m_window.State();
            state.m_settings.m_ftpPass = password;
            SaveSettings(state.m_paths.m_dataFolder, state.m_settings, state.m_servers);
        });
    };
    return access;
}

int MainWindowRemoteLists::RunBrowser(CFtpRef& dialog)
{
    if (m_runner)
        return m_runner(dialog);
    return dialog.exec();
}

std::string MainWindowRemoteLists::SelectFtpListPath(int fileMode)
{
    CFtpRef dialog(&m_window, Access());
    dialog.FileMode = fileMode;
    if (const AddressListModel* list = m_window.Lists().CurrentAddressList())
        dialog.LocalFolder = list->ListFolder;
    if (RunBrowser(dialog) != QDialog::Accepted || dialog.Result.empty())
        return {};
    const std::size_t slash = dialog.Result.rfind('/');
    // Only the last part of the result is joined to the folder: "sub/a.csv" gives "a.csv", and a
    // plain "a.csv" is taken whole.
    const std::string name = slash == std::string::npos ? dialog.Result : dialog.Result.substr(slash + 1);
    return MakeFtpListPath(dialog.CurrentFolder, name);
}

void MainWindowRemoteLists::BrowseFtpListFolder()
{
    CFtpRef dialog(&m_window, Access());
    dialog.BrowseMode = 1;
    RunBrowser(dialog);
}

bool MainWindowRemoteLists::DownloadFtpList(const std::string& path, const std::string& localPath)
{
    return DownloadFtpListFile(Access(), path, localPath);
}

MainWindowRemoteLists::~MainWindowRemoteLists()
{
    const std::string temp = GetTempFolder();
    for (const std::string& folder : m_folderCopies)
        RemoveDirectoryTree(folder, temp);
}

bool MainWindowRemoteLists::FetchFtpFolder(const std::string& path, std::string& localFolder)
{
    const std::string remote(WithoutTrailingSeparators(path));
    const std::string temp = GetTempFolder();
    CreateDirectories(temp);
    // A folder new to this load: one left by an earlier load would show files the server
    // no longer holds, and keep the old one of a name in place of the server's new one.
    std::string target;
    if (!CreateUniqueDirectory(temp, "ftpfolder", target))
        return false;
    {
        // Noted before the search starts, so the folder is removed at the end even when the search
        // below fails.
        std::lock_guard lock(m_mutex);
        m_folderCopies.push_back(target);
    }
    CFolderFind find(Access(), temp);
    find.FtpMode = 1;
    const int found = find.FindFile(remote + "/*");
    if (found < 0)
        return false;
    // A count of 0 skips the loop, and the empty folder still counts as success; a negative one
    // has already failed above. FindNextFile steps to an entry and tells whether another follows,
    // so the last entry is still handled after it returns false.
    for (bool more = found > 0; more;) {
        more = find.FindNextFile();
        if (find.IsDots() || find.IsDirectory())
            continue;
        const std::string name = find.GetFileName();
        const std::string ext = GetExtensionFromPath(name);
        // Case does not matter, so "A.EML" is taken. The test stands before GetLocalFilePath so
        // that other files are not fetched.
        if (CompareTextNoCase(ext, "eml") != 0 && CompareTextNoCase(ext, "vcf") != 0
            && CompareTextNoCase(ext, "contact") != 0 && CompareTextNoCase(ext, "cer") != 0)
            continue;
        // A file that does not come is left out; the others are listed.
        const std::string copy = find.GetLocalFilePath();
        // The first file of a name is kept; a later copy that cannot be moved is deleted, not left
        // lying in Temp.
        if (!copy.empty() && !RenameFileNoReplace(copy, JoinPath(target, GetFileNameFromPath(copy))))
            RemoveFile(copy);
    }
    localFolder = target;
    return true;
}

} // namespace brl
