// A broadcast sent from the real main window, offscreen, beside the bare send loop on the
// same list and the same job, to one Postfix smtp-sink on loopback, at 20,000 and 100,000
// recipients. The window's send runs the path a user starts: the sample project's list copied
// into the send box with 1832, the window left to finish making its pages, "送信開始" (6153)
// with its confirmation answered, the send box shown in its list while the send runs, and the
// program's event loop (QEventLoop::exec) running until the send has ended. The window's time
// runs from the command to the result message, the bare loop's over the loop. Each round also
// runs the bare loop a second time on a copy of its list, as the control of what the machine's
// noise alone makes of two runs of the same thing. Each size runs quiet and again with every
// core kept busy by stress-ng beside it (all sides), as on a desktop where other programs run:
// the send must not wait for a UI thread that waits for a core. Beside the times each round
// gives the process's processor time during each side, and, during the window's send (from its
// confirmation to its result), that of the send thread and of every other thread of the
// process. bench/window_send.sh runs each case as paired rounds and prints what they show.
#include "addrlist/list_files.h"
#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "bench/bench_support.h"
#include "bench/window_bench_support.h"
#include "core/project_record.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "send/send_loop.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The processor time of each thread of the process so far, in ns, by thread id.
std::map<long, double> ThreadCpuNs()
{
    std::map<long, double> threads;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns)
            threads[std::atol(e->d_name)] = ns;
    }
    closedir(dir);
    return threads;
}

// What the process had used when the window's send asked or told something, taken on the
// send thread itself.
struct CpuSnapshot {
    long sendThread = 0;
    std::map<long, double> threadsNs;
    double processMs = 0;
};

CpuSnapshot TakeCpuSnapshot()
{
    return {static_cast<long>(syscall(SYS_gettid)), ThreadCpuNs(), brl::bench::CpuMs()};
}

// Runs the window's event loop until the web pages it shows have loaded: a load has finished,
// no page is loading, every page given a document has finished a load, and no load has started
// or ended for a quarter of a second. Starts are not counted: a later window of the process
// finds the web engine running, and its pages may finish a load whose start was never
// signalled. False when that takes longer than a minute.
bool SettleWindow(QWidget& window)
{
    const QList<QWebEnginePage*> pages = window.findChildren<QWebEnginePage*>();
    std::set<const QWebEnginePage*> finished;
    auto lastLoadSignal = std::chrono::steady_clock::now();
    std::vector<QMetaObject::Connection> connections;
    for (QWebEnginePage* page : pages) {
        connections.push_back(QObject::connect(page, &QWebEnginePage::loadStarted,
                                               [&] { lastLoadSignal = std::chrono::steady_clock::now(); }));
        connections.push_back(QObject::connect(page, &QWebEnginePage::loadFinished, [&, page] {
            finished.insert(page);
            lastLoadSignal = std::chrono::steady_clock::now();
        }));
    }
    auto loaded = [&] {
        if (finished.empty())
            return false;
        for (const QWebEnginePage* page : pages)
            if (page->isLoading() || (!page->url().isEmpty() && !finished.contains(page)))
                return false;
        return std::chrono::steady_clock::now() - lastLoadSignal >= std::chrono::milliseconds(250);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool settled = pages.isEmpty();
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        settled = loaded();
    }
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    // What the loads queued behind them.
    QCoreApplication::processEvents();
    return settled;
}

void BM_WindowSendBesideBareLoop(benchmark::State& state)
{
    brl::bench::WindowApplication();
    const int recipients = static_cast<int>(state.range(0));
    const bool loaded = state.range(1) != 0;
    brl::bench::SmtpSink sink;
    brl::bench::WindowHome home;
    // Every question of the send is answered with OK, at once. The last message of a send is
    // its result: the window's send has ended for the user when it comes, as the bare loop's
    // has when the loop returns. The first one is its confirmation: what the threads used
    // between the two is what they used while the mails went out.
    std::atomic<std::chrono::steady_clock::rep> lastMessage{0};
    std::mutex snapshotMutex;
    bool windowSending = false;   // the bare loop may ask a question of its own
    int messages = 0;
    CpuSnapshot firstSnapshot;
    CpuSnapshot lastSnapshot;
    const brl::MessageHandler previous = brl::SetMessageHandler([&](const std::string&, const std::string&, unsigned) {
        lastMessage = std::chrono::steady_clock::now().time_since_epoch().count();
        CpuSnapshot snapshot = TakeCpuSnapshot();
        std::lock_guard lock(snapshotMutex);
        if (windowSending)
            (messages++ == 0 ? firstSnapshot : lastSnapshot) = std::move(snapshot);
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

        // The window as a user finds it when a send starts: its web views made (after its
        // first paint) and their pages loaded. The web pages a new window shows start to load
        // (and their render processes to start) only once its event loop runs; otherwise that
        // start-up of the window would be timed as part of the window's send.
        const auto viewsDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!window->WebViewsMade() && std::chrono::steady_clock::now() < viewsDeadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!window->WebViewsMade() || !SettleWindow(*window)) {
            state.SkipWithError("the window's pages did not finish loading");
            break;
        }

        // The bare loop: the same rows and the same job, without a window, in a project of
        // its own; and a second copy of it for the control.
        auto bareBox = [&](const std::string& name, brl::AddressListModel& bare) {
            bare.InitForList(brl::kSendBoxListId);
            bare.SetupSendBoxColumns(box.ColumnCount() - 2);
            bare.Reserve(recipients);
            std::vector<std::string_view> cells(static_cast<std::size_t>(box.ColumnCount()));
            for (int r = 0; r < recipients; ++r) {
                for (int c = 0; c < box.ColumnCount(); ++c)
                    cells[static_cast<std::size_t>(c)] = box.GetItemText(r, c);
                bare.AppendRow(cells);
            }
            brl::CreateDirectories(brl::JoinPath(main.m_paths.m_projectFolder, name));
            const std::string path = brl::SendBoxPath(main.m_paths.m_dataFolder, name);
            brl::WriteListFile(bare, path);
            return path;
        };
        brl::AddressListModel bare;
        brl::AddressListModel control;
        const std::string barePath = bareBox("bare", bare);
        const std::string controlPath = bareBox("control", control);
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
        // A bare run on the bench's own thread: its wall time, the process's processor time
        // and that of the thread itself.
        struct BareRun {
            double seconds = 0;
            double processMs = 0;
            double threadMs = 0;
        };
        auto runBare = [&](const std::string& path, brl::AddressListModel& list) {
            BareRun run;
            std::atomic<int> bareState{brl::kSendStateRunning};
            const double process = brl::bench::CpuMs();
            const double thread = brl::bench::CpuMs(RUSAGE_THREAD);
            const auto start = std::chrono::steady_clock::now();
            RunSendLoop(job, path, list, bareState, env);
            run.seconds = Seconds(std::chrono::steady_clock::now() - start);
            run.processMs = brl::bench::CpuMs() - process;
            run.threadMs = brl::bench::CpuMs(RUSAGE_THREAD) - thread;
            return run;
        };
        BareRun bareRun;
        BareRun controlRun;

        // The window: "送信開始", and the program's event loop runs until the send has ended.
        brl::MainWindowSend& send = *window->Send();
        double windowSeconds = 0;
        double windowProcessMs = 0;
        auto runWindow = [&] {
            {
                std::lock_guard lock(snapshotMutex);
                messages = 0;
                windowSending = true;
            }
            QEventLoop loop;
            QTimer ended;
            QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
                if (!send.Command().IsRunning())
                    loop.quit();
            });
            const double process = brl::bench::CpuMs();
            const auto windowStart = std::chrono::steady_clock::now();
            window->Router().DispatchCommand(brl::kCmdSendStart);
            // Seldom enough to cost the window nothing: the time is taken from the result.
            ended.start(100);
            loop.exec();
            const std::chrono::steady_clock::time_point told{std::chrono::steady_clock::duration(lastMessage.load())};
            windowSeconds = Seconds(told - windowStart);
            std::lock_guard lock(snapshotMutex);
            windowSending = false;
            // The process's time up to the result, as the window's time is.
            windowProcessMs = lastSnapshot.processMs - process;
        };
        // Repetitions of one size and load are the rounds of a comparison. The window and the
        // bare loop run next to each other, and so do the bare loop and its control; which
        // comes first alternates from round to round.
        static std::map<std::pair<int, bool>, int> rounds;
        if (rounds[{recipients, loaded}]++ % 2 == 0) {
            runWindow();
            bareRun = runBare(barePath, bare);
            controlRun = runBare(controlPath, control);
        } else {
            controlRun = runBare(controlPath, control);
            bareRun = runBare(barePath, bare);
            runWindow();
        }
        load.reset();
        send.Command().WaitForSend();
        state.SetIterationTime(windowSeconds);

        if (windowSeconds <= 0) {
            state.SkipWithError("the window's send gave no result message");
            break;
        }
        if (bare.GetItemCount() != 0 || control.GetItemCount() != 0 || box.GetItemCount() != 0) {
            state.SkipWithError("not every mail was delivered");
            break;
        }
        // The threads of the window's send: the send thread, and all the others.
        double sendThreadMs = 0;
        double otherThreadsMs = 0;
        {
            std::lock_guard lock(snapshotMutex);
            const double threadsMs = lastSnapshot.processMs - firstSnapshot.processMs;
            const auto at = [](const std::map<long, double>& m, long tid) {
                const auto it = m.find(tid);
                return it == m.end() ? 0.0 : it->second;
            };
            sendThreadMs = (at(lastSnapshot.threadsNs, lastSnapshot.sendThread) -
                            at(firstSnapshot.threadsNs, lastSnapshot.sendThread)) / 1e6;
            otherThreadsMs = threadsMs - sendThreadMs;
        }
        state.counters["window_s"] = windowSeconds;
        state.counters["bare_s"] = bareRun.seconds;
        state.counters["control_s"] = controlRun.seconds;
        state.counters["window_cpu_ms"] = windowProcessMs;
        state.counters["bare_cpu_ms"] = bareRun.processMs;
        state.counters["control_cpu_ms"] = controlRun.processMs;
        state.counters["send_thread_ms"] = sendThreadMs;
        state.counters["other_threads_ms"] = otherThreadsMs;
        state.counters["bare_thread_ms"] = bareRun.threadMs;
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
