// Deleting, copying and moving the rows of the main window's lists, and the drops on them.
#include "app/ui/main_window_item_ops.h"

#include "addrlist/contact_rows.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "app/mail_item_ops.h"
#include "app/mail_list_rows.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_csv_tool.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_files.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "compose/bounce_mail.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"
#include "project/list_slots.h"
#include "store/mail_item_file.h"
#include "store/mail_store_ops.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

#include <algorithm>
#include <cerrno>

namespace brl {

namespace {

constexpr int kNotSendList = 6532;
constexpr int kSendBoxList = 6161;
constexpr int kProgressBarId = 1015;
constexpr int kFolderCountLabelId = 1011;
// A dropped file beyond this size is not read as a mail.
constexpr std::int64_t kMaxDroppedMailBytes = 64LL * 1024 * 1024;

const char* kMismatchMessage =
    "表示リストと実際のファイル状態に相違を検出しました。\nメールリストの再構築を行ってください"_sj;
const char* kUnsupported = "この操作はサポートされていません。"_sj;

// A copy into `folder` that failed, under the folder's caption, with the system's reason.
void ShowCopyFailure(const std::string& folder, int error)
{
    ShowMessage(SaveFailureText("ファイルコピーに失敗しました"_sj, folder, error), MB_ICONINFORMATION, folder);
}

// Rows of these lists stand for item header files and not for finished mails. Copying turns them
// into mails first, and deleting has its own path.
bool IsOutboxList(int id)
{
    return id == kMailHeldListId || id == kMailSentListId || id == kMailDraftsListId;
}

// Lists whose rows are mails or list rows that can be dropped on the tree.
bool IsMailListId(int id)
{
    return id == kMailTrashListId || id == kMailSpamListId || id == kMailBackupListId || id == kMailExternalListId
           || CListSlotTable::IsSlotId(id);
}

// The row flags a held, sent or draft item has in the trash.
unsigned TrashFlagsOfOutbox(int listId)
{
    // These bits match the masks in DeleteTrashedItem: 0x420000 is held plus sent, and 0x430000
    // adds drafts. An item deleted for good straight from its list is thus treated like one
    // deleted from the trash.
    switch (listId) {
    case kMailDraftsListId: return 0x10000;
    case kMailHeldListId: return 0x20000;
    case kMailSentListId: return 0x400000;
    default: return 0;
    }
}

// Takes the extension without its dot and ignores case, so "A.EML" matches "eml".
bool ExtensionIs(const std::string& path, std::string_view extension)
{
    return CompareTextNoCase(GetExtensionFromPath(path), extension) == 0;
}

// The source list id a row drag carries, 0 for any other drag.
int DraggedSourceList(const QMimeData* data)
{
    // The program's own row drags are known by their MIME type. Data that is not a number also
    // gives 0 and so counts as a foreign drag.
    if (!data || !data->hasFormat(QString::fromLatin1(kListRowsMimeType)))
        return 0;
    return data->data(QString::fromLatin1(kListRowsMimeType)).toInt();
}

} // namespace

MainWindowItemOps::MainWindowItemOps(CMain& window) : QObject(&window), m_window(window) {}

MainWindowItemOps::~MainWindowItemOps() = default;

// Connects the commands, the posted drop message and the drop targets. Lists that do not exist yet
// are reached through WhenControlMade and ForEachSlotList, so they are watched once they appear.
void MainWindowItemOps::Attach()
{
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdDeleteMailItems, [this](int) { DeleteSelectedItems(true); });
    router.SetCommandRange(kCmdCopyToFolderFirst, kCmdCopyToFolderLast, [this](int id) { OnCopyToFolderCommand(id); });
    // A copy function set before Attach is kept; the default is put in only where there is none.
    if (!m_copyDropped)
        m_copyDropped = [this](int source, int target) { CopyDroppedItemsToFolder(source, target); };
    // The order is target, then source, as eventFilter posts them. Swapping them in one place
    // would copy in the wrong direction.
    router.SetMessageHandler(kMsgItemsDropped, [this](std::intptr_t target, std::intptr_t source) {
        OnFolderDrop(static_cast<int>(target), static_cast<int>(source));
    });

    if (CTreeListCtrl* tree = m_window.Lists().FolderTree())
        WatchDrops(tree);
    for (int id : {kNotSendList, kMailRecipientListId, 1074})
        m_window.WhenControlMade(id, this, [this](QWidget* list) { WatchDrops(list); });
    m_window.Lists().ForEachSlotList(this, [this](int, CColorList* list) { WatchDrops(list); });

    // The drag-and-drop lists hand their files and texts to the window.
    MainDropHandlers drops = GetMainDropHandlers();
    // The handlers are stored outside this object and may outlive it. QPointer turns null on
    // destruction, and the handler then answers 0 instead of calling a dead object.
    QPointer<MainWindowItemOps> self(this);
    drops.listDrop = [self](const std::string& item, QWidget* list, int isText, int, int, int) {
        return self && list ? self->OnListDrop(item, isText != 0, GetControlId(list)) : 0;
    };
    // The set was fetched first and only listDrop replaced, so the other handlers stay as they
    // were.
    SetMainDropHandlers(std::move(drops));
}

// An item view receives its drag events on its viewport, so the filter is installed there.
// eventFilter gets back to the list through the viewport's parent.
void MainWindowItemOps::WatchDrops(QWidget* list)
{
    auto* view = qobject_cast<QAbstractItemView*>(list);
    QWidget* target = view ? view->viewport() : list;
    list->setAcceptDrops(true);
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

// Null when the control is not made or is of another class; callers have to test it.
CColorList* MainWindowItemOps::List(int id) const
{
    return qobject_cast<CColorList*>(m_window.GetControl(id));
}

// Finds the file behind a row in up to three places: the mail lists for ids they have columns for,
// then the window's own lookup, then the path column of a folder list. An empty result means the
// row has no file.
std::string MainWindowItemOps::RowFile(int listId, int row) const
{
    if (MainWindowMailLists* mail = m_window.MailLists(); mail && mail->Columns(listId))
        return mail->GetListItemText(listId, row);
    std::string file = m_window.Lists().ItemFile(listId, row);
    // Rows of a folder-based project list keep their file's path themselves.
    if (file.empty() && CListSlotTable::IsSlotId(listId))
        if (CColorList* list = List(listId); list && !list->List().IsCsvList)
            file = std::string(list->List().GetItemText(row, kFolderListPathColumn));
    return file;
}

// Collects a row's data before the row goes, for use when it is listed elsewhere. Mail lists give
// every field through their column layout; for the other lists only name and address come from the
// row, and the rest from the file.
void MainWindowItemOps::FillEntryFromRow(int listId, int row, CMailEntry& entry) const
{
    const std::string path = RowFile(listId, row);
    MainWindowMailLists* mail = m_window.MailLists();
    CColorList* list = List(listId);
    if (mail && list && mail->Columns(listId)) {
        RowToMailEntry(entry, list->List(), *mail->Columns(listId), row, path);
        return;
    }
    entry.m_filePath = path;
    if (list) {
        const AddressListModel& model = list->List();
        entry.m_fromName = std::string(model.GetItemText(row, SlotMailColumns::kFromName));
        entry.m_fromAddress = std::string(model.GetItemText(row, SlotMailColumns::kFromAddress));
    }
    // Only .eml files are parsed here. A file of another kind keeps the name and address read from
    // the row.
    if (ExtensionIs(path, "eml") && FileExists(path))
        ParseMailEntryFileFull(entry);
    // A row without a subject would be blank in the next list, so the file name stands in.
    if (entry.m_subject.empty())
        entry.m_subject = GetFileNameFromPath(path);
}

// Both shortcuts and drops ask here for the keys, so a function set in m_modifiers replaces the
// real keyboard for all of them.
Qt::KeyboardModifiers MainWindowItemOps::Modifiers() const
{
    return m_modifiers ? m_modifiers() : QGuiApplication::keyboardModifiers();
}

// True for folders whose deleted mails are hidden where they lie instead of being moved to the
// trash. Projects do not count, kinds from 2 up do, and kind 0 depends on bit 0x400 of its server.
// The index is tested before the table is read.
bool MainWindowItemOps::IsSlotBackupTarget(const CListSlot* slot) const
{
    if (!slot || slot->m_isProject)
        return false;
    if (slot->m_slotKind >= 2)
        return true;
    const ServerTable& servers = m_window.State().m_servers;
    return slot->m_slotKind == 0 && slot->m_serverIndex >= 0 && slot->m_serverIndex < kServerCount
           && (servers[slot->m_serverIndex].m_srvFlag & 0x400) != 0;
}

// ---- deletion -------------------------------------------------------------------------------

void MainWindowItemOps::ShowProgress(bool shown)
{
    // The bar runs from 0 to 100, so callers give percentages. It starts again at 0 each time, and
    // the folder count label is hidden while it shows.
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId))) {
        bar->SetRange(0, 100);
        bar->SetPos(0);
        bar->setVisible(shown);
    }
    if (QWidget* label = m_window.GetControl(kFolderCountLabelId))
        label->setVisible(!shown);
}

// Sends the delete command to the code for the current view: modes 2 to 4 to the outbox items, 14
// to the external rows, a CSV list to its editor. The loop below handles the rest, where each row
// is removed only after its file has been dealt with.
void MainWindowItemOps::DeleteSelectedItems(bool focusListAfter)
{
    MainState& state = m_window.State();
    const int mode = state.m_viewMode;
    // With the recipient list in focus the command is not meant for the mails, so none of them is
    // deleted behind the user's back.
    QWidget* recipients = m_window.GetControl(kMailRecipientListId);
    if (mode == 5 || (recipients && recipients->hasFocus()))
        return;
    if (mode == 2 || mode == 3 || mode == 4) {
        DeleteOutboxItems();
        return;
    }
    if (mode == 14) {
        DeleteExternalRows();
        return;
    }
    const int listId = CurrentListIdOf(state);
    CColorList* list = List(listId);
    // While a list is being loaded its rows still change, and row numbers taken now could soon
    // mean other mails.
    if (!list || list->List().LoadState.load() != kLoadIdle)
        return;
    // Rows of a CSV list have no files: the list's own delete keeps its undo.
    if (CListSlotTable::IsSlotId(listId) && list->List().IsCsvList) {
        if (MainWindowListEdit* edit = m_window.Lists().ListEdit())
            edit->OnDeleteItem();
        return;
    }
    const std::vector<int> rows = list->SelectedRows();
    if (rows.empty())
        return;
    const int n = static_cast<int>(rows.size());
    const bool showBar = n > 10;
    if (showBar)
        ShowProgress(true);
    bool forGood = false;
    // In mode 0, Shift means deleting for good and is asked about once before the loop. In the
    // trash, the spam list and modes 1, 6 and 7 the question comes with the first row that needs
    // it.
    if (mode == 0 && (Modifiers() & Qt::ShiftModifier)) {
        if (ShowMessage("選択しているメールを完全削除しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
            if (showBar)
                ShowProgress(false);
            return;
        }
        forGood = true;
    }
    // This settings bit answers the questions asked inside the loop in advance. The Shift question
    // above is asked regardless of it.
    const bool noQuestion = (static_cast<unsigned>(state.m_settings.m_bpFlag) & 0x40000000u) != 0;
    bool confirmed = noQuestion;
    m_mismatchShown = false;
    // From here to the decrement below there must be no return: the counter would stay raised and
    // the list would stay frozen. That is why a refused question leaves the loop with break.
    ++state.m_listChanging;
    list->setUpdatesEnabled(false);
    MainWindowMailLists* mail = m_window.MailLists();
    int last = -1;
    int done = 0;
    // Going backwards keeps the remaining numbers valid. With rows 2, 5 and 9 selected, deleting 9
    // first leaves 2 and 5 where they were, while deleting 2 first would shift both.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        list->SetRowSelected(row, false);
        ++done;
        // With 12 rows the third one puts the bar at 100 * 3 / 12 = 25.
        if (showBar)
            if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)))
                bar->SetPos(100 * done / n);
        // Set before the row is handled, so the selection returns to the last row visited even
        // when its deletion failed or was refused. For rows 2, 5 and 9 all deleted, row 2 then
        // holds the former row 3.
        last = row;
        const std::string path = RowFile(listId, row);
        if (listId == kMailTrashListId || listId == kMailSpamListId) {
            if (!confirmed) {
                // confirmed is set after the first Yes, so one answer covers all rows. A refusal
                // can only come before anything was deleted.
                if (ShowMessage("選択しているアイテムを完全削除しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                    break;
                confirmed = true;
            }
            const unsigned flags = mail ? mail->GetItemFlags(listId, row) : 0;
            // A row with this flag stands for a single mail file, with no header or item folder to
            // clear up.
            if (flags & 0x400) {
                if (DeleteMailFile(path))
                    list->DeleteItem(row);
                continue;
            }
            // The mask holds the three outbox flags, 0x10000, 0x20000 and 0x400000, and two more
            // bits. A row whose files could not be deleted stays in the list.
            if (flags & 0x730000) {
                if (DeleteTrashedItem(path, flags))
                    list->DeleteItem(row);
                continue;
            }
        }
        if ((mode == 1 || mode == 6 || mode == 7) && !path.empty()) {
            if (!confirmed) {
                if (ShowMessage("選択しているメールを完全削除しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                    break;
                confirmed = true;
            }
            if (DeleteMailFile(path))
                list->DeleteItem(row);
        } else if (mode == 0 || mode == 10) {
            // Outside a Shift deletion this moves the mail to the trash, which can be undone, so
            // no question precedes it.
            DeleteMailRow(listId, row, forGood);
        }
    }
    list->setUpdatesEnabled(true);
    --state.m_listChanging;
    if (showBar)
        ShowProgress(false);
    // Comes after the counter is down again, because ReselectListRow raises it for its own changes
    // and then shows the preview.
    ReselectListRow(listId, last);
    if (mail)
        mail->UpdateFolderStatus();
    m_window.Lists().RefreshFolderTreeCounts();
    if (focusListAfter)
        list->setFocus();
}

// Removes the mail file first, then the header, then the item folder. If the mail file cannot be
// deleted the header stays, so the item remains listed and can be tried again.
bool MainWindowItemOps::DeleteTrashedItem(const std::string& headerPath, unsigned flags)
{
    // Held and sent items keep a mail file: it goes only when it lies in the item's own
    // folder or the outbox folder, never a received mail that an answer points to.
    if (flags & 0x420000) {
        CMailItem item;
        if (ReadMailItemFile(headerPath, item) && !item.m_mailFile.empty() && FileExists(item.m_mailFile)
            && IsPathBelow(GetFolderFromPath(headerPath), item.m_mailFile) && !DeleteMailFile(item.m_mailFile))
            return false;
    }
    if (!DeleteMailFile(headerPath))
        return false;
    // Drafts join held and sent items here: flag 0x10000 is not in 0x420000 above but is in
    // 0x430000, so a draft skips the mail file step and still loses its folder. The folder's
    // result does not count, as the header is already gone.
    if (flags & 0x430000)
        DeleteItemFolder(headerPath);
    return true;
}

// Deletes held, sent or draft items. Normally the header file is hidden and the item listed in the
// trash, with nothing moved on disk; with Shift its files are removed at once after one question.
void MainWindowItemOps::DeleteOutboxItems()
{
    MainState& state = m_window.State();
    const int listId = CurrentListIdOf(state);
    CColorList* list = List(listId);
    MainWindowMailLists* mail = m_window.MailLists();
    // A list that is busy may be adding or changing rows, so the command is dropped rather than
    // queued.
    if (!IsOutboxList(listId) || !list || !mail || mail->Busy())
        return;
    const std::vector<int> rows = list->SelectedRows();
    bool forGood = false;
    if (!rows.empty() && (Modifiers() & Qt::ShiftModifier)) {
        if (ShowMessage("選択しているアイテムを完全削除しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return;
        forGood = true;
    }
    m_mismatchShown = false;
    int last = -1;
    ++state.m_listChanging;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        list->SetRowSelected(row, false);
        last = row;
        const std::string header = RowFile(listId, row);
        if (forGood) {
            // The item has no trash flags yet, so they are derived from its list to choose the
            // same steps as a deletion from the trash.
            if (!DeleteTrashedItem(header, TrashFlagsOfOutbox(listId))) {
                ShowMessage("アイテムの削除に失敗しました"_sj, MB_OK | MB_ICONWARNING);
                // The first failure ends the run. The items done so far stay deleted, and the
                // failed one keeps its row because the removal at the end of the loop is not
                // reached.
                break;
            }
        } else {
            // The item stays in its folder, hidden, and is listed in the trash, from where it
            // can come back.
            CMailItem item;
            if (!FileExists(header) || !SetHidden(header, true) || !ReadMailItemFile(header, item)) {
                ShowMessage("アイテムの削除に失敗しました"_sj, MB_OK | MB_ICONWARNING);
                break;
            }
            TouchListFile(header, kMailTrashListId);
            // The trash row has to name the hidden header, which is still in the outbox folder, or
            // the item could not be found again.
            item.m_filePath = header;
            mail->InsertTrashItemRow(item, listId);
        }
        list->DeleteItem(row);
    }
    --state.m_listChanging;
    // Stays -1 when nothing was selected, and the list then keeps its selection.
    if (last >= 0) {
        ReselectListRow(listId, last);
        // Asked for drafts and held items, not for sent ones, and only after the loop has settled
        // which rows remain.
        if (listId == kMailDraftsListId || listId == kMailHeldListId)
            mail->ReconcileOutboxAttachments(listId);
    }
    mail->UpdateFolderStatus();
    m_window.Lists().RefreshFolderTreeCounts();
}

// Takes the rows off the list only. The files of the external store belong to another program and
// are left alone, so no question is asked.
void MainWindowItemOps::DeleteExternalRows()
{
    MainState& state = m_window.State();
    CColorList* list = List(kMailExternalListId);
    if (!list)
        return;
    const std::vector<int> rows = list->SelectedRows();
    if (!rows.empty()) {
        ++state.m_listChanging;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            list->DeleteItem(*it);
        --state.m_listChanging;
        // The store folder's tree row counts the rows left.
        CTreeListCtrl* tree = m_window.Lists().FolderTree();
        // Store folders share one id in the tree, so the right row is found by its path as well.
        const std::string shown = m_window.MailLists() ? m_window.MailLists()->CurrentStoreFolder() : std::string();
        for (int row = 0; tree && row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree->GetItemTextString(row, kTreeColPath) == shown)
                if (QTreeWidgetItem* item = tree->topLevelItem(row))
                    item->setText(kTreeColCount, QString::number(list->List().GetItemCount()));
        // The first selected row is where the list closed up; ReselectListRow limits the number if
        // the end of the list was deleted.
        ReselectListRow(kMailExternalListId, rows.front());
    }
    if (MainWindowMailLists* mail = m_window.MailLists())
        mail->UpdateFolderStatus();
}

// Deletes or trashes the mail of one row and takes the row away if that worked. Callers that
// remove several rows must go from the bottom up.
bool MainWindowItemOps::DeleteMailRow(int listId, int row, bool forGood)
{
    CColorList* list = List(listId);
    if (!list)
        return false;
    CMailEntry entry;
    // Filled before anything is removed, because the trash row is built from these values.
    FillEntryFromRow(listId, row, entry);
    const std::string path = entry.m_filePath;
    // A deletion for good needs a file that was really removed. Otherwise a row without a file, or
    // whose file has vanished, is dropped too, while a row whose existing file could not be moved
    // stays.
    bool removed = false;
    if (forGood)
        removed = !path.empty() && DeleteMailFile(path);
    else
        removed = MoveMailToTrash(path, entry) || path.empty() || !FileExists(path);
    if (removed)
        list->DeleteItem(row);
    return removed;
}

// Puts a mail into the trash in one of two ways, moved to the trash folder or hidden where it is,
// and adds the trash row. The entry's path is changed to the place where the file now lies.
bool MainWindowItemOps::MoveMailToTrash(const std::string& path, CMailEntry& entry)
{
    MainState& state = m_window.State();
    if (path.empty() || !FileExists(path))
        return false;
    const CListSlot* slot = state.m_listSlots.FindListSlotByPath(GetFolderFromPath(path));
    const std::string trash = MakeTrashPath(state.m_paths.m_mailRoot, path);
    MainWindowMailLists* mail = m_window.MailLists();
    if (IsSlotBackupTarget(slot) || trash.empty()) {
        // Files outside the received-mail folders stay where they are, hidden, as the
        // deleted files of a folder list do; the list's bin shows them again.
        if (!SetHidden(path, true))
            return false;
        TouchListFile(path, kMailTrashListId);
        entry.m_filePath = path;
        if (mail)
            mail->InsertMailRow(entry, kMailTrashListId, true);
        return true;
    }
    // The trash path may have subfolders that do not exist yet, and the move needs them.
    CreateDirectories(GetFolderFromPath(trash));
    // A mail of the same name already in the trash keeps its place; this one takes a free name.
    const std::string moved = MoveFileToFreeName(path, trash);
    // An empty name means the move failed; no trash row is made for a mail that is still in its
    // folder.
    if (moved.empty())
        return false;
    entry.m_filePath = moved;
    TouchListFile(moved, kMailTrashListId);
    if (mail)
        mail->InsertMailRow(entry, kMailTrashListId, true);
    return true;
}

// A file that is not under its name gets a second chance through RecoverRenamedItemFile. If that
// fails too, the mismatch is reported, but only once until a caller resets m_mismatchShown, so a
// hundred lost files give one message. A failed removal gives false without that message.
bool MainWindowItemOps::DeleteMailFile(const std::string& path)
{
    if (!path.empty() && (FileExists(path) || RecoverRenamedItemFile(path)))
        return RemoveFile(path);
    if (!m_mismatchShown)
        ShowMessage(kMismatchMessage, MB_OK | MB_ICONQUESTION);
    m_mismatchShown = true;
    return false;
}

// An absent folder counts as success, since nothing is left to delete. Only files directly in the
// folder are removed before the folder itself.
bool MainWindowItemOps::DeleteItemFolder(const std::string& itemHeaderPath)
{
    const std::string folder = ItemFolderOf(itemHeaderPath);
    if (!IsDirectory(folder))
        return true;
    // The names are gathered before the first removal, so the directory does not change while it
    // is being read.
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly, "*");
    for (const std::string& name : names) {
        const std::string file = JoinPath(folder, name);
        // A read-only mark is taken off first so that it cannot stand in the way of the removal.
        SetReadOnly(file, false);
        RemoveFile(file);
    }
    return RemoveDirectory(folder);
}

// Chooses a row after a deletion and brings the preview into line with it. The number may lie past
// the end, since it was taken before the rows went.
void MainWindowItemOps::ReselectListRow(int listId, int row)
{
    MainState& state = m_window.State();
    CColorList* list = List(listId);
    if (!list)
        return;
    MainWindowMailLists* mail = m_window.MailLists();
    ++state.m_listChanging;
    const int rows = list->List().GetItemCount();
    if (rows > 0) {
        // With 4 rows left and the old row 4 given, the clamp selects row 3, the new last one.
        // std::clamp needs a valid range, hence the separate branch for an empty list.
        list->SelectOnly(std::clamp(row, 0, rows - 1));
    } else {
        list->SelectOnly(-1);
        // Without rows there is no mail to show, so the preview is emptied and the buttons follow.
        if (mail)
            mail->PreviewItem({}, 0);
        m_window.Views().UpdateCommandButtons();
    }
    --state.m_listChanging;
    // Called once the counter is down, so the preview is loaded one time for the final selection
    // and not for the steps towards it.
    if (mail && mail->Columns(listId))
        mail->SelectionToPreview(listId, -1);
    list->setUpdatesEnabled(true);
}

// ---- drags and drops ------------------------------------------------------------------------

int MainWindowItemOps::HitTestFolderDrop(int sourceListId, const QPoint& globalPos, int& dropKind)
{
    CTreeListCtrl* tree = m_window.Lists().FolderTree();
    if (!tree)
        return 0;
    // itemAt expects positions inside the viewport, while the drag gives them for the screen.
    QTreeWidgetItem* item = tree->itemAt(tree->viewport()->mapFromGlobal(globalPos));
    // indexOfTopLevelItem gives -1 for an item that is not at the top level, so child rows are
    // refused just like empty space.
    const int row = item ? tree->indexOfTopLevelItem(item) : -1;
    if (row < 0)
        return 0;
    const int target = tree->GetItemInt(row, kTreeColId);
    if (target == sourceListId)
        return 0;
    // Only these sources may be dropped on the tree by hand, and only on a list slot or the
    // not-send list. Drags from the trash and the outbox lists are turned away here.
    const bool rowsSource = CListSlotTable::IsSlotId(sourceListId) || sourceListId == kMailSpamListId
                            || sourceListId == kMailBackupListId || sourceListId == kMailExternalListId;
    if (!rowsSource || !(CListSlotTable::IsSlotId(target) || target == kNotSendList))
        return 0;
    // Set on success alone; after a refusal it keeps the 0 the caller gave it.
    dropKind = 2;
    return target;
}

// Gives the id of the list under the pointer that would take the rows, or 0. It runs for moves and
// drops alike, so the cursor shows what the drop will do.
int MainWindowItemOps::FindDropTarget(int sourceListId, const QPoint& globalPos, int& dropKind)
{
    dropKind = 0;
    // Hidden controls keep their rectangle, so visibility is tested too; otherwise a list of
    // another view could catch the drop.
    auto over = [&](int id) {
        QWidget* w = m_window.GetControl(id);
        return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPos));
    };
    // Over the tree its answer is final, even when it is 0, and the lists further down are not
    // tried.
    if (CTreeListCtrl* tree = m_window.Lists().FolderTree(); tree && tree->isVisible()
        && tree->rect().contains(tree->mapFromGlobal(globalPos)))
        return HitTestFolderDrop(sourceListId, globalPos, dropKind);
    // A list is no target for its own rows.
    if (sourceListId != kMailRecipientListId && over(kMailRecipientListId)) {
        dropKind = 2;
        return kMailRecipientListId;
    }
    if (sourceListId != 1074 && over(1074)) {
        dropKind = 2;
        return 1074;
    }
    return 0;
}

// Carries out a drop of rows, chosen first by the kind of source and then by the target. It
// returns 1 only when the user declines the final deletion of spam, and then skips the refresh of
// the counts.
int MainWindowItemOps::OnFolderDrop(int target, int source)
{
    if (IsMailListId(source)) {
        if (target == kNotSendList) {
            // The not-send list takes addresses from list slots and from the external store; mails
            // from the trash, spam and backup lists are passed over.
            if (CListSlotTable::IsSlotId(source) || source == kMailExternalListId)
                AddSelectionToNotSendList(source);
        } else if (target == kMailTrashListId) {
            if (source == kMailSpamListId
                && ShowMessage("ごみ箱への移動でなく、完全に削除します"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                return 1;
            DeleteSelectedWithFocus();
        } else if (target == kMailSpamListId || target == kMailRecipientListId || target == 1074) {
            // Nothing is taken there from these lists.
        } else if (CListSlotTable::IsSlotId(target)) {
            // The call goes through the replaceable function, and a source without one does
            // nothing.
            if (m_copyDropped)
                m_copyDropped(source, target);
        }
    } else if (IsOutboxList(source)) {
        if (target == kMailTrashListId) {
            DeleteSelectedWithFocus();
        } else if (target == kMailRecipientListId) {
            ShowMessage("このリストからは登録できません"_sj, MB_OK | MB_ICONWARNING);
        } else if (CListSlotTable::IsSlotId(target)) {
            const CListSlot* slot = m_window.State().m_listSlots.FindListSlot(target);
            if (slot && slot->m_inUse && slot->m_controlId == target) {
                // A drop of outbox items moves them unless Ctrl is held: Ctrl gives mode 1, a
                // copy. The menu command works the other way round and copies unless Shift is
                // held.
                const bool ctrl = Modifiers() & Qt::ControlModifier;
                CopyOrMoveMails(source, target, slot->m_folderPath, ctrl ? 1 : 0);
            }
        }
    }
    m_window.Lists().RefreshFolderTreeCounts();
    if (CTreeListCtrl* tree = m_window.Lists().FolderTree())
        tree->viewport()->update();
    return 0;
}

// Covers four cases, since source and target may each be a CSV list or a list of files. A CSV
// target gets a name and address, a folder target gets a mail file, and the source rows stay.
// Address cards are copied as files for either kind of target.
void MainWindowItemOps::CopyDroppedItemsToFolder(int source, int target)
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(target);
    CColorList* sourceList = List(source);
    CColorList* targetList = List(target);
    if (!slot || !slot->m_inUse || slot->m_controlId != target || !sourceList || !targetList || source == target)
        return;
    // The slot's index names the project when it is in range; otherwise the projects are searched
    // for the slot's display name. With no project found, the list's own model decides the kind
    // below.
    const CProject* project = nullptr;
    if (slot->m_projectIndex >= 0 && slot->m_projectIndex < kProjectCount)
        project = &state.m_projects.m_projects[slot->m_projectIndex];
    else
        for (const CProject& p : state.m_projects.m_projects)
            if (!p.m_name.empty() && p.m_name == slot->m_displayName)
                project = &p;
    if (project && project->m_ftpDir) {
        ShowMessage("FTP名簿ではこの機能は無効です"_sj, MB_ICONQUESTION);
        return;
    }
    if (!IsDirectory(slot->m_folderPath))
        return;
    AddressListModel& targetModel = targetList->List();
    const bool targetIsCsv = project ? project->m_csv != 0 : targetModel.IsCsvList != 0;
    // For a project, m_file is the CSV file or the folder itself. A CSV project with m_file
    // /a/b/list.csv therefore gives /a/b, and a folder project with /a/b gives /a/b as well.
    std::string folder = slot->m_folderPath;
    if (project && !project->m_file.empty())
        folder = targetIsCsv ? GetFolderFromPath(project->m_file) : project->m_file;
    const bool sourceIsCsv = CListSlotTable::IsSlotId(source) && sourceList->List().IsCsvList;
    // Rows can be added directly only to a list that is loaded and at rest. Otherwise the files
    // are written and a later reading shows them.
    const bool targetShown = targetModel.Loaded && targetModel.LoadState.load() == kLoadIdle;

    bool cardsCopied = false;
    bool filesAdded = false;
    bool first = true;
    // The first new row clears the old selection and the later ones add to it, so in the end
    // exactly the added rows are selected. A negative row number means nothing was added.
    auto showNewRow = [&](int row) {
        if (row < 0)
            return;
        if (first)
            targetList->SelectOnly(-1);
        first = false;
        targetList->RefreshFromList();
        targetList->SetRowSelected(row, true);
        targetList->scrollTo(targetList->model()->index(row, 0));
    };
    ++state.m_listChanging;
    for (const int row : sourceList->SelectedRows()) {
        std::string name, address, comment, file;
        if (sourceIsCsv) {
            const AddressListModel& model = sourceList->List();
            name = std::string(model.GetItemText(row, 2));
            address = std::string(model.GetItemText(row, 3));
            comment = std::string(model.GetItemText(row, 4));
        } else {
            file = RowFile(source, row);
            if (file.empty() || !FileExists(file))
                continue;
            if (IsAddressCardFile(file)) {
                // Cards keep their own kind: the folder's list reads them again.
                const std::string card = MakeTitleNumberedPath(folder, GetFileTitleFromPath(file), GetExtensionFromPath(file));
                if (!card.empty() && IsDirectory(folder) && CopyFile(file, card, false)) {
                    cardsCopied = true;
                } else {
                    // errno is saved at once, because the directory test in the next line may
                    // overwrite it. The message names EEXIST when no free name was found and
                    // ENOENT when the folder is gone.
                    const int error = errno;
                    ShowCopyFailure(folder, card.empty() ? EEXIST : IsDirectory(folder) ? error : ENOENT);
                }
                continue;
            }
        }
        if (targetIsCsv) {
            // The state of the target is the same for every remaining row, so one message is given
            // and the loop ends.
            if (!targetModel.Loaded || targetModel.LoadState.load() != kLoadIdle) {
                ShowMessage("この名簿はまだ読み込まれていません。"_sj, MB_ICONINFORMATION);
                break;
            }
            // A mail file has no list columns, so the name and address come from its sender. There
            // is no comment in that case.
            if (!sourceIsCsv) {
                CMailEntry entry;
                entry.m_filePath = file;
                ParseMailEntryFileFull(entry);
                name = entry.m_fromName;
                address = entry.m_fromAddress;
            }
            // An entry without an address would be of no use in the list; the row is skipped
            // without a message.
            if (address.empty())
                continue;
            ListItemFields fields;
            fields.name = name;
            fields.address = address;
            if (!comment.empty())
                fields.comments.push_back(comment);
            showNewRow(ModifyCsvListItem(targetModel, kEditAppend, 0, fields));
            continue;
        }
        // A folder list: every row is a mail file of the folder.
        std::string written;
        if (sourceIsCsv) {
            if (address.empty())
                continue;
            // The folder is tested for each row, as it can disappear during a long copy. An empty
            // string stands for a failure of either kind, so both sources share the error handling
            // below.
            written = IsDirectory(folder) ? WriteHandAddedMail(folder, name, address, comment) : std::string();
        } else {
            written = IsDirectory(folder) ? CopyMailFileIntoFolder(folder, file, 1, m_seqNo) : std::string();
        }
        if (written.empty()) {
            const int error = errno;
            ShowCopyFailure(folder, IsDirectory(folder) ? error : ENOENT);
            continue;
        }
        filesAdded = true;
        if (!targetShown)
            continue;   // the folder is read when the list is first shown
        CMailEntry entry;
        entry.m_filePath = written;
        ParseMailEntryFileFull(entry);
        // Set again after the parse, so that the row names the written file whatever the parse
        // left in the field.
        entry.m_filePath = written;
        entry.m_flags = 0;   // a new, unread mail of the folder
        showNewRow(InsertMailRow(targetModel, MailListColumns{}, entry, target, false, MailRowEnv{}));
    }
    --state.m_listChanging;
    // Cards get no row of their own above, so they call for a new reading even when the list is
    // shown. Mails need it only if their rows could not be added directly.
    if (!targetIsCsv && (cardsCopied || (filesAdded && !targetShown))) {
        // The folder is read again: now when it is the shown list, else when it is next shown.
        CProject* live = m_window.Lists().CurrentProjectLive();
        // Clearing Loaded is left out while a load is running, so the flag is not changed under
        // it.
        if (live && live->m_listSlot == slot)
            m_window.Lists().OpenProject(live, 1, 0, 0);
        else if (targetModel.LoadState.load() == kLoadIdle)
            targetModel.Loaded = 0;
    }
}

// Adds the senders of the selected rows to the not-send list and gives the number handed over. The
// columns for name and address depend on the source; a list with no known address column gives 0.
int MainWindowItemOps::AddSelectionToNotSendList(int listId)
{
    CColorList* notSend = List(kNotSendList);
    CColorList* source = List(listId);
    if (!notSend || !source)
        return 0;
    int nameColumn = -1;
    int addressColumn = -1;
    if (CListSlotTable::IsSlotId(listId)) {
        nameColumn = 2;
        addressColumn = 3;
    } else if (listId == kSendBoxList) {
        nameColumn = 0;
        addressColumn = 1;
    } else if (listId == kMailExternalListId) {
        if (const MailListColumns* columns = m_window.MailLists() ? m_window.MailLists()->Columns(listId) : nullptr) {
            nameColumn = columns->fromName;
            addressColumn = columns->fromAddress;
        }
    }
    if (addressColumn < 0)
        return 0;
    const std::vector<int> rows = source->SelectedRows();
    const AddressListModel& model = source->List();
    int added = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::string address(model.GetItemText(*it, addressColumn));
        if (address.empty())
            continue;
        // Without a name column the entry is made with an empty name, since the address is what
        // counts.
        AddNotSendEntry(-1, notSend->List(), nameColumn >= 0 ? model.GetItemText(*it, nameColumn) : std::string_view(),
                        address, false);
        ++added;
    }
    // The list is drawn and saved once after all entries, not once for each.
    if (added > 0) {
        notSend->RefreshFromList();
        SaveNotSendList();
    }
    return added;
}

// An empty string means the file was written. The counts are updated even after a failure, because
// the list in memory has changed all the same.
void MainWindowItemOps::SaveNotSendList()
{
    CColorList* notSend = List(kNotSendList);
    if (!notSend)
        return;
    const std::string error = WriteListFile(notSend->List(), NotSendListPath(m_window.State().m_paths.m_dataFolder));
    if (!error.empty())
        ShowMessage(error, MB_ICONWARNING);
    m_window.Views().ShowSendListCounts();
}

// Takes one dropped file or text for the list `targetId`. Text is turned into a file where the
// code behind needs one, and 0 is given for targets that do not belong here and for drops that
// could not be carried out.
int MainWindowItemOps::OnListDrop(const std::string& item, bool isText, int targetId)
{
    if (targetId == kCsvToolCondListId) {
        // Dropped text means nothing to the tool's file list. It still answers 1, so the drop
        // counts as dealt with.
        if (!isText)
            if (MainWindowCsvTool* tool = m_window.CsvTool())
                tool->AddCsvToolInputFile(item);
        return 1;
    }
    if (targetId != kNotSendList && !CListSlotTable::IsSlotId(targetId))
        return 0;
    // Dropped mail text becomes a file of its own for this one drop.
    std::string file = item;
    // Names the temporary file and is empty as long as there is none. The early return for a
    // missing slot needs no clean-up, because by then only the not-send branch can have filled it.
    std::string scratch;
    if (isText && targetId == kNotSendList) {
        const std::string temp = GetTempFolder();
        CreateDirectories(temp);
        std::string subject;
        const std::string header = ExtractMailHeaderText(item, subject);
        // The header made from the text goes in front of it, so the file can be parsed like a
        // stored mail.
        if (!CreateUniqueFile(temp, "drop-", ".txt", scratch) || !WriteFileAtomic(scratch, header + item)) {
            ShowMessage(SaveFailureText("ファイルがコピーに失敗しました。"_sj, scratch.empty() ? temp : scratch, errno),
                        MB_OK | MB_ICONQUESTION);
            // The file may have been created and the writing failed; what is left of it is removed
            // before leaving.
            if (!scratch.empty())
                RemoveFile(scratch);
            return 1;
        }
        file = scratch;
    }
    int result = 1;
    if (targetId == kNotSendList) {
        result = DropOnNotSendList(file);
    } else {
        MainState& state = m_window.State();
        const CListSlot* slot = state.m_listSlots.FindListSlot(targetId);
        CColorList* list = List(targetId);
        if (!slot || !slot->m_inUse || !list)
            return 0;
        // A dropped CSV file is taken as a new list for the project and not as a mail. This is
        // decided before the kind of the present list is looked at.
        if (!isText && ExtensionIs(file, "csv")) {
            result = SwitchProjectList(file);
        } else if (list->List().IsCsvList) {
            if (isText) {
                std::string subject;
                const std::string header = ExtractMailHeaderText(item, subject);
                const std::string temp = GetTempFolder();
                CreateDirectories(temp);
                if (CreateUniqueFile(temp, "drop-", ".eml", scratch) && WriteFileAtomic(scratch, header + item))
                    result = DropOnCsvList(scratch, true);
            } else if (FileExists(file)) {
                // The file is the user's own and false marks it as such; the branch above passes
                // true for its temporary mail.
                result = DropOnCsvList(file, false);
            }
        } else {
            CProject* live = m_window.Lists().CurrentProjectLive();
            result = DropOnFolderList(live ? live->m_file : std::string(), item, isText);
        }
    }
    // The handlers have finished with the file when they return, so it can go now.
    if (!scratch.empty())
        RemoveFile(scratch);
    return result;
}

// Finds an address in a dropped mail and adds it to the not-send list. Folders, address cards, CSV
// files and files above 64 MB are refused before anything is parsed.
int MainWindowItemOps::DropOnNotSendList(const std::string& file)
{
    const unsigned flags = MB_OK | MB_ICONQUESTION;
    if (IsDirectory(file) || ExtensionIs(file, "vcf") || ExtensionIs(file, "csv")) {
        ShowMessage(kUnsupported, flags);
        return 1;
    }
    if (GetFileSize(file) > kMaxDroppedMailBytes) {
        ShowMessage(Format("ファイルが大きすぎるため読み込めません（%d MB まで）"_sj,
                           static_cast<int>(kMaxDroppedMailBytes / (1024 * 1024))),
                    flags);
        return 1;
    }
    CColorList* notSend = List(kNotSendList);
    if (!notSend)
        return 0;
    CMailEntry entry;
    entry.m_filePath = file;
    ParseMailEntryFileFull(entry);
    const BounceAddress bounce = ParseBounceMail(file);
    AddressListModel& model = notSend->List();
    // A returned mail is sent by the mail system, so the address that failed is taken from its
    // text. Only when none is found does the sender count, as for an ordinary mail.
    if (!bounce.address.empty()) {
        AddNotSendEntry(-1, model, bounce.name, bounce.address, false);
        // The date of the returned mail, in the list's own form, when the mail gave one.
        if (!entry.m_date.empty())
            model.SetItemText(model.GetItemCount() - 1, 2, entry.m_date);
    } else if (!entry.m_fromAddress.empty()) {
        AddNotSendEntry(-1, model, entry.m_fromName, entry.m_fromAddress, false);
    } else {
        ShowMessage("メールアドレスは検出されませんでした。"_sj, flags);
        return 1;
    }
    notSend->RefreshFromList();
    SaveNotSendList();
    return 1;
}

// Unsaved changes are settled first, then the switch itself is confirmed, but only if the project
// already has a list. Refusing either leaves the present list bound.
int MainWindowItemOps::SwitchProjectList(const std::string& file)
{
    MainWindowListEdit* edit = m_window.Lists().ListEdit();
    CProject* live = m_window.Lists().CurrentProjectLive();
    if (!edit || !live || !edit->ConfirmDiscardListChanges(true))
        return 0;
    if (!live->m_file.empty()
        && ShowMessage("プロジェクトの名簿を切り替えますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return 0;
    edit->Rebind(file);
    return 1;
}

// Adds the sender of a mail to a CSV list by way of the item editor, as if the user had typed the
// fields and applied them.
int MainWindowItemOps::DropOnCsvList(const std::string& file, bool temporary)
{
    MainWindowListEdit* edit = m_window.Lists().ListEdit();
    if (!edit)
        return 0;
    // The editor is put into insert mode before the fields are filled, because OnModifyItem works
    // on the editor as it then stands.
    edit->UpdateItemEditor(kEditorInsert);
    if (!temporary && ExtensionIs(file, "vcf")) {
        ShowMessage(kUnsupported, MB_OK | MB_ICONQUESTION);
        return 1;
    }
    if (GetFileSize(file) > kMaxDroppedMailBytes || IsDirectory(file)) {
        ShowMessage(kUnsupported, MB_OK | MB_ICONQUESTION);
        return 1;
    }
    CMailEntry entry;
    entry.m_filePath = file;
    ParseMailEntryFileFull(entry);
    if (entry.m_fromAddress.empty()) {
        ShowMessage("メールアドレスは検出されませんでした。"_sj, MB_OK | MB_ICONQUESTION);
        return 1;
    }
    // Field 6031 takes the name and 6033 the address; a field that does not exist is passed over.
    for (auto [id, text] : {std::pair{6031, &entry.m_fromName}, std::pair{6033, &entry.m_fromAddress}})
        if (auto* field = qobject_cast<QLineEdit*>(m_window.GetControl(id)))
            field->setText(ToQString(*text));
    edit->OnModifyItem();
    return 1;
}

// Stores a dropped file or text in the list's folder as a file of its own. It updates the count
// shown but adds no row to the list.
int MainWindowItemOps::DropOnFolderList(const std::string& folder, const std::string& item, bool isText)
{
    if (folder.empty() || !IsDirectory(folder)) {
        ShowMessage("名簿フォルダ/ファイルが無効なのでインポートできません。"_sj, MB_OK | MB_ICONQUESTION);
        return 0;
    }
    if (!isText && IsDirectory(item)) {
        ShowMessage("フォルダ名が無効なのでインポートできません。"_sj, MB_OK | MB_ICONQUESTION);
        return 0;
    }
    // A free numbered name means that no mail in the folder is replaced, so no question is needed.
    // Text has no name and starts from drop.eml.
    const std::string target = MakeNumberedFreePath(folder, isText ? std::string("drop.eml") : GetFileNameFromPath(item));
    bool ok = !target.empty();
    if (ok && isText) {
        std::string subject;
        ok = WriteFileAtomic(target, ExtractMailHeaderText(item, subject) + item);
    } else if (ok) {
        // Shift moves the file instead of copying it. Neither way overwrites a file that took the
        // name in the meantime; the step fails and is reported.
        const bool move = Modifiers() & Qt::ShiftModifier;
        ok = move ? RenameFileNoReplace(item, target) : CopyFile(item, target, false);
    }
    if (!ok) {
        // Without a free name no file operation ran and errno says nothing, so EEXIST is given as
        // the reason.
        ShowMessage(SaveFailureText("ファイルがコピーに失敗しました。"_sj, target.empty() ? folder : target,
                                    target.empty() ? EEXIST : errno),
                    MB_OK | MB_ICONQUESTION);
        return 0;
    }
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly, "*");
    const auto hidden = ReadHiddenNames(folder);
    // Deleted files may remain in the folder as hidden names, so they are left out: 12 files with
    // 2 of them hidden are shown as 10.
    const auto shown = std::count_if(names.begin(), names.end(), [&](const std::string& n) { return !hidden.count(n); });
    if (auto* status = qobject_cast<QLabel*>(m_window.GetControl(6036)))
        status->setText(ToQString(Format("%d 件存在します"_sj, static_cast<int>(shown))));
    return 1;
}

// Handles two kinds of drag over the watched lists: rows of the program's own lists, which are
// posted as a message, and files or text from outside, which go to OnListDrop. True keeps the
// event from the widget; false leaves it to the list.
bool MainWindowItemOps::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on a viewport, so the list is its parent.
    QWidget* list = widget ? widget->parentWidget() : nullptr;
    if (!list)
        return false;
    // Qt derives the enter and move events from QDropEvent, so one cast serves all three types
    // tested above.
    auto* drag = static_cast<QDropEvent*>(event);
    const QPoint global = widget->mapToGlobal(drag->position().toPoint());
    if (const int source = DraggedSourceList(drag->mimeData())) {
        // Taken on entering, so that the moves over the rows below decide.
        if (type == QEvent::DragEnter) {
            drag->acceptProposedAction();
            return true;
        }
        int kind = 0;
        const int target = FindDropTarget(source, global, kind);
        if (target == 0) {
            drag->ignore();
            return true;
        }
        // Reported as a copy even if the rows will be moved: the code behind the message removes
        // them itself, and the source must not do it a second time.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        // Posted and not called, so that a question or a long copy does not run inside the drop
        // event. The arguments are target, then source, as Attach reads them.
        if (type == QEvent::Drop)
            m_window.Router().PostMessage(kMsgItemsDropped, target, source);
        return true;
    }
    // Files and mail text go to the lists themselves.
    const int id = qobject_cast<CColorList*>(list) ? qobject_cast<CColorList*>(list)->ListId() : GetControlId(list);
    // The other watched lists take rows only; files and text over them are not handled here.
    const bool takesFiles = id == kNotSendList || CListSlotTable::IsSlotId(id);
    const QMimeData* data = drag->mimeData();
    const bool files = HasDroppedFiles(data);
    // Other drops are the list's own matter.
    if (!takesFiles)
        return false;
    if (!files && !data->hasText()) {
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type == QEvent::Drop) {
        // A drag of files often carries their names as text too, so files are looked for first and
        // the text is used only without them.
        if (files)
            RouteDroppedFiles(DroppedFileNames(data), [this, id](const std::string& f) { return OnListDrop(f, false, id); });
        else
            OnListDrop(FromQString(data->text()), true, id);
    }
    return true;
}

// ---- copy and move --------------------------------------------------------------------------

std::vector<std::pair<int, std::string>> MainWindowItemOps::CopyTargets() const
{
    // Offers each list that can take the mails as a pair of command id and name. The id is the
    // first command plus the slot's index, so slot 3 gets kCmdCopyToFolderFirst + 3, and
    // OnCopyToFolderCommand subtracts it again.
    MainState& state = m_window.State();
    std::vector<std::pair<int, std::string>> targets;
    const int current = CurrentListIdOf(state);
    for (int i = 0; i < CListSlotTable::kSlotCount; ++i) {
        const CListSlot& slot = state.m_listSlots[i];
        if (!slot.m_inUse || slot.m_controlId == current || !IsDirectory(slot.m_folderPath))
            continue;
        // Only lists made of a folder of files take mails.
        const int project = slot.m_projectIndex;
        // The index is tested before the project table is read. A slot without a project is
        // offered on the strength of its own folder alone.
        if (project >= 0 && project < kProjectCount) {
            const std::string& list = state.m_projects.m_projects[project].m_file;
            if (list.empty() || !IsDirectory(list))
                continue;
        }
        targets.emplace_back(kCmdCopyToFolderFirst + i, slot.m_displayName);
    }
    // The menu follows the slots' order numbers and not their positions in the table, so each id
    // is turned back into its slot for the comparison.
    std::sort(targets.begin(), targets.end(), [&](const auto& a, const auto& b) {
        return state.m_listSlots[a.first - kCmdCopyToFolderFirst].m_slotOrder
               < state.m_listSlots[b.first - kCmdCopyToFolderFirst].m_slotOrder;
    });
    return targets;
}

void MainWindowItemOps::OnCopyToFolderCommand(int command)
{
    MainState& state = m_window.State();
    const int index = command - kCmdCopyToFolderFirst;
    if (index < 0 || index >= CListSlotTable::kSlotCount)
        return;
    const CListSlot& slot = state.m_listSlots[index];
    const int source = CurrentListIdOf(state);
    // The menu may be older than the lists, so the slot is tested again: it must be in use and
    // must not be the source itself.
    if (!slot.m_inUse || slot.m_controlId == source)
        return;
    // The folder of a folder-based list is its list path.
    std::string folder = slot.m_folderPath;
    if (slot.m_projectIndex >= 0 && slot.m_projectIndex < kProjectCount) {
        const std::string& list = state.m_projects.m_projects[slot.m_projectIndex].m_file;
        if (IsDirectory(list))
            folder = list;
    }
    // Copied unless Shift is held when the folder is chosen: then the mails move.
    const bool move = Modifiers() & Qt::ShiftModifier;
    CopyOrMoveMails(source, slot.m_controlId, folder, move ? 0 : 1);
    m_window.Lists().RefreshFolderTreeCounts();
}

// Copies the selected mails with mode 1 and moves them with any other value, then reports and
// returns the number done. A mail that fails is skipped and the run goes on with the next.
int MainWindowItemOps::CopyOrMoveMails(int source, int target, const std::string& folder, int mode)
{
    MainState& state = m_window.State();
    CColorList* list = List(source);
    if (!list)
        return 0;
    const bool copy = mode == 1;
    MainWindowMailLists* mail = m_window.MailLists();
    const std::vector<int> rows = list->SelectedRows();
    ++state.m_listChanging;
    int count = 0;
    int lastRemoved = -1;
    bool targetChanged = false;
    // Backwards, since a move deletes rows on the way and must not shift those still to come.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        const std::string path = RowFile(source, row);
        if (path.empty())
            continue;
        // An outbox row has to be turned into a mail first. It gets a free name there, so the
        // overwrite question below does not concern it.
        if (IsOutboxList(source)) {
            if (!CopyOutboxItem(source, row, path, target, folder, copy))
                continue;
            if (!copy)
                lastRemoved = row;
            targetChanged = true;
            ++count;
            continue;
        }
        const std::string targetPath = JoinPath(folder, GetFileNameFromPath(path));
        // A row stands for one stored mail, a file: a path that names anything else (a
        // folder, a device) is never copied or moved.
        if (!FileExists(path)) {
            ShowMessage("ファイルコピーに失敗しました"_sj, MB_ICONINFORMATION, GetFolderFromPath(targetPath));
            continue;
        }
        bool replacing = false;
        // Asked for each mail by itself; declining skips this one and keeps the file at the
        // target.
        if (FileExists(targetPath)) {
            if (ShowMessage("同一ファイルが存在します、上書きしますか？"_sj, MB_OKCANCEL, "上書き確認"_sj) != IDOK)
                continue;
            replacing = true;
        }
        if (!IsDirectory(folder)) {
            ShowMessage("フォルダが無効です"_sj, MB_ICONINFORMATION, folder);
            continue;
        }
        // The target is replaced only by a complete copy (a temporary file renamed over it);
        // a move within one file system is a rename.
        const bool ok = copy ? CopyFile(path, targetPath, true) : RenameFile(path, targetPath);
        if (!ok) {
            // Saved before the folder name is worked out, as any call in between could change
            // errno.
            const int error = errno;
            ShowCopyFailure(GetFolderFromPath(targetPath), error);
            continue;
        }
        if (target == kMailTrashListId || target == kMailSpamListId)
            TouchListFile(targetPath, target);
        if (mail && mail->Columns(target)) {
            // After a replacement the target list already has a row for this path. It is removed
            // before the new one is added, or one file would appear twice.
            if (replacing)
                if (CColorList* targetList = List(target))
                    for (int r = targetList->List().GetItemCount() - 1; r >= 0; --r)
                        if (CompareTextNoCase(mail->GetListItemText(target, r), targetPath) == 0)
                            targetList->DeleteItem(r);
            CMailEntry entry;
            // Must come before the source row is deleted below, because the entry takes its values
            // from that row.
            FillEntryFromRow(source, row, entry);
            entry.m_filePath = targetPath;
            mail->InsertMailRow(entry, target, true);
        }
        targetChanged = true;
        if (!copy) {
            list->DeleteItem(row);
            lastRemoved = row;
        }
        ++count;
    }
    --state.m_listChanging;
    // A project list shows the new files when it is next read.
    if (targetChanged && CListSlotTable::IsSlotId(target)) {
        // The slot and its list share one index. Loaded is cleared only at rest, so a load that is
        // running is not disturbed.
        const int index = state.m_listSlots.IndexOf(state.m_listSlots.FindListSlot(target));
        if (index >= 0 && state.m_slotLists[index].LoadState.load() == kLoadIdle)
            state.m_slotLists[index].Loaded = 0;
    }
    // After a copy it is still -1, and the user's selection stays as it is.
    if (lastRemoved >= 0)
        ReselectListRow(source, lastRemoved);
    if (mail)
        mail->UpdateFolderStatus();
    if (count > 0)
        ShowMessage(CopyOrMoveResultText(count, copy), MB_ICONINFORMATION);
    return count;
}

// Exports an outbox item as a mail into the folder and, for a move, deletes the item afterwards.
// True says that the mail was written; the original is touched only after that.
bool MainWindowItemOps::CopyOutboxItem(int source, int row, const std::string& header, int target,
                                       const std::string& folder, bool copy)
{
    if (!IsDirectory(folder)) {
        ShowMessage("フォルダが無効です"_sj, MB_ICONINFORMATION, folder);
        return false;
    }
    MainWindowMailFiles* files = m_window.MailFiles();
    // The item becomes a complete mail under a free numbered name: nothing at the target is
    // replaced, so no question is asked.
    const std::string written = files ? files->ExportItemToEml(header, folder, true) : std::string();
    if (written.empty())
        return false;
    if (target == kMailTrashListId || target == kMailSpamListId)
        TouchListFile(written, target);
    if (MainWindowMailLists* mail = m_window.MailLists(); mail && mail->Columns(target)) {
        CMailEntry entry;
        entry.m_filePath = written;
        ParseMailEntryFileFull(entry);
        // The parse may alter the entry, so the path of the written mail is set once more before
        // the row is made.
        entry.m_filePath = written;
        mail->InsertMailRow(entry, target, true);
    }
    if (!copy) {
        // Cleared for each item, so that a missing file is reported for this one even if an
        // earlier one already was.
        m_mismatchShown = false;
        // The source list gives the flags an item from there would have in the trash. The row goes
        // only when the files are gone.
        if (DeleteTrashedItem(header, TrashFlagsOfOutbox(source)))
            if (CColorList* list = List(source))
                list->DeleteItem(row);
    }
    return true;
}

// Runs after a list's folder was renamed: the slot already holds the new path and the caller gives
// the old one. The file paths kept in rows are rewritten so that they do not point into a folder
// that no longer exists.
void MainWindowItemOps::RebaseListPathsAfterRename(int listId, const std::string& oldFolder)
{
    MainState& state = m_window.State();
    const CListSlot* slot = state.m_listSlots.FindListSlot(listId);
    if (!slot || slot->m_controlId != listId || oldFolder.empty())
        return;
    const std::string& newFolder = slot->m_folderPath;
    // The list's own rows of files.
    if (CColorList* list = List(listId); list && !list->List().IsCsvList) {
        AddressListModel& model = list->List();
        for (int r = 0; r < model.GetItemCount(); ++r) {
            const std::string before(model.GetItemText(r, kFolderListPathColumn));
            // With /m/Recv/a renamed to /m/Recv/b, the row /m/Recv/a/1.eml becomes
            // /m/Recv/b/1.eml. A path outside the old folder comes back unchanged and its cell is
            // not written.
            const std::string after = RebasePath(oldFolder, newFolder, before);
            if (after != before)
                model.SetItemText(r, kFolderListPathColumn, after);
        }
        list->RefreshFromList();
    }
    // Trash and spam rows that came from the folder; for a received-mail folder also those
    // kept in its twin folders of Dust and Spam.
    MainWindowMailLists* mail = m_window.MailLists();
    if (!mail)
        return;
    const std::string& root = state.m_paths.m_mailRoot;
    const std::string recv = JoinPath(root, "Recv");
    // The twin folders mirror what lies below Recv, so they matter only if both the old and the
    // new folder are there.
    const bool received = IsPathBelow(recv, oldFolder) && IsPathBelow(recv, newFolder);
    for (int id : {kMailTrashListId, kMailSpamListId}) {
        CColorList* list = List(id);
        const MailListColumns* columns = mail->Columns(id);
        if (!list || !columns || columns->file < 0)
            continue;
        const std::string twin = JoinPath(root, id == kMailTrashListId ? "Dust" : "Spam");
        AddressListModel& model = list->List();
        bool changed = false;
        for (int r = 0; r < model.GetItemCount(); ++r) {
            // A full path is taken as it is: its file has moved, so the row cannot find it.
            const std::string cell(model.GetItemText(r, columns->file));
            const std::string before = !cell.empty() && cell.front() == '/' ? cell : mail->GetListItemText(id, r);
            std::string after = RebasePath(oldFolder, newFolder, before);
            // Tried only when the plain replacement found nothing. With root /m, the part after
            // /m/Recv/ is "a", so a trash row in /m/Dust/a goes to /m/Dust/b.
            if (after == before && received)
                after = RebasePath(JoinPath(twin, oldFolder.substr(recv.size() + 1)),
                                   JoinPath(twin, newFolder.substr(recv.size() + 1)), before);
            if (after == before)
                continue;
            // The cell is written in the form this list uses for its files, which need not be the
            // full path compared above.
            model.SetItemText(r, columns->file, MakeRowFileText(after, id, mail->RowContext()));
            changed = true;
        }
        if (changed) {
            // Only a list with at least one rewritten row is marked and drawn again.
            model.Changed = 1;
            list->RefreshFromList();
        }
    }
}

} // namespace brl
