// The icon in the desktop's notification area that the main window hides behind instead of
// closing (when the settings ask for it): a left click brings the window back, its menu ends
// the program with the saves of a normal end. Without a notification area the window closes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <string>

class CMain;
class QMenu;

namespace brl {

inline constexpr const char* kTrayTip = "Brelvane Mailer";

class MainWindowTray : public QObject {
public:
    // Installs itself as the close request's way to the tray.
    explicit MainWindowTray(CMain& window);
    ~MainWindowTray() override;

    // Hides the window behind the icon; false (the window stays) without a notification area.
    bool HideToTray();
    // Removes the icon and shows the window again with its folder status and buttons.
    void RestoreFromTray();
    void RemoveTrayIcon();
    // The menu's "終了する": the close request, now ending the program instead of hiding it.
    void QuitFromTray();

    QSystemTrayIcon* Icon() const { return m_icon; }
    QMenu* Menu() const { return m_menu; }
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

private:
    CMain& m_window;
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
};

} // namespace brl
