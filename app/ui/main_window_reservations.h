// The main window's reservations: the timed-reservation dialog (6155) and the send
// reservations (6164), standby with its window, the end of a reserved send, and timer 3.
#pragma once

#include "app/ui/standby_window.h"
#include "compose/send_job.h"
#include "send/reservations.h"

#include <QObject>
#include <QPointer>

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CMain;
class CNTCheck;
class QDialog;
class QWidget;

namespace brl {

inline constexpr int kCmdTimerReservation = 6155;
inline constexpr int kCmdReserveSend = 6164;
// WM_USER+43: the standby window opens.
inline constexpr int kMsgStartStandby = 0x400 + 43;

class MainWindowReservations : public QObject {
public:
    // Enters the commands, the standby message and the hooks into the window's tables.
    explicit MainWindowReservations(CMain& window);
    ~MainWindowReservations() override;
    MainWindowReservations(const MainWindowReservations&) = delete;
    MainWindowReservations& operator=(const MainWindowReservations&) = delete;

    CMain& Window() { return m_window; }

    // 6155: in standby, asks to leave it first; then the timed-reservation dialog.
    void OnTimerReservation();
    // 6164: the send-reservation dialog.
    void OnReserveSend();

    // A new standby window at the top right of the screen (WM_USER+43).
    void StartStandbyWindow();
    CStandby* Standby() const { return m_standby.data(); }
    // Closes the standby window without its release notice.
    void EndStandbyWindow();

    // The end of a reserved send (any thread): the running reservation is recorded with its log,
    // and standby goes on with the next pending reservation or ends with the main window shown.
    void FinishReservedSend(const std::string& logPath);
    // Timer 3: the due timed reservation sent through the main window's own send.
    void StartDueReservedSend();

    // A reserved send of the folder that was interrupted is folded (its rows in doubt held
    // back), and the user is asked once about the rows each reservation holds in doubt. Only
    // while no send runs; a person is there when this is called.
    void TakeUpInterruptedSend(int folder);

    // Names, once in a run of the program, the "S" and "H" copies of the folder that hold
    // recipients while no reservation is left to name them.
    void NameUnclaimedCopies(int folder, const CReservationTable& table);
    // A copy a message has just named is not named again.
    void CopyNamed(const std::string& copy) { m_namedCopies.insert(copy); }

    // Whether a broadcast runs: the main window's or a reserved one.
    bool IsSending() const;
    // A reserved send's window runs: the main window's send waits.
    void SetReservedSendRunning(bool running) { m_reservedRunning = running; }

    // The clock of standby and the dialogs; tests move it on.
    std::time_t Now() const { return m_clock ? m_clock() : std::time(nullptr); }
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

    // Every modal dialog of the reservations runs here: exec() by default; tests answer for
    // the user (the dialog is set up when the runner gets it).
    void SetDialogRunner(std::function<int(QDialog& dialog)> run) { m_runDialog = std::move(run); }
    int RunDialog(QDialog& dialog);

    // The current project's send as the dialogs take it (the first selected recipient), and
    // the rows of its send box. False when there is no current project.
    bool GatherCurrentJob(CSendJob& job, int& sendBoxRows);
    // The main window's send box read again from its file (after a preparation or a return).
    void ReloadSendBox(const std::string& project);
    // The project record of that name, or null.
    const CProject* FindProject(const std::string& name) const;

    // The send record of a prepared reservation, rebuilt from its copies.
    void RebuildReservedJob(int folder, const CReservationTable& table, int slot, CProject& project, CSendJob& job);
    // "受信プレビュー" of a prepared reservation for the first row of its "S" copy.
    void PreviewReservation(int folder, const CReservationTable& table, int slot);
    // The reservation check rows of one reservation into `check`; `stopAfterRun` ends after
    // "送信済みです" for a reservation that ran.
    void CheckReservation(int folder, const CReservationTable& table, int slot, const CSendJob& liveJob,
                          bool stopAfterRun, CNTCheck& check);
    // Opens a reservation's send log, or says that it is missing.
    void ShowReservationLog(const std::string& logPath);

private:
    CMain& m_window;
    QPointer<CStandby> m_standby;
    // Ended standby windows whose deferred delete has not run yet: they must not outlive us.
    std::vector<QPointer<CStandby>> m_endedStandby;
    std::function<std::time_t()> m_clock;
    std::function<int(QDialog&)> m_runDialog;
    bool m_reservedRunning = false;
    // Timer 3 opened a due reservation's project and waits for its address list.
    bool m_awaitingList = false;
    std::set<std::string> m_namedCopies;
};

} // namespace brl
