// An Outlook Express folder file of 100,000 messages opened in the real main window, offscreen:
// the window settled, the store chosen, its folder clicked in the folder tree, and the time
// until list 42000 shows every row (the messages read, a row of the list's columns each, the list file kept beside
// the mirror, the view reset), as the user waits for it.
//   bench_dbx_listing --write-data DIR    writes DIR/Outlook Express (Folders.dbx, Inbox.dbx)
//   bench_dbx_listing --window-once DIR   opens the folder once in the window and prints the time
#include "addrlist/ui/color_list.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "controls/ui/tree_list_ctrl.h"
#include "mail/oe_store.h"
#include "platform/engine_environment.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/ui/web_view_drawing.h"
#include "project/folder_tree_rows.h"
#include "tests/support/dbx_writer.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kMessages = 100000;
constexpr const char* kStore = "Outlook Express";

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

std::string MakeFolders()
{
    brl::test::DbxWriter w(true);
    std::vector<std::uint32_t> records;
    records.push_back(w.AddRecord(brl::test::DbxFolderRecord({.id = 1, .parent = 0, .name = "Local", .accountKey = "LocalStore"})));
    records.push_back(w.AddRecord(brl::test::DbxFolderRecord({.id = 2, .parent = 1, .name = "Inbox", .dbxFile = "Inbox.dbx", .order = 1})));
    w.SetTree(records);
    return w.Data();
}

int WriteData(const std::string& dir)
{
    const std::filesystem::path store = std::filesystem::path(dir) / kStore;
    std::filesystem::create_directories(store);
    std::ofstream(store / "Folders.dbx", std::ios::binary) << MakeFolders();
    std::ofstream(store / "Inbox.dbx", std::ios::binary) << MakeStore();
    return 0;
}

// A user looks at a new window for a moment before clicking a folder: what the window starts
// when it first shows (its web pages, the content pane's engine) has had its turns by then and
// is not timed as part of the click. Runs the event loop until no page loads, for at least a
// second, and until the content pane's renderer is up or five seconds passed.
void SettleWindow(CMain& window)
{
    QWidget* paneView = window.GetControl(brl::kContentBrowserId);
    const auto* pane = paneView ? paneView->findChild<QWebEngineView*>() : nullptr;
    const QList<QWebEnginePage*> pages = window.findChildren<QWebEnginePage*>();
    auto loading = [&] {
        for (QWebEnginePage* page : pages)
            if (page->isLoading())
                return true;
        return false;
    };
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool paneUp = !pane || pane->page()->renderProcessPid() != 0;
        if (waited >= std::chrono::seconds(5) || (waited >= std::chrono::seconds(1) && paneUp && !loading()))
            break;
    }
    QCoreApplication::processEvents();
}

int WindowOnce(const std::string& dir)
{
    const std::string home = dir + "/home";
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    brl::PresetWebEngineEnvironment();
    brl::DrawWebViewsInSoftware();
    int argc = 1;
    char name[] = "bench_dbx_listing";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    brl::SetMessageHandler([](const std::string&, const std::string&, unsigned) { return brl::IDOK; });

    auto window = std::make_unique<CMain>();
    if (!window->OnInitDialog())
        return 1;
    window->resize(1200, 860);
    window->show();
    SettleWindow(*window);
    brl::ResetOeStore();
    const std::string store = dir + "/" + kStore;
    window->State().m_settings.m_windowsMailDir = store;
    window->State().m_settings.m_brelFlag |= 0x2;
    window->Lists().BuildFolderTree(false);
    CTreeListCtrl* tree = window->Lists().FolderTree();
    int row = -1;
    for (int r = 0; tree && r < tree->GetItemCount(); ++r)
        if (tree->GetItemInt(r, brl::kTreeColId) == brl::kTreeStoreFolderId &&
            tree->GetItemTextString(r, brl::kTreeColPath) == store + "/" + "受信トレイ"_sj)
            row = r;
    CColorList* list = window->MailLists() ? window->MailLists()->MailList(brl::kMailExternalListId) : nullptr;
    if (row < 0 || !list) {
        std::fprintf(stderr, "the store folder is not in the folder tree\n");
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    window->Lists().OnFolderTreeSelect(row);
    QCoreApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("rows %d\nlist_ms %.1f\n", list->List().GetItemCount(),
                std::chrono::duration<double, std::milli>(t1 - t0).count());
    window.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0)
        return WriteData(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--window-once") == 0)
        return WindowOnce(argv[2]);
    // scripts/bench.sh runs every benchmark program with Google Benchmark's options; this one
    // is driven by bench/dbx_listing.sh, which runs right after.
    std::printf("bench_dbx_listing: measured beside a Python reader by bench/dbx_listing.sh\n");
    return 0;
}
