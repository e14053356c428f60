// CTimerSend "タイマー送信": the window in which one reservation is sent. Its worker runs the
// send loop over the reservation's "S" copy with the send record rebuilt from its copies;
// the window shows the recipients and the progress, lets the user stop, and writes the
// result into the reservation. It shows no result message.
#pragma once

#include "addrlist/address_list_model.h"
#include "addrlist/ui/dialog_support.h"
#include "send/reserved_send.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QTreeView;

namespace brl {
class AddressListTableModel;
class MainWindowReservations;
}

class CTimerSend : public brl::IdDialog {
public:
    static constexpr int kIdStop = 1;
    static constexpr int kIdList = 1003;
    static constexpr int kIdProgress = 1015;
    static constexpr int kIdInfo = 1018;

    // Timed mode takes the due reservation of "Timer"; with `jobFile` the send reservation of
    // that file in "Job" ("予約送信").
    CTimerSend(QWidget* parent, brl::MainWindowReservations& host, const std::string& jobFile = {});
    ~CTimerSend() override;

    // Chooses the reservation and starts the worker, or closes the window.
    void OnInitDialog();
    // "中止": the send ends after the current mail.
    void OnOK();
    // Esc: while sending asks "送信を中止しますか？"; else the window closes.
    void reject() override;

    int RunState() const { return m_runState.load(); }
    const brl::ReservedRun& Run() const { return m_run; }
    brl::AddressListModel& Recipients() { return m_recipients; }
    QString InfoText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartWorker(const CSendJob& job);
    void OnProgress(int code);
    // Takes out of the shown list the rows the worker took out of its copy since the last
    // time, in order (UI thread).
    void ApplyRemovals();
    void Finish(bool record, const std::string& logPath);

    brl::MainWindowReservations& m_host;
    std::string m_jobFile;
    brl::ReservedRun m_run;
    brl::AddressListModel m_recipients;
    brl::AddressListTableModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_info = nullptr;
    QProgressBar* m_progress = nullptr;
    std::atomic<int> m_runState{0};
    std::thread m_worker;
    // Removals from the worker's copy of the recipients not yet applied to m_recipients.
    struct Removals;
    std::shared_ptr<Removals> m_removals;
    bool m_started = false;
    bool m_finished = false;
};
