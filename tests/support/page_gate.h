// A gate on a content pane's worker (the reading of a mail is held once its page is made, so
// that a test sees what a window does while the reading runs), and the wait for a pane's page.
#pragma once

#include "store/ui/content_pane.h"
#include "tests/support/event_wait.h"
#include "tests/support/page_text.h"

#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brl::test {

// Holds the display worker once its parse has made a page, until the test opens the gate,
// and notes the thread the parse ran on. While it holds, the mail's work is provably still
// running: whatever the window does meanwhile, it does without waiting for that work.
class PageGate {
public:
    explicit PageGate(ContentPane& preview) : m_preview(preview)
    {
        preview.Worker().WaitIdle();
        preview.SetPageMadeHook([this] {
            std::unique_lock lock(m_mutex);
            m_parseThread = std::this_thread::get_id();
            m_reached = true;
            // Holding the window's own thread would only hang the test: it is noted and fails.
            if (m_parseThread != m_uiThread)
                m_opened.wait_for(lock, std::chrono::minutes(10), [this] { return m_open; });
        });
    }
    ~PageGate()
    {
        Open();
        m_preview.Worker().WaitIdle();
        m_preview.SetPageMadeHook({});
    }
    bool Reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    bool RanOnTheWindowsThread()
    {
        std::lock_guard lock(m_mutex);
        return m_parseThread == m_uiThread;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    ContentPane& m_preview;
    const std::thread::id m_uiThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_opened;
    std::thread::id m_parseThread;
    bool m_reached = false;
    bool m_open = false;
};

// Waits that end on their event; the deadline only ends a hang (a busy machine may take
// minutes over a mail of 100 MB).
inline constexpr int kLongHangMs = 10 * 60 * 1000;

// While the gate holds the worker, the window's event loop turns: a queued call and a timer
// of the window both run.
inline void ExpectTheWindowGoesOn(QWidget& window)
{
    bool queued = false;
    bool timed = false;
    QMetaObject::invokeMethod(&window, [&] { queued = true; }, Qt::QueuedConnection);
    QTimer::singleShot(10, &window, [&] { timed = true; });
    EXPECT_TRUE(WaitFor([&] { return queued && timed; }, kLongHangMs));
}

// Waits until the pane's reading is done and its view shows a page other than `before`.
inline bool WaitForNextPage(ContentPane& pane, const std::string& before)
{
    return WaitFor([&] {
        return !pane.Worker().Busy() && !pane.ShownPage().empty() && pane.ShownPage() != before &&
               ViewShowsPage(pane.View(), pane.ShownPage());
    }, kLongHangMs);
}

} // namespace brl::test
