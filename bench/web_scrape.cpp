// Result pages of the web directory parsed into result rows: 1,000 pages of 20 entries (name,
// mail address from a "mailto:" link or plain text, home page, telephone, postal address;
// every fourth entry shares the home page of the one before), the rows appended to a list
// with the sets of mail addresses and home pages beside it.
//   bench_web_scrape                      Google Benchmark run (100 pages)
//   bench_web_scrape --write-data DIR     writes DIR/page0000.html ... page0999.html (CP932)
//   bench_web_scrape --run-once DIR       one run over DIR's pages
#include "addrlist/address_list_model.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "webdir/page_scrape.h"
#include "webdir/web_results.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Together with kEntries this makes the 20,000 entries that each page states as its total.
constexpr int kPages = 1000;
constexpr int kEntries = 20;

// Pages count from 0 and i runs on across them, so each entry has a number of its own: page 2
// holds entries 40 to 59. The text depends on `page` alone.
std::string Page(int page)
{
    std::string text = "<html><head><meta charset=\"Shift_JIS\"></head><body>\r\n<!-- listing -->\r\n";
    brl::AppendFormat(text, "<p>%s<span>%d</span>%s</p>\r\n", "検索結果"_sj, kPages * kEntries, "件"_sj);
    for (int e = 0; e < kEntries; ++e) {
        const int i = page * kEntries + e;
        // Entry 7 gets the site of entry 6. As a page starts at a multiple of 4, both are on the
        // same page, and 20 entries name 15 different sites.
        const int site = i % 4 == 3 ? i - 1 : i;
        brl::AppendFormat(text, "<h2><a href=\"/shop/%d\">%s%d</a></h2>\r\n", i, "株式会社ブレルベーン"_sj, i);
        brl::AppendFormat(text, "<table><tr><th>%s</th><td>%s%d</td></tr>", "住所"_sj, "東京都千代田区丸の内"_sj, i);
        // i % 10000 keeps the middle group at four digits, and the page number tells apart the
        // entries that share it: entry 12345 on page 617 gets 03-2345-0617.
        brl::AppendFormat(text, "<tr><th>TEL</th><td>03-%04d-%04d</td></tr></table>\r\n", i % 10000, page);
        if (i % 2)
            brl::AppendFormat(text, "<p><a href=\"mailto:info%06d@example.co.jp\">%s</a></p>\r\n", i, "メール"_sj);
        else
            brl::AppendFormat(text, "<p>info%06d@example.co.jp</p>\r\n", i);
        brl::AppendFormat(text, "<p><a href=\"http://www.site%06d.co.jp/\">http://www.site%06d.co.jp/</a></p>\r\n", site,
                          site);
    }
    // Page 0 is the first result page, so its link leads to pg=2. The last page has such a link
    // too; ParsePages takes its pages from a list and does not follow it.
    brl::AppendFormat(text, "<ul><li class=\"next\"><a href=\"/result/?kw=x&amp;pg=%d\">%s</a></li></ul>\r\n", page + 2,
                      "次へ"_sj);
    return text + "</body></html>\r\n";
}

// The names have to stay those ReadPages looks for, numbered from 0000 without a gap.
void WriteData(const std::string& dir, int pages)
{
    std::filesystem::create_directories(dir);
    for (int p = 0; p < pages; ++p)
        std::ofstream(dir + brl::Format("/page%04d.html", p), std::ios::binary) << Page(p);
}

// Answers the parser at once, without a user or a network: go on past the limit, and an empty text
// for a home page. What is left to measure is the parsing and the appending of rows.
class ListHost : public brl::IScrapeHost {
public:
    explicit ListHost(brl::AddressListModel& list) : m_list(list) {}
    brl::OverLimitAnswer AskOverLimit(int) override { return brl::OverLimitAnswer::Continue; }
    std::string FetchHomePage(const std::string&) override { return {}; }
    void AddEntry(const brl::WebEntry& entry) override
    {
        std::string mark, flags;
        m_list.AppendRow(brl::WebResultRowCells(entry, mark, flags), brl::WebResultIcon(entry.flags));
    }

private:
    // Not owned: the list has to outlive the host, as it does in ParsePages, where it is declared
    // first.
    brl::AddressListModel& m_list;
};

struct Counts {
    int pages = 0;
    int processed = 0;
    int rows = 0;
    int homePages = 0;
};

// List, index and state are made anew in each call but kept across its pages. A repeated run thus
// starts empty, while within a run later pages meet the addresses of earlier ones.
Counts ParsePages(const std::vector<std::string>& pages)
{
    brl::AddressListModel list;
    // The columns come before the first row; they need neither title nor width, as the list is not
    // shown.
    for (int c = 0; c < brl::kWebColCount; ++c)
        list.AddColumn({}, 0);
    brl::WebResultIndex index;
    ListHost host(list);
    brl::ScrapeState state;
    state.options = brl::kWebOptNoChecks;
    Counts counts;
    for (const std::string& text : pages) {
        // The parser works on a copy, which leaves `pages` unchanged for the next run. The copying
        // is part of the measured time.
        std::string page = text;
        state.pageUrl = "http://directory.example.jp/result/?kw=x";
        brl::ParseWebResultPage(page, state, index, host);
        ++counts.pages;
    }
    counts.processed = state.processedTotal;
    counts.rows = list.GetItemCount();
    // Counts the rows with a home page, not the different home pages.
    for (int r = 0; r < counts.rows; ++r)
        counts.homePages += list.GetItemText(r, brl::kWebColHomePage).empty() ? 0 : 1;
    return counts;
}

std::vector<std::string> ReadPages(const std::string& dir)
{
    std::vector<std::string> pages;
    // Reading stops at the first number without a file, so a gap hides the pages behind it and a
    // folder without page0000.html gives an empty list.
    for (int p = 0;; ++p) {
        std::ifstream in(dir + brl::Format("/page%04d.html", p), std::ios::binary);
        if (!in)
            break;
        std::ostringstream text;
        text << in.rdbuf();
        pages.push_back(text.str());
    }
    return pages;
}

void BM_ParseResultPages(benchmark::State& state)
{
    // Made before the timed loop, so that only the parsing is measured.
    std::vector<std::string> pages;
    for (int p = 0; p < 100; ++p)
        pages.push_back(Page(p));
    for (auto _ : state) {
        const Counts counts = ParsePages(pages);
        benchmark::DoNotOptimize(counts.rows);
    }
    // 100 pages of 20 entries, 2,000 items in each iteration.
    state.SetItemsProcessed(state.iterations() * 100 * kEntries);
}
BENCHMARK(BM_ParseResultPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        WriteData(argv[2], kPages);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--run-once") == 0) {
        // Read first and timed three times, the best counting, as the Python script beside it does.
        const std::vector<std::string> pages = ReadPages(argv[2]);
        // Holds the counts of the last run; the three runs parse the same pages.
        Counts counts;
        double s = 0;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            counts = ParsePages(pages);
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The first run sets the value, since the 0 it starts with would win each comparison.
            s = run == 0 ? t : std::min(s, t);
        }
        std::printf("pages %d\nentries %d\nrows %d\nhomepages %d\nseconds %.3f\n", counts.pages, counts.processed,
                    counts.rows, counts.homePages, s);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
