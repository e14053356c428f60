// The main window's address book and the trash bin of folder lists.
#include "app/ui/main_window_address_book.h"

#include "addrlist/address_book.h"
#include "addrlist/address_extract.h"
#include "addrlist/contact_rows.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/recipient_dialogs.h"
#include "addrlist/ui/trash_dialog.h"
#include "app/list_columns.h"
#include "app/mail_list_rows.h"
#include "app/outbox_items.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "controls/ui/button_st.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "core/project_record.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "mail/display_pages.h"
#include "project/list_slots.h"
#include "mail/stored_mail.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"

#include <QCoreApplication>
#include <QDialog>
#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unordered_set>

namespace brl {

namespace {

// Serves both as the base name of the imported group list's file and as the name in the closing
// message. A later import looks for the earlier list under this name, so changing it makes that
// import start a new list.
constexpr const char* kContactsGroupTitle = "WidowsMail アドレス帳"_sj;

// Cuts at the last dot, so "a.b.contact" gives "a.b"; a name without a dot comes back whole.
std::string FileTitle(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

// ---- RecipientListView ------------------------------------------------------------------------

RecipientListView::RecipientListView(CMain& window, CColorList& list) : m_window(window), m_list(list)
{
    // The columns are changed directly on the list's data, so the table model is held in a reset
    // from before the first change until after the last.
    AddressListModel& model = list.List();
    list.TableModel().BeginReset();
    const MailListColumns columns =
        SetupMailListColumns(model, window.Controls()->ColumnSets().Set(kRecipientColumns), kRecipientColumns);
    // The file-name column is kept per view, while ColumnOf reads the other positions from the
    // g_recipCol globals. A negative value means there is no such column, and FindFileRow then
    // finds nothing.
    m_fileColumn = columns.file;
    model.ListId = kMailRecipientListId;
    model.SortColumn = -1;
    list.TableModel().EndReset();
}

// Translates a logical column to its current position in the list. A negative result means the
// column is absent: Cell then answers with empty text and SetCell does nothing.
int RecipientListView::ColumnOf(RecipientColumn column) const
{
    switch (column) {
    case RecipientColumn::Kind: return g_recipColKind;
    case RecipientColumn::Mark: return g_recipColMark;
    case RecipientColumn::Name: return g_recipColName;
    case RecipientColumn::Name2: return g_recipColName2;
    case RecipientColumn::Address: return g_recipColAddress;
    case RecipientColumn::ToName: return g_recipColToName;
    case RecipientColumn::Created: return g_recipColCreated;
    case RecipientColumn::Server: return g_recipColServer;
    case RecipientColumn::Count: return g_recipColCount;
    case RecipientColumn::FileName: return m_fileColumn;
    }
    return -1;
}

std::string RecipientListView::Folder() const
{
    return m_window.State().m_paths.m_groupFolder;
}

int RecipientListView::RowCount() const
{
    return m_list.List().GetItemCount();
}

std::string RecipientListView::Cell(int row, RecipientColumn column) const
{
    const int c = ColumnOf(column);
    return c < 0 ? std::string() : std::string(m_list.List().GetItemText(row, c));
}

// Writes a cell and, for the file-name column, keeps the name index in step. File names should be
// changed through here, because FindFileRow takes a name the index lacks as absent while the row
// counts agree.
void RecipientListView::SetCell(int row, RecipientColumn column, std::string_view text)
{
    const int c = ColumnOf(column);
    if (c < 0)
        return;
    // Patching pays only while the index covers the current number of rows; otherwise the next
    // FindFileRow rebuilds it anyway.
    if (column == RecipientColumn::FileName && m_indexedRows == RowCount()) {
        const auto old = m_fileRows.find(CopyLowercaseAscii(m_list.List().GetItemText(row, c)));
        // With duplicate names the entry may belong to another row, and that one must stay.
        if (old != m_fileRows.end() && old->second == row)
            m_fileRows.erase(old);
        // emplace leaves an existing key alone, so of two rows with the same name the one entered
        // first stays the one found.
        m_fileRows.emplace(CopyLowercaseAscii(text), row);
    }
    // In bulk mode just the data changes and the view is not told; whoever set bulk mode calls
    // RefreshFromList at the end.
    if (m_bulk)
        m_list.List().SetItemText(row, c, text);
    else
        m_list.SetItemText(row, c, text);
}

void RecipientListView::SetImage(int row, int image)
{
    m_list.List().SetImage(row, image);
    if (!m_bulk)
        m_list.TableModel().RowChanged(row);
}

int RecipientListView::InsertRecipientRow()
{
    // Compared before the append, which changes the row count. With 5 rows indexed out of 5, the
    // index moves on to 6 and the new row gets its entry when SetCell writes its file name. With 4
    // indexed out of 5 it stays out of step, and the next lookup rebuilds it.
    const bool inStep = m_indexedRows == RowCount();
    const int row = m_bulk ? m_list.List().AppendRow({}, kImageNewRecipientRow)
                           : m_list.AppendRow({}, kImageNewRecipientRow);
    if (inStep)
        m_indexedRows = RowCount();
    return row;
}

void RecipientListView::DeleteAllRows()
{
    if (m_bulk)
        m_list.List().DeleteAllItems();
    else
        m_list.DeleteAllItems();
    // An empty index with a count of 0 is in step with an empty list, so rows added afterwards are
    // indexed one by one without a rebuild.
    m_fileRows.clear();
    m_indexedRows = 0;
}

// Ignored in bulk mode, since the view has not yet been told of the rows being added.
void RecipientListView::SelectOnly(int row)
{
    if (!m_bulk)
        m_list.SelectOnly(row);
}

// Finds the recipient list's row in the folder tree by its id and writes the count there. The row
// number is also used as the top-level item index, so the two numberings have to agree.
void RecipientListView::SetTreeCount(int count)
{
    CTreeListCtrl* tree = m_window.Lists().FolderTree();
    if (!tree)
        return;
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == kMailRecipientListId)
            if (QTreeWidgetItem* item = tree->topLevelItem(row))
                item->setText(kTreeColCount, QString::number(count));
}

// Maps lower-cased file names to row numbers. The first of several equal names wins, as in
// SetCell, and the row count is noted so that later additions or removals can be noticed.
void RecipientListView::RebuildIndex() const
{
    m_fileRows.clear();
    const int rows = RowCount();
    m_fileRows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        m_fileRows.emplace(CopyLowercaseAscii(m_list.List().GetItemText(r, m_fileColumn)), r);
    m_indexedRows = rows;
}

// Answers with the row number plus one, so that 0 can mean "not found"; callers subtract one
// before using it as a row.
int RecipientListView::FindFileRow(std::string_view fileName) const
{
    if (m_fileColumn < 0)
        return 0;
    // The first pass trusts the index if the row counts agree, the second always rebuilds it.
    // After a sort, for example, the count is unchanged but the entry may point to row 3 while the
    // file is now in row 7: the text check fails, the rebuild finds row 7 and the answer is 8.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_indexedRows != RowCount() || attempt == 1)
            RebuildIndex();
        const auto it = m_fileRows.find(CopyLowercaseAscii(fileName));
        if (it == m_fileRows.end())
            return 0;
        // The entry is checked against the cell itself, because sorting moves rows without
        // changing their number.
        if (it->second < RowCount() &&
            CompareTextNoCase(m_list.List().GetItemText(it->second, m_fileColumn), fileName) == 0)
            return it->second + 1;
    }
    // Rows changed behind the index in a way it cannot tell: ask every row.
    return IRecipientList::FindFileRow(fileName);
}

// ---- MainWindowAddressBook --------------------------------------------------------------------

MainWindowAddressBook::MainWindowAddressBook(CMain& window) : QObject(&window), m_window(window) {}

MainWindowAddressBook::~MainWindowAddressBook() = default;

// Needs the window's controls, hooks and router to be in place. If the recipient control is not a
// CColorList, m_recipients stays null and the methods that work on it return early with an empty
// result.
void MainWindowAddressBook::Attach()
{
    if (auto* list = qobject_cast<CColorList*>(m_window.GetControl(kMailRecipientListId)))
        m_recipients = std::make_unique<RecipientListView>(m_window, *list);
    // The file behind a recipient row is its file name in the recipient folder.
    MainHooks& hooks = m_window.State().m_hooks;
    // The handler set before is captured and still answers for the other lists, so this step
    // extends the hook instead of replacing it.
    hooks.getListItemText = [this, previous = hooks.getListItemText](int listId, int row) {
        if (listId != kMailRecipientListId)
            return previous ? previous(listId, row) : std::string();
        // A row number that has gone stale gives an empty path, not a path to the bare folder.
        if (!m_recipients || row < 0 || row >= m_recipients->RowCount())
            return std::string();
        return JoinPath(RecipientFolder(), m_recipients->Cell(row, RecipientColumn::FileName));
    };
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdShowTrash, [this](int) { OnShowTrash(); });
    // Nothing in the window issues this command; it is kept for an entry point to come.
    router.SetCommandHandler(kCmdImportWindowsContacts, [this](int) { OnImportWindowsContacts(); });
}

std::string MainWindowAddressBook::RecipientFolder() const
{
    return m_window.State().m_paths.m_groupFolder;
}

// The ident of the first server entry, handed to the vCard and group-list readers and to new
// contact records. The entry at index 0 is read without a check, so it has to exist.
std::string MainWindowAddressBook::FirstServerIdent() const
{
    return m_window.State().m_servers[0].m_srvIdent;
}

std::vector<std::string> MainWindowAddressBook::ServerIdents() const
{
    std::vector<std::string> idents;
    for (const CServerEntry& server : m_window.State().m_servers)
        if (!server.m_srvIdent.empty())
            idents.push_back(server.m_srvIdent);
    return idents;
}

// The brl:: prefix picks the free function; the bare name would find this method itself.
int MainWindowAddressBook::ShowContactInRecipientList(const CContactRecord& record)
{
    return m_recipients ? brl::ShowContactInRecipientList(*m_recipients, record) : 0;
}

int MainWindowAddressBook::FindRecipientRowByFileName(const CContactRecord& record) const
{
    return m_recipients ? brl::FindRecipientRowByFileName(*m_recipients, record.m_path) : 0;
}

// Asks a running load to stop by moving the list's state from running to stop-requested in one
// atomic step. In any other state nothing changes, so a late request cannot disturb an idle list.
void MainWindowAddressBook::RequestStop()
{
    if (!m_recipients)
        return;
    int running = kLoadRunning;
    m_recipients->List().List().LoadState.compare_exchange_strong(running, kLoadStopRequested);
}

// Fills the list from the vCard files on the UI thread. The rows are written in bulk mode and
// shown in one go by the refresh at the end, while the progress bar takes the place of the status
// control.
int MainWindowAddressBook::LoadRecipientList()
{
    if (!m_recipients)
        return 0;
    RecipientListView& view = *m_recipients;
    CColorList& list = view.List();
    AddressListModel& model = list.List();
    auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(1015));
    QWidget* status = m_window.GetControl(1011);
    if (bar) {
        bar->SetPos(0);
        bar->show();
    }
    if (status)
        status->hide();

    RecipientLoadControl control;
    // The row count from before the load is the only estimate available of how many entries are
    // coming.
    control.expectedCount = model.GetItemCount();
    control.stopState = &model.LoadState;
    control.firstServer = FirstServerIdent();
    QElapsedTimer sincePaint;
    sincePaint.start();
    control.progress = [bar, &sincePaint](int percent) {
        // Events are handled at most about every 50 ms: with progress calls 10 ms apart, that is
        // roughly every fifth call. Other handlers can therefore run in the middle of a load and
        // meet a partly filled list.
        if (bar)
            bar->SetPos(percent);
        // The walk runs on the UI thread: the window keeps painting and a stop can arrive.
        if (sincePaint.elapsed() >= 50) {
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
    };
    // The rows arrive in load order, so the list no longer counts as sorted. ReloadRecipientList
    // has to remember the column before it calls this method.
    model.SortColumn = -1;
    // Has to be set before the walk starts, because RequestStop acts only on a running load.
    model.LoadState.store(kLoadRunning);
    view.SetBulk(true);
    const int rows = LoadRecipientVcards(view, control);
    // Bulk mode ends and the state returns to idle before the refresh, so the view is brought up
    // to date with a list that is no longer loading.
    view.SetBulk(false);
    model.LoadState.store(kLoadIdle);
    list.RefreshFromList();

    if (bar) {
        bar->SetPos(100);
        bar->hide();
    }
    if (auto* text = m_window.GetControl(1009))
        text->setProperty("text", QString());
    if (status)
        status->show();
    return rows;
}

// Loads the group lists in bulk mode like the vCards, but passes neither a progress callback nor a
// stop state, so RequestStop has no effect on this part.
int MainWindowAddressBook::LoadGroupListRows()
{
    if (!m_recipients)
        return 0;
    RecipientLoadControl control;
    control.firstServer = FirstServerIdent();
    m_recipients->SetBulk(true);
    const int rows = LoadRecipientGroupLists(*m_recipients, control);
    m_recipients->SetBulk(false);
    m_recipients->List().RefreshFromList();
    return rows;
}

// Loads the vCards first and the group lists second, then restores the sort order, so that both
// kinds of rows are sorted together.
int MainWindowAddressBook::ReloadRecipientList()
{
    if (!m_recipients)
        return 0;
    CColorList& list = m_recipients->List();
    const int column = list.List().SortColumn;
    const bool ascending = list.List().SortAscending != 0;
    int rows = LoadRecipientList();
    rows += LoadGroupListRows();
    // Column -1 means the list was not sorted, and the rows then stay in load order. The upper
    // bound guards against a remembered column that no longer exists.
    if (column >= 0 && column < list.List().ColumnCount())
        list.SortList(column, ascending);
    return rows;
}

int MainWindowAddressBook::InsertRecipientRow()
{
    return m_recipients ? m_recipients->InsertRecipientRow() : -1;
}

// Looks at the first selected row only. In view mode 5 the file on disk decides, in view mode 1
// the flags of the trash row; other modes answer false.
bool MainWindowAddressBook::IsSelectedItemGroupList() const
{
    const MainState& state = m_window.State();
    if (state.m_viewMode == 5) {
        if (!m_recipients)
            return false;
        const int row = m_recipients->List().List().FirstSelectedRow();
        return row >= 0 && IsExistingTxtFile(JoinPath(RecipientFolder(), m_recipients->Cell(row, RecipientColumn::FileName)));
    }
    if (state.m_viewMode == 1) {
        MainWindowMailLists* mail = m_window.MailLists();
        CColorList* trash = mail ? mail->MailList(kMailTrashListId) : nullptr;
        // Without the mail lists trash is null as well, so row stays -1 and the next line stops
        // before it uses mail.
        const int row = trash ? trash->List().FirstSelectedRow() : -1;
        // 0x100000 is the same bit that MarkSelectedEntries passes for a group list.
        return row >= 0 && (mail->GetItemFlags(kMailTrashListId, row) & 0x100000);
    }
    return false;
}

bool MainWindowAddressBook::RecipientListHasGroupList() const
{
    if (!m_recipients)
        return false;
    const std::string folder = RecipientFolder();
    for (int row = 0, n = m_recipients->RowCount(); row < n; ++row)
        if (IsExistingTxtFile(JoinPath(folder, m_recipients->Cell(row, RecipientColumn::FileName))))
            return true;
    return false;
}

// Counts n from 0 over the selected rows that are not group lists. With a vCard in row 2, a group
// list in row 4 and a vCard in row 7 selected, n = 0 gives row 2 and n = 1 gives row 7. The
// contents come from the file, not from the cells.
std::string MainWindowAddressBook::GetSelectedContactLine(int n) const
{
    if (!m_recipients || n < 0)
        return {};
    const AddressListModel& model = m_recipients->List().List();
    const std::string folder = RecipientFolder();
    for (int row = 0, rows = model.GetItemCount(); row < rows; ++row) {
        if (!model.IsSelected(row))
            continue;
        const std::string path = JoinPath(folder, m_recipients->Cell(row, RecipientColumn::FileName));
        if (IsExistingTxtFile(path))
            continue;
        // For n = 1 the first match sees 1 and is skipped, the second sees 0 and is used.
        if (n-- > 0)
            continue;
        CContactRecord record;
        record.m_path = path;
        if (!FileExists(path) || !ReadVcardFile(record, FirstServerIdent()))
            return {};
        // SelectedMemberLines takes this line apart again, so the two tabs, the field order and
        // the two closing characters have to match there.
        return Format("%s%c%s%c%s\r\n", GetMarkSymbol(record.m_mark).c_str(), '\t', record.m_mailAddress.c_str(), '\t',
                      record.m_recipientName.c_str());
    }
    return {};
}

// Lets `change` turn the current mark of each selected row into a new one and returns how many
// rows were changed. The current mark is read back from the symbol in the cell.
int MainWindowAddressBook::MarkSelectedEntries(const std::function<int(int mark)>& change)
{
    if (!m_recipients)
        return 0;
    const AddressListModel& model = m_recipients->List().List();
    const std::string folder = RecipientFolder();
    int changed = 0;
    for (int row = 0, rows = model.GetItemCount(); row < rows; ++row) {
        if (!model.IsSelected(row))
            continue;
        const std::string path = JoinPath(folder, m_recipients->Cell(row, RecipientColumn::FileName));
        const int mark = change(MarkFromSymbol(m_recipients->Cell(row, RecipientColumn::Mark)));
        // The file is written first and the cell follows only on success, so a failed write leaves
        // the row showing its old mark.
        if (!WriteEntryMark(path, IsExistingTxtFile(path) ? 0x100000 : 0x200000, mark))
            continue;
        m_recipients->SetCell(row, RecipientColumn::Mark, mark > 0 ? GetMarkSymbol(mark) : std::string());
        ++changed;
    }
    return changed;
}

// Asks for the lines n = 0, 1, 2 and so on until an empty one comes back. Each call walks the list
// again from the top.
std::vector<GroupMember> MainWindowAddressBook::SelectedMemberLines() const
{
    std::vector<GroupMember> members;
    for (int n = 0;; ++n) {
        const std::string line = GetSelectedContactLine(n);
        if (line.empty())
            break;
        GroupMember member;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        member.mark = line.substr(0, tab1);
        member.address = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // Drops the closing "\r\n". For "A\tx@y\tBo\r\n" the size is 10 and the tabs are at 1 and
        // 5, so the name starts at 6 and is 10 - 2 - 5 - 1 = 2 characters long.
        member.name = line.substr(tab2 + 1, line.size() - 2 - tab2 - 1);
        members.push_back(std::move(member));
    }
    return members;
}

void MainWindowAddressBook::OnAddRecipient()
{
    CMeiboAdd dialog(&m_window);
    dialog.Mode = CMeiboAdd::kAddEntry;
    dialog.servers = ServerIdents();
    dialog.firstServer = FirstServerIdent();
    dialog.recipients = m_recipients.get();
    // One refresh serves both the entries reported through onAdded while the dialog is open and
    // its acceptance at the end.
    auto refresh = [this] {
        if (MainWindowMailLists* mail = m_window.MailLists())
            mail->UpdateFolderStatus();
    };
    dialog.onAdded = refresh;
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

// First gathers the addresses from the files behind the selected rows, then writes a vCard for
// each one the recipient list does not show yet.
int MainWindowAddressBook::ExtractAddressesToList()
{
    const int listId = CurrentListIdOf(m_window.State());
    std::vector<std::string> found;
    if (auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(listId)); view && view->selectionModel()) {
        std::vector<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows.push_back(index.row());
        // A selection is not reported in row order; sorting makes the addresses come out in the
        // order of the list.
        std::sort(rows.begin(), rows.end());
        // A vCard or Contacts file with several addresses shows one row for each.
        std::unordered_set<std::string> read;
        for (int row : rows) {
            std::string file = m_window.Lists().ItemFile(listId, row);
            // Rows of a folder-based address list keep their file's path themselves.
            if (file.empty() && CListSlotTable::IsSlotId(listId))
                if (auto* list = qobject_cast<CColorList*>(m_window.GetControl(listId)))
                    file = std::string(list->List().GetItemText(row, kFolderListPathColumn));
            // insert reports false for a path already in the set, so a file behind several
            // selected rows is read once.
            if (file.empty() || !read.insert(file).second)
                continue;
            std::string text;
            if (!ReadWholeFile(file, text))
                continue;
            const AddressFileKind kind = AddressFileKindOf(file);
            // The search needs plain text, so a scrambled mail file is converted in memory first;
            // the file itself is not touched.
            if (kind == AddressFileKind::Mail && IsScrambledMailFile(file))
                ScrambleText(text);
            MergeAddresses(found, FindAddressesInText(text, kind));
        }
    }
    if (found.empty()) {
        ShowMessage("メールアドレスは検出されませんでした。"_sj, MB_ICONINFORMATION);
        return 0;
    }
    if (!m_recipients)
        return 0;
    // Addresses the list shows already are not entered twice.
    std::vector<std::string> shown;
    for (int row = 0; row < m_recipients->RowCount(); ++row)
        shown.push_back(m_recipients->Cell(row, RecipientColumn::Address));
    // Marks where the new addresses begin. With 40 shown and 3 found, one of them known, the
    // merged list has 42 entries and the loop below writes numbers 40 and 41. This relies on
    // MergeAddresses adding at the end.
    const std::size_t before = shown.size();
    MergeAddresses(shown, found);
    const std::string folder = RecipientFolder();
    // The folder is created only when there is something to write into it.
    if (shown.size() > before && !IsDirectory(folder))
        CreateDirectories(folder);
    int added = 0;
    for (std::size_t i = before; i < shown.size(); ++i) {
        CContactRecord record;
        InitContactRecord(record, FirstServerIdent());
        record.m_flags = kContactNew;
        record.m_mailAddress = shown[i];
        added += WriteVcardFile(record, folder, m_recipients.get());
    }
    if (MainWindowMailLists* mail = m_window.MailLists())
        mail->UpdateFolderStatus();
    return added;
}

// ---- the Contacts folder ----------------------------------------------------------------------

std::string MainWindowAddressBook::ContactsFolder() const
{
    // A folder set beforehand takes precedence over the one worked out below.
    if (!m_contactsFolder.empty())
        return m_contactsFolder;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return {};
    // Takes the folder beside the desktop: "C:/Users/me/Desktop" leads to "C:/Users/me/Contacts".
    QDir parent(desktop);
    parent.cdUp();
    return JoinPath(FromQString(parent.absolutePath()), "Contacts");
}

// Gathers the addresses of the .contact files into one group list. The member lines are built up
// in memory and written in a single step at the end, so stopping midway leaves an existing list's
// contents as they were.
void MainWindowAddressBook::OnImportWindowsContacts()
{
    const std::string contacts = ContactsFolder();
    std::vector<std::string> names;
    if (contacts.empty() || !ListDirectory(contacts, names, ListFilter::FilesOnly, "*.contact") || names.empty()) {
        ShowMessage("アドレス帳のアイテムが見つかりませんでした"_sj, MB_ICONINFORMATION);
        return;
    }
    if (ShowMessage(Format("%d 件のアイテムが見つかりました。インポートしますか?"_sj, static_cast<int>(names.size())),
                    MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;

    const std::string path = JoinPath(RecipientFolder(), std::string(kContactsGroupTitle) + ".txt");
    // Starting values for a new list; when an existing list is overwritten, its use count, mark
    // and server replace them.
    CContactRecord header;
    header.m_path = path;
    header.m_memberCount = 0;
    header.m_useCount = 0;
    header.m_mark = -1;
    header.m_server = m_window.State().m_servers[0].m_svrSmtpName;
    bool prepared = false, stopped = false, existed = false;
    std::string members;
    int memberCount = 0;
    for (const std::string& name : names) {
        std::string text;
        if (!ReadWholeFile(JoinPath(contacts, name), text))
            continue;
        // A contact file can hold several addresses. Each becomes a member line of its own, all
        // with the same name, until an empty answer ends the file.
        for (int n = 0;; ++n) {
            const std::string address = GetContactXmlAddress(text, n);
            if (address.empty())
                break;
            // The target file is dealt with once, at the first address found, so contact files
            // without any address never lead to the overwrite question.
            if (!prepared) {
                prepared = true;
                // A hidden file counts as lying in the trash. `existed` stays false here, so the
                // list gets a new row below rather than a search for an old one.
                if (PathExists(path) && IsHidden(path)) {
                    // The group list lay in the trash: it comes back without a question.
                    if (!SetHidden(path, false)) {
                        stopped = true;
                        // Leaves only the loop over the addresses; `stopped` then ends the loop
                        // over the files.
                        break;
                    }
                    // The trash rows are walked from the last to the first, because deleting row 4
                    // moves row 5 into its place and a forward walk would skip it.
                    if (MainWindowMailLists* mail = m_window.MailLists())
                        if (CColorList* trash = mail->MailList(kMailTrashListId))
                            for (int r = trash->List().GetItemCount() - 1; r >= 0; --r)
                                if (mail->GetListItemText(kMailTrashListId, r) == path)
                                    trash->DeleteItem(r);
                } else if (PathExists(path)) {
                    if (ShowMessage("既にインポート済みですが上書きしますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
                        stopped = true;
                        break;
                    }
                    existed = true;
                    // Only the header values of the old list are carried over; its members are
                    // replaced, not merged.
                    CContactRecord old;
                    old.m_path = path;
                    if (ReadGroupListHeader(old, FirstServerIdent())) {
                        header.m_useCount = old.m_useCount;
                        header.m_mark = old.m_mark;
                        header.m_server = old.m_server;
                    }
                }
            }
            // The member is named after its file, so "Sales.contact" becomes "Sales"; the mark is
            // left empty.
            members += FormatGroupMemberLine("", address, FileTitle(name));
            ++memberCount;
        }
        if (stopped)
            break;
    }
    // The header counts the member lines written, which the readers count anyway.
    if (stopped || !prepared) {
        ShowMessage("インポートできる項目はありません。"_sj, MB_ICONINFORMATION);
        return;
    }
    if (!WriteFileAtomic(path, FormatGroupListHeader(memberCount, header.m_useCount, header.m_mark, header.m_server) +
                                   members)) {
        ShowMessage(SaveFailureText("グループリストを保存できません。"_sj, path, errno), MB_ICONWARNING);
        return;
    }
    // The file just written is read back, so the row and the member count in the closing message
    // show what the reader finds in it.
    CContactRecord record;
    record.m_path = path;
    std::vector<GroupMember> read;
    ReadGroupListFile(record, &read, FirstServerIdent());
    if (m_recipients) {
        // The search answers with the row plus one. An overwritten list that has no row, giving 0,
        // gets a new one just like a fresh import.
        const int found = existed ? brl::FindRecipientRowByFileName(*m_recipients, path) : 0;
        const int row = found > 0 ? found - 1 : m_recipients->InsertRecipientRow();
        FillGroupListRow(*m_recipients, row, record);
        m_recipients->List().SelectOnly(row);
        m_recipients->List().viewport()->update();
    }
    ShowMessage(Format("%s\nという名前のグループリストに\n%d件のメールアドレスをインポートしました。\n\n宛先リストで参照できます。"_sj,
                       kContactsGroupTitle, record.m_memberCount),
                MB_ICONINFORMATION);
}

// ---- the trash bin ------------------------------------------------------------------------

void MainWindowAddressBook::OnShowTrash()
{
    CProject* project = m_window.Lists().CurrentProjectLive();
    AddressListModel* list = m_window.Lists().CurrentAddressList();
    if (!project || !list)
        return;
    // A list on an FTP server has no bin.
    if (MatchPrefixNoCase(project->m_file, "ftp://") == 6)
        return;
    // The dialog is given its folder and callback first, then filled by OnInitDialog, and only
    // then run, either by m_runTrash when one is set or by exec.
    CLTDust dialog(&m_window);
    // A CSV list keeps no item files: its bin is empty.
    if (IsDirectory(project->m_file))
        dialog.folder = project->m_file;
    dialog.openItem = [this](const std::string& path) { OpenTrashItem(path); };
    dialog.OnInitDialog();
    if (m_runTrash)
        m_runTrash(dialog);
    else
        dialog.exec();
    // Restored items belong to the list again, so it is loaded anew; without a restore the list on
    // screen is still right.
    if (dialog.restored)
        if (MainWindowListEdit* edit = m_window.Lists().ListEdit())
            edit->OnReloadList();
    // Taken after the dialog has closed, so that the button shows the bin as the user left it.
    list->TrashCount = dialog.RowCount();
    UpdateTrashButton(list->TrashCount);
}

// The state is kept in m_trashFull even when the button does not exist.
void MainWindowAddressBook::UpdateTrashButton(int count)
{
    m_trashFull = count != 0;
    if (auto* button = qobject_cast<CButtonST*>(m_window.GetControl(kTrashButtonId))) {
        button->SetIconResourceSized(m_trashFull ? kTrashFullIcon : kTrashEmptyIcon, 16);
        button->update();
    }
}

// Shows a deleted mail in a window of its own that does not block the main one. The reserved
// folder has to live as long as that window, and is removed at once when no page could be made.
void MainWindowAddressBook::OpenTrashItem(const std::string& path)
{
    // The mail's files (its links, its pictures) are the viewer's own and go with it.
    const std::string folder = ReserveViewFolder();
    const std::string page = GetStoredMailText(path, kParseHtml, folder);
    if (page.empty()) {
        RemoveViewPath(folder);
        return;
    }
    auto* viewer = new QDialog(&m_window);
    // Closing must really delete the viewer, because its destruction is what removes the folder.
    // The lambda holds its own copy of the path, as this method has long returned by then.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    connect(viewer, &QObject::destroyed, [folder] { RemoveViewPath(folder); });
    viewer->setWindowTitle(ToQString(BaseName(path)));
    auto* layout = new QVBoxLayout(viewer);
    auto* browser = new MailWebView(viewer);
    layout->addWidget(browser);
    browser->ShowPageFile(page);
    viewer->resize(720, 560);
    viewer->show();
}

} // namespace brl
