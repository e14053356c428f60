// The main window's lists, folder tree, view switch and project commands.
#include "app/ui/main_window_lists.h"

#include "addrlist/cert_import.h"
#include "addrlist/contact_rows.h"
#include "addrlist/list_files.h"
#include "addrlist/not_send_filter.h"
#include "addrlist/ui/color_list.h"
#include "app/slot_folder_import.h"
#include "app/ui/command_router.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_send.h"
#include "compose/merge_hooks_impl.h"
#include "compose/send_box_fill.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/send_box_journal.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace brl {

namespace {

// Decides in MakeList which control becomes a CColorList; an id not named here gets a plain
// CDragList instead. ColorList and MadeColorList cast with qobject_cast, so for an id missing from
// this list they return null, and code such as LoadNotSendLists would skip that list without a
// word.
bool IsColorListId(int id)
{
    return CListSlotTable::IsSlotId(id) || id == kSendBoxListId || id == kNotSendListId || id == kNotSendDomainListId
        || id == 9104 || id == 9132
        || id == 9133 || id == kTrashListId || id == kSpamListId || id == kBackupFoldersListId
        || id == kExternalStoreListId || id == kRecipientBookListId || MainWindowMailLists::IsOutboxList(id);
}

// Writes to a line edit or an editable combo box and leaves everything else alone. A null pointer
// passes through both casts as null, so callers hand over the result of GetControl unchecked.
void SetEditText(QWidget* w, const std::string& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(ToQString(text));
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        combo->setEditText(ToQString(text));
}

// The last part of a folder path, without a closing separator.
std::string LastComponent(std::string path)
{
    // The length test keeps the root "/" from being stripped to nothing. "/data/lists//" loses
    // both closing separators and gives "lists".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return GetFileNameFromPath(path);
}

} // namespace

// The domain list is a member of this object, not the model of a control. It gets its columns
// here, so LoadNotSendLists can read the file into it before its view has been made.
MainWindowLists::MainWindowLists(CMain& window)
    : m_window(window), m_images([](int resource) { return LoadIconResource(resource, 16); })
{
    m_notSendDomains.InitForList(kNotSendDomainListId);
}

MainWindowLists::~MainWindowLists()
{
    // The workers finish while this object still takes their reports.
    m_loader.reset();
}

// ---- list controls ------------------------------------------------------------------------

QAbstractItemView* MainWindowLists::MakeList(QWidget* parent, int id)
{
    // Makes the control for an id in one of two forms. An id IsColorListId does not know gets a
    // drag list with its own item model; the others get a colour list with its signals connected
    // here, so a list made late behaves like one made at the start.
    MainState& state = m_window.State();
    if (!IsColorListId(id)) {
        auto* list = new CDragList(parent);
        // RowCount, SelectedCount and FirstSelectedRow reach this kind of list through the view's
        // model and selection model, so it needs a model from the start, even an empty one.
        list->setModel(new QStandardItemModel(list));
        list->setFrameShape(QFrame::StyledPanel);
        return list;
    }
    auto* list = new CColorList(parent);
    list->setFrameShape(QFrame::StyledPanel);
    // The slots' lists and the send box are made when first shown, over models that may
    // hold a list already.
    if (CListSlotTable::IsSlotId(id)) {
        // The view is put over the model held in the main state, which may be loaded already;
        // InitForList, as used for the other lists below, would set it up anew. The index is the
        // distance from the first slot: id kFirstSlotId + 3 shows m_slotLists[3].
        list->ShowListAsItStands(&state.m_slotLists[id - kFirstSlotId]);
    } else if (id == kSendBoxListId) {
        list->ShowListAsItStands(&state.m_sendBox);
    } else {
        list->InitForList(id);
    }
    // The closing flag is read at each call of the guard, not when the guard is set, so a list
    // made long before the program closes still sees the change.
    list->SetNotificationGuard([this] { return m_window.State().m_closingFlag.load() != 0; });
    // The shared entry fields are filled first, then the item editor is told, so the editor finds
    // the fields of the new selection. m_edit is tested because it is made at the very end of
    // AttachToControls, after lists may already exist.
    connect(list, &CColorList::itemChanged, this, [this](int listId, int row) {
        ShowSelectedItemFields(listId, row);
        if (m_edit && CListSlotTable::IsSlotId(listId))
            m_edit->OnSelectionChanged();
        if (listId == kSendBoxListId || CListSlotTable::IsSlotId(listId))
            m_window.Layout().PreviewSelectedRecipient(listId);
    });
    connect(list, &CColorList::listPaneRefresh, this, [this](int) {
        m_window.Views().ShowSendListCounts();
        m_window.Views().UpdateCommandButtons();
    });
    connect(list, &CColorList::deferredAction, this, [this, list](int code, int value) {
        // The selection count is the lists' own matter; other codes go to the window.
        if (code == kCodeShowSelectionCount) {
            // Counts and buttons are brought up to date at once, while the status line goes
            // through posted messages. It is posted only for value 0; any other value updates the
            // counts alone.
            m_window.Views().ShowSendListCounts();
            m_window.Views().UpdateCommandButtons();
            if (value == 0)
                PostSelectionStatus(list);
        } else {
            m_window.Router().PostMessage(kMsgDeferredAction, code, value);
        }
    });
    return list;
}

// Gives the models of all slots and of the send box their columns without needing a control. From
// then on they can be loaded and counted, and MakeList later lays a view over them as they stand.
void MainWindowLists::PrepareSlotModels()
{
    MainState& state = m_window.State();
    for (int i = 0; i < kListSlotCount; ++i)
        state.m_slotLists[i].InitForList(kFirstSlotId + i);
    state.m_sendBox.InitForList(kSendBoxListId);
}

// Brings a slot list that was made late up to date with what the others already have: its colours
// and frame, the place of its loading indicator, and the set-up functions kept by ForEachSlotList.
void MainWindowLists::OnSlotListMade(int id, CColorList* list)
{
    if (!list)
        return;
    // The colours are applied only if the slot is in use and names this very control. A list made
    // for an unused slot stays plain until a project takes the slot.
    if (const CListSlot* slot = m_window.State().m_listSlots.FindListSlot(id); slot && slot->m_inUse
        && slot->m_controlId == id)
        ShowSlotCustomisation(*slot, *list);
    PlaceLoadingIndicator(id, list);
    // A set-up whose context is null is skipped, since its function may reach into the object that
    // registered it.
    for (const SlotListSetUp& each : m_slotListSetUps)
        if (each.context)
            each.setUp(id, list);
}

// Runs the set-up on the slot lists that exist now and keeps it for those made later, which
// OnSlotListMade serves. A caller therefore need not know which lists have been made. The function
// is moved into the store last, because the loop still calls it.
void MainWindowLists::ForEachSlotList(QObject* context, std::function<void(int id, CColorList* list)> setUp)
{
    for (int i = 0; i < kListSlotCount; ++i)
        if (CColorList* list = MadeColorList(kFirstSlotId + i))
            setUp(kFirstSlotId + i, list);
    m_slotListSetUps.push_back({context, std::move(setUp)});
}

// Goes through the control if it has been made, so that the view follows the new columns, and
// otherwise sets up the bare model. StartLoad and LoadSendBox choose between view and model in the
// same way.
void MainWindowLists::InitSlotList(int index)
{
    const int id = kFirstSlotId + index;
    if (CColorList* list = MadeColorList(id))
        list->InitForList(id);
    else
        m_window.State().m_slotLists[index].InitForList(id);
}

void MainWindowLists::PlaceLoadingIndicator(int id, CColorList* list)
{
    MainControls* controls = m_window.Controls();
    CMacProgressCtrl* bar = controls ? controls->LoadingBar(id) : nullptr;
    auto* text = controls ? qobject_cast<QLabel*>(controls->LoadingText(id)) : nullptr;
    // The bar leaves 10 pixels on either side and never gets narrower than 20. A list 300 wide
    // gives 280, a list 30 wide gives 20 rather than 10, and with no list the width is 100.
    const int width = std::max(list ? list->width() - 20 : 100, 20);
    if (bar)
        bar->setGeometry(10, 30, width, 15);
    if (text) {
        text->setText(ToQString("名簿を読み込んでいます"_sj));
        text->setGeometry(10, 50, width, 20);
    }
}

void MainWindowLists::PostSelectionStatus(CColorList* list)
{
    // The count first; an address list then names the carrier of a mobile body's recipient
    // or why its row is marked, each in place of the line before.
    CCommandRouter& router = m_window.Router();
    // The messages carry 0, 1 and 2 in this order, and the last one posted decides what stays in
    // the line. Changing the order would let the plain count cover the more specific text.
    router.PostMessage(kMsgDeferredAction, kCodeStatusLine, 0);
    if (!CListSlotTable::IsSlotId(list->ListId()))
        return;
    const AddressListModel& model = list->List();
    const int row = model.FirstSelectedRow();
    // With nothing selected the count stays as the only text, since both further lines speak about
    // one recipient, the first selected one.
    if (row < 0)
        return;
    if (MainWindowBody* body = m_window.Body(); body && body->IsMobile())
        router.PostMessage(kMsgDeferredAction, kCodeStatusLine, 1);
    if (!model.GetItemText(row, 1).empty())
        router.PostMessage(kMsgDeferredAction, kCodeStatusLine, 2);
}

CColorList* MainWindowLists::ColorList(int id) const
{
    return qobject_cast<CColorList*>(m_window.GetControl(id));
}

// For callers that can do without the view. A null result means no colour list has been made for
// the id, and they then work on the model in the main state, as InitSlotList, StartLoad and
// LoadSendBox do.
CColorList* MainWindowLists::MadeColorList(int id) const
{
    return qobject_cast<CColorList*>(m_window.MadeControl(id));
}

// The callers here take a negative result to mean that the id belongs to no slot, and they test
// for it before they index m_slotLists.
int MainWindowLists::SlotIndexOfId(int id) const
{
    CListSlotTable& table = m_window.State().m_listSlots;
    return table.IndexOf(table.FindListSlot(id));
}

AddressListModel* MainWindowLists::FindListEntry(int id)
{
    // Ids 43000 and 42000 are answered with the same list, that of control 42000. The lambda
    // returns null if the control is not a colour list, so a null result has to be handled by the
    // caller.
    return FindListEntryOf(m_window.State(), id, [this](int member) -> AddressListModel* {
        if (member == 43000)
            member = 42000;
        if (CColorList* list = ColorList(member))
            return &list->List();
        return nullptr;
    });
}

// Answers from the main state and so works before the slot's view exists. CurrentSlotList is the
// counterpart for callers that need the control itself. Both go through m_currentListId and return
// null if it names no slot.
AddressListModel* MainWindowLists::CurrentAddressList()
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
    const int index = state.m_listSlots.IndexOf(slot);
    return index >= 0 ? &state.m_slotLists[index] : nullptr;
}

CColorList* MainWindowLists::CurrentSlotList()
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
    return slot ? ColorList(slot->m_controlId) : nullptr;
}

// Copies columns 2, 3 and 4 of a row into the entry fields below the list. A row outside the list
// empties the name and address fields. A hidden list or one being read changes nothing, so it
// cannot overwrite what another list has put there.
void MainWindowLists::ShowSelectedItemFields(int listId, int row)
{
    CColorList* list = ColorList(listId);
    if (!list || list->isHidden() || list->List().LoadState.load() != kLoadIdle)
        return;
    const AddressListModel& model = list->List();
    std::string name, address, third;
    if (row >= 0 && row < model.GetItemCount()) {
        name = std::string(model.GetItemText(row, 2));
        address = std::string(model.GetItemText(row, 3));
        // In a CSV list column 4 is a comment, which exists only if the list has comment columns;
        // without them the field is emptied. A folder list has its column 4 in any case.
        if (!model.IsCsvList || model.CommentColumns > 0)
            third = std::string(model.GetItemText(row, 4));
    }
    SetEditText(m_window.GetControl(6031), name);
    SetEditText(m_window.GetControl(6033), address);
    // The third text goes to field 6035 for a CSV list and to 6043 for a folder list. A folder
    // list empties 6035 only when no row is given; with a row it leaves that field as it is.
    if (model.IsCsvList || row < 0)
        SetEditText(m_window.GetControl(6035), model.IsCsvList ? third : std::string());
    if (!model.IsCsvList)
        SetEditText(m_window.GetControl(6043), third);
}

// ---- IViewLists -----------------------------------------------------------------------------

int MainWindowLists::RowCount(int listId)
{
    // Id 0 stands for no list. A list that is being read counts as 0 rows, because the loader is
    // still filling the model. Other views are counted through their Qt model.
    if (listId == 0)
        return 0;
    if (AddressListModel* model = FindListEntry(listId))
        return model->LoadState.load() == kLoadIdle ? model->GetItemCount() : 0;
    if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(listId)); view && view->model())
        return view->model()->rowCount();
    return 0;
}

// Counts no further than limit, so a caller that only asks whether one row is selected can pass 1
// and spare the walk through a long list. With 500 rows selected and a limit of 2 the result is 2.
// A list being read gives 0.
int MainWindowLists::SelectedCount(int listId, int limit)
{
    if (AddressListModel* model = FindListEntry(listId)) {
        if (model->LoadState.load() != kLoadIdle)
            return 0;
        int count = 0;
        for (int r = 0, n = model->GetItemCount(); r < n && count < limit; ++r)
            if (model->IsSelected(r))
                ++count;
        return count;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(listId)); view && view->selectionModel())
        return std::min(limit, static_cast<int>(view->selectionModel()->selectedRows().size()));
    return 0;
}

int MainWindowLists::FirstSelectedRow(int listId)
{
    if (AddressListModel* model = FindListEntry(listId))
        return model->LoadState.load() == kLoadIdle ? model->FirstSelectedRow() : -1;
    if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(listId)); view && view->selectionModel()) {
        // Qt does not promise the selected rows in row order, so the smallest one is searched for.
        // Rows 7, 2 and 5 give 2, and an empty selection leaves -1.
        int first = -1;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            if (first < 0 || index.row() < first)
                first = index.row();
        return first;
    }
    return -1;
}

int MainWindowLists::ItemFlags(int listId, int row)
{
    const MainHooks& hooks = m_window.State().m_hooks;
    // The flags come from a hook set elsewhere; until it is set, every row answers 0.
    return hooks.getItemFlags ? hooks.getItemFlags(listId, row) : 0;
}

// Only a row that exists in a folder list with a file column is answered from the model. A CSV
// list, a row out of range or another list falls through to the hook, and without a hook the
// result is empty.
std::string MainWindowLists::ItemFile(int listId, int row)
{
    // A folder list keeps the file of each row in a column of its own.
    if (CListSlotTable::IsSlotId(listId))
        if (AddressListModel* model = FindListEntry(listId); model && !model->IsCsvList && row >= 0
            && row < model->GetItemCount() && model->ColumnCount() > kFolderListFileColumn)
            return std::string(model->GetItemText(row, kFolderListFileColumn));
    const MainHooks& hooks = m_window.State().m_hooks;
    return hooks.getListItemText ? hooks.getListItemText(listId, row) : std::string();
}

// ---- set-up ---------------------------------------------------------------------------------

void MainWindowLists::AttachToControls()
{
    // The order matters here. The tree is registered and its sources set first, then the project
    // controls and the not-send lists are prepared, then the loader is made, and the commands and
    // hooks come after it because they can start a load. The item editor is attached last.
    MainState& state = m_window.State();
    QWidget* client = m_window.Client();

    auto* tree = new CTreeListCtrl(client);
    m_tree = tree;
    SetControlId(tree, kFolderTreeId);
    m_window.RegisterOwnControl(kFolderTreeId, tree);
    tree->setFont(m_window.Controls()->WindowFont());
    tree->setFrameShape(QFrame::StyledPanel);
    tree->header()->setVisible(false);
    tree->show();
    // Works out the colour at each painting from the view mode, the current slot and the loaded
    // flag, and stores nothing in the row. A change of those values therefore shows only after a
    // repaint, which SetViewMode and RefreshFolderTreeCounts ask for.
    tree->SetItemColorSource([this](int row, int) -> ColorRef {
        if (!m_tree)
            return 0;
        MainState& s = m_window.State();
        const int id = m_tree->GetItemInt(row, kTreeColId);
        if (!CListSlotTable::IsSlotId(id))
            return 0;
        const bool current = s.m_viewMode == 10 && id == s.m_currentListId;
        const int index = SlotIndexOfId(id);
        const bool loaded = index >= 0 && s.m_slotLists[index].Loaded != 0;
        return FolderTreeItemColor(id, current, loaded);
    });
    // Returns 2 for a project with m_ftpDir set, 1 for one with merge files in use and 0
    // otherwise. The first test wins, so a project that has both shows 2. A row that is no slot,
    // or a slot without a project, gives 0.
    tree->SetMergeStateSource([this](int id) {
        MainState& s = m_window.State();
        if (!CListSlotTable::IsSlotId(id))
            return 0;
        const int project = ProjectIndexOfSlot(s.m_projects, s.m_listSlots.FindListSlot(id));
        if (project < 0)
            return 0;
        const CProject& record = s.m_projects.m_projects[project];
        if (record.m_ftpDir)
            return 2;
        // Merge files switched off (the NG flags) do not count.
        const bool merging =
            (record.m_mpFileNG == 0 && std::any_of(record.m_mpFile.begin(), record.m_mpFile.end(), [](auto& f) { return !f.empty(); }))
            || (record.m_mmFileNG == 0 && std::any_of(record.m_mmFile.begin(), record.m_mmFile.end(), [](auto& f) { return !f.empty(); }));
        return merging ? 1 : 0;
    });
    // While BuildFolderTree empties, fills and expands the tree, the messages that causes are
    // dropped. Taken as the user's clicks, they would switch the view in the middle of the
    // rebuild.
    connect(tree, &CTreeListCtrl::parentMessage, this, [this](int message, qintptr wParam, qintptr) {
        if (m_buildingTree)
            return;
        if (message == CTreeListCtrl::kClickMessage)
            OnFolderTreeSelect(static_cast<int>(wParam));
        else if (message == CTreeListCtrl::kExpandMessage)
            RefreshFolderTreeCounts();
    });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowFolderTreeMenu(m_tree->viewport()->mapToGlobal(pos)); });

    const ControlLookup lookup = [this](int id) { return m_window.GetControl(id); };
    PrepareProjectControls(lookup);
    m_dialogs.FillDefaults();
    LoadNotSendLists();

    ListLoadServices services;
    services.dataFolder = state.m_paths.m_dataFolder;
    // The hook is looked up at each call, so one that is set after the loader was made still takes
    // effect. With no hook nothing counts as pending.
    services.isReservationPending = [this] {
        const MainHooks& hooks = m_window.State().m_hooks;
        return hooks.isReservationPending && hooks.isReservationPending();
    };
    // Joins the not-send addresses, read from their control, with the domains held by this object.
    // The empty list is static because the snapshot takes a list by reference and needs something
    // to refer to if the control is missing.
    services.notSendSnapshot = [this] {
        static const AddressListModel empty;
        CColorList* notSend = ColorList(kNotSendListId);
        return TakeNotSendSnapshot(notSend ? notSend->List() : empty, m_notSendDomains);
    };
    services.makeConditionEngine = MakeListConditionEngineFactory();
    // Chooses the importer by file extension; whatever is not eml, vcf or contact is handled as
    // certificate files. Unreadable mail files do not end the import: they become one warning,
    // which OnLoadEvent shows once the load has finished.
    services.importFolder = [](const std::string& folder, std::string_view extension, AddressListModel& list,
                               const CProject& project, int mode, int& hiddenCount, std::vector<std::string>& warnings) {
        const bool uniq = project.m_uniq != 0;
        if (extension == "eml") {
            SlotMailImportResult result;
            const bool searched = ImportSlotEmlFiles(folder, list, project, mode, hiddenCount, &result);
            if (result.unreadable > 0)
                warnings.push_back(UnreadableMailFilesMessage(result));
            return searched;
        }
        if (extension == "vcf")
            return ImportVcfFiles(folder, list, mode, uniq, hiddenCount);
        if (extension == "contact")
            return ImportContactFiles(folder, list, mode, uniq, hiddenCount);
        return ImportCerFiles(folder, list, mode, uniq, hiddenCount);
    };
    // A remote list is fetched to a scratch copy of its own, which the loader removes.
    services.fetchRemote = [this](const std::string& remote, std::string& local) {
        // CreateUniqueFile reserves the name by creating the file, so a failed download has to
        // remove it again. The caller's path is set only on success and keeps its old value
        // otherwise.
        std::string target;
        const std::string temp = GetTempFolder();
        CreateDirectories(temp);
        if (!CreateUniqueFile(temp, ".ftplist-", ".csv", target))
            return false;
        if (m_window.DownloadFtpList(remote, target)) {
            local = target;
            return true;
        }
        RemoveFile(target);
        return false;
    };
    services.fetchRemoteFolder = [this](const std::string& remote, std::string& local) {
        return m_window.FetchFtpFolder(remote, local);
    };
    // The event is captured by value because the handler runs later, when the loader's own event
    // may be gone. Queuing it on this object keeps the changes to the controls out of the loader's
    // call.
    services.notify = [this](const ListLoadEvent& event) { CallQueued(this, [this, event] { OnLoadEvent(event); }); };
    m_loader = std::make_unique<ListLoader>(std::move(services));
    // The loader keeps working with pointers into the main state's array of models, so those
    // models must stay where they are for as long as the loader lives. The destructor ends the
    // loader for that reason before the other members go.
    std::vector<AddressListModel*> slotModels;
    for (AddressListModel& model : state.m_slotLists)
        slotModels.push_back(&model);
    m_loader->SetProjectSlots(std::move(slotModels));

    RegisterCommands();
    SetHooks();
    m_edit = std::make_unique<MainWindowListEdit>(m_window);
    m_edit->Attach();
}

void MainWindowLists::LoadNotSendLists()
{
    const std::string& data = m_window.State().m_paths.m_dataFolder;
    if (CColorList* notSend = ColorList(kNotSendListId)) {
        // This list is read through its control, which holds the model, and the view is refreshed
        // afterwards. The domains below are read straight into the member and do not wait for a
        // view.
        ReadListFile(notSend->List(), NotSendListPath(data));
        notSend->RefreshFromList();
    }
    ReadListFile(m_notSendDomains, NotSendDomainPath(data));
    // Their view, made when first shown, shows the domains as they stand then.
    m_window.WhenControlMade(kNotSendDomainListId, this, [this](QWidget* control) {
        if (auto* domains = qobject_cast<CColorList*>(control)) {
            domains->AttachList(&m_notSendDomains);
            domains->RefreshFromList();
        }
    });
}

void MainWindowLists::RegisterCommands()
{
    // The handlers ignore the router's argument. What a command works on comes from the state
    // instead: the current project, or for a deletion the list remembered in m_contextListId if
    // there is one.
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdNewProject, [this](int) { OnNewProject(); });
    router.SetCommandHandler(kCmdNewProjectFromFolder, [this](int) { OnNewProjectFromFolder(); });
    router.SetCommandHandler(kCmdNewProjectFromCsv, [this](int) { OnNewProjectFromCsv(); });
    router.SetCommandHandler(kCmdDeleteProject, [this](int) { OnDeleteProject(); });
    router.SetCommandHandler(kCmdCloseProject, [this](int) { OnCloseProject(); });
    router.SetCommandHandler(kCmdSetProjectIcon, [this](int) { OnSetProjectIcon(); });
    router.SetCommandHandler(kCmdDeleteProjectIcon, [this](int) { OnDeleteProjectIcon(); });
    router.SetCommandHandler(kCmdSaveAllRelatedInfo, [this](int) { OnSaveAllRelatedInfo(); });
    router.SetCommandHandler(kCmdSaveTabRelatedInfo, [this](int) { OnSaveTabRelatedInfo(); });
}

void MainWindowLists::SetHooks()
{
    MainHooks& hooks = m_window.State().m_hooks;
    hooks.buildFolderTree = [this](int keep) {
        // Slots made since the controls were created show their (empty) lists afresh.
        for (int i = 0; i < kListSlotCount; ++i) {
            const AddressListModel& model = m_window.State().m_slotLists[i];
            if (!model.Loaded && model.LoadState.load() == kLoadIdle)
                if (CColorList* list = MadeColorList(kFirstSlotId + i))
                    list->RefreshFromList();
        }
        BuildFolderTree(keep != 0);
        RefreshFolderTreeCounts();
    };
    hooks.saveFolderTreeState = [this] { StoreGroupStates(); };
    hooks.setViewMode = [this](int mode) { SetViewMode(mode, 0); };
    hooks.layoutWindow = [this](int width, int height) { m_window.Layout().OnSize(0, width, height); };
    // Takes a slot index, not a control id, and the index must be in range. Only CSV lists can
    // hold unsaved changes, as edits in a folder list go to the item files at once.
    hooks.isAddressListChanged = [this](int slot) {
        const AddressListModel& model = m_window.State().m_slotLists[slot];
        return model.IsCsvList && model.Changed != 0;
    };
    hooks.isBodyModified = [this] { return m_window.Body() && m_window.Body()->IsBodyModified(); };

    // The send part must exist before AttachToControls runs. If it does not, none of these hooks
    // are set, and nothing here sets them later.
    if (MainWindowSend* send = m_window.Send()) {
        MainWindowSendHooks sendHooks;
        sendHooks.lockControls = [this] {
            m_window.Views().DisableCommandButtons();
            m_window.Views().LockControlsForSending();
        };
        // The same LockControlsForSending is called as on locking, without an argument, so it is
        // not told here which way to go. The buttons and tabs are updated after it.
        sendHooks.unlockControls = [this] {
            m_window.Views().LockControlsForSending();
            m_window.Views().UpdateCommandButtons();
            m_window.Layout().UpdateTabControls();
        };
        sendHooks.showSendListCounts = [this] { m_window.Views().ShowSendListCounts(); };
        sendHooks.reloadSendBox = [this] {
            if (CProject* project = CurrentProjectLive()) {
                LoadSendBox(*project);
                m_window.Views().ShowSendListCounts();
            }
        };
        // Hands out a copy with the values now on the screen, not the live record. The copy is a
        // member, so the pointer stays valid after the call, but the next call overwrites what it
        // points to.
        sendHooks.currentProject = [this]() -> CProject* {
            if (!CurrentProjectLive())
                return nullptr;
            return &GetCurrentProject(m_sendProjectCopy);
        };
        sendHooks.gatherJob = [this](CSendJob& job, bool noEditorSwitch) {
            if (MainWindowBody* body = m_window.Body())
                body->GatherJob(job, noEditorSwitch);
        };
        sendHooks.refuseBody = [this] {
            MainWindowBody* body = m_window.Body();
            return body && body->RefuseUnsendableBody();
        };
        send->SetHooks(std::move(sendHooks));
    }
}

// ---- loads ----------------------------------------------------------------------------------

void MainWindowLists::StartLoad(int slotIndex, CProject& record, int option)
{
    // Starts reading a project's list into its slot. The kind of list is worked out from the path
    // first and written to the record and to the live record behind it, then the columns are made
    // to fit, and only then is the loader started. The Finished event brings the result.
    MainState& state = m_window.State();
    AddressListModel& model = state.m_slotLists[slotIndex];
    const int id = kFirstSlotId + slotIndex;
    const int csv = IsListFilePath(record.m_file) ? 1 : 0;
    const bool changed = record.m_csv != csv;
    record.m_csv = csv;
    if (record.m_live)
        record.m_live->m_csv = csv;
    // The columns are set up anew if the list changed its kind, was never loaded, or the model
    // still has the other kind. A CSV reload with the same kind keeps its columns.
    if (changed || !model.Loaded || model.IsCsvList != csv) {
        // A negative m_csvCol means the number of comment columns is not known yet, and counts as
        // none here; OnLoadEvent fills it in from the file. So -1 gives 0, 3 gives 3, and a folder
        // list gives 0 whatever the record says.
        const int comments = csv ? std::max(record.m_csvCol, 0) : 0;
        if (CColorList* list = MadeColorList(id))
            list->InitAddressList(id, csv, comments);
        else
            model.InitAddressList(id, csv, comments);
    }
    model.ListFolder = state.m_listSlots[slotIndex].m_folderPath;
    model.ProjectIndex = ProjectIndexOfSlot(state.m_projects, &state.m_listSlots[slotIndex]);
    // The loader gets a copy, so edits to the record during the read do not reach it. Its m_live
    // leads back to the live record: the one the given record names, or else the given record
    // itself, which must then be the live one.
    CProject copy = record;
    copy.m_live = record.m_live ? record.m_live : &record;
    m_loader->StartListLoad(record.m_file, model, copy, option);
}

// Returns true if a read was started, not when it is done. A slot out of range, unused, without a
// project or already being read gives false and is left as it is.
bool MainWindowLists::ReloadSlotList(int slotIndex)
{
    MainState& state = m_window.State();
    if (slotIndex < 0 || slotIndex >= kListSlotCount || !state.m_listSlots[slotIndex].m_inUse)
        return false;
    const int project = ProjectIndexOfSlot(state.m_projects, &state.m_listSlots[slotIndex]);
    if (project < 0 || state.m_slotLists[slotIndex].LoadState.load() != kLoadIdle)
        return false;
    StartLoad(slotIndex, state.m_projects.m_projects[project], 0);
    return true;
}

// Runs queued after the loader has sent the event, so the list is found again by its address and
// the current list is judged as of now. The user may have moved to another project meanwhile; that
// project's fields and status line must then stay untouched.
void MainWindowLists::OnLoadEvent(const ListLoadEvent& event)
{
    MainState& state = m_window.State();
    int index = -1;
    for (int i = 0; i < kListSlotCount; ++i)
        if (&state.m_slotLists[i] == event.slot)
            index = i;
    // An event for a model outside the slots takes the id the model itself carries, and index
    // stays -1. The steps that need a project or a slot test for that.
    const int id = index >= 0 ? kFirstSlotId + index : (event.slot ? event.slot->ListId : 0);
    // A list whose control is not made yet is shown as it stands when it is.
    CColorList* list = MadeColorList(id);
    CMacProgressCtrl* bar = m_window.Controls() ? m_window.Controls()->LoadingBar(id) : nullptr;
    const bool isCurrent = id == CurrentListIdOf(state);

    switch (event.kind) {
    case ListLoadEvent::Kind::Started:
        if (list)
            list->RefreshFromList();
        if (bar)
            bar->SetPos(0);
        if (list)
            PlaceLoadingIndicator(id, list);
        m_window.Layout().ShowProjectListViews();
        break;
    case ListLoadEvent::Kind::Progress:
        if (bar)
            bar->SetPos(event.value);
        break;
    case ListLoadEvent::Kind::TrashCount:
        if (isCurrent)
            if (MainWindowAddressBook* book = m_window.AddressBook())
                book->UpdateTrashButton(event.value);
        break;
    case ListLoadEvent::Kind::Finished: {
        if (list) {
            list->RefreshFromList();
            // The row is selected only if the list is idle, as another read of it may have begun
            // before this queued event was handled.
            if (event.focusRow >= 0 && event.slot->LoadState.load() == kLoadIdle)
                list->SelectOnly(event.focusRow);
        }
        if (index >= 0) {
            const int project = ProjectIndexOfSlot(state.m_projects, &state.m_listSlots[index]);
            if (project >= 0) {
                CProject& live = state.m_projects.m_projects[project];
                // The kind the loader found goes into the live record. The number of comment
                // columns is taken over only while it is unknown: with -1 and a file of 2 comment
                // columns it becomes 2, but a stored 0 stays 0.
                live.m_csv = event.csv;
                if (live.m_csvCol < 0 && event.csvCol >= 0)
                    live.m_csvCol = event.csvCol;
            }
        }
        // A read that was stopped reports no status text, and neither does a list that is not the
        // current one.
        if (isCurrent && !event.stopped)
            ShowStatus(event.statusText);
        if (index >= 0)
            m_window.Router().PostMessage(kMsgDeferredAction, kCodeOpenItemButton, index);
        m_window.Layout().ShowProjectListViews();
        if (isCurrent)
            ShowSelectedItemFields(id, event.focusRow);
        m_window.Views().ShowSendListCounts();
        m_window.Views().UpdateCommandButtons();
        m_window.Layout().UpdateTabControls();
        RefreshFolderTreeCounts();
        if (isCurrent)
            if (MainWindowBody* body = m_window.Body())
                body->ShowBodyPreview();
        // All warnings of one read go into a single message with a blank line between them, so
        // that many bad files do not bring up one box after another.
        if (!event.warnings.empty()) {
            std::string all;
            for (const std::string& w : event.warnings)
                all += (all.empty() ? "" : "\n\n") + w;
            ShowMessage(all, MB_ICONINFORMATION);
        }
        // A deletion the user confirmed while this list was read goes ahead now.
        if (index >= 0 && m_deleteAfterLoad == id && !RequestLoadStop(*event.slot))
            DeleteProjectOfSlot(std::exchange(m_deleteAfterLoad, 0));
        break;
    }
    }
}

void MainWindowLists::ShowStatus(const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(6036)))
        label->setText(ToQString(text));
}

// ---- the view -------------------------------------------------------------------------------

void MainWindowLists::SetViewMode(int mode, int force)
{
    // Changes the view in a fixed order: the mode and the panes first, then the project is opened
    // if the view needs it, then layout, tabs and buttons, which depend on both. Mode 10 opens the
    // current project each time; with force 0 OpenProject skips the costly part if that project is
    // already shown.
    MainState& state = m_window.State();
    state.m_viewMode = mode;
    CMainLayout& layout = m_window.Layout();
    layout.ApplyViewModePanes(mode);
    // The other views show the related-information pages too: they show the current project
    // even when the run started in one of them.
    if (mode == 10 || (mode > 10 && !m_projectShown))
        OpenProject(CurrentProjectLive(), force, 0, 0);
    layout.Relayout();
    layout.UpdateTabControls();
    m_window.Views().UpdateCommandButtons();
    m_window.Views().ShowSendListCounts();
    // Moves the selection in the tree to match, for a view that was not chosen there.
    // SelectFolderTreeRow blocks the tree's signals, so this does not come back as a click. Other
    // modes leave the selection alone.
    switch (mode) {
    case 11: SelectFolderTreeRow(kTreeNotSendId); break;
    case 12: SelectFolderTreeRow(kTreeCsvToolId); break;
    case 10: SelectFolderTreeRow(state.m_currentListId); break;
    default: break;
    }
    // The row colours depend on the view mode and the current list, both of which may just have
    // changed without a change in any item.
    if (m_tree)
        m_tree->viewport()->update();
    if (MainWindowMailLists* mail = m_window.MailLists())
        mail->AfterViewMode(mode);
}

// ---- projects -------------------------------------------------------------------------------

ProjectContext MainWindowLists::Context()
{
    MainState& state = m_window.State();
    // The setting is text; atoi turns it into a number and gives 0 if it does not begin with one.
    return ProjectContext{state.m_projects,          state.m_listSlots,
                          state.m_servers,           state.m_paths.m_dataFolder,
                          state.m_paths.m_projectFolder, std::atoi(state.m_settings.m_ftpFol.c_str())};
}

// Goes from the current list's slot to its project. If that fails, the table's m_current is used,
// provided the record there has a name; a nameless record counts as free. Null means there is no
// project to work on.
CProject* MainWindowLists::CurrentProjectLive()
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
    int index = ProjectIndexOfSlot(state.m_projects, slot);
    if (index < 0 && !state.m_projects.m_projects[state.m_projects.m_current].m_name.empty())
        index = state.m_projects.m_current;
    return index >= 0 ? &state.m_projects.m_projects[index] : nullptr;
}

CProject& MainWindowLists::GetCurrentProject(CProject& out)
{
    CProject* live = CurrentProjectLive();
    if (!live) {
        out = CProject{};
        return out;
    }
    // The live record is copied first and the values on the screen are then read into the copy, so
    // unsaved input is seen without changing the live record. The links to the live record and its
    // slot are set last, after the exchange.
    out = *live;
    ExchangeProjectControls(out, -1, 0);
    out.m_live = live;
    out.m_listSlot = live->m_listSlot;
    return out;
}

// With show set, the record's values go to the controls; with 0 the controls are read into the
// record. Page -1 stands for all pages, otherwise one page is exchanged. Options that depend on
// each other are updated only after showing.
void MainWindowLists::ExchangeProjectControls(CProject& record, int page, int show)
{
    brl::ExchangeProjectControls(record, page, show, [this](int id) { return m_window.GetControl(id); },
                                 m_window.State().m_servers);
    if (show && m_window.Commands())
        m_window.Commands()->UpdatePageOptions();
}

// Moves the current list, the slot position and the current project together, since other code
// reads each of them by itself. It shows nothing: the callers here follow it with SetViewMode(10,
// ...). An id without a slot changes nothing.
void MainWindowLists::MakeSlotCurrent(int slotId)
{
    MainState& state = m_window.State();
    CListSlot* slot = state.m_listSlots.FindListSlot(slotId);
    if (!slot)
        return;
    state.m_currentListId = slot->m_controlId;
    state.m_currentSlot = slot->m_slotOrder;
    const int project = ProjectIndexOfSlot(state.m_projects, slot);
    if (project >= 0)
        state.m_projects.m_current = project;
}

namespace {

// The recipients whose mail was going out when the program or the machine stopped, or went
// out whole without an answer from the server; true: they stay in the send box and get the
// mail again with the next send.
bool AskAboutMailsInDoubt(const std::vector<InFlightRecipient>& rows)
{
    const std::string list = FormatRowsInDoubt(rows);
    const std::string text = Format(
        "前回の送信では、次の宛先にメールが届いたかどうかを確認できませんでした\n"
        "(送信の中断、またはサーバーの応答なし)。すでにメールが届いている可能性があります"
        "(送信ログにも記録しました)。\n\n%s\nこれらの宛先に再送信しますか？\n\n"
        "はい: 送信箱に残し、次の送信で再送信します\nいいえ: 送信箱から削除します(再送信しません)"_sj,
        list.c_str());
    return ShowMessage(text, MB_YESNO | MB_ICONWARNING) == IDYES;
}

} // namespace

std::string MainWindowLists::SendBoxPathOf(const CProject& record) const
{
    return SendBoxPath(m_window.State().m_paths.m_dataFolder, record.m_name);
}

void MainWindowLists::LoadSendBox(const CProject& record)
{
    MainState& state = m_window.State();
    // A running send owns the send box until it ends.
    if (state.m_sendState.load() != kSendIdle || state.m_sendBox.LoadState.load() != kLoadIdle)
        return;
    const std::string path = SendBoxPathOf(record);
    // Recovery works on the file and has to come before the read below. It asks about recipients
    // whose mail may already have gone out, and the answer decides whether they are still in the
    // send box that is then loaded.
    RecoverSendBoxFile(path, AskAboutMailsInDoubt);
    // The columns must fit the rows before they are read. A CSV project has as many comment
    // columns as its list, with unknown counting as 0; a folder project has a fixed 2.
    const int comments = record.m_csv ? std::max(record.m_csvCol, 0) : 2;
    // The send box's list is made when first shown; until then its model stands for it.
    CColorList* list = MadeColorList(kSendBoxListId);
    if (list)
        list->SetupSendBoxColumns(comments);
    else
        state.m_sendBox.SetupSendBoxColumns(comments);
    // The rows are read into the state's model, which the view shares, so the view only needs a
    // refresh afterwards.
    ReadSendBoxFile(state.m_sendBox, path);
    if (list)
        list->RefreshFromList();
}

// Shows a project and makes sure its list is loaded. With force 0 and the project already shown,
// only the labels, layout and entry fields are renewed. A nonzero force reads the list again, and
// a nonzero keep leaves the page values, send box and body as they are, for when only the list was
// chosen anew.
void MainWindowLists::OpenProject(CProject* record, int force, int option, int keep)
{
    if (!record || !record->m_listSlot)
        return;
    MainState& state = m_window.State();
    ProjectTable& projects = state.m_projects;
    m_openingProject = true;
    CListSlot* slot = record->m_listSlot;
    const int slotIndex = state.m_listSlots.IndexOf(slot);
    m_projectShown = true;

    // The last project is remembered by name. OnCloseProject and DeleteProjectOfSlot clear that
    // name, because otherwise opening the project again, or a new one of the same name, would be
    // taken as already shown and nothing would be loaded.
    if (force != 0 || record->m_name != projects.m_lastProj) {
        projects.m_lastProj = record->m_name;
        if (!keep) {
            ExchangeProjectControls(*record, -1, 1);
            LoadSendBox(*record);
            if (MainWindowBody* body = m_window.Body())
                body->OpenProjectBody(*record, m_window.IsInitialising());
        }
        SetEditText(m_window.GetControl(6003), record->m_file);
        SetEditText(m_window.GetControl(6046), record->m_file);
        SetEditText(m_window.GetControl(6031), {});
        SetEditText(m_window.GetControl(6033), {});
        // The page's list options follow the kind of list the project reads (a CSV file or a
        // folder), also when only its list was chosen anew and the page was kept.
        if (keep && m_window.Commands())
            m_window.Commands()->OnCsvOptionChanged();

        AddressListModel& model = state.m_slotLists[slotIndex];
        // A list in memory is shown as it is, with any unsaved edits, unless force asks for a new
        // read. No Finished event comes in this case, so the updates that event would bring are
        // made here.
        if (force == 0 && model.Loaded) {
            m_window.Views().LockControlsForSending();
            m_window.Views().ShowSendListCounts();
            m_window.Router().PostMessage(kMsgDeferredAction, kCodeOpenItemButton, slotIndex);
            CallQueued(this, [this] {
                if (MainWindowBody* body = m_window.Body())
                    body->ShowBodyPreview();
            });
        } else if (model.LoadState.load() != kLoadIdle) {
            // A read already running is left to finish and no second one is started on the same
            // model.
            ShowMessage("現在読み込み中です"_sj, MB_ICONINFORMATION);
        } else {
            // The list of the start-up is read before the window shows, so that the first
            // view already holds it.
            StartLoad(slotIndex, *record, m_window.IsInitialising() ? 1 : option);
        }
        SelectFolderTreeRow(slot->m_controlId);
        RefreshFolderTreeCounts();
        if (!keep)
            m_window.Layout().OnMainTabChanged(*record);
    }

    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(1009)))
        label->clear();
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(6607)))
        label->setText(ToQString(record->m_name));
    m_openingProject = false;
    m_window.Layout().LayoutInfoPages(0);
    m_window.Layout().UpdateTabControls();
    const AddressListModel& model = state.m_slotLists[slotIndex];
    // The fields show the first selected row, else the first row, else nothing: five rows with
    // none selected give row 0, an empty list gives -1. During a read this is left to the Finished
    // event.
    if (model.LoadState.load() == kLoadIdle) {
        const int selected = model.FirstSelectedRow();
        ShowSelectedItemFields(slot->m_controlId, selected >= 0 ? selected : (model.GetItemCount() > 0 ? 0 : -1));
    }
}

void MainWindowLists::ShowSlotCustomisations()
{
    CListSlotTable& table = m_window.State().m_listSlots;
    for (int i = 0; i < CListSlotTable::kSlotCount; ++i) {
        const CListSlot& slot = table[i];
        // A list made later takes its colours then.
        if (CColorList* list = slot.m_inUse ? MadeColorList(slot.m_controlId) : nullptr)
            ShowSlotCustomisation(slot, *list);
    }
}

void MainWindowLists::ShowSlotCustomisation(const CListSlot& slot, CColorList& list)
{
    list.SetListColors(static_cast<ColorRef>(slot.m_custom.m_backColor), static_cast<ColorRef>(slot.m_custom.m_textColor));
    list.setFrameShape(slot.m_custom.m_border ? QFrame::Box : QFrame::StyledPanel);
}

void MainWindowLists::AfterProjectTableChanged(int selectSlotId)
{
    if (m_tree)
        m_tree->setUpdatesEnabled(false);
    // The tree is rebuilt before the slot is made current and shown, because SetViewMode looks for
    // the project's row in it. Force 1 then makes OpenProject load the project even if its name
    // equals the one shown last.
    BuildFolderTree(true);
    RefreshFolderTreeCounts();
    if (m_tree)
        m_tree->setUpdatesEnabled(true);
    MakeSlotCurrent(selectSlotId);
    MainState& state = m_window.State();
    state.m_viewMode = 10;
    SetViewMode(10, 1);
}

CProject* MainWindowLists::CreateProject(const std::string& base, const std::string& path, const std::string& list,
                                         const std::string& body)
{
    ProjectContext ctx = Context();
    // Receives the indexes of the slots taken into use. Their lists are set up before
    // AfterProjectTableChanged opens the project, as that starts a load into them.
    std::vector<int> created;
    CProject* record = brl::CreateProject(ctx, base, path, list, body, &created);
    if (!record)
        return nullptr;
    for (int index : created)
        InitSlotList(index);
    // The new project's settings reach its folder at once, not only at the next save.
    SaveProjectSettings(*record, path);
    // A new project starts with black text on white, in place of the colours an earlier project
    // may have left on the same list.
    CListSlot* slot = record->m_listSlot;
    if (slot)
        if (CColorList* color = ColorList(slot->m_controlId))
            color->SetListColors(0xFFFFFF, 0);
    AfterProjectTableChanged(slot ? slot->m_controlId : kFirstSlotId);
    return record;
}

void MainWindowLists::OnNewProject()
{
    MainState& state = m_window.State();
    // Asked before the name dialog, so the user does not type a name for a project that cannot be
    // made.
    if (state.m_listSlots.CountUsedSlots() >= kProjectCount) {
        ShowMessage(ProjectLimitMessage(), MB_ICONINFORMATION);
        return;
    }
    const std::string name = m_dialogs.askProjectName(&m_window, state.m_paths.m_projectFolder);
    if (name.empty())
        return;
    CreateProject({}, JoinPath(state.m_paths.m_projectFolder, name), {}, {});
}

void MainWindowLists::OnNewProjectFromFolder()
{
    std::string folder = m_dialogs.askListFolder(&m_window);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return;
    // Answer No has already switched to the existing project inside the question, so only Yes
    // creates one.
    if (AskAboutSameListProject(folder) == IDYES)
        CreateProjectOfList(folder, LastComponent(folder));
}

void MainWindowLists::OnNewProjectFromCsv()
{
    for (const std::string& file : m_dialogs.askCsvFiles(&m_window)) {
        // Each file is asked about on its own. Cancel ends the whole run but keeps the projects
        // already made; No skips this file and goes on with the next.
        const int answer = AskAboutSameListProject(file);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            CreateProjectOfList(file, GetFileTitleFromPath(file));
    }
}

// Returns IDYES if no project reads this list yet or the user wants another one, IDNO after
// switching to the existing project, and IDCANCEL if nothing should happen. Callers create a
// project only on IDYES.
int MainWindowLists::AskAboutSameListProject(const std::string& list)
{
    MainState& state = m_window.State();
    const int existing = FindProjectByListFile(state.m_projects, list);
    if (existing < 0)
        return IDYES;
    const CProject& other = state.m_projects.m_projects[existing];
    int answer = ShowMessage(SameListProjectQuestion(other.m_name), MB_YESNOCANCEL | MB_ICONINFORMATION);
    if (answer == IDNO) {
        if (other.m_listSlot)
            MakeSlotCurrent(other.m_listSlot->m_controlId);
        SetViewMode(10, 0);
    } else if (answer != IDCANCEL) {
        answer = IDYES;
    }
    return answer;
}

void MainWindowLists::CreateProjectOfList(const std::string& list, const std::string& name)
{
    // The name is only a proposal: the path is chosen so that it is free, and two lists with the
    // same file name can each have a project.
    const std::string path = MakeFreeProjectPath(m_window.State().m_paths.m_projectFolder, name);
    if (CreateProject({}, path, list, {})) {
        SetEditText(m_window.GetControl(6003), list);
        SetEditText(m_window.GetControl(6046), list);
    }
}

void MainWindowLists::OnDeleteProject()
{
    MainState& state = m_window.State();
    // The list remembered for the context menu goes before the current one and is cleared at once,
    // ahead of the early returns. Left set, it would aim a later delete command at the wrong
    // project.
    const int listId = m_contextListId ? m_contextListId : state.m_currentListId;
    m_contextListId = 0;
    CListSlot* slot = state.m_listSlots.FindListSlot(listId);
    if (!slot)
        return;
    if (state.m_listSlots.CountUsedSlots() <= 1) {
        ShowMessage("最低１個のプロジェクトが必要です"_sj, MB_ICONINFORMATION);
        return;
    }
    // A send running works on the project's files; so does a deletion already waiting.
    if (state.m_sendState.load() != kSendIdle)
        return;
    // There is room for one waiting deletion only; a second would overwrite the first and leave it
    // undone.
    if (m_deleteAfterLoad) {
        ShowMessage("現在読み込み中です"_sj, MB_ICONINFORMATION);
        return;
    }
    if (ShowMessage(DeleteProjectQuestion(slot->m_displayName), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    // Its list may still be being read: choosing the project in the tree, as its menu does,
    // starts that read. The read is stopped, and the project goes when the reader has left
    // its files.
    if (RequestLoadStop(state.m_slotLists[state.m_listSlots.IndexOf(slot)])) {
        // The deletion is left to OnLoadEvent, which carries it out at this list's Finished event.
        // It clears the mark before deleting, so the deletion cannot run twice.
        m_deleteAfterLoad = listId;
        return;
    }
    DeleteProjectOfSlot(listId);
}

// Runs either right after the question or later, from the end of a read. The slot and the send
// state are therefore tested again, as a send may have begun since the user agreed.
void MainWindowLists::DeleteProjectOfSlot(int listId)
{
    MainState& state = m_window.State();
    CListSlot* slot = state.m_listSlots.FindListSlot(listId);
    if (!slot || state.m_sendState.load() != kSendIdle)
        return;
    const int project = ProjectIndexOfSlot(state.m_projects, slot);
    // The folder, the list path and later the control id are copied out before the removal,
    // because RemoveProjectFromTable changes the records they come from.
    const std::string folder = slot->m_folderPath;
    const std::string listFile = project >= 0 ? state.m_projects.m_projects[project].m_file : std::string();
    // The files go first. If that fails, the table is still untouched and the project stays
    // usable; the user is told and the folder is opened if a function for that is set.
    if (DeleteProjectFiles(folder, listFile) == ProjectDeleteResult::Failed) {
        ShowMessage(DeleteProjectFailedMessage(folder), MB_ICONINFORMATION);
        if (m_dialogs.openFolder)
            m_dialogs.openFolder(folder);
        return;
    }
    if (state.m_projects.m_lastProj == slot->m_displayName)
        state.m_projects.m_lastProj.clear();
    const int deletedId = slot->m_controlId;
    ProjectContext ctx = Context();
    // Returns the index of the slot to show next. The deleted slot's list is set up afresh
    // afterwards, so that its old rows do not appear in a project that takes the slot later.
    const int first = RemoveProjectFromTable(ctx, project);
    if (CColorList* color = ColorList(deletedId))
        color->InitForList(deletedId);
    AfterProjectTableChanged(kFirstSlotId + first);
}

// Empties the project's list from memory but keeps the project and its files. A list being read
// cannot be closed, and unsaved changes are asked about only for a CSV list.
void MainWindowLists::OnCloseProject()
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(state.m_currentListId);
    const int index = state.m_listSlots.IndexOf(slot);
    if (index < 0)
        return;
    AddressListModel& model = state.m_slotLists[index];
    if (model.LoadState.load() != kLoadIdle) {
        ShowMessage("現在読み込み中"_sj, MB_ICONINFORMATION);
        return;
    }
    if (model.IsCsvList && model.Changed
        && ShowMessage(CloseProjectQuestion(slot->m_displayName), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (CColorList* list = ColorList(slot->m_controlId))
        list->DeleteAllItems();
    else
        model.DeleteAllItems();
    // Both the loaded flag and the last project name have to be cleared: the name so that the next
    // click on the project gets past the test in OpenProject, the flag so that the list is then
    // read from the file instead of being shown empty.
    model.Loaded = 0;
    model.Changed = 0;
    state.m_projects.m_lastProj.clear();
    for (int id : {6031, 6033, 6035})
        SetEditText(m_window.GetControl(id), {});
    RefreshFolderTreeCounts();
    // A running send works from the send box, so its rows stay until no send is going on.
    if (state.m_sendState.load() == kSendIdle) {
        if (CColorList* box = ColorList(kSendBoxListId))
            box->DeleteAllItems();
    }
    m_window.Views().ShowSendListCounts();
    m_window.Views().UpdateCommandButtons();
    if (MainWindowBody* body = m_window.Body())
        body->ShowBodyPreview();
}

void MainWindowLists::OnSetProjectIcon()
{
    CProject* record = CurrentProjectLive();
    if (!record || !record->m_listSlot)
        return;
    const std::string file = m_dialogs.askIconFile(&m_window);
    if (file.empty())
        return;
    const std::string target = JoinPath(record->m_listSlot->m_folderPath, "main.ico");
    CopyFile(file, target, true);
    if (FileExists(target)) {
        // The icon files are read while the tree is built, so a new icon needs a full rebuild, not
        // only a refresh of the rows.
        BuildFolderTree(true);
        RefreshFolderTreeCounts();
    }
}

void MainWindowLists::OnDeleteProjectIcon()
{
    CProject* record = CurrentProjectLive();
    if (!record || !record->m_listSlot)
        return;
    const std::string icon = JoinPath(record->m_listSlot->m_folderPath, "main.ico");
    if (FileExists(icon))
        RemoveFile(icon);
    // The refresh also asks ProjectRowImage again for the image of each project row, not only for
    // the counts.
    RefreshFolderTreeCounts();
}

void MainWindowLists::OnSaveAllRelatedInfo()
{
    CProject* live = CurrentProjectLive();
    if (!live || !live->m_listSlot)
        return;
    // The old path is kept because the exchange writes the screen's values straight into the live
    // record. If the user typed another list path, the new list is read below, unless the slot is
    // still busy with a read.
    const std::string oldFile = live->m_file;
    ExchangeProjectControls(*live, -1, 0);
    if (SaveProjectSettings(*live, live->m_listSlot->m_folderPath))
        ShowMessage("全ての関連情報をプロジェクトに取り込みました。"_sj, MB_ICONINFORMATION);
    if (live->m_file != oldFile) {
        SetEditText(m_window.GetControl(6003), live->m_file);
        MainState& state = m_window.State();
        const int index = state.m_listSlots.IndexOf(live->m_listSlot);
        if (index >= 0 && state.m_slotLists[index].LoadState.load() == kLoadIdle)
            StartLoad(index, *live, 0);
    }
    RefreshFolderTreeCounts();
}

void MainWindowLists::OnSaveTabRelatedInfo()
{
    CProject* live = CurrentProjectLive();
    if (!live || !live->m_listSlot)
        return;
    // Only the page on display is read from the controls; input on the other pages stays unsaved
    // and does not reach the record. OnSaveAllRelatedInfo passes -1 for all pages instead.
    ExchangeProjectControls(*live, m_window.Layout().InfoPage(), 0);
    if (SaveProjectSettings(*live, live->m_listSlot->m_folderPath))
        ShowMessage("全このタブの関連情報をプロジェクトに取り込みました。"_sj, MB_ICONINFORMATION);
}

bool MainWindowLists::SaveProjectSettings(CProject& project, const std::string& folder)
{
    const std::string path = JoinPath(folder, "Inifile.txt");
    // A nameless record has no file to write: the writer removes it instead.
    if (ReadWriteProjectIni(0, project, path) == 1 || project.m_name.empty())
        return true;
    // errno still belongs to the failed write here, so no call that might change it may come
    // between the two.
    ShowMessage(SaveFailureText(kProjectSettingsNotSaved, path, errno), MB_ICONWARNING);
    return false;
}

// ---- the folder tree ------------------------------------------------------------------------

bool MainWindowLists::IsCsvSlot(const CListSlot& slot) const
{
    const MainState& state = m_window.State();
    // A slot without a valid project counts as CSV. Otherwise the project's present path decides,
    // not the m_csv flag, which StartLoad sets only when it begins a read.
    const int project = slot.m_projectIndex;
    if (project < 0 || project >= kProjectCount)
        return true;
    return IsListFilePath(state.m_projects.m_projects[project].m_file);
}

// Gives 2 for an expanded row and 1 for a collapsed one. A missing tree or row also gives 1, so
// the result alone does not tell a collapsed group from one that has no row.
int MainWindowLists::GetTreeRowState(int id) const
{
    if (!m_tree)
        return 1;
    for (int row = 0; row < m_tree->GetItemCount(); ++row) {
        if (m_tree->GetItemInt(row, kTreeColId) != id)
            continue;
        const int node = m_tree->GetItemInt(row, kTreeColNode);
        return m_tree->IsNodeCollapsed(node) ? 1 : 2;
    }
    return 1;
}

void MainWindowLists::StoreGroupStates()
{
    // With the root collapsed its groups have no rows, and each would be read as collapsed. The
    // states stored earlier are kept in that case. Groups with state 0 are left out below.
    if (GetTreeRowState(kTreeRootId) != 2)
        return;
    for (FolderGroupRecord& record : m_groups.Records())
        if (record.state != 0)
            record.state = GetTreeRowState(record.id);
}

void MainWindowLists::TellUnheldFolders(const FolderTreeBuild& build)
{
    std::string text;
    for (const auto& [shownAs, paths] : {std::pair{"プロジェクト"_sjv, &build.unheldProjects},
                                         std::pair{"メールフォルダ"_sjv, &build.unheldMailFolders}}) {
        // The tree is rebuilt often, so a folder is reported once and then remembered in
        // m_toldUnheld. If a first build finds A and a later one finds A and B, the second message
        // names only B.
        std::vector<std::string> fresh;
        for (const std::string& path : *paths)
            if (m_toldUnheld.insert(path).second)
                fresh.push_back(path);
        const std::string part = UnheldFoldersText(shownAs, fresh);
        if (!part.empty())
            text += (text.empty() ? "" : "\n\n") + part;
    }
    if (!text.empty())
        CallQueued(this, [text] { ShowMessage(text, MB_ICONWARNING); });
}

// Rebuilds the whole tree. The order is: store which groups are open, empty the tree, compute the
// nodes from the state, add them, expand the groups again, and select the current row. Anything
// held in the tree items is lost, so what must last has to be in m_groups or the state.
void MainWindowLists::BuildFolderTree(bool keepGroupState)
{
    CTreeListCtrl* tree = m_tree.data();
    if (!tree)
        return;
    MainState& state = m_window.State();
    if (keepGroupState)
        StoreGroupStates();
    // The tree reads the store's list files and removes those gone stale.
    if (MainWindowMailLists* mailLists = m_window.MailLists())
        mailLists->WaitForListFiles();

    // Comes before the nodes are built, because appendIcon adds the projects' own icons to these
    // images and the nodes refer to them by index.
    m_images.Rebuild();
    tree->setUpdatesEnabled(false);
    m_buildingTree = true;
    tree->DeleteAllItems();
    tree->setColumnCount(0);
    const std::pair<const char*, int> columns[kTreeColumnCount] = {
        {"ﾌｫﾙﾀﾞ名"_sj, 0}, {"ｱｲﾃﾑ"_sj, 1}, {"", 1}, {"", 1}, {"", 1}, {"", 1}, {"", 1}};
    for (int c = 0; c < kTreeColumnCount; ++c)
        tree->InsertColumn(c, columns[c].first, columns[c].second, 0);

    FolderTreeInput input;
    input.slotTable = &state.m_listSlots;
    input.projects = &state.m_projects;
    input.viewMode = state.m_viewMode;
    input.currentSlotPos = state.m_currentSlot;
    input.brelFlag = state.m_settings.m_brelFlag;
    input.startState = state.m_runState;
    input.mailRoot = state.m_paths.m_mailRoot;
    // The store the key store's shell folders name, else the one chosen on the display page.
    input.storeFolder = m_storeFolder.empty() ? ChooseStoreFolder(state.m_settings.m_windowsMailDir) : m_storeFolder;
    input.windowsMailDir = &state.m_settings.m_windowsMailDir;
    input.savedComputerName = state.m_settings.m_computerName;
    input.computerName = GetComputerName();
    input.groups = &m_groups;
    input.store = &m_store;
    input.isCsvSlot = [this](const CListSlot& slot) { return IsCsvSlot(slot); };
    input.appendIcon = [this](const std::string& path) { return m_images.AppendIconFile(path); };
    const FolderTreeBuild build = BuildFolderTreeNodes(input);
    TellUnheldFolders(build);

    for (std::size_t i = 0; i < build.nodes.size(); ++i) {
        const FolderTreeNode& n = build.nodes[i];
        const int node = tree->AddItem(n.text, n.image, n.level, n.hasChildren);
        // The visible count stays blank if the node shows none or its count is negative. The
        // hidden column kTreeColStoredCount gets the raw number in any case.
        tree->SetItemText(node, kTreeColCount, n.countShown && n.count >= 0 ? std::to_string(n.count) : std::string());
        tree->SetItemText(node, kTreeColId, std::to_string(n.id));
        tree->SetItemText(node, kTreeColKind, std::to_string(n.kind));
        tree->SetItemText(node, kTreeColPath, n.path);
        tree->SetItemText(node, kTreeColStoredCount, std::to_string(n.count));
        tree->SetNodeInt(node, kTreeColNode, node);
    }
    tree->SetSmallImageList(m_images.Images());
    m_buildingTree = false;

    // Opens a row only if it has children and is still collapsed. Expand is handed a copy of the
    // row number, so that the state image afterwards still goes to the parent's row.
    auto expandRow = [tree](int row) {
        const int node = tree->GetRowNode(row);
        if (node < 0 || !tree->IsNodeCollapsed(node) || !tree->Nodes().Node(node)->hasChildren)
            return;
        int r = row;
        tree->Expand(node, false, r);
        tree->SetRowStateImage(row, kTreeStateExpanded);
    };
    m_buildingTree = true;
    // The root is opened first, as only then does row 1 exist as its first child.
    expandRow(0);
    if (tree->GetItemCount() > 1)
        expandRow(1);
    // The row count is read anew in each round because expanding a group adds rows below it;
    // groups inside a group just opened are reached in the same pass.
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (m_groups.IsGroupRowExpanded(tree->GetItemInt(row, kTreeColId)))
            expandRow(row);
    m_buildingTree = false;

    if (state.m_currentSlot != -1) {
        // If the build names no node to select, node 0 is taken. Nodes are numbered over the whole
        // tree and rows only over what is visible, so the node's row has to be searched for.
        const int wanted = build.selectNode >= 0 ? build.selectNode : 0;
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColNode) == wanted) {
                // Without the blocker this selection would be reported like one made by the user.
                const QSignalBlocker block(tree);
                tree->setCurrentItem(tree->topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect);
                break;
            }
    }
    // The font is set before the columns are sized, since the width of the counts is measured with
    // it.
    tree->setFont(m_window.Controls() ? m_window.Controls()->WindowFont() : tree->font());
    ResizeFolderTreeColumns();
    tree->setUpdatesEnabled(true);
    tree->viewport()->update();
}

void MainWindowLists::ResizeFolderTreeColumns()
{
    CTreeListCtrl* tree = m_tree.data();
    if (!tree || tree->columnCount() < 2)
        return;
    const int width = tree->viewport()->width();
    // The counts column is as wide as its widest count: a list of 100,000 rows shows them all.
    int counts = 50;
    // The measured text gets 14 pixels of margin, with 50 as the least width. If the widest count
    // takes 46 pixels, the column is 60, and a view 200 wide leaves 140 for the names; a view
    // narrower than the counts leaves 0.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        counts = std::max(counts, tree->fontMetrics().horizontalAdvance((*it)->text(kTreeColCount)) + 14);
    tree->setColumnWidth(0, std::max(width - counts, 0));
    tree->setColumnWidth(kTreeColCount, counts);
    for (int c = 2; c < tree->columnCount(); ++c)
        tree->setColumnHidden(c, true);
}

void MainWindowLists::RefreshFolderTreeCounts()
{
    CTreeListCtrl* tree = m_tree.data();
    if (!tree)
        return;
    MainState& state = m_window.State();
    for (int row = 0; row < tree->GetItemCount(); ++row) {
        const int id = tree->GetItemInt(row, kTreeColId);
        if (!CListSlotTable::IsSlotId(id))
            continue;
        const int index = SlotIndexOfId(id);
        if (index < 0)
            continue;
        const AddressListModel& model = state.m_slotLists[index];
        // A list not loaded or still being read has the count -1 and shows a blank, whereas a
        // loaded list without rows shows 0.
        const bool counted = model.Loaded && model.LoadState.load() == kLoadIdle;
        const int count = counted ? model.GetItemCount() : -1;
        if (QTreeWidgetItem* item = tree->topLevelItem(row))
            item->setText(kTreeColCount, count >= 0 ? QString::number(count) : QString());
        tree->SetNodeInt(tree->GetItemInt(row, kTreeColNode), kTreeColStoredCount, count);
        const CListSlot& slot = state.m_listSlots[index];
        const int project = ProjectIndexOfSlot(state.m_projects, &slot);
        if (project >= 0) {
            // The image follows the present kind of list, so a project moved from a CSV file to a
            // folder changes its picture without a rebuild. A negative image leaves the row as it
            // is.
            const int image = ProjectRowImage(slot, state.m_projects.m_projects[project], IsCsvSlot(slot));
            if (image >= 0)
                tree->SetItemData(row, image);
        }
    }
    ResizeFolderTreeColumns();
    tree->viewport()->update();
}

// Selects the first row with this id and scrolls to it, with the tree's signals blocked so that
// OnFolderTreeSelect does not run. If the id has no row, for instance inside a collapsed group,
// the selection stays where it is.
void MainWindowLists::SelectFolderTreeRow(int id)
{
    CTreeListCtrl* tree = m_tree.data();
    if (!tree)
        return;
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == id) {
            const QSignalBlocker block(tree);
            tree->setCurrentItem(tree->topLevelItem(row), 0, QItemSelectionModel::ClearAndSelect);
            tree->scrollToItem(tree->topLevelItem(row));
            return;
        }
}

void MainWindowLists::OnFolderTreeSelect(int row)
{
    CTreeListCtrl* tree = m_tree.data();
    MainState& state = m_window.State();
    // Clicks do nothing while a send is running, because changing the project would change the
    // data the send works with.
    if (!tree || row < 0 || row >= tree->GetItemCount() || state.m_sendState.load() != kSendIdle)
        return;
    const int id = tree->GetItemInt(row, kTreeColId);
    const int kind = tree->GetItemInt(row, kTreeColKind);
    if (id == kTreeRootId) {
        m_window.Router().DispatchCommand(kCmdAbout);
    } else if (id == kTreeNotSendId) {
        SetViewMode(11, 0);
    } else if (id == kTreeCsvToolId) {
        SetViewMode(12, 0);
    } else if (CListSlotTable::IsSlotId(id)) {
        // The slot must be current before the view is set, as SetViewMode opens whichever project
        // is current.
        MakeSlotCurrent(id);
        SetViewMode(10, 0);
    } else if (id == kTreeStoreFolderId) {
        // The folder is chosen before the view changes, so that view 14 comes up with the right
        // folder.
        if (MainWindowMailLists* mail = m_window.MailLists())
            mail->ShowStoreFolder(tree->GetItemTextString(row, kTreeColPath));
        SetViewMode(14, 0);
    } else if (kind & 1) {
        // The store's group shows the store folder shown last again.
        if (id == kTreeStoreGroupId && m_window.MailLists() && !m_window.MailLists()->CurrentStoreFolder().empty())
            SetViewMode(14, 0);
        // A click on a group opens or closes it. The node is looked up after the view change
        // above, so that it is the one now in this row.
        const int node = tree->GetRowNode(row);
        if (node >= 0 && tree->Nodes().Node(node)->hasChildren) {
            if (tree->IsNodeCollapsed(node)) {
                int r = row;
                tree->Expand(node, false, r);
                tree->SetRowStateImage(row, kTreeStateExpanded);
            } else {
                tree->Collapse(node, row);
                tree->SetRowStateImage(row, kTreeStateCollapsed);
            }
        }
    }
}

void MainWindowLists::ShowFolderTreeMenu(const QPoint& globalPos)
{
    CTreeListCtrl* tree = m_tree.data();
    if (!tree)
        return;
    // The right-click has just selected the row under the pointer: the menu is that row's.
    const int row = tree->GetSelectedRow();
    // A click with no row selected brings up the general menu instead of a project's.
    if (row < 0) {
        m_window.ShowRelatedInfoMenu(globalPos);
        return;
    }
    const int id = tree->GetItemInt(row, kTreeColId);
    if (m_window.ShowFolderTreeMenu(id, row, tree->GetItemLevel(row), tree->GetItemInt(row, kTreeColPath), globalPos))
        return;
    // Nothing was chosen: the selection goes back to the row that was selected before the click.
    const int before = tree->GetRowAtRightClick();
    // The item is looked up again because the menu has run in between and the row may be gone. If
    // no row was selected before, the clicked one is only deselected.
    if (QTreeWidgetItem* clicked = tree->topLevelItem(row); clicked && before != row)
        clicked->setSelected(false);
    if (before >= 0 && before != row)
        tree->SelectRow(before);
}

} // namespace brl
