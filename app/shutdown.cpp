// The end of a run: close request, saves, clean-up.
#include "app/shutdown.h"

#include "addrlist/list_loader.h"
#include "compose/body_files.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"

#include <cstdio>

namespace brl {

namespace {

bool AskOkCancel(const std::string& text)
{
    return ShowMessage(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

// Names of the projects whose CSV address list changed since it was loaded, in project order.
std::vector<std::string> ChangedAddressLists(MainState& state)
{
    std::vector<std::string> names;
    if (!state.m_hooks.isAddressListChanged)
        return names;
    for (const CProject& record : state.m_projects.m_projects) {
        if (record.m_name.empty() || !record.m_listSlot)
            continue;
        const int slot = state.m_listSlots.IndexOf(record.m_listSlot);
        if (slot >= 0 && state.m_hooks.isAddressListChanged(slot))
            names.push_back(record.m_name);
    }
    return names;
}

} // namespace

int ConfirmExit(MainState& state, const SetTimerFunction& setTimer)
{
    MainHooks& hooks = state.m_hooks;
    if (hooks.isReservationPending && hooks.isReservationPending()
        && !AskOkCancel("スタンバイ中です。このまま終了するとタイマー予約が実行されません。\nプログラムを終了しますか？"_sj))
        return 0;

    bool loading = false;
    for (AddressListModel& list : state.m_slotLists)
        if (RequestLoadStop(list))
            loading = true;
    if (loading) {
        if (setTimer)
            setTimer(kTimerCloseRetry, 300);
        return 0;
    }

    int send = state.m_sendState.load();
    if (send != kSendIdle) {
        // Only a running send is asked to stop; one already stopping is left to end.
        if (send == kSendRunning)
            state.m_sendState.compare_exchange_strong(send, kSendStopRequested);
        return 0;
    }

    if (hooks.isBodyModified && hooks.isBodyModified()
        && !AskOkCancel("メール本文に変更があります、現在の内容を破棄してプログラムを終了しますか？"_sj))
        return 0;

    const std::vector<std::string> changed = ChangedAddressLists(state);
    if (!changed.empty()) {
        std::string names;
        for (const std::string& name : changed) {
            if (!names.empty())
                names += "\n";
            names += name;
        }
        if (!AskOkCancel("名簿に変更があります、現在の内容を破棄してプログラムを終了しますか？\n\n"_sj + names))
            return 0;
    }

    if (hooks.isWebSearchRunning && hooks.isWebSearchRunning()) {
        if (hooks.cancelWebSearch)
            hooks.cancelWebSearch();
        return 0;
    }
    return 1;
}

CloseResult RunCloseRequest(MainState& state, const SetTimerFunction& setTimer)
{
    MainHooks& hooks = state.m_hooks;
    if (!ConfirmExit(state, setTimer))
        return CloseResult::Stay;
    if (hooks.confirmCloseWebSearch && !hooks.confirmCloseWebSearch())
        return CloseResult::Stay;
    if (hooks.cancelCsvTool && !hooks.cancelCsvTool())
        return CloseResult::Stay;

    const auto displayBusy = [&hooks] { return hooks.isDisplayWorkerBusy && hooks.isDisplayWorkerBusy(); };
    if (displayBusy() && hooks.stopDisplayWorker)
        hooks.stopDisplayWorker();

    state.m_closingFlag = 1;

    MainSettings& settings = state.m_settings;
    if (!(settings.m_bpFlag2 & 0x2) && (settings.m_bpFlag & 0x100)) {
        // Without a tray icon to come back through, a hidden window could only be killed,
        // losing the saves of the end of the run: then the window closes normally.
        if (hooks.hideToTray && hooks.hideToTray())
            return CloseResult::HiddenToTray;
    }
    settings.m_bpFlag2 &= ~0x2;

    if (displayBusy()) {
        if (hooks.stopDisplayWorker)
            hooks.stopDisplayWorker();
        if (setTimer)
            setTimer(kTimerCloseRetry, 100);
        return CloseResult::RetryLater;
    }
    return CloseResult::Close;
}

void SaveStateForExit(MainState& state)
{
    if (state.m_startingUp || state.m_paths.m_dataFolder.empty())
        return;

    for (int i = 0; i < kListSlotCount; ++i) {
        const CListSlot& slot = state.m_listSlots[i];
        if (slot.m_inUse && slot.m_isProject)
            SaveListCustomisation(slot);
    }
    if (state.m_hooks.saveOtherListCustomisations)
        state.m_hooks.saveOtherListCustomisations();

    MainSettings& settings = state.m_settings;
    ++settings.m_firstStart;
    settings.m_windowPos[kPosViewMode] = state.m_viewMode;
    settings.m_lastCond[kCondCurrentSlot] = state.m_currentSlot;
    settings.m_lastCond[kCondContentHidden] = state.m_contentPaneHidden;
    SaveSettings(state.m_paths.m_dataFolder, settings, state.m_servers);
    WriteProfileInt(kProfileSection, kProfileStyle, state.m_style);

    // The project shown is the one to open next time, also when no command named it.
    ProjectTable& projects = state.m_projects;
    if (projects.m_lastProj.empty() && projects.m_current >= 0 && projects.m_current < kProjectCount)
        projects.m_lastProj = projects.m_projects[projects.m_current].m_name;
    SaveProjects(state.m_paths.m_dataFolder, projects);
}

void SaveAtSessionEnd(MainState& state)
{
    SaveStateForExit(state);
    state.m_runMarks.End();
}

void CleanUpAtExit(MainState& state)
{
    MainHooks& hooks = state.m_hooks;
    const DataFolderPaths& paths = state.m_paths;
    // Only the data folder's own Temp: nothing is ever bulk-deleted elsewhere. Another run over
    // the data folder keeps what it has there.
    const std::string notice = state.m_dataFolderUse.End([&paths] {
        if (!paths.m_tempFolder.empty())
            DeleteFolderFiles(2, paths.m_tempFolder, paths);
    });
    // The window is going: the terminal is told.
    if (!notice.empty())
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(notice).c_str());
    // The files the user opened were readable up to here; the programs they went to read them
    // while the run lasted. They are this run's own, whoever else uses the data folder.
    RemoveKeptViewFolders();

    if (hooks.saveFolderTreeState)
        hooks.saveFolderTreeState();
    if (hooks.saveOkDomains)
        hooks.saveOkDomains();
    if (hooks.closeToolWindows)
        hooks.closeToolWindows();
    if (state.m_bodyHistoryLoaded && !paths.m_dataFolder.empty())
        WriteBodyHistory(paths.m_dataFolder, state.m_bodyHistory);
    if (hooks.saveCsvToolSettings)
        hooks.saveCsvToolSettings();

    SaveStateForExit(state);
    state.m_runMarks.End();
}

} // namespace brl
