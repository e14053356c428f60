// The attachments of one mail or item as the save dialog shows them, the test for files the
// desktop would run instead of show, and the copy a user keeps of an attachment.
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

// True when handing the file to the desktop would run it: an execute bit, a desktop entry (by
// name or by its "[Desktop Entry]" group), a script ("#!" or a script extension), an ELF or
// PE program, or a program of another system (.exe, .bat ...). Blanks and dots that end the
// name do not hide its extension.
bool IsRunnableAttachment(const std::string& path);

// Copies an attachment to `target`, asking before it replaces a file there; the copy never
// keeps an execute bit. False when the copy was refused or failed (the failure was shown).
bool SaveAttachmentCopy(const std::string& source, const std::string& target);

} // namespace brl
