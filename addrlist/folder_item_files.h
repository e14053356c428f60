// The item files behind the rows of a folder list, changed by the item editor: a mail's From
// and Subject lines, a hand-made mail item, the name and address lines of a vCard entry, the
// address and name of a Windows Contacts file. Every rewrite goes to a temporary file that is
// renamed over the item, so a failure leaves the item as it was. No Qt here.
#pragma once

#include "platform/fs.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace brl {

enum class FolderItemKind { Mail, Vcard, Contact, Certificate };

// By the file's extension; anything that is not a card, contact or certificate is a mail.
FolderItemKind FolderItemKindOf(std::string_view path);

// The header of a mail text with its From line set to the name and address and its Subject
// line to `subject`; continuation lines of a replaced line are dropped, and a From line, or a
// non-empty Subject, missing from the header is added at its end. Non-ASCII names and
// subjects become ISO-2022-JP encoded words. The body is copied unchanged.
std::string RewriteMailHeaderText(std::string_view text, std::string_view name, std::string_view address,
                                  std::string_view subject);

// RewriteMailHeaderText over a mail item file; a file stored scrambled is unscrambled first
// and written scrambled again. False when it cannot be read or written (`failure` records a
// failed write).
bool RewriteMailItemFile(const std::string& path, std::string_view name, std::string_view address,
                         std::string_view subject, FileFailure* failure = nullptr);

// The text of a mail item typed in by hand.
std::string BuildHandMadeMailText(std::string_view name, std::string_view address, std::string_view subject,
                                  std::time_t now);

// Writes a hand-made item as "<number>.eml" into `folder`, starting at `number` and taking
// the next number while a file of that name exists: an existing item is never replaced.
// Returns the new file's path, empty on failure, which `failure` records (EEXIST: no free
// number).
std::string CreateHandMadeMailItem(const std::string& folder, std::string_view name, std::string_view address,
                                   std::string_view subject, std::uint32_t number, std::time_t now,
                                   FileFailure* failure = nullptr);

// A vCard entry by the position its row keeps (the address's line number, the N line's in
// the high 16 bits): the N value up to its first ';' becomes `name`, the address of the EMAIL
// line `address`. False when the lines are not where the position says, or when the file
// cannot be read or written (`failure` records a failed write).
bool RewriteVcardEntry(const std::string& path, std::uint32_t position, std::string_view name,
                       std::string_view address, FileFailure* failure = nullptr);

// Removes the EMAIL line of an entry from its vCard file; a card left without any address is
// removed whole. False when the line is not an EMAIL line or the file cannot be read or
// written (that file and the system's reason go to `failure`).
bool RemoveVcardEntry(const std::string& path, std::uint32_t position, FileFailure* failure = nullptr);

// A Windows Contacts file's address at its byte position replaced (`failure` records a
// failed write).
bool RewriteContactAddress(const std::string& path, std::size_t position, std::string_view address,
                           FileFailure* failure = nullptr);

// The path a Contacts file takes when its name becomes `name`: "<folder>/<name>.contact".
// Empty for a name that cannot be a file name (empty, a path separator, "." or "..").
std::string ContactPathForName(const std::string& path, std::string_view name);

} // namespace brl
