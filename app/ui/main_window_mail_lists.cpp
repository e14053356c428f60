// The main window's mail lists, their files, status lines, selection preview and rebuild.
#include "app/ui/main_window_mail_lists.h"

#include "addrlist/list_loader.h"
#include "addrlist/ui/color_list.h"
#include "app/main_timers.h"
#include "app/outbox_items.h"
#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/project_tools.h"
#include "app/ui/view_modes.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/progress_wnd.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/oe_messages.h"
#include "mail/oe_store.h"
#include "mail/smime_display.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/list_slots.h"
#include "project/project_commands.h"
#include "store/data_folders.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"
#include "store/mail_store_ops.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

namespace brl {

namespace {

// The colours and the border that a folder's custom.txt gives its list.
void ShowCustomLook(CColorList& list, const CListCustom& custom)
{
    // The look goes to the widget alone. The values stay in the CListCustom, which is what gets
    // saved later.
    list.SetListColors(static_cast<ColorRef>(custom.m_backColor), static_cast<ColorRef>(custom.m_textColor));
    list.setFrameShape(custom.m_border ? QFrame::Box : QFrame::StyledPanel);
}

// The shared image list of the mail and item lists, in its order of icon resources.
constexpr int kRowIconResources[] = {142, 136, 536, 157, 140, 596, 218, 419, 148, 597, 233, 142, 165, 166, 167, 183,
                                     245, 283, 333, 332, 396, 400, 404, 411, 482, 320, 485, 373, 276, 473, 413, 542,
                                     633, 658, 659, 660, 661, 358, 263, 495, 531, 290, 291, 423, 667, 673, 674, 676};

// Icons are loaded on first use and kept for the life of the program, keyed by image index and not
// by resource: indexes 0 and 11 both name resource 142 but have their own entries. An index
// outside the table gives an empty icon. The map has no lock, so this belongs to the UI thread.
QIcon RowIcon(int image)
{
    static std::map<int, QIcon> icons;
    if (image < 0 || image >= static_cast<int>(std::size(kRowIconResources)))
        return {};
    auto it = icons.find(image);
    if (it == icons.end())
        it = icons.emplace(image, LoadIconResource(kRowIconResources[image], 16)).first;
    return it->second;
}

constexpr int kOeProgressBarId = 1015;
constexpr int kFolderCountLabelId = 1011;

constexpr int kMailListIds[] = {kMailTrashListId, kMailSpamListId, kMailBackupListId, kMailExternalListId};

const char* kMismatchQuestion =
    "メールリストとメールファイル関係に矛盾を検出しました。\n直ちにメールリストの再構築を行いますか？"_sj;

} // namespace

MainWindowMailLists::MainWindowMailLists(CMain& window) : QObject(&window), m_window(window)
{
    // A pointer into the window's state, not a copy: later changes of the paths are seen here
    // without any update.
    m_rowContext.m_paths = &window.State().m_paths;
    // Dust keeps a folder per received-mail folder: the trash keeps whole paths.
    m_rowContext.m_trashKeepsFullPath = true;
    // Handed on by Attach and copied into the deleted-items jobs of a rebuild, so both read item
    // files the same way.
    m_readItem = [](const std::string& path, CMailItem& item) { return ReadMailItemFile(path, item); };
}

// Defined here, where CProgressWnd is a complete type, as deleting the owned progress window
// requires.
MainWindowMailLists::~MainWindowMailLists() = default;

// Call it once. The hooks and several commands are wrapped around what was there before, so a
// second call would stack a second layer on the first.
void MainWindowMailLists::Attach()
{
    SetupList(kMailTrashListId, kTrashColumns);
    SetupList(kMailSpamListId, kTrashColumns);
    SetupList(kMailBackupListId, kReceivedMailColumns);
    SetupList(kMailExternalListId, kReceivedMailColumns);
    for (int id : {kMailHeldListId, kMailDraftsListId, kMailSentListId})
        SetupList(id, kOutboxColumns);
    SetMailItemReader(m_readItem);

    MainHooks& hooks = m_window.State().m_hooks;
    // The earlier hooks are copied before they are replaced. List ids without a state here are
    // passed on to them; reading them after the assignment would make the new hooks call
    // themselves.
    const auto previousFlags = hooks.getItemFlags;
    const auto previousText = hooks.getListItemText;
    hooks.getItemFlags = [this, previousFlags](int listId, int row) {
        if (StateOf(listId))
            return static_cast<int>(GetItemFlags(listId, row));
        return previousFlags ? previousFlags(listId, row) : 0;
    };
    hooks.getListItemText = [this, previousText](int listId, int row) {
        if (StateOf(listId))
            return GetListItemText(listId, row);
        return previousText ? previousText(listId, row) : std::string();
    };
    hooks.markShownMailRead = [this](int listId) { MarkShownMailRead(listId); };
    const auto previousSave = hooks.saveOtherListCustomisations;
    // The mail lists save first, then the hook that was installed earlier, so neither replaces the
    // other.
    hooks.saveOtherListCustomisations = [this, previousSave] {
        SaveAllListCustomisations();
        if (previousSave)
            previousSave();
    };
    m_window.Router().SetCommandHandler(kCmdRebuildMailList, [this](int) { RebuildCurrentList(); });
    hooks.markMailReplied = [this](const std::string& path, int composeKind) {
        SetReplyStateOfMail(path, composeKind);
    };
    AttachRowStateCommands();

    if (ContentPane* preview = m_window.Preview()) {
        MailRowSource source;
        // The list is looked up at each call instead of being bound once, so the preview follows
        // the view when another list becomes current.
        auto current = [this] { return CurrentListIdOf(m_window.State()); };
        source.rowCount = [this, current] {
            CColorList* list = MailList(current());
            return list ? list->List().GetItemCount() : 0;
        };
        source.firstSelectedRow = [this, current] {
            CColorList* list = MailList(current());
            return list ? list->List().FirstSelectedRow() : -1;
        };
        source.filePath = [this, current](int row) { return GetListItemText(current(), row); };
        source.setDisplayedRowFlag = [this, current](std::uint32_t bit, bool on) {
            SetDisplayedRowFlag(current(), bit, on);
        };
        preview->SetRowSource(std::move(source));
    }
}

void MainWindowMailLists::SetupList(int listId, int kind)
{
    // Each view's list is made when first asked for, and set up then; what asks for its
    // state makes it (StateOf).
    m_notMade.insert(listId);
    // The id was put into m_notMade before this registration. If the control exists already and
    // the callback runs at once, SetupMadeList can take the mark away again; in the other order
    // the mark would stay for good.
    m_window.WhenControlMade(listId, this, [this, listId, kind](QWidget* control) {
        if (auto* list = qobject_cast<CColorList*>(control))
            SetupMadeList(*list, listId, kind);
    });
}

void MainWindowMailLists::SetupMadeList(CColorList& made, int listId, int kind)
{
    // Erased first: a StateOf call during the setup would otherwise see the mark and ask for the
    // control again.
    m_notMade.erase(listId);
    CColorList* list = &made;
    // Creating this entry is what turns the id into a mail list for the rest of the class, since
    // StateOf gives null until it exists.
    ListState& state = m_lists[listId];
    // Columns and sort settings change together inside one model reset, so the view does not read
    // a half-built set of columns.
    list->TableModel().BeginReset();
    state.columns = SetupMailListColumns(list->List(), m_window.Controls()->ColumnSets().Set(kind), kind);
    list->List().ListId = listId;
    // A starting order only; ReadFolderListFile replaces it with the one from custom.txt, and
    // OnFolderListLoaded may turn the direction.
    list->List().SortColumn = state.columns.date;
    list->List().SortAscending = 1;
    list->TableModel().EndReset();
    list->TableModel().SetImageProvider(RowIcon);
    list->RefreshFromList();
    list->SetRowSorter([this, listId](AddressListModel& model, int column, bool ascending) {
        return SortRows(listId, model, column, ascending);
    });
    // This is how a click reaches the preview: the list reports the row and SelectionToPreview
    // decides whether it should be shown.
    connect(list, &CColorList::itemChanged, this, [this](int id, int row) { SelectionToPreview(id, row); });
    // The list emits no item change when its selection is emptied; the selection model does.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_window.Layout().ShowFontSizeButtons(); });
}

// Besides sorting, it stores column and direction in the list's customisation, so the next save of
// custom.txt keeps the order the user chose. It does not reset the model itself:
// OnFolderListLoaded, which calls it directly, puts BeginReset and EndReset around it. An empty
// result means that the list has no state.
std::vector<int> MainWindowMailLists::SortRows(int listId, AddressListModel& list, int column, bool ascending)
{
    ListState* state = StateOf(listId);
    if (!state)
        return {};
    std::vector<int> order = SortMailListRows(list, state->columns, column, ascending);
    MarkSortedColumn(list, list.ColumnCount(), column, ascending);
    state->custom.m_sortColumn = column;
    state->custom.m_sortOrder = ascending ? 1 : 0;
    return order;
}

// ---- rows -----------------------------------------------------------------------------------

CColorList* MainWindowMailLists::MailList(int listId) const
{
    // Null when there is no such control or when it is not a colour list. The lookup can also
    // create the control, which StateOf relies on.
    return qobject_cast<CColorList*>(m_window.GetControl(listId));
}

// For a list not made yet, MailList is called for its side effect: asking for the control makes
// it, the callback from SetupList then runs SetupMadeList, and that fills m_lists. Null therefore
// means that the id is none of the mail lists, and callers use it as that test.
MainWindowMailLists::ListState* MainWindowMailLists::StateOf(int listId)
{
    if (m_notMade.count(listId))
        MailList(listId);
    auto it = m_lists.find(listId);
    return it == m_lists.end() ? nullptr : &it->second;
}

const MainWindowMailLists::ListState* MainWindowMailLists::StateOf(int listId) const
{
    // The const version makes the list as well, so even a plain query such as Columns can create a
    // control.
    if (m_notMade.count(listId))
        MailList(listId);
    auto it = m_lists.find(listId);
    return it == m_lists.end() ? nullptr : &it->second;
}

const MailListColumns* MainWindowMailLists::Columns(int listId) const
{
    const ListState* state = StateOf(listId);
    return state ? &state->columns : nullptr;
}

MailRowEnv MainWindowMailLists::RowEnv() const
{
    MailRowEnv env;
    // The environment points to this object's context. Import jobs carry it into the worker
    // thread, so the context must stay unchanged while one runs; ShowStoreFolder returns early
    // when busy for that reason too.
    env.rowContext = &m_rowContext;
    env.externalMirror = m_window.Lists().Store().cacheFolder;
    return env;
}

// Not a pure read: for an unopened Outlook Express row it extracts the message and rewrites the
// cell. While a load is running it returns an empty text, because the worker thread is then
// changing the rows.
std::string MainWindowMailLists::GetListItemText(int listId, int row)
{
    const ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list || row < 0 || row >= list->List().GetItemCount() || list->List().LoadState.load() != kLoadIdle)
        return {};
    const std::string cell(list->List().GetItemText(row, state->columns.file));
    // A row of an Outlook Express folder names the message's place in the store until the
    // message is first opened.
    if (listId == kMailExternalListId && m_window.Lists().Store().kind == 2 && !cell.empty()
        && cell.find_first_not_of("0123456789") == std::string::npos)
        return OpenOeMessage(row);
    // Reached by cells that hold more than digits. In an Outlook Express folder "1234" is opened
    // as a message above, while "1234.eml" is a file name already and is only resolved here.
    return ResolveRowFilePath(cell, listId, m_rowContext);
}

// The result 0 is ambiguous: it stands for an unknown list, for a list still loading and for a
// mail without flags.
std::uint32_t MainWindowMailLists::GetItemFlags(int listId, int row) const
{
    const ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list || list->List().LoadState.load() != kLoadIdle)
        return 0;
    return MailRowFlags(list->List(), state->columns, row);
}

int MainWindowMailLists::InsertMailRow(const CMailEntry& entry, int listId, bool sorted)
{
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list)
        return -1;
    // The insertion may move rows below it, so the model is reset around it rather than told about
    // a single row. Indexes held from before the call may be stale afterwards.
    list->TableModel().BeginReset();
    const int row = brl::InsertMailRow(list->List(), state->columns, entry, listId, sorted, RowEnv());
    list->TableModel().EndReset();
    list->RefreshFromList();
    return row;
}

int MainWindowMailLists::RowOfPath(int listId, const std::string& path) const
{
    CColorList* list = MailList(listId);
    const ListState* state = StateOf(listId);
    if (!list || !state || path.empty())
        return -1;
    // The loop does not stop at a match, so if two rows name the same file the last one is
    // returned. The cost grows with the number of rows, since each cell is resolved again.
    int found = -1;
    // Rows are compared by the file they name; none is extracted for the comparison.
    for (int r = 0, n = list->List().GetItemCount(); r < n; ++r)
        if (CompareTextNoCase(ResolveRowFilePath(std::string(list->List().GetItemText(r, state->columns.file)), listId,
                                                 m_rowContext),
                              path)
            == 0)
            found = r;
    return found;
}

// ---- row states ------------------------------------------------------------------------------

void MainWindowMailLists::AttachRowStateCommands()
{
    CCommandRouter& router = m_window.Router();
    // The commands are shared with the other lists of the item menu: rows of a list that is
    // not a mail list go to the handler that was there before.
    // Marks also go on held items (the drafts and sent lists take none).
    auto own = [this, &router](int id, std::function<void()> run, bool heldToo = false) {
        // The handler in place at this moment becomes the fallback. Handlers meant to serve the
        // other lists therefore have to be registered before Attach runs.
        CCommandRouter::CommandHandler previous = router.CommandHandlerOf(id);
        router.SetCommandHandler(id, [this, previous, run, heldToo](int command) {
            const int current = CurrentListIdOf(m_window.State());
            // Trash, spam, backup and store lists run the command here. Held items do so only for
            // commands registered with `heldToo`, and drafts and sent items go to the earlier
            // handler.
            if (StateOf(current) && (!IsOutboxList(current) || (heldToo && current == kMailHeldListId)))
                run();
            else if (previous)
                previous(command);
        });
    };
    own(1018, [this] { SetSelectedRowsRead(true); });
    own(1028, [this] { SetSelectedRowsRead(false); });
    own(1042, [this] { SetSelectedRowsMark(0); }, true);
    // Mark n has command 20009 + n, so mark 1 is command 20010.
    for (int mark = 1; mark <= kMarkCount; ++mark)
        own(20009 + mark, [this, mark] { SetSelectedRowsMark(mark); }, true);
    // The recipient list's cards and group lists keep their marks in their files.
    auto recipients = [this, &router](int id, std::function<int(int)> change) {
        CCommandRouter::CommandHandler previous = router.CommandHandlerOf(id);
        router.SetCommandHandler(id, [this, previous, change](int command) {
            if (CurrentListIdOf(m_window.State()) == kMailRecipientListId && m_window.AddressBook())
                m_window.AddressBook()->MarkSelectedEntries(change);
            else if (previous)
                previous(command);
        });
    };
    // Registered after `own`, so this layer is the outer one: command 1042 is first tested against
    // the recipient list, then against the mail lists, and last goes to the handler from before
    // both.
    recipients(1042, [](int) { return 0; });
    for (int mark = 1; mark <= kMarkCount; ++mark)
        recipients(20009 + mark, [mark](int) { return mark; });
}

bool MainWindowMailLists::ChangeRowState(int listId, int row, std::uint32_t mask,
                                         const std::function<void(CMailEntry&)>& change)
{
    // The row is turned into an entry, `change` edits it, the file is renamed to carry the new
    // state, and the row is written back. The file comes before the row so that a failed rename
    // can leave the list as it was.
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list)
        return false;
    AddressListModel& model = list->List();
    const std::string before = GetListItemText(listId, row);
    // An empty path means that the row does not exist, is loading or could not be extracted; there
    // is then no file to carry the state.
    if (before.empty())
        return false;
    CMailEntry entry;
    RowToMailEntry(entry, model, state->columns, row, before);
    change(entry);
    std::string path = before;
    const MailFileState fileState{entry.m_flags, entry.m_replyState, entry.m_mark};
    // A failed rename is fatal only if the old name carries state characters, because name and row
    // would then disagree. For a name without them the row alone holds the state, and the change
    // goes on.
    if (!RenameMailFileForState(path, fileState, mask, m_window.Lists().Store().storeFolder)
        && HasMailStateSuffix(before))
        return false;
    entry.m_filePath = path;
    UpdateMailRowState(model, state->columns, row, entry, listId, RowEnv());
    // The remembered path follows the rename; otherwise ShownRowEntry would look for the old name
    // and no longer find the mail on show.
    if (CompareTextNoCase(state->rememberedPath, before) == 0)
        state->rememberedPath = path;
    list->TableModel().RowChanged(row);
    return true;
}

// Returns the number of rows changed, 0 for the outbox lists and while an import runs. Rows are
// altered in place without re-sorting, so the row count taken at the start and the selection stay
// valid through the loop.
int MainWindowMailLists::ChangeSelectedRows(std::uint32_t mask, const std::function<void(CMailEntry&)>& change)
{
    const int listId = CurrentListIdOf(m_window.State());
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list || Busy() || IsOutboxList(listId))
        return 0;
    AddressListModel& model = list->List();
    int changed = 0;
    for (int row = 0, n = model.GetItemCount(); row < n; ++row) {
        if (!model.IsSelected(row))
            continue;
        // Items and address-book entries in the trash keep their state in their own files.
        if (state->columns.IsTrash() && !IsPlainMailRow(MailRowFlags(model, state->columns, row)))
            continue;
        if (ChangeRowState(listId, row, mask, change))
            ++changed;
    }
    // The status line walks the whole list, so it is refreshed once after the loop and not for
    // each row.
    if (changed > 0)
        UpdateFolderStatus();
    return changed;
}

int MainWindowMailLists::SetSelectedRowsRead(bool read)
{
    return ChangeSelectedRows(kMailRead, [read](CMailEntry& entry) {
        entry.m_flags = read ? entry.m_flags | kMailRead : entry.m_flags & ~static_cast<std::uint32_t>(kMailRead);
    });
}

// Both helpers are asked and their counts added. ChangeSelectedRows returns 0 in the outbox lists
// and passes over trash rows that are no plain mails, which leaves those to MarkSelectedItems.
int MainWindowMailLists::SetSelectedRowsMark(int mark)
{
    return ChangeSelectedRows(0x8, [mark](CMailEntry& entry) { entry.m_mark = mark; })
        + MarkSelectedItems([mark](int) { return mark; });
}

int MainWindowMailLists::AdvanceSelectedRowsMark()
{
    const ListState* state = StateOf(CurrentListIdOf(m_window.State()));
    // A negative index means that the mark column is hidden. The user would not see the result, so
    // nothing is changed.
    if (state && state->columns.mark < 0) {
        ShowMessage("マークカラムが非表示設定のためマークが付加できません"_sj, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // Cycles through the marks and back to none: 0 becomes 1, and kMarkCount becomes (kMarkCount +
    // 1) % (kMarkCount + 1) = 0.
    auto next = [](int mark) { return (mark + 1) % (kMarkCount + 1); };
    return ChangeSelectedRows(0x8, [next](CMailEntry& entry) { entry.m_mark = next(entry.m_mark); })
        + MarkSelectedItems(next);
}

bool MainWindowMailLists::SetReplyStateOfMail(const std::string& path, int composeKind)
{
    const int reply = ReplyStateOfComposeKind(composeKind);
    if (reply == 0 || path.empty())
        return false;
    // Searches the lists made so far and changes the first one that holds the path. A list that
    // was never shown has no entry in m_lists and is not created for this.
    for (auto& [listId, state] : m_lists) {
        const int row = RowOfPath(listId, path);
        if (row < 0)
            continue;
        return ChangeRowState(listId, row, 0x1000, [reply](CMailEntry& entry) { entry.m_replyState = reply; });
    }
    return false;
}

// ---- list files -----------------------------------------------------------------------------

ListFilePlaces MainWindowMailLists::Places() const
{
    const MainState& state = m_window.State();
    // Built anew for each question, because the answer depends on m_storeFolder. The store list's
    // file path changes as soon as that member does, so anything unsaved has to be written before
    // it is set.
    ListFilePlaces places;
    places.mailRoot = state.m_paths.m_mailRoot;
    places.backupRoot = state.m_settings.m_backupDir;
    places.storeRoot = m_window.Lists().Store().storeFolder;
    places.storeMirror = m_window.Lists().Store().cacheFolder;
    places.currentStoreFolder = m_storeFolder;
    places.slotTable = &state.m_listSlots;
    return places;
}

std::string MainWindowMailLists::GetFolderListFilePath(int listId) const
{
    return brl::GetFolderListFilePath(listId, Places());
}

std::string MainWindowMailLists::GetCustomFilePath(int listId) const
{
    return brl::GetCustomFilePath(listId, Places());
}

// Takes a copy of the rows and column widths on the UI thread and leaves formatting and writing to
// m_listFiles. It returns before the file is on disk; whoever reads or deletes list files next has
// to call WaitForListFiles first.
void MainWindowMailLists::WriteFolderListFile(int listId)
{
    ListState* state = StateOf(listId);
    const int last = state ? ListFileLastColumn(listId, state->columns) : -1;
    if (last < 0)
        return;
    const std::string path = GetFolderListFilePath(listId);
    if (path.empty()) {
        // A backup list without a path is passed over in silence. The captions "1" and "2" tell
        // the two failures with the same text apart.
        if (listId != kMailBackupListId)
            ShowMessage("リストファイルの作成に失敗しました。"_sj, MB_OK | MB_ICONQUESTION, "1");
        return;
    }
    CColorList* list = MailList(listId);
    if (!list) {
        ShowMessage("リストファイルの作成に失敗しました。"_sj, MB_OK | MB_ICONQUESTION, "2");
        return;
    }
    // A list that was neither read from a file nor changed is not written. Callers that have just
    // filled one set Changed to 1 first, as ShowStoreFolder does.
    if (!state->loadedFromFile && !list->List().Changed)
        return;
    // The rows belong to the UI thread: the writer gets a copy of them as they are now (it
    // reads the rows' blocks where they are, far cheaper than the text), so neither the text
    // of megabytes nor the disk's part (its syncs and rename) holds up the list just shown,
    // and later changes of the list do not reach this file.
    std::shared_ptr<const ListRowsCopy> rows = list->List().CopyRows();
    // Widths are read here because widgets may be touched only on the UI thread. A hidden column
    // is recorded as 0.
    state->custom.m_columnWidths.clear();
    for (int c = 0; c < list->List().ColumnCount(); ++c)
        state->custom.m_columnWidths.push_back(list->isColumnHidden(c) ? 0 : list->columnWidth(c));
    // The callback gets its own copies of the path and the customisation, so switching to another
    // folder meanwhile cannot send them to the wrong place.
    m_listFiles.Write(path, [rows = std::move(rows), last] { return FormatFolderListRows(*rows, last, true); },
                      [this, path, customPath = GetCustomFilePath(listId), custom = state->custom](int error) {
                          if (error == 0) {
                              // custom.txt is saved only after the list file succeeded, so a
                              // failed write does not leave new settings beside it.
                              if (!customPath.empty())
                                  SaveListCustomFile(customPath, custom);
                              return;
                          }
                          // Posted to this object: dropped if it is gone before the UI thread
                          // gets to it (its destruction waits for this thread first).
                          QMetaObject::invokeMethod(
                              this,
                              [this, path, error] {
                                  // Tested when the message is due, not when the write failed: if
                                  // the folder itself has gone, there is nothing useful to report.
                                  if (IsDirectory(GetFolderFromPath(path)))
                                      ShowMessage(SaveFailureText("リストファイルの作成に失敗しました。"_sj, path, error),
                                                  MB_OK | MB_ICONQUESTION, path);
                              },
                              Qt::QueuedConnection);
                      });
}

// Returns 1 when rows were read and 0 otherwise, which ShowStoreFolder takes as the signal to scan
// the folder. It neither sorts nor selects; OnFolderListLoaded does that afterwards.
int MainWindowMailLists::ReadFolderListFile(int listId)
{
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    const int last = state ? ListFileLastColumn(listId, state->columns) : -1;
    if (last < 0 || !list)
        return 0;
    AddressListModel& model = list->List();
    // A write of this same file may still be under way, and reading now could give the older
    // contents.
    WaitForListFiles();
    const std::string custom = GetCustomFilePath(listId);
    if (!custom.empty() && FileExists(custom) && LoadListCustomFile(custom, state->custom)) {
        ShowCustomLook(*list, state->custom);
        // The saved order goes into the model before the rows arrive, so the sort mark below and
        // the sort in OnFolderListLoaded both use it.
        model.SortColumn = state->custom.m_sortColumn;
        model.SortAscending = state->custom.m_sortOrder ? 1 : 0;
    }
    list->TableModel().BeginReset();
    model.DeleteAllItems();
    int first = -1;
    const bool read = ReadFolderListRows(GetFolderListFilePath(listId), model, true, &first);
    // Filling the list is no edit. Without this, the freshly read rows would count as unsaved
    // changes.
    model.Changed = 0;
    state->loadedFromFile = read;
    list->TableModel().EndReset();
    // `last` is an index and the method wants a count: with last column 9, ten columns are
    // considered.
    SetListSortMark(listId, last + 1, model.SortColumn, model.SortAscending);
    list->RefreshFromList();
    // Done after the refresh, when the view knows the new rows. `first` stays -1 if the reader
    // named no row, and the view is then left where it is.
    if (first >= 0)
        list->scrollTo(list->TableModel().index(first, 0));
    return read ? 1 : 0;
}

void MainWindowMailLists::SaveAllListCustomisations()
{
    // The states of a store's mails live in its list file alone: changed rows are kept.
    CColorList* store = MailList(kMailExternalListId);
    // Not while busy: a worker may be filling the rows, and a partly filled list would replace the
    // complete file.
    if (store && !m_storeFolder.empty() && store->List().Changed && !Busy())
        WriteFolderListFile(kMailExternalListId);
    // custom.txt below is written here and now: after the one of the list file just asked for.
    WaitForListFiles();
    ListState* state = StateOf(kMailExternalListId);
    const std::string custom = GetCustomFilePath(kMailExternalListId);
    // Written even if no row changed, since sort order and look can change without touching the
    // rows.
    if (state && !custom.empty() && !m_storeFolder.empty())
        SaveListCustomFile(custom, state->custom);
}

CListCustom* MainWindowMailLists::ListCustomisation(int listId)
{
    ListState* state = StateOf(listId);
    return state ? &state->custom : nullptr;
}

// Sets the header's mark and the model's sort column but moves no row and leaves SortAscending
// alone. Any non-zero `direction` is shown as ascending.
void MainWindowMailLists::SetListSortMark(int listId, int columnCount, int sortColumn, int direction)
{
    CColorList* list = MailList(listId);
    if (!list)
        return;
    list->List().SortColumn = sortColumn;
    MarkSortedColumn(list->List(), columnCount, sortColumn, direction != 0);
    list->TableModel().HeaderChanged();
}

// ---- the view -------------------------------------------------------------------------------

void MainWindowMailLists::SetControlText(int id, const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(id)))
        label->setText(ToQString(text));
}

void MainWindowMailLists::ShowControl(int id, bool shown)
{
    if (QWidget* w = m_window.GetControl(id))
        w->setVisible(shown);
}

void MainWindowMailLists::AfterViewMode(int mode)
{
    if (ContentPane* pane = m_window.Preview())
        pane->SetNotice({});
    // View modes 2, 3 and 4 show the held, drafts and sent lists; 0 means that the mode has no
    // outbox list.
    const int outbox = mode == 2 ? kMailHeldListId : mode == 3 ? kMailDraftsListId : mode == 4 ? kMailSentListId : 0;
    if (outbox) {
        CColorList* list = MailList(outbox);
        // Three cases: a list never loaded is loaded now, a loaded one with rows shows its
        // selected mail (-1 lets SelectionToPreview find it), and a loaded but empty one clears
        // the preview.
        if (list && !list->List().Loaded)
            LoadOutboxFolder(outbox);
        else if (list && list->List().GetItemCount() > 0)
            SelectionToPreview(outbox, -1);
        else
            PreviewItem({}, 0);
    }
    if (mode == 14) {
        CColorList* list = MailList(kMailExternalListId);
        if (list && list->List().GetItemCount() > 0)
            SelectionToPreview(kMailExternalListId, -1);
        else
            PreviewItem({}, 0);
    }
    UpdateFolderStatus();
}

// Recounts from the rows each time instead of keeping running totals, so callers may use it after
// any change. It does nothing while busy, and RunImports and RebuildMailLists therefore leave a
// call to the time after their work.
void MainWindowMailLists::UpdateFolderStatus()
{
    MainState& state = m_window.State();
    if (m_window.IsInitialising() || state.m_hiddenToTray || Busy())
        return;
    const int listId = CurrentListIdOf(state);
    CColorList* list = MailList(listId);
    ListState* listState = StateOf(listId);
    if (!list || !listState || list->List().LoadState.load() != kLoadIdle)
        return;
    const AddressListModel& model = list->List();
    const int rows = model.GetItemCount();
    int unread = 0;
    std::int64_t total = 0;
    for (int r = 0; r < rows; ++r) {
        if (!(MailRowFlags(model, listState->columns, r) & kMailRead))
            ++unread;
        // Sizes are read back from the cell's text, and a list without a size column adds nothing.
        // Mails of 1000 and 2000 bytes with a list file of 500 bytes give 3500.
        if (listState->columns.size >= 0)
            total += std::strtoll(std::string(model.GetItemText(r, listState->columns.size)).c_str(), nullptr, 10);
    }
    const std::string listFile = GetFolderListFilePath(listId);
    // The list file takes room in the folder too and is counted in; a negative size counts as 0.
    if (!listFile.empty())
        total += std::max<std::int64_t>(GetFileSize(listFile), 0);
    const bool mailView = IsMailFolderMode(state.m_viewMode);
    bool groupRow = false;
    if (CTreeListCtrl* tree = m_window.Lists().FolderTree()) {
        const int row = tree->GetSelectedRow();
        // The lowest bit of the kind marks a group row. It stands for no single folder, so the
        // total is left blank.
        groupRow = row >= 0 && (tree->GetItemInt(row, kTreeColKind) & 1);
    }
    SetControlText(1010, groupRow ? std::string() : FolderTotalText(total));
    SetControlText(1011, FolderCountText(listId, rows, unread, mailView, state.m_osKind == 4));
    m_window.Views().UpdateCommandButtons();
}

// Decides which mail is shown for a list. Row -1 means the first selected row, or row 0 if none is
// selected. From there the path is resolved, a missing file may lead to a rebuild, PreviewItem
// shows the mail, and the buttons that fit its flags come back.
void MainWindowMailLists::SelectionToPreview(int listId, int row)
{
    // Hidden before any early return, so that no button of the previous mail stays while another
    // one, or none, is shown.
    for (int id : {1175, 7032, 7033, 7034})
        ShowControl(id, false);
    MainState& state = m_window.State();
    CColorList* list = MailList(listId);
    ListState* listState = StateOf(listId);
    // m_listChanging is raised around selections the program makes itself; those must not start a
    // preview.
    if (!list || !listState || m_window.IsInitialising() || state.m_listChanging)
        return;
    AddressListModel& model = list->List();
    if (model.LoadState.load() != kLoadIdle || Busy())
        return;
    if (row < 0) {
        row = model.FirstSelectedRow();
        if (row < 0 && model.GetItemCount() > 0) {
            row = 0;
            list->SelectOnly(0);
        }
    }
    // A change reported for a row that is not selected, such as one just deselected, clears the
    // preview instead of showing that row.
    if (row < 0 || row >= model.GetItemCount() || !model.IsSelected(row)) {
        PreviewItem({}, 0);
        return;
    }
    const std::string path = GetListItemText(listId, row);
    if (IsOutboxList(listId)) {
        // Answering Cancel does not stop here: the item's path goes on to the preview even though
        // the file is missing.
        if (!FileExists(path) && m_askMismatch && ShowMessage(kMismatchQuestion, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
            RebuildCurrentList();
            return;
        }
        PreviewOutboxItem(path);
        return;
    }
    std::uint32_t flags = MailRowFlags(model, listState->columns, row);
    // A store row without flags may simply never have been examined. With this setting on, the
    // file is parsed to find them; the result is used for this preview and not written to the row.
    if (listId == kMailExternalListId && (state.m_settings.m_bpFlag & 0x1) && flags == 0) {
        CMailEntry entry;
        entry.m_filePath = path;
        ViewAttachmentFolder files;   // only the flags are read
        if (ParseMailEntryFile(entry, files.Path()))
            flags = entry.m_flags;
    }
    // The order matters: the recovery is tried only for a missing file, and the question is asked
    // only if the recovery fails as well.
    if (!FileExists(path) && !RecoverRenamedItemFile(path) && m_askMismatch) {
        if (ShowMessage(kMismatchQuestion, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
            RebuildCurrentList();
            return;
        }
    }
    PreviewItem(path, flags);
    if (FileExists(path) && !state.m_contentPaneHidden) {
        ShowControl(1175, flags & kMailHasAttachment);
        // The S/MIME commands of the shown mail: open an opaque-signed one's content, decrypt
        // an encrypted one (both are named smime.p7m; the header tells them apart).
        const bool encrypted = (flags & kMailEnveloped) || ((flags & kMailSmimeP7m) && IsEnvelopedMailFile(path));
        // The two buttons exclude each other: a smime.p7m mail that turns out to be enveloped
        // shows 7034, any other smime.p7m mail shows 7033.
        ShowControl(7033, (flags & kMailSmimeP7m) && !encrypted);
        ShowControl(7034, encrypted);
    }
}

void MainWindowMailLists::PreviewItem(const std::string& path, std::uint32_t flags)
{
    MainState& state = m_window.State();
    const int listId = CurrentListIdOf(state);
    // Remembered before the file is checked, and for an empty path too. The timer's read mark and
    // the flag changes find their row through this path, so it has to match what the pane shows.
    if (ListState* listState = StateOf(listId))
        listState->rememberedPath = path;
    ContentPane* preview = m_window.Preview();
    if (!preview)
        return;
    if (path.empty() || !FileExists(path)) {
        preview->ShowPlaceholder(flags != 0);
        ShowControl(1175, false);
        ShowControl(7032, false);
        // No draft selected: the draft editor shows none either.
        if (listId == kMailDraftsListId)
            if (auto* editor = qobject_cast<QPlainTextEdit*>(m_window.GetControl(1600)))
                editor->clear();
        return;
    }
    preview->ShowMailFile(path);
    // The mail is not marked at once but when the timer fires, so skimming over it leaves it
    // unread. A setting of 3 gives 3000 ms, and a negative one counts as 0.
    if (!(flags & kMailRead) && StateOf(listId))
        m_window.SetTimer(kTimerMarkRead, std::max(state.m_settings.m_aRead, 0) * 1000);
}

std::string MainWindowMailLists::RememberedPath(int listId) const
{
    const ListState* state = StateOf(listId);
    return state ? state->rememberedPath : std::string();
}

// The shown mail is found again by its path because sorting or inserting may have moved its row.
// On -1 `entry` is left untouched.
int MainWindowMailLists::ShownRowEntry(int listId, CMailEntry& entry)
{
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list)
        return -1;
    const int row = RowOfPath(listId, state->rememberedPath);
    if (row >= 0)
        RowToMailEntry(entry, list->List(), state->columns, row, state->rememberedPath);
    return row;
}

// Meant for a row just returned by ShownRowEntry, whose success shows that list and state exist;
// neither is tested again here.
void MainWindowMailLists::UpdateShownRow(int listId, int row, const CMailEntry& entry)
{
    ListState* state = StateOf(listId);
    AddressListModel& model = MailList(listId)->List();
    // The file column changes only with the name: a row keeps the form its list wrote.
    if (entry.m_filePath != state->rememberedPath)
        model.SetItemText(row, state->columns.file, MakeRowFileText(entry.m_filePath, listId, m_rowContext));
    model.SetItemText(row, state->columns.flag, std::to_string(entry.m_flags));
    model.SetImage(row, GetMailRowImage(entry));
    // For store mails whose names carry no state, the list file is the one place that keeps it,
    // and it is written only when the list counts as changed.
    model.Changed = 1;
    state->rememberedPath = entry.m_filePath;
    MailList(listId)->TableModel().RowChanged(row);
}

void MainWindowMailLists::MarkShownMailRead(int listId)
{
    CMailEntry entry;
    const int row = ShownRowEntry(listId, entry);
    if (row < 0 || !NeedsReadMark(listId, static_cast<int>(entry.m_flags)))
        return;
    entry.m_flags |= kMailRead;
    // The old name is kept because success can show in two ways: a renamed file, or a read flag
    // still set after the call. With neither, the mark did not take and the row stays unread.
    const std::string before = entry.m_filePath;
    SetMailEntryFlags(entry, kMailRead, true, m_window.Lists().Store().storeFolder);
    if (entry.m_filePath == before && !(entry.m_flags & kMailRead))
        return;
    UpdateShownRow(listId, row, entry);
    UpdateFolderStatus();
}

void MainWindowMailLists::SetDisplayedRowFlag(int listId, std::uint32_t bit, bool on)
{
    CMailEntry entry;
    const int row = ShownRowEntry(listId, entry);
    // Nothing to do if the flag already has the wanted value; this also avoids a needless rename
    // of the file.
    if (row < 0 || ((entry.m_flags & bit) != 0) == on)
        return;
    entry.m_flags = on ? entry.m_flags | bit : entry.m_flags & ~bit;
    // Saved because SetMailEntryFlags may put the entry's flags back. Only `bit` is restored from
    // it: with flags 0x1 and bit 0x4 the wanted value is 0x5, and a result of 0x1 becomes 0x5
    // again.
    const std::uint32_t wanted = entry.m_flags;
    SetMailEntryFlags(entry, bit, true, m_window.Lists().Store().storeFolder);
    // A name without state characters keeps its state in the row alone.
    entry.m_flags = (entry.m_flags & ~bit) | (wanted & bit);
    UpdateShownRow(listId, row, entry);
    // The attachment button goes with the mark of the mail shown.
    if ((bit & kMailHasAttachment) && listId == CurrentListIdOf(m_window.State()) && !m_window.State().m_contentPaneHidden)
        ShowControl(1175, on);
}

// The common last step after a list was filled, from a file, an import or a store: sort, select,
// preview, status. The rows have to be complete and the model reset closed, since it opens a reset
// of its own.
void MainWindowMailLists::OnFolderListLoaded(int listId)
{
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list)
        return;
    AddressListModel& model = list->List();
    if (listId == kMailExternalListId)
        SetStoreTreeCount(model.GetItemCount());
    model.Loaded = 1;
    const int bp = m_window.State().m_settings.m_bpFlag;
    if (model.GetItemCount() > 0) {
        // The setting overrides the direction only for a list sorted by date: 0x2000 gives
        // ascending, 0x1000 alone descending, and with neither bit the saved direction stays.
        if (model.SortColumn == state->columns.date && (bp & 0x3000))
            model.SortAscending = (bp & 0x2000) ? 1 : 0;
        if (model.SortColumn >= 0) {
            list->TableModel().BeginReset();
            SortRows(listId, model, model.SortColumn, model.SortAscending != 0);
            list->TableModel().EndReset();
        }
    }
    int selected = 0;
    if (listId == kMailExternalListId) {
        // The path belongs to the store folder shown before, so the new folder starts at its first
        // row. The other lists try to return to the mail they showed last.
        state->rememberedPath.clear();
    } else {
        const int found = RowOfPath(listId, state->rememberedPath);
        selected = found >= 0 ? found : 0;
    }
    model.SelectNone();
    list->RefreshFromList();
    SetListSortMark(listId, model.ColumnCount(), model.SortColumn, model.SortAscending);
    if (model.GetItemCount() > 0) {
        // The raised counter makes SelectionToPreview ignore the signal of this selection. The
        // explicit call below then shows the mail once, and only if this list is the one on
        // screen.
        ++m_window.State().m_listChanging;
        list->SelectOnly(selected);
        --m_window.State().m_listChanging;
        if (!Busy() && CurrentListIdOf(m_window.State()) == listId)
            SelectionToPreview(listId, selected);
    } else if (CurrentListIdOf(m_window.State()) == listId) {
        PreviewItem({}, 0);
        state->rememberedPath.clear();
    }
    UpdateFolderStatus();
}

// ---- the external store ----------------------------------------------------------------------

void MainWindowMailLists::SetStoreTreeCount(int count)
{
    CTreeListCtrl* tree = m_window.Lists().FolderTree();
    if (!tree)
        return;
    // Finds the row by m_storeFolder, so that member must already name the folder whose count is
    // given. Only the displayed text is changed.
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId
            && tree->GetItemTextString(row, kTreeColPath) == m_storeFolder)
            if (QTreeWidgetItem* item = tree->topLevelItem(row))
                item->setText(kTreeColCount, QString::number(count));
}

void MainWindowMailLists::ShowStoreFolder(const std::string& folder)
{
    // A running import works with the row context and the list, both of which are changed below.
    if (Busy() || folder.empty())
        return;
    ListState* state = StateOf(kMailExternalListId);
    if (!state)
        return;
    // The old folder's rows are written while m_storeFolder still names it. After the assignment
    // the same call would write them into the new folder's list file.
    if (state->loadedFromFile || (MailList(kMailExternalListId) && MailList(kMailExternalListId)->List().Changed))
        WriteFolderListFile(kMailExternalListId);
    m_storeFolder = folder;
    const ExternalStoreState& store = m_window.Lists().Store();
    const bool outlookExpress = store.kind == 2;
    m_rowContext.m_externalFolder = outlookExpress ? OeMirrorFolder(folder) : folder;
    // A list file that can be read saves scanning the folder. Mails that other programs added
    // since then show up only after a rebuild.
    if (ReadFolderListFile(kMailExternalListId)) {
        OnFolderListLoaded(kMailExternalListId);
        return;
    }
    if (outlookExpress ? ListOeFolderMessages(folder) : ImportEmlFiles(folder, kMailExternalListId, 0)) {
        // An empty folder gets its (empty) list file too: the next visit reads it.
        if (CColorList* list = MailList(kMailExternalListId))
            list->List().Changed = 1;
        WriteFolderListFile(kMailExternalListId);
    }
}

std::string MainWindowMailLists::OeMirrorFolder(const std::string& folder) const
{
    const ExternalStoreState& store = m_window.Lists().Store();
    if (store.storeFolder.empty() || folder.size() <= store.storeFolder.size() + 1
        || folder.compare(0, store.storeFolder.size(), store.storeFolder) != 0)
        return {};
    // The part below the store is moved under the cache folder: with store "/s" and cache "/c",
    // "/s/Inbox" becomes "/c/Inbox". The store folder itself has no mirror and gives an empty
    // path.
    return JoinPath(store.cacheFolder, folder.substr(store.storeFolder.size() + 1));
}

bool MainWindowMailLists::IsExternalDraftsFolder(const std::string& folder) const
{
    const ExternalStoreState& store = m_window.Lists().Store();
    if (store.kind == 0 || folder.size() <= store.storeFolder.size() + 1
        || folder.compare(0, store.storeFolder.size(), store.storeFolder) != 0)
        return false;
    const std::string rel = folder.substr(store.storeFolder.size() + 1);
    // A prefix is enough, so "/s/Drafts" below the store "/s" counts because "Drafts" begins with
    // "Draft".
    return MatchPrefix(rel, store.kind == 2 ? "下書き"_sjv : std::string_view("Draft")) != 0;
}

namespace {

// True when `folder` lies inside `root` once links and dots are resolved: a folder name read
// from a store must never point the emptying of a mirror folder elsewhere.
bool IsInsideFolder(const std::string& folder, const std::string& root)
{
    char resolvedFolder[PATH_MAX], resolvedRoot[PATH_MAX];
    // realpath fails for a folder that does not exist, and the answer is then false. The caller
    // therefore creates the mirror before it asks.
    if (!realpath(ToSystemPath(folder).c_str(), resolvedFolder) || !realpath(ToSystemPath(root).c_str(), resolvedRoot))
        return false;
    const std::string f(resolvedFolder), r(resolvedRoot);
    // The slash test keeps out neighbours that share the beginning: with root "/c", "/c/a" is
    // inside but "/cx/a" is not. The root itself is refused by the length.
    return f.size() > r.size() + 1 && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/';
}

} // namespace

// Lists the messages without extracting them: the file column gets each message's place in the
// store, and OpenOeMessage turns it into a file on demand. True means that the store was read
// without an error, and the caller may then save the list file.
bool MainWindowMailLists::ListOeFolderMessages(const std::string& folder)
{
    CColorList* list = MailList(kMailExternalListId);
    ListState* state = StateOf(kMailExternalListId);
    if (!list || !state)
        return false;
    const ExternalStoreState& store = m_window.Lists().Store();
    const std::string dbx = GetExternalStorePath(store.storeFolder, folder);
    SetStoreTreeCount(0);
    const std::string mirror = OeMirrorFolder(folder);
    if (!mirror.empty()) {
        // A list file of this folder still being written would come back after the emptying.
        WaitForListFiles();
        CreateDirectories(mirror);
        // Files extracted earlier are removed because the new rows name places in the store again
        // and would not refer to them.
        if (IsInsideFolder(mirror, store.cacheFolder))
            DeleteFolderFiles(2, mirror, m_window.State().m_paths);
    }
    // The walk runs on the UI thread: the bar in the status line stands in for the folder count.
    auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kOeProgressBarId));
    ShowControl(kFolderCountLabelId, false);
    if (bar) {
        bar->SetRange(0, 100);
        bar->SetPos(0);
        bar->show();
    }
    // Each message becomes its row at once: no copy of every message's record is kept.
    AddressListModel& model = list->List();
    // One reset covers the whole walk, so the view is not told about thousands of single
    // insertions.
    list->TableModel().BeginReset();
    model.DeleteAllItems();
    const MailRowEnv env = RowEnv();
    const MailListColumns& columns = state->columns;
    // One set of cell buffers is reused for the rows instead of allocating new ones for each
    // message.
    MailRowCells cells;
    const OeListing listing = ListDbxMessages(
        dbx,
        [&](const CMailEntry& entry) { brl::InsertMailRow(model, columns, entry, kMailExternalListId, false, env, cells); },
        [bar](int percent) {
            if (bar)
                bar->SetPos(percent);
        },
        [&model](int messages) { model.ReserveWithCells(messages); });
    if (bar)
        bar->hide();
    ShowControl(kFolderCountLabelId, true);
    // After an error the rows read so far are thrown away, so part of a folder is not mistaken for
    // the whole.
    if (!listing.error.empty())
        model.DeleteAllItems();
    model.Loaded = 1;
    list->TableModel().EndReset();
    list->RefreshFromList();
    // Shown only after EndReset: a message box runs its own event loop, and the view could repaint
    // while the model was still being changed.
    if (!listing.error.empty())
        ShowMessage(Format("Outlook Express のデータを読めませんでした。\n%s\n%s"_sj, dbx.c_str(), listing.error.c_str()),
                    MB_ICONWARNING);
    OnFolderListLoaded(kMailExternalListId);
    SetStoreTreeCount(model.GetItemCount());
    return listing.mapped && listing.error.empty();
}

// Extracts one message into the mirror folder and changes its row to name that file, so this
// happens once per row. Text goes to a scratch file first, is copied into the mirror under a mail
// file name, and the scratch file is removed. An empty result leaves the row as it was.
std::string MainWindowMailLists::OpenOeMessage(int row)
{
    CColorList* list = MailList(kMailExternalListId);
    ListState* state = StateOf(kMailExternalListId);
    if (!list || !state)
        return {};
    AddressListModel& model = list->List();
    const MailListColumns& columns = state->columns;
    const ExternalStoreState& store = m_window.Lists().Store();
    const std::string dbx = GetExternalStorePath(store.storeFolder, m_storeFolder);
    const std::string mirror = OeMirrorFolder(m_storeFolder);
    const auto offset = static_cast<std::uint32_t>(std::strtoul(std::string(model.GetItemText(row, columns.file)).c_str(), nullptr, 10));
    std::string text, error;
    // Without a mirror folder the store is not read and `error` stays empty, so that case ends
    // without a message.
    if (mirror.empty() || !ReadDbxMessage(dbx, offset, text, error)) {
        if (!error.empty())
            ShowMessage(Format("Outlook Express のデータを読めませんでした。\n%s\n%s"_sj, dbx.c_str(), error.c_str()),
                        MB_ICONWARNING);
        return {};
    }
    // Each opening writes its own scratch file, so two openings never share one.
    const std::string temp = m_window.State().m_paths.m_tempFolder;
    CreateDirectories(temp);
    std::string scratch;
    if (!CreateUniqueFile(temp, "OE", ".eml", scratch) || !WriteScratchFile(scratch, text)) {
        RemoveFile(scratch);
        return {};
    }
    CreateDirectories(mirror);
    std::string path = CopyMailFileIntoFolder(mirror, scratch, 2, m_oeSeqNo);
    RemoveFile(scratch);
    if (path.empty())
        return {};
    CMailEntry entry;
    entry.m_filePath = path;
    ParseMailEntryFileFull(entry);
    // The cell now holds a file name instead of digits, which makes GetListItemText resolve it
    // from here on and not open the message again.
    model.SetItemText(row, columns.file, GetFileNameFromPath(path));
    if (entry.m_flags & (kMailHasAttachment | kMailHasHtml)) {
        SetMailEntryFlags(entry, kMailHasAttachment | kMailHasHtml, true, store.storeFolder);
        // Setting the flags may rename the file, so path and cell are taken again from the entry.
        path = entry.m_filePath;
        model.SetItemText(row, columns.file, GetFileNameFromPath(path));
        if (columns.flag >= 0) {
            // The two flags found are added to the row's own; others, such as the read flag, stay
            // as the listing set them.
            const std::uint32_t flags = MailRowFlags(model, columns, row) | (entry.m_flags & (kMailHasAttachment | kMailHasHtml));
            model.SetItemText(row, columns.flag, std::to_string(flags));
        }
    }
    if (columns.size >= 0)
        model.SetItemText(row, columns.size, std::to_string(text.size()));
    // Marks the list for saving; otherwise the old place number would come back from the list file
    // and the message would be extracted again.
    model.Changed = 1;
    return path;
}

// ---- imports and rebuild ---------------------------------------------------------------------

bool MainWindowMailLists::RunImports(int listId, std::vector<MailImportJob> jobs, int total,
                                     std::vector<DeletedFilesJob> deleted)
{
    CColorList* list = MailList(listId);
    if (!list)
        return false;
    AddressListModel& model = list->List();
    // The earlier value is put back at the end. Within a rebuild the object thus stays busy
    // between passes, while a single import returns to idle.
    const int previous = m_busy.exchange(kBusyRunning);
    list->TableModel().BeginReset();
    // From here until the worker has been joined, the rows belong to it. Readers such as
    // GetListItemText and GetItemFlags check this state and return nothing meanwhile.
    model.LoadState.store(kLoadRunning);
    list->TableModel().EndReset();

    // The worker fills the model; the window shows its progress and takes the cancel.
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    bool ok = true;
    bool cancelled = false;
    const std::string displayName = GetFolderDisplayName(listId);
    // The jobs watch m_busy through this pointer, which is how a cancel set by the timer below
    // reaches the worker.
    for (DeletedFilesJob& job : deleted)
        job.busy = &m_busy;
    for (MailImportJob& job : jobs) {
        job.busy = &m_busy;
        // Captures a local by reference; this holds because the worker is joined before the method
        // returns.
        job.progress = [&done](int, int, const std::string&) { done.fetch_add(1, std::memory_order_relaxed); };
    }
    int skippedNames = 0;
    std::thread worker([&] {
        for (const MailImportJob& job : jobs) {
            const MailImportResult result = brl::ImportEmlFiles(job, model);
            if (result.cancelled) {
                cancelled = true;
                break;
            }
            if (!result.searched) {
                // A folder that cannot be searched ends the mail jobs and makes the result false,
                // but the deleted items are still added; only a cancel skips those.
                ok = false;
                break;
            }
            skippedNames += CountUnrepresentableNames(job.folder, ListFilter::FilesOnly, {"*.eml"});
        }
        for (const DeletedFilesJob& job : deleted) {
            if (cancelled || m_busy.load() == kBusyCancel)
                break;
            AddDeletedFilesToTrash(job, model);
        }
        // Set as the worker's last step, so the loop below is not left while rows are still being
        // added.
        finished.store(true);
    });
    // The nested event loop keeps the window painting and the cancel button working during the
    // import. User actions can come in through it, which is why other methods test Busy().
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    int lastPercent = -1;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_progress && m_progress->Cancelled())
            m_busy.store(kBusyCancel);
        const int now = done.load(std::memory_order_relaxed);
        // Multiplied as long long because the count times 100 could pass the range of int. With 50
        // of 200 files done this gives 25; a total of 0 is taken as 1.
        const int percent = static_cast<int>(static_cast<long long>(now) * 100 / std::max(total, 1));
        // Bar and text change only with the percentage, not at each tick. The bar stops at 100
        // even if more files turn up than were counted.
        if (percent != lastPercent) {
            lastPercent = percent;
            if (m_progress)
                m_progress->SetPos(std::min(percent, 100));
            SetControlText(1009, Format("%s(%d/%d) を処理中..."_sj, displayName.c_str(), now, total));
        }
        if (finished.load())
            loop.quit();
    });
    tick.start();
    if (!finished.load())
        loop.exec();
    // After the join, `ok`, `cancelled` and `skippedNames` can be read without atomics, as no
    // other thread writes them any more.
    worker.join();
    SetControlText(1009, skippedNames > 0 ? SkippedNamesStatusText(skippedNames) : std::string());
    list->TableModel().BeginReset();
    model.LoadState.store(kLoadIdle);
    list->TableModel().EndReset();
    list->RefreshFromList();
    m_busy.store(previous);
    return ok && !cancelled;
}

bool MainWindowMailLists::ImportEmlFiles(const std::string& folder, int listId, int type)
{
    ListState* state = StateOf(listId);
    if (!state)
        return false;
    MailImportJob job;
    job.folder = folder;
    job.listId = listId;
    job.type = type;
    const std::string& store = m_window.Lists().Store().storeFolder;
    // A folder counts as external if it begins with the whole store path, compared without regard
    // to case; with no store set it does not.
    job.external = !store.empty() && MatchPrefixNoCase(folder, store) == store.size();
    job.columns = state->columns;
    job.env = RowEnv();
    job.servers = &m_window.State().m_servers;
    // Type 0 also brings in the folder's custom.txt. Waiting first makes sure that a version still
    // being written is the one read.
    if (type == 0) {
        WaitForListFiles();
        const std::string custom = GetCustomFilePath(listId);
        if (!custom.empty() && FileExists(custom) && LoadListCustomFile(custom, state->custom))
            if (CColorList* list = MailList(listId))
                ShowCustomLook(*list, state->custom);
    }
    std::vector<MailImportJob> jobs{job};
    const bool ok = RunImports(listId, std::move(jobs), CountFilesByExtension(folder, "eml"));
    // With type -1 the list is filled and marked as loaded, but sorting, selection and preview are
    // skipped.
    if (type != -1)
        OnFolderListLoaded(listId);
    if (CColorList* list = MailList(listId))
        list->List().Loaded = 1;
    return ok;
}

void MainWindowMailLists::RebuildCurrentList()
{
    RebuildMailLists(0, CurrentListIdOf(m_window.State()));
}

void MainWindowMailLists::OnRebuildMailLists()
{
    if (ShowMessage("メールリストの再構築を行いますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        RebuildMailLists(0, 0);
}

// Rebuilds lists from the files themselves; listId 0 means the set of fixed lists. It counts the
// files for the progress bar, runs one pass per list, then restores view, preview and timer. A
// cancel stops later passes but keeps what earlier ones have done.
void MainWindowMailLists::RebuildMailLists(int reason, int listId)
{
    if (Busy())
        return;
    MainState& state = m_window.State();
    // Stopped for the whole rebuild and started again at the end according to the settings.
    m_window.KillTimer(kTimerPeriodic);
    m_busy.store(kBusyRunning);
    const int keptViewMode = state.m_viewMode;
    const std::string& mailRoot = state.m_paths.m_mailRoot;
    const bool all = listId == 0;
    auto wants = [&](int id) { return all || listId == id; };

    // What the passes will read.
    std::vector<std::string> trashFolders, spamFolders;
    int total = 0;
    // The folder list is kept in trashFolders while it is counted, so the pass further down reads
    // the same folders.
    if (wants(kMailTrashListId))
        for (const std::string& f : trashFolders = MailListRebuildFolders(kMailTrashListId, mailRoot))
            total += CountFilesByExtension(f, "eml");
    if (wants(kMailSpamListId))
        for (const std::string& f : spamFolders = MailListRebuildFolders(kMailSpamListId, mailRoot))
            total += CountFilesByExtension(f, "eml");
    for (int id : {kMailHeldListId, kMailSentListId, kMailDraftsListId}) {
        if (!wants(id))
            continue;
        total += CountFilesByExtension(OutboxFolderOf(id, state.m_paths), "txt");
        if (id != kMailSentListId)
            ReconcileOutboxAttachments(id);
    }
    // Only a request for the store list itself reaches this pass; a rebuild of the whole set does
    // not include it.
    const bool store = listId == kMailExternalListId && !m_storeFolder.empty() && IsDirectory(m_storeFolder);
    if (store)
        total += CountFilesByExtension(m_storeFolder, "eml");
    const bool storeGroup = listId == kTreeStoreGroupId && !m_window.Lists().Store().storeFolder.empty()
                            && IsDirectory(m_window.Lists().Store().storeFolder);
    if (listId == 40003)
        total += ListBackupYears();
    total = std::max(total, 1);

    // A progress window opened elsewhere is used and left open with a closing text; one opened
    // here is also destroyed here.
    const bool ownProgress = !m_progress;
    if (ownProgress) {
        std::string title = "メールリストの再構築中"_sj;
        if (state.m_runState == 2)
            title = "バージョンアップ後のメールリストの再構築中"_sj;
        else if (reason == 2)
            title = "前回正常終了しなかったためメールリストの再構築中"_sj;
        else if (reason == 1)
            title = "実行環境変更のためメールリストの再構築中"_sj;
        m_progress = std::make_unique<CProgressWnd>(&m_window, title);
        m_progress->SetRange(0, 100);
        m_progress->SetPos(0);
    }
    auto cancelled = [this] { return m_progress && m_progress->Cancelled(); };

    auto jobFor = [&](const std::string& folder, int id, int type) {
        MailImportJob job;
        job.folder = folder;
        job.listId = id;
        job.type = type;
        // Reads the state without a test, so callers make sure first that the list exists, as
        // rebuildFixed does.
        job.columns = StateOf(id)->columns;
        job.env = RowEnv();
        job.servers = &state.m_servers;
        return job;
    };
    auto rebuildFixed = [&](int id, const std::vector<std::string>& folders, const char* text,
                            std::vector<DeletedFilesJob> deleted) {
        if (!StateOf(id) || !MailList(id))
            return;
        m_progress->SetText(text);
        std::vector<MailImportJob> jobs;
        // The folder's position becomes the type: 0 for the first folder, then 1, 2 and so on.
        for (std::size_t i = 0; i < folders.size(); ++i)
            jobs.push_back(jobFor(folders[i], id, i == 0 ? 0 : static_cast<int>(i)));
        // Without a folder no import job would replace the old rows, so the list is emptied here.
        if (jobs.empty()) {
            CColorList* list = MailList(id);
            list->TableModel().BeginReset();
            list->List().DeleteAllItems();
            list->TableModel().EndReset();
        }
        if (!jobs.empty() || !deleted.empty())
            RunImports(id, std::move(jobs), total, std::move(deleted));
        OnFolderListLoaded(id);
    };
    // The deleted items of the outbox folders and the recipient list's deleted entries join
    // the Dust folders' mails in the trash.
    auto deletedJobs = [&] {
        std::vector<DeletedFilesJob> deleted;
        auto add = [&](const std::string& folder, int sourceListId) {
            DeletedFilesJob job;
            job.folder = folder;
            job.listId = sourceListId;
            job.trashColumns = StateOf(kMailTrashListId)->columns;
            job.env = RowEnv();
            job.readItem = m_readItem;
            deleted.push_back(std::move(job));
        };
        const DataFolderPaths& paths = state.m_paths;
        add(paths.m_ysndFolder, kMailDraftsListId);
        add(paths.m_sendFolder, kMailSentListId);
        add(paths.m_resvFolder, kMailHeldListId);
        // If the row context names no recipient folder, the group folder from the paths is used.
        add(m_rowContext.m_recipientFolder.empty() ? paths.m_groupFolder : m_rowContext.m_recipientFolder,
            kMailRecipientListId);
        return deleted;
    };
    auto loadOutbox = [&](int id) {
        m_progress->SetText(id == kMailHeldListId   ? "送信保留メールを読み込み中..."_sj
                            : id == kMailSentListId ? "送信済みメールを読み込み中..."_sj
                                                    : "下書きメールを読み込み中..."_sj);
        // Idle during the load, because UpdateFolderStatus and SelectionToPreview return at once
        // while busy. Set back afterwards for the passes that follow.
        m_busy.store(kBusyIdle);
        LoadOutboxFolder(id);
        m_busy.store(kBusyRunning);
    };

    bool stop = false;
    if (all) {
        m_progress->SetText("受信リスト処理中..."_sj);
        // No event loop runs in this step, so waiting events are handled by hand; otherwise a
        // click on cancel would not be noticed by the test below.
        QCoreApplication::processEvents();
        stop = cancelled();
        if (!stop)
            ReloadFolderSourcedSlots();
    }
    if (!stop && wants(kMailTrashListId)) {
        rebuildFixed(kMailTrashListId, trashFolders, "ごみ箱処理中..."_sj, deletedJobs());
        stop = cancelled();
    }
    // A cancel during the spam pass ends that pass only.
    if (!stop && wants(kMailSpamListId)) {
        rebuildFixed(kMailSpamListId, spamFolders, "迷惑メール処理中..."_sj, {});
    }
    if (!stop && wants(kMailRecipientListId) && m_window.AddressBook()) {
        m_progress->SetText("名簿を読み込み中..."_sj);
        m_window.AddressBook()->ReloadRecipientList();
    }
    for (int id : {kMailHeldListId, kMailSentListId, kMailDraftsListId})
        if (!stop && wants(id))
            loadOutbox(id);
    if (!stop && store) {
        m_progress->SetText("Windows メールを読み込み中..."_sj);
        std::vector<MailImportJob> jobs{jobFor(m_storeFolder, kMailExternalListId, 0)};
        jobs[0].external = true;
        // A failed or cancelled import does not touch the old list file. The rows read so far are
        // shown in either case.
        if (RunImports(kMailExternalListId, std::move(jobs), total)) {
            if (CColorList* list = MailList(kMailExternalListId))
                list->List().Changed = 1;
            WriteFolderListFile(kMailExternalListId);
        }
        OnFolderListLoaded(kMailExternalListId);
    }
    if (!stop && storeGroup)
        RebuildStoreFolders();
    // The Dust and Spam folders of no received-mail folder are left alone: in this tree every
    // subfolder there is such a folder, and emptying them would destroy the trash.

    if (ownProgress) {
        m_progress->DestroyWindow();
        m_progress.reset();
    } else {
        m_progress->SetText("メールリストの再構築が終了しました"_sj);
    }
    // Has to come before the view is restored: the preview and the status line refuse to work
    // while busy.
    m_busy.store(kBusyIdle);
    if (all || storeGroup)
        m_window.Lists().SetViewMode(all ? keptViewMode : 14, 1);
    // The list to refresh: the one on screen after rebuilding the set, the store list after the
    // store group, otherwise the list asked for. The preview is renewed only if that list is
    // current.
    const int shown = all ? CurrentListIdOf(state) : storeGroup ? kMailExternalListId : listId;
    if (CurrentListIdOf(state) == shown && MailList(shown) && MailList(shown)->List().GetItemCount() > 0) {
        // A file still missing right after the rebuild is not asked about again: another
        // rebuild would find the same.
        m_askMismatch = false;
        SelectionToPreview(shown, -1);
        m_askMismatch = true;
    }
    UpdateFolderStatus();
    const int bp = state.m_settings.m_bpFlag;
    // Bit 0x4 wins over 0x2 and fires after 100 ms. With 0x2 alone the interval is in minutes: 5
    // gives 300000 ms. With neither bit the timer stays off.
    if (bp & 0x4)
        m_window.SetTimer(kTimerPeriodic, 100);
    else if (bp & 0x2)
        m_window.SetTimer(kTimerPeriodic, state.m_settings.m_interval * 60000);
}

// Needs an open progress window, which RebuildMailLists has set up by the time it calls this.
void MainWindowMailLists::ReloadFolderSourcedSlots()
{
    MainState& state = m_window.State();
    for (int i = 0; i < CListSlotTable::kSlotCount; ++i) {
        const CListSlot& slot = state.m_listSlots[i];
        if (!slot.m_inUse)
            continue;
        // A list read from a file may hold unsaved edits and is no folder's mirror: only the
        // lists made from a folder's files are read again.
        const int project = ProjectIndexOfSlot(state.m_projects, &slot);
        if (project < 0 || !IsDirectory(state.m_projects.m_projects[project].m_file))
            continue;
        m_progress->SetText(Format("受信リスト処理中...\r\n%s"_sj, slot.m_displayName.c_str()));
        m_window.Lists().ReloadSlotList(i);
    }
}

// Walks the store's folders through the rows of the folder tree, reads each one into the single
// store list and writes its list file before going on. The list thus ends up holding the last
// folder visited.
void MainWindowMailLists::RebuildStoreFolders()
{
    CTreeListCtrl* tree = m_window.Lists().FolderTree();
    ListState* state = StateOf(kMailExternalListId);
    if (!tree || !state)
        return;
    // The group's rows are shown, so every store folder has its row to walk.
    for (int row = 0; row < tree->GetItemCount(); ++row) {
        if (tree->GetItemInt(row, kTreeColId) != kTreeStoreGroupId)
            continue;
        const int node = tree->GetRowNode(row);
        if (node >= 0 && tree->IsNodeCollapsed(node) && tree->Nodes().Node(node)->hasChildren) {
            // Expand gets a copy of the index, so `row` still names the group's row when its
            // picture is set.
            int r = row;
            tree->Expand(node, false, r);
            tree->SetRowStateImage(row, kTreeStateExpanded);
        }
        break;
    }
    m_window.Lists().SetViewMode(14, 0);
    const ExternalStoreState& store = m_window.Lists().Store();
    const bool outlookExpress = store.kind == 2;
    for (int row = 0; row < tree->GetItemCount(); ++row) {
        if (tree->GetItemInt(row, kTreeColId) != kTreeStoreFolderId)
            continue;
        const std::string folder = tree->GetItemTextString(row, kTreeColPath);
        const std::string name = tree->GetItemTextString(row, kTreeColName);
        m_progress->SetText(Format(outlookExpress ? "Outlook Expressを読み込み中...(%s)"_sj
                                                  : "Windows メールを読み込み中...(%s)"_sj,
                                   name.c_str()));
        // Selecting the row shows the user where the walk is. The raised counter marks the
        // selection as the program's own.
        ++m_window.State().m_listChanging;
        tree->SelectRow(row);
        --m_window.State().m_listChanging;
        // Unsaved states of the previous folder are written while m_storeFolder still names it.
        if (CColorList* list = MailList(kMailExternalListId); list && list->List().Changed && !m_storeFolder.empty())
            WriteFolderListFile(kMailExternalListId);
        m_storeFolder = folder;
        m_rowContext.m_externalFolder = outlookExpress ? OeMirrorFolder(folder) : folder;
        bool read = false;
        // A folder that is gone shows an empty list, not the rows of the folder before it.
        if (CColorList* list = MailList(kMailExternalListId)) {
            list->TableModel().BeginReset();
            list->List().DeleteAllItems();
            list->TableModel().EndReset();
        }
        if (outlookExpress) {
            read = ListOeFolderMessages(folder);
        } else if (IsDirectory(folder)) {
            std::vector<MailImportJob> jobs(1);
            jobs[0].folder = folder;
            jobs[0].listId = kMailExternalListId;
            jobs[0].external = true;
            jobs[0].columns = state->columns;
            jobs[0].env = RowEnv();
            jobs[0].servers = &m_window.State().m_servers;
            // The total is that of this folder alone, so the bar starts again at 0 for each one.
            read = RunImports(kMailExternalListId, std::move(jobs), std::max(CountFilesByExtension(folder, "eml"), 1));
            OnFolderListLoaded(kMailExternalListId);
        }
        // A folder that cannot be read keeps its old list file; the walk goes on.
        if (read) {
            if (CColorList* list = MailList(kMailExternalListId))
                list->List().Changed = 1;
            WriteFolderListFile(kMailExternalListId);
        }
        if (CColorList* list = MailList(kMailExternalListId))
            SetStoreTreeCount(list->List().GetItemCount());
        // Tested after the folder was dealt with, so a cancel keeps the list files written so far
        // and skips the remaining folders.
        if (m_progress && m_progress->Cancelled())
            break;
    }
}

// Refills the list of years and returns the number of mail files in them, which the rebuild adds
// to its progress total.
int MainWindowMailLists::ListBackupYears()
{
    const std::string& root = m_window.State().m_settings.m_backupDir;
    auto* years = qobject_cast<QTreeWidget*>(m_window.GetControl(1166));
    if (years)
        years->clear();
    std::vector<std::string> names;
    if (root.empty() || !ListDirectory(root, names, ListFilter::FoldersOnly))
        return 0;
    int total = 0;
    for (const std::string& name : names) {
        // A name that does not begin with a number gives 0 and is passed over along with the years
        // before 2006.
        if (std::atoi(name.c_str()) < 2006)
            continue;
        if (years)
            years->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQString(name)}));
        // Month folders have two digits, so January of 2010 is looked for in "2010/01月" below the
        // backup folder.
        for (int month = 1; month <= 12; ++month)
            total += CountFilesByExtension(JoinPath(JoinPath(root, name), Format("%02d月"_sj, month)), "eml");
    }
    return total;
}

} // namespace brl
