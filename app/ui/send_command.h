// The broadcast send of the main window: command "送信開始" (6153) with its checks, the send
// thread with its confirmations and result, the stop commands (1833, 6157), and the send-box
// commands beside it (copy to the send box, server choice, the send-log folder).
#pragma once

#include "addrlist/address_list_model.h"
#include "app/main_state.h"
#include "compose/send_job.h"
#include "platform/cert_store.h"
#include "send/recipient_mail.h"
#include "send/send_loop.h"
#include "send/send_session.h"

#include <QObject>

class QTimer;

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brl {

// What the main window shows of a send. Every call comes on the UI thread.
class ISendProgressSink {
public:
    virtual ~ISendProgressSink() = default;
    // The progress message (WM_USER+7): `code` -1 start, -2 end, -3 counts (`done` mails done,
    // `nextRow` the send box row of the next mail and `rowAddress` its address), else the
    // percentage. Counts are whole ints: a send box may hold more than 65535 rows.
    virtual void OnSendProgress(int code, int done, int nextRow, const std::string& rowAddress) = 0;
    // The send starts: controls locked, command buttons disabled.
    virtual void LockControlsForSending() = 0;
    // The send ended (the send state is 0 again): status texts emptied, controls unlocked
    // and the command buttons set again for the current view.
    virtual void UnlockControlsAfterSending() = 0;
    // The send box changed as a whole (its selection at the start of a send, a fill).
    virtual void SendBoxChanged() = 0;
    // The send took delivered rows out of the send box; the list reported them row by row.
    virtual void SendBoxRowsRemoved() = 0;
    // The send box row of the mail under way shows selected; -1: none.
    virtual void ShowSendBoxRow(int row) = 0;
};

// What the send command borrows from the main window.
struct SendCommandEnv {
    MainState* state = nullptr;
    AddressListModel* sendBox = nullptr;     // the send box 6161
    ISendProgressSink* sink = nullptr;
    // Fills the job from the current project and the main window's subject, attachment and
    // body controls (UI thread). `noEditorSwitch` as the job gathering takes it.
    std::function<void(CSendJob& job, bool noEditorSwitch)> gatherJob;
    // The current project's name: its send box is <data>/Project/<name>/send.txt.
    std::function<std::string()> projectName;

    // ---- for the copy commands (1831, 1832) ----
    // The current project's address list, null when none.
    std::function<AddressListModel*()> currentAddressList;
    // For a folder list of a project that encrypts: the column of each row's contact file.
    std::function<int()> contactFileColumn;
    // The send box's counts changed (captions 1211 and 1212).
    std::function<void()> showSendListCounts;
    // Reads send.txt into the send box again, asking first about the recipients a send left
    // in doubt (UI thread, no send running).
    std::function<void()> reloadSendBox;

    // The POP3 password prompt; the program's dialog when null.
    IPopPasswordPrompt* prompt = nullptr;
    // S/MIME of the send; the real ones over the personal store, with the settings' options,
    // when null. The failure policy is the settings' choice.
    IRecipientEncryptor* encryptor = nullptr;
    IMimeSigner* signer = nullptr;
    // Unlocks the signing key before the send starts; the password dialog when empty.
    KeyPasswordPrompt keyPrompt;
    int reconnectPauseMs = 10000;
    int timeoutSeconds = 60;
    // Opens a folder with the desktop; the default hands it to the desktop.
    std::function<bool(const std::string& folder)> openFolder;
};

} // namespace brl

class CCommandRouter;

class CSendCommand : public QObject {
public:
    explicit CSendCommand(brl::SendCommandEnv env, QObject* parent = nullptr);
    // A running send is asked to stop and waited for.
    ~CSendCommand() override;

    // 6153: refused while a send is running or stopping; recipients an earlier send left in
    // doubt are asked about first; an empty send box and fast sending with encryption are
    // refused with their messages; otherwise the send state becomes 1 and the send thread
    // starts. At its end the recipients it left in doubt are asked about.
    void OnSendStart();
    // 1833 and 6157: a running send is asked to stop before its next mail.
    void OnSendStop();
    bool IsRunning() const { return m_running.load(); }
    // How a locked signing key's password is asked when a send starts (tests give their own).
    void SetKeyPrompt(brl::KeyPasswordPrompt prompt) { m_env.keyPrompt = std::move(prompt); }
    // Waits for the send thread while the UI thread keeps handling the thread's calls.
    void WaitForSend();

    // 1832 (all) and 1831 (selected rows), in the project view: copy the current address
    // list into the send box. Returns the number of rows in the send box. Without `ask` the
    // rows already in the send box give way without a question (a timed send).
    int OnCopyToSendBox(bool all, bool ask = true);
    // 6162, in the project view: empties the send box after a question and saves it.
    // Returns the number of rows left in it.
    int ClearSendBox();
    // 6102: the sender address to show in 6511 for the server entries whose identity is
    // `chosen` (the last one when several are); nothing when none is (6511 stays as it is).
    std::optional<std::string> OnServerChoice(const std::string& chosen) const;
    // 6158: opens the data folder's Log folder, or says that there is none.
    void OnOpenSendLogFolder();
    // 6517: opens the session trace Log.txt of the data folder, also when there is none yet
    // (the desktop then says so).
    void OnViewCommLog();

    std::string SendBoxPath() const;
    // The POP3 password prompt of the sends.
    brl::IPopPasswordPrompt* PasswordPrompt() const { return m_env.prompt; }
    // Called on the send thread at the end of a send that ran while a timed reservation was
    // pending, with the path of its send log.
    void SetReservedSendEnded(std::function<void(const std::string& logPath)> ended)
    {
        m_reservedSendEnded = std::move(ended);
    }

    // How often a running send's counts, percentage and row reach the display.
    static constexpr int kDisplayEveryMs = 250;

private:
    struct ProgressRelay;
    struct SendStart;

    void RunSendThread(std::unique_ptr<SendStart> start);
    // The send state goes back to idle and the controls are unlocked; with `askAboutDoubt`
    // the recipients the send left in doubt are asked about first.
    void Finish(bool askAboutDoubt = false);
    // A send left recipients in doubt (its journal stays beside send.txt) and the user can be
    // asked about them now: the question, then the send box read again.
    void TakeUpRowsInDoubt();
    // Hands what the send thread reported since the last time to the display (UI thread).
    void ShowProgress();

    brl::SendCommandEnv m_env;
    std::unique_ptr<brl::IPopPasswordPrompt> m_defaultPrompt;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::function<void(const std::string&)> m_reservedSendEnded;
    std::shared_ptr<ProgressRelay> m_relay;
    QTimer* m_displayTimer;
};

namespace brl {

struct SmimeSettings;

// The send box as a send thread works on it: its columns, and its rows with their images and
// marks (UI thread, from the list the window shows). The send removes delivered rows from its
// copy without waiting for the window; the shown list follows the removals it is handed.
void CopySendBox(const AddressListModel& from, AddressListModel& to);

// Hands each removal from a send's copy of the send box (the row flags, as the list stood
// before it) to `removed`, on the send thread, without waiting.
class RowRemovalHandOff : public AddressListObserver {
public:
    explicit RowRemovalHandOff(std::function<void(const std::vector<bool>&)> removed) : m_removed(std::move(removed)) {}
    void RowsRemoved(const std::vector<bool>& removed) override { m_removed(removed); }
    void ListDestroyed() override {}

private:
    std::function<void(const std::vector<bool>&)> m_removed;
};

// What a send loop takes of the settings: log, merge and S/MIME options (UI thread).
void FillSendLoopSettings(const MainState& state, SendLoopEnv& env, SmimeSettings& smime);

// Command ids of the send.
inline constexpr int kCmdSendStart = 6153;
inline constexpr int kCmdSendStop = 1833;
inline constexpr int kCmdSendStop2 = 6157;
inline constexpr int kCmdCopySelectedToSendBox = 1831;
inline constexpr int kCmdCopyAllToSendBox = 1832;
inline constexpr int kCmdOpenSendLogFolder = 6158;
inline constexpr int kCmdClearSendBox = 6162;
inline constexpr int kCmdViewCommLog = 6517;

// Enters the send commands into the main window's command table: 6153, the stops 1833 and
// 6157, the copies 1831 and 1832, emptying the send box 6162, the send-log folder 6158 and the session trace 6517.
void RegisterSendCommands(CCommandRouter& router, CSendCommand& command);

} // namespace brl
