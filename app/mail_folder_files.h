// Removal of a mail folder's own files and of its twins in the trash and the spam folder,
// used when a folder goes away with its server entry.
#pragma once

#include "store/data_folders.h"

#include <functional>
#include <string>

namespace brl {

// Deletes list.txt, listx.txt, list.bak, custom.txt, custom.bak and doho.sdh of `folder` and
// removes the folder. When that worked, the folders of the same name under Dust and Spam are
// emptied and removed, and `dropListRows` (when set) gets 1030 or 1031 with that folder so the
// trash or spam list can drop its rows there. Only a folder inside the data folder is touched.
// True when the folder was removed.
bool RemoveMailFolderFiles(const std::string& folder, const DataFolderPaths& paths,
                           const std::function<void(int listId, const std::string& folder)>& dropListRows = {});

} // namespace brl
