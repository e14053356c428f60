// Result rows: the checks of a collected address, marks, icons and tips, CSV lines and
// the texts that sum a search up.
#include "webdir/web_results.h"

#include "addrlist/domain_lookup.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(WebResults, ChecksStopAtTheFirstFailure)
{
    OkDomainCache cache;
    cache.Add("known.jp");
    std::vector<std::string> looked;
    WebMailChecks checks;
    checks.okDomains = &cache;
    checks.checkMx = [&](const std::string& address) {
        looked.push_back(address);
        return address.ends_with("@dead.jp") ? kMxNotFound : 0;
    };
    checks.notSendAddresses = {"stop@both.jp"};
    checks.notSendDomains = {"*.both.jp", "exact.jp"};
    struct Case {
        const char* mail;
        int flags;
    };
    const Case cases[] = {
        {"bad@@x.jp", kWebRowSyntaxError},
        {"a@dead.jp", kWebRowDomainError},
        {"stop@both.jp", kWebRowNotSendAddress},   // on both lists: only the first mark
        {"a@sub.both.jp", kWebRowNotSendDomain},
        {"a@notboth.jp", 0},
        {"a@exact.jp", kWebRowNotSendDomain},
        {"a@sub.exact.jp", 0},
        {"a@known.jp", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckWebResultMail(c.mail, checks), c.flags) << c.mail;
    // Known domains are not looked up; a domain that answered joins the cache.
    EXPECT_EQ(std::count(looked.begin(), looked.end(), "a@known.jp"), 0);
    EXPECT_TRUE(cache.Contains("notboth.jp"));
    EXPECT_FALSE(cache.Contains("dead.jp"));
}

TEST(WebResults, MarksIconsAndTips)
{
    struct Case {
        int flags;
        const char* mark;
        int icon;
    };
    const Case cases[] = {
        {0, "", 0}, {0x02, "", 0}, {0x03, "A", 1}, {0x80, "B", 6}, {0x81, "A", 1},
        {0x08, "D", 2}, {0x18, "N", 3}, {0x40 | 0x10, "E", 5}, {0x20 | 0x40, "O", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebResultMark(c.flags), c.mark) << c.flags;
        EXPECT_EQ(WebResultIcon(c.flags), c.icon) << c.flags;
    }
    EXPECT_EQ(WebResultTipText("A"), "ホームページ検索で検出したアイテムです"_sj);
    EXPECT_EQ(WebResultTipText("B"), "欄外(こちらもチェック)で検出したアイテムです"_sj);
    EXPECT_EQ(WebResultTipText("Z"), "");
}

TEST(WebResults, CsvLineAndTexts)
{
    WebEntry e;
    e.title = "山田,歯科"_sj;
    e.mail = "a@example.jp";
    e.homePage = "http://y.test/";
    e.telephone = "03";
    e.address = "東京"_sj;
    e.flags = 3;
    const auto cols = WebResultRowColumns(e);
    EXPECT_EQ(cols[kWebColMark], "A");
    EXPECT_EQ(cols[kWebColFlags], "3");
    EXPECT_EQ(BuildWebResultCsvLine(cols, ','), "\"山田,歯科\",a@example.jp,http://y.test/,03,東京\r\n"_sj);
    EXPECT_EQ(BuildWebResultCsvLine(cols, '\t'), "山田,歯科\ta@example.jp\thttp://y.test/\t03\t東京\r\n"_sj);
    // A title of bytes that begin as a byte-order mark is quoted: the saved file, which it
    // begins, is not taken for UTF-16 when it is opened as a list.
    auto marked = cols;
    marked[kWebColTitle] = "\xFF\xFE" "Y";
    EXPECT_EQ(BuildWebResultCsvLine(marked, ','), std::string("\"\xFF\xFEY\",a@example.jp,http://y.test/,03,") + "東京\r\n"_sj);

    EXPECT_EQ(FormatWebSearchSummary(3, 25, 20, 7), "検索ページ数:3 検索項目数:20 抽出項目数:7"_sj);
    EXPECT_EQ(FormatWebSearchEnd(false, 2, 40, 40, 5),
              "検索が終了しました。\n\n  検索ページ数:2\n  検索項目数:40\n  抽出項目数:5\n"_sj);
    EXPECT_EQ(FormatWebSearchEnd(false, 2, 30, 40, 5),
              "検索が終了しました(途中でキャンセルされた可能性があります)。\n\n  検索ページ数:2\n  検索項目数:30\n  抽出項目数:5\n"_sj);
    EXPECT_EQ(FormatWebSearchEnd(true, 1, 0, 6000, 0),
              "キャンセルしました。\n  検索ページ数:1\n  検索項目数:0\n  抽出項目数:0\n"_sj);
    EXPECT_EQ(FormatWebResultCount(0), "");
    EXPECT_EQ(FormatWebResultCount(12), "12 件存在します"_sj);
}

} // namespace
} // namespace brl
