// A whole search on its worker against a local stand-in of the directory: pages in both
// layouts followed by their next links, keyword groups, and a cancel during the wait.
#include "webdir/web_search_run.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brl {
namespace {

class Recorder : public IWebSearchObserver {
public:
    void OnStatus(const std::string& text) override { Lock(), statuses.push_back(text); }
    void OnRow(const WebEntry& entry) override
    {
        {
            std::lock_guard lock(m);
            rows.push_back(entry);
        }
        cv.notify_all();
    }
    void OnProgress(int) override {}
    void OnConditionStats(const WebConditionStats& s) override { Lock(), lastStats = s; }
    void OnConditionEnd(int row, bool reached) override { Lock(), ends.emplace_back(row, reached); }
    OverLimitAnswer AskOverLimit(int) override { return OverLimitAnswer::Continue; }
    void OnFinished(const WebSearchOutcome& o) override
    {
        {
            std::lock_guard lock(m);
            outcome = o;
            finished = true;
        }
        cv.notify_all();
    }
    template <typename Pred>
    bool WaitUntil(Pred p)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), p);
    }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m); }

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> statuses;
    std::vector<WebEntry> rows;
    std::vector<std::pair<int, bool>> ends;
    WebConditionStats lastStats;
    WebSearchOutcome outcome;
    bool finished = false;
};

std::string Entry(const std::string& title, const std::string& mail)
{
    return "<h2><a href=\"/shop/1\">" + title + "</a></h2><p>" + mail + "</p>\r\n";
}

class WebSearchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string countA = "<p>検索結果<span>3</span>件</p>"_sj;
        const std::string nextA = "<li class=\"next\"><a href=\"/result/?kw=2&amp;pg=2\">次へ</a></li>"_sj;
        const std::string lastA = "<li>次へ</li>"_sj;
        Write("result/?kw=歯科"_sj, countA + Entry("一", "one@example.jp") + Entry("二", "two@example.jp") + nextA);
        Write("result/?kw=2&pg=2", countA + Entry("三", "three@example.jp") + Entry("一again", "one@example.jp") + lastA);
        // Layout B, whose next link points at itself: the condition ends after it.
        Write("result/?kw=内科"_sj, std::string("<div>検索した結果 1件</div>"_sj) + "<section>" + Entry("四", "four@example.jp")
                                     + "</section><li class=\"current\">1</li><a href=\"/result/?kw=%93%e0%89%c8\">");
        ASSERT_TRUE(server.Start("web_directory_server.py", {dir.Path()}));
        base = "http://127.0.0.1:" + std::to_string(server.Port());
    }
    void Write(const std::string& name, const std::string& body)
    {
        const std::string path = dir.File(name);
        CreateDirectories(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(WriteFileAtomic(path, "<html><body>" + body + "</body></html>"));
    }
    std::string Log()
    {
        std::string log;
        ReadWholeFile(dir.File("requests.log"), log);
        return log;
    }

    test::ScratchDir dir;
    test::PeerProcess server;
    std::string base;
};

TEST_F(WebSearchRunTest, KeywordGroupsRunOneAfterTheOtherThroughTheirPages)
{
    auto index = std::make_shared<WebResultIndex>();
    WebSearchRun run(index);
    Recorder rec;
    WebSearchSetup setup;
    setup.base = base;
    setup.keywordText = "歯科|内科"_sj;
    setup.intervalMs = 0;
    setup.options = kWebOptNoChecks;
    ASSERT_TRUE(run.Start(setup, &rec));
    ASSERT_TRUE(rec.WaitUntil([&] { return rec.finished; }));
    run.Wait();
    std::vector<std::string> mails;
    for (const WebEntry& e : rec.rows)
        mails.push_back(e.mail);
    EXPECT_EQ(mails, (std::vector<std::string>{"one@example.jp", "two@example.jp", "three@example.jp", "four@example.jp"}));
    EXPECT_EQ(rec.rows[2].pageUrl, base + "/result/?kw=2&pg=2");
    EXPECT_FALSE(rec.outcome.cancelled);
    EXPECT_EQ(rec.outcome.pagesTotal, 3);
    EXPECT_EQ(rec.outcome.processedTotal, 5);
    EXPECT_EQ(rec.outcome.addedTotal, 4);
    ASSERT_FALSE(rec.statuses.empty());
    EXPECT_EQ(rec.statuses[0], base + "/result/?kw=" + "歯科"_sj);   // escapes decoded for the user
    EXPECT_EQ(Log().find("pg=2&pg"), std::string::npos);
}

TEST_F(WebSearchRunTest, CancelEndsTheWaitBetweenPages)
{
    auto index = std::make_shared<WebResultIndex>();
    WebSearchRun run(index);
    Recorder rec;
    WebSearchSetup setup;
    setup.base = base;
    setup.keywordText = "歯科"_sj;
    setup.intervalMs = 600000;
    ASSERT_TRUE(run.Start(setup, &rec));
    ASSERT_TRUE(rec.WaitUntil([&] { return rec.rows.size() == 2; }));
    EXPECT_FALSE(run.Start(setup, &rec));   // one search at a time
    const auto start = std::chrono::steady_clock::now();
    run.Cancel();
    run.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(rec.outcome.cancelled);
    EXPECT_EQ(rec.outcome.pagesTotal, 1);
    EXPECT_FALSE(run.Active());
}

TEST_F(WebSearchRunTest, ConditionsWithLinksGetTheirImagesAndCounts)
{
    auto index = std::make_shared<WebResultIndex>();
    WebSearchRun run(index);
    Recorder rec;
    WebSearchSetup setup;
    setup.base = base;
    setup.keywordText = "x";
    setup.intervalMs = 0;
    setup.conditions = {{"A", "/result/?kw=2&amp;pg=2", 5}, {"B", "/result/?kw=%93%e0%89%c8", 0}, {"C", "http://evil.test/", 1}};
    ASSERT_TRUE(run.Start(setup, &rec));
    ASSERT_TRUE(rec.WaitUntil([&] { return rec.finished; }));
    run.Wait();
    EXPECT_EQ(rec.ends, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
    EXPECT_EQ(rec.rows.size(), 3u);
    EXPECT_EQ(Log().find("evil"), std::string::npos);
}

} // namespace
} // namespace brl
