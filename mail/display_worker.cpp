// The preview's display worker.
#include "mail/display_worker.h"

namespace brl {

MailDisplayWorker::MailDisplayWorker(ParseFunction parse) : m_parse(std::move(parse)) {}

MailDisplayWorker::~MailDisplayWorker()
{
    Stop();
}

void MailDisplayWorker::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_requested = DisplayRequest();
        if (m_running)
            m_state = 2;
    }
    if (m_thread.joinable())
        m_thread.join();
}

void MailDisplayWorker::RequestMailDisplay(int flags, const std::string& mailPath, const std::string& displayPath,
                                           const std::string& attachmentFolder, int listId)
{
    std::unique_lock lock(m_mutex);
    if (m_closing)
        return;
    m_requested = DisplayRequest{flags, mailPath, displayPath, attachmentFolder, listId};
    if (m_running) {
        // The running parse checks the state at each line; the worker takes the request after it.
        if (m_shownMail != mailPath)
            m_state = 2;
        else if (m_state == 2)
            m_state = 1;
        return;
    }
    m_running = true;
    m_shownMail = mailPath;
    m_workerList = listId;
    m_state = 1;
    // A worker that ended has only its return left; it takes no lock after clearing m_running.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this] { Run(); });
}

void MailDisplayWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const DisplayRequest request = m_requested;
        m_shownMail = request.mailPath;
        m_workerList = request.listId;
        m_state = 1;
        lock.unlock();
        const bool complete = m_parse(request, m_state);
        lock.lock();
        m_state = 0;
        const bool newer = m_requested.mailPath != request.mailPath;
        // A parse stopped by a request that was then taken back still owes its page.
        if (m_closing || m_requested.mailPath.empty() || (!newer && complete))
            break;
    }
    m_workerList = 0;
    m_shownMail.clear();
    m_running = false;
    m_idle.notify_all();
}

int MailDisplayWorker::DisplayState(int listId) const
{
    std::lock_guard lock(m_mutex);
    return m_running && m_workerList == listId ? m_state.load() : 0;
}

bool MailDisplayWorker::Busy() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::string MailDisplayWorker::RequestedMail() const
{
    std::lock_guard lock(m_mutex);
    return m_requested.mailPath;
}

void MailDisplayWorker::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

} // namespace brl
