// View modes, list lookups and the enabled state of the main window's commands.
#include "app/ui/view_modes.h"

#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace brl {

namespace {

// Spreads a bit mask into one flag per table column, bit 0 being column 0. For example 0x143 has
// bits 0, 1, 6 and 8 set, so those four columns get 1 and the other twelve 0.
constexpr std::array<int, 16> Modes(unsigned mask)
{
    std::array<int, 16> flags{};
    for (int i = 0; i < 16; ++i)
        flags[i] = (mask >> i) & 1u;
    return flags;
}

// The row order is also the keyboard order that UpdateCommandButtons sets up, so moving a row
// moves its button in the tab sequence. The row of id -1 must stay last, because kButtonCount
// leaves out exactly one row.
const CommandButtonRow kButtons[] = {
    {1021, Modes(0x3FF), 0, 0, 0, {}, "メールを受信します。右クリックでサーバーを選択できます"_sj},
    {1026, Modes(0x3FF), 0, 0, 0, {}, "一覧表の次の未読アイテムを表示します"_sj},
    {1818, Modes(0x3FF), 0, 0, 0, {}, "フォルダの操作を戻します"_sj},
    {1093, Modes(0x3FF), 0, 0, 0, {}, "ひとつ前のメールを表示します。右クリックで履歴メニューを表示します"_sj},
    {1092, Modes(0x3FF), 0, 0, 0, {}, "ひとつ後のメールを表示します"_sj},
    {1565, Modes(0x47FF), 1, 1, 0, {}, "次のアイテムを表示します。右クリックで最後尾のアイテムを表示します"_sj},
    {1564, Modes(0x47FF), 1, 1, 0, {}, "前のアイテムを表示します。右クリックで先頭のアイテムを表示します"_sj},
    {1137, Modes(0x1FF), 0, 0, 0, {}, "新しくメールを作成します。右クリックで署名を選択して作成できます"_sj},
    {20001, Modes(0x143), 0, 0, 0, {}, "選択しているメールに返信します"_sj},
    {20004, Modes(0x143), 0, 0, 0, {}, "選択しているメールの関係者全員に返信します"_sj},
    {20003, Modes(0x143), 0, 0, 0, {}, "選択しているメールを転送します"_sj},
    {1608, Modes(0x143), 0, 0, 0, {}, "選択しているメールを回送します"_sj},
    {32904, Modes(0x1FF), 0, 0, 0, {}, "未送信のメールを送信します"_sj},
    {32905, Modes(0x1FF), 0, 0, 0, {}, "名簿ダイアログを表示します"_sj},
    {1091, Modes(0x3FF), 0, 0, 0, {}, "サーバーの操作を行います"_sj},
    {1087, Modes(0x153), 0, 0, 0, {}, "フルスクリーンでアイテムを表示します"_sj},
    {1016, Modes(0x4177), 0, 0, 0, {}, "HTML表示とテキスト表示を切り替えます"_sj},
    {1017, Modes(0x1FF), 0, 0, 0, {},
     "選択されているアイテムを削除します、右クリックで複数フォルダのアイテムが削除できます"_sj},
    {1073, Modes(0x63), 0, 0, 0, {},
     "選択しているアイテムにマークを付加します。右クリックでマーク一覧メニューを表示します"_sj},
    {1018, Modes(0x43), 0, 0, 0, {}, "選択しているメールを既読にします。右クリックですべてのメールを既読にできます"_sj},
    {1028, Modes(0x43), 0, 0, 0, {}, "選択しているメールを未読にします"_sj},
    {1037, Modes(0x1DF), 0, 0, 0, {}, "選択しているアイテムを印刷します"_sj},
    {1022, Modes(0xFF), 0, 0, 0, {}, "全フォルダの検索を行います。右クリックでこのメール内の検索を行います"_sj},
    {1167, Modes(0xFFFF), 0, 0, 0, {}, "現在のフォルダのヘルプファイルを表示します(F1)"_sj},
    {1025, Modes(0xFFFF), 0, 0, 0, {}, "設定ダイアログを表示します"_sj},
    {-1, {}, 0, 0, 0, {}, ""},
};

constexpr int kButtonCount = static_cast<int>(std::size(kButtons)) - 1;
// The row whose button the content pane owns.
constexpr int kOpenCommand = 1016;

// Controls every view enables at the start of a button update, and those a send disables.
constexpr int kAlwaysEnabled[] = {7004, 7005, 1565, 1564, 6155, 6164, 6159, 6158, 6068, 6522};
// (The open command of the content pane is one of the table's rows, which a send disables too.)
constexpr int kDisabledForSend[] = {1565, 1564, 7004, 7005, 6148, 6149, 6150, 6151, 6039, 6040,
                                    6041, 6097, 6526, 6155, 6164, 6159, 6158, 6068, 6522, 33024};
// LockControlsForSending disables these during a send. Its list for switching them back on lacks
// 1832 and 1831, because ShowSendListCounts decides those two from the list's contents.
constexpr int kLockedWhileSending[] = {1111, 1110, 6160, 6514, 6515, 6162, 1822, 6517, 1832, 1831, 6153, 6000};
constexpr int kFolderTreeId = 1086;

// A mode outside the sixteen columns yields 0, so its commands count as not allowed instead of
// reading past the array.
int ModeFlag(const CommandButtonRow& row, int viewMode)
{
    const int column = CommandModeColumn(viewMode);
    return column >= 0 && column < 16 ? row.modes[column] : 0;
}

} // namespace

const CommandButtonRow* CommandButtonTable()
{
    return kButtons;
}

int CommandButtonTableSize()
{
    return kButtonCount;
}

// The search stops before the end row, so looking up -1 gives null like any other unknown id.
const CommandButtonRow* FindCommandButton(int id)
{
    for (int i = 0; i < kButtonCount; ++i)
        if (kButtons[i].id == id)
            return &kButtons[i];
    return nullptr;
}

// Because of this mapping, a command is switched on or off for modes 7, 8, 9 and 14 through bit 0
// of its mask; bits 7, 8, 9 and 14 have no effect on ModeFlag.
int CommandModeColumn(int viewMode)
{
    return viewMode == 7 || viewMode == 8 || viewMode == 9 || viewMode == 14 ? 0 : viewMode;
}

// The 0 of mode 9 is a real answer, "no list", and differs from nullopt: CurrentListIdOf passes
// the 0 on but replaces nullopt with the first slot's id.
std::optional<int> ModeListId(int mode)
{
    switch (mode) {
    case 1: return 1030;
    case 2: return 1038;
    case 3: return 1033;
    case 4: return 1034;
    case 5: return 1260;
    case 6: return 1031;
    case 7: return 41000;
    case 8: return 1817;
    case 9: return 0;
    case 11: return 6532;
    case 12: return 9132;
    case 13: return 9104;
    case 14: return 42000;
    default: return std::nullopt;
    }
}

int CurrentListIdOf(MainState& state)
{
    // This correction is written to the state record, which is why a mere lookup takes it
    // non-const.
    if (state.m_currentSlot == -1)
        state.m_currentSlot = 0;
    const int mode = state.m_viewMode;
    if (mode == 0) {
        const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
        return slot ? slot->m_controlId : kFirstSlotId;
    }
    // Unlike mode 0, a slot whose control id is still 0 also falls back to the first slot here.
    if (mode == 10) {
        const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
        return slot && slot->m_controlId != 0 ? slot->m_controlId : kFirstSlotId;
    }
    return ModeListId(mode).value_or(kFirstSlotId);
}

int CurrentEditListIdOf(MainState& state, int mainTab, bool sendBoxActive, int focusedControlId)
{
    // The not-send view is settled before the tab is looked at, so the send box is never the
    // answer there. Any focus other than the domain list's gives the main not-send list.
    if (state.m_viewMode == 11)
        return focusedControlId == kNotSendDomainListId ? kNotSendDomainListId : kNotSendListId;
    // Called even when the send box is returned below, so the current-slot correction happens in
    // either case.
    const int id = CurrentListIdOf(state);
    return mainTab == 2 && sendBoxActive ? kSendBoxListId : id;
}

// Slots follow the fixed views from index 15 on, so the third slot (kFirstSlotId + 2) gives 17.
// The fixed ids get the number of the view mode that shows them, matching ModeListId; ids known to
// neither give the caller's default.
int ListIdToViewIndexOf(int defaultIndex, int id)
{
    if (CListSlotTable::IsSlotId(id))
        return 15 + (id - kFirstSlotId);
    switch (id) {
    case 1030: return 1;
    case 1031: return 6;
    case 1033: return 3;
    case 1034: return 4;
    case 1038: return 2;
    case 1260: return 5;
    case 40003: case 41000: return 7;
    case 40005: case 42000: return 14;
    default: return defaultIndex;
    }
}

AddressListModel* FindListEntryOf(MainState& state, int id, const std::function<AddressListModel*(int id)>& memberList)
{
    if (id == 40001)
        id = kFirstSlotId;
    if (CListSlotTable::IsSlotId(id)) {
        // m_slotLists runs parallel to m_listSlots, so the slot's index also finds its list
        // object. A negative index means there is no such slot and gives null.
        const int index = state.m_listSlots.IndexOf(state.m_listSlots.FindListSlot(id));
        return index >= 0 ? &state.m_slotLists[index] : nullptr;
    }
    switch (id) {
    case 6161: case 6532: case 9104: case 9132: case 9133: case 9501: case 9521: case 42000: case 43000:
        // The caller owns these lists and may leave the callback empty, which gives null just like
        // an unknown id.
        return memberList ? memberList(id) : nullptr;
    default:
        return nullptr;
    }
}

bool IsMailFolderMode(int mode)
{
    return mode == 0 || mode == 1 || mode == 6 || mode == 7 || mode == 10 || mode == 14;
}

bool IsMailOrOutboxMode(int mode)
{
    return IsMailFolderMode(mode) || mode == 2 || mode == 4;
}

// Goes by the number of project slots, not by looking at the slot itself, and so relies on project
// slots filling the table from the front. With three of them, kFirstSlotId + 3 up to the last slot
// id count as unused.
bool IsUnusedSlotId(const MainState& state, int id)
{
    return id >= kFirstSlotId + state.m_listSlots.CountProjectSlots() && id <= kFirstSlotId + kListSlotCount - 1;
}

// ---------------------------------------------------------------------------------------

CViewModes::CViewModes(ViewModesEnv env) : m_env(std::move(env)) {}

// Ids without a control are skipped, so the tables may name controls that do not exist at the
// moment.
void CViewModes::Enable(int id, bool on) const
{
    if (QWidget* w = Control(id))
        w->setEnabled(on);
}

int CViewModes::Rows(int listId) const
{
    return m_env.lists ? m_env.lists->RowCount(listId) : 0;
}

// Works from the general to the particular: first the controls that every view enables, then those
// that depend on the tab and the list, and last the table's buttons. Nothing changes while the
// window is being rebuilt or while the current list has no control.
void CViewModes::UpdateCommandButtons()
{
    if (!m_env.state || (m_env.rebuilding && m_env.rebuilding()))
        return;
    MainState& state = *m_env.state;
    const int listId = CurrentListIdOf(state);
    if (!Control(listId))
        return;

    // Must come before the table loop: 1565 and 1564 are also table rows, and the loop has to be
    // able to switch them off again, for instance when the current list is empty.
    for (int id : kAlwaysEnabled)
        Enable(id, true);

    // While a send runs this part is skipped, and the controls that depend on the tab keep the
    // state they have.
    if (state.m_sendState.load() == kSendIdle) {
        // Tab 1 switches off 6148 to 6151 and tab 0 switches off the 6039 group; on tab 2 both may
        // be enabled.
        const int tab = m_env.mainTab ? m_env.mainTab() : 0;
        Enable(6148, tab != 1);
        Enable(6151, tab != 1);
        bool writable = true;
        if (CListSlotTable::IsSlotId(listId)) {
            // A list can be written back when it is a CSV file here, not a folder or a remote list.
            const int index = state.m_listSlots.IndexOf(state.m_listSlots.FindListSlot(listId));
            const CListSlot& slot = state.m_listSlots[index];
            const int project = slot.m_projectIndex;
            // The project index is checked before it is used, so a slot without a valid project
            // counts as not remote.
            const bool remote = project >= 0 && project < kProjectCount && state.m_projects.m_projects[project].m_ftpDir;
            writable = state.m_slotLists[index].IsCsvList != 0 && !remote;
        }
        Enable(6149, tab != 1 && writable);
        Enable(6150, tab != 1 && writable);
        for (int id : {6039, 6040, 6041, 6097, 6526})
            Enable(id, tab != 0);
        if (state.m_viewMode == 14 && Control(42000)) {
            // A limit of 1 is enough to learn whether anything is selected, without counting a
            // long selection.
            const bool selected = Rows(42000) > 0 && m_env.lists && m_env.lists->SelectedCount(42000, 1) > 0;
            Enable(33024, selected);
        }
    }

    QWidget* previous = nullptr;
    for (int i = 0; i < kButtonCount; ++i) {
        const CommandButtonRow& row = kButtons[i];
        // The open command has no control to look up here: its verdict goes to the pane, which
        // returns the button to place in the keyboard order, or null if there is none.
        const bool pane = row.id == kOpenCommand;
        QWidget* w = pane ? nullptr : Control(row.id);
        if (pane ? !m_env.openCommand : !w)
            continue;
        // The cheap tests come first, so the row scans of IsButtonCommandAvailable run only for
        // commands that the view mode allows.
        const bool on = ModeFlag(row, state.m_viewMode) == 1 && (!row.needsItems || Rows(listId) > 0)
            && IsButtonCommandAvailable(row.id);
        if (pane)
            w = m_env.openCommand(on);
        else
            w->setEnabled(on);
        if (on && w) {
            // Keyboard order follows the table.
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

// Adds the conditions that the table cannot express, for the few commands that have them; other
// ids are available. It needs m_env.state to be set, which UpdateCommandButtons checks before
// calling.
int CViewModes::IsButtonCommandAvailable(int id)
{
    MainState& state = *m_env.state;
    const int listId = CurrentListIdOf(state);
    IViewLists* lists = m_env.lists;
    switch (id) {
    case kOpenCommand: {
        if (listId == 1034 || !lists)
            return 0;
        // A negative row means that nothing is selected. Otherwise the first selected row decides,
        // and it must carry flag 0x20.
        const int row = lists->FirstSelectedRow(listId);
        return row >= 0 && (lists->ItemFlags(listId, row) & 0x20) ? 1 : 0;
    }
    case 32904:
        // The held items are never the external store, so unsent mail is never offered here.
        return 0;
    case 1026: {
        if (!lists)
            return 0;
        // The current list is searched first, but finding nothing there is not final: the search
        // goes on through the mail-folder slots, so the button can be enabled while the shown list
        // has no unread mail.
        if (listId == 1030) {
            for (int r = 0, n = lists->RowCount(1030); r < n; ++r) {
                const int flags = lists->ItemFlags(1030, r);
                // In this list a mail with any of the 0x730000 bits does not count as unread, even
                // when the read bit 0x1 is clear; list 1031 and the slots test 0x1 alone.
                if (!(flags & 0x730000) && !(flags & 0x1))
                    return 1;
            }
        } else if (listId == 1031) {
            for (int r = 0, n = lists->RowCount(1031); r < n; ++r)
                if (!(lists->ItemFlags(1031, r) & 0x1))
                    return 1;
        }
        // Unread mail of the mail-folder slots; address lists carry no read state.
        for (int i = 0; i < kListSlotCount; ++i) {
            const CListSlot& slot = state.m_listSlots[i];
            if (!slot.m_inUse || slot.m_isProject)
                continue;
            for (int r = 0, n = lists->RowCount(slot.m_controlId); r < n; ++r)
                if (!(lists->ItemFlags(slot.m_controlId, r) & 0x1))
                    return 1;
        }
        return 0;
    }
    default:
        return 1;
    }
}

// Stricter than the buttons on selection, but it does not ask IsButtonCommandAvailable, so a menu
// command can be enabled while its button is off. Ids without a table row, and any id in modes 12
// and 13, are reported as enabled.
int CViewModes::GetCommandMenuState(int id)
{
    const CommandButtonRow* row = FindCommandButton(id);
    MainState& state = *m_env.state;
    if (!row || state.m_viewMode == 12 || state.m_viewMode == 13)
        return 0;
    if (ModeFlag(*row, state.m_viewMode) == 0)
        return 1;
    const int listId = CurrentListIdOf(state);
    if (row->needsItems && Rows(listId) == 0)
        return 1;
    // Counting up to 2 is enough to tell a single selection from a multiple one.
    if (row->singleSelection && m_env.lists && m_env.lists->SelectedCount(listId, 2) > 1)
        return 1;
    return 0;
}

void CViewModes::DisableCommandButtons()
{
    for (int id : kDisabledForSend)
        Enable(id, false);
    for (int i = 0; i < kButtonCount; ++i)
        Enable(kButtons[i].id, false);
    // The pane's button is out of reach of the loops above if it is not among the window's
    // controls, so the pane is told separately.
    if (m_env.openCommand)
        m_env.openCommand(false);
}

int CViewModes::LockControlsForSending()
{
    AddressListModel* sendBox = m_env.sendBox ? m_env.sendBox() : nullptr;
    if (!Control(1831) || !sendBox || !m_env.state)
        return 0;
    const int sendState = m_env.state->m_sendState.load();
    // An unchanged state returns early, so that repeated calls do not overwrite what other updates
    // have since enabled or disabled. A change between two sending states does run the lock again.
    if (sendState == m_lockedState)
        return 1;
    m_lockedState = sendState;

    if (sendState != kSendIdle) {
        if (QWidget* status = Control(1011))
            status->hide();
        for (int id : kLockedWhileSending)
            Enable(id, false);
        // 1833 works the other way round from the rest: enabled while sending and disabled when
        // idle.
        Enable(1833, true);
        Enable(kFolderTreeId, false);
        return 1;
    }
    Enable(1833, false);
    if (QWidget* status = Control(1011))
        status->show();
    Enable(kFolderTreeId, true);
    for (int id : {1111, 1110, 6160, 6514, 6515, 6153, 6000, 6162, 1822, 6517})
        Enable(id, true);
    // Comes last because it decides 1832 and 1831, which the loop above leaves out; it can do so
    // since the send state is idle by now.
    ShowSendListCounts();
    return 1;
}

void CViewModes::ShowSendListCounts()
{
    auto setText = [this](int id, const std::string& text) {
        if (auto* label = qobject_cast<QLabel*>(Control(id)))
            label->setText(ToQString(text));
    };
    AddressListModel* list = m_env.currentAddressList ? m_env.currentAddressList() : nullptr;
    // A missing list and one still loading are treated alike: the caption shows no count and, when
    // idle, both buttons are disabled.
    const bool listIdle = list && list->LoadState.load() == kLoadIdle;
    const int rows = listIdle ? list->GetItemCount() : 0;
    if (rows > 0) {
        const std::string file = GetFileNameFromPath(m_env.currentListFile ? m_env.currentListFile() : std::string());
        setText(1211, Format("送信名簿(%s)には %d件のアイテムがあります"_sj, file.c_str(), rows));
    } else {
        setText(1211, "送信名簿"_sj);
    }
    const bool sending = m_env.state && m_env.state->m_sendState.load() != kSendIdle;
    // During a send 1832 and 1831 stay locked, though the captions are still refreshed.
    if (!sending) {
        Enable(1832, rows > 0);
        // listIdle also implies that the list exists, so it has to be tested before the list is
        // used.
        Enable(1831, listIdle && list->FirstSelectedRow() >= 0);
    }
    AddressListModel* sendBox = m_env.sendBox ? m_env.sendBox() : nullptr;
    const int boxRows = sendBox && sendBox->LoadState.load() == kLoadIdle ? sendBox->GetItemCount() : 0;
    setText(1212, boxRows > 0 ? Format("送信BOXには %d件のアイテムがあります"_sj, boxRows) : std::string("送信BOX"_sj));
}

// Goes by the first letter of each row's file name, without its folder, and is case-sensitive:
// "A12" counts, "a12" and an empty name do not.
int CViewModes::CountHeldItemsOfTypeA()
{
    if (!m_env.lists)
        return 0;
    int count = 0;
    for (int r = 0, n = m_env.lists->RowCount(1038); r < n; ++r) {
        const std::string name = GetFileNameFromPath(m_env.lists->ItemFile(1038, r));
        if (!name.empty() && name[0] == 'A')
            ++count;
    }
    return count;
}

// The mode is tested first because a selection in another kind of view, such as the outbox of mode
// 2, must not count.
bool CViewModes::HasSelectionInMailView()
{
    MainState& state = *m_env.state;
    if (!IsMailFolderMode(state.m_viewMode) || !m_env.lists)
        return false;
    const int listId = CurrentListIdOf(state);
    return Rows(listId) > 0 && m_env.lists->SelectedCount(listId, 1) > 0;
}

} // namespace brl

// ---- the program's names ----

namespace {

// May be null, so the functions below that use it each fall back: the list lookup to the first
// slot's id, the predicates to 0.
brl::MainState* State()
{
    return brl::TheMainState();
}

} // namespace

int GetCurrentListId()
{
    brl::MainState* state = State();
    return state ? brl::CurrentListIdOf(*state) : brl::kFirstSlotId;
}

int ListIdToViewIndex(int defaultIndex, int id)
{
    return brl::ListIdToViewIndexOf(defaultIndex, id);
}

int IsMailFolderViewMode()
{
    brl::MainState* state = State();
    return state && brl::IsMailFolderMode(state->m_viewMode) ? 1 : 0;
}

int IsMailOrOutboxViewMode()
{
    brl::MainState* state = State();
    return state && brl::IsMailOrOutboxMode(state->m_viewMode) ? 1 : 0;
}

// These are the modes in which CurrentListIdOf looks the list up among the slots instead of taking
// a fixed id.
int IsProjectViewMode(int mode)
{
    return mode == 0 || mode == 10 ? 1 : 0;
}

int IsProjectListId(int id)
{
    return CListSlotTable::IsSlotId(id) ? 1 : 0;
}

int IsUnusedProjectListId(int id)
{
    brl::MainState* state = State();
    return state && brl::IsUnusedSlotId(*state, id) ? 1 : 0;
}

// The innermost of three nested sets: IsStoredMailListId adds 1034 and 1038 to it, and
// IsKnownListId adds 1033 and 1260 to that. An id added here therefore passes all three.
int IsMailListId(int id)
{
    return id == 1030 || id == 1031 || id == 41000 || id == 42000 || IsProjectListId(id) ? 1 : 0;
}

int IsStoredMailListId(int id)
{
    return IsMailListId(id) || id == 1034 || id == 1038 ? 1 : 0;
}

int IsKnownListId(int id)
{
    return IsStoredMailListId(id) || id == 1033 || id == 1260 ? 1 : 0;
}

int IsListSlotLookupForced()
{
    return 0;
}
