// A registry export (.reg) read into the program's key store: what lived only in the registry
// of another machine (mail accounts, identities, signatures) becomes readable here. Keys
// outside HKEY_CURRENT_USER are left out; texts become CP932.
#pragma once

#include "platform/keystore.h"

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Parses an export in UTF-16LE with its byte-order mark or in CP932, "Windows Registry Editor
// Version 5.00" or "REGEDIT4". False with the 1-based line and a Japanese reason on the first
// line that cannot be taken; nothing is returned then.
bool ParseRegExport(std::string_view bytes, std::vector<KeyStoreEntry>& entries, int& errorLine, std::string& reason);

// Reads the file and writes its keys into the key store, all or nothing. False with a
// Japanese message naming the file and, for bad content, the line.
bool ImportRegFile(const std::string& path, std::string& message);

} // namespace brl
