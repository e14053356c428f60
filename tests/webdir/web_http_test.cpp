// Pages over HTTP against a local server: what counts as a page, the request classes and
// the fetcher that keeps its pages.
#include "platform/http_fetch.h"
#include "webdir/tolk_http_request.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/webdir/directory_stand_in.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace brl {
namespace {

class WebHttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFileAtomic(dir.File("page.html"), "<html><body>" + std::string("ページ"_sj) + "</body></html>"));
        ASSERT_TRUE(WriteFileAtomic(dir.File("utf8.html"),
                                    "<meta charset=UTF-8><body>" + Cp932ToUtf8("ページ"_sj) + "</body>"));
        ASSERT_TRUE(server.Start("web_directory_server.py", {dir.Path()}));
        base = "http://127.0.0.1:" + std::to_string(server.Port());
    }
    std::string Log() const
    {
        std::string log;
        ReadWholeFile(dir.File("requests.log"), log);
        return log;
    }

    test::ScratchDir dir;
    test::PeerProcess server;
    std::string base;
};

TEST_F(WebHttpTest, OnlyAWholeStatus200ResponseIsAPage)
{
    HttpFetchOptions options;
    options.timeoutMs = 1500;
    EXPECT_EQ(FetchHttpPage(base + "/page.html", options), "<html><body>" + std::string("ページ"_sj) + "</body></html>");
    EXPECT_EQ(FetchHttpPage(base + "/redirect", options), "");   // followed to a missing page
    struct Case {
        const char* path;
        int status;
    };
    const Case cases[] = {{"/status/404", 404}, {"/status/500", 500}, {"/to-file", 0}, {"/stall", -1}, {"/big", 200}};
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const HttpFetchResult r = HttpRequest(base + c.path, options);
        EXPECT_FALSE(r.transferred && r.status == 200) << c.path;
        EXPECT_EQ(FetchHttpPage(base + c.path, options), "") << c.path;
        // A fetch without its time-out would wait out the 30 s of the stalling page.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25)) << c.path;
        if (c.status > 0 && c.status != 200)
            EXPECT_EQ(r.status, c.status) << c.path;
    }
    EXPECT_NE(Log().find("/page.html\tBrelvane Mailer"), std::string::npos);
    EXPECT_EQ(FetchHttpPage("file:///etc/hostname", options), "");

    // A stop request ends a transfer that would otherwise wait for its time-out.
    std::atomic<bool> stop{false};
    options.timeoutMs = 60000;
    options.stop = &stop;
    auto pending = std::async(std::launch::async, [&] { return HttpRequest(base + "/stall", options); });
    stop = true;
    // The page stalls for 30 s and the time-out is a minute: ready well before is the stop's doing.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(25)), std::future_status::ready);
    EXPECT_FALSE(pending.get().transferred);
}

TEST_F(WebHttpTest, RequestObjectSynchronousAndAsynchronous)
{
    CTolkHttpRequest sync;
    sync.SetRequest("GET", base + "/page.html", false);
    sync.AddHeader("X-Test", "one");
    sync.Send();
    EXPECT_EQ(sync.GetState(), CTolkHttpRequest::kComplete);
    EXPECT_EQ(sync.GetStatusCode(), 200);
    EXPECT_EQ(sync.GetStatusText(), "OK");
    EXPECT_EQ(sync.GetHeader("x-served-by"), "fixture");
    EXPECT_EQ(sync.GetHeader("Missing"), "");
    EXPECT_NE(sync.GetBody().find("ページ"_sj), std::string::npos);
    EXPECT_NE(Log().find("/page.html\tCTolkHttpRequest\tone"), std::string::npos);

    // The callback sees the final state and may read the request: it runs outside the lock.
    CTolkHttpRequest async;
    std::promise<std::pair<int, int>> done;
    int user = 7;
    async.SetCallback(
        [&](CTolkHttpRequest& r, void* u) {
            done.set_value({r.GetState(), r.GetStatusCode() + *static_cast<int*>(u)});
            return 0;
        },
        &user);
    async.SetRequest("GET", base + "/status/404", true);
    async.Send();
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(result.get(), std::make_pair(int(CTolkHttpRequest::kComplete), 411));

    CTolkHttpRequest bad;
    bad.SetRequest("GET", "not a url", false);
    bad.Send();
    EXPECT_EQ(bad.GetState(), CTolkHttpRequest::kIdle);
    EXPECT_EQ(bad.GetStatusText(), "Couldn't crack URL 'not a url'");
    CTolkHttpRequest refused;
    refused.SetRequest("GET", "http://127.0.0.1:1/", false);
    refused.Send();
    EXPECT_EQ(refused.GetStatusText(),
              "CTolkHttpRequest: InternetConnect) failed, couldn't open URL 'http://127.0.0.1:1/'");

    EXPECT_EQ(NumberToText(255, 16), "ff");
    EXPECT_EQ(NumberToText(-42, 10), "-42");
    EXPECT_EQ(NumberToText(5, 2), "101");
}

TEST_F(WebHttpTest, CachedFetcherKeepsPagesByExactUrl)
{
    CachedPageFetcher fetcher;
    fetcher.OpenSession(1);
    EXPECT_EQ(fetcher.FetchCached(base + "/utf8.html"), "<meta charset=UTF-8><body>" + std::string("ページ"_sj) + "</body>");
    fetcher.FetchCached(base + "/utf8.html");
    fetcher.FetchCached(base + "/utf8.html?");
    EXPECT_EQ(fetcher.FetchCached(base + "/status/500"), "");
    const std::string log = Log();
    std::size_t count = 0;
    for (std::size_t p = log.find("/utf8.html\tMardolin"); p != std::string::npos; p = log.find("/utf8.html\tMardolin", p + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_NE(log.find("/utf8.html?\tMardolin"), std::string::npos);
}

// The fetcher reads its pages by the one rule of pages: a byte-order mark first, the program's
// text rule where nothing declares.
TEST_F(WebHttpTest, CachedFetcherReadsPagesThatDeclareNothingByTheirBytes)
{
    const std::string page = "<html><head></head><body>医療の一覧</body></html>"_sj;
    CachedPageFetcher fetcher;
    fetcher.OpenSession(1);
    for (const test::UndeclaredPage& c : test::UndeclaredPages(page)) {
        if (!c.unreadableAs.empty())
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(dir.File(c.name), c.bytes));
        ASSERT_TRUE(WriteFileAtomic(dir.File(c.name + ".content-type"), c.contentType));
        EXPECT_EQ(fetcher.FetchCached(base + "/" + c.name), page);
    }
}

} // namespace
} // namespace brl
