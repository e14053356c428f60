// Carrier adaptation of HTML mail, the decoration test, line breaking, the weight of a mobile
// mail with its limit report, and the mobile sample bodies.
#include "compose/carrier_adapt.h"

#include <gtest/gtest.h>

#include "compose/body_files.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/scan_work.h"
#include "tests/support/test_env.h"

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Breaks already in the source are not doubled: the ones after the BODY tag and the first DIV come
// out as they went in. Two breaks stand before an OBJECT, so `</DIV><OBJECT` gains an empty line,
// while `</OBJECT><EMBED` and `</P></BODY>` stay joined.
TEST(CarrierAdaptTest, BreaksLinesAtBlocks)
{
    const std::string html = "<HTML><BODY bgColor=#fff>\r\n<DIV>a</DIV>\r\n<DIV>b</DIV><OBJECT data=\"x.swf\">"
                             "<PARAM name=a value=b></OBJECT><EMBED src=y></EMBED><!-- c --><P>z</P></BODY></HTML>";
    EXPECT_EQ(BreakHtmlAfterBlocks(html),
              "<HTML><BODY bgColor=#fff>\r\n<DIV>a</DIV>\r\n<DIV>b</DIV>\r\n\r\n<OBJECT data=\"x.swf\">\r\n"
              "<PARAM name=a value=b>\r\n</OBJECT><EMBED src=y></EMBED>\r\n<!-- c -->\r\n<P>z</P></BODY></HTML>");
}

// One page goes through each carrier number, so the expected strings differ just where the
// carriers do. In 1, 2 and 4 a P becomes a DIV that keeps its attributes, but a P inside MARQUEE
// vanishes without a DIV. The sound tag is gone for 1 and 2.
TEST(CarrierAdaptTest, AdaptsParagraphsSoundAndFontsPerCarrier)
{
    const std::string html = "<HTML><BODY><P align=center>a</P><MARQUEE><P>m</P></MARQUEE>"
                             "<BGSOUND src=s.mid><FONT color=red size= 3>f</FONT><FONT size=\"7\">g</FONT></BODY></HTML>";
    const std::string head = "<HTML><BODY>\r\n";
    // With the third argument set, carrier 1 gets its font one step larger: `size= 3` becomes
    // `size= 4` with the blank after the equals sign kept. The quoted 7, the largest HTML font
    // size, stays 7.
    EXPECT_EQ(AdaptHtmlForCarrier(html, 1, true),
              head + "<DIV align=center>a</DIV><MARQUEE>m</MARQUEE><FONT color=red size= 4>f</FONT>"
                     "<FONT size=\"7\">g</FONT></BODY></HTML>");
    EXPECT_EQ(AdaptHtmlForCarrier(html, 2),
              head + "<DIV align=center>a</DIV><MARQUEE>m</MARQUEE><FONT color=red size= 3>f</FONT>"
                     "<FONT size=\"7\">g</FONT></BODY></HTML>");
    // SoftBank keeps the background sound.
    EXPECT_EQ(AdaptHtmlForCarrier(html, 4),
              head + "<DIV align=center>a</DIV><MARQUEE>m</MARQUEE><BGSOUND src=s.mid><FONT color=red size= 3>f</FONT>"
                     "<FONT size=\"7\">g</FONT></BODY></HTML>");
    // Other addresses get the page with its breaks only.
    EXPECT_EQ(AdaptHtmlForCarrier(html, 8, true), BreakHtmlAfterBlocks(html));
    // Neither 8 nor 0 is adapted: P, MARQUEE and BGSOUND remain, and the flag passed with 8 raises
    // no font size.
    EXPECT_EQ(AdaptHtmlForCarrier(html, 0), BreakHtmlAfterBlocks(html));
}

// In the source the PARAM sits inside a comment whose opening and closing lines carry the editor's
// note. Dropping both lines turns the PARAM into a live tag of the OBJECT. The same note after
// `</OBJECT>` must survive, so the removal has to depend on the position and not on the text
// alone. Carrier 8 shows that it happens without any other adaptation.
TEST(CarrierAdaptTest, DropsTheEditorsCommentsInsideObjects)
{
    const std::string html = std::string("<HTML><BODY><OBJECT data=\"f.swf\"><!-- この行は削除しないで下さい\r\n"_sj) +
                             "<PARAM name=movie value=f.swf>\r\nこの行は削除しないで下さい -->\r\n</OBJECT>"_sj +
                             "<!-- この行は削除しないで下さい -->"_sj + "</BODY></HTML>";
    EXPECT_EQ(AdaptHtmlForCarrier(html, 8),
              std::string("<HTML><BODY>\r\n\r\n<OBJECT data=\"f.swf\">\r\n<PARAM name=movie value=f.swf>\r\n</OBJECT>") +
                  "<!-- この行は削除しないで下さい -->\r\n"_sj + "</BODY></HTML>");
}

// The preview adapts like the carrier itself (P becomes DIV) and then differs in two places. A
// style block goes in just before `</HEAD>`, and both BLINK tags become escaped, visible text; the
// opening one loses its `class=x` and gains a note that the preview does not blink.
TEST(CarrierAdaptTest, PreviewShowsBlinkAsTextAndWrapsWords)
{
    const std::string html = "<HTML><HEAD></HEAD><BODY><BLINK class=x>b</BLINK><P>p</P></BODY></HTML>";
    EXPECT_EQ(AdaptHtmlForCarrierPreview(html, 1),
              std::string("<HTML><HEAD>\r\n<style type=\"text/css\">\r\n<!--\r\nbody { \r\nword-wrap: break-word;\r\n}\r\n"
                          "-->\r\n</style>\r\n</HEAD><BODY>\r\n&lt;BLINK&gt;(ﾌﾟﾚﾋﾞｭｰではﾌﾞﾘﾝｸしません)"_sj) +
                  "b&lt;/BLINK&gt;<DIV>p</DIV></BODY></HTML>");
    EXPECT_TRUE(Contains(AdaptHtmlForCarrierPreview(html, 8), "<P>p</P>"));
}

// A white background and left alignment count as undecorated, in either letter case and with or
// without quotes, and so do B and BR. Tag names must match as a whole: ABBR is not taken for A,
// nor HEAD for HR, which is why the row with FORM is false and the one with Hr is true.
TEST(CarrierAdaptTest, DecoratedHtml)
{
    const struct {
        std::string html;
        bool decorated;
    } cases[] = {
        {"<BODY bgColor=#ffffff><DIV align=left>x</DIV><B>b</B><BR>", false},
        {"<body bgcolor=\"#FFFFFF\"><div align=\"left\">x</div>", false},
        {"<BODY bgColor=#fff0f0>", true},
        {"<DIV align=center>x</DIV>", true},
        {"<DIV>x</DIV><IMG src=a.gif>", true},
        {"<a href=\"x\">x</a>", true},
        {"<ABBR>x</ABBR><HEAD><Hr>", true},
        {"<ABBR>x</ABBR><HEAD><FORM>", false},
        {"text with <blink>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDecoratedHtml(c.html), c.decorated) << c.html;

    // Tags that never close are each read once: the work follows the size of the text.
    auto repeat = [](std::string piece, std::string tail) {
        // Capturing by value gives the returned function its own piece and tail. References would
        // dangle, because both are parameters of a call that has ended by the time the function
        // runs.
        return [=](int n) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += piece;
            return text + tail;
        };
    };
    // Both texts punish a reader that scans ahead from each tag start. With 1000 pieces of `<DIV x
    // `, 7000 characters, looking for the closing sign from every start would read about 3.5
    // million characters. In the second text the sign exists, but at the far end, so each search
    // would succeed just as late.
    const brl::test::ReaderWork works[] = {
        {"<DIV that never closes", repeat("<DIV x ", ""), {}},
        {"<BODY and one '>' at the end", repeat("<BODY x ", ">"), {}},
    };
    // Each entry is copied because the array is const and its empty last member is filled in here.
    // The reader also checks the answer, so a quick but wrong result fails too.
    for (brl::test::ReaderWork w : works) {
        w.read = [](const std::string& html) { EXPECT_FALSE(IsDecoratedHtml(html)); };
        brl::test::ExpectLinearWork(w);
    }
}

// GoogleTest builds a new fixture for each test, so the files, job fields and context of one test
// do not reach the next.
struct MobileContentTest : ::testing::Test {
    brl::test::TempHome home;
    std::string folder;
    CSendJob job;
    brl::MergeContext ctx;

    void SetUp() override
    {
        folder = home.DataHome();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(brl::CreateDirectories(folder));
        job.m_toName = "Yamada";
    }

    // Returns the full path for tests that compare against it; callers that refer to the file by
    // its bare name ignore it. EXPECT is used since the ASSERT macros do not compile in a function
    // that returns a value.
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = brl::JoinPath(folder, name);
        EXPECT_TRUE(brl::WriteFileAtomic(path, bytes));
        return path;
    }
};

// The file sizes are chosen so that each sum can be traced: pictures 100 + 200 + 10 = 310, flash
// 30, sound 50, attachment 1000. The same numbers return in the limit report as 390 (310 + 30 +
// 50) and 1390 (390 + 1000).
TEST_F(MobileContentTest, MeasuresTheMailAndChecksTheHandsets)
{
    const std::string a = File("a.gif", "GIF89a" + std::string(94, 'a'));
    File("b.png", std::string(200, 'b'));
    const std::string c = File("c.gif", "GIF87a" + std::string(4, 'c'));
    File("f.swf", std::string(30, 'f'));
    File("s.mid", std::string(50, 's'));
    const std::string att = File("Yamada.pdf", std::string(1000, 'p'));
    // The field is merged before it is split: `<NAME>` becomes the job's m_toName, giving
    // Yamada.pdf, and the two trailing separators add no empty entries.
    job.m_attf = brl::JoinPath(folder, "<NAME>.pdf") + "||";
    const std::string html = "<HTML><BODY bgColor=#ffffff><DIV>&lt;NAME&gt;</DIV><IMG src=\"a.gif\"><img src=\"a.gif\">"
                             "<FONT color=red><IMG src=\"file://" + c + "\"></FONT><IMG src=\"b.png\">"
                             "<OBJECT data=\"f.swf\"></OBJECT><BGSOUND src=\"s.mid\"></BODY></HTML>";
    const brl::MobileContent content = brl::MeasureMobileContent(html, job, ctx, folder);
    EXPECT_EQ(content.pictures, (std::vector<std::string>{a, c, brl::JoinPath(folder, "b.png")}));
    EXPECT_EQ(content.flash, (std::vector<std::string>{brl::JoinPath(folder, "f.swf")}));
    EXPECT_EQ(content.sound, brl::JoinPath(folder, "s.mid"));
    EXPECT_EQ(content.attachments, (std::vector<std::string>{att}));
    EXPECT_TRUE(content.pictureInTag);
    EXPECT_EQ(content.textSize, static_cast<long long>(std::string("Yamada\r\n").size()));
    // A lower bound is enough here: a merge that turns the 12 characters of `&lt;NAME&gt;` into
    // the 6 of Yamada shortens the page by 6, well within the 20 allowed.
    EXPECT_GT(content.htmlSize, static_cast<long long>(html.size()) - 20);
    EXPECT_EQ(content.PictureBytes(), 100 + 200 + 10);
    EXPECT_EQ(content.TotalSize(), content.BodySize() + 1000 + 310 + 30 + 50);

    const std::string summary = brl::FormatContentSummary(content);
    EXPECT_TRUE(Contains(summary, "<DIV style=\"color : white;background-color : gray;\">ﾃｷｽﾄ本文</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(summary, "HTML本文"_sj));
    EXPECT_TRUE(Contains(summary, "<DIV><IMG SRC=\"" + a + "\"></DIV>\r\n<DIV>a.gif</DIV><DIV>100 ﾊﾞｲﾄ(100 ﾊﾞｲﾄ)</DIV>"_sj));
    EXPECT_TRUE(Contains(summary, "<DIV>s.mid</DIV><DIV>50 ﾊﾞｲﾄ(50 ﾊﾞｲﾄ)</DIV>"_sj));
    EXPECT_TRUE(Contains(summary, "Yamada.pdf</DIV><DIV>1000 ﾊﾞｲﾄ"_sj));
    EXPECT_TRUE(Contains(summary, "dimgray;\">合計 "_sj));

    const std::string report = brl::FormatMobileLimitReport(content);
    const std::string ng = "<DIV style=\"color : white;background-color : darkred;\">";
    EXPECT_TRUE(Contains(report, ng + "添付ﾌｧｲﾙ種別:NG b.png</DIV>\r\n"_sj));
    // A single refused picture, here the PNG, must suppress the OK line for the picture types.
    EXPECT_FALSE(Contains(report, "画像ｧｲﾙ種別:OK"_sj));
    EXPECT_TRUE(Contains(report, ng + "ﾌｧｲﾙ種別(GIF87a):NG "_sj + c + "</DIV>\r\n"));
    // Both GIFs are accepted by type, but the version check reads the file's signature: a.gif
    // begins with GIF89a and must not be reported.
    EXPECT_FALSE(Contains(report, "(GIF87a):NG " + a));
    EXPECT_TRUE(Contains(report, ng + "ﾀｸﾞの中にIMGﾀｸﾞあります</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(report, ng + "ﾌｧｲﾙ構成:NG Flashﾌｧｲﾙと音声ﾌｧｲﾙの同時指定</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>画像ｻｲｽﾞ:OK 390/90000 ﾊﾞｲﾄ</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>添付ｻｲｽﾞ:OK 1000/200000 ﾊﾞｲﾄ</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>ﾌｧｲﾙｻｲｽﾞ:OK 1390/10000 ﾊﾞｲﾄ</DIV>\r\n"_sj));
    EXPECT_TRUE(Contains(report, "<DIV style=\"color : white; background-color : gray;\">au 100K</DIV>\r\n"));
}

TEST_F(MobileContentTest, PictureCountsAgainstEachProfile)
{
    brl::MobileContent content;
    // Eleven is one more than the smallest limit of 10 and below the limits of 20 and 25, so one
    // content yields both verdicts. The text size of 20000 does the same between 10000 and 30000.
    for (int i = 0; i < 11; ++i)
        content.pictures.push_back("/missing/p" + std::to_string(i) + ".gif");   // unreadable: size 0
    content.textSize = 20000;
    const std::string report = brl::FormatMobileLimitReport(content);
    const std::string ng = "<DIV style=\"color : white;background-color : darkred;\">";
    std::size_t count = 0;
    // The search resumes one character after each hit; without the increment it would find the
    // same line forever.
    for (std::size_t at = 0; (at = report.find(ng + "画像個数:NG 11/10 個</DIV>"_sj, at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 2u);   // DoCoMo 1.0/2.0 and au 10K
    EXPECT_TRUE(Contains(report, "<DIV>画像個数:OK 11/20 個</DIV>"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>画像個数:OK 11/25 個</DIV>"_sj));
    EXPECT_TRUE(Contains(report, ng + "本文ｻｲｽﾞ:NG 20000/10000 ﾊﾞｲﾄ</DIV>"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>本文ｻｲｽﾞ:OK 20000/30000 ﾊﾞｲﾄ</DIV>"_sj));
    EXPECT_TRUE(Contains(report, "<DIV>画像ｧｲﾙ種別:OK (gif/jpeg/swf)</DIV>"_sj));
    EXPECT_FALSE(Contains(report, "画像ｻｲｽﾞ"_sj));   // no bytes: no line

    // A plain body is measured as text only.
    job.m_attf.clear();
    const brl::MobileContent plain = brl::MeasureMobileContent("<HTML><BODY><DIV>abc</DIV></BODY></HTML>", job, ctx);
    EXPECT_EQ(plain.htmlSize, 0);
    EXPECT_FALSE(Contains(brl::FormatContentSummary(plain), "HTML本文"_sj));
    EXPECT_TRUE(Contains(brl::FormatMobileLimitReport(plain), "共通項目</DIV>\r\n<DIV>OK</DIV>"_sj));
}

TEST_F(MobileContentTest, ReportPagesAndSamples)
{
    // The size argument is not written out as points: 12 appears in the page as 10PT.
    const std::string page = brl::FormatMobileReportPage("<DIV>x</DIV>", "Face", 12);
    // A backward search limited to position 0 can match just at the start, so this checks that the
    // page begins with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0), 0u);
    EXPECT_TRUE(Contains(page, "BODY{FONT-FAMILY=\"Face\"; FONT-SIZE: 10PT;}"));
    EXPECT_TRUE(Contains(page, "<DIV>x</DIV>"));

    const std::string data = brl::JoinPath(home.DataHome(), "Brelvane");
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Text")));
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "TextCtl")));
    // The sample number counts from zero, so 2 writes the file whose name ends in 3. The settings
    // are then read back through the control file that belongs to this body path.
    const std::string sample = brl::WriteMobileSample(2, data, "Face", true);
    ASSERT_EQ(sample, brl::JoinPath(data, "Text", "携帯ｻﾝﾌﾟﾙ3.html"_sj));
    const std::string body = brl::test::ReadFileBytes(brl::ToSystemPath(sample));
    EXPECT_TRUE(IsHtml4Doctype(body));
    EXPECT_TRUE(Contains(body, "FONT-SIZE: 12pt;"));
    EXPECT_FALSE(IsGif87File(brl::JoinPath(data, "Text", "Open.gif")));
    // The exact size also proves that the picture was written beside the sample.
    EXPECT_EQ(GetFileSizeOf(brl::JoinPath(data, "Text", "Open.gif")), 93);
    CSendJob control;
    ASSERT_TRUE(ReadBodyControlFile(GetBodyControlPath(sample, data), control));
    EXPECT_EQ(control.m_subject, "携帯<EM f977 f6fa 4523 メール>のサンプル"_sj);
    EXPECT_EQ(control.m_attf, "");
    EXPECT_EQ(control.m_beta, 1);
    EXPECT_EQ(control.m_priority, 3);
    EXPECT_EQ(control.m_keitai, 1);
    EXPECT_TRUE(IsDecoratedHtml(brl::test::ReadFileBytes(brl::ToSystemPath(brl::WriteMobileSample(1, data, "F", false)))));

    EXPECT_TRUE(brl::HtmlToolbarStatesForMobile(1, true).empty());
    const auto states = brl::HtmlToolbarStatesForMobile(2, true);
    // The size is asserted first because front and back on an empty vector are undefined.
    ASSERT_EQ(states.size(), 10u);
    EXPECT_EQ(states.front(), (std::pair<int, bool>(6221, false)));
    EXPECT_EQ(states.back(), (std::pair<int, bool>(6218, true)));
}

} // namespace
