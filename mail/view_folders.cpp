// The attachment folders of the readings of stored mails, and the ones kept for the run.
#include "mail/view_folders.h"

#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/run_id.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace brl {
namespace {

constexpr std::string_view kViewPrefix = "view";

// The view folders (by their names inside the shared attachment folder, never given twice in a
// run) that stay until the end of the run: as a whole, or only the files named.
struct KeptFolder {
    bool whole = false;
    std::set<std::string> files;
};
std::mutex g_keptMutex;
std::map<std::string, KeptFolder> g_kept;
// The reserved view folders made so far and not yet removed: one never made (its mail had no
// file) costs nothing to remove.
std::set<std::string> g_made;

std::mutex g_failureMutex;
std::function<void(const std::string&, int)> g_failureHandler;

// The name of a view folder, when `folder` is one inside the shared attachment folder (or
// inside any "Attf": a link of a page reaches the file by its canonical path).
std::string ViewFolderName(const std::string& folder)
{
    const std::string name = BaseName(folder);
    if (name.size() <= kViewPrefix.size() || name.compare(0, kViewPrefix.size(), kViewPrefix) != 0)
        return {};
    return BaseName(ParentPath(folder)) == "Attf" ? name : std::string();
}

// The names ReserveViewFolder gives (the prefix, the run's eight hex digits, '-' and a count
// in hex) and the ones earlier versions gave (the prefix and six letters or digits): a folder
// of another name in the shared folder is the user's and stays.
bool IsViewFolderName(std::string_view name)
{
    if (!name.starts_with(kViewPrefix))
        return false;
    name.remove_prefix(kViewPrefix.size());
    const auto all = [](std::string_view part, int (*is)(int)) {
        for (const char c : part)
            if (!is(static_cast<unsigned char>(c)))
                return false;
        return !part.empty();
    };
    if (name.size() == 6 && all(name, std::isalnum))
        return true;
    return name.size() > 9 && name[8] == '-' && all(name.substr(0, 8), std::isxdigit)
        && all(name.substr(9), std::isxdigit);
}

} // namespace

std::string ReserveViewFolder()
{
    // The run's name keeps two instances over one data folder apart; the count keeps the
    // readings of this run apart.
    static std::atomic<unsigned> count{0};
    return JoinPath(GetAttachmentFolder(), Format("%s%s-%x", std::string(kViewPrefix).c_str(), ThisRunId().c_str(),
                                                  count.fetch_add(1) + 1));
}

bool MakeReservedViewFolder(const std::string& folder)
{
    const std::string shared = GetAttachmentFolder();
    const std::string name = ViewFolderName(folder);
    if (name.empty() || ParentPath(folder) != shared)
        return false;
    // The shared folder itself may be gone (removed by hand while the program ran).
    if (!CreateDirectory(folder, 0700) && !(CreateDirectories(shared) && CreateDirectory(folder, 0700))) {
        TellViewFileFailure(shared, errno);
        return false;
    }
    std::lock_guard lock(g_keptMutex);
    g_made.insert(name);
    return true;
}

void RemoveViewFolders(const std::string& attf, const std::string& dataFolder)
{
    std::vector<std::string> names;
    ListDirectory(attf, names, ListFilter::FoldersOnly);
    for (const std::string& name : names)
        if (IsViewFolderName(name))
            RemoveDirectoryTree(JoinPath(attf, name), dataFolder);
}

namespace {
thread_local const ViewFileFailureHandler* t_readerFailureHandler = nullptr;
} // namespace

ViewFileFailureScope::ViewFileFailureScope(const ViewFileFailureHandler* handler)
    : m_previous(std::exchange(t_readerFailureHandler, handler))
{
}

ViewFileFailureScope::~ViewFileFailureScope()
{
    t_readerFailureHandler = m_previous;
}

void SetViewFileFailureHandler(ViewFileFailureHandler handler)
{
    std::lock_guard lock(g_failureMutex);
    g_failureHandler = std::move(handler);
}

void TellViewFileFailure(const std::string& folder, int err)
{
    if (t_readerFailureHandler && *t_readerFailureHandler) {
        (*t_readerFailureHandler)(folder, err);
        return;
    }
    ViewFileFailureHandler handler;
    {
        std::lock_guard lock(g_failureMutex);
        handler = g_failureHandler;
    }
    if (handler)
        handler(folder, err);
}

namespace {

// The files of a kept folder that stay, and whether all of them do; false when the folder is
// not kept.
bool KeptFilesOf(const std::string& folder, KeptFolder& kept)
{
    const std::string name = ViewFolderName(folder);
    if (name.empty())
        return false;
    std::lock_guard lock(g_keptMutex);
    const auto it = g_kept.find(name);
    if (it == g_kept.end())
        return false;
    kept = it->second;
    return true;
}

// Removes what the folder holds but the files kept; true when it was not kept at all.
bool RemoveUnkept(const std::string& folder)
{
    KeptFolder kept;
    if (!KeptFilesOf(folder, kept))
        return true;
    std::vector<std::string> names;
    if (!kept.whole && ListDirectory(folder, names))
        for (const std::string& name : names)
            if (!kept.files.contains(name))
                RemoveViewPath(JoinPath(folder, name));
    return false;
}

void Keep(const std::string& folder, const std::string& file)
{
    const std::string name = ViewFolderName(folder);
    if (name.empty())
        return;
    std::lock_guard lock(g_keptMutex);
    KeptFolder& kept = g_kept[name];
    if (file.empty())
        kept.whole = true;
    else
        kept.files.insert(file);
}

} // namespace

void RemoveViewPath(const std::string& path)
{
    if (const std::string name = ViewFolderName(path); !name.empty() && ParentPath(path) == GetAttachmentFolder()) {
        std::lock_guard lock(g_keptMutex);
        if (!g_made.erase(name))
            return;
    }
    if (IsDirectory(path)) {
        if (RemoveUnkept(path))
            RemoveDirectoryTree(path, GetDataFolderPath());
    } else {
        RemoveFile(path);
    }
}

void KeepOpenedFile(const std::string& path)
{
    Keep(ParentPath(path), BaseName(path));
}

void KeepViewFolderUntilEnd(const std::string& folder)
{
    Keep(folder, {});
}

void RemoveKeptViewFolders()
{
    std::map<std::string, KeptFolder> kept;
    {
        std::lock_guard lock(g_keptMutex);
        kept.swap(g_kept);
        for (const auto& [name, files] : kept)
            g_made.erase(name);
    }
    const std::string shared = GetAttachmentFolder();
    for (const auto& [name, files] : kept)
        RemoveDirectoryTree(JoinPath(shared, name), GetDataFolderPath());
}

ViewAttachmentFolder::~ViewAttachmentFolder()
{
    if (!m_path.empty())
        RemoveViewPath(m_path);
}

const std::string& ViewAttachmentFolder::Path()
{
    if (m_path.empty())
        m_path = ReserveViewFolder();
    return m_path;
}

void ViewAttachmentFolder::Clear()
{
    // A file the user opened stays where it is (RemoveViewPath leaves it): the next mail's
    // files, whose names may be the same, go into a new folder.
    if (!m_path.empty())
        RemoveViewPath(m_path);
    m_path.clear();
}

} // namespace brl
