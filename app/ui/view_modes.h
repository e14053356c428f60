// The main window's view modes: the list each mode shows, the lookups between list ids and
// list objects, the predicates over modes and ids, and the enabled state of the command
// buttons and menu commands by view mode, list contents and selection, with the locking of
// the send controls while a broadcast runs.
#pragma once

#include "addrlist/address_list_model.h"
#include "app/main_state.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace brl {

// One row of the command button table.
struct CommandButtonRow {
    int id;                      // command id; -1 ends the table
    std::array<int, 16> modes;   // enabled in view mode 0-15
    int needsItems;              // only with at least one row in the current list
    int singleSelection;         // the menu command is grey with more than one row selected
    int image;                   // kept; nothing reads it
    int spare[3];
    const char* tooltip;         // CP932
};

const CommandButtonRow* CommandButtonTable();   // ended by a row of id -1
int CommandButtonTableSize();                   // rows before the end row
const CommandButtonRow* FindCommandButton(int id);
// The table column a view mode uses: 7, 8, 9 and 14 take the flags of mode 0.
int CommandModeColumn(int viewMode);

// ---- view modes and list ids, over the state record ----

// The list of a view mode that always shows the same one (0 for none); no value for the
// modes that show a project's list slot.
std::optional<int> ModeListId(int mode);
// The list the view mode shows (0 for none). Turns a current-slot index of -1 into 0.
int CurrentListIdOf(MainState& state);
// The list the editing commands act on: the send box on the send tab while it is the active
// list; in the not-send view 6532, or 6604 while that list has the focus.
int CurrentEditListIdOf(MainState& state, int mainTab, bool sendBoxActive, int focusedControlId);
int ListIdToViewIndexOf(int defaultIndex, int id);
// The list object of a list id: the address-list slots by id (the first slot when no used
// slot has it; 40001 the slot 21000), the send box and the main window's member lists
// through `memberList`; null for the plain mail lists.
AddressListModel* FindListEntryOf(MainState& state, int id, const std::function<AddressListModel*(int id)>& memberList);

bool IsMailFolderMode(int mode);
bool IsMailOrOutboxMode(int mode);
bool IsUnusedSlotId(const MainState& state, int id);

// What the availability rules read of a list. Lists that are loading count as empty.
class IViewLists {
public:
    virtual ~IViewLists() = default;
    virtual int RowCount(int listId) = 0;
    // Selected rows, counting no further than `limit`.
    virtual int SelectedCount(int listId, int limit) = 0;
    virtual int FirstSelectedRow(int listId) = 0;
    // The flags word of a mail-list row, and the file behind a row.
    virtual int ItemFlags(int listId, int row) = 0;
    virtual std::string ItemFile(int listId, int row) = 0;
};

// What the command rules need of the main window.
struct ViewModesEnv {
    MainState* state = nullptr;
    std::function<QWidget*(int id)> control;
    IViewLists* lists = nullptr;
    std::function<int()> mainTab;                  // selected page of 6000
    std::function<bool()> rebuilding;              // initialising or rebuilding after the settings
    std::function<AddressListModel*()> sendBox;    // 6161
    std::function<std::string()> currentListFile;  // the current project's list file
    std::function<AddressListModel*()> currentAddressList;
    // The open command (1016), whose button the content pane owns: the table's verdict on it
    // goes to the pane, which gives its button back for the keyboard order (null: none).
    std::function<QWidget*(bool allowed)> openCommand;
};

class CViewModes {
public:
    explicit CViewModes(ViewModesEnv env);

    int GetCurrentListId() const { return CurrentListIdOf(*m_env.state); }

    // Recomputes the enabled state of every command control.
    void UpdateCommandButtons();
    // 0 enabled, 1 grey: the table's verdict for a menu command.
    int GetCommandMenuState(int id);
    int IsButtonCommandAvailable(int id);
    void DisableCommandButtons();
    // Switches the send controls between idle and sending when the send state changed since
    // the last call; returns 0 when the send controls do not exist.
    int LockControlsForSending();
    // Forgets the remembered send state (a new window).
    void ResetSendLockMemory() { m_lockedState = 0; }
    // The captions of the address list (1211) and the send box (1212) with their counts.
    void ShowSendListCounts();
    int CountHeldItemsOfTypeA();
    // The view mode shows a mail folder whose current list has a selected row.
    bool HasSelectionInMailView();

private:
    QWidget* Control(int id) const { return m_env.control ? m_env.control(id) : nullptr; }
    void Enable(int id, bool on) const;
    int Rows(int listId) const;

    ViewModesEnv m_env;
    int m_lockedState = 0;
};

} // namespace brl

// ---- the program's names, over the main window (through its global state) ----
int GetCurrentListId();
int ListIdToViewIndex(int defaultIndex, int id);
int IsMailFolderViewMode();
int IsMailOrOutboxViewMode();
int IsProjectViewMode(int mode);
int IsProjectListId(int id);
int IsUnusedProjectListId(int id);
int IsMailListId(int id);
int IsStoredMailListId(int id);
int IsKnownListId(int id);
int IsListSlotLookupForced();
