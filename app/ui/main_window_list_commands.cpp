/*
 * Runs the context menus, copy and paste, CSV export and not-send editing of the address lists,
 * the send box and the two not-send lists. Router commands and menu choices end in the same
 * methods, which work on the AddressListModel behind a list view. User edits of the send box and
 * the not-send lists change the model, refresh the view and then write the list's file. Copied
 * rows travel through two copy list files, kind 0 for rows as text and kind 1 for file paths;
 * paste tries them in that order. Not-send rows marked "CSV File" are kept out of saving, changing
 * and deleting.
 */
#include "app/ui/main_window_list_commands.h"

#include "addrlist/address_list_model.h"
#include "addrlist/contact_rows.h"
#include "addrlist/csv_format.h"
#include "addrlist/list_copy.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_files.h"
#include "addrlist/list_loader.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window_checks.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/view_modes.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "core/project_record.h"
#include "core/sjis.h"
#include "core/written_text.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace brl {

namespace {

constexpr int kListMenuIcons = 578;

// Case does not count and the extension comes without its dot, so CARD.VCF and card.vcf are both
// taken as cards.
bool SameExt(std::string_view a, std::string_view b)
{
    return CompareTextNoCase(a, b) == 0;
}

// An empty copy list file counts as nothing to paste, which lets PasteListItems go on to the other
// kind.
bool NonEmptyCopyList(int kind)
{
    return GetFileSize(GetCopyListPath(kind)) > 0;
}

bool IsCertificateFile(const std::string& path)
{
    return SameExt(GetExtensionFromPath(path), "cer");
}

bool IsCardFile(const std::string& path)
{
    const std::string ext = GetExtensionFromPath(path);
    return SameExt(ext, "vcf") || SameExt(ext, "contact");
}

// The control may be a combo box or a plain edit field. Any other control, or none, reads as empty
// text, so callers cannot tell it from a field left blank.
std::string ReadLineEdit(CMain& window, int id)
{
    if (auto* combo = qobject_cast<QComboBox*>(window.GetControl(id)))
        return FromQString(combo->currentText());
    if (auto* edit = qobject_cast<QLineEdit*>(window.GetControl(id)))
        return FromQString(edit->text());
    return {};
}

void WriteLineEdit(CMain& window, int id, const std::string& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(window.GetControl(id)))
        combo->setEditText(ToQString(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(window.GetControl(id)))
        edit->setText(ToQString(text));
}

// Without a button of this id the answer is false, the same as for one that is not checked.
bool IsChecked(CMain& window, int id)
{
    auto* box = qobject_cast<QAbstractButton*>(window.GetControl(id));
    return box && box->isChecked();
}

void SetChecked(CMain& window, int id, bool on)
{
    if (auto* box = qobject_cast<QAbstractButton*>(window.GetControl(id)))
        box->setChecked(on);
}

} // namespace

MainWindowListCommands::MainWindowListCommands(CMain& window) : m_window(window)
{
    RegisterCommands();
    AttachMenus();
}

CColorList* MainWindowListCommands::List(int id) const
{
    return m_window.Lists().ColorList(id);
}

// The handlers capture this object, so it has to live as long as the router can dispatch to them.
// The two export commands share one method: one takes the list being edited, the other the send
// box whatever is in front.
void MainWindowListCommands::RegisterCommands()
{
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdCopyListItems, [this](int) { OnCopyListItems(); });
    router.SetCommandHandler(kCmdPasteListItems, [this](int) { OnPasteListItems(); });
    router.SetCommandHandler(kCmdSelectAllListItems, [this](int) { OnSelectAllListItems(); });
    router.SetCommandHandler(kCmdCopyAddressToClipboard, [this](int) { OnCopyAddressesToClipboard(); });
    router.SetCommandHandler(kCmdExportListCsv, [this](int) { ExportListCsv(EditListId()); });
    router.SetCommandHandler(kCmdExportSendBoxCsv, [this](int) { ExportListCsv(kSendBoxListId); });
    router.SetCommandHandler(kCmdAddNotSendAddress, [this](int) { OnAddNotSendAddress(); });
    router.SetCommandHandler(kCmdAddNotSendDomain, [this](int) { OnAddNotSendDomain(); });
    router.SetCommandHandler(kCmdBrowseNotSendCsv, [this](int) { OnBrowseNotSendCsv(); });
    router.SetCommandHandler(kCmdReloadNotSendCsv, [this](int) { OnReloadNotSendCsv(); });
}

void MainWindowListCommands::AttachMenus()
{
    // On each list once it is made: the send box and the not-send list are made when first shown.
    auto attach = [this](int id, auto show) {
        // The menu method comes in as a member pointer, so one lambda serves the three lists that
        // have a menu of their own; a control that is not a CColorList is left alone.
        m_window.WhenControlMade(id, this, [this, show](QWidget* control) {
            auto* list = qobject_cast<CColorList*>(control);
            if (!list)
                return;
            list->setContextMenuPolicy(Qt::CustomContextMenu);
            // For a scroll area Qt gives the requested point in viewport coordinates, so the
            // viewport maps it to the screen; mapping from the list itself would shift the menu by
            // its header and frame.
            connect(list, &QWidget::customContextMenuRequested, this,
                    [this, list, show](const QPoint& at) { (this->*show)(list->viewport()->mapToGlobal(at)); });
        });
    };
    // The slot lists share one menu method, so each connection keeps the id of its list and passes
    // it on.
    m_window.Lists().ForEachSlotList(this, [this](int id, CColorList* list) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, id, list](const QPoint& at) {
            ShowAddressListContextMenu(id, list->viewport()->mapToGlobal(at));
        });
    });
    attach(kSendBoxListId, &MainWindowListCommands::ShowSendBoxMenu);
    attach(kNotSendListId, &MainWindowListCommands::ShowNotSendListMenu);
    attach(kNotSendDomainListId, &MainWindowListCommands::ShowNotSendDomainMenu);
}

int MainWindowListCommands::EditListId()
{
    MainState& state = m_window.State();
    int focusId = 0;
    // The focus can sit on a child of the list, such as its viewport, so the parents are climbed
    // until the list is met. With the focus elsewhere focusId stays 0 and the tab and send box
    // state decide.
    for (QWidget* w = QApplication::focusWidget(); w && !focusId; w = w->parentWidget())
        if (w == m_window.MadeControl(kNotSendDomainListId))
            focusId = kNotSendDomainListId;
    return CurrentEditListIdOf(state, m_window.Layout().MainTab(), m_window.Layout().SendBoxActive(), focusId);
}

// With TPM_RETURNCMD the choice comes back as the return value, and 0 means the menu was closed
// without one. The menu is destroyed before the caller acts on the choice, so a dialog or message
// opened by it does not find the menu still up.
int MainWindowListCommands::RunMenu(CNewMenu& menu, const QPoint& globalPos)
{
    menu.LoadToolBarIcons(kListMenuIcons);
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPos);
    menu.DestroyMenu();
    return command;
}

// ---- menus -----------------------------------------------------------------------------------

int MainWindowListCommands::ShowAddressListContextMenu(int listId, const QPoint& globalPos)
{
    CColorList* view = List(listId);
    CProject* project = m_window.Lists().CurrentProjectLive();
    if (!view || !project)
        return 0;
    AddressListModel& list = view->List();
    const int mainTab = m_window.Layout().MainTab();
    const int selected = m_window.Lists().SelectedCount(listId, 2);
    const int row = list.FirstSelectedRow();
    CNewMenu menu;
    menu.CreatePopupMenu();
    auto add = [&](int number, const char* text) { menu.AppendIconItem(MF_STRING, static_cast<unsigned>(number), text); };
    auto separator = [&] { menu.AppendIconItem(MF_SEPARATOR, 0, {}); };

    // The entries follow the kind of list. A remote project's rows can be copied but not edited
    // here; a CSV list edits rows in memory and can undo; in a folder list each row stands for a
    // file, so the folder must exist or no menu is shown.
    if (IsRemotePath(project->m_file)) {
        add(kMenuCopy, "コピーする(&C)"_sj);
    } else if (list.IsCsvList) {
        // With several rows selected, just the entries that make sense for all of them stay:
        // delete and copy. Undo, paste, change and add need one row or none.
        if (selected > 1) {
            add(kMenuDelete, "削除する(&D)"_sj);
            add(kMenuCopy, "コピーする(&C)"_sj);
        } else {
            if (!list.UndoList.empty())
                add(kMenuUndo, "元に戻す(&R)"_sj);
            if (CopyListsPresent())
                add(kMenuPaste, "貼り付ける(&P)"_sj);
            if (row >= 0) {
                if (mainTab == kTabAddressList)
                    add(kMenuModify, "変更する(&U)"_sj);
                add(kMenuDelete, "削除する(&D)"_sj);
            }
            if (mainTab == kTabAddressList)
                add(kMenuAdd, "追加する(&A)"_sj);
            if (row >= 0)
                add(kMenuCopy, "コピーする(&C)"_sj);
        }
    } else {
        if (!IsDirectory(project->m_file))
            return 0;
        if (selected > 1) {
            add(kMenuDelete, "削除する(&D)"_sj);
            add(kMenuCopy, "コピーする(&C)"_sj);
        } else {
            std::string file;
            int flags = 0;
            if (row >= 0) {
                // Column 6 of a folder list holds the path of the row's file; CopyAddressRows
                // relies on the same column.
                file = std::string(list.GetItemText(row, 6));
                flags = m_window.Lists().ItemFlags(listId, row);
                // Either bit of 0x01000100 is enough: flags of 0x100 give a nonzero result, so the
                // row cannot be changed, and the same test below offers the certificate entry
                // instead. A .cer file is treated alike whatever its flags.
                if (mainTab == kTabAddressList && !(flags & 0x01000100) && !IsCertificateFile(file))
                    add(kMenuModify, "変更する(&U)"_sj);
                add(kMenuDelete, "削除する(&D)"_sj);
                if (!IsCardFile(file) && !IsCertificateFile(file))
                    add(kMenuOpen, "表示する(&I)..."_sj);
                separator();
                add(kMenuCopy, "コピーする(&C)"_sj);
            }
            if (CopyListsPresent())
                add(kMenuPaste, "貼り付ける(&P)"_sj);
            if (mainTab == kTabAddressList)
                add(kMenuAdd, "追加する(&A)"_sj);
            // The row test comes first because file and flags keep their empty start values when
            // nothing is selected.
            if (row >= 0 && ((flags & 0x01000100) || IsCertificateFile(file))) {
                separator();
                add(kMenuCertificate, "証明書を表示する(&E)..."_sj);
            }
        }
    }
    // Added for every kind of list, but just when its command has a handler and there are rows to
    // check, so it needs no place in the table below.
    if (m_window.Router().HasCommandHandler(kCmdReportDomainValidity) && list.GetItemCount() > 0) {
        separator();
        add(kMenuCheckDomains, "ドメインを確認する(&M)"_sj);
    }
    // An entry whose command is not built is shown grey.
    CCommandRouter& router = m_window.Router();
    // Pairs each menu entry with the router command that carries it out. Copy and paste are not
    // here because this class does them itself. A new entry that goes through the router belongs
    // both here and in the switch below.
    const std::pair<int, int> commands[] = {{kMenuUndo, kCmdUndoItem},     {kMenuModify, kCmdModifyItem},
                                            {kMenuDelete, kCmdDeleteItem}, {kMenuAdd, kCmdAddItem},
                                            {kMenuOpen, kCmdOpenListItem}, {kMenuCertificate, 7025}};
    for (const auto& [number, command] : commands)
        if (!router.HasCommandHandler(command))
            menu.EnableMenuItem(static_cast<unsigned>(number), false);

    const int choice = RunMenu(menu, globalPos);
    switch (choice) {
    case kMenuUndo: router.DispatchCommand(kCmdUndoItem); break;
    case kMenuModify: router.DispatchCommand(kCmdModifyItem); break;
    case kMenuDelete: router.DispatchCommand(kCmdDeleteItem); break;
    case kMenuAdd: router.DispatchCommand(kCmdAddItem); break;
    case kMenuOpen: router.DispatchCommand(kCmdOpenListItem); break;
    case kMenuCopy: CopyAddressRows(); break;
    case kMenuPaste: PasteListItems(listId); break;
    case kMenuCertificate: router.DispatchCommand(7025); break;
    case kMenuCheckDomains: router.DispatchCommand(kCmdReportDomainValidity); break;
    default: break;
    }
    return choice;
}

int MainWindowListCommands::ShowSendBoxMenu(const QPoint& globalPos)
{
    CColorList* view = List(kSendBoxListId);
    // Any send state but idle keeps the menu closed, so rows cannot be deleted from or pasted into
    // the box through it while a send is under way.
    if (!view || m_window.State().m_sendState.load() != kSendIdle)
        return 0;
    AddressListModel& box = view->List();
    CNewMenu menu;
    menu.CreatePopupMenu();
    if (box.FirstSelectedRow() >= 0) {
        menu.AppendIconItem(MF_STRING, kMenuDelete, "削除する(&D)"_sj);
        menu.AppendIconItem(MF_STRING, kMenuCopy, "コピーする(&C)"_sj);
    }
    if (CopyListsPresent())
        menu.AppendIconItem(MF_STRING, kMenuPaste, "貼り付ける(&P)"_sj);
    const int choice = RunMenu(menu, globalPos);
    if (choice == kMenuDelete) {
        std::vector<bool> remove(static_cast<std::size_t>(box.GetItemCount()));
        bool any = false;
        // Each selected row is flagged and any becomes true in the same step. All flags are set
        // before RemoveRows runs, because deleting row by row would shift the numbers of the rows
        // still to come.
        for (int r = 0; r < box.GetItemCount(); ++r)
            any |= (remove[static_cast<std::size_t>(r)] = box.IsSelected(r));
        if (any) {
            box.RemoveRows(remove);
            view->RefreshFromList();
            SaveSendBox();
            m_window.Views().ShowSendListCounts();
        }
    } else if (choice == kMenuCopy) {
        WriteCopyList(0, FormatSelectedCopyRows(box, ListCopyKind::kSendBox));
    } else if (choice == kMenuPaste) {
        PasteListItems(kSendBoxListId);
    }
    return choice;
}

int MainWindowListCommands::ShowNotSendListMenu(const QPoint& globalPos)
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return 0;
    AddressListModel& list = view->List();
    const int selected = m_window.Lists().SelectedCount(kNotSendListId, 2);
    CNewMenu menu;
    menu.CreatePopupMenu();
    if (selected > 1) {
        // This entry is offered even if some selected rows come from the CSV; OnNotSendListCommand
        // passes over those when it deletes.
        menu.AppendIconItem(MF_STRING, kMenuDelete, "項目を削除する..."_sj);
    } else {
        const int row = list.FirstSelectedRow();
        // A row of the not-send CSV can be neither changed nor deleted here, since its source is
        // the CSV file and not the saved list. Adding and pasting stay possible.
        if (row >= 0 && list.GetItemText(row, 2) != "CSV File") {
            menu.AppendIconItem(MF_STRING, kMenuModify, "項目を変更する..."_sj);
            menu.AppendIconItem(MF_STRING, kMenuDelete, "項目を削除する"_sj);
        }
        menu.AppendIconItem(MF_STRING, kMenuAdd, "項目を追加する..."_sj);
        if (CopyListsPresent()) {
            menu.AppendIconItem(MF_SEPARATOR, 0, {});
            menu.AppendIconItem(MF_STRING, kMenuPaste, "項目を貼り付ける"_sj);
        }
    }
    const int choice = RunMenu(menu, globalPos);
    if (choice != 0)
        OnNotSendListCommand(choice);
    return choice;
}

int MainWindowListCommands::ShowNotSendDomainMenu(const QPoint& globalPos)
{
    CColorList* view = List(kNotSendDomainListId);
    if (!view)
        return 0;
    const int selected = m_window.Lists().SelectedCount(kNotSendDomainListId, 2);
    CNewMenu menu;
    menu.CreatePopupMenu();
    if (selected > 1) {
        menu.AppendIconItem(MF_STRING, kMenuDelete, "項目を削除する..."_sj);
    } else {
        // Domains offer no change or paste entry; OnNotSendDomainCommand knows add and delete
        // alone.
        if (selected == 1)
            menu.AppendIconItem(MF_STRING, kMenuDelete, "項目を削除する"_sj);
        menu.AppendIconItem(MF_STRING, kMenuAdd, "項目を追加する..."_sj);
    }
    const int choice = RunMenu(menu, globalPos);
    if (choice != 0)
        OnNotSendDomainCommand(choice);
    return choice;
}

// ---- selection -------------------------------------------------------------------------------

int MainWindowListCommands::GetListWithSelection()
{
    const int id = EditListId();
    const int mainTab = m_window.Layout().MainTab();
    if (id == 9104 || (m_window.State().m_viewMode == 10 && (mainTab == 1 || mainTab == 3)))
        return 0;
    // The id comes back when exactly one row is selected; no selection or several rows give 0,
    // which OnCopyAddressesToClipboard takes as nothing to do.
    return m_window.Lists().SelectedCount(id, 2) == 1 ? id : 0;
}

void MainWindowListCommands::OnSelectAllListItems()
{
    CColorList* view = List(EditListId());
    if (!view)
        return;
    view->selectAll();
    // Selecting changes no data, but the counts and the buttons follow the selection and have to
    // be brought up to date.
    m_window.Views().ShowSendListCounts();
    m_window.Views().UpdateCommandButtons();
}

// ---- copy and paste --------------------------------------------------------------------------

void MainWindowListCommands::OnCopyListItems()
{
    const int id = EditListId();
    // The address lists, the not-send list and the send box write the copy list files from here.
    // Any other list is passed on to another command, and nothing happens when that has no
    // handler.
    if (id == kNotSendListId)
        CopyNotSendRows();
    else if (CListSlotTable::IsSlotId(id))
        CopyAddressRows();
    else if (id == kSendBoxListId && List(id))
        WriteCopyList(0, FormatSelectedCopyRows(List(id)->List(), ListCopyKind::kSendBox));
    else if (m_window.Router().HasCommandHandler(kCmdCopyRowsForPaste))
        m_window.Router().DispatchCommand(kCmdCopyRowsForPaste);
}

void MainWindowListCommands::OnPasteListItems()
{
    const int id = EditListId();
    // The same split as for copying: these three kinds of list paste here, the rest goes to
    // command 1820 when it has a handler.
    if (CListSlotTable::IsSlotId(id) || id == kNotSendListId || id == kSendBoxListId)
        PasteListItems(id);
    else if (m_window.Router().HasCommandHandler(1820))
        m_window.Router().DispatchCommand(1820);
}

void MainWindowListCommands::CopyAddressRows()
{
    CColorList* view = m_window.Lists().CurrentSlotList();
    if (!view)
        return;
    const AddressListModel& list = view->List();
    if (list.IsCsvList) {
        WriteCopyList(0, FormatSelectedCopyRows(list, ListCopyKind::kCsvList));
        return;
    }
    // A folder list: rows of a file that holds only them copy the file; rows of a vCard or
    // contact file shared with other rows copy as text.
    std::map<std::string, int> rowsOfFile;
    // All rows are counted, not just the selected ones, because copying a file whole would also
    // carry along contacts the user did not select. If team.vcf has three rows, its count is 3 and
    // a selected one goes out as text; a card with a single row goes out as a path.
    for (int r = 0; r < list.GetItemCount(); ++r)
        ++rowsOfFile[std::string(list.GetItemText(r, 6))];
    std::string files, text;
    bool fileRows = false, textRows = false;
    std::set<std::string> listed;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (!list.IsSelected(r))
            continue;
        const std::string file(list.GetItemText(r, 6));
        // Sharing matters for card files alone; another file is copied by path however many rows
        // name it.
        if (IsCardFile(file) && rowsOfFile[file] > 1) {
            textRows = true;
            text += FormatCopyRow(list, r, ListCopyKind::kFolderList);
        } else {
            fileRows = true;
            // The set lets a path into the copy list once, even if several selected rows share the
            // file.
            if (listed.insert(file).second)
                files += file + "\r\n";
        }
    }
    // A copy is either text or files, since paste uses one kind and would drop the other. A mixed
    // selection is refused before anything is written, so the previous copy list stays as it was.
    if (fileRows && textRows) {
        ShowMessage("この操作はできません(コピー元アイテム種別が複合)"_sj, MB_ICONWARNING);
        return;
    }
    // With no row selected neither flag is set, and nothing is written.
    if (fileRows)
        WriteCopyList(1, files);
    else if (textRows)
        WriteCopyList(0, text);
}

void MainWindowListCommands::CopyNotSendRows()
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return;
    WriteCopyList(0, FormatSelectedCopyRows(view->List(), ListCopyKind::kNotSend));
}

// Text rows come first: if the kind 0 file has content and can be read, it alone is pasted and the
// method returns, whatever the kind 1 file holds. What a line becomes depends on the target: a
// not-send entry, a send box row, a CSV row or a new mail item.
void MainWindowListCommands::PasteListItems(int listId)
{
    if (RefusePasteAfterFailedCopy())
        return;
    CColorList* view = List(listId);
    if (!view)
        return;
    AddressListModel& list = view->List();
    std::string text;
    if (NonEmptyCopyList(0) && ReadWholeFile(GetCopyListPath(0), text)) {
        // The lines are views into text, so text must stay unchanged until the last of them has
        // been used. Both LF and CRLF endings are accepted, blank lines are dropped and a last
        // line without an ending still counts: "a\r\n\r\nb" gives a and b.
        std::vector<std::string_view> lines;
        std::string_view rest(text);
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!line.empty())
                lines.push_back(line);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        }
        int added = 0;
        if (listId == kNotSendListId) {
            ListItemFields record;
            for (std::string_view line : lines) {
                ParseCopyLine(line, record);
                if (IsBlankAddress(record.address))
                    continue;
                // Row -1 asks for a new entry; the change command passes the number of the row to
                // replace.
                AddNotSendEntry(-1, list, record.name, record.address, false);
                ++added;
            }
            view->RefreshFromList();
            // The file is written once after all lines, and not at all when every line had a blank
            // address.
            if (added > 0)
                AfterNotSendChange();
        } else if (listId == kSendBoxListId) {
            for (std::string_view line : lines) {
                std::vector<std::string_view> fields = SplitTabFields(line);
                // Each row is brought to the column count of the box, with at least two fields:
                // for five columns, a line with two fields gets three empty ones, and a line with
                // seven loses its last two.
                fields.resize(static_cast<std::size_t>(std::max<int>(list.ColumnCount(), 2)));
                list.AppendRow(fields);
                ++added;
            }
            view->RefreshFromList();
            if (added > 0)
                SaveSendBox();
            m_window.Views().ShowSendListCounts();
        } else if (list.IsCsvList) {
            CProject* project = m_window.Lists().CurrentProjectLive();
            if (project && IsRemotePath(project->m_file))
                return;
            // Each row goes in as the editor would add it, with its own undo record.
            MainState& state = m_window.State();
            // Marks the list as changing for the whole batch; it has to be lowered again before
            // the view is refreshed and a row selected.
            state.m_listChanging = 1;
            ListItemFields record;
            int last = -1;
            for (std::string_view line : lines) {
                ParseCopyLine(line, record);
                if (IsBlankAddress(record.address))
                    continue;
                // The copied comments are padded or cut to the comment columns of this list, which
                // may differ from the list they came from. The lower limit of 0 matters because a
                // negative count would turn into a huge size.
                record.comments.resize(static_cast<std::size_t>(std::max(list.CommentColumns, 0)));
                last = ModifyCsvListItem(list, kEditAppend, 0, record);
            }
            state.m_listChanging = 0;
            view->RefreshFromList();
            // The row added last is selected. If every line had a blank address, last is still -1
            // and the selection is left alone.
            if (last >= 0)
                view->SelectOnly(last);
            m_window.Views().ShowSendListCounts();
            m_window.Views().UpdateCommandButtons();
        } else if (MainWindowListEdit* edit = m_window.Lists().ListEdit()) {
            // Into a folder list: each row becomes a hand-made mail item, its first comment
            // the subject.
            CProject* project = m_window.Lists().CurrentProjectLive();
            if (!project || IsRemotePath(project->m_file) || !IsDirectory(project->m_file)) {
                ShowMessage("フォルダ名が無効なので追加できません。"_sj, MB_ICONQUESTION);
                return;
            }
            ListItemFields record;
            for (std::string_view line : lines) {
                ParseCopyLine(line, record);
                if (IsBlankAddress(record.address))
                    continue;
                // A negative result ends the paste, so one cause of failure is not met again for
                // every further line; items added before it stay.
                if (edit->AddMailFileItem(record.name, record.address,
                                          record.comments.empty() ? std::string() : record.comments[0]) < 0)
                    break;
            }
        }
        return;
    }
    if (!NonEmptyCopyList(1) || !ReadWholeFile(GetCopyListPath(1), text))
        return;
    std::vector<std::string> files;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string line(rest.substr(0, nl));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The list holds paths from the time of the copy, so a file deleted or renamed since then
        // is passed over without a message.
        if (!line.empty() && FileExists(line))
            files.push_back(line);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (listId == kNotSendListId) {
        // The rows of the files, as the folder lists read them, give names and addresses.
        AddressListModel scratch;
        // A model set up like a folder list, used just to let the card readers fill its name
        // column 2 and address column 3. It has no view and is not saved.
        scratch.InitAddressList(kFirstSlotId, 0, 0);
        for (const std::string& file : files) {
            // Files that are neither vCards nor contacts give no row here, so they add nothing to
            // the not-send list.
            if (SameExt(GetExtensionFromPath(file), "vcf"))
                AddVcardFileRow(scratch, file, 0, false);
            else if (SameExt(GetExtensionFromPath(file), "contact"))
                AddContactFileRow(scratch, file, 0, false);
        }
        for (int r = 0; r < scratch.GetItemCount(); ++r)
            AddNotSendEntry(-1, list, scratch.GetItemText(r, 2), scratch.GetItemText(r, 3), false);
        view->RefreshFromList();
        if (scratch.GetItemCount() > 0)
            AfterNotSendChange();
        return;
    }
    CProject* project = m_window.Lists().CurrentProjectLive();
    // Files can be pasted into folder lists alone: the send box, a CSV list or a project whose
    // folder is gone takes none.
    if (!CListSlotTable::IsSlotId(listId) || !project || list.IsCsvList || !IsDirectory(project->m_file))
        return;
    // Into a folder list: each file is copied into the folder under a free name, then the
    // folder is read again.
    int copied = 0;
    for (const std::string& file : files) {
        const std::string title = GetFileTitleFromPath(file);
        const std::string ext = GetExtensionFromPath(file);
        std::string target = JoinPath(project->m_file, GetFileNameFromPath(file));
        // A taken name gets a number after its title: if card.vcf exists, card0.vcf is tried, then
        // card1.vcf, up to card9999.vcf. The loop can also end with that last name taken, so the
        // result is checked once more below.
        for (int n = 0; FileExists(target) && n < 10000; ++n)
            target = JoinPath(project->m_file, Format("%s%d.%s", title.c_str(), n, ext.c_str()));
        const bool taken = FileExists(target);
        if (taken || !CopyFile(file, target, false)) {
            // Every free name taken is no failure of the system's.
            const int error = taken ? EEXIST : errno;
            ShowMessage(SaveFailureText(Format("%s:%s", "ファイルのコピーに失敗しました"_sj, target.c_str()), target, error),
                        MB_ICONWARNING);
            // One file that cannot be copied does not stop the others, each failure having its own
            // message.
            continue;
        }
        ++copied;
    }
    // The folder is read again once for the whole paste, and not when no file arrived.
    if (copied > 0 && m_window.Lists().ListEdit())
        m_window.Lists().ListEdit()->OnReloadList();
}

// ---- clipboard and export --------------------------------------------------------------------

void MainWindowListCommands::OnCopyAddressesToClipboard()
{
    const int id = GetListWithSelection();
    if (id == 0)
        return;
    std::string address;
    if (CColorList* view = List(id)) {
        const AddressListModel& list = view->List();
        const int row = list.FirstSelectedRow();
        if (row < 0)
            return;
        // The address sits in a different column in each kind of list: 3 in the slot lists, 1 in
        // the not-send list and the send box, and 0 in the domain list, where the domain itself is
        // copied.
        if (CListSlotTable::IsSlotId(id))
            address = std::string(list.GetItemText(row, 3));
        else if (id == kNotSendListId || id == kSendBoxListId)
            address = std::string(list.GetItemText(row, 1));
        else if (id == kNotSendDomainListId)
            address = std::string(list.GetItemText(row, 0));
    }
    // A row without an address leaves the clipboard as it was and shows no message.
    if (address.empty())
        return;
    QApplication::clipboard()->setText(ToQString(address));
    ShowMessage(Format("%s\nをクリップボードに取り込みました"_sj, address.c_str()), MB_ICONINFORMATION);
}

void MainWindowListCommands::ExportListCsv(int listId)
{
    CColorList* view = List(listId);
    CProject* project = m_window.Lists().CurrentProjectLive();
    // A project is not required yet: the send box and the not-send list can be exported without
    // one, and a slot list is turned away further down.
    if (!view || view->List().GetItemCount() == 0) {
        ShowMessage("CSVに変換してセーブする項目がありません。"_sj, MB_ICONINFORMATION);
        return;
    }
    const AddressListModel& list = view->List();
    ListCopyKind kind = ListCopyKind::kCsvList;
    std::string name = "*.csv";
    if (listId == kNotSendListId) {
        kind = ListCopyKind::kNotSend;
        name = "不送信リスト.csv"_sj;
    } else if (listId == kSendBoxListId) {
        kind = ListCopyKind::kSendBox;
        name = "送信BOX.csv"_sj;
    } else if (CListSlotTable::IsSlotId(listId) && project) {
        kind = list.IsCsvList ? ListCopyKind::kCsvList : ListCopyKind::kFolderList;
        // The suggested name joins the project name and the title of its file: project Spring with
        // C:\lists\march.txt gives Spring_march.csv.
        name = Format("%s_%s.csv", project->m_name.c_str(), GetFileTitleFromPath(project->m_file).c_str());
    } else {
        return;
    }
    MainWindowListEdit* edit = m_window.Lists().ListEdit();
    if (!edit)
        return;
    // A project name may hold characters a file name cannot. The name is cleaned before it is
    // joined to the folder, so the separators of the path are not touched.
    MakeValidFileNameMb(name);
    const std::string start = JoinPath(GetDataFolderPath(), name);
    const std::string path = edit->ChoosePath(5, "セーブするCSVファイル名"_sj, start);
    if (path.empty())
        return;
    // Any answer but OK ends the export, and the user is told that nothing was saved.
    if (FileExists(path) && ShowMessage("同一ファイルが存在します。上書きしますか？"_sj, MB_OKCANCEL | MB_ICONQUESTION,
                                        "上書き確認"_sj) != IDOK) {
        ShowMessage("セーブを中止します。"_sj, MB_ICONINFORMATION);
        return;
    }
    // Without a project there is no separator setting to follow, so a comma is used.
    const char separator = project ? GetCsvSeparator(*project) : ',';
    int rows = 0;
    const std::string text = FormatExportCsv(list, kind, separator, &rows);
    if (!WriteTextFile(path, text, TextEncoding::Cp932)) {
        // Kept at once, since building the message could change errno before SaveFailureText gets
        // it.
        const int error = errno;
        ShowMessage(SaveFailureText(Format("%s:%s", "書き込みモードでオープンできません"_sj, path.c_str()), path, error),
                    MB_ICONINFORMATION);
        return;
    }
    ShowMessage(Format("%d 件のアイテムをセーブしました"_sj, rows), MB_ICONINFORMATION);
}

// ---- the not-send lists ----------------------------------------------------------------------

bool MainWindowListCommands::SaveNotSendList()
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return false;
    // Rows of the not-send CSV live only in memory: nsend.txt holds the rows made here.
    AddressListModel own;
    // The rows to keep are gathered in a second model of the same list kind, so WriteListFile sees
    // an ordinary not-send list and the one on screen keeps its CSV rows.
    own.InitForList(kNotSendListId);
    const AddressListModel& list = view->List();
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (list.GetItemText(r, 2) == "CSV File")
            continue;
        std::vector<std::string_view> cells;
        for (int c = 0; c < list.ColumnCount(); ++c)
            cells.push_back(list.GetItemText(r, c));
        own.AppendRow(cells);
    }
    // WriteListFile reports by text: an empty string means the file was written, anything else is
    // shown to the user and makes this method return false. The two save methods below work the
    // same way.
    const std::string error = WriteListFile(own, NotSendListPath(m_window.State().m_paths.m_dataFolder));
    if (!error.empty())
        ShowMessage(error, MB_ICONWARNING);
    return error.empty();
}

bool MainWindowListCommands::SaveNotSendDomains()
{
    CColorList* view = List(kNotSendDomainListId);
    if (!view)
        return false;
    const std::string error = WriteListFile(view->List(), NotSendDomainPath(m_window.State().m_paths.m_dataFolder));
    if (!error.empty())
        ShowMessage(error, MB_ICONWARNING);
    return error.empty();
}

bool MainWindowListCommands::SaveSendBox()
{
    CProject* project = m_window.Lists().CurrentProjectLive();
    if (!project)
        return false;
    // The send box belongs to a project, so its path comes from the current one; with no project
    // open there is nowhere to save and the result is false.
    const std::string error = WriteListFile(m_window.State().m_sendBox, m_window.Lists().SendBoxPathOf(*project));
    if (!error.empty())
        ShowMessage(error, MB_ICONWARNING);
    return error.empty();
}

// Every edit of the not-send list by the user ends here, after the view was refreshed. The tree
// counts are renewed even if saving failed, because the rows in memory have changed all the same.
void MainWindowListCommands::AfterNotSendChange()
{
    SaveNotSendList();
    m_window.Lists().RefreshFolderTreeCounts();
}

void MainWindowListCommands::OnAddNotSendAddress()
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return;
    CMailEntry entry;
    CDohoUpd dialog(&m_window);
    dialog.entry = &entry;
    dialog.notSendMode = 1;
    dialog.handMadeMode = 1;
    // The dialog fills entry through the pointer it was given. Accepting it with a blank address
    // adds nothing, as does cancelling.
    if (dialog.exec() != QDialog::Accepted || IsBlankAddress(entry.m_fromAddress))
        return;
    AddNotSendEntry(-1, view->List(), entry.m_fromName, entry.m_fromAddress, false);
    view->RefreshFromList();
    AfterNotSendChange();
}

void MainWindowListCommands::OnAddNotSendDomain()
{
    CColorList* view = List(kNotSendDomainListId);
    if (!view)
        return;
    CDomain dialog(&m_window);
    if (dialog.exec() != QDialog::Accepted || dialog.domain.empty())
        return;
    AddressListModel& list = view->List();
    // A domain already in the list is not added twice; the user sees it named in a message and the
    // list file is not rewritten.
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (list.GetItemText(r, 0) == dialog.domain) {
            ShowMessage(dialog.domain, MB_ICONQUESTION, "既に登録されています。"_sj);
            return;
        }
    list.AppendRow({dialog.domain});
    view->RefreshFromList();
    SaveNotSendDomains();
}

void MainWindowListCommands::OnNotSendListCommand(int command)
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return;
    AddressListModel& list = view->List();
    switch (command) {
    case kMenuDelete: {
        std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()));
        bool any = false;
        // CSV rows in the selection are left standing. If nothing else was selected, any stays
        // false and neither the list nor its file is touched.
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (list.IsSelected(r) && list.GetItemText(r, 2) != "CSV File")
                any = remove[static_cast<std::size_t>(r)] = true;
        if (any) {
            list.RemoveRows(remove);
            view->RefreshFromList();
            AfterNotSendChange();
        }
        break;
    }
    case kMenuModify: {
        const int row = list.FirstSelectedRow();
        // The menu already hides this command for a CSV row or an empty selection; the test keeps
        // the rule for a command that arrives by another way.
        if (row < 0 || list.GetItemText(row, 2) == "CSV File")
            return;
        CMailEntry entry;
        entry.m_fromName = std::string(list.GetItemText(row, 0));
        entry.m_fromAddress = std::string(list.GetItemText(row, 1));
        CDohoUpd dialog(&m_window);
        dialog.entry = &entry;
        dialog.notSendMode = 1;
        if (dialog.exec() != QDialog::Accepted || IsBlankAddress(entry.m_fromAddress))
            return;
        // With a row number the entry takes the place of that row instead of being added at the
        // end.
        AddNotSendEntry(row, list, entry.m_fromName, entry.m_fromAddress, false);
        view->RefreshFromList();
        AfterNotSendChange();
        break;
    }
    case kMenuAdd:
        OnAddNotSendAddress();
        break;
    case kMenuPaste:
        PasteListItems(kNotSendListId);
        break;
    default:
        break;
    }
}

void MainWindowListCommands::OnNotSendDomainCommand(int command)
{
    CColorList* view = List(kNotSendDomainListId);
    if (!view)
        return;
    if (command == kMenuAdd) {
        OnAddNotSendDomain();
        return;
    }
    // Whatever is neither add nor delete is ignored.
    if (command != kMenuDelete)
        return;
    AddressListModel& list = view->List();
    std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()));
    bool any = false;
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (list.IsSelected(r))
            any = remove[static_cast<std::size_t>(r)] = true;
    if (!any)
        return;
    list.RemoveRows(remove);
    view->RefreshFromList();
    SaveNotSendDomains();
}

// Puts the saved settings into the controls and then loads the CSV. All controls must be filled
// before LoadNotSendCsv, which reads them back into the settings; a control not yet set would
// overwrite its saved value.
void MainWindowListCommands::ShowNotSendCsvOptions()
{
    const auto& settings = m_window.State().m_settings;
    WriteLineEdit(m_window, 9005, settings.m_nSendCsv);
    SetChecked(m_window, 9009, settings.m_nSendTop != 0);
    SetChecked(m_window, 9008, settings.m_nSendDlm != 0);
    // The setting counts columns from 0 and the user sees them from 1, so 0 is shown as 1. Field
    // 9007 below gets the same number and is the one LoadNotSendCsv reads.
    if (auto* spin = qobject_cast<QSpinBox*>(m_window.GetControl(9013)))
        spin->setValue(settings.m_nSendColom + 1);
    WriteLineEdit(m_window, 9007, std::to_string(settings.m_nSendColom + 1));
    LoadNotSendCsv();
}

// The controls are the source here: their values replace the settings first, even when there is no
// list or no path to load from. Rows already loaded are not removed, which is why
// OnReloadNotSendCsv clears them beforehand.
void MainWindowListCommands::LoadNotSendCsv()
{
    auto& settings = m_window.State().m_settings;
    settings.m_nSendTop = IsChecked(m_window, 9009) ? 1 : 0;
    settings.m_nSendDlm = IsChecked(m_window, 9008) ? 1 : 0;
    const std::string column = ReadLineEdit(m_window, 9007);
    // An empty field keeps the column in use. Otherwise the number is turned back to counting from
    // 0: "3" gives 2, while "0" or text without a number would give -1 and is raised to 0.
    if (!column.empty())
        settings.m_nSendColom = std::max(0, std::atoi(column.c_str()) - 1);
    settings.m_nSendCsv = ReadLineEdit(m_window, 9005);
    CColorList* view = List(kNotSendListId);
    if (!view || settings.m_nSendCsv.empty())
        return;
    NotSendCsvOptions options;
    options.path = settings.m_nSendCsv;
    options.column = settings.m_nSendColom;
    options.headerRow = settings.m_nSendTop;
    options.tabSeparated = settings.m_nSendDlm;
    // The prefix picks the free function that fills the model; without it the name would mean this
    // method.
    brl::LoadNotSendCsv(view->List(), options);
    view->RefreshFromList();
    m_window.Lists().RefreshFolderTreeCounts();
}

void MainWindowListCommands::OnReloadNotSendCsv()
{
    CColorList* view = List(kNotSendListId);
    if (!view)
        return;
    // The old CSV rows go first, or those of the previous file would stay beside the new ones.
    // Rows entered by hand are not saved again, since nothing about them changes.
    RemoveNotSendCsvRows(view->List());
    view->RefreshFromList();
    LoadNotSendCsv();
}

void MainWindowListCommands::OnBrowseNotSendCsv()
{
    MainWindowListEdit* edit = m_window.Lists().ListEdit();
    if (!edit)
        return;
    CProject* project = m_window.Lists().CurrentProjectLive();
    // The dialog starts at the current project's file when that exists, otherwise without a
    // starting path.
    std::string start;
    if (project && FileExists(project->m_file))
        start = project->m_file;
    const std::string path = edit->ChoosePath(3, "CSVファイルの選択"_sj, start);
    if (path.empty())
        return;
    // The path has to reach the control as well as the setting, because the reload takes it from
    // control 9005 and would otherwise put the old path back.
    WriteLineEdit(m_window, 9005, path);
    m_window.State().m_settings.m_nSendCsv = path;
    OnReloadNotSendCsv();
}

} // namespace brl
