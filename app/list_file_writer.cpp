// The thread that makes and writes list files after their lists are shown.
#include "app/list_file_writer.h"

#include "platform/fs.h"

#include <cerrno>

namespace brl {

ListFileWriter::~ListFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ListFileWriter::Write(std::string path, std::function<std::string()> make, std::function<void(int error)> done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({std::move(path), std::move(make), std::move(done)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void ListFileWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
}

void ListFileWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Jobs still queued are written before the thread ends: a list file asked for is
        // never lost at exit.
        m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stop; });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;
        lock.unlock();
        const bool written = WriteFileAtomic(job.path, job.make ? job.make() : std::string());
        const int error = written ? 0 : errno;
        if (job.done)
            job.done(error);
        job = {};
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

} // namespace brl
