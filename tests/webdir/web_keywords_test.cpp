// Keyword texts, request URLs, result file names and the saved search choices.
#include "webdir/web_keywords.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Follows a keyword text from what the user types to the request URL and the result file name,
// then saves and reloads the search choices. Texts are CP932 throughout, so splitting at spaces or
// "|" has to respect double-byte characters. A "|" separates keyword groups, and one request URL
// serves one group, chosen by its index.
const std::string kBase = "http://dir.test";

TEST(WebKeywords, WordsUrlsAndFileNames)
{
    KeywordWords words;
    EXPECT_EQ(BuildKeywordSearchUrl(kBase, "東京　歯科"_sj, &words), kBase + "/result/?kw=" + "東京+歯科"_sj);
    // Escaping is a separate step that touches only bytes outside ASCII, so the "+" between the
    // words survives.
    EXPECT_EQ(UrlEscapeNonAscii(BuildKeywordSearchUrl(kBase, "東京　歯科"_sj)),
              kBase + "/result/?kw=%93%8c%8b%9e+%8e%95%89%c8");
    EXPECT_EQ(MakeWebResultFileName(SplitKeywordWords("歯科 東京"_sj)), "歯科_東京.CSV"_sj);
    // Leading spaces vanish and a mixed run of ASCII and full-width spaces counts as one
    // separator. The last two bytes form one double-byte character and stay attached to the b.
    EXPECT_EQ(BuildKeywordSearchUrl(kBase, "  a \x81\x40 b\xe3\x81"), kBase + "/result/?kw=a+b\xe3\x81");
    // Ten words at most go into a request; the eleventh and twelfth are dropped.
    EXPECT_EQ(BuildKeywordSearchUrl(kBase, "1 2 3 4 5 6 7 8 9 10 11 12"), kBase + "/result/?kw=1+2+3+4+5+6+7+8+9+10");
    EXPECT_EQ(BuildKeywordSearchUrl(kBase, ""), "");
    // A double-byte character whose second byte is "|" belongs to no group boundary.
    const std::string kana = "\x83\x7c";   // "ポ"
    EXPECT_EQ(GetKeywordGroup(kana + "|b", 0), kana);
    // An empty group still takes up an index, so b is group 2. An index past the end also gives an
    // empty text, so the two cases look alike to a caller.
    EXPECT_EQ(GetKeywordGroup("a||b", 1), "");
    EXPECT_EQ(GetKeywordGroup("a||b", 2), "b");
    EXPECT_EQ(GetKeywordGroup("a", 1), "");
    EXPECT_FALSE(HasKeywordGroups(kana));
}

TEST(WebKeywords, RequestUrlOfEachKindOfCondition)
{
    WebSearchUrlInput in;
    in.base = kBase;
    in.keywordText = "歯科|内科"_sj;
    in.group = 1;
    EXPECT_EQ(BuildWebSearchUrl(in), kBase + "/result/?kw=%93%e0%89%c8");
    // Without escaping, the URL keeps its raw CP932 bytes.
    in.escape = false;
    EXPECT_EQ(BuildWebSearchUrl(in), kBase + "/result/?kw=" + "内科"_sj);
    in.escape = true;
    in.conditionRow = 0;
    in.conditionName = "東京都"_sj;
    // The condition's name goes in front of the keyword. The last character of the name is the
    // bytes 93 73, and 73 is the letter s, which stays unescaped: hence %93s.
    EXPECT_EQ(BuildWebSearchUrl(in), kBase + "/result/?kw=%93%8c%8b%9e%93s+%93%e0%89%c8");
    // Links replace the keyword search altogether. The group index picks one of them, and &amp;
    // becomes & before use.
    in.conditionLinks = "/dir/a?x=1&amp;y=2|/dir/b";
    EXPECT_EQ(BuildWebSearchUrl(in), kBase + "/dir/b");
    in.group = 0;
    EXPECT_EQ(BuildWebSearchUrl(in), kBase + "/dir/a?x=1&y=2");
    // There is neither a third link nor a third keyword, so no URL results.
    in.group = 2;
    EXPECT_EQ(BuildWebSearchUrl(in), "");
}

TEST(WebKeywords, LinksStayOnTheDirectory)
{
    struct Case {
        const char* link;
        std::string url;
    };
    // A relative link joins with exactly one slash whether or not it begins with one. An absolute
    // link needs the base's scheme and host; the host is compared without regard to case, and the
    // link's own spelling is kept.
    const Case cases[] = {
        {"/result/?pg=2", kBase + "/result/?pg=2"},
        {"result/?pg=2", kBase + "/result/?pg=2"},
        {"http://DIR.test/x", "http://DIR.test/x"},
        {"https://dir.test/x", ""},
        {"http://evil.test/x", ""},
        {"//evil.test/x", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinDirectoryLink(kBase + "/", c.link), c.url) << c.link;
}

TEST(WebKeywords, ChoicesFilesRoundTripAndHandEditedFilesLoad)
{
    test::ScratchDir dir;
    WebSearchChoices c;
    for (int i = 0; i < 60; ++i)
        PushKeywordHistory(c.history, "k" + std::to_string(i));
    // The 60 pushes leave k59 down to k10. Pushing k58 again moves it to the front instead of
    // adding a copy, so the size stays 50.
    PushKeywordHistory(c.history, "k58");
    EXPECT_EQ(c.history.size(), 50u);
    EXPECT_EQ(c.history[0], "k58");
    EXPECT_EQ(c.history[1], "k59");
    c.cityPrefs[0] = true;
    c.areaPrefs[46] = true;
    c.cities[12] = {"新宿区"_sj, "渋谷区"_sj};
    c.currentCategory = "01 a:b:c:1";
    c.categories = {"02 d:e:f:2"};
    ASSERT_TRUE(SaveWebSearchChoices(dir.Path(), c));
    std::string pref;
    ASSERT_TRUE(ReadWholeFile(dir.File("itownpref.txt"), pref));
    // The first line holds 47 city flags and then 47 area flags, 94 characters and CR LF. Setting
    // the very first and the very last flag checks both ends.
    EXPECT_EQ(pref.substr(0, 96), "1" + std::string(92, '0') + "1\r\n");
    EXPECT_NE(pref.find("13 新宿区\r\n"_sj), std::string::npos);
    const WebSearchChoices back = LoadWebSearchChoices(dir.Path());
    EXPECT_EQ(back.history, c.history);
    EXPECT_EQ(back.cityPrefs, c.cityPrefs);
    EXPECT_EQ(back.areaPrefs, c.areaPrefs);
    EXPECT_EQ(back.cities[12], c.cities[12]);
    EXPECT_EQ(back.currentCategory, c.currentCategory);
    EXPECT_EQ(back.categories, c.categories);

    // Hand-edited: short flag line, prefecture numbers out of range, junk, blank lines.
    const std::string edited = "1\r\n00 zero\r\n48 big\r\nxx junk\r\n7\r\n05 秋田市\n\r\n"_sj;
    ASSERT_TRUE(WriteFileAtomic(dir.File("itownpref.txt"), edited));
    // Blank history lines are skipped and an overlong one is cut to 2600 bytes, not dropped.
    ASSERT_TRUE(WriteFileAtomic(dir.File("itownhist.txt"), "\r\n\r\nonly\r\n" + std::string(5000, 'x')));
    const WebSearchChoices odd = LoadWebSearchChoices(dir.Path());
    // Flags missing from a short line read as off.
    EXPECT_TRUE(odd.cityPrefs[0]);
    EXPECT_FALSE(odd.areaPrefs[0]);
    EXPECT_EQ(odd.cities[4], std::vector<std::string>{"秋田市"_sj});
    // Counting over all prefectures shows that the rejected lines did not land under some other
    // number.
    int cityLines = 0;
    for (const auto& list : odd.cities)
        cityLines += static_cast<int>(list.size());
    EXPECT_EQ(cityLines, 1);
    ASSERT_EQ(odd.history.size(), 2u);
    EXPECT_EQ(odd.history[1].size(), 2600u);
    std::string still;
    // Loading leaves an edited file exactly as the user wrote it.
    ASSERT_TRUE(ReadWholeFile(dir.File("itownpref.txt"), still));
    EXPECT_EQ(still, edited);
}

} // namespace
} // namespace brl
