// The preview's display worker: mails asked for by the selection are parsed one at a time on a
// worker thread, and only the newest request counts. A request for another mail while one is
// parsed asks the parse to stop (display state 2); the worker then takes the newest request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brl {

// One queued display.
struct DisplayRequest {
    int flags = 0;
    std::string mailPath;
    std::string displayPath;
    std::string attachmentFolder;
    int listId = 0;
};

class MailDisplayWorker {
public:
    // Parses one request on the worker thread; `displayState` reads 2 when a newer request
    // asks it to stop. Returns false when it stopped before its end.
    using ParseFunction = std::function<bool(const DisplayRequest& request, const std::atomic<int>& displayState)>;

    explicit MailDisplayWorker(ParseFunction parse);
    // Asks a running parse to stop and waits for the worker.
    ~MailDisplayWorker();
    // Ends the thread: a running display is told to stop and waited for. No report comes
    // after this returns. The destructor does the same.
    void Stop();
    MailDisplayWorker(const MailDisplayWorker&) = delete;
    MailDisplayWorker& operator=(const MailDisplayWorker&) = delete;

    // Queues a mail for display (UI thread). Starts the worker when none runs; while one runs,
    // a request for another mail stops the running parse and a request for the mail being
    // parsed changes nothing.
    void RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                            const std::string& attachmentFolder, int listId);

    // The display state of a list: 0 idle, 1 a display of its mail runs, 2 asked to restart.
    int DisplayState(int listId) const;
    // True while the worker runs.
    bool Busy() const;
    // The mail asked for last (compared at the end of a parse: is it still wanted?).
    std::string RequestedMail() const;
    // Blocks until the worker has nothing left to do (tests and shutdown).
    void WaitIdle();

private:
    void Run();

    ParseFunction m_parse;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    DisplayRequest m_requested;   // under m_mutex
    std::string m_shownMail;      // under m_mutex: the mail the running parse started with
    int m_workerList = 0;         // under m_mutex: 0 when no worker runs
    bool m_running = false;       // under m_mutex
    bool m_closing = false;       // under m_mutex
    std::atomic<int> m_state{0};  // display state of the worker's list
    std::thread m_thread;
};

} // namespace brl
