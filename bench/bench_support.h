// What the SMTP benchmarks share: Postfix's smtp-sink on a free loopback port, or the one
// SMTP_SINK_PORT names when a script already runs one for the Python loop beside it.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brl::bench {

// Processor time, user and system, in ms: of the whole process (every thread), or with
// RUSAGE_THREAD of the calling thread.
inline double CpuMs(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

inline int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool Accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// smtp-sink on a free loopback port, unless SMTP_SINK_PORT names one; stopped when destroyed.
class SmtpSink {
public:
    SmtpSink()
    {
        if (const char* p = std::getenv("SMTP_SINK_PORT")) {
            m_port = std::atoi(p);
            return;
        }
        m_port = FreePort();
        std::vector<std::string> args{"/usr/sbin/smtp-sink"};
        if (geteuid() == 0)
            args.insert(args.end(), {"-u", "nobody"});
        args.push_back("127.0.0.1:" + std::to_string(m_port));
        args.push_back("64");
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        for (int i = 0; i < 200 && !Accepts(m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SmtpSink()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    int Port() const { return m_port; }

private:
    int m_port = 0;
    pid_t m_pid = -1;
};

// Every core kept busy by `stress-ng --cpu <cores>` while it lives, as on a desktop where other
// programs run beside the send. Running() is false when stress-ng is not installed.
class CpuLoad {
public:
    CpuLoad()
    {
        const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::string> args{"/usr/bin/stress-ng", "--quiet", "--cpu", cores};
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (access(argv[0], X_OK) != 0 || posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The workers have started when the load is felt; a short wait is enough for that.
        if (m_pid > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~CpuLoad()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace brl::bench
