// The attachment folders of the mail views: each view (the content pane, every viewer) writes
// the files of the mail it shows into a folder of its own inside Mail/Attf, so that no view
// replaces or removes what another one shows, and a view removes its files as a whole,
// whatever their names.
#pragma once

#include <string>

namespace brl {

// A new folder of its own (mode 0700) inside the shared attachment folder; empty when it
// cannot be made (a parse given no folder saves no file).
std::string MakeViewFolder();

// Removes a file, or a folder and all it holds; nothing outside the data folder.
void RemoveViewPath(const std::string& path);

// Removes from the shared attachment folder `attf` every folder MakeViewFolder made (a run that
// never got to its clean-up left them, perhaps with a decrypted mail's files); every other
// folder in it stays. Nothing outside the data folder `dataFolder` goes.
void RemoveViewFolders(const std::string& attf, const std::string& dataFolder);

// The folder of one view that shows one mail at a time: made when first asked for, emptied
// when the view shows another mail, removed with the view.
class ViewAttachmentFolder {
public:
    ViewAttachmentFolder() = default;
    ~ViewAttachmentFolder();
    ViewAttachmentFolder(const ViewAttachmentFolder&) = delete;
    ViewAttachmentFolder& operator=(const ViewAttachmentFolder&) = delete;

    // The folder; empty when it cannot be made.
    const std::string& Path();
    // Removes every file of the mail shown before.
    void Clear();

private:
    std::string m_path;
};

} // namespace brl
