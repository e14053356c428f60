// One SMTP session that sends 20,000 mails of about 2 KB to Postfix's smtp-sink on loopback.
// SMTP_SINK_PORT names a sink that is already running (smtp_send.sh shares one with the
// Python loop); otherwise the benchmark starts its own.
#include "mail/mail_message.h"
#include "mail/smtp.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kMails = 20000;

int FreePort()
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

bool Accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class Sink {
public:
    Sink()
    {
        if (const char* p = std::getenv("SMTP_SINK_PORT")) {
            m_port = std::atoi(p);
            return;
        }
        m_port = FreePort();
        std::vector<std::string> args{"/usr/sbin/smtp-sink"};
        if (geteuid() == 0) {
            args.push_back("-u");
            args.push_back("nobody");
        }
        args.push_back("127.0.0.1:" + std::to_string(m_port));
        args.push_back("64");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        for (int i = 0; i < 200 && !Accepts(m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Sink()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }
    int Port() const { return m_port; }

private:
    int m_port = 0;
    pid_t m_pid = -1;
};

// 30 lines of 68 bytes: the same body the Python loop of smtp_send.sh sends.
std::string Body()
{
    static const std::string pattern = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0";
    std::string body;
    char num[8];
    for (int i = 0; i < 30; ++i) {
        std::snprintf(num, sizeof num, "%02d ", i);
        body += num + pattern + "\r\n";
    }
    return body;
}

void BM_SmtpSendSession(benchmark::State& state)
{
    Sink sink;
    const std::string body = Body();
    for (auto _ : state) {
        CSMTP smtp;
        smtp.SetServer("127.0.0.1", sink.Port(), "", "");
        if (!smtp.Connect(false)) {
            state.SkipWithError("no smtp-sink");
            return;
        }
        for (int i = 0; i < kMails; ++i) {
            CMailMessage m;
            m.EnvelopeFrom = "sender@example.jp";
            m.FromText = "Sender <sender@example.jp>";
            m.ToList = "user" + std::to_string(i) + "@example.jp";
            m.Subject = "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";
            m.UseMime = 1;
            m.BodyText = body;
            if (!smtp.SendMailMessage(m)) {
                state.SkipWithError("send failed");
                return;
            }
        }
        smtp.Disconnect();
    }
    state.counters["mails_per_s"] = benchmark::Counter(double(kMails) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmtpSendSession)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
