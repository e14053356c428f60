// A whole search on its worker against a local stand-in of the directory: pages in both
// layouts followed by their next links, keyword groups, and a cancel during the wait.
#include "webdir/web_search_run.h"

#include "core/charset.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        return cv.wait_for(lock, std::chrono::minutes(2), p);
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
    // A page whose `text` (CP932) is written in `charset`, which the page's head names, or
    // only the Content-Type of the answer when `inHeader`.
    void WritePage(const std::string& name, const std::string& charset, const std::string& text, bool inHeader = false)
    {
        const std::string path = dir.File(name);
        CreateDirectories(path.substr(0, path.rfind('/')));
        const std::string body = charset == "EUC-JP" ? ConvertSjisToEuc(text)
                               : charset == "UTF-8"  ? Cp932ToUtf8(text)
                                                     : text;
        const std::string type = "text/html; charset=" + charset;
        if (inHeader)
            ASSERT_TRUE(WriteFileAtomic(path + ".content-type", type));
        const std::string head = inHeader ? "" : "<head><meta http-equiv=\"Content-Type\" content=\"" + type + "\"></head>";
        ASSERT_TRUE(WriteFileAtomic(path, "<html>" + head + "<body>" + body + "</body></html>"));
    }
    // Runs `setup` against the fixture's server with no wait between pages, to its end.
    void RunToEnd(WebSearchSetup setup, Recorder& rec)
    {
        WebSearchRun run(std::make_shared<WebResultIndex>());
        setup.base = base;
        setup.intervalMs = 0;
        ASSERT_TRUE(run.Start(setup, &rec));
        ASSERT_TRUE(rec.WaitUntil([&] { return rec.finished; }));
        run.Wait();
    }
    // The titles of the rows a keyword search over `setup`'s conditions finds, checks off.
    std::vector<std::string> TitlesFound(WebSearchSetup setup)
    {
        Recorder rec;
        setup.keywordText = "x";
        setup.options = kWebOptNoChecks;
        RunToEnd(setup, rec);
        std::vector<std::string> titles;
        for (const WebEntry& e : rec.rows)
            titles.push_back(e.title);
        return titles;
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
    Recorder rec;
    WebSearchSetup setup;
    setup.keywordText = "歯科|内科"_sj;
    setup.options = kWebOptNoChecks;
    RunToEnd(setup, rec);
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
    // Without the cancel the wait is ten minutes; a loaded machine may take a while to end it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(rec.outcome.cancelled);
    EXPECT_EQ(rec.outcome.pagesTotal, 1);
    EXPECT_FALSE(run.Active());
}

TEST_F(WebSearchRunTest, ConditionsWithLinksGetTheirImagesAndCounts)
{
    Recorder rec;
    WebSearchSetup setup;
    setup.keywordText = "x";
    setup.conditions = {{"A", "/result/?kw=2&amp;pg=2", 5}, {"B", "/result/?kw=%93%e0%89%c8", 0}, {"C", "http://evil.test/", 1}};
    RunToEnd(setup, rec);
    EXPECT_EQ(rec.ends, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
    EXPECT_EQ(rec.rows.size(), 3u);
    EXPECT_EQ(Log().find("evil"), std::string::npos);
}

// Result pages in Shift_JIS, EUC-JP and UTF-8, in both layouts, named in the page or only in
// the answer's header, each give their row with its Japanese name.
TEST_F(WebSearchRunTest, ResultPagesInEveryCharsetAndLayoutGiveTheirRows)
{
    const std::string charsets[] = {"Shift_JIS", "EUC-JP", "UTF-8"};
    WebSearchSetup setup;
    std::vector<std::string> expected;
    for (const bool inHeader : {false, true}) {
        for (const std::string& cs : charsets) {
            const std::string where = inHeader ? "header-" : "meta-";
            const std::string a = "歯科A "_sj + where + cs;
            const std::string b = "内科B "_sj + where + cs;
            WritePage("enc/a-" + where + cs, cs,
                      "<p>検索結果<span>1</span>件</p>"_sj + Entry(a, "a-" + where + cs + "@example.jp") + "<li>次へ</li>"_sj,
                      inHeader);
            WritePage("enc/b-" + where + cs, cs,
                      "<div>検索した結果 1件</div><section>"_sj + Entry(b, "b-" + where + cs + "@example.jp") + "</section>",
                      inHeader);
            setup.conditions.push_back({"A " + where + cs, "/enc/a-" + where + cs, 1});
            setup.conditions.push_back({"B " + where + cs, "/enc/b-" + where + cs, 1});
            expected.push_back(a);
            expected.push_back(b);
        }
    }
    EXPECT_EQ(TitlesFound(setup), expected);
}

// A byte-order mark decides first; then a page reads in the charset it declares itself; the
// charset of the answer's Content-Type serves only the pages that declare none (a server often
// labels every answer "UTF-8"); a page that nothing declares is read by its bytes.
TEST_F(WebSearchRunTest, ThePagesOwnCharsetWinsAndTheAnswersServesPagesThatNameNone)
{
    const struct {
        const char* name;
        const char* written;   // the charset of the page's bytes
        const char* head;      // what the page's head says of it
        const char* answer;    // the charset of the answer's Content-Type, if any
    } cases[] = {
        {"sjis-labelled-utf8", "Shift_JIS", "<meta charset=\"Shift_JIS\">", "UTF-8"},
        {"euc-labelled-sjis", "EUC-JP",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">", "Shift_JIS"},
        // A script's own charset is not the page's.
        {"script-charset", "Shift_JIS",
         "<script charset=\"utf-8\" src=\"/a.js\"></script><META CHARSET=shift_jis>", "UTF-8"},
        {"answer-only-utf8", "UTF-8", "", "UTF-8"},
        {"answer-only-euc", "EUC-JP", "", "EUC-JP"},
        {"neither", "Shift_JIS", "", ""},
        {"marked-utf8-labelled-sjis", "UTF-8 with a mark", "", "Shift_JIS"},
        {"marked-utf8-head-sjis", "UTF-8 with a mark", "<meta charset=\"Shift_JIS\">", ""},
        {"utf8-naming-nothing", "UTF-8", "", ""},
        {"euc-naming-nothing", "EUC-JP", "", ""},
    };
    WebSearchSetup setup;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        const std::string written = c.written;
        const std::string title = "歯科医院 "_sj + std::string(c.name);
        const std::string text = "<p>検索結果<span>1</span>件</p>"_sj + Entry(title, std::string(c.name) + "@example.jp") +
                                 "<li>次へ</li>"_sj;
        const std::string page = "<html><head>" + std::string(c.head) + "</head><body>" + text + "</body></html>";
        const std::string bytes = written == "EUC-JP"            ? ConvertSjisToEuc(page)
                                : written == "UTF-8"             ? Cp932ToUtf8(page)
                                : written == "UTF-8 with a mark" ? "\xEF\xBB\xBF" + Cp932ToUtf8(page)
                                                                 : page;
        const std::string path = dir.File(std::string("own/") + c.name);
        CreateDirectories(dir.File("own"));
        ASSERT_TRUE(WriteFileAtomic(path, bytes));
        if (*c.answer) {
            ASSERT_TRUE(WriteFileAtomic(path + ".content-type", std::string("text/html; charset=") + c.answer));
        }
        setup.conditions.push_back({c.name, std::string("/own/") + c.name, 1});
        expected.push_back(title);
    }
    EXPECT_EQ(TitlesFound(setup), expected);
}

// A page no character of which reads in the encoding it is labelled with gives no row and is
// named, with that encoding, in the status line and in the outcome the end message shows.
TEST_F(WebSearchRunTest, APageReadAsNothingButStandInsIsNamed)
{
    WritePage("wrong/sjis-labelled-utf8", "Shift_JIS",
              "<p>検索結果<span>1</span>件</p>"_sj + Entry("歯科"_sj, "a@example.jp") + "<li>次へ</li>"_sj, true);
    ASSERT_TRUE(WriteFileAtomic(dir.File("wrong/sjis-labelled-utf8.content-type"), "text/html; charset=UTF-8"));
    WebSearchSetup setup;
    setup.keywordText = "x";
    setup.options = kWebOptNoChecks;
    setup.conditions.push_back({"wrong", "/wrong/sjis-labelled-utf8", 1});
    Recorder rec;
    RunToEnd(setup, rec);
    const std::string named = UnreadablePageText(base + "/wrong/sjis-labelled-utf8", "UTF-8");
    EXPECT_TRUE(rec.rows.empty());
    EXPECT_EQ(rec.outcome.unreadablePage, named);
    EXPECT_NE(std::find(rec.statuses.begin(), rec.statuses.end(), named), rec.statuses.end());
    EXPECT_EQ(named, "ページの文字をUTF-8として読めず、項目を取り出せませんでした: "_sj + base + "/wrong/sjis-labelled-utf8");
}

// Pages whose next links lead round in a circle are each fetched once; the condition ends.
TEST_F(WebSearchRunTest, NextLinksThatLoopEndTheCondition)
{
    const std::string count = "<p>検索結果<span>4</span>件</p>"_sj;
    const std::string next = "<li class=\"next\"><a href=\"/loop/%d\">次へ</a></li>"_sj;
    Write("loop/1", count + Entry("一", "one@example.jp") + Format(next.c_str(), 2));
    Write("loop/2", count + Entry("二", "two@example.jp") + Format(next.c_str(), 1));
    auto index = std::make_shared<WebResultIndex>();
    WebSearchRun run(index);
    Recorder rec;
    WebSearchSetup setup;
    setup.base = base;
    setup.keywordText = "x";
    setup.intervalMs = 0;
    setup.options = kWebOptNoChecks;
    setup.conditions = {{"L", "/loop/1", 4}};
    ASSERT_TRUE(run.Start(setup, &rec));
    const bool finished = rec.WaitUntil([&] { return rec.finished; });
    run.Cancel();
    run.Wait();
    ASSERT_TRUE(finished);
    EXPECT_EQ(rec.outcome.pagesTotal, 2);
    EXPECT_EQ(rec.rows.size(), 2u);
}

// A site whose every page links to a further one: the walk ends when the page's stated
// total is reached or when a page brings no entry that was not seen before, and says so.
TEST_F(WebSearchRunTest, APageWalkEndsAtTheStatedTotalOrAtAPageWithNothingNew)
{
    const std::string nextA = "<li class=\"next\"><a href=\"/%s?pg={pg+1}\">次へ</a></li>"_sj;
    const std::string countA = "<p>検索結果<span>%d</span>件</p>"_sj;
    const std::string fresh = Entry("項目{pg}a"_sj, "a{pg}@example.jp") + Entry("項目{pg}b"_sj, "b{pg}@example.jp");
    const std::string same = Entry("同じ"_sj, "same@example.jp");
    const std::string total = "ページに記載の件数に達したため、次のページは読みませんでした"_sj;
    const std::string nothingNew = "新しい項目のないページのため、次のページは読みませんでした"_sj;
    struct Case {
        std::string file, page, said;
        int pages, rows;
    };
    const Case cases[] = {
        // 5 stated, 2 new entries a page: the third page reaches the total.
        {"fresh", Format(countA.c_str(), 5) + fresh + Format(nextA.c_str(), "fresh"), total, 3, 6},
        // The same entry on every page: the second page brings nothing new.
        {"same", Format(countA.c_str(), 100) + same + Format(nextA.c_str(), "same"), nothingNew, 2, 1},
        // A page without entries ends its walk at once.
        {"empty", Format(countA.c_str(), 100) + Format(nextA.c_str(), "empty"), nothingNew, 1, 0},
        // Layout B, whose next link is its own page number plus one.
        {"result/b", std::string("<div>検索した結果 100件</div><section>"_sj) + same +
                      "</section><li class=\"current\">{pg}</li><a href=\"/result/b?pg=1\">",
         nothingNew, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, c.page);
        Recorder rec;
        WebSearchSetup setup;
        setup.keywordText = "x";
        setup.options = kWebOptNoChecks;
        setup.conditions = {{c.file, "/" + c.file + "?pg=1", 0}};
        RunToEnd(setup, rec);
        EXPECT_EQ(rec.outcome.pagesTotal, c.pages);
        EXPECT_EQ(static_cast<int>(rec.rows.size()), c.rows);
        EXPECT_NE(std::find(rec.statuses.begin(), rec.statuses.end(), c.said), rec.statuses.end());
    }
}

} // namespace
} // namespace brl
