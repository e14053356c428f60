// Attachments as the save dialog lists, opens and copies them.
#include "store/attachment_files.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>

namespace brl {

std::vector<std::string> AttachmentRows(std::string_view field)
{
    std::vector<std::string> rows;
    const int count = field.empty() ? 0 : CountPipeSeparators(field) + 1;
    for (int i = 0; i < count; ++i) {
        std::string path = GetPipeField(field, i);
        if (!path.empty())
            rows.push_back(std::move(path));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

bool IsVcardAttachment(std::string_view path)
{
    return MatchPrefixNoCase(GetExtensionFromPath(path), "vcf") == 3;
}

bool IsRunnableAttachment(const std::string& path)
{
    static constexpr std::array<std::string_view, 36> kRunnable = {
        "desktop", "sh",  "bash", "csh", "zsh", "ksh", "fish", "py",  "pl",  "rb",  "php", "tcl",
        "exe",     "com", "bat",  "cmd", "scr", "pif", "msi",  "vbs", "vbe", "js",  "jse", "wsf",
        "wsh",     "ps1", "jar",  "appimage", "run", "bin", "deb", "rpm", "lnk", "reg", "hta", "cpl"};
    const std::string extension = GetExtensionFromPath(path);
    for (std::string_view runnable : kRunnable)
        if (!extension.empty() && CompareTextNoCase(extension, runnable) == 0)
            return true;
    if (HasExecuteBit(path))
        return true;
    std::string head;
    return ReadFileRange(path, 0, 2, head) && head == "#!";
}

bool SaveAttachmentCopy(const std::string& source, const std::string& target)
{
    if (!CopyFileWithConfirm(source, target))
        return false;
    ClearExecuteBits(target);
    return true;
}

} // namespace brl
