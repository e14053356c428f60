// The whole send loop over 1,000, 3,000, 20,000 and 100,000 recipients without a pause: each mail
// merged (keywords and an #IF block), built as an ISO-2022-JP text mail, sent over one SMTP
// session to Postfix's smtp-sink on loopback, logged, and the send box kept up to date on disk.
// SMTP_SINK_PORT names a sink that is already running (send_loop.sh shares one with the Python
// loop and the bare SMTP dialogue); otherwise the benchmark starts its own. The counter cpu_ms is
// the processor time of the send, every thread of the process.
#include "addrlist/list_files.h"
#include "bench/bench_support.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/send_loop.h"
#include "store/data_folders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A data folder of its own for the run, removed afterwards.
class DataHome {
public:
    DataHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brl-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    }
    ~DataHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};

void BM_SendLoop(benchmark::State& state)
{
    brl::bench::SmtpSink sink;
    DataHome home;
    const brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CreateDataFolders(paths);
    const std::string project = "bench";
    brl::CreateDirectories(brl::JoinPath(paths.m_projectFolder, project));
    const std::string boxPath = brl::SendBoxPath(paths.m_dataFolder, project);

    brl::ServerTable servers;
    servers[0].m_srvIdent = "sink";
    servers[0].m_svrSmtpName = "127.0.0.1";
    servers[0].m_svrSmtpPort = sink.Port();
    brl::SendLoopEnv env;
    env.servers = &servers;
    env.log.dataFolder = paths.m_dataFolder;

    CSendJob job;
    job.m_projectName = project;
    job.m_mailFrom = "sender@example.jp";
    job.m_mail = "sender@example.jp";
    job.m_senderName = "Sender";
    job.m_srvr = "sink";
    job.m_priority = 1;
    job.m_csv = 1;
    job.m_textCond = 1;
    job.m_subject = "<NAME>様へのお知らせ"_sj;
    job.m_body = "<NAME>様\r\n会員番号: <COMMENT2>\r\n#IF <COMMENT1> == \"gold\"\r\nゴールド会員特典のご案内です。\r\n"
                 "#ELSE\r\n通常会員のご案内です。\r\n#END\r\nいつもご利用ありがとうございます。\r\n"_sj;

    const int recipients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        brl::AddressListModel box;
        box.InitForList(brl::kSendBoxListId);
        box.SetupSendBoxColumns(2);
        box.Reserve(recipients);
        for (int i = 0; i < recipients; ++i) {
            const std::string name = brl::Format("%s%d", "会員"_sj, i);
            const std::string address = brl::Format("user%d@example.jp", i);
            box.AppendRow({name, address, i % 2 ? "gold" : "silver", std::to_string(i)});
        }
        brl::WriteListFile(box, boxPath);
        std::atomic<int> sendState{brl::kSendStateRunning};
        state.ResumeTiming();

        const double cpuStart = brl::bench::CpuMs();
        RunSendLoop(job, boxPath, box, sendState, env);
        state.counters["cpu_ms"] = brl::bench::CpuMs() - cpuStart;
        if (box.GetItemCount() != 0) {
            state.SkipWithError("not every mail was delivered");
            return;
        }
    }
    state.counters["mails_per_s"] =
        benchmark::Counter(double(recipients) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendLoop)->Arg(1000)->Arg(3000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
