// Keeps the send box on disk true to the deliveries of a running send, so that a send
// started again after a crash or a power loss never mails a recipient twice unasked.
//
// send.txt is rewritten (atomically) at the start and now and then while the send runs;
// between two rewrites the journal "send.jnl" beside it, which names the send.txt it belongs
// to by a hash of its bytes, records the rows by their line in that file:
//   "F a b"  rows a to b may go out from now on; on the disk before the final "." of any of
//            them, so that a machine stop cannot lose it (one such record covers the next
//            rows, so that the disk is not waited on for every mail);
//   "S r"    the final "." of row r's mail goes out now;
//   "r"      the server took row r's mail;   "N r"  it surely did not (refused, or its text
//            never went out whole);
//   "D r"    row r's mail went out whole and no answer came: it stays in doubt, also in the
//            journal that follows a rewrite of send.txt and after the send has ended;
//   "NEXT h" written while rows are in doubt, once the new send.txt (whose bytes hash to h) is
//            whole on the disk and before it replaces the old one: the records after it are
//            numbered by the rows of the new file;
//   "STAY"   that file could not replace the old one: the records after it are numbered by
//            the rows of the old file again.
// The journal also names the boot of the machine ("BOOT"), the HTML send log ("LOG") and what
// the Message-IDs of the send are derived from ("MID token domain print", see message_id.h).
// After a crash of the program alone every record written is there, so a row is in doubt
// when it was started and not answered; after a machine stop the later records may be lost,
// so every row covered by an "F" and not answered is in doubt. A row in doubt is never sent
// again without the user's word.
#pragma once

#include "addrlist/address_list_model.h"
#include "core/sjis.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brl {

// Runs a change of the send box list where the list may be changed (the desktop layer
// passes a blocking call onto its UI thread); empty: the change runs at once.
using ListCall = std::function<void(const std::function<void()>& change)>;

// "<folder of send.txt>/send.jnl".
std::string SendBoxJournalPath(const std::string& sendBoxPath);

// A send box row that may already have its mail: its line in send.txt, name and address.
struct InFlightRecipient {
    int row = -1;
    std::string name;
    std::string address;
};

// The Message-ID a row in doubt had, kept in "send.mid" beside send.txt until the row's mail
// goes out again: the receiving end can then tell the second mail is the first one. `print`
// names the mail (sender, subject, body, attachments), so another mail never takes it over.
struct CarriedMessageId {
    std::string print;
    std::string address;   // lower case
    std::string id;
};
std::string CarriedMessageIdPath(const std::string& sendBoxPath);
std::vector<CarriedMessageId> ReadCarriedMessageIds(const std::string& sendBoxPath);
// Writes the entries (atomically), or removes the file when there is none; false on a failure.
bool WriteCarriedMessageIds(const std::string& sendBoxPath, const std::vector<CarriedMessageId>& entries);
// The message of a failed WriteCarriedMessageIds (errno `err`), naming send.mid.
std::string CarriedMessageIdsSaveError(const std::string& sendBoxPath, int err);

// Asked once with the rows in doubt; true keeps them in the send box so that the next send
// mails them again (with the Message-IDs they had), false takes them out.
using InFlightChoice = std::function<bool(const std::vector<InFlightRecipient>& rows)>;

// The remark of a row in doubt in the HTML send log.
std::string InFlightLogRemark();

// The rows in doubt for a question, one line each ("name <address>"), at most 20 and the
// number of the others.
std::string FormatRowsInDoubt(const std::vector<InFlightRecipient>& rows);

// Folds a journal left by an interrupted send into send.txt and removes it: delivered rows
// are taken out; rows in doubt are put to `choose` and get rows of their own in the send log
// of that send. A journal of another file is only removed. For the desktop layer before it
// loads a send box. True when send.txt is up to date afterwards.
bool RecoverSendBoxFile(const std::string& sendBoxPath, const InFlightChoice& choose);

// Forces a file's data to the disk on a thread of its own, one request at a time, so that the
// send goes on meanwhile. The thread is made once and serves every request.
class BackgroundDataSync {
public:
    BackgroundDataSync() = default;
    ~BackgroundDataSync();
    BackgroundDataSync(const BackgroundDataSync&) = delete;
    BackgroundDataSync& operator=(const BackgroundDataSync&) = delete;

    // Starts forcing `fd`; no request may be under way.
    void Start(int fd);
    // A request was started and its result not yet taken.
    bool Started() const { return m_started; }
    // The request under way has ended.
    bool Done();
    // Waits for the request under way and takes its result: 0, or the errno of the failure.
    int Take();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_started = false;   // the owner's view
    int m_fd = -1;            // under the mutex from here on
    bool m_request = false;
    bool m_done = false;
    bool m_quit = false;
    int m_error = 0;
};

class SendBoxJournal {
public:
    explicit SendBoxJournal(std::string sendBoxPath, ListCall call = {});
    ~SendBoxJournal();
    SendBoxJournal(const SendBoxJournal&) = delete;
    SendBoxJournal& operator=(const SendBoxJournal&) = delete;

    // The HTML send log that the journal names for a later recovery.
    void SetLogPath(std::string path) { m_logPath = std::move(path); }
    // The honorific the names of the mails carry, for the log rows of a later recovery.
    void SetNameSuffix(std::string suffix) { m_nameSuffix = WithoutLineBreaks(suffix); }
    // What the send's Message-IDs are derived from (DerivedMessageId), so that a recovery
    // knows those of the rows in doubt; `print` as in CarriedMessageId. No blanks in any.
    void SetMessageIdSource(std::string token, std::string domain, std::string print)
    {
        m_midToken = std::move(token);
        m_midDomain = std::move(domain);
        m_midPrint = std::move(print);
    }

    // Takes the rows an interrupted earlier send delivered out of `list` (when its journal
    // belongs to exactly these rows), writes send.txt from the list and starts a fresh journal.
    // Rows that journal holds in doubt leave the list too, since nobody can be asked here;
    // they are given in `inDoubt` for the log. Returns the number of rows taken out; `error`
    // receives a message when send.txt could not be written.
    int Begin(AddressListModel& list, std::string& error, std::vector<InFlightRecipient>* inDoubt = nullptr);

    // Right before the final "." of the mail of rows first to last (indices as in Delivered):
    // records them as going out, on the disk. False when the journal cannot be written: the
    // mail must not go.
    bool Starting(int first, int last);
    // The row (its index in the list as it stood at the last rewrite) was delivered.
    void Delivered(int row);
    // The row's mail surely did not reach the server: refused, or its text never went whole.
    void Refused(int row);
    // The row's mail went out whole and no answer came: the row stays in the list (and in
    // send.txt), and the journal keeps it in doubt until the user is asked.
    void InDoubt(int row);
    // Number of rows delivered since the last rewrite; every one of them lies before the
    // rows not yet sent.
    int PendingRows() const { return m_pendingRows; }
    // A record or a rewrite of send.txt could not be written: no further mail may go.
    // ErrorText names the file and the cause.
    bool Failed() const { return !m_error.empty() || !m_boxError.empty(); }
    const std::string& ErrorText() const { return m_error.empty() ? m_boxError : m_error; }

    // Forces what was recorded to the disk when 100 deliveries or a second have passed since
    // the last time, or with `force`.
    void Sync(bool force = false);

    // The clock the rewrites of send.txt are timed by (the steady clock unless set).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Removes the delivered rows from the list and rewrites send.txt when a rewrite is due
    // (about once a second, less often while rewrites are slow). Returns the rows removed;
    // when send.txt cannot be written nothing is removed, the journal goes on for the old
    // file and Failed() turns true.
    int MaybeCompact(AddressListModel& list);

    // The end of the send: the delivered rows leave the list; send.txt is written with the
    // rows left, or deleted when none is left; the journal goes, unless rows are in doubt: it
    // then names them, for the question before the next send. Returns a message when
    // send.txt could not be written: the journal then stays so that nothing is sent twice, and
    // unless the new send.txt came all the same, the list stays as send.txt has it.
    std::string Finish(AddressListModel& list);

private:
    int Compact(AddressListModel& list, std::string& error);
    // Before send.txt is replaced by `text`: the rows in doubt, numbered as in `text`, are on
    // the disk for it after a "NEXT" (`named`: one was written). False when the journal cannot
    // be written.
    bool CarryDoubtTo(const std::string& text, bool& named);
    // Replaces send.txt by `text`, the rows in doubt carried over to it. True when send.txt
    // holds `text` afterwards. `error` receives the errno of a failure of send.txt, also of one
    // after the new file took its place (its folder could not be flushed), else 0; a failure
    // of the journal shows in Failed() alone.
    bool ReplaceSendBox(const std::string& text, int& error);
    // The journal's first lines for the send.txt of hash `base`, with the rows in doubt.
    std::string JournalHead(std::uint64_t base) const;
    // The rows delivered since the last rewrite leave the list; returns their number.
    int TakeDeliveredRows(AddressListModel& list);
    bool StartJournal(std::uint64_t base);
    void CloseJournal();
    bool Append(std::string_view entry);
    bool DataSync();
    // Waits for the "F" being forced to the disk in the background; false when that failed.
    bool WaitForFlight();

    std::string m_sendBoxPath;
    std::string m_journalPath;
    std::string m_logPath;
    std::string m_nameSuffix;
    std::string m_midToken;
    std::string m_midDomain;
    std::string m_midPrint;
    ListCall m_call;
    int m_fd = -1;
    long long m_size = -1;           // of the open journal, as appended; -1: not known yet
    std::string m_error;
    std::string m_boxError;          // a rewrite of send.txt failed; the journal still holds
    std::vector<bool> m_delivered;   // by row of the last rewrite
    std::vector<bool> m_doubted;     // by row of the last rewrite
    int m_pendingRows = 0;
    int m_flightThrough = -1;        // the last row an "F" on the disk covers
    int m_flightBatch = 1;           // rows the next "F" covers
    BackgroundDataSync m_pendingSync;  // the next "F" on its way to the disk
    int m_pendingThrough = -1;       // the last row it covers
    std::chrono::steady_clock::time_point m_lastFlight;
    int m_unsynced = 0;              // entries appended but not yet forced to the disk
    std::chrono::steady_clock::time_point m_firstUnsynced;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point m_lastCompact;
    std::chrono::steady_clock::duration m_compactCost{};
};

} // namespace brl
