// Decisions of the main window's timers that need no widget: when the mail shown in the
// preview becomes read (timer 1) and whether the periodic timer (2) arms itself again.
#pragma once

#include "app/main_state.h"

namespace brl {

inline constexpr int kReadFlag = 0x1;
// Row states of the trash that are not plain received mails and are never marked read.
inline constexpr int kTrashNotMailFlags = 0x730000;

// Timer 1: whether the mail shown in the preview of the current list `listId` is to be
// marked read: not for project lists, the external store view, a view without a mail
// folder list, or a hidden content pane.
bool ShouldMarkShownMailRead(const MainState& state, int listId);

// Whether a row with `flags` of the list `listId` gets the read bit: not when it is set
// already, nor for trash rows that are not plain mails.
bool NeedsReadMark(int listId, int flags);

// Timer 2: the delay to arm it again (Interval minutes), or 0 when it stays off: it runs
// on only with BpFlag bit 0x2 while a send or another long operation is under way.
int PeriodicTimerDelay(const MainState& state);

} // namespace brl
