// The attachments of one mail or item as the save dialog shows them and the copy a user keeps
// of an attachment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The full paths of a '|'-separated attachment field, last first (the save dialog's rows);
// empty fields are left out.
std::vector<std::string> AttachmentRows(std::string_view field);

// True for a file whose extension begins with "vcf" (ASCII letters without case).
bool IsVcardAttachment(std::string_view path);

// Copies an attachment to `target`, asking before it replaces a file there; the copy never
// keeps an execute bit. False when the copy was refused or failed (the failure was shown).
bool SaveAttachmentCopy(const std::string& source, const std::string& target);

} // namespace brl
