// The main window's start-up steps that need no widget: settings and projects loaded,
// window size limited, the data folder tree and the run marker, the start project, and
// the first start's default project. The window calls them in order between its own
// widget steps.
#pragma once

#include "app/main_state.h"
#include "platform/sjis_literal.h"

#include <string>
#include <string_view>

namespace brl {

// The product's Japanese name shown in the title, and the version.
inline constexpr std::string_view kTitleProductName = "ブレルベーンメーラー２"_sjv;
inline constexpr std::string_view kProgramVersion = kSettingsVersion;

// "ブレルベーンメーラー２ [Version 1.17]" (CP932).
std::string MakeMainWindowTitle();

// The C run time speaks Japanese ("ja_JP.UTF-8" where the system has it, else "C.UTF-8");
// numbers keep the C form so written settings never change with the locale.
void SetJapaneseLocale();

// Up to the controls: server entries and settings defaults, the data folder paths from
// `settingsFolder` (created when missing), Ini.txt then Iniv.txt, the profile value
// "Style", the projects of the data folder, and the corrections of the restored view.
void LoadStartupState(MainState& state, const std::string& settingsFolder);

// The view mode and slot as restored, remembered before the start project is chosen and
// put back when start-up ends.
struct SavedView {
    int viewMode = 10;
    int slot = 0;
};
SavedView RememberView(MainState& state);

// The window size limited to 90 % of the maximised screen size (integer arithmetic) and
// the left pane to 210-500.
void LimitWindowToScreen(MainSettings& settings, int maxWidth, int maxHeight);

// The data folder tree (what runs left emptied when no other run holds the folder; this run
// holds it from now on), then this run's marker: true when the marker of a run that is gone
// was there, i.e. that run did not end normally (runs still working over the folder are not
// counted); the run state is then 1.
bool CreateFoldersAndRunMarker(MainState& state);

// Writes the title as the profile value "StartName".
void StoreStartName(const std::string& title);

// The project slots (the default project when there is none) and the start list: the
// slot of the project named LastProj, else the first slot. LastProj is emptied.
void SelectStartProject(MainState& state);

// The end of start-up: the remembered view back, run state 0, the first start's default
// project files, the corrected view mode, the one-run flags cleared, the copy lists
// deleted. `starting up` is cleared.
void FinishStartup(MainState& state, const SavedView& saved);

} // namespace brl
