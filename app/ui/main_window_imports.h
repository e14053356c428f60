// The main window's imports from other mail programs: Tools 32943 (server settings) and 32930
// (signatures) with their dialogs, the silent fill of server entry 0 at the first start, and
// the copy of the external store's mails (list 42000) into the drafts or a received-mail
// folder and the CSV import into the address book, which no menu offers yet.
#pragma once

#include <QDialog>

#include <functional>

class CMain;

namespace brl {

struct MainState;

void RegisterImportCommands(CMain& window);

// The first start's import of entry 0 from the store the window would show.
void ImportFirstStartAccount(MainState& state);

// The selected rows of list 42000 written as draft items and shown in list 1033; the number
// written.
int ImportExternalMailsToOutbox(CMain& window);
// The selected rows of list 42000 copied into a received-mail folder chosen with CWinMail,
// under a progress window; the number copied.
int ImportExternalMailsToFolder(CMain& window);
// The same for every row of list 42000; the selection is given back afterwards.
int ImportAllExternalToOutbox(CMain& window);
int ImportAllExternalToFolder(CMain& window);

// The selected rows of list 42000 copied into the list of slot `targetListId`, as a drop of
// them on its folder-tree row does; a list whose folder is gone is refused with its path.
bool CopyExternalMailsToList(CMain& window, int targetListId);

// A CSV file taken into the address book (list 1260) through CInport; the entries added.
int ImportCsvList(CMain& window);

// How the commands run their dialogs: exec() by default; tests answer for the user.
using ImportDialogRunner = std::function<int(QDialog& dialog)>;
void SetImportDialogRunner(ImportDialogRunner runner);

} // namespace brl
