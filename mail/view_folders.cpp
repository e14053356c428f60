// The attachment folders of the mail views.
#include "mail/view_folders.h"

#include "core/file_helpers.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"

namespace brl {

std::string MakeViewFolder()
{
    const std::string shared = GetAttachmentFolder();
    std::string path;
    if (!CreateDirectories(shared) || !CreateUniqueDirectory(shared, "view", path))
        return {};
    return path;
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
