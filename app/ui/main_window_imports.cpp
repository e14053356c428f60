// Tools > imports of server settings and signatures; mails of the external store copied in.
#include "app/ui/main_window_imports.h"

#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/outbox_items.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_item_ops.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "controls/ui/progress_wnd.h"
#include "core/file_helpers.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/account_import.h"
#include "readmail/external_import.h"
#include "readmail/ui/import_dialogs.h"

namespace brl {
namespace {

// A static inside a function exists from its first use on, whatever the start-up order. While it
// is empty, dialogs run with exec().
ImportDialogRunner& Runner()
{
    static ImportDialogRunner runner;
    return runner;
}

// m_modalDialogOpen is a counter, not a switch: with one dialog opened over another it goes 1, 2,
// 1, 0 and does not claim too early that none is open.
int Run(MainState& state, QDialog& dialog)
{
    ++state.m_modalDialogOpen;
    const int result = Runner() ? Runner()(dialog) : dialog.exec();
    --state.m_modalDialogOpen;
    return result;
}

// The mail files of the selected rows of list 42000; an Outlook Express row's message is
// extracted on the way.
std::vector<std::string> SelectedExternalMails(CMain& window)
{
    std::vector<std::string> files;
    MainWindowMailLists* lists = window.MailLists();
    CColorList* list = lists ? lists->MailList(kMailExternalListId) : nullptr;
    if (!list)
        return files;
    // Rows without a file, or whose file has gone, are dropped silently, so the imports may handle
    // fewer mails than there are selected rows.
    for (int row : list->SelectedRows())
        if (std::string file = lists->GetListItemText(kMailExternalListId, row); !file.empty() && FileExists(file))
            files.push_back(std::move(file));
    return files;
}

// Runs `import` with every row of list 42000 selected, the selection set by code, and gives
// the user's selection back.
int WithAllExternalRows(CMain& window, const std::function<int()>& import)
{
    MainWindowMailLists* lists = window.MailLists();
    CColorList* list = lists ? lists->MailList(kMailExternalListId) : nullptr;
    if (!list)
        return 0;
    // The selection is kept as row numbers, which is why they are tested against the row count
    // again after the import.
    const std::vector<int> before = list->SelectedRows();
    MainState& state = window.State();
    AddressListModel& model = list->List();
    // The rows are marked in the model and shown in one go: a store folder can hold 100,000.
    ++state.m_listChanging;
    for (int row = 0; row < model.GetItemCount(); ++row)
        model.SetSelected(row, true);
    list->SyncSelectionFromList();
    // The counter goes down before the import, which should run as if the user had made the
    // selection, and up again for the restoring.
    --state.m_listChanging;
    const int done = import();
    ++state.m_listChanging;
    // Every row is still selected at this point; without clearing them first, the earlier rows
    // would merely be added to a full selection.
    model.SelectNone();
    for (int row : before)
        if (row < model.GetItemCount())
            model.SetSelected(row, true);
    list->SyncSelectionFromList();
    --state.m_listChanging;
    return done;
}

} // namespace

// Writes the draft items first and then adds their rows to the drafts list. Without the mail lists
// the items are still written and counted; only the rows are left out.
int ImportExternalMailsToOutbox(CMain& window)
{
    const std::vector<std::string> files = SelectedExternalMails(window);
    if (files.empty())
        return 0;
    const DataFolderPaths& paths = window.State().m_paths;
    // The folders of items a stopped import left without their header hold the numbers the
    // import takes.
    RemoveOrphanItemFolders(paths.m_ysndFolder, {}, paths.m_mailRoot);
    const std::vector<CMailItem> items = ImportMailsToOutbox(files, paths.m_ysndFolder, paths.m_mailRoot);
    if (MainWindowMailLists* lists = window.MailLists())
        for (const CMailItem& item : items)
            lists->InsertOutboxRow(kMailDraftsListId, item, true);
    return static_cast<int>(items.size());
}

int ImportExternalMailsToFolder(CMain& window)
{
    MainState& state = window.State();
    const std::string recv = state.m_paths.m_recvFolder;
    // The received-mail folders are the program's mail folders: without them there is nowhere to copy to.
    if (!IsDirectory(recv))
        return ImportMailsIntoFolder({}, {}, false);
    // The folder is chosen before the selected mails are collected, so a cancel costs no
    // extraction of messages.
    CWinMail dialog(&window, recv);
    if (Run(state, dialog) != QDialog::Accepted || dialog.Folder().empty())
        return 0;
    // A folder made in the dialog is put into the tree even if no mail is copied afterwards.
    if (dialog.FolderCreated())
        window.Lists().BuildFolderTree(true);
    const std::vector<std::string> files = SelectedExternalMails(window);
    CProgressWnd progress(&window, "メールのインポート"_sj);
    // The bar takes one step for each file the import reports, so three files give the range 0 to
    // 3.
    progress.SetRange(0, static_cast<int>(files.size()));
    const int copied = ImportMailsIntoFolder(files, dialog.Folder(), true, [&progress](const std::string& file) {
        progress.SetText(Format("%s をインポート中..."_sj, GetFileNameFromPath(file).c_str()));
        progress.StepIt();
        // The import runs on this thread; handling waiting events here lets the progress window
        // repaint between files.
        progress.PeekAndPump(false);
    });
    progress.DestroyWindow();
    return copied;
}

// The inner import takes the selection as its input, so selecting every row beforehand is all that
// is needed to widen it to the whole list.
int ImportAllExternalToOutbox(CMain& window)
{
    return WithAllExternalRows(window, [&window] { return ImportExternalMailsToOutbox(window); });
}

int ImportAllExternalToFolder(CMain& window)
{
    return WithAllExternalRows(window, [&window] { return ImportExternalMailsToFolder(window); });
}

// True means that the rows were handed to the drop code, not that each of them was copied;
// failures of single mails are reported there.
bool CopyExternalMailsToList(CMain& window, int targetListId)
{
    // The slot is tested here although the copy tests it again, because the copy returns nothing
    // and the caller needs to know of a refusal.
    const CListSlot* slot = window.State().m_listSlots.FindListSlot(targetListId);
    if (!slot || !slot->m_inUse)
        return false;
    if (!IsDirectory(slot->m_folderPath)) {
        ShowMessage(Format("フォルダが無効になっているためインポートできません。\n\n%s"_sj, slot->m_folderPath.c_str()),
                    MB_ICONINFORMATION);
        return false;
    }
    MainWindowItemOps* ops = window.ItemOps();
    if (!ops)
        return false;
    ops->CopyDroppedItemsToFolder(kMailExternalListId, targetListId);
    return true;
}

// Gives 0 for a missing address book and for a cancel as well as for an import that added nothing;
// a caller cannot tell these apart.
int ImportCsvList(CMain& window)
{
    MainWindowAddressBook* book = window.AddressBook();
    if (!book || !book->Recipients())
        return 0;
    CInport dialog(&window, *book->Recipients(), book->ServerIdents());
    if (Run(window.State(), dialog) != QDialog::Accepted)
        return 0;
    return dialog.Result().inserted;
}

// Stays in force for every later dialog of these imports; an empty function brings exec() back.
void SetImportDialogRunner(ImportDialogRunner runner)
{
    Runner() = std::move(runner);
}

// Fills the server table in place, with no dialog and no refresh of controls.
void ImportFirstStartAccount(MainState& state)
{
    ImportMailAccounts(state.m_servers, state.ImportKind(), state.ImportStoreFolder());
}

// The handlers hold the window by reference, so it must live as long as its router may call them.
void RegisterImportCommands(CMain& window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdImportAccounts, [&window](int) {
        MainState& state = window.State();
        CInportServer dialog(&window, state.ImportKind(), state.ImportStoreFolder(), state.m_servers);
        if (Run(state, dialog) != QDialog::Accepted)
            return;
        // The project controls list the servers by name: the new ones appear there.
        CProject project;
        // The project is read out before the exchange, which takes it as its argument.
        window.Lists().GetCurrentProject(project);
        window.Lists().ExchangeProjectControls(project, 2, 1);
    });
    router.SetCommandHandler(kCmdImportSignatures, [&window](int) {
        MainState& state = window.State();
        CInportSign dialog(&window, state.ImportKind(), state.m_paths.m_mailRoot);
        Run(state, dialog);
    });
}

} // namespace brl
