// The CSV join and split tool on 1,000,000 rows in five files (three comment columns, 10 %
// repeated addresses, 10,000 not-send addresses), split into files of 800 rows with unique
// addresses and the not-send exclusion on.
//   bench_csv_tool                           Google Benchmark run (a tenth of the rows)
//   bench_csv_tool --write-data DIR          writes DIR/in1.csv ... in5.csv and DIR/nsend.txt
//   bench_csv_tool --run-once DIR OUT        one run over DIR's files into OUT
#include "addrlist/csv_tool.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 5;
constexpr int kNotSend = 10000;

std::string Address(int i)
{
    return brl::Format("user%07d@example.co.jp", i);
}

// Row i: every tenth row repeats the address of an earlier row.
void WriteData(const std::string& dir, int rows)
{
    std::filesystem::create_directories(dir);
    const int perFile = rows / kFiles;
    for (int f = 0; f < kFiles; ++f) {
        std::string text;
        text.reserve(static_cast<std::size_t>(perFile) * 90);
        for (int i = f * perFile; i < (f + 1) * perFile; ++i) {
            const int a = i % 10 == 9 ? i / 2 : i;
            brl::AppendFormat(text, "%s%d,%s,%s,%d,%s%d\r\n", "山田 太郎"_sj, i, Address(a).c_str(),
                              i % 7 ? "株式会社ブレルベーン"_sj : "\"ブレルベーン, 東京\""_sj, i * 3, "備考"_sj, i % 1000);
        }
        std::ofstream(dir + brl::Format("/in%d.csv", f + 1), std::ios::binary) << text;
    }
    std::string ns;
    for (int k = 0; k < kNotSend; ++k)
        ns += Address(k * 97 % rows) + "\n";
    std::ofstream(dir + "/nsend.txt", std::ios::binary) << ns;
}

brl::CsvToolCounts RunOnce(const std::string& dir, const std::string& out)
{
    std::vector<std::string> inputs;
    for (int f = 1; f <= kFiles; ++f)
        inputs.push_back(dir + brl::Format("/in%d.csv", f));
    brl::CsvToolOptions options;
    options.split = true;
    options.rowsPerFile = 800;
    options.splitFolder = out;
    options.commonPart = "part";
    options.unique = true;
    options.excludeNotSend = true;
    std::ifstream ns(dir + "/nsend.txt");
    for (std::string line; std::getline(ns, line);)
        options.notSendAddresses.push_back(line);
    std::atomic<int> stop{0};
    brl::CsvToolReport report;
    report.ask = [](const std::string&, unsigned) { return true; };
    return brl::RunCsvTool(inputs, options, stop, report);
}

void BM_CsvToolSplit(benchmark::State& state)
{
    const std::string dir = std::filesystem::temp_directory_path() / "bench_csv_tool_in";
    const std::string out = std::filesystem::temp_directory_path() / "bench_csv_tool_out";
    WriteData(dir, 100000);
    std::filesystem::create_directories(out);
    for (auto _ : state) {
        const brl::CsvToolCounts counts = RunOnce(dir, out);
        benchmark::DoNotOptimize(counts.written);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_CsvToolSplit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        WriteData(argv[2], 1000000);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--run-once") == 0) {
        std::filesystem::create_directories(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        const brl::CsvToolCounts counts = RunOnce(argv[2], argv[3]);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %d\nexcluded %d\nwritten %d\nfiles %zu\nseconds %.3f\n", counts.read, counts.excluded,
                    counts.written, counts.outputFiles.size(), s);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
