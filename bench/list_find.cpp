// Find next over a list of stored mails: the rows' files read and decoded on several threads
// until the first hit in row order, as command 1111 does for a mail list, and how fast a
// cancel (Escape) stops it.
//   bench_list_find                          Google Benchmark run (one text of 2,000 lines)
//   bench_list_find --run DIR WORD           one search of DIR/mails/*.eml in name order, with
//                                            the processor time, page faults and context
//                                            switches of the search alone, then a cancelled one
//   bench_list_find --once DIR WORD          the same search alone, for a tracer or profiler
//                                            watching the whole process
//   bench_list_find --check DIR WORD         how many of those mails the raw-bytes check lets
//                                            through to the parse, and which ones the search
//                                            finds beside those every mail's parse finds
//   bench_list_find --filter DIR WORD        the raw-bytes check alone over those mails on one
//                                            thread (under callgrind with --toggle-collect=
//                                            'brl::MailMayHoldWord*': the check's instructions)
#include "app/list_search.h"
#include "core/mail_records.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SearchTextLines(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += brl::Format("line %d of the mail text, nothing to see\r\n", i);
    brl::SearchPattern pattern;
    brl::MakeSearchPattern("zebracorn", true, false, pattern);
    for (auto _ : state) {
        brl::FileHit hit;
        benchmark::DoNotOptimize(brl::SearchTextLines(text, pattern, hit));
    }
}
BENCHMARK(BM_SearchTextLines)->Unit(benchmark::kMicrosecond);

// What the process (every thread) used between two readings.
struct Usage {
    double user = 0;
    double system = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long waits = 0;       // voluntary context switches
    long preempted = 0;   // involuntary ones
};

Usage UsageNow()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(r.ru_utime), seconds(r.ru_stime), r.ru_minflt, r.ru_majflt, r.ru_nvcsw, r.ru_nivcsw};
}

Usage UsageSince(const Usage& before)
{
    const Usage now = UsageNow();
    return {now.user - before.user,           now.system - before.system, now.minorFaults - before.minorFaults,
            now.majorFaults - before.majorFaults, now.waits - before.waits,   now.preempted - before.preempted};
}

std::vector<std::string> MailNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/mails"))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every mail on its own: whether the check lets it through, whether the search finds the
// word, and whether the parse of the mail, without the check, shows it.
int Check(const std::string& dir, const std::string& wordUtf8)
{
    const std::vector<std::string> names = MailNames(dir);
    brl::SearchPattern pattern;
    if (!brl::MakeSearchPattern(brl::Utf8ToCp932(wordUtf8), true, false, pattern))
        return 2;
    std::vector<char> passed(names.size()), searched(names.size()), parsed(names.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < names.size();) {
            std::string raw;
            passed[i] = brl::ReadWholeFileAsOpened(names[i], raw) && brl::MailMayHoldWord(raw, pattern);
            brl::FileHit hit;
            searched[i] = brl::SearchItemFile(names[i], pattern, 0, {}, hit);
            CMailEntry entry;
            std::string text;
            parsed[i] = brl::ParseMailSearchText(names[i], entry, text) &&
                        (pattern.Matches(entry.m_ccLine) || pattern.Matches(entry.m_toLine) ||
                         brl::SearchTextLines(text, pattern, hit));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    std::size_t passes = 0, found = 0, parseFound = 0, differ = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        passes += passed[i];
        found += searched[i];
        parseFound += parsed[i];
        differ += searched[i] != parsed[i];
    }
    std::printf("mails %zu\nparsed %zu\nfound %zu\nparse_found %zu\ndiffer %zu\n", names.size(), passes, found,
                parseFound, differ);
    return differ ? 1 : 0;
}

int Run(const std::string& dir, const std::string& wordUtf8, bool cancelToo)
{
    const std::vector<std::string> names = MailNames(dir);
    std::vector<brl::RowFile> rows;
    for (std::size_t i = 0; i < names.size(); ++i)
        rows.push_back({static_cast<int>(i), names[i], 0});
    brl::SearchPattern pattern;
    if (!brl::MakeSearchPattern(brl::Utf8ToCp932(wordUtf8), true, false, pattern))
        return 2;

    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    const int threads = brl::SearchThreadCount();
    const Usage before = UsageNow();
    auto t0 = Clock::now();
    const brl::RowFilesResult result = brl::SearchRowFiles(rows, pattern, {}, cancel, &done, threads);
    const double seconds = Since(t0);
    const Usage used = UsageSince(before);
    std::printf("rows %zu\nthreads %d\nhit_row %d\nline %d\nfiles_read %d\nseconds %.3f\n", rows.size(), threads,
                result.index, result.hit.line, done.load(), seconds);
    std::printf("user_seconds %.3f\nsystem_seconds %.3f\nminor_faults %ld\nmajor_faults %ld\nwaits %ld\npreempted %ld\n",
                used.user, used.system, used.minorFaults, used.majorFaults, used.waits, used.preempted);
    if (!cancelToo)
        return 0;

    // A cancel 0.2 s into the same search: the time until the search has returned.
    std::atomic<bool> stop{false};
    double cancelSeconds = 0;
    std::thread worker([&] { brl::SearchRowFiles(rows, pattern, {}, stop, nullptr, threads); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t0 = Clock::now();
    stop = true;
    worker.join();
    cancelSeconds = Since(t0);

    std::printf("cancel_seconds %.3f\n", cancelSeconds);
    return 0;
}

int Filter(const std::string& dir, const std::string& wordUtf8)
{
    brl::SearchPattern pattern;
    if (!brl::MakeSearchPattern(brl::Utf8ToCp932(wordUtf8), true, false, pattern))
        return 2;
    std::size_t mails = 0, passes = 0;
    std::string raw;
    for (const std::string& name : MailNames(dir)) {
        if (!brl::ReadWholeFileAsOpened(name, raw))
            continue;
        ++mails;
        passes += brl::MailMayHoldWord(raw, pattern);
    }
    std::printf("mails %zu\nparsed %zu\n", mails, passes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return Run(argv[2], argv[3], true);
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return Run(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "--filter") == 0)
        return Filter(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--check") == 0)
        return Check(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
