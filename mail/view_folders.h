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

// The path of a new folder of its own inside the shared attachment folder, made (mode 0700) by
// the first file a reading saves there: most mails have none, and nothing is made or removed
// for them.
std::string ReserveViewFolder();
// Makes the reserved folder (a reading's first file found it missing); false, with errno left
// as it was, when `folder` is no view folder of the shared attachment folder, and false once
// told when it cannot be made.
bool MakeReservedViewFolder(const std::string& folder);

// Removes a file, or a folder and all it holds but what stays until the end of the run;
// nothing outside the data folder.
void RemoveViewPath(const std::string& path);

// The file (one handed to the desktop or dragged out), in its view folder, stays until the end
// of the run; the folder's other files go with their reader. A path in no view folder is left
// as it is.
void KeepOpenedFile(const std::string& path);
// The folder (one of ReserveViewFolder's) stays until the end of the run: its files were handed
// on (the body of a broadcast, the attachments of a mail being written).
void KeepViewFolderUntilEnd(const std::string& folder);
// The end of the run: every folder kept until now goes.
void RemoveKeptViewFolders();

// Removes from the shared attachment folder `attf` every view folder a run left (one that never
// got to its clean-up, perhaps with a decrypted mail's files); every other folder in it stays.
// Nothing outside the data folder `dataFolder` goes.
void RemoveViewFolders(const std::string& attf, const std::string& dataFolder);

// Where a reading tells (on whatever thread it runs) that a file of its mail, or the page that
// shows it, could not be written: the folder it was to go into and the system's error number.
// The reader that runs on the thread hears it (ViewFileFailureScope), else the window's handler;
// without either nothing is told.
using ViewFileFailureHandler = std::function<void(const std::string& folder, int err)>;
void SetViewFileFailureHandler(ViewFileFailureHandler handler);
void TellViewFileFailure(const std::string& folder, int err);

// While it lives, the failures told on this thread go to `handler`: each reader (a pane, a
// viewer) tells its own, and one reader's end never silences another's.
class ViewFileFailureScope {
public:
    explicit ViewFileFailureScope(const ViewFileFailureHandler* handler);
    ~ViewFileFailureScope();
    ViewFileFailureScope(const ViewFileFailureScope&) = delete;
    ViewFileFailureScope& operator=(const ViewFileFailureScope&) = delete;

private:
    const ViewFileFailureHandler* m_previous;
};

// The folder of one reader: reserved when first asked for (made by its first file), removed
// with the reader, and a new one for each mail after Clear; a file the user opened stays to the
// end of the run.
class ViewAttachmentFolder {
public:
    ViewAttachmentFolder() = default;
    ~ViewAttachmentFolder();
    ViewAttachmentFolder(const ViewAttachmentFolder&) = delete;
    ViewAttachmentFolder& operator=(const ViewAttachmentFolder&) = delete;

    const std::string& Path();
    // The files of the mail read before go.
    void Clear();

private:
    std::string m_path;
};

} // namespace brl
