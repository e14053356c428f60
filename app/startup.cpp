// Start-up steps of the main window that need no widget.
#include "app/startup.h"

#include "compose/body_files.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/written_text.h"
#include "mail/display_pages.h"
#include "mail/header_decode.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "project/default_project.h"
#include "send/reservations.h"
#include "store/files_together.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>

namespace brl {

// Brings the main window's state from nothing to ready, one step per function, all working on the
// shared MainState. LoadStartupState must come first, as it sets the paths and settings the other
// steps read. RememberView then copies the restored mode and slot before SelectStartProject
// overwrites the slot, and FinishStartup puts the copy back and ends the starting state.
// CreateFoldersAndRunMarker claims the data folder and finds out whether an earlier run was cut
// off.
std::string MakeMainWindowTitle()
{
    return std::string(kTitleProductName) + " [Version " + std::string(kProgramVersion) + "]";
}

void SetJapaneseLocale()
{
    // setlocale returns null and changes nothing when a name is unknown, so the spellings can be
    // tried in turn.
    if (!std::setlocale(LC_ALL, "ja_JP.UTF-8") && !std::setlocale(LC_ALL, "ja_JP.utf8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    // Has to follow the LC_ALL calls, which set the number format as well and would undo it.
    std::setlocale(LC_NUMERIC, "C");
}

void LoadStartupState(MainState& state, const std::string& settingsFolder)
{
    // Every entry starts with the integrity word and zero numbers; a save refuses to run
    // once entry 0 lost the word.
    for (CServerEntry& entry : state.m_servers)
        entry = CServerEntry{};
    state.m_runState = 1;
    state.m_viewMode = 0;
    state.m_currentSlot = 0;

    if (!IsDirectory(settingsFolder))
        CreateDirectories(settingsFolder);
    InstallMailHeaderDecoders();
    brl::InstallDisplayPages();
    state.m_paths.SetSettingsFolder(settingsFolder);
    SetDataFolderPath(state.m_paths.m_dataFolder);
    LoadWrittenTextRecord();

    MainSettings& settings = state.m_settings;
    // Defaults go in before LoadSettings gets the same object; set after it, they would wipe out
    // what was read.
    settings = MainSettings{};
    settings.SetFontDefaults(state.m_osKind);
    settings.SetFolderDefaults(settingsFolder);
    state.m_viewMode = 10;
    for (CProject& record : state.m_projects.m_projects)
        record.Init(state.m_servers[0]);

    LoadSettings(state.m_paths.m_dataFolder, settings, state.m_servers, state.m_runState);
    SetStartState(state.m_runState);
    state.m_style = GetProfileInt(kProfileSection, kProfileStyle, kDefaultStyle);
    state.m_viewMode = settings.m_windowPos[kPosViewMode];
    // The stored number is used as an index into the slots, so a value outside the table is pulled
    // to its nearest end: -1 becomes 0.
    state.m_currentSlot = std::clamp(settings.m_lastCond[kCondCurrentSlot], 0, kListSlotCount - 1);
    state.m_contentPaneHidden = settings.m_lastCond[kCondContentHidden] ? 1 : 0;

    // The differences are the width and the height. A rectangle under 300 either way is dropped
    // whole: {100, 100, 350, 600} is only 250 wide and becomes four zeros.
    std::array<int, 4>& keitai = settings.m_keitaiRect;
    if (keitai[2] - keitai[0] < 300 || keitai[3] - keitai[1] < 300)
        keitai = {};

    settings.m_brelFlag &= ~0x4;
    if (state.m_viewMode < 10)
        state.m_viewMode = 10;

    LoadSaveProjects(1, state.m_paths.m_dataFolder, state.m_projects);
    state.m_bodyHistory.clear();
    // CleanUpAtExit writes the history only when this is true, so a history that could not be read
    // is not replaced by an empty one.
    state.m_bodyHistoryLoaded = ReadBodyHistory(state.m_paths.m_dataFolder, state.m_bodyHistory);

    if (state.m_viewMode == 14) {
        state.m_viewMode = 10;
        state.m_currentSlot = 0;
    }
}

SavedView RememberView(MainState& state)
{
    state.m_currentListId = kFirstSlotId + state.m_currentSlot;
    return SavedView{state.m_viewMode, state.m_currentSlot};
}

void LimitWindowToScreen(MainSettings& settings, int maxWidth, int maxHeight)
{
    int& leftPane = settings.m_windowPos[kPosLeftPane];
    leftPane = std::clamp(leftPane, 210, 500);
    // Multiplied before dividing, so integer arithmetic keeps the precision: 1366 gives 1229. The
    // size is only ever reduced; a smaller window stays as it was.
    const int width = maxWidth * 90 / 100;
    const int height = maxHeight * 90 / 100;
    if (settings.m_windowPos[kPosWidth] > width)
        settings.m_windowPos[kPosWidth] = width;
    if (settings.m_windowPos[kPosHeight] > height)
        settings.m_windowPos[kPosHeight] = height;
}

bool CreateFoldersAndRunMarker(MainState& state)
{
    bool abnormal = false;
    // Another start could take this run's new mark for a gone run's, or an end remove a mark
    // while it is looked at: the marks are read and made in the starts' turn.
    state.m_dataFolderNotice = state.m_dataFolderUse.Begin(state.m_paths.m_dataFolder, [&state, &abnormal](bool otherRunsUseIt) {
        CreateDataFolders(state.m_paths, otherRunsUseIt);
        // A body saved or imported, or a reservation prepared or removed, when a run was
        // killed: the body's text and control file are made whole, then what no reservation
        // and no body names any more goes. Another run may be doing either now.
        if (!otherRunsUseIt) {
            FinishFileReplacements(BodyJournalFolder(state.m_paths.m_dataFolder));
            for (int folder : {kTimerFolder, kJobFolder})
                ClearUnnamedReservationCopies(state.m_paths, folder);
            RemoveUnnamedBodyCopies(state.m_paths.m_dataFolder);
        }
        // The ends of a run, CleanUpAtExit and SaveAtSessionEnd, take the mark away, so a mark
        // left by a run that is gone means it reached neither.
        abnormal = state.m_runMarks.Begin(state.m_paths.m_mailRoot);
    });
    state.m_previousRunAbnormal = abnormal;
    if (abnormal)
        state.m_runState = 1;
    return abnormal;
}

void StoreStartName(const std::string& title)
{
    WriteProfileString(kProfileSection, kProfileStartName, title);
}

void SelectStartProject(MainState& state)
{
    ProjectTable& projects = state.m_projects;
    // Returns the indexes of the slots it newly made; only their address lists are initialised
    // below, each under the control id of its slot. atoi gives 0 for an empty or non-numeric
    // setting.
    const std::vector<int> created =
        state.m_listSlots.RefreshProjectSlots(projects, state.m_paths.m_projectFolder,
                                              std::atoi(state.m_settings.m_ftpFol.c_str()));
    for (int index : created)
        state.m_slotLists[index].InitForList(kFirstSlotId + index);

    // The first slot is the fallback when no project has the remembered name, or the one that has
    // it owns no slot; m_current then stays as it was.
    state.m_currentListId = kFirstSlotId;
    state.m_currentSlot = 0;
    for (int i = 0; i < kProjectCount; ++i) {
        const CProject& record = projects.m_projects[i];
        if (record.m_name.empty() || record.m_name != projects.m_lastProj)
            continue;
        if (record.m_listSlot) {
            state.m_currentListId = record.m_listSlot->m_controlId;
            state.m_currentSlot = record.m_listSlot->m_slotOrder;
            projects.m_current = i;
        }
        break;
    }
    // SaveStateForExit fills this name from the current project only when it is empty. Left set,
    // the old name would be saved again whatever project is shown at the end.
    projects.m_lastProj.clear();
}

void FinishStartup(MainState& state, const SavedView& saved)
{
    state.m_viewMode = saved.viewMode;
    state.m_currentSlot = saved.slot;
    state.m_runState = 0;
    SetStartState(0);
    // From here on SaveStateForExit really saves; while the flag is set it returns at once, so an
    // end during start-up does not write half-loaded state.
    state.m_startingUp = 0;

    ProjectTable& projects = state.m_projects;
    if (projects.m_defaultProjectCreated) {
        CProject& record = projects.m_projects[0];
        const std::string folder = record.m_listSlot ? record.m_listSlot->m_folderPath
                                                     : JoinPath(state.m_paths.m_projectFolder, record.m_name);
        const std::string dataFolder = state.m_paths.m_dataFolder;
        FillDefaultProject(record, folder, state.m_paths.m_textFolder, [&dataFolder](const SampleBodyControl& c) {
            // A fresh job carries the sample's few values to the control file writer; its other
            // fields keep their defaults.
            CSendJob job;
            job.m_subject = c.m_subject;
            job.m_textCond = c.m_condUse;
            job.m_priority = c.m_priority;
            job.m_beta = c.m_beta;
            job.m_keitai = c.m_keitai;
            WriteBodyControlFile(GetBodyControlPath(c.m_bodyPath, dataFolder), job);
        });
    }

    // Corrected before the hook runs, so the window is not told to show mode 13.
    if (state.m_viewMode == 13)
        state.m_viewMode = 10;
    if (state.m_hooks.setViewMode)
        state.m_hooks.setViewMode(state.m_viewMode);

    // Only these bits are cleared. The others stay, among them 0x100 here and 0x2 in m_bpFlag2, by
    // which RunCloseRequest decides on hiding to the tray.
    state.m_settings.m_bpFlag &= ~0x4000;
    state.m_settings.m_bpFlag2 &= ~(0x4 | 0x8);
    ClearCopyLists();
}

} // namespace brl
