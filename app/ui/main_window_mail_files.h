// Mail files of the main window: the attachment button (command 1175) with the attachment-save
// dialog, whose attached vCards go into the address book, the paste of copied mail files into
// the shown mail folder (command 1820), and items written as mail files.
#pragma once

#include <functional>
#include <string>

class CMain;
class CSaveAttf;
struct CMailEntry;

namespace brl {

inline constexpr int kCmdSaveAttachments = 1175;
inline constexpr int kCmdPasteItemFiles = 1820;

class MainWindowMailFiles {
public:
    explicit MainWindowMailFiles(CMain& window);

    // Registers commands 1175 and 1820.
    void Attach();
    // With exactly one row of a mail list, or of the held, sent or draft list, selected and
    // the mail or item carrying attachments: its attachments in the dialog.
    void OnSaveAttachments();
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

    // Tests drive the dialog instead of running it modally.
    void SetDialogRunner(std::function<void(CSaveAttf&)> runner) { m_runner = std::move(runner); }

private:
    CMain& m_window;
    std::function<void(CSaveAttf&)> m_runner;
};

} // namespace brl
