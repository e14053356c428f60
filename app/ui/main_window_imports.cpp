// Tools > imports of server settings and signatures.
#include "app/ui/main_window_imports.h"

#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "readmail/account_import.h"
#include "readmail/ui/import_dialogs.h"

namespace brl {
namespace {

ImportDialogRunner& Runner()
{
    static ImportDialogRunner runner;
    return runner;
}

int Run(MainState& state, QDialog& dialog)
{
    ++state.m_modalDialogOpen;
    const int result = Runner() ? Runner()(dialog) : dialog.exec();
    --state.m_modalDialogOpen;
    return result;
}

} // namespace

void SetImportDialogRunner(ImportDialogRunner runner)
{
    Runner() = std::move(runner);
}

void ImportFirstStartAccount(MainState& state)
{
    ImportMailAccounts(state.m_servers, state.ImportKind(), state.ImportStoreFolder());
}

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
