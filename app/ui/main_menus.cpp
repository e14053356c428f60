// The main window's menu bar, Edit and help commands, and context menus.
#include "app/ui/main_menus.h"

#include "addrlist/ui/dialog_support.h"
#include "addrlist/ui/help_window.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_item_ops.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "compose/ui/edit_edit.h"
#include "controls/menu_colors.h"
#include "controls/ui/menu_style.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/tree_list_ctrl.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "core/help_pages.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/folder_tree_rows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace brl {

namespace {

// The first class that matches answers, with CEditEdit asked through its own CanUndo. A null
// widget, or one of another class, fails every cast and gives false.
bool CanUndoIn(QWidget* w)
{
    if (auto* body = qobject_cast<CEditEdit*>(w))
        return body->CanUndo();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isUndoAvailable();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->document()->isUndoAvailable();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->document()->isUndoAvailable();
    return false;
}

// Whatever is not one of the three Qt edit classes counts as read-only, null included, so a caller
// that tests this before changing text leaves unknown widgets alone.
bool IsReadOnly(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->isReadOnly();
    return true;
}

// An unknown widget or null has no selection. The two multi-line classes are asked through their
// text cursor, since the selection belongs to the cursor there.
bool HasSelection(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->hasSelectedText();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->textCursor().hasSelection();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->textCursor().hasSelection();
    return false;
}

// The focused widget of the window, or null.
QWidget* FocusIn(const QWidget* window)
{
    // QApplication reports the focus of the whole program, so the focus may be in a dialog or
    // another top-level window. Comparing window() keeps the Edit commands and the menu facts to
    // edits of this window.
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : nullptr;
}

} // namespace

// Gives the symbol and colour of a mark command. Both the submenu in ShowMailItemMenu and the
// function that draws its items use it, so the two agree. On false, symbol and color are left as
// the caller set them.
bool MarkOfCommand(int command, std::string& symbol, unsigned& color)
{
    struct Mark {
        const char* symbol;
        unsigned color;
    };
    static const Mark kMarks[] = {
        {"★"_sj, 0x000084FF}, {"▲"_sj, 0x00800000}, {"＃"_sj, 0x00008000}, {"》"_sj, 0x00FF0000},
        {"￥"_sj, 0x00434284}, {"＠"_sj, 0x00808080}, {"♪"_sj, 0x00008080}, {"℡"_sj, 0x00800080},
    };
    // The ids 20030-20037 stand for the same eight marks as 20010-20017. For example 20032 becomes
    // 20012, which is entry 2 of the table: ＃ with colour 0x00008000. The range check below has to
    // come after this step, and it keeps the index within 0-7.
    if (command >= 20030 && command <= 20037)
        command -= 20;
    if (command < 20010 || command > 20017)
        return false;
    symbol = kMarks[command - 20010].symbol;
    color = kMarks[command - 20010].color;
    return true;
}

bool IsEditWidget(const QWidget* widget)
{
    // An editable combo box's edit is a QLineEdit of its own.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

// The window is the QObject parent, so it deletes this object with itself and m_window stays valid
// for as long as the handlers registered here can run.
MainWindowMenus::MainWindowMenus(CMain& window) : QObject(&window), m_window(window) {}

// Walks the whole item table once for each popup, so items of different popups may be mixed in the
// table; within one popup they appear in table order. Attach relies on the popups being added here
// in index order.
void MainWindowMenus::BuildMenuBar(QMenuBar* bar)
{
    for (int popup = 0; popup < kMenuPopupCount; ++popup) {
        QMenu* menu = bar->addMenu(ToQString(MainMenuPopupTitle(popup)));
        for (const MenuBarItem& item : MainMenuBarItems()) {
            if (item.popup != popup)
                continue;
            // Id 0 marks a separator, so no real command can have that id.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            // The two import items get their text from the current import kind. OnInitMenuPopup
            // sets it again each time the Tools popup opens, so a later change of the kind still
            // shows.
            const std::string text = item.id == kCmdImportSignatures || item.id == kCmdImportAccounts
                ? ImportItemText(item.id, m_window.State().ImportKind())
                : std::string(item.text);
            // The text after the tab is the key column only: the key table routes the keys.
            menu->addAction(ToQString(text))->setData(item.id);
        }
    }
}

// Needs the menu bar to be built already, because it connects to the popups it finds there. A menu
// widget that is not a QMenuBar leaves the popups unconnected, but the commands and list menus are
// still set up.
void MainWindowMenus::Attach()
{
    if (auto* bar = qobject_cast<QMenuBar*>(m_window.menuWidget())) {
        int index = 0;
        // The popup number is not stored on the menu; it is counted from the order of the bar.
        // Actions without a menu are not counted, but a menu inserted before or between the built
        // ones would shift the numbers and give the later popups the wrong states.
        for (QAction* action : bar->actions()) {
            if (QMenu* menu = action->menu(); menu && index < kMenuPopupCount) {
                // A copy for this popup: the lambda runs long after the loop, when index has moved
                // on.
                const int popup = index++;
                connect(menu, &QMenu::aboutToShow, this, [this, menu, popup] { OnInitMenuPopup(menu, popup); });
            }
        }
    }
    RegisterCommands();
    // On each mail list once it is made: a view's list is made when first shown.
    for (int id : {1030, 1031, 1033, 1034, 1038, 1260, 41000, 42000})
        m_window.WhenControlMade(id, this, [this, id](QWidget* control) {
            // A control with one of these ids that is not an item view gets no context menu.
            auto* list = qobject_cast<QAbstractItemView*>(control);
            if (!list)
                return;
            // Without this policy Qt does not send customContextMenuRequested, and the connection
            // below would never fire.
            list->setContextMenuPolicy(Qt::CustomContextMenu);
            // For a scroll area Qt gives the position in viewport coordinates, so it is the
            // viewport that maps it to the screen. Mapping from the list itself would be off by
            // its header and frame.
            connect(list, &QWidget::customContextMenuRequested, this,
                    [this, id, list](const QPoint& at) { ShowMailItemMenu(id, list->viewport()->mapToGlobal(at)); });
        });
}

// Collects what MenuPopupStates needs to know to decide which items are enabled. It is called
// afresh for each opening of a popup, so nothing here is kept between openings.
MenuPopupFacts MainWindowMenus::GatherFacts() const
{
    MainState& state = m_window.State();
    MenuPopupFacts f;
    f.sending = state.m_sendState.load() != kSendIdle;
    // These two are callbacks rather than values, as the ids to ask about are known only to the
    // code that works out the states. They hold this, so the facts must not outlive the object.
    f.commandState = [this](int id) { return m_window.Views().GetCommandMenuState(id); };
    f.hasHandler = [this](int id) { return m_window.Router().HasCommandHandler(id); };
    QWidget* focus = FocusIn(&m_window);
    f.focusIsEdit = focus && IsEditWidget(focus);
    // Without a focused edit the three edit facts keep their defaults.
    if (f.focusIsEdit) {
        f.canUndo = CanUndoIn(focus);
        f.readOnly = IsReadOnly(focus);
        f.hasSelection = HasSelection(focus);
    }
    f.viewMode = state.m_viewMode;
    f.mainTab = m_window.Layout().MainTab();
    f.currentListId = CurrentListIdOf(state);
    // The focus may sit on a child widget inside control 6604, so the parents are walked up until
    // it is met. focusId stays 0 when the focus is elsewhere or there is none.
    int focusId = 0;
    for (QWidget* w = focus; w && !focusId; w = w->parentWidget())
        if (w == m_window.MadeControl(6604))
            focusId = 6604;
    f.editListId = CurrentEditListIdOf(state, f.mainTab, m_window.Layout().SendBoxActive(), focusId);
    f.currentListExists = m_window.GetControl(f.currentListId) != nullptr;
    MainWindowLists& lists = m_window.Lists();
    // Rows and selection are asked for only when the list exists; otherwise both keep their
    // defaults.
    if (f.currentListExists) {
        f.currentListRows = lists.RowCount(f.currentListId);
        f.currentListSelected = lists.SelectedCount(f.currentListId, 2);
    }
    f.copyListsPresent = CopyListsPresent();
    // In view mode 10 the body tab (1) and the related-information tab (3) show a single item's
    // page, so a selected row of the edit list is not reported there.
    const bool itemPage = f.viewMode == 10 && (f.mainTab == 1 || f.mainTab == 3);
    // Only exactly one selected row counts: with none or several, listWithSelection keeps its
    // default. List 9104 is left out whatever its selection.
    if (f.editListId != 9104 && !itemPage && lists.SelectedCount(f.editListId, 2) == 1)
        f.listWithSelection = f.editListId;
    const QWidget* toggle = m_window.GetControl(1165);
    f.infoToggleEnabled = toggle && toggle->isEnabled();
    // Entries with an empty name are not counted, so this can be less than the number of entries
    // in m_projects.
    for (const CProject& project : state.m_projects.m_projects)
        f.namedProjects += project.m_name.empty() ? 0 : 1;
    const AddressListModel* current = lists.CurrentAddressList();
    f.currentListIsCsv = current && current->IsCsvList;
    return f;
}

// Runs just before a popup is shown. It enables or greys the items by command id and refreshes the
// import texts, using the index that Attach counted for the popup.
void MainWindowMenus::OnInitMenuPopup(QMenu* menu, int index)
{
    const std::map<int, bool> states = MenuPopupStates(index, GatherFacts());
    // Null when the menu does not belong to a CNewMenu; then only the QAction text is updated
    // below.
    CNewMenu* owner = CNewMenu::FromWidget(menu);
    for (QAction* action : menu->actions()) {
        const int id = action->data().toInt();
        // An action without data also reads as 0, so it is passed over like a separator.
        if (action->isSeparator() || action->menu() || id == 0)
            continue;
        // A command the map does not name keeps the state it had.
        if (auto it = states.find(id); it != states.end())
            action->setEnabled(it->second);
        if (index == kPopupTools && (id == kCmdImportSignatures || id == kCmdImportAccounts)) {
            // The items name the mail store the imports read from.
            const std::string text = ImportItemText(id, m_window.State().ImportKind());
            action->setText(ToQString(text));
            // The record carries a text of its own beside the action's, so both are set to keep
            // them the same.
            if (CNewMenuItemData* record = owner ? owner->FindRecord(action) : nullptr)
                record->SetString(text);
        }
    }
}

// Ties the menu commands to the router. The context menus grey any command without a handler, so
// what is registered here also decides what can be chosen there.
void MainWindowMenus::RegisterCommands()
{
    CCommandRouter& router = m_window.Router();
    for (int id : {kCmdEditUndo, kCmdEditCut, kCmdEditCopy, kCmdEditPaste, kCmdEditClear, kCmdEditSelectAll})
        router.SetCommandHandler(id, [this](int command) { RunEditCommand(command); });
    // Help keeps clear of the main window's controls as it does of a dialog's.
    router.SetCommandHandler(kCmdHelp, [this](int) { OpenHelpFile("help.htm", &m_window); });
    router.SetCommandHandler(kCmdHelpButton, [this](int) { OpenHelpFile("help.htm", &m_window); });
    router.SetCommandHandler(kCmdShortcutList, [this](int) { OpenHelpFile("help/fnc_shortcut.htm", &m_window); });
    router.SetCommandHandler(kCmdViewHelp, [this](int) {
        OpenHelpFrameSet(ViewHelpPageName(m_window.State().m_viewMode, m_window.Layout().MainTab()), &m_window);
    });
    // The help window goes with the program, and keeps the place the user gave it for the next run.
    MainHooks& exitHooks = m_window.State().m_hooks;
    // The hook already in place is captured and called after the help window is closed, so closing
    // steps set earlier still run. Assigning without capturing it would drop them.
    exitHooks.closeToolWindows = [previous = exitHooks.closeToolWindows] {
        if (HelpWindow* help = HelpWindow::Instance())
            help->close();
        if (previous)
            previous();
    };
    router.SetCommandHandler(kCmdCopyRowsForPaste, [this](int) { OnCopyListRowsForPaste(); });
    router.SetCommandHandler(kCmdFindInStoredMail, [this](int) {
        const MainHooks& hooks = m_window.State().m_hooks;
        // The command does nothing unless a stored-mail list is the current one and the hook is
        // set.
        if (IsStoredMailListId(CurrentListIdOf(m_window.State())) && hooks.findInStoredMail)
            hooks.findInStoredMail();
    });
    const MainHooks& hooks = m_window.State().m_hooks;
    // The two folder commands get a handler only if their hook is set by now, so the hooks must be
    // filled in before Attach; a hook set later leaves the command grey. Their handlers use the
    // target fields that ShowFolderTreeMenu stores before it dispatches.
    if (hooks.customizeFolderDialog)
        router.SetCommandHandler(kCmdCustomizeFolder, [this](int) { m_window.CustomizeFolder(m_targetListId); });
    if (hooks.folderProperties)
        router.SetCommandHandler(kCmdFolderProperties, [this](int) {
            if (const MainHooks& h = m_window.State().m_hooks; h.folderProperties)
                h.folderProperties(m_targetListId, m_targetRow, m_targetValue);
        });
}

// Applies one Edit command to the focused edit of this window; without one it does nothing. A
// CEditEdit handles the command itself. For the Qt edits, cut, paste and clear are refused when
// read-only, while copy and select all still work.
void MainWindowMenus::RunEditCommand(int id)
{
    QWidget* focus = FocusIn(&m_window);
    if (!focus)
        return;
    if (auto* body = qobject_cast<CEditEdit*>(focus)) {
        body->OnCommand(id);
        return;
    }
    const bool readOnly = IsReadOnly(focus);
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        switch (id) {
        case kCmdEditUndo: line->undo(); break;
        case kCmdEditCut: if (!readOnly) line->cut(); break;
        case kCmdEditCopy: line->copy(); break;
        case kCmdEditPaste: if (!readOnly) line->paste(); break;
        // Without a selection del() would delete the character to the right of the cursor, hence
        // the check.
        case kCmdEditClear: if (!readOnly && line->hasSelectedText()) line->del(); break;
        case kCmdEditSelectAll: line->selectAll(); break;
        default: break;
        }
        return;
    }
    // QTextEdit and QPlainTextEdit share no base class with these methods, so a generic lambda
    // lets one switch serve both.
    auto act = [&](auto* edit) {
        switch (id) {
        case kCmdEditUndo: edit->undo(); break;
        case kCmdEditCut: if (!readOnly) edit->cut(); break;
        case kCmdEditCopy: edit->copy(); break;
        case kCmdEditPaste: if (!readOnly) edit->paste(); break;
        // textCursor() returns a copy, so the changed cursor is set back. Removing through the
        // cursor can be undone and takes only the selected text, whereas the edit's clear() would
        // empty it and drop the undo history.
        case kCmdEditClear: if (!readOnly) { QTextCursor c = edit->textCursor(); c.removeSelectedText(); edit->setTextCursor(c); } break;
        case kCmdEditSelectAll: edit->selectAll(); edit->ensureCursorVisible(); break;
        default: break;
        }
    };
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        act(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        act(plain);
}

void MainWindowMenus::OnCopyListRowsForPaste()
{
    const int listId = CurrentListIdOf(m_window.State());
    auto* view = qobject_cast<QAbstractItemView*>(m_window.GetControl(listId));
    if (!view || !view->selectionModel())
        return;
    QModelIndexList rows = view->selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted to copy the files in the order
    // shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string text;
    for (const QModelIndex& index : rows) {
        const std::string file = m_window.Lists().ItemFile(listId, index.row());
        // Rows without an item file are skipped. If no row has one, the text stays empty and the
        // copy list written earlier is left as it is.
        if (!file.empty())
            text += file + "\r\n";
    }
    // Item files go to the file copy list, which the paste of files (1820) reads.
    if (!text.empty())
        WriteCopyList(1, text);
}

// Builds the menu for the clicked tree row, shows it and runs the chosen command. Returns 1 when
// the command is one that works on the clicked folder, for which that folder is made current
// first, and 0 when the menu was dismissed or another command was chosen.
int MainWindowMenus::ShowFolderTreeMenu(int listId, int row, int value, int, const QPoint& globalPos)
{
    // Stored first, even for list 40000 which has no menu: the customize and properties handlers
    // get only a command id and read the clicked row from here.
    m_targetListId = listId;
    m_targetRow = row;
    m_targetValue = value;
    if (listId == 40000)
        return 0;
    MainState& state = m_window.State();
    CNewMenu menu;
    menu.CreatePopupMenu();
    bool added = false;
    auto add = [&](const char* text, int command) {
        menu.AppendIconItem(MF_STRING, command, text);
        added = true;
    };
    if (listId == 40005) {
        add("フォルダをカスタマイズする(&C)..."_sj, kCmdCustomizeFolder);
        add("メールリストの読み込み(&R)"_sj, 32894);
    } else if (listId == 42000 && row >= 0) {
        // The row's own folder: the store path the tree keeps with it.
        CTreeListCtrl* tree = m_window.Lists().FolderTree();
        const std::string folder = tree ? tree->GetItemTextString(row, kTreeColPath) : std::string();
        std::vector<std::string> mails;
        // The import is offered only when the folder can be listed and holds at least one .eml
        // file.
        if (!folder.empty() && ListDirectory(folder, mails, ListFilter::FilesOnly, "*.eml") && !mails.empty())
            add("メール本文としてインポートする(&M)"_sj, 6220);
        add("メールリストを読み込む(&W)"_sj, 32894);
    } else if (listId == 40801) {
        add("プロジェクトの新規作成(&N)..."_sj, kCmdNewProject);
    } else if (CListSlotTable::IsSlotId(listId)) {
        add("プロジェクトフォルダをカスタマイズ(&C)..."_sj, kCmdCustomizeFolder);
        add("プロジェクトの削除(&D)"_sj, kCmdDeleteProject);
        add("プロジェクトアイコンの設定(&I)"_sj, kCmdSetProjectIcon);
        // Restoring the default icon is offered only while the project's folder holds a main.ico.
        const CListSlot* slot = state.m_listSlots.FindListSlot(listId);
        if (slot && FileExists(JoinPath(slot->m_folderPath, "main.ico")))
            add("プロジェクトアイコンを初期値に戻す(&N)"_sj, kCmdDeleteProjectIcon);
    }
    // The separator is added only when there are entries above it, so the properties item never
    // follows a leading line.
    if (added)
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
    menu.AppendIconItem(MF_STRING, kCmdFolderProperties, "プロパティ(&Z)"_sj);
    menu.LoadToolBarIcons(406);
    // A command without a handler yet is shown grey, never silently dead.
    for (const auto& record : menu.Items())
        if (record->m_commandId != 0 && !(record->m_flags & MF_SEPARATOR))
            menu.EnableMenuItem(record->m_commandId, m_window.Router().HasCommandHandler(static_cast<int>(record->m_commandId)));
    // Set only while the menu is being tracked. TrackPopupMenu returns once the menu has closed,
    // so the flag is cleared before any command runs.
    m_menuOpen = 1;
    // TPM_RETURNCMD makes the call return the chosen id instead of sending it, which leaves room
    // to switch folders before the dispatch; 0 means nothing was chosen.
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPos);
    m_menuOpen = 0;
    menu.DestroyMenu();
    int result = 0;
    // The commands named here run without changing the current folder.
    if (command != 0 && command != 1609 && command != 1614 && command != kCmdFolderProperties && command != 32940
        && command != 60000) {
        CTreeListCtrl* tree = m_window.Lists().FolderTree();
        // A project's commands act on the current project: the clicked project becomes it.
        const bool shown = CListSlotTable::IsSlotId(listId) ? CurrentListIdOf(state) == listId
                                                            : tree && tree->GetSelectedRow() == row;
        // The switch is skipped when the clicked folder is already current. A project is compared
        // by its list id, other rows by the tree's selected row.
        if (tree && row >= 0 && !shown) {
            if (tree->GetSelectedRow() != row)
                m_window.Lists().SelectFolderTreeRow(listId);
            m_window.Lists().OnFolderTreeSelect(row);
        }
        result = 1;
    }
    // Set before the dispatch below, so that the clicked project is already the context list when
    // the delete command runs.
    if (command == kCmdDeleteProject)
        m_window.Lists().SetContextListId(listId);
    // On the store's group row the list read again is every folder of the store.
    if (command == kCmdRebuildMailList && listId == 40005 && m_window.MailLists())
        m_window.MailLists()->RebuildMailLists(0, listId);
    else if (command != 0)
        m_window.Router().DispatchCommand(command);
    return result;
}

// Builds one of three menus, by whether no row, several rows or exactly one row is selected, then
// shows it and dispatches the choice. Lists 1030 and 1031 also get the entries that put items
// back.
void MainWindowMenus::ShowMailItemMenu(int listId, const QPoint& globalPos)
{
    MainWindowLists& lists = m_window.Lists();
    const int selected = lists.SelectedCount(listId, 2);
    const bool trash = listId == 1030;
    const bool spam = listId == 1031;
    // Held, sent and draft items are not mails received.
    const bool items = listId == 1033 || listId == 1034 || listId == 1038;
    CNewMenu menu;
    menu.CreatePopupMenu();
    // The text is taken by value because its opening words may be replaced. In the lists 1033,
    // 1034 and 1038 このメールを転送する becomes このアイテムを転送する; captions that start otherwise are unchanged.
    auto add = [&](std::string text, int command) {
        if (items && text.starts_with("このメール"_sj))
            text = "このアイテム"_sj + text.substr(std::string_view("このメール"_sjv).size());
        menu.AppendIconItem(MF_STRING, command, text);
    };
    // The folders a mail can be copied into, one command each (63000 + slot position).
    auto addCopyTargets = [&] {
        std::string caption = "このメールをメールフォルダに複写または移動する(&J)..."_sj;
        if (items)
            caption = "このアイテム"_sj + caption.substr(std::string_view("このメール"_sjv).size());
        const auto targets = m_window.ItemOps() ? m_window.ItemOps()->CopyTargets()
                                                : std::vector<std::pair<int, std::string>>();
        // With no target folders, or when the submenu cannot be made, the caption becomes a plain
        // entry with command 23000, so the menu keeps its shape.
        CNewMenu* folders = targets.empty() ? nullptr : menu.AppendPopupSubmenu(caption);
        if (!folders) {
            menu.AppendIconItem(MF_STRING, 23000, caption);
            return;
        }
        for (const auto& [command, name] : targets)
            folders->AppendIconItem(MF_STRING, command, name);
    };
    auto addMarks = [&](const char* caption) {
        CNewMenu* marks = menu.AppendPopupSubmenu(caption);
        if (!marks)
            return;
        for (int id = 20010; id <= 20017; ++id) {
            std::string symbol;
            unsigned color = 0;
            MarkOfCommand(id, symbol, color);
            marks->AppendIconItem(MF_STRING, id, symbol);
        }
        // The draw function gets only the command id, so it looks up symbol and colour again. The
        // chosen item swaps its colours: the mark's colour fills the row and the symbol is white.
        SetOwnerDrawnItems(marks->GetMenu(), QSize(30, 20), [](QPainter* p, const QRect& r, int command, bool chosen) {
            std::string symbol;
            unsigned color = 0;
            if (!MarkOfCommand(command, symbol, color))
                return;
            const QColor mark = ToQColor(color);
            if (chosen)
                p->fillRect(r, mark);
            else
                p->fillRect(r, ToQColor(GetMenuColor()));
            p->setPen(chosen ? QColor(Qt::white) : mark);
            p->setFont(GetMenuFont());
            p->drawText(QRect(r.left() + 15, r.top() + 3, r.width(), r.height() - 3), Qt::AlignLeft | Qt::AlignTop,
                        ToQString(symbol));
        });
    };
    if (selected == 0) {
        // Paste is left out for the lists 1030 and 42000, and when there is nothing to paste.
        if (listId != 1030 && listId != 42000 && CopyListsPresent())
            add("クリップボードを貼り付ける(&P)"_sj, 1820);
        // Deleting the folder is offered only when its list exists and has no rows.
        if (m_window.GetControl(listId) && lists.RowCount(listId) == 0)
            add("フォルダを削除する(&D)"_sj, 1610);
        add(listId == 42000 ? "このフォルダのメールリストを再読み込みする(&W)"_sj
                            : "このフォルダのメールリストを再構築する(&W)"_sj, 32894);
    } else if (selected > 1) {
        // For several rows of list 42000 copying is the only entry.
        if (listId == 42000) {
            add("このアイテムをクリップボードにコピーする(&C)"_sj, kCmdCopyRowsForPaste);
        } else {
            add(trash ? "このアイテムを完全削除する(&P)"_sj : "このメールを削除(ごみ箱へ移動)する(&D)"_sj, 1017);
            if (trash || spam)
                add("このアイテムを戻す(&R)"_sj, 1040);
            // Read state and copying are not offered for several rows of list 1030; marking is.
            if (!trash) {
                add("このメールを既読にする(&A)"_sj, 1018);
                add("このメールを未読にする(&B)"_sj, 1028);
            }
            addMarks("このメールをマークする"_sj);
            add("このアイテムのマークを消す(&M)"_sj, 1042);
            if (!trash)
                add("このメールをクリップボードにコピーする(&C)"_sj, kCmdCopyRowsForPaste);
        }
    } else {
        add(trash ? "このメールを完全削除する(&P)"_sj : "このメールを削除(ごみ箱へ移動)する(&D)"_sj, 1017);
        if (trash || spam)
            add("このメールを戻す(&R)"_sj, 1040);
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
        add("このメールを送信者に返信する(&Y)..."_sj, 20001);
        add("このメールを全員に返信する(&O)..."_sj, 20004);
        add("このメールを転送する(&X)..."_sj, 20003);
        add("このメールを回送する(&K)..."_sj, 1608);
        add("この宛先に新規メールを作成する(&N)..."_sj, 20002);
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
        add("このメールを既読にする(&A)"_sj, 1018);
        add("このメールを未読にする(&B)"_sj, 1028);
        addMarks("このメールをマークする"_sj);
        add("このメールのマークを消す(&M)"_sj, 1042);
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
        add("このメールをクリップボードにコピーする(&C)"_sj, kCmdCopyRowsForPaste);
        add("クリップボードを貼り付ける"_sj, 1820);
        add("このメールをエクスポートする(&E)..."_sj, 1627);
        add("このメールをデスクトップにエクスポートする(&V)"_sj, 1043);
        addCopyTargets();
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
        add("このメールの差出人を宛先リストに追加する(&L)"_sj, 1048);
        add("このメールの関係者のグループリストを作成する(&G)..."_sj, 1812);
        add("このメールの差出人を迷惑メールリストに追加する(&S)"_sj, 32801);
        add("メール本文としてインポートする(&H)"_sj, 6220);
        add("このｱｲﾃﾑの送信人ﾒｰﾙｱﾄﾞﾚｽをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰする(&Q)"_sj, 33055);
        add("証明書を表示する(&U)..."_sj, 7025);
        menu.AppendIconItem(MF_SEPARATOR, 0, {});
        add("プロパティ(&Z)"_sj, 1079);
    }
    menu.LoadToolBarIcons(129);
    // Commands the window does not handle yet are shown grey.
    std::vector<int> commands;
    // A std::function, because the lambda calls itself to go down into the submenus. Records that
    // open a submenu are not commands and are passed over, but the entries inside them are
    // collected.
    std::function<void(const CNewMenu&)> collect = [&](const CNewMenu& m) {
        for (const auto& record : m.Items())
            if (record->m_commandId != 0 && !(record->m_flags & MF_POPUP))
                commands.push_back(static_cast<int>(record->m_commandId));
        for (const auto& sub : m.SubMenus())
            collect(*sub);
    };
    collect(menu);
    for (int command : commands)
        menu.EnableMenuItem(command, m_window.Router().HasCommandHandler(command));
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPos);
    // The menu is gone before the command runs; only the id is needed from here on.
    menu.DestroyMenu();
    if (command != 0)
        m_window.Router().DispatchCommand(command);
}

// Offers to show the related-information view, and only while it is hidden. The choice is carried
// out here rather than through the router. Returns the chosen command, or 0 when the view is
// already shown or the menu was dismissed.
int MainWindowMenus::ShowRelatedInfoMenu(const QPoint& globalPos)
{
    if (!m_window.Layout().RelatedInfoHiddenFlag())
        return 0;
    CNewMenu menu;
    menu.CreatePopupMenu();
    menu.AppendIconItem(MF_STRING, kCmdShowRelatedInfo, "関連情報ビューを表示する(&R)"_sj);
    menu.LoadToolBarIcons(578);
    const int command = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, globalPos);
    menu.DestroyMenu();
    if (command == kCmdShowRelatedInfo)
        m_window.Layout().SetRelatedInfoHidden(false);
    return command;
}

} // namespace brl
