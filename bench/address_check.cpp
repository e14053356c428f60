// The address check of a 100,000-row send list: every address through CheckAddressSyntax,
// as command 33070 runs it, one in ten of them faulty.
//   bench_address_check                      Google Benchmark run
//   bench_address_check --write-data DIR     writes DIR/addresses.txt for bench/address_check.sh
//   bench_address_check --check-once FILE    one check of every line of FILE; prints time and errors
#include "addrlist/address_check.h"
#include "platform/format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRows = 100000;

std::string Address(int i)
{
    switch (i % 10) {
    case 3: return brl::Format("user%06d..x@mail%03d.example.co.jp", i, i % 500);   // doubled dot
    default: return brl::Format("user%06d@mail%03d.example.co.jp", i, i % 500);
    }
}

std::vector<std::string> MakeAddresses()
{
    std::vector<std::string> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        out.push_back(Address(i));
    // A few of each other kind.
    out[7] = "\"quoted\\ local\"@example.jp";
    out[17] = "no-at-sign.example.jp";
    out[27] = "a@b_c.jp";
    out[37] = "a@[1.2.3]";
    return out;
}

int CheckAll(const std::vector<std::string>& addresses)
{
    int errors = 0;
    for (const std::string& a : addresses)
        if (!a.empty() && CheckAddressSyntax(a) != 0)
            ++errors;
    return errors;
}

void BM_CheckAddresses(benchmark::State& state)
{
    const std::vector<std::string> addresses = MakeAddresses();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckAll(addresses));
}
BENCHMARK(BM_CheckAddresses)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        std::ofstream out(std::string(argv[2]) + "/addresses.txt", std::ios::binary);
        for (const std::string& a : MakeAddresses())
            out << a << "\r\n";
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check-once") == 0) {
        // The file read whole and split into its lines, as the list loader hands the rows over.
        const auto t0 = std::chrono::steady_clock::now();
        std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
        in.seekg(0);
        if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        std::size_t rows = 0;
        int errors = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + pos, end - pos);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++rows;
            if (!line.empty() && CheckAddressSyntax(line) != 0)
                ++errors;
            pos = end + 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("rows %zu\nerrors %d\ncheck_ms %.1f\n", rows, errors,
                    std::chrono::duration<double, std::milli>(t1 - t0).count());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
