// The main-window base with the owner-drawn menu bar.
#include "controls/ui/new_dialog.h"

#include "controls/ui/menu_icons.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

// Connects a main window's menu bar to its command handlers. OnInitDialog wraps the bar in the
// menu object, routes chosen items to OnMenuCommand and watches each popup, so that
// OnUpdateCommand decides which items are enabled whenever one opens. Palette changes refresh the
// icons and then the bar's brush. Derived windows must have set their menu bar before they call
// OnInitDialog.
CNewDialog::CNewDialog(QWidget* parent) : QMainWindow(parent)
{
}

CNewDialog::~CNewDialog() = default;

bool CNewDialog::OnInitDialog()
{
    // A window without a menu bar gets none: the bar would take room the layout does not give.
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    // A repeated call with the same bar skips this block, so its signals are not connected twice;
    // a different bar replaces the old one.
    if (bar && m_menuBarMenu.GetWidget() != bar) {
        m_menuBarMenu.DestroyMenu();
        m_menuBarMenu.LoadMenu(bar);
        connect(bar, &QMenuBar::triggered, this, [this](QAction* action) {
            if (!action->isSeparator() && !action->menu() && action->data().toInt() != 0)
                OnMenuCommand(action->data().toInt());
        });
        for (QAction* action : bar->actions())
            if (action->menu())
                WatchPopups(action->menu());
    }
    if (m_menuBarMenu.GetWidget())
        ApplyMenuBarBrush();
    return true;
}

void CNewDialog::ApplyMenuBarBrush()
{
    m_menuBarMenu.SetBackgroundBrush(brl::GetMenuBarBrush());
    if (QWidget* bar = m_menuBarMenu.GetWidget())
        bar->update();
}

void CNewDialog::OnSysColorChange()
{
    CNewMenuIcons::RefreshAfterColorChange();
    if (m_menuBarMenu.GetWidget())
        ApplyMenuBarBrush();
}

void CNewDialog::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The base class handles the event first, then the new colours are taken over.
    if (event->type() == QEvent::PaletteChange)
        OnSysColorChange();
}

bool CNewDialog::OnUpdateCommand(int)
{
    return true;
}

void CNewDialog::OnMenuCommand(int)
{
}

void CNewDialog::WatchPopups(QMenu* menu)
{
    // Sub-menus are followed down to the last level, but only those present now; a popup added
    // later is not watched.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuItems(menu); });
    for (QAction* action : menu->actions())
        if (action->menu())
            WatchPopups(action->menu());
}

void CNewDialog::UpdateMenuItems(QMenu* menu)
{
    // Sub-menu items and the window commands from 0xF000 up keep their state.
    for (QAction* action : menu->actions()) {
        const int command = action->data().toInt();
        if (action->isSeparator() || action->menu() || command == 0 || command >= 0xF000)
            continue;
        action->setEnabled(OnUpdateCommand(command));
    }
}
