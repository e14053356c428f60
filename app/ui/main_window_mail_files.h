// Mail files of the main window: the attachment-save dialog of the attachment button, whose attached vCards go into the address book, the paste of copied mail files into
// the shown mail folder (command 1820), items written as mail files and rows dragged out as files.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMain;
class CSaveAttf;
struct CMailEntry;

namespace brl {

inline constexpr int kCmdPasteItemFiles = 1820;

class MainWindowMailFiles {
public:
    explicit MainWindowMailFiles(CMain& window);
    ~MainWindowMailFiles();

    // Registers command 1820 and gives the attachment button (command 1175) its dialog.
    void Attach();
    // Runs the dialog for an entry whose attachment field is filled (the property sheet's
    // button too).
    void RunSaveDialog(CMailEntry& entry);

    // The files named in copyf.txt copied into the folder of the shown store list, each a new
    // row, the last one selected; a name taken in the folder is reported and left alone.
    // Returns the files pasted.
    int OnPasteItemFiles();

    // A held, sent or draft item written as a mail file into `folder` (numbered for a copy
    // onto a mail folder, by subject alone for a drag out); a failure is shown and gives "".
    std::string ExportItemToEml(const std::string& itemPath, const std::string& folder, bool numbered);

    // The selected rows of a mail or item list dragged out of the program: stored mails copied
    // as "<subject>.eml" (readable when kept scrambled), held, sent and draft items written as
    // mails; cards and group lists in the trash are no mails and stay behind; the mail files of
    // a project's folder list go by their file names. Returns the files.
    std::vector<std::string> ExportRowsForDrag(int listId, const std::vector<int>& rows, const std::string& folder);

    // Tests drive the dialog instead of running it modally.
    void SetDialogRunner(std::function<void(CSaveAttf&)> runner) { m_runner = std::move(runner); }

private:
    CMain& m_window;
    std::function<void(CSaveAttf&)> m_runner;
};

} // namespace brl
