// Shared pieces of the web-directory pickers.
#include "webdir/ui/picker_support.h"

#include "controls/ui/icon_resources.h"

#include <QMetaObject>

namespace brl {

// Runs one download thread at a time for a picker dialog: starting first stops and joins the
// previous thread, and the running job shares ownership of its fetcher.
void PickerWorker::Start(const WebPickerContext& context, std::function<void(PacedPageFetcher&)> job)
{
    StopAndWait();
    m_fetcher = std::make_shared<PacedPageFetcher>(context.http, context.intervalMs);
    m_thread = std::thread([fetcher = m_fetcher, job = std::move(job)] { job(*fetcher); });
}

void PickerWorker::Stop()
{
    if (m_fetcher)
        m_fetcher->Stop();
}

void PickerWorker::StopAndWait()
{
    Stop();
    Join();
}

void PickerWorker::Join()
{
    // Joining a thread that is not running would throw. After the join Active() is false, so a
    // repeated call does nothing.
    if (m_thread.joinable())
        m_thread.join();
}

void PostToDialog(QObject* target, std::function<void()> fn)
{
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

QIcon CheckStateIcon(int state)
{
    switch (state) {
    case 1: return LoadIconResource(0x123);
    case 2: return LoadIconResource(0x2A4);
    default: return LoadIconResource(0x122);
    }
}

} // namespace brl
