// Saving an edited 100,000-row address list (3 comment columns): 1,000 rows each modified,
// deleted and inserted, then the save that rebuilds the file from back.csv; and deleting
// 10,000 rows with one undo.
//   bench_addrlist_save                      Google Benchmark run
//   bench_addrlist_save --write-data DIR     writes DIR/list.csv for bench/addrlist_save.sh
//   bench_addrlist_save --save-once FILE     one load, the edits and one save of FILE
#include "addrlist/address_list_model.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_edit.h"
#include "addrlist/list_save.h"
#include "addrlist/list_undo.h"
#include "core/project_record.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Times the life of one address list on a single in-memory model: load, edits, save, then a mass
// delete and its undo. MakeListText produces the CSV and EditAndSave runs the steps in a fixed
// order, so each step works on the rows the one before left. main writes the data, runs the steps
// once and prints each timing, or hands over to Google Benchmark, which reports only the whole
// run.
constexpr int kRows = 100000;
constexpr int kEdits = 1000;

std::string MakeListText()
{
    std::string text;
    // The longest row takes 77 bytes in Shift_JIS, so 80 per row lets the text grow without
    // reallocating.
    text.reserve(static_cast<std::size_t>(kRows) * 80);
    // Every seventh row, from row 0 on, has a quoted field with a comma inside, so loading cannot
    // simply split at commas.
    for (int i = 0; i < kRows; ++i)
        brl::AppendFormat(text, "user%06d@example.co.jp,%s%d,%s,%d,%s%d\r\n", i, "山田 太郎"_sj, i,
                          i % 7 ? "株式会社ブレルベーン"_sj : "\"ブレルベーン, 東京\""_sj, i * 3, "備考"_sj, i % 1000);
    return text;
}

double Ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct Timings {
    double load = 0, edit = 0, save = 0, deleteMany = 0, undoMany = 0;
    // Counted after the save and before the mass delete; the 1,000 deletes and 1,000 inserts
    // cancel out, leaving 100,000.
    int rows = 0;
};

Timings EditAndSave(const std::string& file)
{
    Timings t;
    brl::AddressListModel list;
    list.InitForList(brl::kFirstSlotListId);
    list.InitAddressList(brl::kFirstSlotListId, 1, 3);
    list.ListFolder = std::filesystem::path(file).parent_path().string();
    CProject project;
    project.Init("", "", "", "");
    project.m_file = file;
    project.m_csvCol = 3;
    project.m_uniq = 0;
    auto start = std::chrono::steady_clock::now();
    brl::LoadAddressList(file, list, ',', project, brl::kReadBaseList);
    t.load = Ms(start);

    // What the window does per edit: one call of the editor's logic each.
    start = std::chrono::steady_clock::now();
    // 100 rows per edit: the modified rows are 0, 100, 200 and so on up to 99,900.
    const int step = kRows / kEdits;
    for (int k = 0; k < kEdits; ++k)
        brl::ModifyCsvListItem(list, k * step, 0, {"変更"_sj, brl::Format("mod%d@example.jp", k), {"a", "b", "c"}});
    for (int k = 0; k < kEdits; ++k) {
        list.SelectNone();
        // Each delete moves the later rows up by one, hence step - 1: for k = 2, index 199 is
        // original row 201, since rows 1 and 101 are already gone. So original row 100k + 1 goes,
        // the one after each modified row.
        list.SetSelected(k * (step - 1) + 1, true);
        brl::DeleteSelectedCsvRows(list);
    }
    for (int k = 0; k < kEdits; ++k)
        brl::ModifyCsvListItem(list, brl::kEditInsert, k * (step - 2) + 2, {"挿入"_sj, brl::Format("ins%d@example.jp", k), {}});
    t.edit = Ms(start);

    start = std::chrono::steady_clock::now();
    const brl::ListSaveResult r = brl::SaveAddressListFile(list, {file, file, true, true});
    t.save = Ms(start);
    if (!r.ok)
        std::fprintf(stderr, "save failed\n");
    t.rows = list.GetItemCount();

    // 10,000 rows deleted in one command, then taken back in one undo.
    list.SelectNone();
    // Every ninth row, 0 to 89,991, so the deleted rows are scattered rather than one block.
    // Selecting them stays outside the timing.
    for (int r = 0; r < 10000; ++r)
        list.SetSelected(r * 9, true);
    start = std::chrono::steady_clock::now();
    brl::DeleteSelectedCsvRows(list);
    t.deleteMany = Ms(start);
    start = std::chrono::steady_clock::now();
    brl::ApplyUndo(list);
    t.undoMany = Ms(start);
    return t;
}

void BM_EditAndSave(benchmark::State& state)
{
    const std::string dir = (std::filesystem::temp_directory_path() / "brl-bench-save").string();
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/list.csv";
    for (auto _ : state) {
        state.PauseTiming();
        // The save overwrites the file, so each iteration needs a fresh one. The temporary stream
        // closes at the end of this statement, before the load opens the file.
        std::ofstream(file, std::ios::binary) << MakeListText();
        state.ResumeTiming();
        benchmark::DoNotOptimize(EditAndSave(file).rows);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EditAndSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        std::ofstream(std::string(argv[2]) + "/list.csv", std::ios::binary) << MakeListText();
        return 0;
    }
    // FILE itself is overwritten by the save, so a repeated run needs the data written again.
    if (argc == 3 && std::strcmp(argv[1], "--save-once") == 0) {
        const Timings t = EditAndSave(argv[2]);
        std::printf("load_ms %.1f\nedit_ms %.1f\nsave_ms %.1f\ndelete10k_ms %.1f\nundo10k_ms %.1f\nrows %d\n", t.load,
                    t.edit, t.save, t.deleteMany, t.undoMany, t.rows);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
