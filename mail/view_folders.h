// The folders the readings of stored mails write their files into: each reading (the content
// pane, every viewer, a reply or forward being prepared, the body mail, an import, a page
// made for a window) writes the files of its mail into a folder of its own inside Mail/Attf,
// so that no reading replaces or removes what another one holds, and a folder goes as a whole
// with its reader, whatever the names. A file the user opened, saved or dragged out keeps its
// folder until the end of the run: the program it went to may read it long after the view
// moved on. What a run leaves (a kill) goes at the next start with the other view folders.
#pragma once

#include <functional>
#include <string>

namespace brl {

// A new folder of its own (mode 0700) inside the shared attachment folder; empty when it
// cannot be made (a parse given no folder saves no file; the failure is told).
std::string MakeViewFolder();

// Removes a file, or a folder and all it holds but what stays until the end of the run;
// nothing outside the data folder.
void RemoveViewPath(const std::string& path);

// The file (one handed to the desktop or dragged out), in its view folder, stays until the end
// of the run; the folder's other files go with their reader. A path in no view folder is left
// as it is.
void KeepOpenedFile(const std::string& path);
// The folder (one of MakeViewFolder's) stays until the end of the run: its files were handed
// on (the body of a broadcast, the attachments of a mail being written).
void KeepViewFolderUntilEnd(const std::string& folder);
// The end of the run: every folder kept until now goes.
void RemoveKeptViewFolders();

// Where a reading tells (on whatever thread it runs) that a file of its mail, or the page that
// shows it, could not be written: the folder it was to go into and the system's error number.
// The window says so; without a handler nothing is told.
void SetViewFileFailureHandler(std::function<void(const std::string& folder, int err)> handler);
void TellViewFileFailure(const std::string& folder, int err);

// The folder of one reader: made when first asked for, removed with the reader (or at the end
// of the run, when one of its files was opened).
class ViewAttachmentFolder {
public:
    ViewAttachmentFolder() = default;
    ~ViewAttachmentFolder();
    ViewAttachmentFolder(const ViewAttachmentFolder&) = delete;
    ViewAttachmentFolder& operator=(const ViewAttachmentFolder&) = delete;

    // The folder; empty when it cannot be made.
    const std::string& Path();
    // The files of the mail read before go (a folder with an opened file is left to the end of
    // the run, and the next mail gets a new one).
    void Clear();

private:
    std::string m_path;
};

} // namespace brl
