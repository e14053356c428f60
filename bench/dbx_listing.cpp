// Listing an Outlook Express folder file of 100,000 messages (the rows of list 42000).
//   bench_dbx_listing --write-data DIR   writes DIR/Inbox.dbx for bench/dbx_listing.sh
//   bench_dbx_listing --list-once FILE   lists it once, cold, and prints the time
#include "mail/oe_messages.h"
#include "tests/support/dbx_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kMessages = 100000;

std::string MakeStore()
{
    brl::test::DbxWriter w(false);
    std::vector<std::uint32_t> records;
    records.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        brl::test::DbxMessageFields m;
        m.flags = i % 7 == 0 ? 0x80 : 0x81;
        m.subject = "Message number " + std::to_string(i);
        m.toName = "Recipient " + std::to_string(i % 100);
        m.fromName = "Sender " + std::to_string(i % 1000);
        m.fromAddress = "sender" + std::to_string(i % 1000) + "@example.jp";
        m.priority = i % 3 == 0 ? 1 : 3;
        m.sent = m.received = 0x01D0000000000000ull + static_cast<std::uint64_t>(i) * 600000000ull;
        m.textOffset = w.AddText("Subject: " + m.subject + "\r\n\r\nbody\r\n");
        records.push_back(w.AddRecord(brl::test::DbxMessageRecord(m)));
    }
    w.SetTree(records);
    return w.Data();
}

int ListOnce(const std::string& path)
{
    int rows = 0;
    brl::ListDbxMessages(path, [&rows](const CMailEntry&) { ++rows; });
    return rows;
}

void BM_ListDbx(benchmark::State& state)
{
    static const std::string path = [] {
        const std::string p = "/tmp/bench_dbx_listing.dbx";
        std::ofstream(p, std::ios::binary) << MakeStore();
        return p;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListOnce(path));
}
BENCHMARK(BM_ListDbx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        std::ofstream(std::string(argv[2]) + "/Inbox.dbx", std::ios::binary) << MakeStore();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--list-once") == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rows = ListOnce(argv[2]);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("rows %d\nlist_ms %.1f\n", rows, std::chrono::duration<double, std::milli>(t1 - t0).count());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
