// The send loop: delivers the rows of a project's send box over one SMTP session on the
// calling worker thread, with the HTML send log, pauses, fast sending, reconnects, stop
// requests and progress reports, and leaves in send.txt exactly the rows not delivered.
#pragma once

#include "addrlist/address_list_model.h"
#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "core/server_entry.h"
#include "send/recipient_mail.h"
#include "send/send_box_journal.h"
#include "send/send_log.h"
#include "send/send_session.h"

#include <atomic>
#include <functional>
#include <string>

namespace brl {

// Send states shared with the main window: 1 running, 2 stop requested (written by the UI),
// 5 stopped on an error (written by the loop).
inline constexpr int kSendStateRunning = 1;
inline constexpr int kSendStateStop = 2;
inline constexpr int kSendStateError = 5;

// Progress codes (the main window's progress message).
inline constexpr int kProgressStart = -1;
inline constexpr int kProgressEnd = -2;
inline constexpr int kProgressCounts = -3;

// code -1 at the start; -3 after each mail with `done` the mails processed (successes and
// failures) and `nextRow` the send box row of the next mail; 0-100 the percentage after each
// mail (in `code`); -2 at the end (with `done` 100).
using SendProgress = std::function<void(int code, int done, int nextRow)>;

// Everything the loop borrows from the main window for one send.
struct SendLoopEnv {
    ServerTable* servers = nullptr;     // the 50 entries; the session may keep a typed password
    SendSessionHooks session;           // the POP3 password prompt and the settings save
    SendLogSettings log;                // data folder, font and certificate texts of the log
    MergeSettings merge;                // what the merge reads of the settings
    int encryptionFailurePolicy = kEncryptFailStop;
    IRecipientEncryptor* encryptor = nullptr;
    SendProgress progress;
    // Removals of send box rows run through this; see ListCall.
    ListCall callOnListThread;
    // The send box row of the mail under way, or -1 once its mail is done: the list shows
    // that row selected. Called on the loop's thread, it must not wait for the list. Unset,
    // the loop selects the row itself through callOnListThread.
    std::function<void(int row)> showRow;
    int reconnectPauseMs = 10000;       // pause between a failed mail and the new session
    int timeoutSeconds = 60;            // connect and read time-out of the clients
    IMimeSigner* signer = nullptr;      // S/MIME signing of the mails (none: a signed mail fails)
    // The header block of a stored mail sent as the body (see RecipientMailContext).
    std::function<std::string(const std::string& mailPath)> storedMailHeader;
};

} // namespace brl

// Sends the rows of `sendBox` (send box columns: name, address, comments) with the loop's own
// copy of the job. `state` is the main window's send state. Returns the text the user is
// shown: the error text of the session opening, one of the three result texts, or an empty
// text when the user declined to send without a log. A result text names, below its counts,
// the rows whose mail went out whole without an answer from the server: counted neither as
// successes nor as failures, they stay in the send box and in doubt in its journal (see
// send_box_journal.h) until the user is asked. `logPath` receives the path of the HTML send
// log.
std::string RunSendLoop(CSendJob job, const std::string& sendBoxPath, brl::AddressListModel& sendBox,
                        std::atomic<int>& state, const brl::SendLoopEnv& env, std::string* logPath = nullptr);
