// The check for received files that the desktop would run.
#include "mail/runnable_attachment.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/fs.h"

#include <array>
#include <string_view>

namespace brl {

namespace {

// The desktop knows a launcher by its group line even without the ".desktop" name.
bool HasDesktopEntryGroup(std::string_view head)
{
    for (std::size_t pos = 0; pos < head.size();) {
        std::size_t end = head.find('\n', pos);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(pos, end - pos);
        if (line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.starts_with("[Desktop Entry]") || line.starts_with("[KDE Desktop Entry]") ||
            line.starts_with("[Desktop Action"))
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace

bool IsRunnableAttachment(const std::string& path)
{
    static constexpr std::array<std::string_view, 36> kRunnable = {
        "desktop", "sh",  "bash", "csh", "zsh", "ksh", "fish", "py",  "pl",  "rb",  "php", "tcl",
        "exe",     "com", "bat",  "cmd", "scr", "pif", "msi",  "vbs", "vbe", "js",  "jse", "wsf",
        "wsh",     "ps1", "jar",  "appimage", "run", "bin", "deb", "rpm", "lnk", "reg", "hta", "cpl"};
    // "run.desktop " and "x.exe." are what the desktop and Windows see as "run.desktop" and "x.exe".
    const std::string extension = GetExtensionFromPath(TrimTrailingBlanksAndDots(GetFileNameFromPath(path)));
    for (std::string_view runnable : kRunnable)
        if (!extension.empty() && CompareTextNoCase(extension, runnable) == 0)
            return true;
    if (HasExecuteBit(path))
        return true;
    // What the content says decides for the desktop where the name says nothing.
    std::string head;
    if (!ReadFileRange(path, 0, 4096, head))
        return false;
    return head.starts_with("#!") || head.starts_with("\x7F" "ELF") || head.starts_with("MZ") ||
           HasDesktopEntryGroup(head);
}

} // namespace brl
