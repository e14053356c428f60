// Downloads of a directory's category tree, page by page, and the paced page fetcher the
// pickers use: a pause before every request, and a stop that ends both the pause and the
// transfer at once.
#pragma once

#include "platform/http_fetch.h"
#include "webdir/category_cache.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace brl {

// A page as it came: its bytes and the Content-Type of the answer.
struct FetchedPage {
    std::string bytes;
    std::string contentType;
};

class PacedPageFetcher {
public:
    PacedPageFetcher(HttpFetchOptions http, int intervalMs);
    // The page for status 200 after the pause; no bytes on any failure and once stopped.
    FetchedPage Fetch(const std::string& url);
    // Any thread.
    void Stop();
    bool Stopped() const { return m_stop.load(); }

private:
    HttpFetchOptions m_http;
    int m_intervalMs;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

enum class DownloadEnd { Complete, Failed, Cancelled };

struct CategoryDownloadHooks {
    std::function<FetchedPage(const std::string& url)> fetch;   // no bytes: the page failed
    std::function<bool()> running;                               // false once cancelled
    std::function<void(int percent)> progress;
};

struct CategoryDownloadResult {
    DownloadEnd end = DownloadEnd::Failed;
    CategoryTree tree;
    std::string failedUrl;
    // What the user is told of a page that read as nothing but stand-ins (it ended the
    // download as failed); empty otherwise.
    std::string unreadablePage;
};

// Source 0: the genre tree of the main directory (`base` + "/genre/"); 1: the second
// directory's top page (EUC-JP); 2: the restaurant guide's "cat_lst" page (UTF-8). Pages are
// read by ReadPageText; links are kept as paths of the source's own site. Any page that fails,
// or reads as nothing but stand-ins, ends the download as failed.
CategoryDownloadResult DownloadCategoryTree(int source, const std::string& base, const CategoryDownloadHooks& hooks);

} // namespace brl
