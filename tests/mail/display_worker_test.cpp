// The preview's display worker: only the newest request is parsed, one worker at a time.
#include "mail/display_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A parse that runs "lines" until it is released or asked to stop, and records what it did.
class ScriptedParse {
public:
    bool Run(const brl::DisplayRequest& request, const std::atomic<int>& state)
    {
        std::unique_lock lock(m_mutex);
        m_started.push_back(request.mailPath);
        m_changed.notify_all();
        ++m_running;
        m_maxRunning = std::max(m_maxRunning, m_running);
        bool complete = true;
        // Each wake-up is one line of the parse: a stop request ends it there.
        while (!m_released) {
            if (state.load() == 2) {
                complete = false;
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        --m_running;
        (complete ? m_finished : m_stopped).push_back(request.mailPath);
        m_changed.notify_all();
        return complete;
    }

    void WaitStarted(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started.size() >= count; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_released = false;
    }
    std::vector<std::string> Started() { std::lock_guard lock(m_mutex); return m_started; }
    std::vector<std::string> Finished() { std::lock_guard lock(m_mutex); return m_finished; }
    std::vector<std::string> Stopped() { std::lock_guard lock(m_mutex); return m_stopped; }
    int MaxRunning() { std::lock_guard lock(m_mutex); return m_maxRunning; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_started, m_finished, m_stopped;
    bool m_released = false;
    int m_running = 0;
    int m_maxRunning = 0;
};

struct WorkerRig {
    ScriptedParse parse;
    brl::MailDisplayWorker worker{[this](const brl::DisplayRequest& r, const std::atomic<int>& s) {
        return parse.Run(r, s);
    }};
    void Request(const std::string& mail) { worker.RequestMailDisplay(0x880, mail, "page", "attf", 1); }
};

using Mails = std::vector<std::string>;

TEST(DisplayWorkerTest, OnlyTheNewestOfQuickSelectionsIsParsed)
{
    WorkerRig rig;
    rig.Request("A");
    rig.parse.WaitStarted(1);
    EXPECT_EQ(rig.worker.DisplayState(1), 1);
    rig.Request("B");
    rig.Request("C");
    rig.parse.WaitStarted(2);
    rig.parse.Release();
    rig.worker.WaitIdle();
    EXPECT_EQ(rig.parse.Started(), (Mails{"A", "C"}));
    EXPECT_EQ(rig.parse.Stopped(), (Mails{"A"}));
    EXPECT_EQ(rig.parse.Finished(), (Mails{"C"}));
    EXPECT_EQ(rig.parse.MaxRunning(), 1);
    EXPECT_EQ(rig.worker.DisplayState(1), 0);
}

TEST(DisplayWorkerTest, TheSameMailTwiceIsParsedOnce)
{
    WorkerRig rig;
    rig.Request("A");
    rig.parse.WaitStarted(1);
    rig.Request("A");
    rig.parse.Release();
    rig.worker.WaitIdle();
    EXPECT_EQ(rig.parse.Started(), (Mails{"A"}));
    EXPECT_EQ(rig.parse.Finished(), (Mails{"A"}));
}

TEST(DisplayWorkerTest, AMailSelectedAgainAfterAnotherStillGetsItsPage)
{
    WorkerRig rig;
    rig.Request("A");
    rig.parse.WaitStarted(1);
    rig.Request("B");
    rig.Request("A");
    rig.parse.Release();
    rig.worker.WaitIdle();
    // Whether A's parse saw the stop or not, A is the last mail that finished.
    ASSERT_FALSE(rig.parse.Finished().empty());
    EXPECT_EQ(rig.parse.Finished().back(), "A");
    for (const std::string& mail : rig.parse.Started())
        EXPECT_EQ(mail, "A");
}

TEST(DisplayWorkerTest, EveryRequestAroundTheWorkersEndLeadsToExactlyOneMoreParse)
{
    WorkerRig rig;
    rig.parse.Release();
    // Requests race the end of the worker: each new mail must be parsed exactly once more,
    // by one worker at a time, whichever side of the worker's end it lands on.
    for (int i = 0; i < 300; ++i) {
        const std::string mail = "M" + std::to_string(i);
        rig.Request(mail);
        if (i % 3 == 0)
            rig.worker.WaitIdle();
    }
    rig.worker.WaitIdle();
    const Mails finished = rig.parse.Finished();
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back(), "M299");
    EXPECT_EQ(rig.parse.MaxRunning(), 1);
    for (std::size_t i = 1; i < finished.size(); ++i)
        EXPECT_NE(finished[i], finished[i - 1]);
}

TEST(DisplayWorkerTest, ClosingStopsARunningParse)
{
    ScriptedParse parse;
    auto worker = std::make_unique<brl::MailDisplayWorker>(
        [&parse](const brl::DisplayRequest& r, const std::atomic<int>& s) { return parse.Run(r, s); });
    worker->RequestMailDisplay(0x880, "A", "page", "attf", 1);
    parse.WaitStarted(1);
    EXPECT_TRUE(worker->Busy());
    worker.reset();
    EXPECT_EQ(parse.Stopped(), (Mails{"A"}));
}

} // namespace
