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

class PacedPageFetcher {
public:
    PacedPageFetcher(HttpFetchOptions http, int intervalMs);
    // The page for status 200 after the pause; empty on any failure and once stopped.
    std::string Fetch(const std::string& url);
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
    std::function<std::string(const std::string& url)> fetch;   // empty text: the page failed
    std::function<bool()> running;                               // false once cancelled
    std::function<void(int percent)> progress;
};

struct CategoryDownloadResult {
    DownloadEnd end = DownloadEnd::Failed;
    CategoryTree tree;
    std::string failedUrl;
};

// Source 0: the genre tree of the main directory (`base` + "/genre/"); 1: the second
// directory's top page (EUC-JP); 2: the restaurant guide's "cat_lst" page (UTF-8). Links are
// kept as paths of the source's own site. Any page that fails ends the download as failed.
CategoryDownloadResult DownloadCategoryTree(int source, const std::string& base, const CategoryDownloadHooks& hooks);

} // namespace brl
