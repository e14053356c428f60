// Result pages of the directory: both layouts, the expected count and its question, the
// outside listing, entries and their fields, and pages that are not what they should be.
#include "webdir/page_scrape.h"

#include "core/charset.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/scan_work.h"
#include "tests/support/sjis_signs.h"
#include "webdir/regions.h"

#include <gtest/gtest.h>

#include <climits>

namespace brl {
namespace {

class FakeHost : public IScrapeHost {
public:
    OverLimitAnswer AskOverLimit(int expected) override
    {
        asked.push_back(expected);
        return answer;
    }
    std::string FetchHomePage(const std::string& url) override
    {
        fetched.push_back(url);
        const auto it = pages.find(url);
        return it == pages.end() ? std::string() : it->second;
    }
    void AddEntry(const WebEntry& entry) override { rows.push_back(entry); }

    OverLimitAnswer answer = OverLimitAnswer::Continue;
    std::vector<int> asked;
    std::vector<std::string> fetched;
    std::map<std::string, std::string> pages;
    std::vector<WebEntry> rows;
};

std::string EntryA(const std::string& title, const std::string& body)
{
    return "<h2><a href=\"/shop/x\">" + title + "</a></h2>\r\n" + body + "\r\n";
}

std::string PageA(int count, const std::string& entries, const std::string& next)
{
    std::string page = "<html><head><meta charset=\"Shift_JIS\"></head><body>\r\n";
    page += "<p>"_sj + std::string("検索結果<span>"_sj) + std::to_string(count) + "</span>件</p>\r\n"_sj;
    page += entries;
    page += "<ul><li class=\"next\"><a href=\"" + next + "\">" + std::string("次へ"_sj) + "</a></li></ul>";
    return page + "</body></html>";
}

TEST(PageScrape, LayoutAEntriesFieldsAndNextLink)
{
    const std::string entries =
        EntryA("山田歯科"_sj,
               "<a href=\"mailto:info@yamada.co.jp?subject=x\">mail</a> other@yamada.co.jp"
               "<table><tr><th>住所</th><td>東京都千代田区\r\n1-1</td></tr>"
               "<tr><th>TEL</th><td> 03-1111-2222 </td></tr></table>"_sj)
        + EntryA("鈴木\"医院\""_sj,
                 "<p>suzuki@example.com</p><span>TEL</span>(代)<b>06-2222-3333</b><i>x</i>"
                 "<span>住所</span>大阪市北区<br><a href=\"/stats_click?id=7&amp;s=1\">detail</a>"_sj)
        + EntryA("名前だけ"_sj, "<p>no address</p>");
    std::string page = PageA(3, "<!-- " + EntryA("隠れた"_sj, "hidden@example.com") + " -->" + entries,
                             "/result/?kw=a&amp;pg=2");
    ScrapeState state;
    state.pageUrl = "http://dir.test/result/?kw=a";
    WebResultIndex index;
    FakeHost host;
    EXPECT_EQ(ParseWebResultPage(page, state, index, host), "/result/?kw=a&amp;pg=2");
    EXPECT_EQ(state.expected, 3);
    EXPECT_EQ(state.processed, 3);   // every entry with a title counts, rows or not
    ASSERT_EQ(host.rows.size(), 2u);
    const WebEntry& a = host.rows[0];
    EXPECT_EQ(a.title, "山田歯科"_sj);
    EXPECT_EQ(a.mail, "info@yamada.co.jp");       // the link wins over the plain address
    EXPECT_EQ(a.flags, kWebRowMailto);
    EXPECT_EQ(a.address, "東京都千代田区  1-1"_sj);   // no line break reaches the list
    EXPECT_EQ(a.telephone, "03-1111-2222");
    EXPECT_EQ(a.pageUrl, state.pageUrl);
    const WebEntry& b = host.rows[1];
    EXPECT_EQ(b.title, "鈴木医院"_sj);               // quotes cannot break a saved line
    EXPECT_EQ(b.mail, "suzuki@example.com");
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.telephone, "(代)06-2222-3333"_sj);
    EXPECT_EQ(b.address, "大阪市北区"_sj);
    EXPECT_EQ(b.detailLink, "stats_click?id=7&amp;s=1");
    EXPECT_TRUE(host.asked.empty());
}

std::string SectionB(const std::string& title, const std::string& body)
{
    return "<section class=\"item\"><h3><a href=\"/shop/y\">" + title + "</a></h3><p>" + body + "</p></section>\r\n"
           "<div class=\"ad\">ad@ads.example.com</div>\r\n";
}

TEST(PageScrape, LayoutBRewritesThePageNumberAndCutsEntriesAtTheirSection)
{
    std::string page = "<html><body><div>検索した結果 2件</div>"_sj
        + SectionB("一番"_sj, "one@example.jp") + SectionB("二番"_sj, "<span>TEL</span>F兼<b>03-0000-0000</b>"_sj)
        + "<ul><li class=\"current\"><span>3</span></li>"
          "<li><a href=\"/result/?kw=b&amp;pg=9\" class=\"page\">4</a></li></ul></body></html>";
    ScrapeState state;
    WebResultIndex index;
    FakeHost host;
    EXPECT_EQ(ParseWebResultPage(page, state, index, host), "/result/?kw=b&amp;pg=4");
    EXPECT_EQ(state.expected, 2);
    // The first section stops at its end, so the advert after it is not its address; the
    // last entry is handed over whole and finds the advert's address.
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].mail, "one@example.jp");
    EXPECT_EQ(host.rows[1].mail, "ad@ads.example.com");
    EXPECT_EQ(host.rows[1].telephone, "F兼03-0000-0000"_sj);
}

TEST(PageScrape, OverLimitQuestionOnlyOnTheFirstPageAboveFiveThousand)
{
    struct Case {
        int count;
        int knownBefore;
        OverLimitAnswer answer;
        bool asks;
        int rows;
        int group;
        bool cancelled;
    };
    const Case cases[] = {
        {5000, 0, OverLimitAnswer::Stop, false, 1, 0, false},
        {5001, 0, OverLimitAnswer::Continue, true, 1, 0, false},
        {5001, 0, OverLimitAnswer::SkipCondition, true, 0, 1000, false},
        {5001, 0, OverLimitAnswer::Stop, true, 0, 1000, true},
        {5001, 5001, OverLimitAnswer::Stop, false, 1, 0, false},   // a later page of the condition
    };
    for (const Case& c : cases) {
        std::string page = PageA(c.count, EntryA("A", "a@example.com"), "/result/?pg=2");
        ScrapeState state;
        state.expected = c.knownBefore;
        WebResultIndex index;
        FakeHost host;
        host.answer = c.answer;
        const std::string next = ParseWebResultPage(page, state, index, host);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(host.asked.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(static_cast<int>(host.rows.size()), c.rows);
        EXPECT_EQ(next.empty(), c.rows == 0);
        EXPECT_EQ(state.groupIndex, c.group);
        EXPECT_EQ(state.cancelledByLimit, c.cancelled);
    }
}

TEST(PageScrape, OutsideListingMarkedOrSkipped)
{
    const std::string body = EntryA("中", "in@example.com") + "<h3>こちらもチェック</h3>"_sj
                             + EntryA("外", "out@example.com");
    for (unsigned options : {0u, unsigned(kWebOptSkipOutside)}) {
        std::string page = PageA(2, body, "");
        ScrapeState state;
        state.options = options;
        WebResultIndex index;
        FakeHost host;
        ParseWebResultPage(page, state, index, host);
        if (options) {
            ASSERT_EQ(host.rows.size(), 1u);
            EXPECT_EQ(host.rows[0].mail, "in@example.com");
        } else {
            ASSERT_EQ(host.rows.size(), 2u);
            EXPECT_EQ(host.rows[0].flags, 0);
            EXPECT_EQ(host.rows[1].flags, kWebRowOutside);
        }
    }
}

TEST(PageScrape, HomePagesFetchedOnceAndSharedHomePagesGiveOneRow)
{
    const std::string entries = EntryA("一", "<a href=\"http://one.test/\">http://one.test/</a>")
                                + EntryA("二", "<p>http://one.test/</p>")
                                + EntryA("三", "<p>https://three.test/</p>")
                                + EntryA("四", "<p>https://three.test/</p>")
                                + EntryA("五", "<p>ftp://five.test/</p>");
    std::string page = PageA(5, entries, "");
    ScrapeState state;
    state.options = kWebOptHomePages;
    WebResultIndex index;
    FakeHost host;
    host.pages["http://one.test/"] = "<a href=\"mailto:boss@one.co.jp\">m</a>";
    host.pages["https://three.test/"] = "<p>none here</p>";
    ParseWebResultPage(page, state, index, host);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].mail, "boss@one.co.jp");
    EXPECT_EQ(host.rows[0].homePage, "http://one.test/");
    EXPECT_EQ(host.rows[0].flags, 3);
    // "二" shares the home page of a row; "四" the page already known to have no address.
    EXPECT_EQ(host.fetched, (std::vector<std::string>{"http://one.test/", "https://three.test/"}));

    // A later entry without an address of its own, with a cached home page that has one.
    WebResultIndex other;
    other.CacheHomePage("http://cached.test/", "c@cached.co.jp");
    std::string again = PageA(1, EntryA("六", "<p>http://cached.test/</p>"), "");
    ScrapeState s2;
    s2.options = kWebOptHomePages;
    FakeHost h2;
    ParseWebResultPage(again, s2, other, h2);
    ASSERT_EQ(h2.rows.size(), 1u);
    EXPECT_EQ(h2.rows[0].mail, "c@cached.co.jp");
    EXPECT_EQ(h2.rows[0].flags, kWebRowHomePage);
    EXPECT_TRUE(h2.fetched.empty());
}

TEST(PageScrape, BrokenPagesYieldNothingAndNeverCrash)
{
    struct Case {
        const char* name;
        std::string page;
        int expected;
        size_t rows;
    };
    const Case cases[] = {
        {"no count", "<html><body>" + EntryA("A", "a@example.com") + "</body></html>", 0, 0},
        {"comment never closed", PageA(1, "<!-- " + EntryA("A", "a@example.com"), ""), 0, 0},
        {"count beyond int", PageA(0, EntryA("A", "a@example.com"), "").replace(
             PageA(0, "", "").find("<span>") + 6, 1, "99999999999"), INT_MAX, 1},
        {"empty", "", 0, 0},
        {"tag never closed", PageA(1, "<h2><a href=\"", ""), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = c.page;
        ScrapeState state;
        WebResultIndex index;
        FakeHost host;
        host.answer = OverLimitAnswer::Continue;
        ParseWebResultPage(page, state, index, host);
        EXPECT_EQ(state.expected, c.expected);
        EXPECT_EQ(host.rows.size(), c.rows);
    }
    // A stopped search parses nothing.
    std::atomic<int> stopped{0};
    ScrapeState state;
    state.runState = &stopped;
    std::string page = PageA(1, EntryA("A", "a@example.com"), "/next");
    WebResultIndex index;
    FakeHost host;
    EXPECT_EQ(ParseWebResultPage(page, state, index, host), "");
    EXPECT_TRUE(host.rows.empty());
}

TEST(PageScrape, PagesInOtherCharsetsReadAsCp932)
{
    const std::string utf8 = "<html><head><meta charset=\"UTF-8\"></head><body>" + Cp932ToUtf8("歯科"_sj) + "</body>";
    EXPECT_NE(PageTextToCp932(utf8).find("歯科"_sj), std::string::npos);
    // "歯科" in EUC-JP.
    const std::string euc = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\"><body>"
                            "\xbb\xf5\xb2\xca</body>";
    EXPECT_NE(PageTextToCp932(euc).find("歯科"_sj), std::string::npos);
    const std::string sjis = "<body>" + std::string("歯科"_sj);
    EXPECT_EQ(PageTextToCp932(sjis), sjis);
}

// A byte-order mark decides before any label; a page that names no charset is read by the
// program's text rule; a page no character of which could be read in the encoding it was read
// in says so.
TEST(PageScrape, APagesBytesDecideWhereNothingDeclares)
{
    const std::string text = "<p>検索結果<span>1</span>件</p>"_sj;
    const std::string utf8 = Cp932ToUtf8(text);
    const std::string euc = ConvertSjisToEuc(text);
    const std::u16string utf16 = Cp932ToUtf16(text);
    std::string utf16le, utf16be;
    for (const char16_t c : utf16) {
        utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        utf16be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    const std::string sjisMeta = "<meta charset=Shift_JIS>";
    const std::string utf8Meta = "<meta charset=UTF-8>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* contentType;
        std::string text;       // empty: not checked
        const char* charset;
        bool unreadable;
    };
    const Case cases[] = {
        {"UTF-8 with a mark labelled Shift_JIS", "\xEF\xBB\xBF" + utf8, "text/html; charset=Shift_JIS", text, "UTF-8", false},
        {"UTF-8 with a mark whose head says Shift_JIS", "\xEF\xBB\xBF" + sjisMeta + utf8, "", sjisMeta + text, "UTF-8", false},
        {"UTF-16LE with a mark", "\xFF\xFE" + utf16le, "text/html; charset=Shift_JIS", text, "UTF-16LE", false},
        {"UTF-16BE with a mark", "\xFE\xFF" + utf16be, "", text, "UTF-16BE", false},
        {"UTF-8 naming nothing", utf8, "text/html", text, "UTF-8", false},
        {"EUC-JP naming nothing", euc, "", text, "EUC-JP", false},
        {"Shift_JIS naming nothing", text, "", text, "Shift_JIS", false},
        {"ASCII naming nothing", "<p>1</p>", "", "", "Shift_JIS", false},
        {"Shift_JIS labelled UTF-8", text, "text/html; charset=UTF-8", "", "UTF-8", true},
        {"Shift_JIS whose head says UTF-8", utf8Meta + text, "", "", "UTF-8", true},
        {"Shift_JIS whose head says EUC-JP", "<meta charset=EUC-JP>" + text, "", "", "EUC-JP", true},
        // Read right: what CP932 lacks is no sign of a wrong encoding, nor is a stray byte.
        {"UTF-8 of what CP932 lacks alone", "<p>\xE2\x98\x83</p>", "text/html; charset=utf-8", "<p>?</p>", "utf-8", false},
        {"UTF-8 with a stray byte", utf8 + "\xFF", "text/html; charset=UTF-8", text + "?", "UTF-8", false},
    };
    for (const Case& c : cases) {
        const PageReading reading = ReadPageText(c.bytes, c.contentType);
        if (!c.text.empty())
            EXPECT_EQ(reading.text, c.text) << c.name;
        EXPECT_EQ(reading.charset, c.charset) << c.name;
        EXPECT_EQ(reading.unreadable, c.unreadable) << c.name;
    }
}

TEST(PageScrape, TextFunctions)
{
    EXPECT_EQ(ExtractMailtoAddress("mailto:bad mailto:good@example.com?x"), "good@example.com");
    EXPECT_EQ(FindPlainMailAddress("<a href=\"x@y.com\">text</a> mail: real@example.jp<br>"), "real@example.jp");
    EXPECT_EQ(ExtractHomePageUrl("<td> HTTPS://Site.test/a </td>"), "HTTPS://Site.test/a");
    EXPECT_EQ(ExtractHomePageUrl("<td>javascript:x</td>"), "");
    EXPECT_EQ(ReplacePageNumber("/r/?PG=12&x=1&pg=", 5), "/r/?PG=5&x=1&pg=5");
    EXPECT_EQ(ExtractTelephone("<span>TEL</span>F専<i></i>03<b>x</b>"_sj), "F専03"_sj);
    EXPECT_EQ(ExtractTelephone("<span>TEL</span>03-1<b>(代)</b>"_sj), "03-1");
    const std::string longLink = "<a href=\"/shop/" + std::string(300, 'x') + "\">";
    EXPECT_EQ(ExtractDetailLink(longLink).size(), 250u);
    EXPECT_EQ(ExtractDetailLink("<a href=\"/shop/1\"><a href=\"/stats_click?2\">"), "stats_click?2");
    EXPECT_EQ(CleanScrapedField(" a\t\"b\"\r\nc "), "a b  c");
    // After a lead byte, CR, LF, TAB and '"' are characters of their own and go as well;
    // a real pair whose trail is '\\' stays whole.
    EXPECT_EQ(CleanScrapedField("a\x82\rb\x82\nc\x82\td\x82\"e\x83\x5C"), "a\x82 b\x82 c\x82 d\x82" "e\x83\x5C");
}

// The sets of a search keep their texts in blocks of their own: members filling many blocks,
// one longer than a block and the empty text are all told apart and found again.
TEST(PageScrape, PlainAddressStartsAfterAWholeCharacter)
{
    // "E-mail：one@..." and "メールアドレスthree@...": the second byte of the character before
    // the address (： 81 46 is an 'F') is no part of it.
    const std::vector<std::string> table = test::SjisCharsWithAsciiTrail();
    ASSERT_GT(table.size(), 3000u);
    for (const std::string& ch : table)
        EXPECT_EQ(FindPlainMailAddress("<td>E-mail" + ch + "one@mx.example.jp</td>"), "one@mx.example.jp")
            << Cp932ToUtf8(ch);
    EXPECT_EQ(FindPlainMailAddress("E-mail: four@mx.example.jp"), "four@mx.example.jp");
    // No Shift-JIS: a lead byte that ends the text, raw UTF-8.
    EXPECT_EQ(FindPlainMailAddress("one@mx.example.jp\x81"), "one@mx.example.jp");
    EXPECT_EQ(FindPlainMailAddress("\x81"), "");
    EXPECT_EQ(FindPlainMailAddress("mail\x81@"), "");
    EXPECT_EQ(FindPlainMailAddress("\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB one@mx.example.jp"), "one@mx.example.jp");
}

TEST(PageScrape, TextSetKeepsEveryMemberAcrossItsBlocks)
{
    TextSet set;
    const std::string longText(40000, 'x');
    std::vector<std::string> members = {"", longText, longText + "y"};
    for (int i = 0; i < 5000; ++i)
        members.push_back("info" + std::to_string(i) + "@example.co.jp");
    for (const std::string& m : members)
        EXPECT_TRUE(set.Insert(m)) << m.size();
    for (const std::string& m : members) {
        EXPECT_TRUE(set.Contains(m));
        EXPECT_FALSE(set.Insert(m));
    }
    EXPECT_EQ(set.Size(), members.size());
    EXPECT_FALSE(set.Contains(std::string(39999, 'x')));
    // A joined text is the same member as the text written out.
    EXPECT_TRUE(set.InsertJoined({"name", "a@b.jp", ""}, '\t'));
    EXPECT_FALSE(set.Insert("name\ta@b.jp\t"));
    EXPECT_TRUE(set.Contains("name\ta@b.jp\t"));
    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Contains(""));
    EXPECT_TRUE(set.Insert(longText));
}

// Pages of many tags that never close, or of many links without the counts after them, are
// read in work in step with their size.
TEST(PageScrape, PagesOfManyOpenTagsReadInWorkInStepWithThem)
{
    auto repeat = [](std::string head, std::string piece, std::string tail) {
        return [=](int n) {
            std::string text = head;
            for (int i = 0; i < n; ++i)
                text += piece;
            return text + tail;
        };
    };
    const test::ReaderWork pages[] = {
        {"<meta that never closes", repeat("<html><head>", "<meta x ", "<body>x</body>"), {}},
        {"<meta and one '>' at the end", repeat("<html><head>", "<meta x ", "><body>x</body>"), {}},
    };
    for (test::ReaderWork c : pages) {
        c.read = [](const std::string& page) { ReadPageText(page); };
        test::ExpectLinearWork(c);
    }
    const test::ReaderWork cities[] = {
        {"cities without counts", repeat("", "<a href=\"x?citycode=1&cityname=AB\">AB</a> ", ""), {}},
        {"cities and one '(' at the end", repeat("", "<a href=\"x?citycode=1&cityname=AB\">AB</a> ", "("), {}},
    };
    for (test::ReaderWork c : cities) {
        c.read = [](const std::string& page) { EXPECT_FALSE(ParseAreaListCities(page).empty()); };
        test::ExpectLinearWork(c);
    }
}

} // namespace
} // namespace brl
