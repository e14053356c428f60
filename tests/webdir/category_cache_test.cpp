// Category lines and cache files, and the downloads of the three category trees from a
// local stand-in of the sites.
#include "webdir/category_download.h"
#include "webdir/list_pages.h"
#include "webdir/page_scrape.h"

#include "core/charset.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"
#include "tests/webdir/directory_stand_in.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks one category line in both directions. A line is level, name with an optional count,
// second path, first path and number, split at ':', while `CatDetInf` lists the count and number
// before the texts. So "02 歯科(120件):/second/path:/first/path:7" becomes {2, 120, 7, 0, "歯科",
// "/second/path", "/first/path"}.
TEST(CategoryLine, ReadsFieldsAndSurvivesBrokenLines)
{
    struct Case {
        std::string line;
        bool ok;
        CatDetInf want;
    };
    // Absent fields read as 0 or empty, and the count may lack its 件. Refused are a level of 5, a
    // level of 1 (top categories are not records), an empty name and a line without a level.
    const Case cases[] = {
        {"02 歯科(120件):/second/path:/first/path:7"_sj, true, {2, 120, 7, 0, "歯科"_sj, "/second/path", "/first/path"}},
        {"03 矯正(35):::-1"_sj, true, {3, 35, -1, 0, "矯正"_sj, "", ""}},
        // A parenthesis without a number belongs to the name; letters end a number.
        {"02 歯科(小児)(12x件):a:b:7z"_sj, true, {2, 12, 7, 0, "歯科(小児)"_sj, "a", "b"}},
        {"02 内科"_sj, true, {2, 0, 0, 0, "内科"_sj, "", ""}},
        {"05 不明:a:b:1"_sj, false, {}},
        {"01 トップ:a:b"_sj, false, {}},
        {"02 :a:b:1", false, {}},
        {"xx", false, {}},
    };
    // A refused line is only checked for the refusal; what it leaves in `got` is not pinned down.
    for (const Case& c : cases) {
        CatDetInf got;
        EXPECT_EQ(ParseCategoryLine(c.line, got), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.line;
        }
    }
    // Writing and reading must be inverse for a full record, since the cache is saved and loaded
    // through this pair.
    const CatDetInf r{2, 120, 7, 0, "歯科"_sj, "/s", "/f"};
    EXPECT_EQ(FormatCategoryLine(r), "02 歯科(120件):/s:/f:7"_sj);
    CatDetInf back;
    ASSERT_TRUE(ParseCategoryLine(FormatCategoryLine(r), back));
    EXPECT_EQ(back, r);
    // A count of zero is still shown here, as (0件), not dropped.
    EXPECT_EQ(CategoryDisplayName(CatDetInf{2, 0, 0, 0, "眼科"_sj, "", ""}, true), "眼科(0件)"_sj);
    EXPECT_EQ(StripCountSuffix("歯科(120件)"_sj), "歯科"_sj);
    // Only parentheses that hold a count are cut; others are part of the name.
    EXPECT_EQ(StripCountSuffix("歯科(小児)"_sj), "歯科(小児)"_sj);
}

// Reads a cache text with damaged lines mixed in, saves what was kept, and loads it again. Damaged
// lines are dropped one by one and do not make the whole cache fail.
TEST(CategoryCache, RoundTripsAndSkipsWhatItCannotRead)
{
    test::TempHome home;
    const std::string folder = home.DataHome();
    // The folder exists before the load, so the failure below comes from the absent file alone.
    CreateDirectories(folder);
    CategoryTree missing;
    EXPECT_FALSE(LoadCategoryCache(folder, 0, missing));

    // Line ends are mixed on purpose: the last two lines end in LF alone, the others in CRLF.
    // Apart from the orphans, the line with a name of 1100 bytes and the one of level 09 must also
    // go.
    const std::string text = std::string("00 2026/12/13 10:11:12\r\n")
                             + "02 孤児:a:b:1\r\n"_sj                       // before any top category
                             + "01 医療:/genre/med/:\r\n"_sj
                             + "03 孤児3:a:b:1\r\n"_sj                      // level 3 before level 2
                             + "02 歯科(120件):/s:/f:7\r\n"_sj
                             + "03 矯正(35件)::/o:9\r\n"_sj
                             + "02 " + std::string(1100, 'x') + ":a:b:1\r\n"
                             + "09 謎:a:b:1\n"_sj
                             + "01 飲食:/genre/food/:\n"_sj;
    CategoryTree tree;
    ASSERT_TRUE(ParseCategoryCache(text, tree));
    EXPECT_EQ(tree.time, "2026/12/13 10:11:12");
    ASSERT_EQ(tree.tops.size(), 2u);
    // Of the six lines below the top level only 歯科 and the 矯正 under it are left.
    ASSERT_EQ(tree.tops[0].records.size(), 2u);
    EXPECT_EQ(tree.tops[0].records[1].name, "矯正"_sj);
    EXPECT_EQ(tree.tops[1].name, "飲食"_sj);

    // Number 2 selects tabecat.txt.
    ASSERT_TRUE(SaveCategoryCache(folder, 2, tree));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(folder + "/tabecat.txt", saved));
    // The time comes first, then each top category followed by its own records. The dropped lines
    // are gone and each line now ends in CRLF.
    EXPECT_EQ(saved, "00 2026/12/13 10:11:12\r\n01 医療:/genre/med/:\r\n02 歯科(120件):/s:/f:7\r\n03 矯正(35件)::/o:9\r\n"
                     "01 飲食:/genre/food/:\r\n"_sj);
    CategoryTree again;
    ASSERT_TRUE(LoadCategoryCache(folder, 2, again));
    // Comparing the formatted text covers the whole tree at once: loading and formatting must give
    // back the saved bytes.
    EXPECT_EQ(FormatCategoryCache(again), saved);
    CatDetInf found;
    EXPECT_TRUE(FindCategoryByName(again, "矯正"_sj, found));
    EXPECT_EQ(found.firstPath, "/o");
    // 医療 is in the tree, but as a top category; the search looks at records only.
    EXPECT_FALSE(FindCategoryByName(again, "医療"_sj, found));
}

// Covers the helpers that turn list pages into records: links to paths, EUC-JP text to Shift_JIS,
// and an item's name with its count.
TEST(ListPages, LinksBecomePathsOfTheSiteAndEucRunsConvert)
{
    const std::string base = "https://dir.example";
    // Each pair is a link and the path expected of it, empty when refused. The host compares
    // without regard to case, the scheme must match, and a link starting with "//" needs only the
    // host. A ':' in a path would also split a category line in the wrong place.
    const std::pair<std::string, std::string> links[] = {
        {"/genre/a/", "/genre/a/"},          {"https://dir.example/x?y=1", "/x?y=1"},
        {"https://DIR.example", "/"},        {"http://dir.example/x", ""},
        {"https://other.example/x", ""},     {"//dir.example/z", "/z"},
        {"//other.example/z", ""},           {"/a:b", ""},
        {"javascript:go()", ""},             {"/a b", ""},
    };
    // A base with a path of its own: paths are kept below it.
    EXPECT_EQ(SitePathOfLink("https://dir.example/g/", "https://dir.example/g/med/"), "/med/");
    // The base means the same with or without its final '/'.
    EXPECT_EQ(SitePathOfLink("https://dir.example/g", "/g/med/"), "/med/");
    // "/gx/" merely starts with the same letters as "/g"; it is not below it, so nothing is cut
    // off.
    EXPECT_EQ(SitePathOfLink("https://dir.example/g", "/gx/"), "/gx/");
    for (const auto& [link, want] : links)
        EXPECT_EQ(SitePathOfLink(base, link), want) << link;

    const std::string euc = ConvertSjisToEuc("歯科"_sj);
    // The lone A4 is a lead byte whose partner would have to be a high byte. The '<' after it is
    // not one, so only A4 goes and the closing tag stays whole.
    const std::string page = "<meta charset=EUC-JP><body><a title=\"" + euc + "\">" + euc + "</a>\xA4</body>";
    // A run inside a tag stays; a broken run is left out.
    EXPECT_EQ(ConvertEucBodyToSjis(page), "<meta charset=EUC-JP><body><a title=\"" + euc + "\">" + "歯科"_sj + "</a></body>");
    std::string name;
    int count = 0;
    // The comma groups digits and does not end the number: "1,234" gives 1234.
    ASSERT_TRUE(ParseListItemNameCount("<a href=\"/x\">千代田区</a>(1,234)"_sj, name, count));
    EXPECT_EQ(name, "千代田区"_sj);
    EXPECT_EQ(count, 1234);
    EXPECT_FALSE(ParseListItemNameCount("千代田区(多数)"_sj, name, count));
}

// Runs the real downloader and fetcher against a local server. A test first writes its pages into
// `site`, then calls `Download`, then looks at the result, the request log or `progress`.
class CategoryDownloadTest : public ::testing::Test {
protected:
    // `site.base` is set by starting the server, so pages and downloads that use it must come
    // after this.
    void SetUp() override { ASSERT_TRUE(site.Start()); }
    // The hooks refer to locals of this method, which is sound because the download ends before it
    // returns. Without `running` the hook stays unset, and the download runs to its end.
    CategoryDownloadResult Download(int source, const std::string& base, std::function<bool()> running = {})
    {
        PacedPageFetcher fetcher({}, 0);
        CategoryDownloadHooks hooks;
        hooks.fetch = [&](const std::string& url) { return fetcher.Fetch(url); };
        hooks.running = std::move(running);
        // The values of successive downloads in one test add up here; nothing clears them between
        // calls.
        hooks.progress = [this](int p) { progress.push_back(p); };
        return DownloadCategoryTree(source, base, hooks);
    }
    // Writes the three linked pages of source 0: the tops, the second level of 医療, and the third
    // level of 歯科.
    void WriteGenreTree()
    {
        const std::string marker = "<h2>ジャンルを選択してください。</h2>"_sj;
        // Only the first list after the marker counts, so 一覧外 in the second must never be
        // followed.
        site.Page("genre/index.html", "<html><body>" + marker
                                          + "<ul><li><a href=\"/genre/med/\">医療</a></li>"
                                            "<li><a href=\"https://other.example/x/\">外部</a></li></ul>"
                                            "<ul><li><a href=\"/genre/no/\">一覧外</a></li></ul></body></html>"_sj);
        // The first item has everything: its own link becomes the first path, the 詳細 link the
        // second path, and the checkbox value the number. The second item lacks count, 詳細 link and
        // value.
        site.Page("genre/med/index.html",
                  "<body>" + marker + "<ul><li><a href=\"" + site.base
                      + "/area/dental/\">歯科</a>(120)<a href=\"/genre/med/dental/\">詳細</a>"
                        "<input name=\"c\" type=\"checkbox\" value=\"7\"></li>"
                        "<li><a href=\"/area/eye/\">眼科</a><input name=\"c\" type=\"checkbox\"></li></ul>"_sj);
        site.Page("genre/med/dental/index.html",
                  "<body>" + marker + "<ul><li><a href=\"/area/ortho/\">矯正歯科</a> (35) "
                                      "<input name=\"c\" type=\"checkbox\" value=\"9\"></li></ul>"_sj);
    }

    test::DirectoryStandIn site;
    std::vector<int> progress;
};

TEST_F(CategoryDownloadTest, MainDirectoryGenreTreeWithItsThreeLevels)
{
    WriteGenreTree();
    const CategoryDownloadResult r = Download(0, site.base);
    ASSERT_EQ(r.end, DownloadEnd::Complete) << r.failedUrl;
    ASSERT_EQ(r.tree.tops.size(), 2u);
    EXPECT_EQ(r.tree.tops[0].name, "医療"_sj);
    EXPECT_EQ(r.tree.tops[0].firstLink, "/genre/med/");
    EXPECT_EQ(r.tree.tops[1].firstLink, "");   // another host is dropped
    // A third-level record follows its parent directly, before the next second-level one. A
    // checkbox without a value gives -1, and an item without a count gives 0.
    const std::vector<CatDetInf> want = {
        {2, 120, 7, 0, "歯科"_sj, "/genre/med/dental/", "/area/dental/"},
        {3, 35, 9, 0, "矯正歯科"_sj, "", "/area/ortho/"},
        {2, 0, -1, 0, "眼科"_sj, "", "/area/eye/"},
    };
    EXPECT_EQ(r.tree.tops[0].records, want);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_FALSE(r.tree.time.empty());
    // The request log shows that the link outside the list was not even tried.
    EXPECT_EQ(site.Log().find("/genre/no/"), std::string::npos);
}

// A tree is handed over whole or not at all, so a partial one cannot pass for a complete list.
TEST_F(CategoryDownloadTest, AnyFailedPageOrCancelEndsWithoutATree)
{
    WriteGenreTree();
    // The deepest page goes missing, so the failure comes after tops and second-level records were
    // already read.
    RemoveFile(site.dir.File("genre/med/dental/index.html"));
    CategoryDownloadResult r = Download(0, site.base);
    EXPECT_EQ(r.end, DownloadEnd::Failed);
    EXPECT_EQ(r.failedUrl, site.base + "/genre/med/dental/");
    EXPECT_TRUE(r.tree.tops.empty());

    // `pages` counts calls of the hook: it agrees three times and refuses from the fourth on. The
    // page removed above is still missing, yet the end must be Cancelled, not Failed.
    int pages = 0;
    r = Download(0, site.base, [&] { return ++pages < 4; });
    EXPECT_EQ(r.end, DownloadEnd::Cancelled);
    EXPECT_TRUE(r.tree.tops.empty());

    // A page that arrives but lacks the marker is a failure, not an empty tree.
    site.Page("genre/index.html", "<body>no marker here</body>");
    EXPECT_EQ(Download(0, site.base).end, DownloadEnd::Failed);
}

// Downloads source 1 from EUC-JP pages, then source 2 from UTF-8 pages. The names of both must
// arrive in Shift_JIS.
TEST_F(CategoryDownloadTest, SecondDirectoryInEucJpAndGuideInUtf8)
{
    // Only the body is converted; the head is ASCII and reads the same in both encodings.
    auto euc = [](const std::string& sjis) {
        return "<html><head><meta content=\"text/html; charset=euc-jp\"></head>\n<body>" + ConvertSjisToEuc(sjis)
               + "</body></html>";
    };
    site.Page("g/index.html", euc("<!--genre_sentaku--><table><tr><td><a href=\"/g/med/\">医療</a></td></tr>\n"
                                  "<tr><td><a href=\"/g/food/\">飲食</a></td></tr></table>"_sj));
    // 歯科 is listed twice with the same link and must give one record.
    site.Page("g/med/index.html", euc("<!--jenre_focus--><table><tr><td><table>"
                                      "<tr><td><a href=\"/g/med/d/\">歯科</a>(1,200)</td></tr>"
                                      "<tr><td><a href=\"/g/med/d/\">歯科</a>(1,200)</td></tr></table></td></tr></table>"_sj));
    // 「ｋﾆ種を絞り込む」 holds the bytes of 「業種を絞り込む」 from the second byte of ｋ (82 8B) on.
    site.Page("g/med/d/index.html", euc("<!--jenre_sentaku--><a href=\"/g/med/d/o/\">矯正</a>(12)"
                                        "<a href=\"/g/med/d/k/\">ｋﾆ種を絞り込む</a>(3)"
                                        "業種を絞り込む<a href=\"/g/x/\">外</a>(1)"_sj));
    // A marker with an empty table is a valid page: 飲食 stays a top and the download completes.
    site.Page("g/food/index.html", euc("<!--jenre_focus--><table><table></table></table>"));
    CategoryDownloadResult r = Download(1, site.base + "/g");
    ASSERT_EQ(r.end, DownloadEnd::Complete) << r.failedUrl;
    ASSERT_EQ(r.tree.tops.size(), 2u);
    EXPECT_EQ(r.tree.tops[0].secondLink, "/med/");
    // The paths have lost the "/g" of the base. 外 is absent because the real 業種を絞り込む before it
    // ends the list, while the lookalike name is kept as a category.
    const std::vector<CatDetInf> second = {
        {2, 1200, 0, 0, "歯科"_sj, "/med/d/", ""},
        {3, 12, 0, 0, "矯正"_sj, "/med/d/o/", ""},
        {3, 3, 0, 0, "ｋﾆ種を絞り込む"_sj, "/med/d/k/", ""},
    };
    EXPECT_EQ(r.tree.tops[0].records, second);

    // One page holds both levels: a cat1 item opens a top and the cat2 items after it belong to
    // that top.
    site.Page("t/cat_lst/index.html",
              "<html><head><meta charset=\"UTF-8\"></head><body><!-- head --><h2>全国のお店、レストランを料理ジャンルから探す</h2>"
              "<!-- main 1 --><li class=\"cat1\"><a href=\"/t/wa/\">和食</a></li>"
              "<li class=\"cat2\"><a href=\"/t/wa/sushi/\">寿司</a></li>"
              "<!-- main 2 --><li class=\"cat1\"><a href=\"/t/yo/\">洋食</a></li></body></html>");
    // The count of a cat2 item is not on the list page but on the item's own page: "2,345" becomes
    // 2345.
    site.Page("t/wa/sushi/index.html", "<meta charset=utf-8><body><p class=\"page-count\"><span class=\"num\">2,345</span>件</p>");
    r = Download(2, site.base + "/t");
    ASSERT_EQ(r.end, DownloadEnd::Complete) << r.failedUrl;
    ASSERT_EQ(r.tree.tops.size(), 2u);
    EXPECT_EQ(r.tree.tops[1].name, "洋食"_sj);
    const std::vector<CatDetInf> sushi = {{2, 2345, 0, 0, "寿司"_sj, "", "/wa/sushi/"}};
    EXPECT_EQ(r.tree.tops[0].records, sushi);
}

// Each tree's pages are read by the one rule of pages: a byte-order mark first, the program's
// text rule where nothing declares; a page that reads as nothing but stand-ins ends the
// download, named with its URL.
TEST_F(CategoryDownloadTest, EveryTreeReadsPagesThatDeclareNothingByTheirBytes)
{
    // Each start page has a single category with no link or one to another host. No further page
    // is fetched, so the result depends on how this one page is read.
    const struct {
        int source;
        std::string path;   // of the page the tree starts from
        std::string page;
    } trees[] = {
        {0, "/genre/", "<html><head></head><body><p>ジャンルを選択してください。</p><ul><li>医療</li></ul></body></html>"_sj},
        {1, "/", "<html><head></head><body><!--genre_sentaku--><table><tr><td>"
                 "<a href=\"https://other.example/g/\">医療</a></td></tr></table></body></html>"_sj},
        {2, "/cat_lst/", "<html><head></head><body><h2>全国のお店、レストランを料理ジャンルから探す</h2>"
                         "<li class=\"cat1\"><a href=\"https://other.example/wa/\">医療</a></li></body></html>"_sj},
    };
    for (const auto& tree : trees) {
        for (const test::UndeclaredPage& c : test::UndeclaredPages(tree.page)) {
            SCOPED_TRACE(std::to_string(tree.source) + " " + c.name);
            // A folder of its own for each pair keeps the pages apart on the one server. For
            // example, source 2 with "sjis-answered-utf8" starts at /sjis-answered-utf82/cat_lst/.
            const std::string prefix = c.name + std::to_string(tree.source);
            site.Page(prefix + tree.path + "index.html", c.bytes, c.contentType);
            const CategoryDownloadResult r = Download(tree.source, site.base + "/" + prefix);
            if (c.unreadableAs.empty()) {
                ASSERT_EQ(r.end, DownloadEnd::Complete) << r.failedUrl;
                ASSERT_EQ(r.tree.tops.size(), 1u);
                EXPECT_EQ(r.tree.tops[0].name, "医療"_sj);
                EXPECT_EQ(r.unreadablePage, "");
            } else {
                // The URL is named as it was requested, without the index.html that the page is
                // stored under.
                const std::string url = site.base + "/" + prefix + tree.path;
                EXPECT_EQ(r.end, DownloadEnd::Failed);
                EXPECT_EQ(r.failedUrl, url);
                EXPECT_EQ(r.unreadablePage, UnreadablePageText(url, c.unreadableAs));
                EXPECT_TRUE(r.tree.tops.empty());
            }
        }
    }
}

} // namespace
} // namespace brl
