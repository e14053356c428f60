// One SMTP session that sends 20,000 mails of about 2 KB to Postfix's smtp-sink on loopback.
// SMTP_SINK_PORT names a sink that is already running (smtp_send.sh shares one with the
// Python loop); otherwise the benchmark starts its own.
#include "bench/bench_support.h"
#include "mail/mail_message.h"
#include "mail/smtp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kMails = 20000;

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
    brl::bench::SmtpSink sink;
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
