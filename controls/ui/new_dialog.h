// CNewDialog: the base of the program's main windows. Their menu bar is an owner-drawn
// CNewMenu painted by the menu style on the theme's menu-bar brush, its items are enabled by
// their commands and report the chosen one; a palette change refreshes the menu icon strips
// and the brush.
#pragma once

#include "controls/ui/new_menu.h"

#include <QMainWindow>

class QMenu;

class CNewDialog : public QMainWindow {
public:
    explicit CNewDialog(QWidget* parent = nullptr);
    ~CNewDialog() override;

    // Takes the window's menu bar, when it has one, into the menu-bar menu object (all items
    // owner-drawn, sub-menus wrapped) and gives it the menu-bar brush. Derived windows call
    // it from their own start-up.
    virtual bool OnInitDialog();
    CNewMenu& MenuBarMenu() { return m_menuBarMenu; }
    // The desktop colours changed: icon strips (at most once per 2 s) and the bar's brush.
    void OnSysColorChange();

protected:
    void changeEvent(QEvent* event) override;
    // Whether a menu-bar item's command can run now; asked for every item below 0xF000 as its
    // popup opens (an item whose command has no handler is grayed). True by default.
    virtual bool OnUpdateCommand(int command);
    // A menu-bar item was chosen.
    virtual void OnMenuCommand(int command);

private:
    void ApplyMenuBarBrush();
    void WatchPopups(QMenu* menu);
    void UpdateMenuItems(QMenu* menu);

    CNewMenu m_menuBarMenu;
};
