// Calls onto the thread of a Qt object.
#include "platform/ui/queued_call.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

namespace brl {

// Both calls post through Qt's event queue to the thread that owns the target; the blocking form
// borrows the callable until it returns, the queued form takes it over.
void CallBlocking(QObject* target, const std::function<void()>& fn)
{
    if (!target || QThread::currentThread() == target->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(target, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void CallQueued(QObject* target, std::function<void()> fn)
{
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

} // namespace brl
