// The held-items list (1038) as the window fills it: every item file of the Resv folder read
// (ReadOutboxItems), one row each (InsertOutboxRow), and the item folders no item owns
// looked for, as LoadOutboxFolder does. bench/outbox_list.sh times this beside a Python reader
// of the same files.
//   bench_outbox_list --write-data DIR [count]   DIR/Brelvane/Mail/Resv with `count` held items
//   bench_outbox_list --run DIR                   one fill of the list, timed
#include "app/list_columns.h"
#include "app/mail_list_rows.h"
#include "app/outbox_items.h"
#include "core/file_helpers.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "store/data_folders.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// Items as the program writes them when a mail is held: the header file, and beside it the
// item folder with the body and, for every tenth item, an attachment.
int WriteData(const std::string& dir, int count)
{
    const std::filesystem::path resv = std::filesystem::path(dir) / "Brelvane" / "Mail" / "Resv";
    std::filesystem::create_directories(resv);
    for (int i = 0; i < count; ++i) {
        const std::string title = brl::Format("H%07d", i);
        const std::filesystem::path folder = resv / title;
        std::filesystem::create_directories(folder);
        std::string header = brl::Format("Date: %02d:%02d %02d/%02d/2024\r\nReply: 0\r\nServer: main\r\n", i % 24,
                                         i % 60, 1 + i % 12, 1 + i % 28);
        header += "MailFrom: staff@example.co.jp\r\nFrom: " + std::string("配信担当"_sj) + " <staff@example.co.jp>\r\n";
        header += brl::Format("To: member%d@example.jp\r\n", i);
        header += brl::Format("Subject: %s %d\r\n", "お知らせ"_sj, i);
        if (i % 10 == 0) {
            if (!WriteBytes(folder / "price.pdf", std::string(2048, 'x')))
                return 1;
            header += "Attf: Resv/" + title + "/price.pdf\r\nAttfr: price.pdf\r\n";
        }
        header += "TextFile: Resv/" + title + "/Mail.txt\r\n";
        const std::string body = brl::Format("%s\r\n%s %d\r\n", "いつもありがとうございます。"_sj, "会員番号"_sj, i);
        if (!WriteBytes(folder / "Mail.txt", body) || !WriteBytes(resv / (title + ".txt"), header))
            return 1;
    }
    return 0;
}

int Run(const std::string& dir)
{
    brl::DataFolderPaths paths;
    paths.SetSettingsFolder(dir);
    brl::MailRowContext context;
    context.m_paths = &paths;
    brl::MailRowEnv env;
    env.rowContext = &context;
    brl::ListColumnSets sets;
    brl::AddressListModel list;
    const brl::MailListColumns columns =
        brl::SetupMailListColumns(list, sets.Set(brl::kOutboxColumns), brl::kOutboxColumns);
    const std::string folder = paths.m_resvFolder;

    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<CMailItem> items =
        brl::ReadOutboxItems(folder, [](const std::string& path, CMailItem& item) { return brl::ReadMailItemFile(path, item); });
    list.Reserve(static_cast<int>(items.size()));
    std::set<std::string> titles;
    for (const CMailItem& item : items)
        if (brl::InsertOutboxRow(list, columns, item, brl::kMailHeldListId, true, env) >= 0)
            titles.insert(::GetFileTitleFromPath(item.m_filePath));
    brl::RemoveOrphanItemFolders(folder, titles, paths.m_mailRoot);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("rows %d\nseconds %.3f\nthreads %d\n", list.GetItemCount(), seconds, brl::OutboxReadThreads());
    return list.GetItemCount() == static_cast<int>(items.size()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--write-data") == 0)
        return WriteData(argv[2], argc >= 4 ? std::atoi(argv[3]) : 20000);
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0)
        return Run(argv[2]);
    // scripts/bench.sh runs every benchmark program with Google Benchmark's options; this one
    // is driven by bench/outbox_list.sh, which runs right after.
    std::printf("bench_outbox_list: measured beside a Python reader by bench/outbox_list.sh\n");
    return 0;
}
