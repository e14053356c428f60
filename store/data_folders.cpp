// The folder tree of the data folder.
#include "store/data_folders.h"

#include "core/sjis.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"

#include <string_view>
#include <vector>

namespace brl {

void DataFolderPaths::SetSettingsFolder(const std::string& settingsFolder)
{
    m_settingsFolder = settingsFolder;
    m_dataFolder = JoinPath(settingsFolder, "Brelvane");
    m_backupRoot = JoinPath(settingsFolder, "Backup");
    m_mailRoot = JoinPath(m_dataFolder, "Mail");
    m_projectFolder = JoinPath(m_dataFolder, "Project");
    m_textFolder = JoinPath(m_dataFolder, "Text");
    m_textCtlFolder = JoinPath(m_dataFolder, "TextCtl");
    m_timerFolder = JoinPath(m_dataFolder, "Timer");
    m_jobFolder = JoinPath(m_dataFolder, "Job");
    m_tempFolder = JoinPath(m_dataFolder, "Temp");
    m_mailAttf = JoinPath(m_mailRoot, "Attf");
    m_mailTemp = JoinPath(m_mailRoot, "Temp");
    m_recvFolder = JoinPath(m_mailRoot, "Recv");
    m_dustFolder = JoinPath(m_mailRoot, "Dust");
    m_spamFolder = JoinPath(m_mailRoot, "Spam");
    m_resvFolder = JoinPath(m_mailRoot, "Resv");
    m_sendFolder = JoinPath(m_mailRoot, "Send");
    m_ysndFolder = JoinPath(m_mailRoot, "Ysnd");
    m_dohoFolder = JoinPath(m_mailRoot, "Doho");
    m_groupFolder = JoinPath(m_mailRoot, "Group");
    m_dohoAttf = JoinPath(m_dohoFolder, "Attf");
    m_ysndAttf = JoinPath(m_ysndFolder, "Attf");
    m_resvAttf = JoinPath(m_resvFolder, "Attf");
}

bool IsInsideFolder(std::string_view folder, std::string_view root)
{
    if (root.empty() || folder.size() <= root.size() + 1 || folder.substr(0, root.size()) != root
        || folder[root.size()] != '/')
        return false;
    std::string_view rest = folder.substr(root.size() + 1);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

bool IsRunScratchPath(std::string_view dataFolder, std::string_view path)
{
    if (dataFolder.empty())
        return false;
    for (const std::string& folder :
         {JoinPath(dataFolder, "Mail", "Attf"), JoinPath(dataFolder, "Mail", "Temp"), JoinPath(dataFolder, "Temp")})
        if (IsInsideFolder(path, folder))
            return true;
    return false;
}

bool CopyRunFilesIntoFolder(std::string_view dataFolder, const std::string& folder, std::string& attachments,
                            FileFailure* failure)
{
    return CopyFilesIntoFolder([dataFolder](std::string_view file) { return IsRunScratchPath(dataFolder, file); },
                               folder, attachments, failure);
}

bool CopyFilesIntoFolder(const std::function<bool(std::string_view)>& toCopy, const std::string& folder,
                         std::string& attachments, FileFailure* failure)
{
    std::vector<std::string> files = SplitSjisFields(attachments, '|');
    bool copied = false;
    for (std::string& file : files) {
        if (!toCopy(file) || !FileExists(file))
            continue;
        if (!copied && !CreateDirectories(folder, 0700))
            return NoteFileFailure(failure, folder);
        copied = true;
        // Two files of one name (from two mails) keep their names in folders of their own.
        std::string target = JoinPath(folder, BaseName(file));
        for (int n = 1; PathExists(target); ++n) {
            const std::string sub = JoinPath(folder, std::to_string(n));
            target = JoinPath(sub, BaseName(file));
            if (!PathExists(sub) && !CreateDirectory(sub, 0700))
                return NoteFileFailure(failure, sub);
        }
        if (!CopyFile(file, target, false))
            return NoteFileFailure(failure, target);
        file = target;
    }
    if (copied) {
        attachments.clear();
        for (std::size_t i = 0; i < files.size(); ++i)
            attachments += (i ? "|" : "") + files[i];
    }
    return true;
}

DataFolderPaths DefaultDataFolderPaths()
{
    DataFolderPaths paths;
    paths.SetSettingsFolder(JoinPath(DataHome(), "Mardolin"));
    return paths;
}

namespace {


// The data folder holds mail, address lists and settings of one user: private folders,
// as the XDG base directory rules ask for.
constexpr unsigned kFolderMode = 0700;

void MakeFolder(const std::string& path)
{
    if (!IsDirectory(path))
        CreateDirectories(path, kFolderMode);
}

} // namespace

} // namespace brl

void CreateDataFolders(const brl::DataFolderPaths& paths, bool otherRunsUseIt)
{
    using namespace brl;
    MakeFolder(paths.m_dataFolder);
    MakeFolder(paths.m_mailRoot);
    for (const std::string* folder :
         {&paths.m_mailTemp, &paths.m_mailAttf, &paths.m_projectFolder, &paths.m_textFolder,
          &paths.m_textCtlFolder, &paths.m_timerFolder, &paths.m_jobFolder, &paths.m_tempFolder})
        MakeFolder(*folder);
    // What a run leaves behind may be in use by another run over the same data folder: it is
    // left to that run, and goes at a start that finds the folder free.
    if (!otherRunsUseIt) {
        DeleteFolderFiles(2, paths.m_mailTemp, paths);
        // Attf's own subfolders stay; the views' folders in it held the files of the mails they
        // showed, decrypted ones among them, when a run ended without its clean-up.
        DeleteFolderFiles(2, paths.m_mailAttf, paths);
        RemoveViewFolders(paths.m_mailAttf, paths.m_dataFolder);
        // Temp is the scratch of the runs: view pages, the decoded text, unwrapped S/MIME
        // texts, the attachment-save dialog's copies, dragged files, fetched FTP folders. A run
        // that never got to its clean-up (killed, a crash, a power cut) may have left a
        // decrypted mail in any of them, subfolders included: all of it goes. Links are
        // removed, never followed.
        EmptyDirectory(paths.m_tempFolder, paths.m_dataFolder);
    }
    // Saves killed before their rename left their temporary files behind; nothing else ever
    // removes them (they are hidden from every listing). A running writer's file stays.
    RemoveStaleSaveFiles(paths.m_dataFolder, true);
    // The mail folders are written into by many commands that expect them to exist.
    for (const std::string* folder : {&paths.m_recvFolder, &paths.m_dustFolder, &paths.m_spamFolder,
                                      &paths.m_resvFolder, &paths.m_sendFolder, &paths.m_ysndFolder,
                                      &paths.m_dohoFolder, &paths.m_groupFolder, &paths.m_dohoAttf,
                                      &paths.m_ysndAttf, &paths.m_resvAttf, &paths.m_backupRoot})
        MakeFolder(*folder);
}

void DeleteFolderFiles(int mode, const std::string& folder, const brl::DataFolderPaths& paths,
                       const std::string& imageFol)
{
    using namespace brl;
    std::string target;
    std::string_view pattern = "*";
    switch (mode) {
    case 1: target = imageFol; break;
    case 2: target = folder; break;
    case 3: target = JoinPath(paths.m_mailRoot, folder); break;
    case 4: target = folder; pattern = "*.eml"; break;
    case 5: target = folder; pattern = "*.htm"; break;
    default: return;
    }
    if (!IsInsideFolder(target, paths.m_dataFolder))
        return;
    std::vector<std::string> names;
    if (!ListDirectory(target, names, ListFilter::FilesOnly, pattern))
        return;
    for (const std::string& name : names) {
        const std::string path = JoinPath(target, name);
        if (RemoveFile(path) || mode != 2)
            continue;
        SetReadOnly(path, false);
        RemoveFile(path);
    }
}

void SyncServerMailFolders(brl::ServerTable& servers, const brl::DataFolderPaths& paths)
{
    using namespace brl;
    for (CServerEntry& entry : servers) {
        if (entry.m_srvIdent.empty() || !IsValidProjectName(entry.m_srvIdent))
            continue;
        for (const char* root : {"Recv", "Spam", "Dust"}) {
            const bool recv = root == std::string_view("Recv");
            const std::string rootFolder = JoinPath(paths.m_mailRoot, root);
            if (recv && !IsDirectory(rootFolder))
                CreateDirectories(rootFolder);
            const std::string target = JoinPath(rootFolder, entry.m_srvIdent);
            if (IsDirectory(target))
                continue;
            bool ok;
            const std::string& previous = entry.m_prevIdent;
            const std::string from = JoinPath(rootFolder, previous);
            if (!previous.empty() && previous != entry.m_srvIdent && IsValidProjectName(previous)
                && IsDirectory(from)) {
                ok = RenameFileNoReplace(from, target);
                if (!ok)
                    ShowMessage(Format("フォルダの名前変更に失敗しました。\n%s->%s"_sj, from.c_str(), target.c_str()),
                                MB_ICONINFORMATION);
            } else {
                ok = CreateDirectories(target);
            }
            if (recv && !ok) {
                entry.m_srvIdent = previous;
                return;
            }
        }
    }

    std::vector<std::string> folders;
    ListDirectory(paths.m_recvFolder, folders, ListFilter::FoldersOnly);
    for (const std::string& folder : folders) {
        bool matched = false;
        bool sawEmpty = false;
        for (const CServerEntry& entry : servers) {
            if (entry.m_svrPopName.empty()) {
                sawEmpty = true;
                break;
            }
            std::string host = entry.m_svrPopName;
            MakeValidFileName(host);
            if (host.size() == folder.size() && CompareTextNoCase(host, folder) == 0) {
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const std::string twin = JoinPath(paths.m_dustFolder, folder);
        if (!IsDirectory(twin))
            CreateDirectories(twin);
        if (!sawEmpty)
            break;
    }
}
