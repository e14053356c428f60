// The end of a run: the close request with its questions and its retry, the saves made
// at the end of a run or of the desktop session, and the clean-up of temporary files and
// the run marker.
#pragma once

#include "app/main_state.h"

#include <functional>

namespace brl {

// Arms a main-window timer: (timer id, milliseconds).
using SetTimerFunction = std::function<void(int timerId, int milliseconds)>;

// The questions and stops before the window may close, in order: a pending timed send,
// busy list loaders (asked to stop; timer 10 retries in 300 ms), a running send (asked
// to stop; the window stays), a changed body, changed address lists (all of them named
// in one question), a running web search (cancelled). 1 when the window may close.
int ConfirmExit(MainState& state, const SetTimerFunction& setTimer);

enum class CloseResult {
    Stay,           // a question was answered with Cancel, or something has to stop first
    HiddenToTray,   // the window hides behind its tray icon instead
    RetryLater,     // timer 10 was armed; the close request runs again
    Close,          // the window may close now
};

// The close request (close box, the window menu's Close, timer 10).
CloseResult RunCloseRequest(MainState& state, const SetTimerFunction& setTimer);

// The saves of the end of a run (nothing while starting up): custom.txt of the open
// lists, FirstStart counted up, Ini.txt, Iniv.txt, the profile value "Style", the root
// Inifile.txt and every project's Inifile.txt.
// A settings or project file that cannot be written is told as it fails (the file and the
// system's reason); its old file stays, and the saves after it go on.
void SaveStateForExit(MainState& state);

// The desktop session ends: the saves above, then the run marker goes.
void SaveAtSessionEnd(MainState& state);

// The window is destroyed: every file of the data folder's Temp folder, the view folders kept
// for the run (the files the user opened), the verified domains, the tool windows, the body
// history, the saves above and the run marker.
void CleanUpAtExit(MainState& state);

} // namespace brl
