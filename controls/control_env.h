// Facts of the running program that the reusable controls follow: the main window's
// visual-theme flag, the system kind, and whether the desktop draws visual styles.
#pragma once

#include <atomic>

namespace brl {

// The main window's visual-theme flag (set at start-up from IsXPThemeActive). Button
// frames, tab backgrounds and tab drawing follow it.
void SetMainThemeActive(bool active);
bool IsMainThemeActive();

// The system kind the program's layouts were tuned for (4: the current desktop set).
void SetOsKind(int kind);
int GetOsKind();

// Whether the desktop offers visual styles; on by default, a test or a setting may turn
// it off to get the plain controls.
void SetVisualStylesAvailable(bool available);

// The main window's closing flag, watched by playing pictures so that a closing window
// never waits for them (null while no main window lives).
void SetMainClosingFlag(const std::atomic<int>* flag);
bool IsMainClosing();

} // namespace brl

// True when visual styles are active on the desktop.
bool IsXPThemeActive();
