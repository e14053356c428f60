// Removal of a mail folder's own files.
#include "app/mail_folder_files.h"

#include "platform/fs.h"
#include "platform/paths.h"

namespace brl {

// Deletes the folder's own list files, then the folder, and only after that turns to the folders
// of the same name under the trash and spam roots, so a false return leaves those and their rows
// untouched.
bool RemoveMailFolderFiles(const std::string& folder, const DataFolderPaths& paths,
                           const std::function<void(int listId, const std::string& folder)>& dropListRows)
{
    if (!IsInsideFolder(folder, paths.m_dataFolder))
        return false;
    for (const char* name : {"list.txt", "listx.txt", "list.bak", "custom.txt", "custom.bak", "doho.sdh"})
        RemoveFile(JoinPath(folder, name));
    if (!RemoveDirectory(folder))
        return false;
    const std::string name = BaseName(folder);
    const std::pair<const std::string*, int> twins[] = {{&paths.m_dustFolder, 1030}, {&paths.m_spamFolder, 1031}};
    for (const auto& [root, listId] : twins) {
        const std::string twin = JoinPath(*root, name);
        if (!IsDirectory(twin))
            continue;
        // The return value speaks for the main folder alone; how the removal of a twin ends does
        // not change it.
        DeleteFolderFiles(2, twin, paths);
        RemoveDirectory(twin);
        if (dropListRows)
            dropListRows(listId, twin);
    }
    return true;
}

} // namespace brl
