// Stored mails and items as standalone mail files.
#include "store/eml_files.h"

#include "core/file_helpers.h"
#include "core/scramble.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "store/mail_file_names.h"

namespace brl {

std::string CopyMailAsEml(const std::string& mailPath, const std::string& folder, std::string_view subject)
{
    const std::string target = MakeMailFileName(subject, folder, ".eml");
    if (IsScrambledMailFile(mailPath)) {
        std::string text;
        if (!ReadWholeFile(mailPath, text))
            return {};
        ScrambleText(text);
        return WriteFileAtomic(target, text) ? target : std::string();
    }
    return CopyFile(mailPath, target, true) ? target : std::string();
}

std::string ItemEmlFileName(std::string_view subject, const std::string& folder, bool numbered)
{
    if (!numbered)
        return MakeMailFileName(subject, folder, ".eml");
    // The subject as a file name alone: an empty folder gives no path and ".x" no counter clash.
    const std::string title = GetFileTitleFromPath(MakeMailFileName(subject, "", ".eml"));
    for (int n = 0;; ++n) {
        std::string path = JoinPath(folder, Format("%s%02d_00000000.eml", title.c_str(), n));
        if (!PathExists(path))
            return path;
    }
}

} // namespace brl
