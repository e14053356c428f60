// Calls onto the thread of a Qt object: how a worker reports to the window it serves.
#pragma once

#include <functional>

class QObject;

namespace brl {

// Runs `fn` on the thread of `target` and waits for it. Called on that thread itself it
// runs `fn` at once: a blocking queued call to one's own thread would never return.
void CallBlocking(QObject* target, const std::function<void()>& fn);

// Queues `fn` to run on the thread of `target` (dropped when `target` is gone by then).
void CallQueued(QObject* target, std::function<void()> fn);

} // namespace brl
