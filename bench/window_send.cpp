// A broadcast sent from the real main window, offscreen, beside the bare send loop on the
// same list and the same job, to one Postfix smtp-sink on loopback, at 20,000 and 100,000
// recipients. The window's send runs the path a user starts: the sample project's list copied
// into the send box with 1832, the window left to finish making its pages, "送信開始" (6153)
// with its confirmation answered, the send box shown in its list while the send runs, and the
// program's event loop (QEventLoop::exec) running until the send has ended. The window's time
// runs from the command to the result message, the bare loop's over the loop. Each size runs
// quiet and again with every core kept busy by stress-ng beside it (both sides), as on a
// desktop where other programs run: the send must not wait for a UI thread that waits for a
// core. What counts: the window's rate over the bare loop's, in the same run.
// bench/window_send.sh runs each case three times as paired rounds.
#include "addrlist/list_files.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "bench/bench_support.h"
#include "core/project_record.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "send/send_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A data and settings folder of its own for the run, removed afterwards.
class Home {
public:
    Home()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brl-bench-window-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    }
    ~Home()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_window_send";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *app;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs the window's event loop until the web pages it shows have loaded: once a load has
// started, until no page loads any more. False when that takes longer than a minute.
bool SettleWindow(QWidget& window)
{
    const QList<QWebEnginePage*> pages = window.findChildren<QWebEnginePage*>();
    int started = 0;
    int finished = 0;
    std::vector<QMetaObject::Connection> connections;
    for (QWebEnginePage* page : pages) {
        connections.push_back(QObject::connect(page, &QWebEnginePage::loadStarted, [&] { ++started; }));
        connections.push_back(QObject::connect(page, &QWebEnginePage::loadFinished, [&] { ++finished; }));
    }
    auto loading = [&] {
        for (QWebEnginePage* page : pages)
            if (page->isLoading())
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool settled = pages.isEmpty();
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        settled = started > 0 && finished >= started && !loading();
    }
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    // What the loads queued behind them.
    QCoreApplication::processEvents();
    return settled;
}

void BM_WindowSendBesideBareLoop(benchmark::State& state)
{
    Application();
    const int recipients = static_cast<int>(state.range(0));
    const bool loaded = state.range(1) != 0;
    brl::bench::SmtpSink sink;
    Home home;
    // Every question of the send is answered with OK, at once. The last message of a send is
    // its result: the window's send has ended for the user when it comes, as the bare loop's
    // has when the loop returns.
    std::atomic<std::chrono::steady_clock::rep> lastMessage{0};
    const brl::MessageHandler previous =
        brl::SetMessageHandler([&lastMessage](const std::string&, const std::string&, unsigned) {
            lastMessage = std::chrono::steady_clock::now().time_since_epoch().count();
            return brl::IDOK;
        });

    for (auto _ : state) {
        auto window = std::make_unique<CMain>();
        if (!window->OnInitDialog()) {
            state.SkipWithError("the window did not start");
            break;
        }
        window->show();
        brl::MainState& main = window->State();
        CServerEntry& server = main.m_servers[0];
        server.m_srvIdent = "sink";
        server.m_srvMail = "sender@example.jp";
        server.m_svrSmtpName = "127.0.0.1";
        server.m_svrSmtpPort = sink.Port();
        CProject* project = window->Lists().CurrentProjectLive();
        brl::AddressListModel& list = main.m_slotLists[0];
        while (project && list.LoadState.load() != brl::kLoadIdle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!project || list.GetItemCount() == 0) {
            state.SkipWithError("the sample project's list did not load");
            break;
        }
        project->m_time = 0;
        window->Lists().ExchangeProjectControls(*project, 2, 1);

        // The sample list grown to the size wanted, copied into the send box as the user does.
        const std::vector<std::string> first = [&] {
            std::vector<std::string> cells;
            for (int c = 0; c < list.ColumnCount(); ++c)
                cells.emplace_back(list.GetItemText(0, c));
            return cells;
        }();
        list.Reserve(recipients);
        for (int i = list.GetItemCount(); i < recipients; ++i) {
            std::vector<std::string> cells = first;
            cells[3] = "member" + std::to_string(i) + "@example.jp";
            list.AppendRow(std::vector<std::string_view>(cells.begin(), cells.end()));
        }
        window->Router().DispatchCommand(brl::kCmdCopyAllToSendBox);
        brl::AddressListModel& box = main.m_sendBox;
        if (box.GetItemCount() != recipients) {
            state.SkipWithError("the send box was not filled");
            break;
        }

        // The window as a user finds it when a send starts: its pages made. The web pages a
        // new window shows start to load (and their render processes to start) only once its
        // event loop runs; otherwise that start-up of the window would be timed as part of
        // the window's send.
        if (!SettleWindow(*window)) {
            state.SkipWithError("the window's pages did not finish loading");
            break;
        }

        // The bare loop: the same rows and the same job, without a window.
        brl::AddressListModel bare;
        bare.InitForList(brl::kSendBoxListId);
        bare.SetupSendBoxColumns(box.ColumnCount() - 2);
        bare.Reserve(recipients);
        for (int r = 0; r < recipients; ++r) {
            std::vector<std::string_view> cells;
            for (int c = 0; c < box.ColumnCount(); ++c)
                cells.push_back(box.GetItemText(r, c));
            bare.AppendRow(cells);
        }
        const std::string bareFolder = brl::JoinPath(main.m_paths.m_projectFolder, "bare");
        brl::CreateDirectories(bareFolder);
        const std::string barePath = brl::SendBoxPath(main.m_paths.m_dataFolder, "bare");
        brl::WriteListFile(bare, barePath);
        std::unique_ptr<brl::bench::CpuLoad> load;
        if (loaded) {
            load = std::make_unique<brl::bench::CpuLoad>();
            if (!load->Running()) {
                state.SkipWithError("stress-ng is not installed: the loaded run is left out");
                break;
            }
        }
        CSendJob job;
        window->Body()->GatherJob(job, true);
        brl::ServerTable servers = main.m_servers;
        brl::SendLoopEnv env;
        env.servers = &servers;
        env.log.dataFolder = main.m_paths.m_dataFolder;
        env.merge.dataFolder = main.m_paths.m_mailRoot;
        double bareSeconds = 0;
        auto runBare = [&] {
            std::atomic<int> bareState{brl::kSendStateRunning};
            const auto bareStart = std::chrono::steady_clock::now();
            RunSendLoop(job, barePath, bare, bareState, env);
            bareSeconds = Seconds(std::chrono::steady_clock::now() - bareStart);
        };

        // The window: "送信開始", and the program's event loop runs until the send has ended.
        brl::MainWindowSend& send = *window->Send();
        double windowSeconds = 0;
        auto runWindow = [&] {
            QEventLoop loop;
            QTimer ended;
            QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
                if (!send.Command().IsRunning())
                    loop.quit();
            });
            const auto windowStart = std::chrono::steady_clock::now();
            window->Router().DispatchCommand(brl::kCmdSendStart);
            // Seldom enough to cost the window nothing: the time is taken from the result.
            ended.start(100);
            loop.exec();
            const std::chrono::steady_clock::time_point told{std::chrono::steady_clock::duration(lastMessage.load())};
            windowSeconds = Seconds(told - windowStart);
        };
        // Repetitions of one size and load are the rounds of a comparison: the side that
        // goes first alternates from round to round.
        static std::map<std::pair<int, bool>, int> rounds;
        if (rounds[{recipients, loaded}]++ % 2 == 0) {
            runBare();
            runWindow();
        } else {
            runWindow();
            runBare();
        }
        load.reset();
        send.Command().WaitForSend();
        state.SetIterationTime(windowSeconds);

        if (windowSeconds <= 0) {
            state.SkipWithError("the window's send gave no result message");
            break;
        }
        if (bare.GetItemCount() != 0 || box.GetItemCount() != 0) {
            state.SkipWithError("not every mail was delivered");
            break;
        }
        state.counters["window_mails_per_s"] = recipients / windowSeconds;
        state.counters["bare_mails_per_s"] = recipients / bareSeconds;
        state.counters["window_to_bare"] = bareSeconds / windowSeconds;
        state.counters["busy_cores"] = loaded ? std::thread::hardware_concurrency() : 0;
        window->close();
    }
    brl::SetMessageHandler(previous);
}
BENCHMARK(BM_WindowSendBesideBareLoop)
    ->ArgNames({"recipients", "cores_busy"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
