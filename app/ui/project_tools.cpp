// The main window's project tools and the commands that open them.
#include "app/ui/project_tools.h"

#include "addrlist/address_book.h"
#include "addrlist/address_check.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/dialog_support.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_mail_files.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "compose/send_box_fill.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_custom.h"
#include "project/memo_pad.h"
#include "project/predecessor_import.h"
#include "project/project_copy.h"
#include "project/ui/custmize_dialog.h"
#include "project/ui/memo_pad_window.h"
#include "project/ui/project_tool_dialogs.h"
#include "project/ui/project_wizard_dialog.h"
#include "store/mail_item_file.h"
#include "store/ui/property_sheet.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

namespace brl {

namespace {

// Connects the project commands and two window hooks to their dialogs. A handler copies what it
// needs from the window's MainState into a dialog on its stack and shows it through Run; the
// editing ones then write the accepted values back to the state, the visible controls and the
// files. RegisterProjectTools makes these connections and has to run before the memo pad command
// can work. The dialog runner and the item reader are shared by all windows of the process.
ProjectToolsDialogRunner g_runner;
// The held, sent and draft items' header files, read by the store unless a test stands in.
std::function<bool(const std::string&, CMailItem&)> g_itemReader = [](const std::string& path, CMailItem& item) {
    return ReadMailItemFile(path, item);
};

// The open-dialog mark is a count, not a flag, because one dialog can open another: starting from
// 0 it goes 1, 2, 1, 0, and stays above zero until the outer dialog closes.
int Run(CMain& window, QDialog& dialog)
{
    ++window.State().m_modalDialogOpen;
    const int result = g_runner ? g_runner(dialog) : dialog.exec();
    --window.State().m_modalDialogOpen;
    return result;
}

// The memo pad lives as long as the window.
class MemoPadHolder : public QObject {
public:
    // The holder is a child of the window and goes with it. The object name set here is the one
    // Holder searches for, so both strings must stay the same.
    explicit MemoPadHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("memoPadHolder")); }
    QPointer<CMemoPad> pad;
};

// Null until RegisterProjectTools has made the holder. The class has no Q_OBJECT macro, so the
// search goes by the name alone, and no other direct child of the window may use it.
MemoPadHolder* Holder(CMain& window)
{
    return window.findChild<MemoPadHolder*>(QStringLiteral("memoPadHolder"), Qt::FindDirectChildrenOnly);
}

// The project's icon as the folder tree shows it.
QIcon ProjectIcon(CMain& window, const CProject& project)
{
    // The tree row is found by the control id of the project's slot, and the row's state image is
    // an index into the small image list. No tree, slot, row or valid index gives an empty icon.
    CTreeListCtrl* tree = window.Lists().FolderTree();
    if (!tree || !project.m_listSlot)
        return {};
    for (int row = 0; row < tree->GetItemCount(); ++row) {
        if (tree->GetItemInt(row, kTreeColId) != project.m_listSlot->m_controlId)
            continue;
        const int image = tree->GetRowStateImage(row);
        const QList<QIcon>& images = tree->SmallImageList();
        return image >= 0 && image < images.size() ? images[image] : QIcon();
    }
    return {};
}

QLineEdit* Edit(CMain& window, int id)
{
    // Gives null when the control is missing or is not a line edit, so callers test the result
    // before using it.
    return qobject_cast<QLineEdit*>(window.GetControl(id));
}

std::string AskFile(QWidget* parent, const QString& title, const QString& filter, bool save)
{
    // The save dialog accepts a name that does not exist yet, while the open dialog wants an
    // existing file. Cancelling either gives an empty string.
    const QString file = save ? QFileDialog::getSaveFileName(parent, title, {}, filter)
                              : QFileDialog::getOpenFileName(parent, title, {}, filter);
    return file.isEmpty() ? std::string() : FromSystemPath(file.toStdString());
}

// Gives the wizard its hooks into the window, runs it, then carries the sender and server of the
// new project to its settings file and the visible fields.
void OnProjectWizard(CMain& window)
{
    MainState& state = window.State();
    // With every project slot taken the command ends without a message.
    if (state.m_listSlots.CountUsedSlots() >= kProjectCount)
        return;
    NewPrjHooks hooks;
    hooks.createProject = [&window](const std::string& base, const std::string& path, const std::string& list,
                                    const std::string& body) {
        return window.Lists().CreateProject(base, path, list, body);
    };
    // CheckAddressSyntax returns 0 for a valid address, so the result is turned round here.
    hooks.isValidAddress = [](const std::string& address) { return CheckAddressSyntax(address) == 0; };
    // The 1 is the request value that OnListCustomiseRequest acts on; with another value the
    // message would do nothing.
    hooks.customiseList = [&window](int listId) { window.Router().DispatchMessage(kMsgListCustomise, listId, 1); };
    hooks.setProjectIcon = [&window] { window.Router().DispatchCommand(kCmdSetProjectIcon); };
    hooks.openHelp = [] { OpenHelpPage("fnc_wizard.htm"); };
    hooks.projectIcon = [&window](const CProject& p) { return ProjectIcon(window, p); };
    hooks.isFolderList = [](const CProject& p) { return !IsListFilePath(p.m_file); };
    // A folder list asks for a directory and a file list for a CSV file. For a file list, newList
    // also selects the save dialog, so that a name not yet on disk can be entered.
    hooks.browseList = [](QWidget* parent, bool folderList, bool newList) -> std::string {
        if (folderList) {
            const QString folder = QFileDialog::getExistingDirectory(
                parent, ToQString(newList ? "新規にフォルダを作成してください"_sj
                                          : "メールファイルを保存するフォルダを指定してください。"_sj));
            return folder.isEmpty() ? std::string() : FromSystemPath(folder.toStdString());
        }
        return AskFile(parent,
                       ToQString(newList ? "送信名簿の新しいCSVﾌｧｲﾙ名を設定してください"_sj
                                         : "送信名簿の既存CSVﾌｧｲﾙを選択してください"_sj),
                       ToQString("CSVﾌｧｲﾙ(*.CSV);;すべてのﾌｧｲﾙ(*.*)"_sj), newList);
    };
    hooks.browseBody = [](QWidget* parent) {
        return AskFile(parent, ToQString("メール本文ファイルを選択してください"_sj),
                       ToQString("すべてのﾒｰﾙﾌｧｲﾙ(*.txt *.eml *.htm);;ﾃｷｽﾄﾌｧｲﾙ(*.txt);;HTMLﾒｰﾙﾌｧｲﾙ(*.htm);;"
                                 "外部ﾒｰﾙﾌｧｲﾙ(*.eml);;すべてのﾌｧｲﾙ(*.*)"_sj),
                       false);
    };
    NewPrj wizard(state.m_projects, state.m_servers, state.m_paths.m_projectFolder, std::move(hooks), &window);
    CProject* current = window.Lists().CurrentProjectLive();
    // Proposes the same kind of list as the current project: 0 when its m_file is not a list file
    // path, 1 when it is. Without a current project the kind is 1.
    wizard.DefaultListKind = current && !IsListFilePath(current->m_file) ? 0 : 1;
    wizard.OnInitDialog();
    Run(window, wizard);
    // The dialog's result code is not looked at: whether the wizard left a created project
    // decides. One without a slot has no folder to save settings in, so it ends here too.
    CProject* created = wizard.CreatedProject;
    if (!created || !created->m_listSlot)
        return;
    // The sender and server chosen in the wizard reach the project's file and pages.
    window.Lists().SaveProjectSettings(*created, created->m_listSlot->m_folderPath);
    // The controls may not exist at this moment, so each is tested on its own and the others are
    // still filled.
    if (QLineEdit* name = Edit(window, 6104))
        name->setText(ToQString(created->m_senderName));
    if (QLineEdit* mail = Edit(window, 6106))
        mail->setText(ToQString(created->m_mail));
    if (auto* server = qobject_cast<QComboBox*>(window.GetControl(6102)); server && !created->m_srvr.empty()) {
        // findText gives -1 for a server the box does not list; the selection then stays as it
        // was.
        const int index = server->findText(ToQString(created->m_srvr));
        if (index >= 0)
            server->setCurrentIndex(index);
    }
}

// Imports the projects named by the chosen ini file, then brings list colours and the folder tree
// up to date before it reports.
void OnImportPredecessorProjects(CMain& window)
{
    CInportBrel dialog(&window);
    if (Run(window, dialog) != QDialog::Accepted)
        return;
    MainState& state = window.State();
    // atoi turns an empty or non-numeric setting into 0.
    ProjectContext ctx{state.m_projects, state.m_listSlots, state.m_servers, state.m_paths.m_dataFolder,
                       state.m_paths.m_projectFolder, std::atoi(state.m_settings.m_ftpFol.c_str())};
    PredecessorImportHooks hooks;
    // Creating a project can take up several slots. Their indexes are collected so that each new
    // slot gets its list set up before the record goes back to the importer.
    hooks.createProject = [&ctx, &window](const std::string& path, const std::string& list) {
        std::vector<int> created;
        CProject* record = CreateProject(ctx, {}, path, list, {}, &created);
        for (int index : created)
            window.Lists().InitSlotList(index);
        return record;
    };
    CTreeListCtrl* tree = window.Lists().FolderTree();
    // Remembers whether painting was already off. Only the code that switched it off may switch it
    // on again, otherwise a caller's own lock would end too early.
    const bool locked = tree && !tree->updatesEnabled();
    if (tree && !locked)
        tree->setUpdatesEnabled(false);
    const PredecessorImportResult result = ImportPredecessorProjects(ctx, dialog.IniPath, hooks);
    // Projects without a slot, or whose list has not been made, are passed over. The loop covers
    // the existing projects as well as the imported ones.
    for (const CProject& p : state.m_projects.m_projects)
        if (p.m_listSlot)
            if (CColorList* color = window.Lists().MadeColorList(p.m_listSlot->m_controlId))
                color->SetListColors(p.m_listSlot->m_custom.m_backColor, p.m_listSlot->m_custom.m_textColor);
    // The tree is rebuilt while its painting is still off, and only when something was imported.
    if (result.count > 0) {
        window.Lists().BuildFolderTree(true);
        window.Lists().RefreshFolderTreeCounts();
    }
    // Painting comes back before the message box, so the tree is not left frozen behind it while
    // the user reads the report.
    if (tree && !locked)
        tree->setUpdatesEnabled(true);
    ShowMessage(result.Report(), MB_ICONINFORMATION);
}

// Copies another project's information into the current one after two confirmations: the dialog
// itself and a question naming both projects.
void OnCopyProjectInfo(CMain& window)
{
    MainState& state = window.State();
    CProject* current = window.Lists().CurrentProjectLive();
    if (!current)
        return;
    CPrjCopy dialog(&window);
    dialog.CurrentName = current->m_name;
    dialog.OnInitDialog(state.m_projects, [&window](const CProject& p) { return ProjectIcon(window, p); });
    if (Run(window, dialog) != QDialog::Accepted)
        return;
    if (ShowMessage(CopyProjectInfoQuestion(dialog.SourceName, dialog.CurrentName), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The order counts: the project list is saved as it stood before the copy, then the copy is
    // made, then the current project's settings are written to its slot's folder.
    SaveProjects(state.m_paths.m_dataFolder, state.m_projects);
    CopyProjectInfo(state.m_paths.m_projectFolder, dialog.SourceName, *current, dialog.CopyListFile != 0);
    if (current->m_listSlot)
        window.Lists().SaveProjectSettings(*current, current->m_listSlot->m_folderPath);
    // Opened again after the copy, so that the window works from the project's new values.
    window.Lists().OpenProject(current, 1, 0, 0);
}

void OnListCustomiseRequest(CMain& window, std::intptr_t listId, std::intptr_t request)
{
    // Only the wizard sends a request, and only for a project's list.
    if (request == 1)
        window.CustomizeFolder(static_cast<int>(listId));
}

// The name of the folder tree's row for a list.
std::string TreeNameOf(CMain& window, int id)
{
    CTreeListCtrl* tree = window.Lists().FolderTree();
    // The tree test sits in the loop condition, so a missing tree falls through to the empty name
    // just as an unknown id does.
    for (int row = 0; tree && row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, kTreeColId) == id)
            return tree->GetItemTextString(row, kTreeColName);
    return {};
}

// A fixed list keeps its name: only its look changes, kept in the list's custom.txt where
// it has one.
bool RunCustomizeFixedList(CMain& window, int treeId)
{
    // Three tree rows carry an id other than that of the list they show, for example 40004 for
    // list 1036; other ids are used unchanged. The name lookup further down still needs the tree
    // id, because that is what the rows hold.
    const int listId = treeId == 40003 ? 41000 : treeId == 40004 ? 1036 : treeId == 40005 ? 42000 : treeId;
    CColorList* list = window.Lists().ColorList(listId);
    if (!list)
        return false;
    MainWindowMailLists* mailLists = window.MailLists();
    // Stays null when the window has no mail lists object or the list has no customisation. Border
    // and grid then start at 0, and an accepted change reaches the list on screen but no record or
    // file.
    CListCustom* custom = mailLists ? mailLists->ListCustomisation(listId) : nullptr;
    CCustmize dialog(&window);
    dialog.ListId = listId;
    dialog.FolderName = TreeNameOf(window, treeId);
    dialog.NameLocked = -1;
    dialog.Border = custom ? custom->m_border : 0;
    dialog.Grid = custom ? custom->m_grid : 0;
    dialog.BackColor = list->BackgroundColor();
    dialog.TextColor = list->TextColor();
    dialog.OnInitDialog();
    if (Run(window, dialog) != QDialog::Accepted)
        return false;
    // Reached only after the dialog was accepted, so cancelling leaves both the list and its
    // stored look untouched.
    list->SetListColors(dialog.BackColor, dialog.TextColor);
    list->setFrameShape(dialog.Border ? QFrame::Box : QFrame::StyledPanel);
    if (custom) {
        custom->m_border = dialog.Border;
        custom->m_grid = dialog.Grid;
        custom->m_backColor = static_cast<int>(dialog.BackColor);
        // The dialog offers one background colour, so the text background follows it.
        custom->m_textBackColor = static_cast<int>(dialog.BackColor);
        custom->m_textColor = static_cast<int>(dialog.TextColor);
        const std::string file = mailLists->GetCustomFilePath(listId);
        // The wait comes before the write, so that custom.txt is not saved while other work on the
        // list files is under way.
        mailLists->WaitForListFiles();
        // With no file path the new look is held in memory only.
        if (!file.empty())
            SaveListCustomFile(file, *custom);
    }
    return true;
}

// Lets the user change the look, and where allowed the name, of a project or mail folder. True
// means the dialog was accepted, even if nothing in it was altered.
bool RunCustomizeFolder(CMain& window, int folderId)
{
    MainState& state = window.State();
    // Ids outside the slot range belong to the fixed lists, which have no slot record and take
    // their own route.
    if (!CListSlotTable::IsSlotId(folderId))
        return RunCustomizeFixedList(window, folderId);
    CListSlot* slot = state.m_listSlots.FindListSlot(folderId);
    if (!slot || !slot->m_inUse)
        return false;
    CCustmize dialog(&window);
    dialog.ListId = slot->m_controlId;
    dialog.FolderName = slot->m_displayName;
    dialog.FolderPath = slot->m_folderPath;
    // A mail folder below a server's root may be renamed; the fixed ones keep their names.
    dialog.NameLocked = slot->m_isProject                                       ? 0
                        : slot->m_slotKind != 0 || slot->m_folderDepth != 0 ? slot->m_slotOrder
                                                                              : -1;
    dialog.Border = slot->m_custom.m_border;
    dialog.Grid = slot->m_custom.m_grid;
    dialog.DistRule = slot->m_custom.m_distRule;
    dialog.BackColor = static_cast<ColorRef>(slot->m_custom.m_backColor);
    dialog.TextColor = static_cast<ColorRef>(slot->m_custom.m_textColor);
    dialog.MailRoot = state.m_paths.m_mailRoot;
    dialog.OnInitDialog();
    if (Run(window, dialog) != QDialog::Accepted)
        return false;
    // The dialog worked on copies, so the slot changes only from here on, after acceptance.
    slot->m_custom.m_border = dialog.Border;
    slot->m_custom.m_grid = dialog.Grid;
    slot->m_custom.m_distRule = dialog.DistRule;
    slot->m_custom.m_backColor = static_cast<int>(dialog.BackColor);
    slot->m_custom.m_textBackColor = static_cast<int>(dialog.BackColor);
    slot->m_custom.m_textColor = static_cast<int>(dialog.TextColor);
    // The slot keeps its new values even when there is no list widget to show them.
    if (CColorList* list = window.Lists().ColorList(slot->m_controlId)) {
        list->SetListColors(dialog.BackColor, dialog.TextColor);
        list->setFrameShape(dialog.Border ? QFrame::Box : QFrame::StyledPanel);
    }
    if (dialog.NameChanged) {
        // The old name has to be read before the slot is overwritten, since the check of the last
        // project below compares against it.
        const std::string oldName = slot->m_displayName;
        slot->m_displayName = dialog.FolderName;
        slot->m_folderPath = dialog.NewPath;
        // A negative index means the slot belongs to no project, as with a plain mail folder; then
        // there is no project record to rename.
        const int project = ProjectIndexOfSlot(state.m_projects, slot);
        if (project >= 0)
            state.m_projects.m_projects[project].m_name = dialog.FolderName;
        // The last project is remembered by name, not by index, so a rename must be carried over
        // or the stored name would match no project.
        if (state.m_projects.m_lastProj == oldName)
            state.m_projects.m_lastProj = dialog.FolderName;
        LoadSaveLastProject(0, JoinPath(state.m_paths.m_dataFolder, "Inifile.txt"), state.m_projects.m_lastProj,
                            state.m_projects.m_lastText);
    }
    return true;
}

// Gathers the folder facts the sheet displays. Nothing is written back here, so the result of Run
// is ignored.
void ShowFolderProperties(CMain& window, int listId)
{
    MainState& state = window.State();
    CPropery sheet(1, &window);
    sheet.ListId = listId;
    FolderInfoInput& in = sheet.FolderInfo;
    in.listId = listId;
    in.mailRoot = state.m_paths.m_mailRoot;
    in.dataFolder = state.m_paths.m_dataFolder;
    // An empty backup setting falls back to the default backup root.
    in.backupDir = state.m_settings.m_backupDir.empty() ? state.m_paths.m_backupRoot : state.m_settings.m_backupDir;
    in.windowsMailDir = state.m_settings.m_windowsMailDir;
    in.webHome = state.m_settings.m_webHome;
    in.webHomeName = state.m_settings.m_webHomeName;
    in.usedSlots = state.m_listSlots.CountUsedSlots();
    // Name and path come from the selected tree row, not from listId. Without a selection both
    // keep their initial values.
    if (CTreeListCtrl* tree = window.Lists().FolderTree(); tree && tree->GetSelectedRow() >= 0) {
        in.selectedName = tree->GetItemTextString(tree->GetSelectedRow(), kTreeColName);
        in.selectedPath = tree->GetItemTextString(tree->GetSelectedRow(), kTreeColPath);
    }
    if (CListSlotTable::IsSlotId(listId))
        if (CListSlot* slot = state.m_listSlots.FindListSlot(listId)) {
            in.slotFolder = slot->m_folderPath;
            // The list file is filled in only for a slot that belongs to a project; a mail folder
            // supplies its folder path alone.
            const int project = ProjectIndexOfSlot(state.m_projects, slot);
            if (project >= 0)
                in.slotListFile = state.m_projects.m_projects[project].m_file;
        }
    sheet.OnInitDialog();
    Run(window, sheet);
}

std::string KindTextOf(int listId, int flags)
{
    switch (listId) {
    case 1038: return "送信保留メール"_sj;
    case 1034: return "送信済みメール"_sj;
    case 1033: return "下書きメール"_sj;
    case 1030: {
        // The flags matter for this list only, and their texts add up in the order of the tests.
        // For example, 0x110000 holds 0x10000 and 0x100000, so the drafts text is followed by the
        // group list text.
        std::string text = "ごみ箱内のアイテム"_sj;
        if (flags & 0x10000)
            text += "(下書きフォルダから削除された)"_sj;
        if (flags & 0x400000)
            text += "(送信済みフォルダから削除された)"_sj;
        if (flags & 0x20000)
            text += "(未送信フォルダから削除された)"_sj;
        if (flags & 0x100000)
            text += "(グループリスト)"_sj;
        if (flags & 0x200000)
            text += "(宛先リスト)"_sj;
        return text;
    }
    case 41000: return "バックアップ内のメール"_sj;
    case 1031: return "迷惑メール"_sj;
    case 1260: return "宛先リスト内のアイテム"_sj;
    // Lists without a case of their own are described as received mail.
    default: return "受信リスト内のメール"_sj;
    }
}

void ShowItemProperties(CMain& window)
{
    MainState& state = window.State();
    const int listId = CurrentListIdOf(state);
    // With several rows selected, only the first is shown.
    const int row = window.Lists().FirstSelectedRow(listId);
    if (row < 0)
        return;
    const std::string file = window.Lists().ItemFile(listId, row);
    // The row can outlive its file, in which case no sheet opens.
    if (!FileExists(file))
        return;
    CPropery sheet(0, &window);
    sheet.KindText = KindTextOf(listId, window.Lists().ItemFlags(listId, row));
    sheet.FilePath = file;
    sheet.ListId = listId;
    // The sheet receives pointers to these two locals, so they must stay in scope until Run has
    // returned.
    CMailItem item;
    CMailEntry entry;
    const bool itemList = listId == 1033 || listId == 1034 || listId == 1038;
    if (listId == 1260) {
        // The recipient list's rows are vCards and group lists.
        CContactRecord record;
        record.m_path = file;
        const std::string firstServer = state.m_servers[0].m_srvIdent;
        AddressBookRow& book = sheet.AddressBook;
        // Files with a vcf extension are read as contacts and the others as group lists. If
        // reading fails, neither mark is set and the sheet still opens with the kind text and
        // path.
        if (MatchPrefixNoCase(GetExtensionFromPath(file), "vcf")) {
            if (ReadVcardFile(record, firstServer)) {
                book.contact = true;
                book.date = record.m_date;
                book.server = record.m_server;
                book.address = record.m_mailAddress;
                book.nickname = record.m_recipientName;
            }
        } else if (ReadGroupListHeader(record, firstServer)) {
            book.groupList = true;
            book.server = record.m_server;
        }
    } else if (itemList) {
        // The reader is tested first because calling an empty std::function throws. Item is set
        // only after a successful read.
        if (g_itemReader && g_itemReader(file, item))
            sheet.Item = &item;
    } else {
        StoredMailRequest request;
        request.flags = 0;
        request.mailPath = file;
        std::string output;
        // The entry reaches the sheet only when the stored mail could be parsed. The text put in
        // output is not used here.
        if (ParseStoredMail(request, entry, output)) {
            entry.m_filePath = file;
            sheet.Entry = &entry;
        }
    }
    // The lambda holds a plain pointer, which is enough because it is used while the sheet runs
    // modally. Without the mail files object the hook stays unset.
    if (MainWindowMailFiles* attachments = window.MailFiles())
        sheet.saveAttachments = [attachments](CMailEntry& shown) { attachments->RunSaveDialog(shown); };
    sheet.OnInitDialog();
    Run(window, sheet);
}

} // namespace

void SetProjectToolsDialogRunner(ProjectToolsDialogRunner runner)
{
    // An empty runner brings back the dialogs' own exec.
    g_runner = std::move(runner);
}

void SetMailItemReader(std::function<bool(const std::string& path, CMailItem& item)> reader)
{
    // An empty reader does not bring back ReadMailItemFile: held, sent and draft items then show
    // no item details.
    g_itemReader = std::move(reader);
}

CMemoPad* MemoPadOf(CMain& window)
{
    // Null before registration, before the pad is first opened and after the pad has been
    // destroyed.
    MemoPadHolder* holder = Holder(window);
    return holder ? holder->pad.data() : nullptr;
}

// Call once for each window: another call would add a second holder under the same name. The
// handlers capture the window by reference and must not be called after it is gone.
void RegisterProjectTools(CMain& window)
{
    CCommandRouter& router = window.Router();
    new MemoPadHolder(&window);
    router.SetCommandHandler(kCmdProjectWizard, [&window](int) { OnProjectWizard(window); });
    router.SetCommandHandler(kCmdImportPredecessor, [&window](int) { OnImportPredecessorProjects(window); });
    router.SetCommandHandler(kCmdCopyProjectInfo, [&window](int) { OnCopyProjectInfo(window); });
    router.SetCommandHandler(kCmdItemProperties, [&window](int) { ShowItemProperties(window); });
    router.SetCommandHandler(kCmdMemoPad, [&window](int) {
        MemoPadHolder* holder = Holder(window);
        // The pad is made at first use. QPointer turns null when a pad is deleted, so the next
        // command makes a new one; an existing pad is only shown and brought to the front.
        if (!holder->pad)
            holder->pad = new CMemoPad(MemoFolderOf(window.State().m_paths.m_dataFolder), &window);
        holder->pad->show();
        holder->pad->raise();
        holder->pad->activateWindow();
    });
    router.SetMessageHandler(kMsgListCustomise, [&window](std::intptr_t wParam, std::intptr_t lParam) {
        OnListCustomiseRequest(window, wParam, lParam);
    });
    MainHooks& hooks = window.State().m_hooks;
    hooks.customizeFolderDialog = [&window](int folderId) { return RunCustomizeFolder(window, folderId); };
    // The hook's two further arguments are not needed by the sheet and are dropped.
    hooks.folderProperties = [&window](int listId, int, int) { ShowFolderProperties(window, listId); };
}

} // namespace brl
