// Loading a 100,000-row address list (3 comment columns) through the whole load pipeline,
// with not-send lists of 10,000 addresses and 1,000 domains; and sorting such a list by its
// addresses' domains, as a Shift-click on the address column does.
//   bench_addrlist_load                      Google Benchmark run
//   bench_addrlist_load --write-data DIR     writes DIR/list.csv for bench/addrlist_load.sh
//   bench_addrlist_load --load-once FILE     one load of FILE; prints rows, time and peak memory
#include "addrlist/address_list_model.h"
#include "addrlist/list_loader.h"
#include "addrlist/not_send_filter.h"
#include "addrlist/ui/color_list.h"
#include "core/project_record.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kNotSendAddresses = 10000;
constexpr int kNotSendDomains = 1000;

std::string Address(int i)
{
    return brl::Format("user%06d@mail%03d.example.co.jp", i, i % 500);
}

// CP932 CSV text: address, Japanese name, company (sometimes quoted with a comma), a
// number, a note. Deterministic.
std::string MakeListText()
{
    static const char* const kFamily[] = {"山田"_sj, "鈴木"_sj, "佐藤"_sj, "高橋"_sj, "田中"_sj, "渡辺"_sj};
    static const char* const kGiven[] = {"太郎"_sj, "花子"_sj, "一郎"_sj, "美咲"_sj, "健太"_sj};
    std::string text;
    text.reserve(static_cast<std::size_t>(kRows) * 96);
    for (int i = 0; i < kRows; ++i) {
        text += Address(i);
        brl::AppendFormat(text, ",%s %s%d,", kFamily[i % 6], kGiven[i % 5], i);
        if (i % 7 == 0)
            brl::AppendFormat(text, "\"%s, %d\"", "株式会社ブレルベーン"_sj, i % 100);
        else
            text += "株式会社ブレルベーン"_sj;
        brl::AppendFormat(text, ",%d,%s%d\r\n", i * 3, "備考"_sj, i % 1000);
    }
    return text;
}

brl::NotSendSnapshot MakeNotSend()
{
    brl::NotSendSnapshot s;
    for (int i = 0; i < kNotSendAddresses; ++i)
        s.addresses.push_back(Address(i * 20 + 3));   // every 20th row (half beyond the list)
    for (int i = 0; i < kNotSendDomains; ++i)
        s.domains.push_back(i % 2 ? brl::Format("*.spam%04d.example.net", i) : brl::Format("mail%03d.other.jp", i));
    s.domains.push_back("*.mail499.example.co.jp");   // one real match: 200 rows
    return s;
}

// One load of `file` through the pipeline, on the calling thread.
int LoadOnce(const std::string& file, const brl::NotSendSnapshot& notSend, const std::string& folder)
{
    brl::AddressListModel slot;
    slot.InitForList(brl::kFirstSlotListId);
    slot.InitAddressList(brl::kFirstSlotListId, 1, 3);
    slot.ListFolder = folder;
    CProject project;
    project.Init("", "", "", "");
    project.m_name = "Bench";
    project.m_file = file;
    project.m_csv = 1;
    brl::ListLoadServices services;
    services.notSendSnapshot = [&] { return notSend; };
    brl::ListLoader loader(std::move(services));
    loader.StartListLoad(file, slot, project, 1);
    return slot.GetItemCount();
}

struct Fixture {
    Fixture()
    {
        dir = (std::filesystem::temp_directory_path() / "brl-bench-addrlist").string();
        std::filesystem::create_directories(dir);
        file = dir + "/list.csv";
        std::ofstream(file, std::ios::binary) << MakeListText();
        notSend = MakeNotSend();
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    std::string dir, file;
    brl::NotSendSnapshot notSend;
};

void BM_LoadListPipeline(benchmark::State& state)
{
    static Fixture f;
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = LoadOnce(f.file, f.notSend, f.dir));
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadListPipeline)->Unit(benchmark::kMillisecond);

void BM_SortListByDomain(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        brl::AddressListModel list;
        list.InitForList(brl::kFirstSlotListId);
        list.InitAddressList(brl::kFirstSlotListId, 1, 2);
        list.Reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Row order unrelated to the address order.
            const int k = static_cast<int>((static_cast<long long>(i) * 7919) % kRows);
            list.AppendRow({"", "", brl::Format("name%d", k), Address(k), "c1", "c2", "0", "0", "0"});
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(brl::SortListRows(list, 3, true, true));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortListByDomain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        std::ofstream(std::string(argv[2]) + "/list.csv", std::ios::binary) << MakeListText();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        const brl::NotSendSnapshot notSend = MakeNotSend();
        const std::string folder = std::filesystem::path(argv[2]).parent_path().string();
        const auto t0 = std::chrono::steady_clock::now();
        const int rows = LoadOnce(argv[2], notSend, folder);
        const auto t1 = std::chrono::steady_clock::now();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("rows %d\nload_ms %.1f\npeak_rss_kb %ld\n", rows,
                    std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
