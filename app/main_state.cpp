// The main window's state record.
#include "app/main_state.h"

#include "core/colors.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "project/folder_tree_rows.h"

namespace brl {

namespace {
// Holds two process-wide atomics, the colour tone and a pointer to the main window's state, and
// implements the small queries of that record. TheMainState gives null until SetTheMainState has
// been called, so callers have to handle null. The pointer does not own the record: it must be
// cleared or replaced before the record is destroyed.
std::atomic<int> g_colorTone{kDefaultStyle};
std::atomic<MainState*> g_mainState{nullptr};
} // namespace

MainState::MainState()
{
    for (int i = 0; i < kListSlotCount; ++i)
        m_slotLists[i].ListId = kFirstSlotId + i;
}

bool MainState::AnyListLoading() const
{
    // The slots are read one after another, not as one snapshot, so a list can start loading after
    // the loop has passed it.
    for (const AddressListModel& list : m_slotLists)
        if (list.LoadState.load() != kLoadIdle)
            return true;
    return false;
}

int ColorToneFromStyle(int style)
{
    return style == 1 || style == 2 ? style : 0;
}

void SetProgramColorTone(int tone)
{
    g_colorTone = tone;
    SetColorTone(tone);   // the skin colours of the controls follow it
}

int ProgramColorTone()
{
    return g_colorTone;
}

MainState* TheMainState()
{
    return g_mainState;
}

void SetTheMainState(MainState* state)
{
    g_mainState = state;
}

std::string MainState::ImportStoreFolder() const
{
    return ChooseStoreFolder(m_settings.m_windowsMailDir);
}

int MainState::ImportKind() const
{
    return IsOeStoreFolder(ImportStoreFolder()) ? 3 : 4;
}

} // namespace brl
