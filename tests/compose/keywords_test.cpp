// The keyword merge: every keyword form in every mode, values missing or out of range, the
// date and time texts on a fixed clock, the preview page, HTML escaping and links, header
// values without line breaks, and check bits kept per run.
#include "compose/keywords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/dates.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

namespace {

using brl::MergeContext;

struct KeywordTest : ::testing::Test {
    brl::test::TempHome home;
    CSendJob job;
    MergeContext ctx;

    void SetUp() override
    {
        job.m_toName = "山田"_sj;
        job.m_address = "yamada@example.jp";
        job.m_senderName = "Sender";
        job.m_mail = "me@example.jp";
        for (int k = 0; k < 5; ++k)
            job.m_key[static_cast<std::size_t>(k)] = "K" + std::to_string(k + 1);
        job.m_comment[0] = "c1";
        job.m_comment[1] = "c2";
        job.m_comment[99] = "c100";
        job.m_csv = 1;
        job.m_respFlag = 1;
        job.m_respStr = "様"_sj;
        ctx.Settings().dataFolder = home.DataHome();
        ctx.Settings().fontFace = "Face";
        ctx.Settings().fontPoints = 10;
        ctx.Settings().clock = [] { return brl::LocalTimeOf(2012, 5, 9, 13, 5, 7); };
    }

    std::string Merge(std::string_view text, int mode = 0, int part = 1, int* okOut = nullptr)
    {
        int ok = -1;
        std::string out = MergeKeywords(part, mode, 0, text, ok, job, ctx);
        if (okOut)
            *okOut = ok;
        return out;
    }
};

TEST_F(KeywordTest, PlainAndEscapedFormsByMode)
{
    struct Case {
        int mode;
        std::string text;
        std::string expected;
        int ok;
    };
    const std::string name = "山田様"_sj;
    const Case cases[] = {
        {0, "<NAME>", name, 1},
        {0, "<nAmE>/<mail>", name + "/yamada@example.jp", 1},
        {0, "<MYNAME> <MYMAIL> <KEY1><KEY5>", "Sender me@example.jp K1K5", 1},
        {0, "<COMMENT2>|<comment100>", "c2|c100", 1},
        {0, "<COMMENT3>", "", 0},            // exists, but empty
        {0, "<COMMENT0>x", "x", 0},
        {0, "<COMMENT101>", "", 0},
        {0, "<COMMENT>", "", 0},
        {0, "&lt;NAME&gt;", "&lt;NAME&gt;", 1},   // text mode knows the plain forms only
        // Forms that are no keyword stay as they are.
        {0, "<DATE8><DATE12><TIME7><SIGN4><SIGN0><COMMENT1 ><DATE1", "<DATE8><DATE12><TIME7><SIGN4><SIGN0><COMMENT1 ><DATE1", 1},
        {1, "<NAME>&lt;NAME&gt;", "<NAME>" + name, 1},
        {2, "&lt;Mail&gt;", "yamada@example.jp", 1},
        {1, "<DATE7>|&lt;DATE7&gt;|<COMMENT1>|&lt;COMMENT1&gt;", " 5/ 9| 5/ 9|c1|c1", 1},
        {1, "&lt;DATE7", "&lt;DATE7", 1},
    };
    for (const Case& c : cases) {
        int ok = -1;
        EXPECT_EQ(Merge(c.text, c.mode, 1, &ok), c.expected) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST_F(KeywordTest, HtmlModeEscapesValuesAndLinksAddresses)
{
    job.m_toName = "A&B";
    job.m_comment[0] = "mail x@example.com now";
    job.m_respFlag = 0;
    EXPECT_EQ(Merge("&lt;NAME&gt;", 4), "A&amp;B");
    EXPECT_EQ(Merge("&lt;COMMENT1&gt;", 4),
              "mail&nbsp;<a href=\"mailto:x@example.com\">x@example.com</a>&nbsp;now");
    // Modes 0 to 2 insert the value as it is.
    EXPECT_EQ(Merge("<NAME> <COMMENT1>", 0), "A&B mail x@example.com now");
    EXPECT_EQ(Merge("&lt;NAME&gt;", 1), "A&B");
}

TEST_F(KeywordTest, HtmlEscapeValueLinks)
{
    EXPECT_EQ(HtmlEscapeValue(true, "see http://ex.com/a?b=1&c=2 ok"),
              "see&nbsp;<a href=\"http://ex.com/a?b=1&amp;c=2\">http://ex.com/a?b=1&amp;c=2</a>&nbsp;ok");
    EXPECT_EQ(HtmlEscapeValue(true, "https://x.jp\r\nnext"),
              "<a href=\"https://x.jp\">https://x.jp</a><br>\r\nnext");
    // A value cannot leave the link or the page's markup: the character that ends the URL is
    // escaped like any other.
    EXPECT_EQ(HtmlEscapeValue(true, "http://a\"onclick=x <b>"),
              "<a href=\"http://a\">http://a</a>&quot;onclick=x&nbsp;&lt;b&gt;");
    EXPECT_EQ(HtmlEscapeValue(true, "http://a<script>"), "<a href=\"http://a\">http://a</a>&lt;script&gt;");
    // A URL ends at a double-byte character, which is copied.
    EXPECT_EQ(HtmlEscapeValue(true, std::string("http://a") + "あ"_sj),
              std::string("<a href=\"http://a\">http://a</a>") + "あ"_sj);
    EXPECT_EQ(HtmlEscapeValue(false, "a@b.jp <x>"), "a@b.jp&nbsp;&lt;x&gt;");
}

TEST_F(KeywordTest, HonorificFollowsTheMaskOfThePart)
{
    job.m_respFlag = 2;   // subject only
    EXPECT_EQ(Merge("<NAME>", 0, 1), "山田"_sj);
    EXPECT_EQ(Merge("<NAME>", 0, 2), "山田様"_sj);
    EXPECT_EQ(GetHonorific(4, "様"_sj, 4), "様"_sj);
    EXPECT_EQ(GetHonorific(3, "様"_sj, 4), "");
    // No honorific stands after an empty name.
    job.m_toName.clear();
    int ok = -1;
    EXPECT_EQ(Merge("[<NAME>]", 0, 2, &ok), "[]");
    EXPECT_EQ(ok, 0);
}

TEST_F(KeywordTest, MissingValuesSetTheBitOfThePart)
{
    job.m_toName.clear();
    const struct {
        int part;
        unsigned bit;
    } parts[] = {{1, 0x100}, {2, 0x80}, {4, 0x200}, {8, 0x1000}};
    for (const auto& p : parts) {
        ctx.Reset();
        int ok = -1;
        Merge("x<NAME>", 0, p.part, &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(ctx.CheckBits(), p.bit) << p.part;
    }
}

TEST_F(KeywordTest, ContactFolderAndFastSendLimitComments)
{
    job.m_csv = 0;   // a folder list has one comment column
    int ok = -1;
    EXPECT_EQ(Merge("<COMMENT1>", 0, 1, &ok), "c1");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Merge("<COMMENT2>", 0, 1, &ok), "");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits() & 0x800, 0u);

    job.m_csv = 1;
    job.m_speed = 1;   // several recipients in one mail: no recipient values
    ctx.Reset();
    EXPECT_EQ(Merge("<NAME>,<MAIL>,<COMMENT1>,<MYNAME>", 0, 1, &ok), ",,,Sender");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), 0x800u | 0x100u);
    EXPECT_EQ(ctx.InsertCount(), 3);
}

TEST_F(KeywordTest, InsertionCounterCountsRecipientAndDynamicKeywords)
{
    Merge("<MYNAME><MYMAIL><KEY1>");
    EXPECT_EQ(ctx.InsertCount(), 0);
    Merge("<DATE1>");
    EXPECT_EQ(ctx.InsertCount(), 1);
    job.m_toName.clear();
    Merge("<NAME><COMMENT50>");   // counted whether or not there is a value
    EXPECT_EQ(ctx.InsertCount(), 3);
}

TEST_F(KeywordTest, DateAndTimeTexts)
{
    const struct {
        std::string keyword;
        std::string expected;
    } cases[] = {
        {"<DATE1>", "2012年 5月9日"_sj}, {"<DATE2>", "2012/ 5/9"},    {"<DATE3>", "12/ 5/9"},
        {"<DATE4>", "平成24年 5月9日"_sj}, {"<DATE5>", "H24, 5, 9"},    {"<DATE6>", " 5月 9日"_sj},
        {"<DATE7>", " 5/ 9"},              {"<TIME1>", "13時 5分"_sj},  {"<TIME2>", "13: 5:07"},
        {"<TIME3>", "13:05"},              {"<TIME4>", "13時 5分07秒"_sj}, {"<TIME5>", "午後 1時 5分"_sj},
        {"<TIME6>", " 1:05 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Merge(c.keyword), c.expected) << c.keyword;

    const struct {
        int hour, minute;
        std::string time6;
    } clock12[] = {{9, 3, " 9:03 AM"}, {0, 30, "12:30 AM"}, {12, 30, "12:30 PM"}, {23, 59, "11:59 PM"}};
    for (const auto& c : clock12) {
        ctx.Settings().clock = [&] { return brl::LocalTimeOf(2024, 1, 2, c.hour, c.minute, 0); };
        EXPECT_EQ(Merge("<TIME6>"), c.time6);
    }
    ctx.Settings().clock = [] { return brl::LocalTimeOf(2024, 1, 2, 9, 3, 0); };
    EXPECT_EQ(Merge("<TIME5>"), "午前 9時 3分"_sj);
}

// The local time is converted once per second of a run, not once per recipient: within one
// second a change of the zone does not show, the next second it does.
TEST_F(KeywordTest, LocalTimeIsReadOncePerSecond)
{
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    std::time_t now = 1700000000; // 22:13:20 UTC
    ctx.Settings().clock = [&] { return now; };
    EXPECT_EQ(Merge("<TIME3>"), "22:13");
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(Merge("<TIME3>"), "22:13");
    now += 1;
    EXPECT_EQ(Merge("<TIME3>"), " 7:13");
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(KeywordTest, EraOfDate4And5ChangesOnFirstMay2019)
{
    ctx.Settings().clock = [] { return brl::LocalTimeOf(2019, 4, 30, 12, 0, 0); };
    EXPECT_EQ(Merge("<DATE4>|<DATE5>"), std::string("平成31年 4月30日"_sj) + "|H31, 4,30");
    ctx.Settings().clock = [] { return brl::LocalTimeOf(2019, 5, 1, 0, 0, 0); };
    EXPECT_EQ(Merge("<DATE4>|<DATE5>"), std::string("令和 1年 5月1日"_sj) + "|R 1, 5, 1");
    ctx.Settings().clock = [] { return brl::LocalTimeOf(2025, 12, 31, 23, 59, 59); };
    EXPECT_EQ(Merge("<DATE4>|<DATE5>"), std::string("令和 7年12月31日"_sj) + "|R 7,12,31");
}

TEST_F(KeywordTest, SignaturesAreReadAtEachUse)
{
    const std::string sign = brl::JoinPath(home.DataHome(), "sig.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(sign, "--\r\nSender\r\n"));
    job.m_sign = sign;
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign1.txt"), "Second\r\nline a\r\nline b\r\n"));
    EXPECT_EQ(Merge("<SIGNP>"), "--\r\nSender\r\n");
    EXPECT_EQ(Merge("<SIGN2>"), "line a\r\nline b\r\n");
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign1.txt"), "Second\r\nchanged\r\n"));
    EXPECT_EQ(Merge("&lt;SIGN2&gt;", 1), "changed\r\n");
    int ok = -1;
    EXPECT_EQ(Merge("<SIGN3>", 0, 1, &ok), "");   // no file: empty value
    EXPECT_EQ(ok, 0);
    job.m_sign = brl::JoinPath(home.DataHome(), "missing.txt");
    EXPECT_EQ(Merge("<SIGNP>", 0, 1, &ok), "");
    EXPECT_EQ(ok, 0);
}

// Signature files in UTF-8 go in as their text; one holding what Shift-JIS lacks goes in with
// its 〓 and makes the merge report it, naming the file and the characters.
TEST_F(KeywordTest, Utf8SignaturesGoInDecodedAndTheirMissingCharactersAreReported)
{
    const std::string sign = brl::JoinPath(home.DataHome(), "sig.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(sign, "--\r\n山田商店\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign0.txt"), "名前\r\n雪☃\r\n"));
    job.m_sign = sign;
    int ok = -1;
    EXPECT_EQ(Merge("<SIGNP>", 0, 1, &ok), "--\r\n山田商店\r\n"_sj);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(ctx.TakeProblems().empty());

    EXPECT_EQ(Merge("<SIGN1>", 0, 1, &ok), "雪〓\r\n"_sj);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), brl::kCheckBadBodyChars);
    const std::vector<std::string> problems = ctx.TakeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("sign0.txt"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("U+2603"), std::string::npos) << problems[0];
}

// Each of 〜 − ‖ — ¢ £ ¬ in a merged part keeps the forms of the text it came from: the body's
// or the subject's own, a signature file's, the project's signature file's; values without a
// file of their own (names, keys) take the forms of the text around them.
TEST_F(KeywordTest, EachPieceKeepsTheFormsOfItsText)
{
    const std::string seven = "〜−‖―¢£¬"_sj;
    const std::string jis = "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC";
    const std::string windows = "\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2";
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign0.txt"), "一\r\nA" + jis + "\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign1.txt"), "二\r\nB"_sj + seven + "\r\n"));
    const std::string signFile = brl::JoinPath(home.DataHome(), "sig.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(signFile, "C\u301C" + windows + "\r\n"));   // both forms of 〜: each its own
    job.m_sign = signFile;
    job.m_key[0] = seven;
    struct Case {
        const char* name;
        int part, mode;
        unsigned bodyForms, subjectForms;
        std::string text, utf8;
    };
    const Case cases[] = {
        {"JIS body, signatures of both forms", 1, 0, 0x7F, 0, seven + "<SIGN1><SIGN2><SIGNP><KEY1>",
         jis + "A" + jis + "\r\nB" + windows + "\r\nC\u301C" + windows + "\r\n" + jis},
        {"a body with 〜 alone in JIS form", 1, 0, 0x01, 0x7F, seven + "<SIGN1>",
         "\u301C\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2A" + jis + "\r\n"},
        {"Windows body, HTML", 1, 4, 0, 0, seven + "&lt;SIGN1&gt;", windows + "A" + jis + "<br>\r\n"},
        {"the subject's own forms", 2, 0, 0, 0x7F, seven + "<KEY1><SIGN2>", jis + jis + "B" + windows},
        {"an attachment name", 8, 0, 0x7F, 0x7F, seven, windows},
    };
    for (const Case& c : cases) {
        job.m_jisForms = c.bodyForms;
        job.m_subjectJisForms = c.subjectForms;
        brl::JisFormsEach forms;
        int ok = -1;
        const std::string merged = MergeKeywords(c.part, c.mode, 1, c.text, ok, job, ctx, &forms);
        EXPECT_EQ(ok, 1) << c.name;
        EXPECT_EQ(brl::Cp932ToUtf8(merged, forms), c.utf8) << c.name;
    }
}

// Within one piece (the body, the subject, a signature file) each occurrence of 〜 − ‖ — ¢ £ ¬
// keeps its own form where the piece holds both forms of one; a value that is no file of its
// own takes the piece's set.
TEST_F(KeywordTest, EachOccurrenceKeepsItsFormWithinItsPiece)
{
    const std::string line = "〜～−－‖∥¢￠";
    const std::string other = "—―£￡¬￢";
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign0.txt"), "一\r\n" + line + "\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(brl::JoinPath(home.DataHome(), "sign1.txt"), "二\n" + other + "\n"));
    const std::string signFile = brl::JoinPath(home.DataHome(), "sig.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(signFile, other + std::string(1, '\0') + line));   // the NUL ends what is inserted
    job.m_sign = signFile;
    job.m_key[0] = "〜"_sj;
    // The piece's own forms as the program reads them from what was typed or read.
    auto formsOf = [](const std::string& utf8, unsigned& jisForms) {
        brl::JisFormsEach each;
        jisForms = brl::JisFormsOfUtf8(utf8, &each);
        return each;
    };
    struct Case {
        const char* name;
        int part;
        std::string typed;   // the piece as UTF-8
        std::string utf8;
    };
    const Case cases[] = {
        {"the issue's line in the body and its signatures", 1, line + "<SIGN1><SIGNP>\r\n<SIGN2>",
         line + line + "\r\n" + other + "\r\n" + other + "\r\n"},
        {"the subject, a key between", 2, "件名" + line + "<KEY1>" + other, "件名" + line + "\uFF5E" + other},
        {"Windows' forms first", 1, "￢¬￡£―— <SIGN1>", "￢¬￡£―— " + line + "\r\n"},
        {"a keyword holding one", 1, "〜<EM f89f f660 476a ～>〜", "〜【～】〜"},
    };
    for (const Case& c : cases) {
        const std::string sjis = brl::Utf8ToCp932(c.typed);
        unsigned& ownSet = c.part == 1 ? job.m_jisForms : job.m_subjectJisForms;
        (c.part == 1 ? job.m_jisFormsEach : job.m_subjectJisFormsEach) = formsOf(c.typed, ownSet);
        brl::JisFormsEach forms;
        int ok = -1;
        const std::string merged = MergeKeywords(c.part, 0, 1, sjis, ok, job, ctx, &forms);
        EXPECT_EQ(brl::Cp932ToUtf8(merged, forms), c.utf8) << c.name;
        job.m_jisFormsEach.clear();
        job.m_subjectJisFormsEach.clear();
    }

    // A step before the merge that dropped one of them (a condition's line) leaves the piece
    // its set: none of its occurrences takes another's form.
    unsigned set = 0;
    job.m_jisFormsEach = formsOf("〜～〜", set);
    job.m_jisForms = set;
    brl::JisFormsEach forms;
    int ok = -1;
    const std::string merged = MergeKeywords(1, 0, 1, "〜～"_sj, ok, job, ctx, &forms);
    EXPECT_EQ(brl::Cp932ToUtf8(merged, forms), "～～");
}

// A keyword without a value is named with the part it stands in, as the user wrote it.
TEST_F(KeywordTest, MissingValuesAreNamedForTheSendLog)
{
    job.m_comment[2].clear();
    int ok = -1;
    Merge("x&lt;COMMENT3&gt;", brl::kMergeHtml, brl::kMergeBody, &ok);
    Merge("<comment3>", 0, brl::kMergeSubject, &ok);
    EXPECT_EQ(ctx.TakeProblems(), (std::vector<std::string>{"本文の差し込み項目 <COMMENT3> に値がありません"_sj,
                                                             "件名の差し込み項目 <comment3> に値がありません"_sj}));
    EXPECT_TRUE(ctx.TakeProblems().empty());
}

TEST_F(KeywordTest, EmojiTagExpandsForTheRecipientsCarrier)
{
    const std::string tag = "<EM f89f f660 476a 晴れ>"_sj;
    job.m_address = "taro@docomo.ne.jp";
    int ok = -1;
    EXPECT_EQ(MergeKeywords(1, 0, 1, tag, ok, job, ctx), "\xF8\x9F");
    EXPECT_EQ(ok, 1);
    job.m_address = "taro@example.com";
    EXPECT_EQ(Merge(tag), "【晴れ】"_sj);
    EXPECT_EQ(Merge("&lt;EM f89f f660 476a 晴れ&gt;"_sj, 1), "【晴れ】"_sj);
    EXPECT_EQ(ctx.InsertCount(), 3);
    // A lone "<EM " is text.
    EXPECT_EQ(Merge("<EM x"), "<EM x");
}

TEST_F(KeywordTest, PreviewPageMarksKeywordsAndBadCharacters)
{
    job.m_comment[0].clear();
    int ok = -1;
    const std::string page = Merge("&lt;NAME&gt;&lt;MYNAME&gt;&lt;COMMENT1&gt;&lt;DATE7&gt;", 3, 1, &ok);
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD><STYLE>\r\n"
                         "BODY {font-family=\"Face\" }\r\nTT {font-family=\"Face\"}\r\n<!--\r\nBODY{font-size : 10pt;}\r\n"
                         "TABLE{font-size : 10pt;}\r\n-->\r\n</STYLE></HEAD><BODY>\r\n",
                         0),
              0u);
    const std::string body = std::string(PreviewSpanRecipient(0)) + "山田様"_sj + "</FONT>" +
                             std::string(PreviewSpanSender(0)) + "Sender</FONT>" + std::string(PreviewSpanMissing(0)) +
                             "&lt;COMMENT1&gt;</FONT>" + std::string(PreviewSpanDynamic(0)) + "&nbsp;5/&nbsp;9</FONT>";
    EXPECT_NE(page.find(body + "</BODY></HTML>\r\n"), std::string::npos) << page;
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), 0x100u);

    // Half-width kana and the NEC special row are marked outside tags and quotes.
    ctx.Reset();
    const std::string marked = Merge("<a title=\"\xB1\">\xB1\x87\x54\x88\x9F</a>", 3, 2, &ok);
    EXPECT_NE(marked.find(std::string("<a title=\"\xB1\">") + std::string(PreviewSpanMissing(0)) + "\xB1</FONT>" +
                          std::string(PreviewSpanMissing(0)) + "\x87\x54</FONT>\x88\x9F</a>"),
              std::string::npos);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ctx.CheckBits(), 0x20u);
    bool found = true;
    EXPECT_EQ(MarkBadCharacters("漢字"_sj, found), "漢字"_sj);
    EXPECT_FALSE(found);
}

TEST_F(KeywordTest, HeaderPartsDropLineBreaksFromValues)
{
    static constexpr char kName[] = "Evil\r\nBcc: victim@example.com\0x";
    job.m_toName.assign(kName, sizeof kName - 1);
    job.m_respFlag = 0;
    for (int part : {2, 4, 8})
        EXPECT_EQ(Merge("Hi <NAME>", 0, part), "Hi EvilBcc: victim@example.comx") << part;
    // The body keeps the value's line breaks; the template's own text is not touched.
    EXPECT_EQ(Merge("<NAME>", 0, 1), job.m_toName);
    EXPECT_EQ(Merge("a\r\nb<MAIL>", 0, 2), "a\r\nbyamada@example.jp");
}

TEST_F(KeywordTest, EachRunKeepsItsOwnCheckMask)
{
    // A send in progress has found a keyword without value in a body.
    MergeContext send;
    job.m_toName.clear();
    int ok = 1;
    MergeKeywords(1, 0, 1, "<NAME>", ok, job, send);
    ASSERT_EQ(send.CheckBits(), 0x100u);

    // Previews on the UI thread start from a clean mask of their own, again and again.
    std::thread sender([&] {
        CSendJob mine = job;
        for (int i = 0; i < 2000; ++i) {
            int k = 1;
            MergeKeywords(2, 0, 1, "<NAME>", k, mine, send);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        MergeContext preview;
        preview.Reset();
        int k = 1;
        MergeKeywords(1, 0, 0, "<MYNAME>", k, job, preview);
        EXPECT_EQ(preview.CheckBits(), 0u);
    }
    sender.join();
    EXPECT_EQ(send.CheckBits(), 0x100u | 0x80u);
    EXPECT_EQ(send.InsertCount(), 2001);
}

} // namespace
