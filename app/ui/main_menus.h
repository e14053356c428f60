// The main window's menus: the menu bar with the rules that grey its items as a popup
// opens, the Edit commands on the focused control, the help commands, and the context
// menus of the folder tree and of the list pane.
#pragma once

#include "app/main_menu.h"

#include <QObject>
#include <QPoint>

#include <string>

class CMain;
class QMenu;
class QMenuBar;
class QWidget;

namespace brl {

inline constexpr int kCmdHelp = 1053;
inline constexpr int kCmdHelpButton = 1167;
inline constexpr int kCmdViewHelp = 57670;
inline constexpr int kCmdShortcutList = 32868;
inline constexpr int kCmdCustomizeFolder = 1612;
inline constexpr int kCmdFolderProperties = 1616;
inline constexpr int kCmdCopyRowsForPaste = 1819;
inline constexpr int kCmdFindInStoredMail = 60112;
inline constexpr int kCmdShowRelatedInfo = 1009;

// The mark of a mark-menu id (20010-20017, 20030-20037): its symbol (CP932) and colour
// (0x00BBGGRR); false for other ids.
bool MarkOfCommand(int command, std::string& symbol, unsigned& color);

// Whether a focused widget counts as an edit control for the Edit menu and commands.
bool IsEditWidget(const QWidget* widget);

class MainWindowMenus : public QObject {
public:
    explicit MainWindowMenus(CMain& window);

    // Fills the window's menu bar; before the window takes it into its owner-drawn menu.
    void BuildMenuBar(QMenuBar* bar);
    // After that: the popups get their rules, the commands their handlers.
    void Attach();
    // The rules of popup `index` applied to `menu` (the popup opens).
    void OnInitMenuPopup(QMenu* menu, int index);
    // What the rules read now.
    MenuPopupFacts GatherFacts() const;

    // Context menus; the chosen command goes through the router.
    int ShowFolderTreeMenu(int listId, int row, int value, int extra, const QPoint& globalPos);
    int ShowRelatedInfoMenu(const QPoint& globalPos);
    // The menu of the rows of a mail list, with the mark submenu; the chosen command is run.
    void ShowMailItemMenu(int listId, const QPoint& globalPos);

    // The folder-tree row its last menu was opened for.
    int TargetListId() const { return m_targetListId; }
    int TargetRow() const { return m_targetRow; }
    int TargetValue() const { return m_targetValue; }

private:
    void RegisterCommands();
    void RunEditCommand(int id);
    void OnCopyListRowsForPaste();

    CMain& m_window;
    int m_targetListId = 0;
    int m_targetRow = -1;
    int m_targetValue = 0;
    int m_menuOpen = 0;
};

} // namespace brl
