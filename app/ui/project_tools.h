// The main window's project tools: the creation wizard, the import of the predecessor's
// projects, the copy of another project's settings, the folder customisation, the folder and
// mail-item property sheets and the memo pad, with the commands and hooks that reach them.
#pragma once

#include "core/mail_records.h"

#include <functional>
#include <string>

class CMain;
class CMemoPad;
class QDialog;

namespace brl {

inline constexpr int kCmdProjectWizard = 33080;
inline constexpr int kCmdImportPredecessor = 7013;
inline constexpr int kCmdCopyProjectInfo = 33052;
inline constexpr int kCmdMemoPad = 6611;
inline constexpr int kCmdItemProperties = 1079;

// Gives the main window these commands, the list customisation request (20344) and the
// hooks of the folder-tree menu's customisation and properties.
void RegisterProjectTools(CMain& window);

// How the tools run their modal dialogs: exec() by default; tests answer for the user
// (the dialog is filled when the runner gets it).
using ProjectToolsDialogRunner = std::function<int(QDialog& dialog)>;
void SetProjectToolsDialogRunner(ProjectToolsDialogRunner runner);

// The memo pad window of the main window, null until the View menu opened it.
CMemoPad* MemoPadOf(CMain& window);

// The reader of item header files (held, sent and draft items) for their property sheet:
// the store's own unless replaced; an item it cannot read shows its file alone.
void SetMailItemReader(std::function<bool(const std::string& path, CMailItem& item)> reader);

} // namespace brl
