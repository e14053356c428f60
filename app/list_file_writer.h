// List files made and written on a thread of their own, in the order they were asked for: a
// list of 100,000 mails is shown before its megabytes are made and reach the disk. Whoever reads, removes or
// replaces a list file afterwards waits for the writes asked before (Wait).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brl {

class ListFileWriter {
public:
    ListFileWriter() = default;
    ListFileWriter(const ListFileWriter&) = delete;
    ListFileWriter& operator=(const ListFileWriter&) = delete;
    // Waits for every write asked for.
    ~ListFileWriter();

    // The text `make` returns, called on the writer's thread (so it must use nothing the
    // caller may change meanwhile), to `path` through a temporary file renamed over it
    // (WriteFileAtomic); then `done` runs on the writer's thread with the result and, when the
    // write failed, the errno value telling why (0 when written).
    void Write(std::string path, std::function<std::string()> make, std::function<void(int error)> done);
    // Returns once every write asked for so far is on disk or has failed.
    void Wait();

private:
    struct Job {
        std::string path;
        std::function<std::string()> make;
        std::function<void(int)> done;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_writing = false;   // a job taken from m_jobs is being written
    bool m_stop = false;
    std::thread m_thread;     // started with the first write
};

} // namespace brl
