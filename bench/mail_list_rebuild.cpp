// Rebuilding a mail list from a folder of stored mails: the worker's import of list 42000 (the
// external store, header pass, rows marked for the user) and of the trash from a Dust folder,
// the sort of all rows by date both ways, and how fast a cancel stops the import.
//   bench_mail_list_rebuild                 Google Benchmark run (sort of 100,000 rows)
//   bench_mail_list_rebuild --run DIR       one import of DIR/mails into each list, timed
#include "app/list_columns.h"
#include "app/mail_folder_import.h"
#include "app/mail_list_rows.h"
#include "core/server_entry.h"
#include "platform/format.h"
#include "store/data_folders.h"
#include "store/mail_file_names.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Gives seconds with their fraction. Clock is the steady clock, so a change of the system time
// during a run cannot distort a figure.
double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The row environment and two lists shared by the benchmark and Run. env points to context and
// context to paths, both inside this object, so a copied or moved Lists would still point into the
// old one.
struct Lists {
    Lists()
    {
        paths.SetSettingsFolder("/nonexistent/Mardolin");
        context.m_paths = &paths;
        env.rowContext = &context;
        storeColumns = brl::SetupMailListColumns(store, sets.Set(brl::kReceivedMailColumns), brl::kReceivedMailColumns);
        trashColumns = brl::SetupMailListColumns(trash, sets.Set(brl::kTrashColumns), brl::kTrashColumns);
        servers[0].m_srvIdent = "main";
        servers[0].m_srvMail = "staff7@example.co.jp";
        servers[0].m_srvFlag |= CServerEntry::kOwnAddress;
    }

    // The list id picks the external flag and the columns together: the external store gets
    // storeColumns, any other id trashColumns. The list given to the import must have been set up
    // with the same columns. The job holds pointers to servers and busy, so both must outlive the
    // import.
    brl::MailImportJob Job(const std::string& folder, int listId, std::atomic<int>* busy)
    {
        brl::MailImportJob job;
        job.folder = folder;
        job.listId = listId;
        job.type = 0;
        job.external = listId == brl::kMailExternalListId;
        job.columns = listId == brl::kMailExternalListId ? storeColumns : trashColumns;
        job.env = env;
        job.servers = &servers;
        job.busy = busy;
        return job;
    }

    brl::DataFolderPaths paths;
    brl::MailRowContext context;
    brl::MailRowEnv env;
    brl::ListColumnSets sets;
    brl::ServerTable servers;
    brl::AddressListModel store;
    brl::AddressListModel trash;
    brl::MailListColumns storeColumns;
    brl::MailListColumns trashColumns;
};

void BM_SortByDate(benchmark::State& state)
{
    Lists lists;
    for (int i = 0; i < 100000; ++i) {
        CMailEntry entry;
        entry.m_filePath = brl::Format("/m/%06d.eml", i);
        entry.m_fromAddress = "a@example.jp";
        // Hour, minute, month, day and year run at different periods, so neighbouring rows are not
        // in date order: row 61 gets "13:01 02/06/2011". Days stop at 28 to be valid in every
        // month. The pattern repeats after 4,200 rows, so the sort also meets many equal dates.
        entry.m_date = brl::Format("%02d:%02d %02d/%02d/%04d", i % 24, i % 60, 1 + i % 12, 1 + i % 28, 2000 + i % 25);
        brl::InsertMailRow(lists.store, lists.storeColumns, entry, brl::kMailExternalListId, false, lists.env);
    }
    bool ascending = true;
    for (auto _ : state) {
        brl::SortMailListRows(lists.store, lists.storeColumns, lists.storeColumns.date, ascending);
        // Turning the direction round gives the next pass rows in the opposite order; otherwise
        // every pass after the first would sort a list already in order.
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);

int Run(const std::string& dir)
{
    const std::string mails = dir + "/mails";
    Lists lists;
    std::atomic<int> busy{brl::kBusyRunning};

    auto t0 = Clock::now();
    const brl::MailImportResult store = brl::ImportEmlFiles(lists.Job(mails, brl::kMailExternalListId, &busy), lists.store);
    // Taken before the printing and the flag count below, so neither is part of the import's time.
    const double storeSeconds = Since(t0);
    std::printf("store_rows %d\nstore_seconds %.3f\n", lists.store.GetItemCount(), storeSeconds);
    int toMe = 0, attached = 0;
    for (int r = 0; r < lists.store.GetItemCount(); ++r) {
        const std::uint32_t flags = brl::MailRowFlags(lists.store, lists.storeColumns, r);
        toMe += (flags & kMailToMe) ? 1 : 0;
        attached += (flags & kMailHasAttachment) ? 1 : 0;
    }
    std::printf("store_to_me %d\nstore_attached %d\nstore_unreadable %d\n", toMe, attached, store.unreadable);

    t0 = Clock::now();
    // This sort starts from the import's order, the next one from this one's result, so the two
    // times have different starting points.
    brl::SortMailListRows(lists.store, lists.storeColumns, lists.storeColumns.date, true);
    std::printf("sort_down_seconds %.3f\n", Since(t0));
    t0 = Clock::now();
    brl::SortMailListRows(lists.store, lists.storeColumns, lists.storeColumns.date, false);
    std::printf("sort_up_seconds %.3f\n", Since(t0));

    t0 = Clock::now();
    brl::ImportEmlFiles(lists.Job(mails, brl::kMailTrashListId, &busy), lists.trash);
    std::printf("trash_rows %d\ntrash_seconds %.3f\n", lists.trash.GetItemCount(), Since(t0));

    // A cancel while the import runs: the time from the request to the worker's return.
    brl::AddressListModel again;
    // The returned columns are not kept: Job passes storeColumns, which come from the same column
    // set.
    brl::SetupMailListColumns(again, lists.sets.Set(brl::kReceivedMailColumns), brl::kReceivedMailColumns);
    std::atomic<int> cancel{brl::kBusyRunning};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        brl::ImportEmlFiles(lists.Job(mails, brl::kMailExternalListId, &cancel), again);
        done.store(true);
    });
    // If the import ends within this half second, cancel_seconds shows only the join of a finished
    // thread and cancel_rows the full count.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    t0 = Clock::now();
    cancel.store(brl::kBusyCancel);
    // The worker fills again by reference, so its rows may be counted only after the join.
    worker.join();
    std::printf("cancel_seconds %.4f\ncancel_rows %d\n", Since(t0), again.GetItemCount());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kb %ld\n", usage.ru_maxrss);
    // The exit code depends on the first import alone.
    return store.searched ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0)
        return Run(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
