// Stored mails copied out as standalone ".eml" files named after their subject, and the names
// that items written as mail files take in a mail folder.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// Copies a stored mail into `folder` as "<subject>.eml" (a free name, see MakeMailFileName),
// in readable form when the mail is stored scrambled. Returns the new path, empty when nothing
// was written.
std::string CopyMailAsEml(const std::string& mailPath, const std::string& folder, std::string_view subject);

// The first free "<subject>NN_00000000.eml" of `folder` (NN from 00; "件名なし" for an empty
// subject) when `numbered`, else the free "<subject>.eml".
std::string ItemEmlFileName(std::string_view subject, const std::string& folder, bool numbered);

} // namespace brl
