// The main window's settings dialog and broadcast send: commands 1025 and 9001 with what OK
// rebuilds, "送信開始" with its progress display, the stop commands and the send-box commands.
#pragma once

#include "app/ui/send_command.h"
#include "app/ui/send_progress.h"
#include "app/ui/settings_dialog.h"

#include <functional>
#include <memory>
#include <string>

class CDSignSel;
class CMain;
class CProject;

namespace brl {

// Command ids of the settings dialog.
inline constexpr int kCmdSettings = 1025;
inline constexpr int kCmdSettingsRemotePage = 9001;
// Controls of the send page that the send reads or fills.
inline constexpr int kIdServerCombo = 6102;
inline constexpr int kIdSenderField = 6511;
inline constexpr int kIdSendBox = 6161;
// The certificate choice of the send page: the commands and the subject and name fields.
inline constexpr int kCmdChooseSignCertificate = 7024;
inline constexpr int kCmdChooseEncryptCertificate = 7026;
inline constexpr int kIdSignSubject = 7021;
inline constexpr int kIdSignDisplayName = 7023;
inline constexpr int kIdEncryptSubject = 7027;
inline constexpr int kIdEncryptDisplayName = 7028;

// What the other parts of the main window lend to the send. Every member may stay empty.
struct MainWindowSendHooks {
    // A send starts (command buttons off, send page locked) and ends (unlocked, buttons set
    // again for the view); they run on the UI thread with the send state already changed.
    std::function<void()> lockControls;
    std::function<void()> unlockControls;
    // The captions of the address list and the send box with their counts.
    std::function<void()> showSendListCounts;
    // The current project, refreshed from the related-information controls.
    std::function<CProject*()> currentProject;
    // The window's part of a send job (subject, attachments, body, options).
    std::function<void(CSendJob& job, bool noEditorSwitch)> gatherJob;
    // Reads the current project's send.txt into the send box again, asking first about the
    // recipients an earlier send left in doubt.
    std::function<void()> reloadSendBox;
};

class MainWindowSend {
public:
    // Enters the commands into the window's command table; the window's controls exist.
    explicit MainWindowSend(CMain& window);
    // A running send is asked to stop and waited for.
    ~MainWindowSend();
    MainWindowSend(const MainWindowSend&) = delete;
    MainWindowSend& operator=(const MainWindowSend&) = delete;

    void SetHooks(MainWindowSendHooks hooks) { m_hooks = std::move(hooks); }

    // 1025: the settings dialog on the page shown last; 9001 opens it on the remote-list page.
    void RunSettingsDialog();
    void RunSettingsDialogOnRemotePage();
    // How the dialog runs; exec() by default. Tests drive the dialog here.
    void SetSettingsDialogRunner(std::function<int(CSetupDlg& dialog)> run) { m_runDialog = std::move(run); }
    SettingsDialogMemory& SettingsMemory() { return m_settingsMemory; }

    CSendCommand& Command() { return *m_command; }
    CSendProgress& Progress() { return *m_progress; }
    // The current project refreshed from the related-information controls, or null.
    CProject* CurrentProject();
    // 6102's selection changed: the chosen entry's sender address goes to 6511.
    void OnServerChoice();
    // 7024 and 7026: the certificate selection dialog; the chosen certificate's subject and
    // display name go to the project's fields and their controls, a cancel empties them.
    void OnChooseCertificate(bool signing);
    // How the certificate dialog runs; exec() by default.
    void SetCertificateDialogRunner(std::function<int(CDSignSel& dialog)> run) { m_runCertDialog = std::move(run); }

private:
    void RunSettings();
    void RefreshProjectControls();
    void RefreshSendBoxView();
    void FollowSendBoxRemovals();
    void ShowSendBoxRow(int row);
    void RebuildFonts();

    CMain& m_window;
    MainWindowSendHooks m_hooks;
    SettingsDialogMemory m_settingsMemory;
    std::function<int(CSetupDlg&)> m_runDialog;
    std::function<int(CDSignSel&)> m_runCertDialog;
    std::unique_ptr<CSendProgress> m_progress;
    std::unique_ptr<CSendCommand> m_command;
    int m_shownSendRow = -1;   // the send box row shown selected for the mail under way
};

} // namespace brl
