// The main window's own commands: list stepping, unread search, attachments, message 20345,
// toggles, the remote-list guard and the option boxes of the related-information pages.
#include "app/ui/main_window_commands.h"

#include "addrlist/address_check.h"
#include "addrlist/address_list_model.h"
#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/main_state.h"
#include "app/slot_folder_import.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/view_modes.h"
#include "compose/send_box_fill.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/button_st.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "core/carrier.h"
#include "core/file_helpers.h"
#include "core/mail_records.h"
#include "mail/smime_display.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "store/mail_item_file.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <cstdlib>

namespace brl {

namespace {

// Carries out the commands that act on the list shown in the main window: moving the selection,
// finding unread mails, saving attachments, changing the mail font and enabling the option
// controls. Attach connects the methods to the router by command id or message code, and the
// router calls them from then on. Shared state lives in the window's MainState and in the list
// models; lists and controls are looked up by id when needed, and a missing one is passed over.
// Attach has to run after the other parts have registered, because it wraps handlers it finds in
// the router.
constexpr int kStatusLineId = 6036;
constexpr int kProjectViewMode = 10;

// One dialog function for the whole program, made at first use and handed out by reference, so
// SetAttachmentSaveDialog can assign it before a main window exists.
MainWindowCommands::AttachmentSaveDialog& SaveDialog()
{
    static MainWindowCommands::AttachmentSaveDialog dialog;
    return dialog;
}

// A null widget gives an empty text too, since qobject_cast passes null through;
// AskBodyFileForProject relies on that when one of its fields has not been made.
std::string WidgetText(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return FromQString(line->text());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return FromQString(combo->currentText());
    return {};
}

} // namespace

int IsDropTargetEnabled(int)
{
    return 0;
}

// The window becomes the Qt parent and deletes this object with its other children; m_window is a
// plain reference and must not be used past the window's life.
MainWindowCommands::MainWindowCommands(CMain& window) : QObject(&window), m_window(window) {}

// Has to be called before Attach: Attach looks once whether a dialog exists and then either
// registers the save command or disables its button.
void MainWindowCommands::SetAttachmentSaveDialog(AttachmentSaveDialog dialog)
{
    SaveDialog() = std::move(dialog);
}

bool MainWindowCommands::HasAttachmentSaveDialog()
{
    return static_cast<bool>(SaveDialog());
}

// The handlers capture `this`, so the router must not call them once this object is gone. What
// gets wrapped here is whatever the router holds at this moment; a handler registered later under
// the same id replaces the wrapper and drops the guard.
void MainWindowCommands::Attach()
{
    CCommandRouter& router = m_window.Router();
    for (int id : {kCmdNextItem, kCmdNextMail})
        router.SetCommandHandler(id, [this](int) { OnNextItem(); });
    for (int id : {kCmdPreviousItem, kCmdPreviousMail})
        router.SetCommandHandler(id, [this](int) { OnPreviousItem(); });
    router.SetCommandHandler(kCmdToggleRelatedInfo, [this](int) { OnToggleRelatedInfo(); });
    router.SetCommandHandler(kCmdHideRelatedInfo, [this](int) { OnShowRelatedInfo(); });
    router.SetCommandHandler(kCmdTogglePreviewMode, [this](int) { OnTogglePreviewMode(); });
    router.SetCommandHandler(kCmdMailFontLarger, [this](int) { ApplyMailFontChange(true); });
    router.SetCommandHandler(kCmdMailFontSmaller, [this](int) { ApplyMailFontChange(false); });
    if (HasAttachmentSaveDialog())
        router.SetCommandHandler(kCmdSaveAttachments, [this](int) { OnSaveAttachments(); });
    else if (QWidget* button = m_window.GetControl(kCmdSaveAttachments))
        button->setEnabled(false);

    // Each handler keeps its own copy of `code`, since the router passes on only the argument and
    // OnDeferredAction needs both.
    for (int code : {kCodeChangeCancelled, kCodeOpenItemButton, kCodeRefreshBodyPreview, kCodeTrashButton, kCodeStatusLine, kCodeNewBody,
                     kCodeLayout, kCodeMarkColumn, kCodeExternalEditorButton, kCodeClearSelection,
                     kCodeSelectRowsOfData, kCodeRepaint, kCodeNothingSelected,
                     kCodePreviewStoredPage})
        router.SetMessageCodeHandler(kMsgDeferredAction, code, [this, code](std::intptr_t value) {
            OnDeferredAction(code, value);
        });
    // Code 10 keeps the body menus it already had and gains the body-file question.
    const auto bodyMenus = router.MessageCodeHandlerOf(kMsgDeferredAction, kCodeBodyMenu);
    // The earlier handler was fetched before this call replaces it. Argument 2 asks about the body
    // file; another value goes to the earlier handler, or nowhere when there was none.
    router.SetMessageCodeHandler(kMsgDeferredAction, kCodeBodyMenu, [this, bodyMenus](std::intptr_t value) {
        if (value == 2)
            AskBodyFileForProject();
        else if (bodyMenus)
            bodyMenus(value);
    });

    // The old handler is copied into the lambda because the registration overwrites the router's
    // entry; looking it up at call time would find the wrapper itself and recurse. An id without a
    // handler is left alone, so it does not turn into a command that does nothing.
    for (int id : kFtpGuardedCommands) {
        const CCommandRouter::CommandHandler handler = router.CommandHandlerOf(id);
        if (!handler)
            continue;
        router.SetCommandHandler(id, [this, handler](int command) {
            if (!IsFtpListMode(true))
                handler(command);
        });
    }

    router.SetCommandHandler(6054, [this](int) { OnCsvOptionChanged(); });
    router.SetCommandHandler(6133, [this](int) { OnBodyOptionChanged(); });
    for (int id : {6110, 7020, 7029})
        router.SetCommandHandler(id, [this](int) { OnSendOptionChanged(); });
    for (int id : {6116, 6505})
        router.SetCommandHandler(id, [this](int) { OnCcBccOptionChanged(); });
    router.SetCommandHandler(9000, [this](int) { UpdateRemoteListHighlight(); });
    // This handler is set for the tab class, not for this object, so it can outlive it; the
    // QPointer is then null and the key press is ignored.
    CXPTabCtrl::SetTabSwitchHandler([target = QPointer<MainWindowCommands>(this)](int id) {
        if (target)
            target->OnTabKeySwitch(id);
    });
    // Brings the dependent controls in line with the boxes once, without waiting for a first
    // click.
    UpdatePageOptions();
}

// ---- stepping --------------------------------------------------------------------------------

void MainWindowCommands::OnNextItem()
{
    MainState& state = m_window.State();
    // The project view steps the current slot list; the other views step the list that
    // CurrentListIdOf gives for the state.
    if (state.m_viewMode == kProjectViewMode) {
        SelectNextListItem();
        return;
    }
    StepList(CurrentListIdOf(state), true);
}

void MainWindowCommands::OnPreviousItem()
{
    MainState& state = m_window.State();
    if (state.m_viewMode == kProjectViewMode) {
        SelectPrevListItem();
        return;
    }
    StepList(CurrentListIdOf(state), false);
}

void MainWindowCommands::SelectNextListItem()
{
    if (CColorList* list = m_window.Lists().CurrentSlotList())
        StepList(list->ListId(), true);
}

void MainWindowCommands::SelectPrevListItem()
{
    if (CColorList* list = m_window.Lists().CurrentSlotList())
        StepList(list->ListId(), false);
}

// Works out the target row and leaves the selecting to SelectListRow. A list whose LoadState is
// not idle is skipped, as its rows may still change.
void MainWindowCommands::StepList(int listId, bool forward)
{
    CColorList* list = m_window.Lists().ColorList(listId);
    if (!list || list->List().LoadState.load() != kLoadIdle)
        return;
    const int rows = list->List().GetItemCount();
    if (rows == 0)
        return;
    const int current = list->List().FirstSelectedRow();
    // With nothing selected, both directions go to row 0. Otherwise the step is held inside the
    // list: with 5 rows, forward from row 3 gives 4 and from row 4 gives 4 again, while backward
    // from row 0 stays at 0.
    int next = 0;
    if (current >= 0)
        next = forward ? std::min(current + 1, rows - 1) : std::max(current - 1, 0);
    SelectListRow(listId, next);
}

// Tests the list and the row itself, since callers such as MainWindowCompose::SelectRow come here
// without passing through StepList. A row outside the list changes nothing.
void MainWindowCommands::SelectListRow(int listId, int row)
{
    CColorList* list = m_window.Lists().ColorList(listId);
    if (!list || list->List().LoadState.load() != kLoadIdle || row < 0 || row >= list->List().GetItemCount())
        return;
    const int current = list->List().FirstSelectedRow();
    MainState& state = m_window.State();
    // Raised only around SelectOnly, so code that reads m_listChanging can tell this selection
    // from one the user makes; it is lowered again before the signals below go out. Being a
    // counter, it allows such changes to nest.
    ++state.m_listChanging;
    list->SelectOnly(row);
    --state.m_listChanging;
    // The row kept at either end is not a new selection; a new row is shown as a click shows it.
    if (row != current) {
        emit list->itemChanged(listId, row);
        emit list->listPaneRefresh(listId);
        ShowSelectionStatus(0);
    }
}

// The start row itself is not tested: forward from 4 begins at row 5, backward from 4 at row 3.
// Forward from -1 covers the whole list, and a backward start past the end is cut to the row
// count, so the search begins at the last row.
int MainWindowCommands::FindNextUnreadItem(int start, int listId, bool forward)
{
    MainWindowLists& lists = m_window.Lists();
    const int rows = lists.RowCount(listId);
    const auto unread = [&](int row) {
        // Trash rows with one of the kTrashItemBits are passed over even when kMailRead is not
        // set, as they stand for items and lists, not mails.
        const int flags = lists.ItemFlags(listId, row);
        if (listId == kTrashListId && (flags & kTrashItemBits))
            return false;
        return !(flags & kMailRead);
    };
    if (forward) {
        for (int r = std::max(start + 1, 0); r < rows; ++r)
            if (unread(r))
                return r;
    } else {
        for (int r = std::min(start, rows) - 1; r >= 0; --r)
            if (unread(r))
                return r;
    }
    return -1;
}

// Starts from -1 so that row 0 is tested too.
bool MainWindowCommands::HasUnreadItem(int listId)
{
    return m_window.Lists().RowCount(listId) > 0 && FindNextUnreadItem(-1, listId, true) >= 0;
}

// ---- the attachment button ------------------------------------------------------------------

void MainWindowCommands::OnSaveAttachments()
{
    MainState& state = m_window.State();
    const int mode = state.m_viewMode;
    const bool mailView = IsMailFolderMode(mode);
    // The mail folder views take the attachments out of a mail file, modes 2, 3 and 4 from a
    // stored item file; the other views have nothing to save.
    if (!HasAttachmentSaveDialog() || (!mailView && mode != 2 && mode != 3 && mode != 4))
        return;
    const int listId = CurrentListIdOf(state);
    MainWindowLists& lists = m_window.Lists();
    // The dialog works on a single entry, so exactly one row has to be selected.
    if (lists.SelectedCount(listId, 2) != 1)
        return;
    const int row = lists.FirstSelectedRow(listId);
    const std::string file = lists.ItemFile(listId, row);
    if (row < 0 || file.empty() || !FileExists(file))
        return;
    CMailEntry entry;
    // The files the dialog lists are this command's own, whatever another reading writes
    // meanwhile; they go with the dialog (decrypted ones too), unless the user opened or
    // dragged one out.
    ViewAttachmentFolder files;
    if (mailView) {
        // A mail without the attachment flag is turned away before any file is read or unwrapped.
        if (!(lists.ItemFlags(listId, row) & kMailHasAttachment))
            return;
        const std::string& folder = files.Path();
        if (folder.empty())
            return;
        entry.m_filePath = file;
        // The files of an encrypted or opaque-signed mail are inside its S/MIME data: it is
        // read decrypted (with the keys open this session) or unwrapped, as the pane shows it.
        const SmimeKind kind = SmimeKindOfMailFile(file);
        // A mail of kind Signed keeps its parts readable in the file, so it takes the plain path
        // below together with mails that have no S/MIME data; the other kinds have to be unwrapped
        // first.
        if (kind != SmimeKind::None && kind != SmimeKind::Signed) {
            const UnwrappedMail unwrapped = UnwrapSmimeMail(file);
            if (unwrapped.text.empty()) {
                // Why not: the key is locked or missing, or the data is broken.
                const std::string& why = unwrapped.notice.lines;
                // Only the first line of the notice is shown. Without a line break find gives
                // npos, and substr then keeps the whole text.
                ShowMessage(why.substr(0, why.find('\n')), MB_ICONWARNING);
                return;
            }
            if (!ParseMailEntryText(entry, unwrapped.text, folder))
                return;
        } else if (!ParseMailEntryFile(entry, folder)) {
            return;
        }
    } else {
        // A stored item names its attachments by path, so nothing is unpacked; the list is copied
        // into the entry to serve the same dialog.
        CMailItem item;
        if (!ReadMailItemFile(file, item) || item.m_attachments.empty())
            return;
        entry.m_attachments = item.m_attachments;
    }
    if (entry.m_attachments.empty())
        return;
    // Set for as long as the dialog function runs. That function must not return before its dialog
    // has closed, since `entry` and the folder behind `files` end with this method.
    state.m_modalDialogOpen = 1;
    SaveDialog()(&m_window, entry);
    state.m_modalDialogOpen = 0;
}

// ---- message 20345 --------------------------------------------------------------------------

void MainWindowCommands::OnDeferredAction(int code, std::intptr_t argument)
{
    MainState& state = m_window.State();
    // What the argument means depends on the code. A new code needs a case here and a place in the
    // list that Attach registers; with only one of the two it has no effect.
    switch (code) {
    case kCodeChangeCancelled:
        ShowMessage("変更をキャンセルしました"_sj, MB_ICONINFORMATION);
        break;
    case kCodeOpenItemButton:
        UpdateOpenItemButton();
        break;
    case kCodeRefreshBodyPreview:
        if (MainWindowBody* body = m_window.Body())
            body->ShowBodyPreview();
        break;
    case kCodeTrashButton:
        if (MainWindowAddressBook* book = m_window.AddressBook())
            book->UpdateTrashButton(static_cast<int>(argument));
        break;
    case kCodeStatusLine:
        ShowSelectionStatus(static_cast<int>(argument));
        break;
    case kCodeNewBody:
        // The range is tested on the full-width argument, before it is narrowed to int.
        if (MainWindowBody* body = m_window.Body(); body && argument >= 0 && argument <= 2)
            body->NewBodyOfKind(static_cast<int>(argument));
        break;
    case kCodeLayout:
        if (argument == 0)
            m_window.Layout().Relayout(kSizeRelayout);
        else if (argument == 1)
            m_window.Layout().PlaceListPane(state.m_viewMode, 0);
        break;
    case kCodeMarkColumn: {
        // The argument is a slot index; a slot that is gone by now is passed over.
        if (argument < 0 || argument >= kListSlotCount)
            break;
        if (CColorList* list = m_window.Lists().ColorList(kFirstSlotId + static_cast<int>(argument))) {
            // The mark column is shown when ShowAllMode is not 0; the pane is then placed again to
            // suit the changed columns.
            list->SetMarkColumnShown(list->List().ShowAllMode != 0);
            m_window.Layout().PlaceListPane(state.m_viewMode, 0);
        }
        break;
    }
    case kCodeExternalEditorButton:
        // Argument 0 enables the button, another value disables it.
        if (QWidget* button = m_window.GetControl(1826))
            button->setEnabled(argument == 0);
        break;
    case kCodeClearSelection:
        // The test fails for each row, so together with `exclusive` the whole selection is
        // removed.
        SelectRowsWhere([](int) { return false; }, true);
        break;
    case kCodeSelectRowsOfData:
        // Adds the row to the selection and leaves the others as they are. An argument outside the
        // list matches no row.
        SelectRowsWhere([argument](int row) { return row == argument; }, false);
        break;
    case kCodeRepaint:
        m_window.update();
        if (QWidget* client = m_window.Client())
            client->update();
        break;
    case kCodeNothingSelected:
        if (MainWindowMailLists* mail = m_window.MailLists())
            mail->PreviewItem({}, 0);
        break;
    case kCodePreviewStoredPage:
        // The mail last shown from the current list, again with the flags given.
        if (MainWindowMailLists* mail = m_window.MailLists())
            mail->PreviewItem(mail->RememberedPath(CurrentListIdOf(state)), static_cast<std::uint32_t>(argument));
        break;
    default:
        break;
    }
}

// Matching rows are selected; the rest are deselected only with `exclusive` and otherwise keep
// their state. Nothing happens while the list is loading.
void MainWindowCommands::SelectRowsWhere(const std::function<bool(int row)>& select, bool exclusive)
{
    CColorList* list = m_window.Lists().ColorList(CurrentListIdOf(m_window.State()));
    if (!list || list->List().LoadState.load() != kLoadIdle)
        return;
    AddressListModel& model = list->List();
    for (int r = 0, n = model.GetItemCount(); r < n; ++r) {
        if (select(r))
            list->SetRowSelected(r, true);
        else if (exclusive && model.IsSelected(r))
            list->SetRowSelected(r, false);
    }
}

void MainWindowCommands::ShowSelectionStatus(int kind)
{
    auto* line = qobject_cast<QLabel*>(m_window.GetControl(kStatusLineId));
    if (!line)
        return;
    // Cleared first, so the early returns below leave an empty line and not the text of an earlier
    // selection.
    line->clear();
    MainState& state = m_window.State();
    MainWindowLists& lists = m_window.Lists();
    if (kind == 0) {
        // Kind 0 looks at the list being edited, chosen with the help of the main tab and the send
        // box; kinds 1 and 2 use the current list of the view.
        const int listId = CurrentEditListIdOf(state, m_window.Layout().MainTab(), m_window.Layout().SendBoxActive(), 0);
        AddressListModel* model = lists.FindListEntry(listId);
        if (!model || model->LoadState.load() != kLoadIdle)
            return;
        const int first = model->FirstSelectedRow();
        if (first < 0)
            return;
        int count = 0;
        for (int r = first, n = model->GetItemCount(); r < n && model->IsSelected(r); ++r)
            ++count;
        line->setText(ToQString(Format("%d 件選択しています"_sj, count)));
        return;
    }
    AddressListModel* model = lists.FindListEntry(CurrentListIdOf(state));
    if (!model || model->LoadState.load() != kLoadIdle)
        return;
    const int row = model->FirstSelectedRow();
    if (row < 0)
        return;
    if (kind == 1) {
        MainWindowBody* body = m_window.Body();
        if (!body || !body->IsMobile())
            return;
        const int carrier = GetCarrierOfAddress(model->GetItemText(row, 3));
        // The order matches the controls 6169 to 6172: an au address checks 6170, the second one.
        // This kind sets only the boxes, so the status line stays empty.
        const int codes[] = {kCarrierDocomo, kCarrierAu, kCarrierSoftbank, kCarrierOther};
        for (int i = 0; i < 4; ++i)
            if (auto* box = qobject_cast<QAbstractButton*>(m_window.GetControl(6169 + i)))
                box->setChecked(codes[i] == carrier);
        return;
    }
    if (kind != 2)
        return;
    // Column 1 holds the mark and column 3 the address. A mark not named below leaves `text`
    // empty. For "E" the syntax check is run again, because the mark alone does not tell which
    // error it was.
    const std::string_view mark = model->GetItemText(row, 1);
    std::string text;
    if (mark == kMarkDuplicate)
        text = "メールアドレスが重複しています"_sj;
    else if (mark == kMarkNotSendDomain)
        text = "不送信ドメインのメールアドレスです"_sj;
    else if (mark == kMarkNotSend)
        text = "不送信メールアドレスです"_sj;
    else if (mark == kMarkNotSelected)
        text = "条件抽出によって除外されました"_sj;
    else if (mark == kMarkRemovalMerge)
        text = "名簿マージ機能によって除外されました"_sj;
    else if (mark == kMarkAddedMerge)
        text = "名簿マージ機能によって追加されました"_sj;
    else if (mark == kMarkExtractedBase)
        text = "キーワード抽出でのメールアドレスです"_sj;
    else if (mark == kMarkExtractedAdded)
        text = "キーワード抽出でのメールアドレスです（名簿マージ機能による追加）"_sj;
    else if (mark == "E")
        text = Format("ﾒｰﾙｱﾄﾞﾚｽｴﾗｰ(%s)"_sj, GetAddressErrorText(CheckAddressSyntax(model->GetItemText(row, 3))).c_str());
    line->setText(ToQString(text));
}

void MainWindowCommands::UpdateOpenItemButton()
{
    // Without a current list the CSV icon is chosen. m_openItemIcon is set even when the button
    // has not been made, so OpenItemIcon can still answer.
    const AddressListModel* list = m_window.Lists().CurrentAddressList();
    m_openItemIcon = list && !list->IsCsvList ? kOpenItemFolderIcon : kOpenItemCsvIcon;
    if (auto* button = qobject_cast<CButtonST*>(m_window.GetControl(kCmdOpenListItem))) {
        button->SetIconResourceSized(m_openItemIcon, 16);
        button->update();
    }
}

void MainWindowCommands::AskBodyFileForProject()
{
    const std::string chosen = WidgetText(m_window.GetControl(6011));
    // No question is asked when nothing is chosen, when fields 6011 and 6078 already hold the same
    // text, or when there is no current project to change.
    if (chosen.empty() || chosen == WidgetText(m_window.GetControl(6078)) || !m_window.Lists().CurrentProjectLive())
        return;
    if (ShowMessage(Format("%s\nをプロジェクトの本文に設定しますか?"_sj, chosen.c_str()), MB_OKCANCEL | MB_ICONINFORMATION)
        != IDOK)
        return;
    if (MainWindowBodyCommands* commands = BodyCommandsOf(m_window))
        commands->SetProjectBodyFile(chosen, 0);
}

// ---- toggles ---------------------------------------------------------------------------------

void MainWindowCommands::OnToggleRelatedInfo()
{
    CMainLayout& layout = m_window.Layout();
    layout.SetRelatedInfoHidden(!layout.RelatedInfoHiddenFlag());
}

void MainWindowCommands::OnShowRelatedInfo()
{
    // The button sits on the view it hides.
    m_window.Layout().SetRelatedInfoHidden(true);
}

void MainWindowCommands::OnTogglePreviewMode()
{
    MainState& state = m_window.State();
    // The bit is flipped before the selection is shown again, so that the preview can follow the
    // new setting; a second call brings the old one back.
    state.m_settings.m_bpFlag ^= 0x400;
    if (MainWindowMailLists* mail = m_window.MailLists())
        mail->SelectionToPreview(CurrentListIdOf(state), -1);
}

void MainWindowCommands::ApplyMailFontChange(bool larger)
{
    MainState& state = m_window.State();
    // The height is a negative pixel height or a positive cell height: a step moves it away
    // from zero or toward it.
    int& height = state.m_settings.m_fontm[0];
    // A height of -12 grows to -13 and shrinks to -11; 12 grows to 13 and shrinks to 11. Shrinking
    // stops at a distance of 3, so it cannot carry the height to 0 or over to the other sign.
    const int step = height < 0 ? -1 : 1;
    if (larger)
        height += step;
    else if (std::abs(height) > 3)
        height -= step;
    // The setting has changed by now even if there are no controls; only the visible part is left
    // out.
    MainControls* controls = m_window.Controls();
    if (!controls)
        return;
    // The font is made anew from the changed height before the editors get it. The selected mail
    // is shown again last, after the display look has been installed, so that it appears in the
    // new size.
    controls->RecreateMailFont();
    for (int id : {6016, 6079})
        if (QWidget* w = m_window.GetControl(id))
            w->setFont(controls->MailFont());
    // The mail pages take their size from the display look.
    if (MainWindowPreview* place = m_window.PreviewPlace())
        place->InstallDisplayLook();
    const int listId = CurrentListIdOf(state);
    if (IsStoredMailListId(listId))
        if (const int row = m_window.Lists().FirstSelectedRow(listId); row >= 0)
            if (ContentPane* pane = m_window.Preview())
                pane->PreviewSelectedMail(row);
}

void MainWindowCommands::OnTabKeySwitch(int tabId)
{
    // The main and body-mode tabs change their pages through the layout's own connection to
    // them; the list pane's tab also brings its buttons up to date.
    if (tabId == 6531)
        m_window.Layout().UpdateListPaneButtons(m_window.State().m_viewMode);
}

bool MainWindowCommands::IsFtpListMode(bool showMessage)
{
    // Box 9000 alone decides; a box that has not been made counts as unchecked, so the list is
    // then taken as not remote.
    if (!IsChecked(9000))
        return false;
    if (showMessage)
        ShowMessage(kFtpListRefusal, MB_ICONQUESTION | MB_OK);
    return true;
}

// ---- option boxes ----------------------------------------------------------------------------

void MainWindowCommands::Enable(int id, bool on) const
{
    if (QWidget* w = m_window.GetControl(id))
        w->setEnabled(on);
}

bool MainWindowCommands::IsChecked(int id) const
{
    auto* box = qobject_cast<QAbstractButton*>(m_window.GetControl(id));
    return box && box->isChecked();
}

void MainWindowCommands::OnCsvOptionChanged()
{
    const CProject* project = m_window.Lists().CurrentProjectLive();
    // At most one group is enabled: a list file enables the first, another non-empty path the
    // second. Without a project both are disabled.
    const bool csv = project && IsListFilePath(project->m_file);
    const bool folder = project && !project->m_file.empty() && !csv;
    for (int id : {6058, 6059, 6060, 6061, 6063, 6066, 6062})
        Enable(id, csv);
    for (int id : {6056, 6048})
        Enable(id, folder);
}

void MainWindowCommands::OnBodyOptionChanged()
{
    for (int id : {6134, 6135, 6133, 6136, 6137, 6138, 6518})
        Enable(id, true);
    for (int id = 6140; id <= 6147; ++id)
        Enable(id, true);
}

void MainWindowCommands::OnSendOptionChanged()
{
    // Box 6110 switches between two groups: checked, it enables 6111 to 6114 and disables 7026 to
    // 7030; unchecked, it does the reverse. The group 7020 to 7024 does not depend on it.
    const bool fast = IsChecked(6110);
    for (int id : {6114, 6112, 6113, 6111})
        Enable(id, fast);
    // The certificate dialogs are part of the program: always at hand.
    for (int id : {7026, 7027, 7028, 7029, 7030})
        Enable(id, !fast);
    for (int id : {7024, 7022, 7020, 7021, 7023})
        Enable(id, true);
}

void MainWindowCommands::OnCcBccOptionChanged()
{
    // Each box rules its own pair of controls, so both pairs can be enabled together.
    const bool cc = IsChecked(6116);
    const bool bcc = IsChecked(6505);
    Enable(6117, cc);
    Enable(6118, cc);
    Enable(6512, bcc);
    Enable(6513, bcc);
}

void MainWindowCommands::UpdateRemoteListHighlight()
{
    // Passes false so that no message comes up: this is a refresh, also run by UpdatePageOptions,
    // not a refused command. Without a current list the highlight is off even when box 9000 is
    // checked.
    if (MainControls* controls = m_window.Controls())
        controls->SetRemoteListHighlight(m_window.Lists().CurrentAddressList() && IsFtpListMode(false));
}

void MainWindowCommands::UpdatePageOptions()
{
    OnCsvOptionChanged();
    OnBodyOptionChanged();
    OnSendOptionChanged();
    OnCcBccOptionChanged();
    UpdateRemoteListHighlight();
}

} // namespace brl
