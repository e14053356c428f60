// Copying mails of an external store into the program: into a received-mail folder (the
// target folder made by name, with its limits, and the mails copied under free names) or into
// the drafts folder as items to send.
#pragma once

#include "core/mail_records.h"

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

// The first free "N%04d.txt" of an outbox folder, numbers from 1; empty when all are taken.
std::string FreeOutboxItemPath(const std::string& folder);

// Each mail written as a new item of the drafts folder `ysndFolder` (sender, recipients
// without their labels, subject, body and attachments of the mail). Reports
// "%d 件インポートしました。" and returns the items written, their m_filePath set.
std::vector<CMailItem> ImportMailsToOutbox(const std::vector<std::string>& files, const std::string& ysndFolder,
                                           const std::string& mailRoot);

} // namespace brl
