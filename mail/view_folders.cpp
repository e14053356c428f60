// The attachment folders of the readings of stored mails, and the ones kept for the run.
#include "mail/view_folders.h"

#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace brl {
namespace {

constexpr std::string_view kViewPrefix = "view";

// The view folders (by their names inside the shared attachment folder; mkdtemp never gives a
// name twice while the folder is there) that stay until the end of the run: as a whole, or
// only the files named.
struct KeptFolder {
    bool whole = false;
    std::set<std::string> files;
};
std::mutex g_keptMutex;
std::map<std::string, KeptFolder> g_kept;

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

} // namespace

std::string MakeViewFolder()
{
    const std::string shared = GetAttachmentFolder();
    std::string path;
    // The shared folder is there once the start has made it: asked for first, a folder costs
    // one call to make.
    if (CreateUniqueDirectory(shared, kViewPrefix, path))
        return path;
    if (!CreateDirectories(shared) || !CreateUniqueDirectory(shared, kViewPrefix, path)) {
        TellViewFileFailure(shared, errno);
        return {};
    }
    return path;
}

void SetViewFileFailureHandler(std::function<void(const std::string& folder, int err)> handler)
{
    std::lock_guard lock(g_failureMutex);
    g_failureHandler = std::move(handler);
}

void TellViewFileFailure(const std::string& folder, int err)
{
    std::function<void(const std::string&, int)> handler;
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
    // A folder removed meanwhile (the data folder emptied by a command) is made again.
    if (m_path.empty() || !IsDirectory(m_path))
        m_path = MakeViewFolder();
    return m_path;
}

void ViewAttachmentFolder::Clear()
{
    if (m_path.empty())
        return;
    // A folder holding a kept file is left to the end of the run: the next mail's files, whose
    // names may be the same, go into a new one.
    if (RemoveUnkept(m_path))
        EmptyDirectory(m_path, GetDataFolderPath());
    else
        m_path.clear();
}

} // namespace brl
