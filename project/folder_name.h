// The check of a typed folder or project name before the folder is made or renamed: empty,
// unchanged, characters a file name cannot hold, a name the file system cannot store, or a
// folder of that name already there.
#pragma once

#include <string>

namespace brl {

// The longest file name the file system stores, in bytes of its UTF-8 form.
inline constexpr std::size_t kMaxFolderNameBytes = 255;

enum class FolderNameVerdict {
    Accept,   // `path` is the folder to make or rename to
    Cancel,   // a rename to the very same name: nothing to do
    Refuse,   // `message` tells why; the dialog stays open
};

struct FolderNameCheck {
    FolderNameVerdict verdict = FolderNameVerdict::Refuse;
    std::string message;   // CP932
    std::string path;      // parent joined with the name
};

// `parent` holds the folder, `current` is its name when renaming; all CP932. A rename that
// changes only the case of letters is accepted although the folder exists under the old
// spelling.
FolderNameCheck CheckFolderName(const std::string& parent, const std::string& current, const std::string& text,
                                bool projectMode, bool renameMode);

} // namespace brl
