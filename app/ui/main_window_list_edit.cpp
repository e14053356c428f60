// The item editor and the list-file commands of the main window.
#include "app/ui/main_window_list_edit.h"

#include "addrlist/address_list_model.h"
#include "addrlist/cond_file.h"
#include "addrlist/contact_rows.h"
#include "addrlist/folder_item_files.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_loader.h"
#include "addrlist/list_save.h"
#include "addrlist/list_undo.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/cond_dialog.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "addrlist/ui/merge_dialog.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_address_book.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/view_modes.h"
#include "controls/ui/desktop_open.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "project/list_slots.h"
#include "project/project_file.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace brl {


// Lets the user edit rows of the current address list in place and manage the file or folder the
// list comes from. Attach binds the command numbers to handlers, which check the list and the
// editor mode, set m_editRow to a row or a marker and open the fields through UpdateItemEditor.
// Save or Return then runs Commit. CSV rows go through ModifyCsvListItem and the undo list and
// reach the file with the save commands, while folder lists write the item's own file at once. Row
// changes end in AfterRowsChanged, which brings view, editor and counts into line; changes of the
// source end in Reload.
MainWindowListEdit::MainWindowListEdit(CMain& window) : m_window(window) {}

// Must run once the controls exist, because it looks up the comment box and connects to its line
// edit. The handlers capture this, so the object has to outlive every call from the router and the
// Return hook.
void MainWindowListEdit::Attach()
{
    CCommandRouter& router = m_window.Router();
    router.SetCommandHandler(kCmdModifyItem, [this](int) { OnModifyItem(); });
    router.SetCommandHandler(kCmdDeleteItem, [this](int) { OnDeleteItem(); });
    router.SetCommandHandler(kCmdDeleteItemMenu, [this](int) { OnDeleteItem(); });
    router.SetCommandHandler(kCmdInsertItem, [this](int) { OnInsertItem(); });
    router.SetCommandHandler(kCmdAddItem, [this](int) { OnAddItem(); });
    router.SetCommandHandler(kCmdDuplicateItem, [this](int) { OnDuplicateItem(); });
    router.SetCommandHandler(kCmdUndoItem, [this](int) { OnUndoItem(); });
    router.SetCommandHandler(kCmdSaveList, [this](int) { OnSaveList(); });
    router.SetCommandHandler(kCmdSaveListAs, [this](int) { OnSaveListAs(); });
    router.SetCommandHandler(kCmdReloadList, [this](int) { OnReloadList(); });
    router.SetCommandHandler(kCmdToggleShowAll, [this](int) { OnToggleShowAllMode(); });
    router.SetCommandHandler(kCmdDefaultDisplayMode, [this](int) { OnSetDefaultDisplayMode(); });
    router.SetCommandHandler(kCmdNewList, [this](int) { OnNewList(); });
    for (int id : {kCmdReselectListFile, kCmdReselectListFile2})
        router.SetCommandHandler(id, [this](int) { OnReselectListFile(); });
    for (int id : {kCmdReselectListFolder, kCmdReselectListFolder2})
        router.SetCommandHandler(id, [this](int) { OnReselectListFolder(); });
    for (int id : {kCmdListConditions, kCmdListConditions2})
        router.SetCommandHandler(id, [this](int) { OnListConditions(); });
    router.SetCommandHandler(kCmdListKeywords, [this](int) { OnListKeywords(); });
    router.SetCommandHandler(kCmdOpenListItem, [this](int) { OnOpenListItem(); });
    router.SetCommandHandler(kCmdOpenListFolder, [this](int) { OnOpenListFolder(); });
    router.SetCommandHandler(kCmdMergeSettings, [this](int) { OnMergeSettings(); });

    m_window.State().m_hooks.handleReturnKey = [this] { return HandleReturnKey(); };
    if (auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(6035))) {
        if (QLineEdit* edit = combo->lineEdit()) {
            // textEdited fires for the user's typing but not for setText or setEditText, so
            // filling the box from code does not count as a change.
            connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
                if (m_mode == kEditorShow || m_commentIndex < 0 ||
                    m_commentIndex >= static_cast<int>(m_comments.size()))
                    return;
                // Stored with each keystroke, because picking another entry replaces the text in
                // the box.
                m_comments[static_cast<std::size_t>(m_commentIndex)] = FromQString(text);
                m_commentsModified = true;
            });
        }
        // activated reports a choice made by the user; the setCurrentIndex call in
        // UpdateItemEditor does not trigger it.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            if (m_mode == kEditorShow || index < 0 || index >= static_cast<int>(m_comments.size()))
                return;
            // The entry left keeps what was typed; the picked one shows its own text.
            if (m_commentIndex >= 0 && m_commentIndex < combo->count())
                combo->setItemText(m_commentIndex, ToQString(m_comments[static_cast<std::size_t>(m_commentIndex)]));
            // From here on typing goes to the picked comment, since the textEdited handler writes
            // to m_comments at this index.
            m_commentIndex = index;
            combo->setEditText(ToQString(m_comments[static_cast<std::size_t>(index)]));
        });
    }
    UpdateItemEditor(kEditorShow);
}

// ---- helpers ---------------------------------------------------------------------------------

AddressListModel* MainWindowListEdit::List()
{
    // Null in every view mode but 10, so the commands that begin with a check of List() do nothing
    // on the other pages.
    return m_window.State().m_viewMode == 10 ? m_window.Lists().CurrentAddressList() : nullptr;
}

CColorList* MainWindowListEdit::View()
{
    return m_window.Lists().CurrentSlotList();
}

CProject* MainWindowListEdit::Project()
{
    return m_window.Lists().CurrentProjectLive();
}

// False for a folder list and also when there is no list; code that needs to tell the two apart
// has to test List() as well.
bool MainWindowListEdit::IsCsv()
{
    const AddressListModel* list = List();
    return list && list->IsCsvList;
}

// True when at least one added merge file is named and m_mpFileNG is not set. OnModifyItem then
// refuses to edit a CSV list.
bool MainWindowListEdit::AddedMergeInUse()
{
    const CProject* project = Project();
    if (!project || project->m_mpFileNG)
        return false;
    for (const std::string& f : project->m_mpFile)
        if (!f.empty())
            return true;
    return false;
}

// Reads a line edit or a combo box. A missing control or one of another type gives an empty
// string, which looks the same as an empty field.
std::string MainWindowListEdit::FieldText(int id) const
{
    QWidget* w = m_window.GetControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return FromQString(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return FromQString(combo->currentText());
    return {};
}

// QLineEdit::setText also resets the modified flag, so a text put in here does not make
// FieldsModified true. A combo box is written only when editable, as otherwise it has no edit text
// of its own.
void MainWindowListEdit::SetFieldText(int id, const std::string& text)
{
    QWidget* w = m_window.GetControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(ToQString(text));
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        combo->setEditText(ToQString(text));
}

// The line edits keep their own modified flag; the comment box needs m_commentsModified, which the
// textEdited handler sets. UpdateItemEditor resets both kinds, so the answer covers the time since
// the last mode change.
bool MainWindowListEdit::FieldsModified() const
{
    for (int id : {6031, 6033, 6043})
        if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(id)); edit && edit->isModified())
            return true;
    return m_commentsModified;
}

// Takes the visible comment text back into m_comments. It leaves m_commentsModified alone, so the
// call by itself never makes Commit write a row.
void MainWindowListEdit::StoreCommentEdit()
{
    if (m_commentIndex >= 0 && m_commentIndex < static_cast<int>(m_comments.size()))
        m_comments[static_cast<std::size_t>(m_commentIndex)] = FieldText(6035);
}

void MainWindowListEdit::ShowStatus(const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(m_window.GetControl(6036)))
        label->setText(ToQString(text));
}

// Common end of the row changes. selectRow is the row to select afterwards; the folder deletion
// passes -1 when no row is left.
void MainWindowListEdit::AfterRowsChanged(int selectRow)
{
    // Refreshing and selecting can report a new selection. While this flag is set
    // OnSelectionChanged ignores it, so the editor is closed once, below, and not in the middle of
    // the refresh.
    m_changingEditor = true;
    if (CColorList* view = View()) {
        view->RefreshFromList();
        view->SelectOnly(selectRow);
    }
    m_changingEditor = false;
    if (AddressListModel* list = List())
        ShowStatus(ListCountStatusText(list->GetItemCount()));
    // Comes before the row's fields are shown, because it rebuilds the comment box with blank
    // entries.
    UpdateItemEditor(kEditorShow);
    if (CColorList* view = View())
        m_window.Lists().ShowSelectedItemFields(view->ListId(), selectRow);
    m_window.Views().ShowSendListCounts();
    m_window.Lists().RefreshFolderTreeCounts();
}

// ---- the editor ------------------------------------------------------------------------------

int MainWindowListEdit::HandleReturnKey()
{
    // Gives 1 when the key was used here and 0 when it was not meant for this editor. A refused or
    // impossible action on the path field still gives 1.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return 0;
    // The focus may be on a child of the control: in an editable combo box the inner line edit has
    // it, not the box itself.
    auto is = [&](int id) {
        QWidget* w = m_window.GetControl(id);
        return w && (w == focus || w->isAncestorOf(focus));
    };
    if (is(6003)) {
        // The typed path becomes the list's source and the list opens anew.
        CProject* project = Project();
        if (!project || !ConfirmDiscardListChanges(true))
            return 1;
        // Blanks and tabs at the end are dropped, so "list.csv  " opens "list.csv"; those at the
        // front stay.
        std::string path = FieldText(6003);
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
            path.pop_back();
        // The undo list needs no clearing here, as ConfirmDiscardListChanges(true) has already
        // emptied it when the user agreed.
        project->m_file = path;
        SetFieldText(6046, path);
        Reload();
        return 1;
    }
    if (m_mode != kEditorShow && (is(6031) || is(6033) || is(6043) || is(6035))) {
        Commit();
        return 1;
    }
    return 0;
}

// Picking another row while an edit is open drops the edit without writing it. Selection changes
// made by AfterRowsChanged itself are left out through m_changingEditor.
void MainWindowListEdit::OnSelectionChanged()
{
    if (!m_changingEditor && m_mode != kEditorShow)
        UpdateItemEditor(kEditorShow);
}

// Puts all editor controls into the state for one mode. For kEditorModify m_editRow must already
// be set, because the comments are read from that row; name and address are filled by the caller
// afterwards.
void MainWindowListEdit::UpdateItemEditor(int mode)
{
    m_mode = mode;
    AddressListModel* list = List();
    const bool csv = list && list->IsCsvList;
    const bool hasRows = list && list->GetItemCount() > 0;
    for (int id : {6031, 6033, 6043})
        if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(id))) {
            // Read-only while showing, writable in the other modes. The cleared modified flag is
            // the starting point from which FieldsModified judges the edit.
            edit->setReadOnly(mode == kEditorShow);
            edit->setModified(false);
        }
    m_commentsModified = false;
    auto* combo = qobject_cast<QComboBox*>(m_window.GetControl(6035));
    if (combo && combo->lineEdit())
        combo->lineEdit()->setReadOnly(mode == kEditorShow);
    auto button = [this](int id, bool on, const char* caption = nullptr) {
        if (auto* b = qobject_cast<QAbstractButton*>(m_window.GetControl(id))) {
            b->setEnabled(on);
            if (caption)
                b->setText(ToQString(caption));
        }
    };

    // A folder list has no comment columns here, so m_comments stays empty and the range checks on
    // m_commentIndex reject index 0.
    const int n = csv ? list->CommentColumns : 0;
    m_comments.assign(static_cast<std::size_t>(n), std::string());
    m_commentIndex = 0;
    if (mode == kEditorModify && list) {
        // Comments follow name (column 2) and address (column 3). With three comment columns, c =
        // 0, 1, 2 reads columns 4, 5 and 6.
        const int row = m_editRow;
        for (int c = 0; c < n; ++c)
            m_comments[static_cast<std::size_t>(c)] = std::string(list->GetItemText(row, 4 + c));
    }
    if (combo && csv) {
        // Taken before clear(), which also empties the edit text. In show mode it is put back, so
        // rebuilding the entries does not blank what the user sees.
        const QString shown = combo->currentText();
        // Clearing and refilling moves the current index several times; listeners on the box
        // should not react to those steps.
        combo->blockSignals(true);
        combo->clear();
        for (const std::string& c : m_comments)
            combo->addItem(ToQString(c));
        if (n > 0)
            combo->setCurrentIndex(0);
        combo->setEditText(mode == kEditorShow ? shown : (n > 0 ? ToQString(m_comments[0]) : QString()));
        combo->blockSignals(false);
    }
    // A new row starts with empty name and address. If nothing is typed, Commit finds no change
    // and closes the editor without adding a row.
    if (mode == kEditorAdd || mode == kEditorInsert) {
        SetFieldText(6031, {});
        SetFieldText(6033, {});
    }

    const char* change = "変更"_sj;
    const char* save = "保存"_sj;
    // A missing list comes this way too, with ready false, which turns the buttons off in show
    // mode. Past this block list is known to be non-null.
    if (!csv) {
        // Folder lists change their item files at once: no insert, duplicate or undo.
        if (combo)
            combo->setEnabled(false);
        for (int id : {6026, 6028, 6029})
            button(id, false);
        auto* subject = qobject_cast<QLineEdit*>(m_window.GetControl(6043));
        const bool ready = list != nullptr;
        switch (mode) {
        case kEditorShow:
            // Changing and deleting need a row, while adding works on an empty folder as well.
            button(6024, ready && hasRows, change);
            button(6025, ready && hasRows);
            button(6027, ready, "追加"_sj);
            break;
        case kEditorModify:
            button(6024, true, save);
            button(6025, false);
            button(6027, false, "追加"_sj);
            // Replaces the read-only state set above: only a mail file has a subject that can be
            // rewritten, so for contacts and vCards the field stays locked.
            if (subject)
                subject->setReadOnly(FolderItemKindOf(RowFile(m_editRow)) != FolderItemKind::Mail);
            break;
        default:
            button(6024, false, change);
            button(6025, false);
            // While adding to a folder list the add button turns into the save button, matching
            // OnAddItem, which commits in this mode.
            button(6027, true, save);
            if (subject) {
                // A ready-made subject, selected so that typing replaces it. Leaving it as it is
                // does not count as a change.
                subject->setText(ToQString("新しく挿入するアイテムの件名"_sj));
                subject->selectAll();
                subject->setModified(false);
            }
            break;
        }
        if (mode == kEditorAdd)
            if (QWidget* address = m_window.GetControl(6033))
                address->setFocus();
        return;
    }
    if (combo)
        combo->setEnabled(true);
    switch (mode) {
    case kEditorShow:
        button(6024, hasRows, change);
        button(6025, hasRows);
        button(6026, hasRows);
        button(6027, true);
        button(6028, hasRows);
        // Undo is offered only while there is a recorded change, the same test OnUndoItem makes.
        button(6029, !list->UndoList.empty());
        break;
    default:
        // For CSV lists the change button saves in all three edit modes, which is why OnModifyItem
        // commits an add or insert too.
        button(6024, true, save);
        for (int id : {6025, 6026, 6027, 6028, 6029})
            button(id, false);
        break;
    }
    if (mode == kEditorAdd || mode == kEditorInsert)
        if (QWidget* address = m_window.GetControl(6033))
            address->setFocus();
}

// One command both opens and saves: in show mode it starts the edit of the first selected row, in
// an edit mode it commits. Remote lists cannot be edited.
void MainWindowListEdit::OnModifyItem()
{
    AddressListModel* list = List();
    if (!list || (Project() && IsRemotePath(Project()->m_file)))
        return;
    if (m_mode != kEditorShow) {
        // Adding to a folder list is committed by the add command, so this one ignores it.
        if (m_mode == kEditorModify || IsCsv())
            Commit();
        return;
    }
    if (IsCsv() && AddedMergeInUse()) {
        ShowMessage("この名簿は変更できません。\n（追加マージされているため）"_sj, MB_ICONINFORMATION);
        return;
    }
    const int row = list->FirstSelectedRow();
    if (row < 0)
        return;
    if (!IsCsv() && FolderItemKindOf(RowFile(row)) == FolderItemKind::Certificate) {
        ShowMessage("このアイテムは変更できません。"_sj, MB_ICONINFORMATION);
        return;
    }
    // Set before UpdateItemEditor, which reads the row's comments and its kind of file from it.
    m_editRow = row;
    UpdateItemEditor(kEditorModify);
    // Filled only after the mode change. The subject field is not set here and keeps the text it
    // shows, which ModifyFolderListItem later passes on for a mail file.
    SetFieldText(6031, std::string(list->GetItemText(row, 2)));
    SetFieldText(6033, std::string(list->GetItemText(row, 3)));
    // Filling the fields is not an edit; with the flags cleared, saving without typing just closes
    // the editor.
    for (int id : {6031, 6033})
        if (auto* edit = qobject_cast<QLineEdit*>(m_window.GetControl(id)))
            edit->setModified(false);
}

// CSV lists only. The selected row marks the place: it is the row that will follow the new one, so
// a selection is required.
void MainWindowListEdit::OnInsertItem()
{
    AddressListModel* list = List();
    if (!list || !IsCsv() || m_mode != kEditorShow || (Project() && IsRemotePath(Project()->m_file)))
        return;
    const int row = list->FirstSelectedRow();
    if (row < 0) {
        ShowMessage("挿入する行の後の行を選択してください"_sj, MB_ICONINFORMATION);
        return;
    }
    // m_insertRow holds the place and m_editRow only a marker; Commit hands both to
    // ModifyCsvListItem.
    m_insertRow = row;
    m_editRow = kEditInsert;
    UpdateItemEditor(kEditorInsert);
}

// For a folder list the second press commits. For a CSV list this command only opens the editor;
// saving goes through the change command or Return.
void MainWindowListEdit::OnAddItem()
{
    CProject* project = Project();
    if (!List() || (project && IsRemotePath(project->m_file)))
        return;
    if (!IsCsv()) {
        if (m_mode == kEditorAdd) {
            Commit();
            return;
        }
        if (m_mode != kEditorShow)
            return;
        // The new item becomes a file inside this folder, so the folder has to exist before the
        // editor opens.
        if (!project || !IsDirectory(project->m_file)) {
            ShowMessage("フォルダ名が無効なので追加できません。"_sj, MB_ICONQUESTION);
            return;
        }
        m_editRow = kEditAppend;
        UpdateItemEditor(kEditorAdd);
        return;
    }
    if (m_mode != kEditorShow)
        return;
    m_editRow = kEditAppend;
    UpdateItemEditor(kEditorAdd);
}

// Copies the selected row without opening the editor. The marker kEditDuplicate tells Commit to
// skip the fields and pass on only the row in m_insertRow.
void MainWindowListEdit::OnDuplicateItem()
{
    AddressListModel* list = List();
    if (!list || !IsCsv() || m_mode != kEditorShow || (Project() && IsRemotePath(Project()->m_file)))
        return;
    const int row = list->FirstSelectedRow();
    if (row < 0) {
        ShowMessage("二重化する行を選択してください"_sj, MB_ICONINFORMATION);
        return;
    }
    if (ShowMessage(Format("%d 行目を二重化します"_sj, row + 1), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    m_editRow = kEditDuplicate;
    m_insertRow = row;
    Commit();
}

// Writes the open edit, by file for folder lists and through the row list for CSV. OnDuplicateItem
// also calls it from show mode, which works because only the folder branch looks at m_mode.
void MainWindowListEdit::Commit()
{
    AddressListModel* list = List();
    if (list && !list->IsCsvList) {
        if (m_mode == kEditorAdd) {
            const int row = AddMailFileItem(FieldText(6031), FieldText(6033), FieldText(6043));
            // A failed add has not reached AfterRowsChanged, so the editor has to be closed here.
            if (row < 0)
                UpdateItemEditor(kEditorShow);
        } else if (m_mode == kEditorModify) {
            ModifyFolderListItem(m_editRow);
        }
        return;
    }
    if (!list) {
        UpdateItemEditor(kEditorShow);
        return;
    }
    // Must come before the comments are copied into fields below, so that they hold the text now
    // in the box.
    StoreCommentEdit();
    const bool duplicate = m_editRow == kEditDuplicate;
    // An edit in which nothing was typed ends without touching the row. A duplicate has no typed
    // fields and passes this test by.
    if (!duplicate && !FieldsModified()) {
        UpdateItemEditor(kEditorShow);
        return;
    }
    ListItemFields fields;
    if (!duplicate) {
        fields.name = FieldText(6031);
        fields.address = FieldText(6033);
        fields.comments = m_comments;
        // A blank address ends the edit and writes nothing. The field gets the row's old address
        // back, or becomes empty when m_editRow is a marker and no row.
        if (IsBlankAddress(fields.address)) {
            ShowMessage("メールアドレスは空白にはできません"_sj, MB_ICONWARNING);
            SetFieldText(6033, m_editRow >= 0 ? std::string(list->GetItemText(m_editRow, 3)) : std::string());
            UpdateItemEditor(kEditorShow);
            return;
        }
    }
    MainState& state = m_window.State();
    // Raised only for the time of the change and back at 0 before AfterRowsChanged refreshes the
    // view; ModifyFolderListItem does the same.
    state.m_listChanging = 1;
    const int row = ModifyCsvListItem(*list, m_editRow, m_insertRow, fields);
    state.m_listChanging = 0;
    AfterRowsChanged(row);
}

// Deletes all selected rows; the first one is looked up only to see that there is a selection. Not
// available while an edit is open, because m_editRow would then point to another row.
void MainWindowListEdit::OnDeleteItem()
{
    AddressListModel* list = List();
    if (!list || m_mode != kEditorShow || (Project() && IsRemotePath(Project()->m_file)))
        return;
    if (list->FirstSelectedRow() < 0) {
        ShowMessage("削除する行を選択してください"_sj, MB_ICONINFORMATION);
        return;
    }
    if (!IsCsv()) {
        DeleteFolderListItems();
        return;
    }
    const int select = DeleteSelectedCsvRows(*list);
    AfterRowsChanged(select);
}

void MainWindowListEdit::OnUndoItem()
{
    AddressListModel* list = List();
    if (!list || !IsCsv() || m_mode != kEditorShow || list->UndoList.empty())
        return;
    // ApplyUndo returns the row to select after the step back.
    AfterRowsChanged(ApplyUndo(*list));
}

// ---- folder lists ----------------------------------------------------------------------------

std::string MainWindowListEdit::RowFile(int row)
{
    // The path stored in the row comes first, and the list page's ItemFile is asked only when that
    // is empty. A row outside the list gives an empty path.
    AddressListModel* list = List();
    if (!list || row < 0 || row >= list->GetItemCount())
        return {};
    std::string path(list->GetItemText(row, kFolderListPathColumn));
    if (path.empty())
        path = m_window.Lists().ItemFile(list->ListId, row);
    return path;
}

// m_shiftHeld, when set, answers in place of the keyboard. Otherwise the keyboard is asked for its
// present state, not the state at the last event.
bool MainWindowListEdit::ShiftHeld() const
{
    if (m_shiftHeld)
        return m_shiftHeld();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// Writes the item's file first and the row's texts only if that worked. AfterRowsChanged runs in
// both cases, so after a failure the editor shows the stored row again.
void MainWindowListEdit::ModifyFolderListItem(int row)
{
    AddressListModel* list = List();
    if (!list || row < 0 || row >= list->GetItemCount() || !FieldsModified()) {
        UpdateItemEditor(kEditorShow);
        return;
    }
    const std::string name = FieldText(6031);
    const std::string address = FieldText(6033);
    const std::string subject = FieldText(6043);
    if (IsBlankAddress(address)) {
        ShowMessage("メールアドレスは空白にはできません"_sj, MB_ICONWARNING);
        SetFieldText(6033, std::string(list->GetItemText(row, 3)));
        UpdateItemEditor(kEditorShow);
        return;
    }
    const std::string failed = "名簿変更に失敗しました。"_sj;
    std::string path = RowFile(row);
    bool ok = true;
    FileFailure failure;   // the file that could not be written, when one failed
    MainState& state = m_window.State();
    state.m_listChanging = 1;
    switch (FolderItemKindOf(path)) {
    case FolderItemKind::Contact: {
        // One contact file can hold several addresses, each with its own row; this counts the rows
        // that share the file.
        int sharing = 0;
        for (int r = 0; r < list->GetItemCount(); ++r)
            sharing += list->GetItemText(r, kFolderListPathColumn) == path ? 1 : 0;
        // A contact is renamed by renaming its file. With several rows on one file this is
        // refused, since the other rows would keep the old path.
        if (name != list->GetItemText(row, 2)) {
            const std::string renamed = ContactPathForName(path, name);
            if (sharing > 1 || renamed.empty()) {
                ShowMessage("このアイテムの名前は変更できません"_sj, MB_ICONWARNING);
                ok = false;
            } else if (renamed != path && !RenameFileNoReplace(path, renamed)) {
                ok = NoteFileFailure(&failure, renamed);
            } else {
                // The address change below must go to the file under its new name, and the row
                // needs the new path for later commands.
                path = renamed;
                list->SetItemText(row, kFolderListPathColumn, path);
                list->SetItemText(row, 4, GetFileNameFromPath(path));
            }
        }
        // The position column holds, as decimal text, where this address stands in the file.
        if (ok && address != list->GetItemText(row, 3)) {
            const std::size_t position = std::strtoull(std::string(list->GetItemText(row, kFolderListPositionColumn)).c_str(), nullptr, 10);
            ok = RewriteContactAddress(path, position, address, &failure);
            // The addresses after this one moved in the file: their rows learn where they are now.
            std::string text;
            if (ok && sharing > 1 && ReadWholeFile(path, text))
                for (int n = 0, r = 0; r < list->GetItemCount(); ++r) {
                    // n counts only the rows of this file: if rows 5 and 9 share it, row 5 gets
                    // the position of address 0 and row 9 that of address 1. This relies on the
                    // rows standing in the order of the file.
                    if (list->GetItemText(r, kFolderListPathColumn) != path)
                        continue;
                    std::size_t at = 0;
                    if (!GetContactXmlAddress(text, n++, &at).empty())
                        list->SetItemText(r, kFolderListPositionColumn, std::to_string(at));
                }
        }
        break;
    }
    case FolderItemKind::Vcard: {
        const auto position = static_cast<std::uint32_t>(
            std::strtoul(std::string(list->GetItemText(row, kFolderListPositionColumn)).c_str(), nullptr, 10));
        ok = RewriteVcardEntry(path, position, name, address, &failure);
        break;
    }
    case FolderItemKind::Certificate:
        ok = false;
        break;
    case FolderItemKind::Mail:
        ok = RewriteMailItemFile(path, name, address, subject, &failure);
        if (ok)
            list->SetItemText(row, 4, subject);
        break;
    }
    state.m_listChanging = 0;
    if (!ok) {
        ShowMessage(SaveFailureText(failed, failure), MB_ICONWARNING);
    } else {
        // Reached only after the file has taken the change, so list and disk agree.
        list->SetItemText(row, 3, address);
        list->SetItemText(row, 2, name);
    }
    AfterRowsChanged(row);
}

// Creates a mail file in the list's folder and adds its row. Returns the new row, or -1 after a
// failure, in which case no row was added and the caller closes the editor.
int MainWindowListEdit::AddMailFileItem(const std::string& name, const std::string& address, const std::string& subject)
{
    AddressListModel* list = List();
    CProject* project = Project();
    if (!list || list->IsCsvList || !project)
        return -1;
    if (IsBlankAddress(address)) {
        ShowMessage("メールアドレスが指定されていません、追加をキャンセルします。"_sj, MB_ICONQUESTION);
        return -1;
    }
    // The item's number is the millisecond tick; a taken number moves on to the next free one.
    const auto tick = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    FileFailure failure;
    const std::string path =
        CreateHandMadeMailItem(project->m_file, name, address, subject, tick, std::time(nullptr), &failure);
    if (path.empty()) {
        ShowMessage(SaveFailureText(Format("%s\n%s", "アイテムを追加できませんでした。"_sj, project->m_file.c_str()), failure),
                    MB_ICONWARNING);
        return -1;
    }
    CMailEntry entry;
    // The file just written is read back, so the row shows what the file holds and not the typed
    // text. The path has to be set first, as it is all the parser is given.
    entry.m_filePath = path;
    ParseMailEntryFileFull(entry);
    const int row = InsertMailRow(*list, MailListColumns(), entry, list->ListId, false, MailRowEnv());
    AfterRowsChanged(row);
    return row;
}

// Without Shift the files are hidden and counted as trash; with Shift they are removed from the
// disk after one question. A shared vCard file loses only the chosen entry unless Shift is held.
void MainWindowListEdit::DeleteFolderListItems()
{
    AddressListModel* list = List();
    if (!list)
        return;
    const bool forGood = ShiftHeld();
    if (forGood && ShowMessage("選択しているメールを完全削除しますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const int count = list->GetItemCount();
    // Rows are only marked in the loop and removed together afterwards, so the indexes stay valid
    // while it runs.
    std::vector<bool> remove(static_cast<std::size_t>(count), false);
    int first = -1, moved = 0;
    bool reload = false, askedShared = false;
    const std::time_t now = std::time(nullptr);
    for (int r = 0; r < count; ++r) {
        if (!list->IsSelected(r))
            continue;
        const std::string path = RowFile(r);
        // Counts over the whole list and not just the selection, because unselected rows of the
        // same file are affected too.
        int sharing = 0;
        for (int o = 0; o < count; ++o)
            sharing += list->GetItemText(o, kFolderListPathColumn) == path ? 1 : 0;
        const FolderItemKind kind = FolderItemKindOf(path);
        bool done = false;
        // Deleting a shared contact file takes all its addresses with it. This is asked once per
        // command; a refusal stops the loop, but rows already done are still removed below.
        if (kind == FolderItemKind::Contact && sharing > 1 && !askedShared) {
            if (ShowMessage("このアイテムを削除することにより、複数のアイテムが削除されますがいいですか?"_sj,
                            MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                break;
            askedShared = true;
        }
        if (kind == FolderItemKind::Vcard && sharing > 1 && !forGood) {
            if (ShowMessage("vCardファイルからこのアイテムを削除しますか?\nこの操作のやり直しはできません"_sj,
                            MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
                break;
            const auto position = static_cast<std::uint32_t>(
                std::strtoul(std::string(list->GetItemText(r, kFolderListPositionColumn)).c_str(), nullptr, 10));
            FileFailure failure;
            done = RemoveVcardEntry(path, position, &failure);
            if (!done)
                ShowMessage(SaveFailureText("アイテムの削除に失敗しました。"_sj, failure), MB_ICONWARNING);
            // The lines after the removed one moved: the rows of the file are read again.
            reload |= done;
        } else if (forGood) {
            // A file that is gone counts as deleted. If rows 3 and 4 share one file, row 3 removes
            // it, and row 4 finds nothing and is still taken off the list.
            done = !FileExists(path) || RemoveFile(path);
            reload |= done && sharing > 1;
        } else if (FileExists(path) && SetHidden(path, true)) {
            // The modified time of a hidden file becomes the time of its deletion, the same moment
            // for all files of one command.
            SetModifiedTime(path, now);
            done = true;
            ++moved;
            reload |= sharing > 1;
        }
        if (done) {
            remove[static_cast<std::size_t>(r)] = true;
            if (first < 0)
                first = r;
        }
    }
    list->RemoveRows(remove);
    if (moved > 0) {
        list->TrashCount += moved;
        if (MainWindowAddressBook* book = m_window.AddressBook())
            book->UpdateTrashButton(list->TrashCount);
    }
    // When a shared file changed, the remaining rows may no longer match it, so the list is read
    // from the disk again in place of the plain refresh.
    if (reload) {
        Reload();
        return;
    }
    const int rows = list->GetItemCount();
    // Selects the row that moved into the first gap, kept within the list. Deleting rows 8 and 9
    // of 10 leaves 8 rows, and min(8, 7) selects row 7; an empty list gives -1.
    AfterRowsChanged(rows == 0 ? -1 : std::min(std::max(first, 0), rows - 1));
}

void MainWindowListEdit::OnMergeSettings()
{
    CProject* project = Project();
    AddressListModel* list = List();
    if (!project || !list || !ConfirmDiscardListChanges(true))
        return;
    CMerge dialog(&m_window);
    dialog.list = list;
    dialog.project = project;
    // Passes the replacement for the file dialogs on to the merge dialog, with kind 3 for a CSV
    // file and 4 for a folder, as in ChoosePath.
    if (m_choosePath)
        dialog.choosePath = [this](bool csv, const std::string& start) {
            return m_choosePath(csv ? 3 : 4, csv ? "CSVファイルの選択"_sj : "名簿フォルダを指定する"_sj, start);
        };
    // Needs list, project and choosePath, so it is called after they are set and before the dialog
    // runs.
    dialog.OnInitDialog();
    const int result = m_runMerge ? m_runMerge(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    if (project->m_listSlot)
        m_window.Lists().SaveProjectSettings(*project, project->m_listSlot->m_folderPath);
    // The new merge settings take effect by loading the list anew; old undo steps would refer to
    // rows that are no longer there.
    list->UndoList.clear();
    list->ShowAllMode = DefaultShowAllMode();
    Reload();
    m_window.Lists().RefreshFolderTreeCounts();
}

// ---- the list file ---------------------------------------------------------------------------

bool MainWindowListEdit::ConfirmDiscardListChanges(bool ask)
{
    // True means the caller may go on. With ask set, a filled undo list stands for unsaved
    // changes, and agreeing empties it at once. Without ask, as in the save commands, only a
    // running load stops the caller. The list is fetched directly, so this also works outside view
    // mode 10.
    AddressListModel* list = m_window.Lists().CurrentAddressList();
    if (!list)
        return true;
    if (ask && !list->UndoList.empty()) {
        if (ShowMessage("この名簿は変更されています。変更を取り消していいですか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return false;
        list->UndoList.clear();
    }
    if (list->LoadState.load() != kLoadIdle) {
        ShowMessage("現在読み込み中です"_sj, MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// Shows its own message on failure, so callers just stop on false. checkTime sets both options of
// the request: overwriting the list's file passes true, saving under another name false. A warning
// is shown but still counts as saved.
bool MainWindowListEdit::SaveAddressList(const std::string& target, bool checkTime)
{
    AddressListModel* list = m_window.Lists().CurrentAddressList();
    CProject* project = Project();
    if (!list || !project)
        return false;
    ListSaveRequest request;
    request.listFile = project->m_file;
    request.target = target;
    request.checkTime = checkTime;
    request.adopt = checkTime;
    const ListSaveResult result = SaveAddressListFile(*list, request);
    if (!result.ok) {
        ShowMessage(result.message, MB_ICONINFORMATION);
        return false;
    }
    if (!result.warning.empty())
        ShowMessage(result.warning, MB_ICONWARNING);
    ShowStatus(ListCountStatusText(list->GetItemCount()));
    return true;
}

void MainWindowListEdit::OnSaveList()
{
    // Takes the path from the field and not from the project, so this is the file the user sees on
    // the page.
    const std::string path = FieldText(6003);
    if (path.empty()) {
        ShowMessage("ファイル名が設定されていません"_sj, MB_ICONWARNING);
        return;
    }
    if (IsRemotePath(path)) {
        ShowMessage("このファイルは上書き保存はできません"_sj, MB_ICONWARNING);
        return;
    }
    if (!ConfirmDiscardListChanges(false) || !IsCsv())
        return;
    if (ShowMessage("上書き保存しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (!SaveAddressList(path, true))
        return;
    // Writes the row count into the status label, so the message about the saved file has to come
    // after it.
    AfterRowsChanged(List() ? List()->FirstSelectedRow() : -1);
    ShowStatus(Format("送信名簿\n%s\nを上書き保存しました"_sj, path.c_str()));
}

void MainWindowListEdit::OnSaveListAs()
{
    CProject* project = Project();
    if (!project)
        return;
    if (IsRemotePath(project->m_file)) {
        ShowMessage("このファイルは保存はできません"_sj, MB_ICONWARNING);
        return;
    }
    if (!ConfirmDiscardListChanges(false) || !IsCsv())
        return;
    const std::string path = ChoosePath(0, "名簿の名前を付けて保存"_sj, project->m_file);
    if (path.empty())
        return;
    if (FileExists(path) &&
        ShowMessage("同一ファイルが存在します。上書きしますか？"_sj, MB_OKCANCEL, "上書き確認"_sj) != IDOK) {
        ShowMessage("セーブを中止します。"_sj, MB_ICONINFORMATION);
        return;
    }
    if (!SaveAddressList(path, false))
        return;
    // A project that already has a list file is asked whether to move to the new one; a project
    // without one takes it straight away.
    if (!project->m_file.empty() &&
        ShowMessage("名簿を保存したファイルに変更しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    Rebind(path);
}

std::string MainWindowListEdit::ChoosePath(int kind, const std::string& title, const std::string& start)
{
    // m_choosePath, when set, replaces all the dialogs. Otherwise kind selects one: 0, 1 and 5
    // name a file to save, 3 opens an existing file, and the rest, such as 2 and 4, pick a folder.
    // A cancelled dialog gives an empty string.
    if (m_choosePath)
        return m_choosePath(kind, title, start);
    const QString caption = ToQString(title);
    const QString folder = ToQString(start.empty() ? std::string() : GetFolderFromPath(start));
    QString chosen;
    switch (kind) {
    case 0:
        chosen = QFileDialog::getSaveFileName(&m_window, caption, folder, QStringLiteral(u"Save CSV file(*.csv);;all files(*.*)"));
        break;
    // The dialog does not ask about overwriting, because OnNewList turns down a path that already
    // exists.
    case 1:
        chosen = QFileDialog::getSaveFileName(&m_window, caption, folder, QStringLiteral(u"CSVﾌｧｲﾙ(*.CSV);;すべてのﾌｧｲﾙ(*.*)"),
                                              nullptr, QFileDialog::DontConfirmOverwrite);
        break;
    case 3:
        chosen = QFileDialog::getOpenFileName(&m_window, caption, folder, QStringLiteral(u"CSVﾌｧｲﾙ(*.CSV *.csv);;すべてのﾌｧｲﾙ(*.*)"));
        break;
    case 5:
        // Starts from the full path in start, so a suggested file name is kept; the other kinds
        // begin in its folder.
        chosen = QFileDialog::getSaveFileName(&m_window, caption, ToQString(start),
                                              QStringLiteral(u"Save CSV file(*.csv);;all files(*.*)"), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
        break;
    default:
        chosen = QFileDialog::getExistingDirectory(&m_window, caption, folder);
        break;
    }
    return FromQString(chosen);
}

// Points the project at another file or folder and loads it. The undo steps belong to the old rows
// and go first. Callers stop on an empty path before they get here.
void MainWindowListEdit::Rebind(const std::string& path)
{
    CProject* project = Project();
    if (!project)
        return;
    if (AddressListModel* list = List())
        list->UndoList.clear();
    project->m_file = path;
    SetFieldText(6003, path);
    SetFieldText(6046, path);
    Reload();
}

// Reads the lowest bit: a flag value of 5 gives 1 (show all rows), 4 gives 0 (show the filtered
// rows).
int MainWindowListEdit::DefaultShowAllMode() const
{
    return (m_window.State().m_settings.m_brelFlag & 0x1) ? 1 : 0;
}

void MainWindowListEdit::OnSetDefaultDisplayMode()
{
    // Kept in BrelFlag, the bit the settings page shows, and written with the settings.
    m_window.State().m_settings.m_brelFlag ^= 0x1;
    const int showAll = DefaultShowAllMode();
    std::string text = "名簿リストの表示モードの初期値を変更しました。\n"_sj;
    text += showAll ? "⇒全件を表示するモード"_sj : "⇒フィルタリング結果を表示するモード"_sj;
    text += "\n表示中のリストは変更しません。現在の表示を変更したい場合は再読み込みさせてください。"_sj;
    ShowMessage(text, MB_ICONINFORMATION);
    // Only lists neither loaded nor loading take the new default. One already on show keeps its
    // mode until OnReloadList sets it again.
    for (AddressListModel& slot : m_window.State().m_slotLists)
        if (!slot.Loaded && slot.LoadState.load() == kLoadIdle)
            slot.ShowAllMode = showAll;
}

void MainWindowListEdit::OnNewList()
{
    CProject* project = Project();
    if (!project || !ConfirmDiscardListChanges(true))
        return;
    if (IsCsv()) {
        const std::string path = ChoosePath(1, "新しいCSVファイル名の入力"_sj, project->m_file);
        if (path.empty())
            return;
        if (PathExists(path)) {
            ShowMessage("このファイルは既に存在します。"_sj, MB_ICONWARNING);
            return;
        }
        // The empty file is written at once, so that Rebind has something to open.
        if (!WriteFileAtomic(path, {})) {
            ShowMessage(SaveFailureText("名簿の新規作成に失敗しました。"_sj, path, errno), MB_ICONWARNING);
            return;
        }
        Rebind(path);
    } else {
        // The folder is only chosen here, not created.
        const std::string path = ChoosePath(2, "新規メールフォルダを選択してください"_sj, project->m_file);
        if (path.empty())
            return;
        SetFieldText(6031, {});
        SetFieldText(6033, {});
        Rebind(path);
    }
}

void MainWindowListEdit::OnReselectListFile()
{
    CProject* project = Project();
    if (!project || !ConfirmDiscardListChanges(true))
        return;
    // For a project on an FTP folder the path is picked on the server: argument 1 asks for a file
    // here, 0 for a folder in OnReselectListFolder. An empty answer leaves the project as it was.
    if (project->m_ftpDir) {
        const std::string path = m_window.SelectFtpListPath(1);
        if (!path.empty())
            Rebind(path);
        return;
    }
    // A list file that no longer exists is not used as the starting point.
    const std::string path = ChoosePath(3, "CSVファイルの選択"_sj, FileExists(project->m_file) ? project->m_file : std::string());
    if (!path.empty())
        Rebind(path);
}

void MainWindowListEdit::OnReselectListFolder()
{
    CProject* project = Project();
    if (!project || !ConfirmDiscardListChanges(true))
        return;
    if (project->m_ftpDir) {
        const std::string path = m_window.SelectFtpListPath(0);
        if (!path.empty())
            Rebind(path);
        return;
    }
    const std::string path = ChoosePath(4, "名簿フォルダを指定する"_sj, project->m_file);
    if (!path.empty())
        Rebind(path);
}

void MainWindowListEdit::OnListConditions()
{
    CProject* project = Project();
    if (!project)
        return;
    // The conditions file is found from the data folder and the project's name, not from the path
    // of the list.
    CLTCond dialog(&m_window, List(), CondFilePath(m_window.State().m_paths.m_dataFolder, project->m_name));
    dialog.exec();
}

void MainWindowListEdit::OnListKeywords()
{
    if (CProject* project = Project()) {
        CKeyword dialog(&m_window, project);
        dialog.exec();
    }
}

void MainWindowListEdit::OnOpenListItem()
{
    CProject* project = Project();
    AddressListModel* list = List();
    if (!project || !list || IsRemotePath(project->m_file))
        return;
    std::string path;
    // A CSV list opens as one file, whatever row is selected; a folder list opens the file of the
    // first selected row.
    if (list->IsCsvList) {
        if (!FileExists(project->m_file)) {
            ShowMessage("CSVファイルが無効です"_sj, MB_ICONQUESTION);
            return;
        }
        path = project->m_file;
    } else {
        const int row = list->FirstSelectedRow();
        if (row < 0) {
            ShowMessage("表示するアイテムを選択してください"_sj, MB_ICONQUESTION);
            return;
        }
        path = m_window.Lists().ItemFile(list->ListId, row);
    }
    OpenUrlWithDesktop(QUrl::fromLocalFile(ToQString(path)), "現在このファイルは有効でないか、関連付けされていません"_sj,
                       MB_ICONQUESTION);
}

void MainWindowListEdit::OnOpenListFolder()
{
    CProject* project = Project();
    AddressListModel* list = List();
    // Handled before the test for remote paths, which would otherwise end the command without
    // doing anything.
    if (project && project->m_ftpDir) {
        m_window.BrowseFtpListFolder();
        return;
    }
    if (!project || !list || IsRemotePath(project->m_file))
        return;
    // For a folder list m_file is the folder itself; for a CSV list it is the file, and the folder
    // around it is opened.
    std::string folder = project->m_file;
    if (list->IsCsvList) {
        if (!FileExists(project->m_file)) {
            ShowMessage("CSVファイルが無効です"_sj, MB_ICONQUESTION);
            return;
        }
        folder = GetFolderFromPath(project->m_file);
    }
    OpenUrlWithDesktop(QUrl::fromLocalFile(ToQString(folder)), "現在このフォルダは有効でないか、関連付けされていません"_sj,
                       MB_ICONQUESTION);
}

// Asks nothing about unsaved changes, so callers deal with the undo list first. The editor is
// closed before loading, because the row it points to may not be there afterwards.
void MainWindowListEdit::Reload()
{
    CProject* project = Project();
    if (!project)
        return;
    UpdateItemEditor(kEditorShow);
    m_window.Lists().OpenProject(project, 1, 0, 1);
}

void MainWindowListEdit::OnReloadList()
{
    if (!ConfirmDiscardListChanges(true))
        return;
    // Reloading also brings back the default display mode, which ends a temporary switch made by
    // OnToggleShowAllMode.
    if (AddressListModel* list = List())
        list->ShowAllMode = DefaultShowAllMode();
    Reload();
}

void MainWindowListEdit::OnToggleShowAllMode()
{
    AddressListModel* list = List();
    if (!list || !ConfirmDiscardListChanges(true))
        return;
    // Changes the mode of this list alone and not the saved default; the reload is what brings the
    // rows in line with it.
    list->ShowAllMode = list->ShowAllMode ? 0 : 1;
    Reload();
}

} // namespace brl
