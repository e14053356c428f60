// The main window's notification-area icon.
#include "app/ui/main_window_tray.h"

#include "app/main_state.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/view_modes.h"
#include "controls/ui/icon_resources.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QMenu>

namespace brl {

namespace {

constexpr int kProgramIcon = 128;

} // namespace

MainWindowTray::MainWindowTray(CMain& window) : QObject(&window), m_window(window)
{
    QPointer<MainWindowTray> self(this);
    window.State().m_hooks.hideToTray = [self] { return self && self->HideToTray(); };
}

MainWindowTray::~MainWindowTray()
{
    RemoveTrayIcon();
    delete m_menu.data();
}

bool MainWindowTray::HideToTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(LoadIconResource(kProgramIcon, 16), this);
        m_icon->setToolTip(QString::fromLatin1(kTrayTip));
        // A menu without a parent: the hidden window is no owner to show it over.
        m_menu = new QMenu();
        m_menu->addAction(ToQString("終了する"_sj), this, [this] { QuitFromTray(); });
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, &MainWindowTray::OnActivated);
    }
    m_window.hide();
    m_icon->show();
    m_window.State().m_hiddenToTray = 1;
    return true;
}

void MainWindowTray::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        RestoreFromTray();
}

void MainWindowTray::RestoreFromTray()
{
    MainState& state = m_window.State();
    if (!state.m_hiddenToTray)
        return;
    RemoveTrayIcon();
    // The close request that hid the window set the closing flag; the window lives on.
    state.m_closingFlag = 0;
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    if (MainWindowMailLists* mail = m_window.MailLists())
        mail->UpdateFolderStatus();
    m_window.Views().UpdateCommandButtons();
}

void MainWindowTray::RemoveTrayIcon()
{
    if (m_icon)
        m_icon->hide();
    m_window.State().m_hiddenToTray = 0;
}

void MainWindowTray::QuitFromTray()
{
    MainState& state = m_window.State();
    state.m_settings.m_bpFlag2 |= 0x2;
    state.m_closingFlag = 0;
    m_window.OnCancel();
    if (m_window.HasEnded()) {
        RemoveTrayIcon();
        return;
    }
    // The user chose to stay: the window stays behind its icon, and a later close hides again.
    state.m_settings.m_bpFlag2 &= ~0x2;
    if (state.m_hiddenToTray)
        state.m_closingFlag = 1;
}

} // namespace brl
