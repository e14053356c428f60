// A held, sent or draft item written as a complete standalone mail file (".eml"), through the
// same routine that sends the compose window's mail.
#pragma once

#include "core/server_entry.h"

#include <string>

namespace brl {

// Reads the item header file and writes the item as a mail into `folder`: numbered
// ("<subject>NN_00000000.eml", for a copy onto a mail folder) or not ("<subject>.eml", for a
// drag out). HTML bodies go out as HTML mails with their pictures; attachments make a
// multipart mail. Returns the new file's path; empty, with nothing left behind, when the item
// cannot be read or the file cannot be written (`error` then says why).
std::string ExportItemToEml(const std::string& itemPath, const std::string& folder, bool numbered,
                            const ServerTable& servers, int listId, std::string* error = nullptr);

} // namespace brl
