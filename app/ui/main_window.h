// The main window: the program's top-level window and hub. It owns the state record that
// every subsystem works on, runs the start-up sequence, routes commands, private messages
// and timers, and ends the run with its questions and saves.
#pragma once

#include "app/main_state.h"
#include "app/ui/main_controls.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CCommandRouter;
class QTimer;
namespace brl {
class MainWindowSend;
}

class CMain : public QMainWindow {
    Q_OBJECT

public:
    explicit CMain(QWidget* parent = nullptr);
    ~CMain() override;

    brl::MainState& State() { return m_state; }
    CCommandRouter& Router() { return *m_router; }

    // The start-up sequence. False when the program is to end at once (the start-up
    // password was not given); the window has then cleaned up without saving settings.
    bool OnInitDialog();

    // ---- timers, with the program's fixed ids; arming a running one restarts it ----
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;
    void OnTimer(int id);

    // ---- close ----
    // The close request (close box, the window menu, command 2, timer 10).
    void OnCancel();
    // The desktop session ends: the saves of the end of a run and the run marker.
    void OnQueryEndSession();
    // Ends the run without questions, with the saves of a normal end (termination signal).
    void EndNow();
    bool HasEnded() const { return m_ended; }
    // Called once the window has closed for good.
    void SetEndedCallback(std::function<void()> callback) { m_onEnded = std::move(callback); }

    // A later start handed over its command line (UTF-8): the window comes to the front.
    void OnSecondStart(const std::string& commandLineUtf8);

    // The start-up password prompt: answers whether the expected password was given.
    // Without one set, a plain password prompt asks.
    void SetStartupLogin(std::function<bool(const std::string& expected)> login) { m_startupLogin = std::move(login); }

    // Makers of the list, browser and body-editor controls; set before OnInitDialog.
    void SetControlFactories(brl::MainControlFactories factories) { m_factories = std::move(factories); }
    // Every control of the window, found by id (null before start-up made them).
    brl::MainControls* Controls() const { return m_controls.get(); }
    QWidget* GetControl(int id) const { return m_controls ? m_controls->GetControl(id) : nullptr; }

    // Lays the window out for its current size.
    void LayOut();

    // The settings dialog and the broadcast send with their commands (null before start-up).
    brl::MainWindowSend* Send() const { return m_send.get(); }
    // A key with its modifiers: 1 when it became a command (the key is then consumed).
    int TranslateShortcut(int key, bool alt, bool ctrl, bool shift);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EndDialog();
    void CreateControls();
    void ApplyWindowPlacement();
    void StoreWindowPlacement();
    bool RunStartupLogin();
    bool DefaultStartupLogin(const std::string& expected);
    int CurrentListId() const;

    brl::MainState m_state;
    CCommandRouter* m_router;
    std::map<int, QTimer*> m_timers;
    brl::MainControlFactories m_factories;
    std::unique_ptr<brl::MainControls> m_controls;
    // After the controls: a running send ends before the controls it reports to go.
    std::unique_ptr<brl::MainWindowSend> m_send;
    std::function<bool(const std::string&)> m_startupLogin;
    std::function<void()> m_onEnded;
    bool m_initialised = false;
    bool m_ended = false;
};

// The program-wide pointer to the main window (null while none exists).
CMain* TheMainWindow();
