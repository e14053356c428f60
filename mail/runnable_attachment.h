// Whether the desktop would run a received file rather than show it: the check made before
// an attachment is opened from the save dialog or from a link in a shown mail.
#pragma once

#include <string>

namespace brl {

// True when handing the file to the desktop would run it: an execute bit, a desktop entry (by
// name or by its "[Desktop Entry]" group), a script ("#!" or a script extension), an ELF or
// PE program, or a program of another system (.exe, .bat ...). Blanks and dots that end the
// name do not hide its extension.
bool IsRunnableAttachment(const std::string& path);

} // namespace brl
