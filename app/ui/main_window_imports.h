// The main window's imports from other mail programs: Tools 32943 (server settings) and 32930
// (signatures) with their dialogs, and the silent fill of server entry 0 at the first start.
#pragma once

#include <QDialog>

#include <functional>

class CMain;

namespace brl {

struct MainState;

void RegisterImportCommands(CMain& window);

// The first start's import of entry 0 from the store the window would show.
void ImportFirstStartAccount(MainState& state);

// How the commands run their dialogs: exec() by default; tests answer for the user.
using ImportDialogRunner = std::function<int(QDialog& dialog)>;
void SetImportDialogRunner(ImportDialogRunner runner);

} // namespace brl
