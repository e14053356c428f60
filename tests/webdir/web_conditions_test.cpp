// Prefectures, city lists and the builders of a region search's condition list, against a
// local stand-in of the directory and its area-list host.
#include "webdir/web_conditions.h"

#include "core/charset.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"
#include "tests/webdir/directory_stand_in.h"
#include "webdir/web_keywords.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks the prefecture and city-list helpers on fixed inputs, then builds condition lists from
// pages that a small local server hands out. In the builder tests, Cache writes the category file,
// List publishes the pages that its area paths lead to, and state.prefs holds the chosen
// prefectures. Build then reads all three and leaves its result in the fixture's state and list,
// so the pages and choices have to be in place before the call. Prefectures are indexed from 0 in
// code, but files and URLs number them from 1, so index 12 is 13 there.
TEST(Regions, PrefecturesGroupsAndBoxStates)
{
    EXPECT_EQ(PrefectureName(0), "北海道"_sj);
    EXPECT_EQ(PrefectureName(12), "東京都"_sj);
    EXPECT_EQ(PrefectureName(46), "沖縄県"_sj);
    int next = 0;
    // Each region has to start right after the last prefecture of the one before it, so the groups
    // cover 0 to kPrefectures - 1 with no gap and no overlap.
    for (int g = 0; g < kRegionCount; ++g) {
        EXPECT_EQ(Region(g).first, next);
        next = Region(g).last + 1;
    }
    EXPECT_EQ(next, kPrefectures);
    EXPECT_STREQ(Region(7).caption, "九州・沖縄"_sj);
    EXPECT_EQ(PrefectureName(Region(1).first), "茨城県"_sj);

    // (off, on, partly) -> unchecked 0, checked 1, indeterminate 2
    const int states[][4] = {{3, 3, 0, 0}, {2, 3, 0, 1}, {1, 2, 2, 1}, {1, 1, 2, 2}, {0, 0, 0, 0}, {0, 0, 1, 2}};
    // The largest of the three counts decides. On a tie, off wins over on and on wins over partly:
    // 3 off and 3 on give 0, 2 on and 2 partly give 1, while 1 on and 2 partly give 2.
    for (const auto& s : states)
        EXPECT_EQ(RegionCheckState(s[0], s[1], s[2]), s[3]) << s[0] << s[1] << s[2];

    // The path carries the one-based number and the prefecture's name as percent-escaped EUC-JP,
    // not the CP932 that the program holds in memory.
    EXPECT_EQ(AreaListUrl("http://a.example", 12), "http://a.example/pc_13/pn_%c5%ec%b5%fe%c5%d4/arealist.html");
}

TEST(CityFile, ReadsWhatItCanAndWritesCodeOrder)
{
    CityLists lists;
    // Only three of these lines count. Numbers outside 1 to 47, a non-number, a number without a
    // city and an overlong line are skipped without failing the parse, and a bare line feed ends a
    // line as well as CR LF does.
    ASSERT_TRUE(ParseCityFile(std::string("13 千代田区\r\n48 無効\r\n00 無効\r\nxx 無効\r\n13\r\n01 札幌市\n13 港区\r\n"_sj)
                              + std::string(300, 'x') + "\r\n", lists));
    EXPECT_EQ(lists[12], (std::vector<std::string>{"千代田区"_sj, "港区"_sj}));
    // Writing goes by prefecture number, so 01 comes first although it was read after 13. Cities
    // of one prefecture keep the order they were read in.
    EXPECT_EQ(FormatCityFile(lists), "01 札幌市\r\n13 千代田区\r\n13 港区\r\n"_sj);
    // A text without a single usable line is a failure, not an empty success.
    EXPECT_FALSE(ParseCityFile("99 x\r\n", lists));

    const std::string euc = "%" + std::string("b9%c1%b6%e8");   // 港区
    // Four links, two of them usable: the second name is a lone EUC-JP lead byte and the third
    // link sits inside an HTML comment. The last shows that an unquoted href is read too.
    const std::string page = "<a href=\"x?citycode=13103&cityname=" + euc + "\">港区</a>(12)"
                             + "<a href=\"x?CITYCODE=1&CityName=%a4>\">broken</a>(1)"
                             + "<!-- <a href=\"x?citycode=2&cityname=%b9%c1%b6%e8\"> -->"
                             + "<a href=x?citycode=3&cityname=ABC>";
    EXPECT_EQ(ParseAreaListCities(page), (std::vector<std::string>{"港区"_sj, "ABC"}));
}

// Plays the window side of the builder: it really fetches pages, records status texts and counts
// requests for the category picker. ChooseRegions only returns the preset answer and leaves the
// chosen regions as they are, so a test that answers true still builds with the same choices.
class ConditionHost : public IConditionHost {
public:
    explicit ConditionHost(const std::string& base) : fetcher({}, 0) { (void)base; }
    std::string FetchPage(const std::string& url) override
    {
        fetched.push_back(url);
        return fetcher.Fetch(url).bytes;
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    bool ChooseRegions(int, bool) override { return pickerAnswer; }
    void OpenCategoryPicker() override { ++categoryPickers; }

    PacedPageFetcher fetcher;
    std::vector<std::string> fetched, statuses;
    bool pickerAnswer = true;
    int categoryPickers = 0;
};

TEST(ConditionRowsTest, FirstRowSuffixSameNameAddsAndFirstWordGroups)
{
    ConditionRows list;
    EXPECT_EQ(AddConditionRow(list, true, "東京都 千代田区"_sj, "/a/", 100), 100);
    EXPECT_EQ(AddConditionRow(list, true, "大阪府"_sj, "/b/", 50), 50);
    EXPECT_EQ(AddConditionRow(list, true, "東京都 港区"_sj, "/c/", 10), 10);
    // A name already in the list gets no second row. Its count grows, 100 + 25 = 125, and the
    // return value is that row's new total, not the total of the list.
    EXPECT_EQ(AddConditionRow(list, true, "東京都 千代田区"_sj, "/d/", 25), 125);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Text(0, 1), "東京都 千代田区"_sj);
    EXPECT_EQ(list.Text(0, 3), "125");
    // Only the link that opens the first row carries the num suffix. A link added to that row
    // later follows a "|" and stays plain.
    EXPECT_EQ(list.Text(0, 5), "/a/;&amp;num=50|/d/");
    EXPECT_EQ(list.Text(1, 1), "東京都 港区"_sj);     // after the last row of its first word
    EXPECT_EQ(list.Text(1, 5), "/c/");
    EXPECT_EQ(list.Text(2, 1), "大阪府"_sj);

    // Rows of the chosen regions carry neither link nor count.
    ConditionRows regions;
    WebPickState state;
    state.prefs.city[12] = true;
    state.prefs.cities[12] = {"港区"_sj};
    state.prefs.city[0] = true;   // no chosen city: every listed one
    CityLists area;
    area[0] = {"札幌市"_sj, "函館市"_sj};
    // Method 0 reads the city choices. Prefecture 0 contributes both listed cities and prefecture
    // 12 its one chosen city, in prefecture order whatever order they were set in, which makes 2 +
    // 1 = 3 rows.
    ASSERT_TRUE(AddRegionRows(regions, state, area, 0));
    ASSERT_EQ(regions.RowCount(), 3);
    EXPECT_EQ(regions.Text(2, 1), "東京都 港区"_sj);
    EXPECT_EQ(regions.Text(0, 5), "");
    EXPECT_EQ(regions.selected, 0);
    ConditionRows none;
    // Method 1 reads prefs.area, where nothing is set, so there is nothing to add.
    EXPECT_FALSE(AddRegionRows(none, state, area, 1));
}

// Gives each test its own data folder, server, choices and list. The helpers write only what a
// test asks for; without a call to Cache there is no category file at all.
class ConditionBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        folder = home.DataHome();
        // The folder has to exist before Cache writes the category file into it.
        CreateDirectories(folder);
        host = std::make_unique<ConditionHost>(site.base);
    }
    // One list entry: a link, the name and its count in brackets. A detail link follows only when
    // a finer list exists, and it is the builder's way from a prefecture to its cities.
    static std::string Item(const std::string& name, int count, const std::string& link, const std::string& detail = {})
    {
        std::string item = "<li><a href=\"" + link + "\">" + name + "</a>(" + std::to_string(count) + ")";
        if (!detail.empty())
            item += "<a href=\"" + detail + "\">詳細</a>"_sj;
        return item + "</li>";
    }
    void List(const std::string& path, const std::string& items, bool prefectures = true)
    {
        // Both kinds of page hold the city prompt inside an HTML comment, and only the visible
        // paragraph tells them apart. A reader that looked into comments could take a prefecture
        // list for a city list.
        site.Page(path, std::string("<body><!-- 住所を選択してください。 --><p>"_sj)
                            + (prefectures ? "都道府県を選択してください。"_sj : "住所を選択してください。"_sj) + "</p><ul>"
                            + items + "</ul></body>");
    }
    void Cache(const std::string& lines)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(WriteFileAtomic(folder + "/itowncat.txt", "00 2026/12/13 10:00:00\r\n01 医療:/genre/med/:\r\n"_sj + lines));
    }
    // Each call makes a fresh builder on the same state and list, which is why the tests can read
    // the results after the temporary is gone.
    WebConditionBuilder Builder() { return WebConditionBuilder(state, list, *host, site.base, folder); }

    test::TempHome home;
    test::DirectoryStandIn site;
    std::string folder;
    std::unique_ptr<ConditionHost> host;
    WebPickState state;
    ConditionRows list;
};

TEST_F(ConditionBuildTest, AreaMethodUsesFinerListsOfCrowdedPrefectures)
{
    // The keyword is looked up as the bare name, without the bracketed count stored beside it. The
    // third field is the area path where the build starts.
    Cache("02 歯科(9000件):/genre/dental/:/area/dental/:7\r\n"_sj);
    List("area/dental/index.html", Item("北海道"_sj, 120, "/r/hok/") + Item("東京都"_sj, 6000, "/r/tok/", "/area/dental/13/")
                                       + Item("大阪府"_sj, 80, "/r/osa/") + "<li>見出し</li>"_sj);
    List("area/dental/13/index.html", Item("千代田区"_sj, 300, "/r/tok/chiyoda/") + Item("港区"_sj, 200, "/r/tok/minato/"), false);
    // Osaka is listed but not chosen, so it gives no row. Tokyo's 6000 hits are too many for one
    // condition, so its two cities take its place, while Hokkaido stays whole with 120.
    state.prefs.area[0] = state.prefs.area[12] = true;
    test::MessageCapture messages;
    ASSERT_TRUE(Builder().Build(1, "歯科"_sj, false));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(state.current.firstPath, "/area/dental/");
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Text(0, 1), "北海道"_sj);
    EXPECT_EQ(list.Text(0, 3), "120");
    EXPECT_EQ(list.Text(0, 5), "/r/hok/;&amp;num=50");
    EXPECT_EQ(list.Text(1, 1), "東京都 千代田区"_sj);
    EXPECT_EQ(list.Text(1, 5), "/r/tok/chiyoda/");
    EXPECT_EQ(list.Text(2, 1), "東京都 港区"_sj);
    EXPECT_EQ(host->statuses.front(), "地域検索データ作成中"_sj);
    EXPECT_EQ(host->statuses.back(), "東京都 港区 を処理中..."_sj);
}

TEST_F(ConditionBuildTest, SeveralKeywordsGoFinerOnASecondPassAndFailWhenStillTooMany)
{
    Cache("02 歯科:/x:/area/dental/:1\r\n02 眼科:/y:/area/eye/:2\r\n"_sj);
    List("area/dental/index.html", Item("東京都"_sj, 3000, "/r/d13/", "/area/dental/13/"));
    List("area/eye/index.html", Item("東京都"_sj, 2500, "/r/e13/", "/area/eye/13/"));
    List("area/dental/13/index.html", Item("港区"_sj, 100, "/r/d13/minato/"), false);
    List("area/eye/13/index.html", Item("港区"_sj, 40, "/r/e13/minato/"), false);
    state.prefs.area[12] = true;
    test::MessageCapture messages;
    // Neither count is too large alone, but together Tokyo has 3000 + 2500 = 5500. The second pass
    // reads both detail lists instead, and 100 + 40 = 140 fits.
    ASSERT_TRUE(Builder().Build(1, "歯科|眼科"_sj, false));
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Text(0, 1), "東京都 港区"_sj);
    EXPECT_EQ(list.Text(0, 3), "140");
    // The links stand in keyword order, one for each keyword, so a keyword's group number also
    // picks its link.
    EXPECT_EQ(list.Text(0, 5), "/r/d13/minato/;&amp;num=50|/r/e13/minato/");
    EXPECT_EQ(state.currentList.size(), 2u);

    // The finer list is still too large: the build fails with the totals.
    List("area/eye/13/index.html", Item("港区"_sj, 4950, "/r/e13/minato/"), false);
    // Rows of the same name add up, so the second build has to start from an empty list to give
    // the total expected below.
    list.Clear();
    state.currentList.clear();
    EXPECT_FALSE(Builder().Build(1, "歯科|眼科"_sj, false));
    ASSERT_EQ(messages.messages.size(), 1u);
    // The total is 100 + 4950 = 5050, and a city has no finer list to fall back on.
    EXPECT_EQ(messages.messages[0].text,
              "検索リストの作成に失敗しました（検索件数が多すぎます）\n\n東京都 港区 を処理中...(5050件)"_sj);
    EXPECT_EQ(state.overflow[12], 2);
}

TEST_F(ConditionBuildTest, KeywordProblemsAreReportedWithoutConditions)
{
    state.prefs.area[12] = true;
    {
        // No category file exists yet. The question is answered with OK, which opens the category
        // picker, but this Build still fails and has to be called again.
        test::MessageCapture messages(IDOK);
        EXPECT_FALSE(Builder().Build(1, "歯科"_sj, false));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, "カテゴリ情報が読み込まれていません。\n読み込みますか?"_sj);
        EXPECT_EQ(host->categoryPickers, 1);
    }
    Cache("02 歯科:/x:/area/dental/:1\r\n"_sj);
    {
        test::MessageCapture messages;
        EXPECT_FALSE(Builder().Build(1, "歯医者"_sj, false));
        EXPECT_EQ(messages.messages.at(0).text.find("このキーワード[歯医者]は検索できません。"_sj), 0u);
        // One unknown keyword fails the whole build, and the message names that one rather than
        // the first.
        EXPECT_FALSE(Builder().Build(1, "歯科|歯医者"_sj, false));
        EXPECT_EQ(messages.messages.at(1).text.find("このキーワード[歯医者]"_sj), 0u);
    }
    {
        // The category lists no chosen prefecture.
        List("area/dental/index.html", Item("大阪府"_sj, 10, "/r/o/"));
        test::MessageCapture messages;
        EXPECT_FALSE(Builder().Build(1, "歯科"_sj, false));
        EXPECT_EQ(messages.messages.at(0).text,
                  "検索条件の作成に失敗しました。\nこのキーワード[歯科]は指定した地域に存在しない可能性があります"_sj);
        // When the region picker is declined, the build fails without a message.
        host->pickerAnswer = false;
        messages.messages.clear();
        EXPECT_FALSE(Builder().Build(1, "歯科"_sj, false));
        EXPECT_TRUE(messages.messages.empty());
        // With the last argument true the short message appears even though the picker's answer is
        // still false.
        EXPECT_FALSE(Builder().Build(1, "歯科"_sj, true));
        EXPECT_EQ(messages.messages.at(0).text, "検索条件の作成に失敗しました。"_sj);
    }
}

TEST_F(ConditionBuildTest, CityMethodTakesTheChosenCitiesOfTheFinerLists)
{
    Cache("02 歯科:/x:/area/dental/:1\r\n"_sj);
    List("area/dental/index.html", Item("東京都"_sj, 6000, "/r/tok/", "/area/dental/13/") + Item("大阪府"_sj, 10, "/r/o/", "/area/dental/27/"));
    List("area/dental/13/index.html", Item("千代田区"_sj, 300, "/r/c/") + Item("港区"_sj, 200, "/r/m/"), false);
    state.prefs.city[12] = true;
    state.prefs.cities[12] = {"港区"_sj, "新宿区"_sj};
    test::MessageCapture messages;
    // The result is what the chosen cities and the finer list have in common: one chosen city is
    // not listed and one listed city is not chosen.
    ASSERT_TRUE(Builder().Build(0, "歯科"_sj, false));
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Text(0, 1), "東京都 港区"_sj);
    EXPECT_EQ(list.Text(0, 3), "200");
    // The detail list of a prefecture that was not chosen is not even requested.
    EXPECT_EQ(site.Log().find("/area/dental/27/"), std::string::npos);
}

TEST(CityDownload, AllPrefecturesInCodeOrderAndAFailureKeepsNothing)
{
    test::DirectoryStandIn site;
    ASSERT_TRUE(site.Start());
    for (int i = 0; i < kPrefectures; ++i) {
        const std::string url = AreaListUrl("", i);
        // One prefecture gets a different city, so a list stored under the wrong index would show.
        const std::string city = ConvertSjisToEuc(i == 12 ? "港区"_sj : "中央"_sj);
        site.Page(url.substr(1), "<a href=\"l?citycode=1&cityname=" + UrlEscapeNonAscii(city) + "\">x</a>(3)");
    }
    PacedPageFetcher fetcher({}, 0);
    CategoryDownloadHooks hooks;
    hooks.fetch = [&](const std::string& url) { return fetcher.Fetch(url); };
    CityDownloadResult r = DownloadCityLists(site.base, hooks);
    ASSERT_EQ(r.end, DownloadEnd::Complete) << r.failedUrl;
    EXPECT_EQ(r.lists[12], std::vector<std::string>{"港区"_sj});
    EXPECT_EQ(r.lists[46], std::vector<std::string>{"中央"_sj});

    // With one page gone, the whole download ends as failed and names the URL it stopped at.
    RemoveFile(site.dir.File(AreaListUrl("", 30).substr(1)));
    r = DownloadCityLists(site.base, hooks);
    EXPECT_EQ(r.end, DownloadEnd::Failed);
    EXPECT_EQ(r.failedUrl, AreaListUrl(site.base, 30));
}

} // namespace
} // namespace brl
