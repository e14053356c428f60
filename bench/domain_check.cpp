// The domain check of a send list through the real main window, offscreen (64000 on the
// current project's list, the error list open, the event loop running until the check has
// ended), beside the same check run alone on the same rows (RunDomainCheck with the same
// nslookup), both against one scripted DNS server on 127.0.0.1. Three rounds, the two sides
// back to back in each; what counts is the window's time over the lookups' own.
//   bench_domain_check --measure DNS_SERVER_SCRIPT
#include "addrlist/domain_check.h"
#include "addrlist/ui/error_check.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_checks.h"
#include "app/ui/main_window_lists.h"
#include "core/project_record.h"
#include "platform/engine_environment.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/ui/web_view_drawing.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 40 domains of 3 rows each: every domain is answered (NXDOMAIN), none enters the
// verified-domain cache, so every round looks each one up again.
constexpr int kDomains = 40;
constexpr int kRowsPerDomain = 3;

std::vector<std::string> Addresses()
{
    std::vector<std::string> out;
    for (int r = 0; r < kRowsPerDomain; ++r)
        for (int d = 0; d < kDomains; ++d)
            out.push_back("user" + std::to_string(r) + "@d" + std::to_string(d) + ".test");
    return out;
}

class NullReport : public brl::IDomainCheckReport {
public:
    void AddErrorRow(const std::string&, const std::string&, int, const std::string&) override {}
    void ShowLookup(int, const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int Measure(const std::string& dnsScript)
{
    const std::string home = (std::filesystem::temp_directory_path() / ("brl-bench-domain-" + std::to_string(getpid()))).string();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    brl::PresetWebEngineEnvironment();

    // The DNS server, its port read from its first line.
    int out[2];
    if (pipe(out) != 0)
        return 1;
    const pid_t dns = fork();
    if (dns == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl("/usr/bin/python3", "python3", dnsScript.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* from = fdopen(out[0], "r");
    int port = 0;
    if (!from || std::fscanf(from, "PORT %d", &port) != 1) {
        std::fprintf(stderr, "the DNS server did not start\n");
        kill(dns, SIGTERM);
        return 1;
    }

    brl::DrawWebViewsInSoftware();
    int argc = 1;
    char name[] = "bench_domain_check";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    brl::SetMessageHandler([](const std::string&, const std::string&, unsigned) { return brl::IDOK; });
    auto window = std::make_unique<CMain>();
    if (!window->OnInitDialog())
        return 1;
    window->resize(1200, 860);
    window->show();
    QCoreApplication::processEvents();

    brl::MxLookupOptions options = window->State().m_mxLookup;
    options.server = "127.0.0.1";
    options.port = port;
    window->State().m_mxLookup = options;
    const std::string temp = window->State().m_paths.m_tempFolder;

    const std::vector<std::string> addresses = Addresses();
    CProject* project = window->Lists().CurrentProjectLive();
    if (!project)
        return 1;
    std::string csv = "name,mail,,,\r\n";
    for (std::size_t i = 0; i < addresses.size(); ++i)
        csv += "name" + std::to_string(i) + "," + addresses[i] + ",,,\r\n";
    if (!brl::WriteFileAtomic(project->m_file, csv))
        return 1;
    window->Lists().OpenProject(project, 1, 0, 0);
    brl::AddressListModel& list = window->State().m_slotLists[0];
    const auto loadLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(list.LoadState.load() == brl::kLoadIdle && list.GetItemCount() == static_cast<int>(addresses.size()))) {
        if (std::chrono::steady_clock::now() > loadLimit) {
            std::fprintf(stderr, "the list did not load\n");
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::vector<double> ratios;
    for (int round = 1; round <= 3; ++round) {
        brl::DomainCheckRun run;
        for (const std::string& a : addresses)
            run.rows.push_back({a, {}});
        run.lookup = [&](const std::string& address) {
            const brl::MxLookupResult r = brl::CheckDomainMx(address, temp, options);
            if (!r.outputPath.empty())
                brl::RemoveFile(r.outputPath);
            return r.result;
        };
        NullReport report;
        const auto a0 = std::chrono::steady_clock::now();
        const brl::DomainCheckOutcome alone = brl::RunDomainCheck(run, report);
        const double aloneMs = Ms(std::chrono::steady_clock::now() - a0);

        brl::MainWindowChecks& checks = *window->Checks();
        const auto w0 = std::chrono::steady_clock::now();
        window->Router().DispatchCommand(brl::kCmdCheckSendListDomains);
        while (checks.IsDomainCheckRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double windowMs = Ms(std::chrono::steady_clock::now() - w0);
        const int windowErrors = checks.ErrorList() ? checks.ErrorList()->RowCount() : -1;

        ratios.push_back(windowMs / aloneMs);
        std::printf("round %d: alone %.0f ms (%d lookups, %d rows listed), window %.0f ms (%d rows listed): window/alone %.2fx\n",
                    round, aloneMs, alone.lookups, alone.errors, windowMs, windowErrors, ratios.back());
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::printf("domain check through the window over alone, %d rows over %d domains: min %.2fx, median %.2fx (at most 1.20x wanted)\n",
                kDomains * kRowsPerDomain, kDomains, sorted.front(), sorted[1]);

    window.reset();
    kill(dns, SIGTERM);
    waitpid(dns, nullptr, 0);
    std::fclose(from);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0)
        return Measure(argv[2]);
    // scripts/bench.sh runs every benchmark program with Google Benchmark's options; this one
    // is driven by bench/domain_check.sh, which runs right after.
    std::printf("bench_domain_check: measured by bench/domain_check.sh\n");
    return 0;
}
