// The main window's compose window and viewers.
#include "app/ui/main_window_compose.h"

#include "addrlist/cert_import.h"
#include "addrlist/ui/color_list.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_item_ops.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/main_window_search.h"
#include "app/ui/main_window_send.h"
#include "app/ui/send_command.h"
#include "app/ui/view_modes.h"
#include "controls/ui/desktop_open.h"
#include "core/base64.h"
#include "core/settings.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/ui/message_owner.h"
#include "project/default_project.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/compose_window.h"
#include "send/ui/to_confirm_dlg.h"
#include "store/mail_file_names.h"
#include "store/mail_store_ops.h"
#include "core/sjis.h"
#include "project/list_slots.h"

#include <QUrl>

namespace brl {

namespace {

// Opens and owns the compose window and the mail viewers of the main window, and answers the
// viewers' questions about lists and rows. At most one compose window exists: the paths that make
// one first call ConfirmDiscardCompose, then fill a CMailItem and hand it to CreateComposeWindow.
// Viewers may be many; OpenViewer files them in m_viewers or, when that is full, in
// m_extraViewers. A viewer does not go away directly: PostClose sends a message that comes back
// through the router to CloseViewer, which deletes it.
constexpr int kTrashList = 1030;
constexpr int kSpamList = 1031;
constexpr int kBackupList = 41000;
constexpr int kExternalList = 42000;
// Both ends belong to the range, so the slot lists take up 50 ids.
constexpr int kFirstSlot = 21000;
constexpr int kLastSlot = 21049;
constexpr int kRecipientListId = 1260;
constexpr int kDraftsViewMode = 3;
constexpr int kSentViewMode = 4;
constexpr int kRecipientViewMode = 5;

bool IsSlotList(int listId)
{
    return listId >= kFirstSlot && listId <= kLastSlot;
}

bool HasExtension(const std::string& path, std::string_view prefix)
{
    // A dot before the last slash belongs to a folder name: "/a.b/mail" has no extension, while
    // "/a.b/mail.eml" has "eml". The comparison ignores case.
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return MatchPrefixNoCase(std::string_view(path).substr(dot + 1), prefix) == prefix.size();
}

} // namespace

MainWindowCompose::MainWindowCompose(CMain& window) : m_window(window) {}

// Viewers are built with a reference to this object, so they have to go before it does.
MainWindowCompose::~MainWindowCompose()
{
    CloseAllViewers();
}

void MainWindowCompose::Attach()
{
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdBugReportMail, [this](int) { OpenFeedbackMail(true); });
    SetFeedbackComposer([this] { OpenFeedbackMail(false); });
    // Registered only when no other part has taken the command, so the order in which the parts
    // attach decides who serves it.
    if (!router.HasCommandHandler(kCmdShowSelectedItem))
        router.SetCommandHandler(kCmdShowSelectedItem, [this](int) { OpenSelectedItem(); });
    // The value is the viewer's pointer as PostClose packed it.
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeCloseViewer, [this](std::intptr_t value) {
        CloseViewer(reinterpret_cast<CViewer*>(value));
    });

    MainHooks& hooks = m_window.State().m_hooks;
    const auto previousClose = hooks.closeToolWindows;
    // Closes the windows of this object first and then runs the hook that was there before; that
    // one is copied, since the assignment replaces it.
    hooks.closeToolWindows = [this, previousClose] {
        CloseAllViewers();
        m_compose.reset();
        if (previousClose)
            previousClose();
    };
    const auto previousFind = hooks.findInStoredMail;
    hooks.findInStoredMail = [this, previousFind] {
        // The active viewer gets the find. Without one the earlier hook runs, and the preview's
        // find bar opens only when no such hook was set.
        for (int i = ViewerCount() - 1; i >= 0; --i)
            if (CViewer* v = Viewer(i); v && v->isActiveWindow()) {
                v->OnFind();
                return;
            }
        if (previousFind)
            previousFind();
        else
            OnFindInPreview();
    };
    router.SetCommandHandler(kCmdFindInPreview, [this](int) { OnFindInPreview(); });

    // Captures only `this` and is copied into the callbacks below, because a list may be made long
    // after Attach has returned. The handler gets the list id but not the clicked rows; it works
    // from the selection.
    auto openOnDoubleClick = [this](int id, CColorList* list) {
        connect(list, &CColorList::rowsDoubleClicked, this, [this, id](int, std::vector<int>) { OnRowsDoubleClicked(id); });
    };
    // Each mail list once it is made: a view's list is made when first shown.
    for (int id : {kTrashList, kSpamList, kBackupList, kExternalList})
        m_window.WhenControlMade(id, this, [openOnDoubleClick, id](QWidget* control) {
            if (auto* list = qobject_cast<CColorList*>(control))
                openOnDoubleClick(id, list);
        });
    m_window.Lists().ForEachSlotList(this, openOnDoubleClick);
}

// ---- the compose window --------------------------------------------------------------------

bool MainWindowCompose::ConfirmDiscardCompose()
{
    // True means that no compose window is left and a new one may be made. False means that the
    // user kept the old one, and the caller has to stop.
    if (!m_compose)
        return true;
    // Only a visible mail that has not been sent is worth the question; a sent or hidden one is
    // dropped without asking.
    if (!m_compose->Sent() && m_compose->isVisible()) {
        // The question is the compose window's: it comes up over that window.
        const MessageOwner owner(m_compose.get());
        if (ShowMessage("現在の編集を中止して、新しい編集を開始しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) {
            if (m_compose->isMinimized())
                m_compose->showNormal();
            m_compose->raise();
            m_compose->activateWindow();
            return false;
        }
    }
    m_compose.reset();
    return true;
}

void MainWindowCompose::CreateComposeWindow(const CMailItem& item, bool feedback)
{
    MainState& state = m_window.State();
    ComposeWindowEnv env;
    // These pointers lead into MainState, so the compose window works on the live settings and
    // servers, and the state has to outlive it.
    env.settings = &state.m_settings;
    env.servers = &state.m_servers;
    env.modalDialogOpen = &state.m_modalDialogOpen;
    env.osKind = state.m_osKind;
    env.dataFolder = state.m_paths.m_dataFolder;
    env.mailFolder = state.m_paths.m_mailRoot;
    if (MainWindowSend* send = m_window.Send())
        env.session.prompt = send->Command().PasswordPrompt();
    // The state is captured by reference, so the values saved are those at the time of the call,
    // not those from when the window opened.
    env.session.saveSettings = [&state] {
        return SaveSettings(state.m_paths.m_dataFolder, state.m_settings, state.m_servers);
    };
    env.confirmRecipients = [](QWidget* parent, const std::string& text,
                               const std::string& label) -> std::optional<std::string> {
        // An empty optional means that the user cancelled, which keeps it apart from a dialog
        // accepted with an empty text.
        CToConfirm dialog(text, label, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.AddressText();
    };
    env.bodyFontChanged = [this] {
        // The fonts are made before the controls, so that the controls can take the new ones.
        if (MainControls* controls = m_window.Controls()) {
            controls->CreateMainFonts();
            controls->CreateMainControls(2);
        }
    };
    m_compose = std::make_unique<CMReply>(std::move(env));
    // The mode and the item have to be in place before OnInitDialog runs.
    m_compose->m_feedbackMode = feedback ? 1 : 0;
    m_compose->SetMailItem(&item);
    // After a failed start nothing is shown and m_compose is empty again, so the next call finds
    // no window to ask about.
    if (!m_compose->OnInitDialog()) {
        m_compose.reset();
        return;
    }
    m_compose->show();
    m_compose->raise();
    m_compose->activateWindow();
}

void MainWindowCompose::OpenComposeWindow(int kind, int signatureMode, const std::string& presetTo,
                                          const std::string& presetServer)
{
    if (!ConfirmDiscardCompose())
        return;
    MainState& state = m_window.State();
    ComposeSource source;
    source.kind = kind;
    source.signatureMode = signatureMode;
    source.presetTo = presetTo;
    source.presetServer = presetServer;
    source.listId = CurrentListIdOf(state);
    const int mode = state.m_viewMode;
    QWidget* recipientList = m_window.GetControl(kRecipientListId);
    // Selected recipients are used in the recipient view, or for a new mail while the recipient
    // list has the focus. A reply started with that focus in another view still goes by the
    // selected row of the current list.
    if (mode == kRecipientViewMode || (kind == kComposeNew && recipientList && m_window.focusWidget() == recipientList)) {
        // A mail to the selected entries of the recipient list.
        source.useRecipients = true;
        source.recipients = SelectedRecipientRows();
    } else if (const int row = SelectedRow(source.listId); row >= 0) {
        const std::string file = RowFile(source.listId, row);
        // A selected row without a file gives nothing to work from, so no window opens. With no
        // row selected the method goes on, and the source carries only the presets.
        if (file.empty())
            return;
        if (mode == kDraftsViewMode || mode == kSentViewMode) {
            // Drafts and sent mails are stored items, mail folders hold mail files, so each has
            // its own field; in the other views neither is set.
            source.itemFile = file;
        } else if (IsMailFolderMode(mode)) {
            source.mailFile = file;
            source.rowFlags = RowFlags(source.listId, row);
            // Text selected in the preview is quoted instead of the whole mail.
            if (MainWindowSearch* search = SearchOf(m_window))
                source.selectedText = search->GetSearchSeedText(true);
        }
    }
    source.headerBlock = (state.m_settings.m_meiboRect2[3] & 0x200) != 0;
    source.servers = &state.m_servers;
    source.sigDefault = state.m_settings.m_sigDefault;
    source.mailFolder = state.m_paths.m_mailRoot;
    CMailItem item;
    if (!PrepareComposeItem(source, item))
        return;
    CreateComposeWindow(item, false);
}

void MainWindowCompose::OpenFeedbackMail(bool bugReport)
{
    // The item is filled by hand here and does not go through PrepareComposeItem, as no row or
    // recipient list plays a part.
    if (!ConfirmDiscardCompose())
        return;
    MainState& state = m_window.State();
    state.m_settings.m_lastCond[1] = 0;
    CMailItem item;
    item.m_replyState = kComposeNew;
    item.m_to = kFeedbackAddress;
    item.m_priority = "X-Priority: 2";
    const std::string os = OsVersionText();
    if (bugReport) {
        item.m_subject = Format("ブレルベーンメーラー２ バグ報告、要望事項  バージョン %s   %s"_sj, std::string(kSettingsVersion).c_str(), os.c_str());
        item.m_presetBody = "バグ報告、要望事項を記入して下さい。\r\n\r\n"_sj;
        item.m_title = "バグ報告、要望事項のメール"_sj;
    } else {
        item.m_subject = Format("ブレルベーンメーラー２への意見　(バージョン %s   %s)"_sj, std::string(kSettingsVersion).c_str(), os.c_str());
        item.m_presetBody = "ご意見をお願いします。\r\n\r\n"_sj;
        item.m_title = "ご意見メール"_sj;
    }
    // The sender and m_serverIndex have to name the same server entry, here the first; change one
    // and the other must follow.
    const CServerEntry& first = state.m_servers[0];
    item.m_from = FormatNameAndAddress(first.m_srvName, first.m_srvMail);
    item.m_serverIndex = 0;
    CreateComposeWindow(item, true);
}

std::vector<ComposeRecipientRow> MainWindowCompose::SelectedRecipientRows() const
{
    std::vector<ComposeRecipientRow> rows;
    MainWindowAddressBook* book = m_window.AddressBook();
    RecipientListView* view = book ? book->Recipients() : nullptr;
    // Without an address book or its view the result is empty, the same as with no row selected.
    if (!view)
        return rows;
    const AddressListModel& model = view->List().List();
    const std::string folder = book->RecipientFolder();
    for (int row = 0, n = view->RowCount(); row < n; ++row) {
        if (!model.IsSelected(row))
            continue;
        ComposeRecipientRow entry;
        // A row without a file name keeps `file` empty; joining would turn it into the path of the
        // folder.
        if (const std::string name = view->Cell(row, RecipientColumn::FileName); !name.empty())
            entry.file = JoinPath(folder, name);
        entry.name = view->Cell(row, RecipientColumn::Name);
        entry.address = view->Cell(row, RecipientColumn::Address);
        rows.push_back(std::move(entry));
    }
    return rows;
}

// ---- viewers ----------------------------------------------------------------------------------

void MainWindowCompose::OnFindInPreview()
{
    // The web views are made first, as the preview pane is asked for only afterwards.
    m_window.EnsureWebViews();
    if (ContentPane* pane = m_window.Preview())
        pane->OpenFindBar();
}

void MainWindowCompose::OpenSelectedItem()
{
    if (m_window.IsFtpListMode(true))
        return;
    MainState& state = m_window.State();
    const int listId = CurrentListIdOf(state);
    const int row = SelectedRow(listId);
    // The tests in this block need a row. With none selected they are skipped and a viewer still
    // opens for the list.
    if (row >= 0) {
        const std::string file = RowFile(listId, row);
        if (file.empty() || !FileExists(file))
            return;
        // Items and lists moved to the trash carry one of these bits and cannot be shown as a
        // mail.
        if (listId == kTrashList && (RowFlags(listId, row) & 0x730000)) {
            ShowMessage("このアイテムは表示できません"_sj, MB_ICONINFORMATION);
            return;
        }
        // Certificates go to the program the desktop has for them, not to a viewer.
        if (HasExtension(file, "cer")) {
            OpenUrlWithDesktop(QUrl::fromLocalFile(ToQString(file)));
            return;
        }
    }
    // The empty file name leaves the viewer to go by the list; OpenMailViewer is the way to name a
    // file.
    OpenViewer(listId, {});
}

void MainWindowCompose::OpenMailViewer(const std::string& mailFile)
{
    OpenViewer(CurrentListIdOf(m_window.State()), mailFile);
}

void MainWindowCompose::OpenViewer(int listId, const std::string& mailFile)
{
    auto* viewer = new CViewer(*this, listId, m_window.State().m_viewMode, mailFile);
    viewer->OnInitDialog();
    viewer->show();
    // The first free place in m_viewers is taken, and only when there is none does the viewer go
    // to m_extraViewers. These two places hold the ownership, so a viewer filed in neither would
    // never be deleted.
    for (CViewer*& slot : m_viewers)
        if (!slot) {
            slot = viewer;
            return;
        }
    m_extraViewers.push_back(viewer);
}

// The pointer is only compared until it is found in one of the two places and is not followed
// before that, so a late message for a viewer already removed does not reach into freed memory.
void MainWindowCompose::CloseViewer(CViewer* viewer)
{
    for (CViewer*& slot : m_viewers)
        if (slot == viewer) {
            slot = nullptr;
            delete viewer;
            return;
        }
    const auto it = std::find(m_extraViewers.begin(), m_extraViewers.end(), viewer);
    if (it != m_extraViewers.end()) {
        m_extraViewers.erase(it);
        delete viewer;
    }
}

void MainWindowCompose::CloseAllViewers()
{
    for (CViewer*& slot : m_viewers) {
        delete slot;
        slot = nullptr;
    }
    for (CViewer* viewer : m_extraViewers)
        delete viewer;
    m_extraViewers.clear();
}

// Empty places in m_viewers are not counted, so the result fits the indexes that Viewer takes.
int MainWindowCompose::ViewerCount() const
{
    int count = static_cast<int>(m_extraViewers.size());
    for (CViewer* slot : m_viewers)
        count += slot != nullptr;
    return count;
}

CViewer* MainWindowCompose::Viewer(int index) const
{
    // Empty places do not use up an index, and what is left of it after the loop points into
    // m_extraViewers. With A, empty, B in m_viewers and C as an extra, index 0 gives A, 1 gives B
    // and 2 gives C. A negative or too large index gives null. Indexes shift when a viewer closes.
    for (CViewer* slot : m_viewers)
        if (slot && index-- == 0)
            return slot;
    return index >= 0 && index < static_cast<int>(m_extraViewers.size()) ? m_extraViewers[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

void MainWindowCompose::OnRowsDoubleClicked(int listId)
{
    if (listId == kTrashList || listId == kSpamList || listId == kBackupList) {
        // The bits are tested from low to high and the first one set wins: with 0x40000 and
        // 0x100000 both set the full-screen view opens and no reply is started. With none of them
        // set the mail opens in a viewer.
        const int flags = BpFlag();
        if (flags & 0x40000) {
            if (ContentPane* pane = m_window.Preview())
                pane->OpenFullScreenView();
            return;
        }
        if (flags & 0x80000) {
            if (MainWindowItemOps* ops = m_window.ItemOps())
                ops->DeleteSelectedWithFocus();
            return;
        }
        if (flags & 0x100000) {
            ComposeMail(kComposeReply, 0);
            return;
        }
        if (flags & 0x200000) {
            ComposeMail(kComposeReplyAll, 0);
            return;
        }
        OpenSelectedItem();
        return;
    }
    // A mail of the external store's drafts folder opens as a draft to send.
    if (listId == kExternalList)
        if (MainWindowMailLists* mailLists = m_window.MailLists();
            mailLists && mailLists->IsExternalDraftsFolder(mailLists->CurrentStoreFolder())) {
            OpenExternalDraft();
            return;
        }
    // A folder list opens its mails; its address rows have their own editor.
    const int row = SelectedRow(listId);
    // The external list opens whatever is selected; a slot list only does so when the selected
    // row's file is an "eml".
    if (listId == kExternalList || (row >= 0 && HasExtension(RowFile(listId, row), "eml")))
        OpenSelectedItem();
}

void MainWindowCompose::OpenExternalDraft()
{
    const int row = SelectedRow(kExternalList);
    // The order matters: the row is tested first, so the user is not asked to give up a running
    // mail when there is no draft to open.
    if (row < 0 || RowCount(kExternalList) == 0 || !ConfirmDiscardCompose())
        return;
    CMailItem item;
    if (!PrepareExternalDraftItem(RowFile(kExternalList, row), m_window.State().m_servers, kExternalList, item))
        return;
    CreateComposeWindow(item, false);
}

// ---- IViewerHost --------------------------------------------------------------------------------

int MainWindowCompose::ViewMode() const
{
    return m_window.State().m_viewMode;
}

int MainWindowCompose::CurrentListId() const
{
    return CurrentListIdOf(m_window.State());
}

void MainWindowCompose::ShowList(int listId, int mode)
{
    // A slot list is made current before the view changes, so that the new view comes up with that
    // list.
    if (IsSlotList(listId))
        m_window.Lists().MakeSlotCurrent(listId);
    m_window.Lists().SetViewMode(mode, 0);
}

int MainWindowCompose::RowCount(int listId) const
{
    return m_window.Lists().RowCount(listId);
}

int MainWindowCompose::SelectedRow(int listId) const
{
    return m_window.Lists().FirstSelectedRow(listId);
}

// Goes through MainWindowCommands, so viewers get the same tests and the same refresh as the
// window's own commands.
void MainWindowCompose::SelectRow(int listId, int row)
{
    if (MainWindowCommands* commands = m_window.Commands())
        commands->SelectListRow(listId, row);
}

void MainWindowCompose::StepRow(int listId, bool forward)
{
    if (MainWindowCommands* commands = m_window.Commands())
        commands->StepList(listId, forward);
}

std::string MainWindowCompose::RowFile(int listId, int row) const
{
    // Slot lists keep the file in a column of their model, and the row is tested against that
    // model first. Other lists are asked through ItemFile.
    if (IsSlotList(listId)) {
        auto* list = qobject_cast<CColorList*>(m_window.GetControl(listId));
        if (!list || row < 0 || row >= list->List().GetItemCount())
            return {};
        return std::string(list->List().GetItemText(row, kFolderListFileColumn));
    }
    return m_window.Lists().ItemFile(listId, row);
}

int MainWindowCompose::FindNextUnreadRow(int listId, int start)
{
    // The window takes the start row before the list id, the other way round than here; both are
    // ints, so a mix-up would compile unnoticed.
    return m_window.FindNextUnreadItem(start, listId, true);
}

std::uint32_t MainWindowCompose::RowFlags(int listId, int row) const
{
    return static_cast<std::uint32_t>(m_window.Lists().ItemFlags(listId, row));
}

std::string MainWindowCompose::ListDisplayName(int listId) const
{
    // A slot's own name is used only when it is not empty; otherwise the general folder name for
    // the id is given.
    if (const CListSlot* slot = m_window.State().m_listSlots.FindListSlot(listId);
        slot && IsSlotList(listId) && !slot->m_displayName.empty())
        return slot->m_displayName;
    return GetFolderDisplayName(listId);
}

int MainWindowCompose::BpFlag() const
{
    return m_window.State().m_settings.m_bpFlag;
}

void MainWindowCompose::FlipBpFlag(int bit)
{
    // Flips the bits given and keeps the rest, so a second call with the same value restores the
    // flag.
    m_window.State().m_settings.m_bpFlag ^= bit;
}

void MainWindowCompose::DeleteSelectedItems()
{
    if (MainWindowItemOps* ops = m_window.ItemOps())
        ops->DeleteSelectedItems(false);
}

void MainWindowCompose::MarkSelectedRead()
{
    // Sent through the router, so the handler registered for the command runs as it does when the
    // command comes from elsewhere.
    m_window.Router().DispatchCommand(1018);
}

void MainWindowCompose::PostClose(QWidget* viewer)
{
    // Posted and not called directly, because CloseViewer deletes the viewer, which may still be
    // running the code that asked to close.
    m_window.Router().PostMessage(kMsgDeferredAction, kCodeCloseViewer, reinterpret_cast<std::intptr_t>(viewer));
}

} // namespace brl
