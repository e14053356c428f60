// Opening a saved attachment with the desktop's program for it, the one way the save dialog
// and the links of a shown mail open a received file.
#pragma once

#include <string>

namespace brl {

// Opens the file (a CP932 path) with the desktop unless it is gone or the desktop would run
// it; those cases get a message, and so does a file the desktop cannot open. True when the
// file was handed to the desktop.
bool OpenAttachmentFile(const std::string& path);

} // namespace brl
