// What the web-directory pickers share: the data folder, the sites' base addresses, the
// request settings, and a worker that reports back to its dialog through queued calls only.
#pragma once

#include "platform/http_fetch.h"
#include "webdir/category_download.h"
#include "webdir/web_search_bases.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QAbstractButton;
class QWidget;

namespace brl {

struct WebPickerContext {
    std::string dataFolder;
    WebSearchBases bases;
    HttpFetchOptions http;
    int intervalMs = 1500;
};

// One download at a time on its own thread. The dialog that owns it stops and joins it
// before it goes, so a report never reaches a dialog that is gone.
class PickerWorker {
public:
    ~PickerWorker() { StopAndWait(); }
    bool Active() const { return m_thread.joinable(); }
    // Runs `job` with a fresh paced fetcher on the worker thread.
    void Start(const WebPickerContext& context, std::function<void(PacedPageFetcher&)> job);
    // Asks the job to end (the pause and the transfer end at once).
    void Stop();
    void StopAndWait();
    // After the job reported its end.
    void Join();

private:
    std::shared_ptr<PacedPageFetcher> m_fetcher;
    std::thread m_thread;
};

// Calls `fn` on the thread of `target` later; dropped when `target` is gone by then.
void PostToDialog(QObject* target, std::function<void()> fn);

// The state images of the pickers' check lists: 0 off, 1 on, 2 partly on.
QIcon CheckStateIcon(int state);

} // namespace brl
