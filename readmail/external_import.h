// Copying mails of an external store into the program's received-mail folders: the target
// folder made by name (with its limits) and the copy of the chosen mails under free names.
// No command reaches these yet; they keep the messages the import would show.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brl {

inline constexpr int kMaxMailFolders = 50;

// A new received-mail folder `name` below `recvFolder`: refused when `folderCount` folders
// exist already or the folder exists; false after the message.
bool CreateImportTargetFolder(const std::string& recvFolder, const std::string& name, int folderCount,
                              std::string& path);

// Copies each mail into `target` under a free name, skipping a mail whose file title is
// already there (with a message naming it). `progress` (may be empty) gets each file before
// its copy. Reports "%d 件インポートしました。" and returns the number copied. Refused with a
// message when mail folders are off.
int ImportMailsIntoFolder(const std::vector<std::string>& files, const std::string& target, bool mailFoldersOn,
                          const std::function<void(const std::string& file)>& progress = {});

} // namespace brl
