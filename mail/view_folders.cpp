// The attachment folders of the mail views.
#include "mail/view_folders.h"

#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace brl {

namespace {

constexpr std::string_view kViewPrefix = "view";

// The name CreateUniqueDirectory gives: the prefix and six letters or digits.
bool IsViewFolderName(std::string_view name)
{
    if (name.size() != kViewPrefix.size() + 6 || !name.starts_with(kViewPrefix))
        return false;
    for (const char c : name.substr(kViewPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::string MakeViewFolder()
{
    const std::string shared = GetAttachmentFolder();
    std::string path;
    if (!CreateDirectories(shared) || !CreateUniqueDirectory(shared, kViewPrefix, path))
        return {};
    return path;
}

void RemoveViewFolders(const std::string& attf, const std::string& dataFolder)
{
    std::vector<std::string> names;
    ListDirectory(attf, names, ListFilter::FoldersOnly);
    for (const std::string& name : names)
        if (IsViewFolderName(name))
            RemoveDirectoryTree(JoinPath(attf, name), dataFolder);
}

void RemoveViewPath(const std::string& path)
{
    if (IsDirectory(path))
        RemoveDirectoryTree(path, GetDataFolderPath());
    else
        RemoveFile(path);
}

ViewAttachmentFolder::~ViewAttachmentFolder()
{
    if (!m_path.empty())
        RemoveDirectoryTree(m_path, GetDataFolderPath());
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
    if (!m_path.empty())
        EmptyDirectory(m_path, GetDataFolderPath());
}

} // namespace brl
