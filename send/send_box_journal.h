// Keeps the send box on disk true to the deliveries of a running send, so that a send
// started again after a crash or a power loss never mails a delivered recipient twice.
//
// send.txt is rewritten (atomically) at the start and now and then while the send runs;
// between two rewrites every delivery is appended to the journal "send.jnl" beside it, which
// names the send.txt it belongs to by a hash of its bytes. The journal reaches the disk at
// least every second and every 100 deliveries.
#pragma once

#include "addrlist/address_list_model.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brl {

// Runs a change of the send box list where the list may be changed (the desktop layer
// passes a blocking call onto its UI thread); empty: the change runs at once.
using ListCall = std::function<void(const std::function<void()>& change)>;

// "<folder of send.txt>/send.jnl".
std::string SendBoxJournalPath(const std::string& sendBoxPath);

// Folds a journal left by an interrupted send into send.txt and removes it: the rows it
// names are taken out of send.txt when the journal belongs to that file; a journal of
// another file is only removed. For the desktop layer before it loads a send box. True when
// send.txt is up to date afterwards.
bool RecoverSendBoxFile(const std::string& sendBoxPath);

class SendBoxJournal {
public:
    explicit SendBoxJournal(std::string sendBoxPath, ListCall call = {});
    ~SendBoxJournal();
    SendBoxJournal(const SendBoxJournal&) = delete;
    SendBoxJournal& operator=(const SendBoxJournal&) = delete;

    // Takes the rows an interrupted earlier send delivered out of `list` (when its journal
    // belongs to exactly these rows), writes send.txt from the list and starts a fresh journal.
    // Returns the number of rows taken out; `error` receives a message when send.txt could not
    // be written.
    int Begin(AddressListModel& list, std::string& error);

    // The row (its index in the list as it stood at the last rewrite) was delivered.
    void Delivered(int row);
    // Number of rows delivered since the last rewrite; every one of them lies before the
    // rows not yet sent.
    int PendingRows() const { return m_pendingRows; }

    // Appends what was recorded; forces it to the disk when 100 deliveries or a second have
    // passed since the last time, or with `force`.
    void Sync(bool force = false);

    // Removes the delivered rows from the list and rewrites send.txt when a rewrite is due
    // (about once a second, less often while rewrites are slow). Returns the rows removed;
    // when send.txt cannot be written nothing is removed and the journal goes on.
    int MaybeCompact(AddressListModel& list);

    // The end of the send: the delivered rows leave the list; send.txt is written with the
    // rows left, or deleted when none is left; the journal goes. Returns a message when
    // send.txt could not be written (the journal then stays so that nothing is sent twice).
    std::string Finish(AddressListModel& list);

private:
    int Compact(AddressListModel& list, std::string& error);
    // The rows delivered since the last rewrite leave the list; returns their number.
    int TakeDeliveredRows(AddressListModel& list);
    bool StartJournal(std::uint64_t base);
    void CloseJournal();

    std::string m_sendBoxPath;
    std::string m_journalPath;
    ListCall m_call;
    int m_fd = -1;
    std::vector<bool> m_delivered;   // by row of the last rewrite
    int m_pendingRows = 0;
    std::string m_unwritten;         // entries not yet appended
    int m_unsynced = 0;              // entries appended but not yet forced to the disk
    std::chrono::steady_clock::time_point m_firstUnsynced;
    std::chrono::steady_clock::time_point m_lastCompact;
    std::chrono::steady_clock::duration m_compactCost{};
};

} // namespace brl
