// The state the main window owns and hands out: settings, server entries, projects,
// list slots, folder paths, view and send state. Workers and tests reach this record,
// never the window's widgets.
#pragma once

#include "addrlist/address_list_model.h"
#include "addrlist/domain_lookup.h"
#include "core/server_entry.h"
#include "core/settings.h"
#include "project/list_slots.h"
#include "project/project_file.h"
#include "store/data_folder_use.h"
#include "store/data_folders.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brl {

// Profile section of the program's own values.
inline constexpr const char* kProfileSection = "Brelvane Mailer";
inline constexpr const char* kProfileStyle = "Style";          // colour tone, default 2
inline constexpr const char* kProfileStartName = "StartName";  // the main window's title
inline constexpr int kDefaultStyle = 2;

// Private message codes of the main window (queued, with two arguments).
inline constexpr int kMsgSecondStart = 0x400 + 6;        // a later start raised the window
inline constexpr int kMsgSendProgress = 0x400 + 7;        // send thread: -1 start, -2 end, -3 counts, or percent
inline constexpr int kMsgItemsDropped = 20343;            // wParam target list id, lParam source list id
inline constexpr int kMsgListCustomise = 20344;
inline constexpr int kMsgDeferredAction = 20345;          // wParam code, lParam argument
// Command ids of the shell.
inline constexpr int kCmdOk = 1;
inline constexpr int kCmdCancel = 2;                      // the close request
inline constexpr int kCmdSecondStartCommandLine = 1262;   // a later start handed over a command line
inline constexpr int kCmdEmpty = 7000;

// Main-window timers.
inline constexpr int kTimerMarkRead = 1;
inline constexpr int kTimerPeriodic = 2;
inline constexpr int kTimerReservedSend = 3;
inline constexpr int kTimerUnused6 = 6;
inline constexpr int kTimerCloseRetry = 10;
inline constexpr int kTimerWebSearchFirst = 40;
inline constexpr int kTimerWebSearchLast = 49;

inline constexpr int kListSlotCount = CListSlotTable::kSlotCount;
inline constexpr int kFirstSlotId = CListSlotTable::kFirstId;

// Send state shared with the send thread.
enum SendStateValue : int { kSendIdle = 0, kSendRunning = 1, kSendStopRequested = 2 };

// Indexes of the window values kept in the settings. WindowPos: left, top, width,
// height, three pane sizes, the view mode, four more pane sizes. LastCond: the current
// slot first, the compose window's view flags second, the hidden content pane fourth.
inline constexpr int kPosLeft = 0;
inline constexpr int kPosTop = 1;
inline constexpr int kPosWidth = 2;
inline constexpr int kPosHeight = 3;
inline constexpr int kPosLeftPane = 6;
inline constexpr int kPosViewMode = 7;
inline constexpr int kCondCurrentSlot = 0;
inline constexpr int kCondContentHidden = 3;

// What later parts of the program plug into the main window's start, timers and close.
// Every member may stay empty: a check then finds nothing pending and a step is skipped.
struct MainHooks {
    // ---- start-up ----
    std::function<void()> importMailAccounts;              // the very first start
    std::function<void()> showVersionUpHelp;                // the settings version changed
    std::function<void(int keepExpansion)> buildFolderTree;
    std::function<void(int mode)> setViewMode;              // shows the view of the restored mode
    std::function<void(int width, int height)> layoutWindow;  // places the panes in the window's client area
    // ---- close checks ----
    std::function<bool()> isReservationPending;             // a timed send waits
    std::function<bool()> isBodyModified;                   // subject, attachments or body changed
    std::function<bool(int slotIndex)> isAddressListChanged;   // the slot's CSV list has undo records
    std::function<bool()> isWebSearchRunning;
    std::function<void()> cancelWebSearch;
    std::function<bool()> confirmCloseWebSearch;            // false: stay
    std::function<bool()> cancelCsvTool;                    // false: the tool still runs, close waits
    std::function<bool()> isDisplayWorkerBusy;
    std::function<void()> stopDisplayWorker;                // empties its queue, asks it to stop
    std::function<bool()> hideToTray;                       // true when the window went to the tray
    // ---- close saves and clean-up ----
    std::function<void()> saveOtherListCustomisations;      // lists other than the project slots
    std::function<void()> saveOkDomains;                    // okdomain.txt when it changed
    std::function<void()> saveCsvToolSettings;
    std::function<void()> saveFolderTreeState;
    std::function<void()> closeToolWindows;                 // palettes, viewers, reservations, compose
    // ---- timers ----
    std::function<void(int listId)> markShownMailRead;      // timer 1 after its checks
    std::function<bool()> isPeriodicWorkBusy;               // list import, compose send, tray ...
    std::function<void()> startDueReservedSend;             // timer 3
    std::function<void(int timerId)> webSearchTimer;        // timers 40-49
    // ---- mail lists ----
    std::function<int(int listId, int row)> getItemFlags;            // the flags word of a mail-list row
    std::function<std::string(int listId, int row)> getListItemText; // the file behind a row
    std::function<void(const std::string& path, int composeKind)> markMailReplied;  // after an answer was made
    // ---- menus and keys ----
    std::function<int()> handleReturnKey;                    // Enter: non-zero when it was used
    std::function<bool(int folderId)> customizeFolderDialog;  // the folder customisation dialog; true on OK
    std::function<void(int listId, int row, int value)> folderProperties;   // the folder property sheet
    std::function<void()> findInStoredMail;                  // the viewer's find in the shown mail
};

struct MainState {
    MainState();
    MainState(const MainState&) = delete;
    MainState& operator=(const MainState&) = delete;

    // ---- folders ----
    DataFolderPaths m_paths;
    DataFolderUse m_dataFolderUse;        // this run's hold on the data folder, from the start on
    std::string m_dataFolderNotice;       // why the start could not see whether other runs use it
    RunMarks m_runMarks;                  // this run's mark, present while it runs

    // ---- settings (Ini.txt, Iniv.txt) and the profile's colour tone ----
    MainSettings m_settings;
    ServerTable m_servers;
    int m_style = kDefaultStyle;

    // ---- projects and list slots ----
    ProjectTable m_projects;
    CListSlotTable m_listSlots;
    std::array<AddressListModel, kListSlotCount> m_slotLists;   // the list of slot i has id 21000 + i
    AddressListModel m_sendBox;                                 // the send box 6161 of the current project
    int m_currentSlot = 0;
    int m_currentListId = kFirstSlotId;

    // ---- view and run state ----
    int m_viewMode = 10;
    std::atomic<int> m_sendState{kSendIdle};
    int m_runState = 1;
    int m_startingUp = 0;
    int m_listChanging = 0;
    std::atomic<int> m_modalDialogOpen{0};
    int m_dragState = 0;
    int m_osKind = 4;
    int m_themeActive = 1;
    std::atomic<int> m_checkMask{0};
    std::atomic<int> m_keywordCount{0};
    int m_contentPaneHidden = 0;
    std::array<int, 4> m_previewRect{};   // the broadcast preview's last rectangle
    int m_hiddenToTray = 0;
    std::atomic<int> m_closingFlag{0};
    bool m_previousRunAbnormal = false;   // the run marker was found at start

    // ---- texts ----
    std::string m_title;                  // the main window's title (CP932)
    std::string m_commandLine;            // the last command line a later start handed over (CP932)
    // The body-history combo's items, in order: read from texthist.txt at start, kept by the
    // body combo. The file is rewritten only from a history that was read, so a run whose
    // reading failed cannot empty it.
    std::vector<std::string> m_bodyHistory;
    bool m_bodyHistoryLoaded = false;

    // ---- the mail-domain lookup ----
    OkDomainCache m_okDomains;            // okdomain.txt: domains that answered an MX lookup
    MxLookupOptions m_mxLookup;           // how nslookup runs (tests point it at their own server)

    MainHooks m_hooks;

    // Set by the window for workers: a queued private message, and a call run on the UI
    // thread while the worker waits (never to be used from the UI thread's own callers
    // expecting it to be queued: there it runs at once).
    std::function<void(int code, std::intptr_t wParam, std::intptr_t lParam)> m_postMessage;
    std::function<void(const std::function<void()>& fn)> m_callOnUiThread;

    // The mail store the imports read: the store of the key store's shell folders, else the
    // one chosen on the display page (WindowsMailDir); empty when neither is known.
    std::string ImportStoreFolder() const;
    // Its kind: 3 for an Outlook Express store (it holds Folders.dbx), else 4 (Windows Mail).
    // Below 4 the imports read Outlook Express, from 4 on Windows Mail.
    int ImportKind() const;

    // This run's marker: present while the program runs.
    const std::string& RunMarkerPath() const { return m_runMarks.Path(); }
    // Whether any address list slot is loading or about to.
    bool AnyListLoading() const;
};

// The program-wide colour tone: the profile value "Style" when it is 1 or 2, else 0.
int ColorToneFromStyle(int style);
void SetProgramColorTone(int tone);
int ProgramColorTone();

// The main window's state, for code that is handed no reference (set by the main window
// while it lives).
MainState* TheMainState();
void SetTheMainState(MainState* state);

} // namespace brl
