// Decisions of the main window's timers.
#include "app/main_timers.h"

#include "app/mail_list_rows.h"

namespace brl {

namespace {

// The view modes that show a mail folder list.
bool IsMailFolderViewMode(int mode)
{
    return mode == 0 || mode == 1 || mode == 6 || mode == 7 || mode == 10 || mode == 14;
}

} // namespace

bool ShouldMarkShownMailRead(const MainState& state, int listId)
{
    if (CListSlotTable::IsSlotId(listId))
        return false;
    // The external list is refused here only for OS kind 4; with another kind it goes on to the
    // view-mode test.
    if (listId == kMailExternalListId && state.m_osKind == 4)
        return false;
    if (!IsMailFolderViewMode(state.m_viewMode))
        return false;
    return !state.m_contentPaneHidden;
}

bool NeedsReadMark(int listId, int flags)
{
    if (flags & kReadFlag)
        return false;
    // In the trash one bit of the mask is enough to refuse: flags 0x100000 leave a trash row
    // alone, while the same flags in another list still get the read bit.
    return !(listId == kMailTrashListId && (flags & kTrashNotMailFlags));
}

int PeriodicTimerDelay(const MainState& state)
{
    if (!(state.m_settings.m_bpFlag & 0x2))
        return 0;
    // The hook may be empty, so it is tested before the call, and it runs only when the state
    // checks found nothing.
    const bool busy = state.m_sendState.load() != kSendIdle || state.m_hiddenToTray || state.m_closingFlag.load()
        || (state.m_hooks.isPeriodicWorkBusy && state.m_hooks.isPeriodicWorkBusy());
    // An interval of 5 gives 5 * 60000 = 300000 ms while busy.
    return busy ? state.m_settings.m_interval * 60000 : 0;
}

} // namespace brl
