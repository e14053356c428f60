// Throughput of the character-set converters on 10 MB of mixed Japanese mail text.
// `bench_charset --write-data DIR` writes the same texts for bench/charset.sh, which measures
// iconv and Python's codecs on them.
#include "core/charset.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kTextBytes = 10 * 1000 * 1000;

class Lcg {
public:
    unsigned Next(unsigned bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }

private:
    std::uint64_t m_state = 20240601;
};

void AppendJis(std::string& out, unsigned row, unsigned cell)
{
    unsigned sjis = brl::JisCodeToSjis(row << 8 | cell);
    out += static_cast<char>(sjis >> 8);
    out += static_cast<char>(sjis & 0xFF);
}

// Mail-like CP932 text: lines of kanji, hiragana, katakana, punctuation, half-width katakana
// (voiced marks only where they merge) and ASCII words, ended by CR LF. Deterministic.
std::string MakeMixedText()
{
    Lcg rng;
    std::string text;
    text.reserve(kTextBytes + 256);
    size_t lineStart = 0;
    while (text.size() < kTextBytes) {
        unsigned kind = rng.Next(10);
        unsigned run = 1 + rng.Next(6);
        for (unsigned k = 0; k < run; ++k) {
            if (kind < 3) {
                AppendJis(text, 0x30 + rng.Next(0x1F), 0x21 + rng.Next(94)); // JIS level 1 kanji
            } else if (kind < 6) {
                AppendJis(text, 0x24, 0x21 + rng.Next(83)); // hiragana
            } else if (kind < 7) {
                AppendJis(text, 0x25, 0x21 + rng.Next(86)); // katakana
            } else if (kind < 8) {
                unsigned kana = 0xB1 + rng.Next(0xDD - 0xB1 + 1);
                text += static_cast<char>(kana);
                if (kana >= 0xB6 && kana <= 0xC4 && rng.Next(3) == 0)
                    text += '\xDE';
            } else {
                text += static_cast<char>('a' + rng.Next(26));
                if (k + 1 == run)
                    text += ' ';
            }
        }
        if (rng.Next(8) == 0)
            AppendJis(text, 0x21, 0x22 + rng.Next(2)); // 、 or 。
        if (text.size() - lineStart > 60 + rng.Next(20)) {
            text += "\r\n";
            lineStart = text.size();
        }
    }
    text += "\r\n";
    return text;
}

struct Texts {
    std::string mixed = MakeMixedText();                          // CP932 with half-width kana
    std::string fullWidth = ConvertHalfWidthKana(mixed);          // what the mail builders encode
    std::string jis = ConvertSjisToJisText(fullWidth);            // ISO-2022-JP
    std::string utf8 = brl::Cp932ToUtf8(mixed);                   // UTF-8
};

const Texts& Data()
{
    static const Texts texts;
    return texts;
}

void Run(benchmark::State& state, const std::string& input, std::string (*convert)(std::string_view))
{
    size_t outSize = 0;
    for (auto _ : state) {
        std::string out = convert(input);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
    state.counters["out_bytes"] = static_cast<double>(outSize);
}

void BM_Cp932ToIso2022Jp(benchmark::State& state)
{
    Run(state, Data().fullWidth, ConvertSjisToJisText);
}

// The mail builders' path: half-width katakana widened, then ISO-2022-JP.
void BM_Cp932WithHalfWidthToIso2022Jp(benchmark::State& state)
{
    Run(state, Data().mixed, [](std::string_view s) { return ConvertSjisToJisText(ConvertHalfWidthKana(s)); });
}

void BM_Iso2022JpToCp932(benchmark::State& state)
{
    Run(state, Data().jis, ConvertJisToSjis);
}

void BM_Utf8ToCp932(benchmark::State& state)
{
    Run(state, Data().utf8, ConvertUtf8ToAnsi);
}

void BM_Utf8ToCp932Lax(benchmark::State& state)
{
    Run(state, Data().utf8, ConvertUtf8ToAnsiAlloc);
}

void BM_Cp932ToEucJp(benchmark::State& state)
{
    Run(state, Data().fullWidth, ConvertSjisToEuc);
}

BENCHMARK(BM_Cp932ToIso2022Jp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932WithHalfWidthToIso2022Jp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iso2022JpToCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToCp932Lax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932ToEucJp)->Unit(benchmark::kMillisecond);

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        const std::string dir = argv[2];
        const Texts& t = Data();
        bool ok = WriteFile(dir + "/fullwidth.sjis", t.fullWidth) && WriteFile(dir + "/fullwidth.jis", t.jis) &&
                  WriteFile(dir + "/mixed.utf8", t.utf8);
        if (!ok)
            std::fprintf(stderr, "cannot write the texts into %s\n", argv[2]);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
