// The main-window base with the owner-drawn menu bar.
#include "controls/ui/new_dialog.h"

#include "controls/ui/menu_icons.h"

#include <QEvent>
#include <QMenuBar>

CNewDialog::CNewDialog(QWidget* parent) : QMainWindow(parent)
{
}

CNewDialog::~CNewDialog() = default;

bool CNewDialog::OnInitDialog()
{
    // A window without a menu bar gets none: the bar would take room the layout does not give.
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (bar && m_menuBarMenu.GetWidget() != bar) {
        m_menuBarMenu.DestroyMenu();
        m_menuBarMenu.LoadMenu(bar);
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
    if (event->type() == QEvent::PaletteChange)
        OnSysColorChange();
}
