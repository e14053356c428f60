// The attachment button of the main window.
#include "app/ui/main_window_mail_files.h"

#include "addrlist/address_book.h"
#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/item_eml_export.h"
#include "store/eml_files.h"
#include "store/ui/save_attf.h"

namespace brl {

// Connects the main window's attachment, paste and drag commands to mail files on disk. Attach
// registers the callbacks, and the rest of the work starts from them: the dialog through
// MainWindowCommands, the paste through the command router, drags through an exporter given to the
// mail and slot lists. Rows are named by list id and index and turned into paths by the window's
// list objects, so a row is only as good as the list's present order. The callbacks capture
// `this`, so Attach comes first and the object has to outlive their use.
MainWindowMailFiles::MainWindowMailFiles(CMain& window) : m_window(window) {}

MainWindowMailFiles::~MainWindowMailFiles()
{
    // Clears whichever callback is set, also one that Attach found and kept. The callback set by
    // Attach captures this object, and a later press of the button would call into it after its
    // end.
    MainWindowCommands::SetAttachmentSaveDialog({});
}

void MainWindowMailFiles::Attach()
{
    // The command itself belongs to the main window's commands, which ask for the dialog.
    // A dialog given before the window started (tests) is kept.
    if (!MainWindowCommands::HasAttachmentSaveDialog())
        MainWindowCommands::SetAttachmentSaveDialog([this](QWidget*, CMailEntry& entry) { RunSaveDialog(entry); });
    m_window.Router().SetCommandHandler(kCmdPasteItemFiles, [this](int) { OnPasteItemFiles(); });
    const std::string dragFolder = GetTempDDFolder();
    // The callbacks below take copies of this lambda and of the folder path, since a list may be
    // made long after Attach has returned and its locals are gone.
    auto offerDrag = [this, dragFolder](CColorList* list, int id) {
        if (list)
            list->SetDragExporter(
                [this, id](const std::vector<int>& rows, const std::string& folder) {
                    return ExportRowsForDrag(id, rows, folder);
                },
                dragFolder);
    };
    // Each mail list once it is made: a view's list is made when first shown.
    for (int id : {kMailTrashListId, kMailSpamListId, kMailBackupListId, kMailExternalListId, kMailDraftsListId,
                   kMailSentListId, kMailHeldListId})
        m_window.WhenControlMade(id, &m_window, [offerDrag, id](QWidget* control) {
            if (auto* list = qobject_cast<CColorList*>(control))
                offerDrag(list, id);
        });
    m_window.Lists().ForEachSlotList(&m_window, [offerDrag](int id, CColorList* list) { offerDrag(list, id); });
}

// Rows that cannot be exported are dropped without a message, so the result can be shorter than
// `rows` and must not be matched to it by index.
std::vector<std::string> MainWindowMailFiles::ExportRowsForDrag(int listId, const std::vector<int>& rows,
                                                                const std::string& folder)
{
    std::vector<std::string> files;
    // A project's folder list holds item files; its mails go out named after the file.
    if (CListSlotTable::IsSlotId(listId)) {
        for (int row : rows) {
            const std::string path = m_window.Lists().ItemFile(listId, row);
            if (CompareTextNoCase(GetExtensionFromPath(path), "eml") == 0 && FileExists(path))
                if (std::string written = CopyMailAsEml(path, folder, GetFileTitleFromPath(path)); !written.empty())
                    files.push_back(std::move(written));
        }
        return files;
    }
    MainWindowMailLists* lists = m_window.MailLists();
    CColorList* view = lists ? lists->MailList(listId) : nullptr;
    const MailListColumns* columns = lists ? lists->Columns(listId) : nullptr;
    // Both pointers are null without the mail lists object, and also for an id that is no mail
    // list; such a drag yields no files.
    if (!view || !columns)
        return files;
    for (int row : rows) {
        // For a message of an Outlook Express store that was not opened yet, this call is what
        // extracts it into a file, so it has to come before the FileExists test.
        const std::string path = lists->GetListItemText(listId, row);
        if (path.empty() || !FileExists(path))
            continue;
        std::string written;
        const std::string extension = GetExtensionFromPath(path);
        if (CompareTextNoCase(extension, "txt") == 0) {
            // A drag offers no place for a message: an item that cannot be written stays behind.
            written = brl::ExportItemToEml(path, folder, false, m_window.State().m_servers, listId, nullptr);
        } else if (CompareTextNoCase(extension, "eml") == 0) {
            // A negative index means the list has no subject column; the copy is then asked for
            // with an empty subject.
            const std::string subject = columns->subject >= 0 ? std::string(view->List().GetItemText(row, columns->subject))
                                                              : std::string();
            written = CopyMailAsEml(path, folder, subject);
        }
        if (!written.empty())
            files.push_back(written);
    }
    return files;
}

void MainWindowMailFiles::RunSaveDialog(CMailEntry& entry)
{
    CSaveAttf dialog(&m_window);
    // The dialog keeps a pointer to the caller's entry and lives on this stack frame, so a runner
    // must finish with both before it returns.
    dialog.Entry = &entry;
    if (MainWindowAddressBook* book = m_window.AddressBook()) {
        dialog.importVcard = [book](const std::string& path) {
            return ImportVcardAsNewEntry(path, book->RecipientFolder(), book->Recipients(), book->FirstServerIdent());
        };
    }
    // Called by hand before either branch, so a test runner gets a dialog as fully set up as one
    // shown with exec().
    dialog.OnInitDialog();
    if (m_runner)
        m_runner(dialog);
    else
        dialog.exec();
    if (MainWindowMailLists* lists = m_window.MailLists())
        lists->UpdateFolderStatus();
}

// Passes the id of the list shown now, not one derived from `itemPath`, so call it while the
// item's own list is current.
std::string MainWindowMailFiles::ExportItemToEml(const std::string& itemPath, const std::string& folder, bool numbered)
{
    std::string error;
    const MainState& state = m_window.State();
    std::string path = brl::ExportItemToEml(itemPath, folder, numbered, state.m_servers, CurrentListIdOf(m_window.State()),
                                            &error);
    if (path.empty())
        ShowMessage(Format("%s\n%s", error.c_str(), itemPath.c_str()), MB_ICONWARNING);
    return path;
}

int MainWindowMailFiles::OnPasteItemFiles()
{
    MainWindowMailLists* lists = m_window.MailLists();
    const int listId = CurrentListIdOf(m_window.State());
    CColorList* view = lists ? lists->MailList(listId) : nullptr;
    // The store list is the one mail list that shows a single folder.
    if (!view || listId != kMailExternalListId)
        return 0;
    if (RefusePasteAfterFailedCopy())
        return 0;
    const std::string folder = lists->CurrentStoreFolder();
    const std::string copyList = GetCopyListPath(1);
    std::string text;
    // The tests run left to right: the list of copied files is read only when the target folder is
    // there and the list exists.
    if (folder.empty() || !IsDirectory(folder) || !FileExists(copyList) || !ReadWholeFile(copyList, text))
        return 0;
    const int rowsBefore = view->List().GetItemCount();
    int pasted = 0, lastRow = -1;
    std::size_t start = 0;
    while (start < text.size()) {
        // The text is cut at line feeds and a trailing carriage return is dropped: "a\r\nb" gives
        // "a", then "b". A last line without a line feed ends at text.size(), and `start` then
        // passes the end and stops the loop.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string source = text.substr(start, end - start);
        start = end + 1;
        if (!source.empty() && source.back() == '\r')
            source.pop_back();
        if (source.empty() || !FileExists(source))
            continue;
        const std::string target = JoinPath(folder, GetFileNameFromPath(source));
        if (PathExists(target)) {
            ShowMessage("同名のファイルが存在します。"_sj, MB_ICONQUESTION);
            continue;
        }
        CMailEntry entry;
        entry.m_filePath = source;
        // Parsed from the source before the copy; only the path is switched to the target
        // afterwards, so the new row shows the mail's data but names the file in this folder.
        ParseMailEntryFileFull(entry);
        if (!CopyFile(source, target, false))
            continue;
        entry.m_filePath = target;
        TouchListFile(target, listId);
        // A sorted insert may land above rows pasted earlier and shift them. Only the index of the
        // latest insert is kept, and that one is still right when the row is selected below.
        lastRow = lists->InsertMailRow(entry, listId, true);
        ++pasted;
    }
    if (lastRow >= 0) {
        view->SelectOnly(lastRow);
        view->setFocus();
    }
    if (pasted && rowsBefore == 0)
        lists->UpdateFolderStatus();
    return pasted;
}

} // namespace brl
