// The reader of stored mail as a user meets it in the real main window: the content pane walked
// over 200 stored mails (plain, HTML, a large one, S/MIME signed ones), each shown until the
// view has loaded its page, and the viewer opened on each kind of mail until its page is up.
// Counted in instructions under callgrind, the window's part and the reader's worker together
// (each part is a function of its own; the waits sleep, so what they count is the program's):
//   valgrind --tool=callgrind --toggle-collect='*WalkThePane*' --toggle-collect='*ContentPane::DisplayOnWorker*'
//       bench_content_pane_walk --benchmark_filter=Walk
//   (--toggle-collect='*OpenTheViewers*' and --benchmark_filter=Viewer for the viewer)
// The figure Google Benchmark prints is the wall time of one run, offscreen.
#include "addrlist/ui/color_list.h"
#include "app/main_state.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "controls/ui/tree_list_ctrl.h"
#include "project/folder_tree_rows.h"
#include "app/ui/main_window_preview.h"
#include "bench/window_bench_support.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "readmail/ui/viewer.h"
// The program's own web view where the engine lives in its module; the engine's view before.
#if __has_include("platform/ui/web_view.h")
#include "platform/ui/web_view.h"
using PageView = brl::WebView;
#else
#include <QWebEngineView>
using PageView = QWebEngineView;
#endif
#if __has_include("store/ui/content_pane.h")
#include "store/ui/content_pane.h"
#else
#include "app/ui/content_pane.h"
#endif

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 200;
const auto kPatience = std::chrono::seconds(600);

// Runs the event loop until `done` holds, checked whenever `signal` of `sender` comes: the
// waiting sleeps rather than polls, so that what is counted is the program's work alone.
template <typename Sender, typename Signal, typename Done>
bool AwaitSignal(Sender* sender, Signal signal, Done done)
{
    if (done())
        return true;
    QEventLoop loop;
    bool held = false;
    QObject::connect(sender, signal, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience), &loop, &QEventLoop::quit);
    loop.exec();
    return held;
}

// Whether the view shows a page of the disk (and, given one, that page).
bool ShowsFile(PageView* view, const std::string& page)
{
    const QUrl shown = view->url();
    return shown.isLocalFile() && (page.empty() || shown.toLocalFile() == QString::fromStdString(page));
}

// The store: mostly plain text, every tenth mail HTML, one of 6 MB, four signed.
std::vector<std::string> MakeStore(const std::string& folder)
{
    brl::CreateDirectories(folder);
    const std::string work = folder + "/.sign";
    brl::CreateDirectories(work);
    const std::string quiet = " >/dev/null 2>&1";
    std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + work + "/k.pem' -out '" + work +
                 "/c.pem' -subj /CN=bench -days 2" + quiet).c_str());
    std::string paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += "This line of the mail is an ordinary line of text, as a newsletter has many.\r\n";
    std::vector<std::string> mails;
    for (int n = 0; n < kMails; ++n) {
        const std::string path = folder + "/{" + std::to_string(n + 1) + "}.eml";
        const std::string head = "From: s" + std::to_string(n) + "@example.jp\r\nTo: r@example.jp\r\nSubject: Mail " +
                                 std::to_string(n) + "\r\nDate: 1 Jan 2024 10:00:00 +0900\r\nMIME-Version: 1.0\r\n";
        std::string bytes;
        if (n == 100) {
            bytes = head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
            while (bytes.size() < 6u << 20)
                bytes += paragraph;
        } else if (n % 50 == 7) {
            const std::string body = work + "/body.txt";
            brl::WriteFileAtomic(body, "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + paragraph);
            std::system(("openssl smime -sign -in '" + body + "' -signer '" + work + "/c.pem' -inkey '" + work +
                         "/k.pem' -from s@example.jp -to r@example.jp -subject 'Mail " + std::to_string(n) +
                         "' -out '" + path + "'" + quiet).c_str());
            mails.push_back(path);
            continue;
        } else if (n % 10 == 0) {
            bytes = head + "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><h1>Mail " + std::to_string(n) +
                    "</h1><table>";
            for (int r = 0; r < 40; ++r)
                bytes += "<tr><td><a href=\"https://example.jp/" + std::to_string(r) + "\">link " + std::to_string(r) +
                         "</a></td><td><p>" + paragraph + "</p></td></tr>";
            bytes += "</table></body></html>\r\n";
        } else {
            bytes = head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + paragraph;
        }
        brl::WriteFileAtomic(path, bytes);
        mails.push_back(path);
    }
    return mails;
}

std::unique_ptr<CMain> StartWindow(std::unique_ptr<CMain> window = std::make_unique<CMain>())
{
    if (!window->OnInitDialog())
        return nullptr;
    window->resize(1200, 860);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// The pane shows the mail as a click on its row has it shown (the signature of the call
// changed when the pane became a widget; the work is the same).
template <typename Pane>
void ShowInPane(Pane& pane, const std::string& mail)
{
    if constexpr (requires { pane.ShowMailFile(mail); })
        pane.ShowMailFile(mail);
    else
        pane.ShowMailFile(mail, 0);
}

__attribute__((noinline)) bool WalkThePane(CMain& window, const std::vector<std::string>& mails)
{
    brl::ContentPane* pane = window.Preview();
    auto* view = qobject_cast<PageView*>(window.WebView(brl::kContentBrowserId));
    if (!pane || !view)
        return false;
    for (const std::string& mail : mails) {
        const std::string before = pane->ShownPage();
        ShowInPane(*pane, mail);
        bool loaded = false;
        if (!AwaitSignal(view, &PageView::loadFinished, [&] {
                loaded = loaded || (pane->ShownPage() != before && ShowsFile(view, pane->ShownPage()));
                return loaded && !pane->Worker().Busy();
            }))
            return false;
    }
    return true;
}

// The store's folder chosen in the folder tree, as a click chooses it; its list, or null.
CColorList* ChooseStoreFolder(CMain& window, const std::string& folder)
{
    window.State().m_settings.m_brelFlag |= 0x2;
    window.Lists().BuildFolderTree(false);
    CTreeListCtrl* tree = window.Lists().FolderTree();
    for (int row = 0; row < tree->GetItemCount(); ++row)
        if (tree->GetItemInt(row, brl::kTreeColId) == brl::kTreeStoreFolderId &&
            tree->GetItemTextString(row, brl::kTreeColPath) == folder) {
            window.Lists().OnFolderTreeSelect(row);
            return window.MailLists()->MailList(brl::kExternalStoreListId);
        }
    return nullptr;
}

// The viewer opened on the rows of a plain, an HTML, the large and a signed mail, each until
// its page is up, and closed.
__attribute__((noinline)) bool OpenTheViewers(CMain& window, CColorList& list, const std::vector<std::string>& mails)
{
    brl::MainWindowCompose* compose = window.Compose();
    for (int n : {1, 10, 100, 7}) {
        int row = 0;
        while (row < list.List().GetItemCount() && compose->RowFile(brl::kExternalStoreListId, row) != mails[static_cast<std::size_t>(n)])
            ++row;
        list.SelectOnly(row);
        compose->OpenSelectedItem();
        if (compose->ViewerCount() != 1)
            return false;
        CViewer* viewer = compose->Viewer(0);
        auto* view = viewer->findChild<PageView*>();
        const QString subject = QStringLiteral("Mail %1").arg(n);
        if (!view || !AwaitSignal(view, &PageView::loadFinished,
                                  [&] { return viewer->windowTitle() == subject && ShowsFile(view, {}); }))
            return false;
        viewer->close();
        QCoreApplication::processEvents();
        if (compose->ViewerCount() != 0)
            return false;
    }
    return true;
}

void BM_ContentPaneWalk(benchmark::State& state)
{
    brl::bench::WindowApplicationAnsweringBoxes();
    brl::bench::WindowHome home;
    std::unique_ptr<CMain> window = StartWindow();
    if (!window) {
        state.SkipWithError("the window did not start");
        return;
    }
    window->Lists().SetViewMode(14, 0);
    const std::vector<std::string> mails = MakeStore(window->State().m_paths.m_dataFolder + "/Store");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!WalkThePane(*window, mails)) {
            state.SkipWithError("a page did not come");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ContentPaneWalk)->Name("Walk200")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ViewerOpen(benchmark::State& state)
{
    brl::bench::WindowApplicationAnsweringBoxes();
    brl::bench::WindowHome home;
    const std::string root = std::string(std::getenv("XDG_DATA_HOME")) + "/Store";
    const std::string inbox = root + "/Inbox";
    const std::vector<std::string> mails = MakeStore(inbox);
    std::unique_ptr<CMain> window = std::make_unique<CMain>();
    window->Lists().SetStoreFolder(root);
    window = StartWindow(std::move(window));
    if (!window) {
        state.SkipWithError("the window did not start");
        return;
    }
    CColorList* list = ChooseStoreFolder(*window, inbox);
    if (!list || list->List().GetItemCount() != kMails) {
        state.SkipWithError("the store's folder did not come");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!OpenTheViewers(*window, *list, mails)) {
            state.SkipWithError("a viewer's page did not come");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ViewerOpen)->Name("ViewerOpen4")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
