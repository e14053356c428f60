// The HTML mail builder and its HTML text routines: nesting per carrier, inline images as cid:
// parts, failures of images and attachments, signing, and the mails read back by Python.
#include "mail/html_mime_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "core/quoted_printable.h"
#include "mail/boundary_rand.h"
#include "mail/header_encoders.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/fuzz/text_part_input.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/scan_work.h"
#include "tests/support/test_env.h"

using namespace brl::literals;
using brl::test::AsSentMail;
using brl::test::NoCr;
using brl::test::PartText;
using brl::test::Sha256Hex;
using brl::test::Str;
using brl::test::Utf8;

namespace {

std::string Binary(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    return s;
}

struct HtmlFixture : ::testing::Test {
    brl::test::TempHome home;
    brl::test::MessageCapture boxes;
    brl::test::FakeMerger merger;
    brl::MimeBuildInput in;
    std::string folder;  // CP932
    std::string gif1 = Binary(3000, 1), gif2 = Binary(7000, 2), pdf = Binary(9000, 3);

    void SetUp() override
    {
        brl::SeedBoundaryRand(1);
        folder = brl::Utf8ToCp932(home.Root()) + "/body";
        brl::CreateDirectories(folder + "/img");
        brl::test::WriteFileBytes(home.Root() + "/body/img/top.gif", gif1);
        brl::test::WriteFileBytes(home.Root() + "/body/" + Utf8("写真.jpg"_sj), gif2);
        brl::test::WriteFileBytes(home.Root() + "/price.pdf", pdf);
        in.imageFolder = folder;
        in.hooks.merger = &merger;
    }

    std::string PdfPath() const { return brl::Utf8ToCp932(home.Root()) + "/price.pdf"; }

    // Images: one relative twice, one absolute file URL, one on the web.
    std::string ImageHtml() const
    {
        return "<html><body><div>こんにちは、&lt;NAME&gt;様。</div>"
               "<div><img src=\"img/top.gif\" width=\"10\"></div>"
               "<div><IMG alt=\"again\" src=\"img/top.gif\"></div>"
               "<div><img src=\"file://"_sj + folder + "/写真.jpg\"></div>"_sj +
               "<div><img src=\"https://example.jp/web.png\"></div>"
               "<div>&nbsp;</div><div>Hello <b>world</b>.</div></body></html>";
    }
};

} // namespace

TEST(HtmlText, HtmlToTextTable)
{
    struct Case {
        std::string html, text, divs;
    } cases[] = {
        {"<div>abc</div><div>&nbsp;</div><div>def</div>", "abc\r\n \r\ndef\r\n", "abc\r\n\r\ndef\r\n"},
        {"<br>", "", ""},
        {"<!-- x <br> --><p>a&lt;EM 1 2&gt;</p>", "a<EM 1 2>\r\n", "a<EM 1 2>\r\n"},
        {"Hello <b>world</b>", "Hello world", "Hello world"},
        {"<a href=\"x <br> y\">link</a>", "link", "link"},
        {"<div>\"重要\" なお知らせ</div><div>続き\"</div>"_sj, "\"重要\" なお知らせ\r\n続き\"\r\n"_sj,
         "\"重要\" なお知らせ\r\n続き\"\r\n"_sj},
        {"&amp;&quot;&LT;&gt;", "&\"<>", "&\"<>"},
        {"日本語 テキスト\r\n続き<BR>"_sj, "日本語 テキスト続き\r\n"_sj, "日本語 テキスト続き\r\n"_sj},
        {"<ul><li>一</li><li>二</li></ul><table><tr><td>x</td></tr></table>"_sj, "一\r\n二\r\nx\r\n"_sj,
         "一\r\n二\r\nx\r\n"_sj},
        // Every reference is its character, else its usual written form, a blank for a blank
        // of any width, nothing for a sign that shows none; only one with no form is 〓.
        {"森&#40407;外と&#9731;&#x3042;&#12354;"_sj, "森〓外と〓ああ"_sj, "森〓外と〓ああ"_sj},
        {"caf&eacute; &copy; &hellip;&alpha;&Omega;&times;", "cafe (C) …αΩ×"_sj, "cafe (C) …αΩ×"_sj},
        {"Copyright &copy; 2026 Peers&reg; Mail&trade;", "Copyright (C) 2026 Peers(R) MailTM",
         "Copyright (C) 2026 Peers(R) MailTM"},
        {"合計（税込）&yen;66,000 &#165;1"_sj, "合計（税込）￥66,000 ￥1"_sj, "合計（税込）￥66,000 ￥1"_sj},
        {"a&ensp;b&emsp;c&thinsp;d&#x3000;e&shy;f&zwj;g", "a b c d　efg"_sj, "a b c d　efg"_sj},
        {"&#150;&#153;&#128;&#x93;x&#x94;", "-TMEUR“x”"_sj, "-TMEUR“x”"_sj},
        {"&#0;&#xD800;&#1114112;", "〓〓〓"_sj, "〓〓〓"_sj},
        // A reference to a tab, a line break or a form feed is that white space; one to another
        // control character shows nothing. In preformatted text &#10; ends a line.
        {"a&#10;b&#13;c&#9;d  &#9;e&#7;f&#x7F;g&#x0C;h&#10", "a b c d efg h", "a b c d efg h"},
        {"一&#10;二 &#10; 三<pre>x&#10;y&#13;z&#9;</pre>"_sj, "一二三\r\nx\r\ny z\t\r\n"_sj, "一二三\r\nx\r\ny z\t\r\n"_sj},
        // HTML's legacy names need no ';' (the longest one that starts the text is read);
        // numbers need none either.
        {"&copy 2026&nbsp&amp;&ampx &notit &LT;&GT &#169a &#x41;", "(C) 2026 &&x ¬it <> (C)a A"_sj,
         "(C) 2026 &&x ¬it <> (C)a A"_sj},
        // No reference: an unknown name, a name that needs its ';', no digits.
        {"&bogus; a & b &#x; &#a; &hellip &Amp;", "&bogus; a & b &#x; &#a; &hellip &Amp;",
         "&bogus; a & b &#x; &#a; &hellip &Amp;"},
        // An empty block is one empty line; a block's end after a <br> or an inner block none.
        {"<div>a</div><div><br></div><div>b</div>", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        // The empty line of a second <br> is the page's, and the paragraph's gap follows it.
        {"<div>a<br></div><div>b<br><br></div><p>c</p>", "a\r\nb\r\n\r\n\r\nc\r\n", "a\r\nb\r\n\r\n\r\nc\r\n"},
        {"<div><div><p>a</p></div></div><ul><li><div>b</div></li></ul><div></div>c", "a\r\n\r\nb\r\nc",
         "a\r\n\r\nb\r\nc"},
        // A paragraph stands apart by one empty line, closed or not, but at the text's ends.
        {"<p>一</p><p>二</p>前<p>段落<div>塊</div>後<P>三"_sj, "一\r\n\r\n二\r\n\r\n前\r\n\r\n段落\r\n\r\n塊\r\n後\r\n\r\n三"_sj,
         "一\r\n\r\n二\r\n\r\n前\r\n\r\n段落\r\n\r\n塊\r\n後\r\n\r\n三"_sj},
        {"<p></p><p> </p><p>a<br></p><p>b</p>", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        // What the page hides: a template's contents (templates within it too), a text box, the
        // fallbacks of frames and objects. A mail reader runs no script, so <noscript> shows.
        {"<p>前</p><template><p>見えない</p><template>x</template>y</template><p>後</p>"_sj,
         "前\r\n\r\n後\r\n"_sj, "前\r\n\r\n後\r\n"_sj},
        {"氏名<textarea name=t>入力</p><b>欄</textarea>です"_sj, "氏名です"_sj, "氏名です"_sj},
        {"a<iframe src=x>no frames</iframe>b<noembed>no</noembed>c<noframes>x</noframes>d", "abcd", "abcd"},
        {"<noscript><p>スクリプトなしで表示</p></noscript>"_sj, "スクリプトなしで表示\r\n"_sj,
         "スクリプトなしで表示\r\n"_sj},
        // What a tag hides: the hidden attribute, display: none in any spelling, with elements of
        // its own name inside; not display: none-ish values, not a void element, not an element
        // whose end tag is missing (the rest is kept, not lost).
        {"<div style=\"display:none;max-height:0\">プレヘッダー<div>内</div>も</div><div>本文</div>"_sj,
         "本文\r\n"_sj, "本文\r\n"_sj},
        {"a<span HIDDEN>x</span>b<p style='color: red; Display : NONE !important'>y</p>c", "abc", "abc"},
        {"a<td style=\"display:none\">x</td><span style=\"display:nonex;x-display:none\">y</span>", "ay", "ay"},
        {"a<img hidden src=x>b<input style=\"display:none\">c", "abc", "abc"},
        {"a<div hidden>b", "a\r\nb", "a\r\nb"},
        {"<p title=\"a > b\" hidden>x</p>y", "y", "y"},
        // A hidden element whose end tag the page may leave out ends where the page ends it: a
        // paragraph at the next block, an item at the next item of its list, a cell at the next
        // cell, each at the end of its list or table.
        {"<p style=\"display:none\">プレヘッダー<p>本文です。</p>"_sj, "本文です。\r\n"_sj, "本文です。\r\n"_sj},
        {"<ul><li hidden>隠し<li>見える項目</li></ul>"_sj, "見える項目\r\n"_sj, "見える項目\r\n"_sj},
        {"<p hidden>隠し<div>本文の段落</div><p>次</p>"_sj, "本文の段落\r\n\r\n次\r\n"_sj,
         "本文の段落\r\n\r\n次\r\n"_sj},
        {"<ul><li hidden>a<ul><li>b</li></ul>c<li>d</ul>e", "d\r\ne", "d\r\ne"},
        {"<table><tr><td hidden>a<table><tr><td>b</table><td>c<tr><td>d</table>", "c\r\nd\r\n", "c\r\nd\r\n"},
        {"<dl><dt hidden>a<dd>b</dl><div><p hidden>c</div>d", "b\r\nd", "b\r\nd"},
        // A '<' that starts no tag is text; a '>' in a value in either quote ends no tag.
        {"1 < 2 の時 a<3 b <= c <\t<"_sj, "1 < 2 の時 a<3 b <= c < <"_sj, "1 < 2 の時 a<3 b <= c < <"_sj},
        {"a</>b<!doctype x>c<?xml a?>d</ 3>e", "abcde", "abcde"},
        {"<a title='次へ > 進む'>次</a><img alt='x\" >'>y<b x=a>b>z</b>"_sj, "次yb>z"_sj, "次yb>z"_sj},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
        EXPECT_EQ(HtmlDivsToText(c.html), c.divs) << c.html;
    }

    // The text part of a body of many '&' that start no reference is made in work in step
    // with the body: each recipient's mail has it made again.
    auto amps = [](std::string tail) {
        return [tail](int n) {
            std::string html;
            for (int i = 0; i < n; ++i)
                html += "a&b ";
            return html + tail;
        };
    };
    // Hidden elements whose end tags are missing: each looks for its end once at most.
    auto repeat = [](std::string piece) {
        return [piece](int n) {
            std::string html;
            for (int i = 0; i < n; ++i)
                html += piece;
            return html;
        };
    };
    const brl::test::ReaderWork works[] = {{"no ';'", amps(""), {}},
                                           {"one ';' at the end", amps(";"), {}},
                                           {"<div hidden> never ended", repeat("<div hidden>a"), {}},
                                           {"<p style=display:none> never ended", repeat("<p style=display:none>a"), {}},
                                           {"<template> never ended", repeat("<template>a"), {}}};
    for (brl::test::ReaderWork w : works) {
        w.read = [](const std::string& html) { HtmlToText(html); };
        brl::test::ExpectLinearWork(w);
    }
}

TEST(HtmlText, SmallRoutines)
{
    EXPECT_EQ(TextToHtml("a <b>&\"\r\nx表"_sj), "a&nbsp;&lt;b&gt;&amp;&quot;<br>x表"_sj);
    EXPECT_EQ(NormalizeBrLineBreaks("a<BR>b\r\nc", false), "a<BR>\r\nb\r\nc");
    EXPECT_EQ(NormalizeBrLineBreaks("a<br>b\r\nc", true), "a<br>b c");
    // The source on one line, the page's text unchanged: a line break inside text is the white
    // space the page shows there, one beside a tag the layout of the source.
    const std::pair<std::string, std::string> joins[] = {
        {"お手数ですが\r\nrecruit@peers.test\r\nまで"_sj, "お手数ですが recruit@peers.test まで"_sj},
        {"全角の語\r\n    全角の語 half\n\twidth"_sj, "全角の語全角の語 half width"_sj},
        {"a<br>\r\n  b</div>\r\n<div>c\n", "a<br>  b</div><div>c"},
        {"<a\r\nhref=x>y</a>\r\n", "<a href=x>y</a>"},
        // Beside a tag the page shows through, the break is white space between the characters
        // on either side of the tags; beside one this program lays its source out around (a
        // block, <br>, an object, a comment before a tag) it is that layout.
        {"詳しくは<a href=x>こちら</a>\r\nをご覧<b>\r\n<i>ください</i></b>"_sj,
         "詳しくは<a href=x>こちら</a>をご覧<b><i>ください</i></b>"_sj},
        {"<a>page</a>\r\nをご覧\r\n<a>here</a> or\r\n<span>\r\nthere</span>"_sj,
         "<a>page</a> をご覧 <a>here</a> or <span> there</span>"_sj},
        {"a<!-- c -->\r\nb</b>\r\n<!-- e -->d<!-- f -->\r\n<div>g</div>", "a<!-- c --> b</b> <!-- e -->d<!-- f --><div>g</div>"},
        // A picture stands between the characters as one more.
        {"文\r\n<img src=x>\r\n字<b>\r\n<img src=y></b>"_sj, "文 <img src=x> 字<b> <img src=y></b>"_sj},
        {"<object data=x>\r\n<param name=a>\r\n</object>\r\n<bgsound src=s>\r\n<p>x</p>\r\n",
         "<object data=x><param name=a></object><bgsound src=s><p>x</p>"},
        // Preformatted text keeps its lines.
        {"<pre>\r\n 一\r\n  二</pre>\r\nc<PRE class=x>a\nb</Pre>"_sj, "<pre>\r\n 一\r\n  二</pre>c<PRE class=x>a\nb</Pre>"_sj},
        // The character before a break is told from the bytes before it, where a second byte
        // may be one that also leads (亜 88 9F), a sign (表 95 5C, ポ 83 7C) or a letter (ァ 83 40).
        {"亜亜\r\nア表\r\nポ\r\nァ亜ｱ\r\nア亜x\r\nア"_sj, "亜亜ア表ポァ亜ｱア亜x ア"_sj},
        // A '<' that starts no tag is text, one in a quoted value no tag.
        {"a <\r\nb <a title='<'\r\nhref=x>y</a>\r\nz", "a < b <a title='<' href=x>y</a> z"},
        // Tags and breaks on either side of the sixteenth byte, which the search looks at last.
        {"0123456789abcde<b>x</b>\r\n0123456789abcdef<b>y\r\nz</b>\r\n0123456789abcd<br>\r\n全角の語\r\n全角"_sj,
         "0123456789abcde<b>x</b> 0123456789abcdef<b>y z</b> 0123456789abcd<br>全角の語全角"_sj},
    };
    for (const auto& [html, joined] : joins) {
        EXPECT_EQ(JoinHtmlSourceLines(html), joined) << html;
        EXPECT_EQ(HtmlToText(JoinHtmlSourceLines(html)), HtmlToText(html)) << html;
    }
    EXPECT_TRUE(EndsWithCrLf("x\r\n"));
    EXPECT_FALSE(EndsWithCrLf("\n"));
    EXPECT_EQ(BuildHtmlBodyTag(12, "MS Gothic", 0x00FFEEDD, 0x00000080, "", "bold"),
              "<BODY style=\"font-size: 12pt; font-weight : 'bold'; font-family: 'MS Gothic';\" bgColor=#ddeeff "
              "text=#800000>");
    EXPECT_EQ(BuildHtmlBodyTag(9, "", 0, 0xFFFFFF, "/p/bg.gif", "normal"),
              "<BODY style=\"font-size: 9pt; font-weight : 'normal'; ;\" bgColor=#000000 text=#ffffff "
              "background=\"file:///p/bg.gif\">");
}

TEST(HtmlText, CharsetDeclarationsTakeThePartsCharset)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<head><meta charset=UTF-8></head>", "<head><meta charset=Shift_JIS></head>"},
        {"<META CHARSET = \"utf-8\" />x", "<META CHARSET = \"Shift_JIS\" />x"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"},
        {"<META http-equiv=Content-Type content='text/html;charset=iso-2022-jp'>",
         "<META http-equiv=Content-Type content='text/html;charset=Shift_JIS'>"},
        // Nothing declared, or charset outside a <meta>: nothing changes.
        {"<meta name=author content=x><p>charset=UTF-8</p><metadata charset=x>",
         "<meta name=author content=x><p>charset=UTF-8</p><metadata charset=x>"},
        {"<meta charset=", "<meta charset=Shift_JIS"},
        // A word of the tag's text whose first character ends in 'c' (ツ 83 63) is no declaration.
        {"<meta name=k content=\"\x83\x63harset=ab\" charset=x>", "<meta name=k content=\"\x83\x63harset=ab\" charset=Shift_JIS>"},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(SetHtmlCharsetDeclarations(html, "Shift_JIS"), expected) << html;
}

TEST(HtmlText, SourceScanAndRewrite)
{
    const std::string html =
        "<p title=\"<img src='no.gif'>\">x</p><body background=bg.gif><img src=\"file:///a/b.gif\">"
        "<object data=\"m.swf\"></object><embed src='s.mid'><img src=\"http://w/x.gif\"><img src=\"c.gif\">";
    std::vector<std::string> found;
    std::size_t at = 0;
    for (;;) {
        std::size_t advance = 0;
        std::string v = FindNextHtmlSource(std::string_view(html).substr(at), advance);
        if (v.empty())
            break;
        found.push_back(v);
        at += advance;
    }
    EXPECT_EQ(found, (std::vector<std::string>{"bg.gif", "/a/b.gif", "m.swf", "s.mid", "http://w/x.gif", "c.gif"}));

    std::vector<CImageFile> list{{"bg.gif", "id1"}, {"/a/b.gif", "id2"}, {"m.swf", "id3"}, {"s.mid", "id4"}};
    EXPECT_EQ(LookupContentId("/a/b.gif", list), "id2");
    EXPECT_EQ(LookupContentId("\\a\\b.gif", list), "id2");
    EXPECT_EQ(LookupContentId("x.gif", list), "");
    EXPECT_EQ(RewriteHtmlSourcesToCid(html, "", false, list),
              "<p title=\"<img src='no.gif'>\">x</p><body background=\"cid:id1\"><img src=\"cid:id2\">"
              "<object data=\"cid:id3\"></object><embed src=\"cid:id4\"><img src=\"http://w/x.gif\"><img src=\"c.gif\">");
    EXPECT_EQ(RewriteHtmlSourcesToCid("<img src=\"c.gif\"><body background=\"file:///z/bg.gif\">", "/f", true, {}),
              "<img src=\"/f/c.gif\"><body background=\"file:///z/bg.gif\">");

    EXPECT_TRUE(IsExternalHtmlSource("https://x/y.png"));
    EXPECT_TRUE(IsExternalHtmlSource("cid:abc"));
    EXPECT_TRUE(IsExternalHtmlSource("data:image/png;base64,AAA"));
    EXPECT_FALSE(IsExternalHtmlSource("file:///a.gif"));
    EXPECT_FALSE(IsExternalHtmlSource("C:/a.gif"));
    EXPECT_FALSE(IsExternalHtmlSource("img/a.gif"));
}

TEST(HtmlText, BrokenMarkupNeverHangsOrOverruns)
{
    // Cut tags, stray quotes and lead bytes at the end: every routine ends and stays in bounds.
    const std::string pieces[] = {"<img src=\"", "<img src=", "<body background=", "\"", "'", "<", ">", "=",
                                  "&lt;", "&gt", "<!--", "-->", "\r\n", " ", "\x82", "\x82\xA0", "a.gif",
                                  "<object data='", "<br", "</div>", "<div>&nbsp;</div>", "file://", "%41"};
    unsigned seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        int n = 1 + round % 12;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            html += pieces[(seed >> 16) % std::size(pieces)];
        }
        std::size_t at = 0, advance = 0;
        for (int guard = 0; guard < 100 && at < html.size(); ++guard) {
            if (FindNextHtmlSource(std::string_view(html).substr(at), advance).empty())
                break;
            ASSERT_GT(advance, 0u) << html;
            at += advance;
        }
        std::vector<CImageFile> list{{"a.gif", "x"}};
        RewriteHtmlSourcesToCid(html, "", false, list);
        RewriteHtmlSourcesToCid(html, "/f", true, list);
        HtmlToText(html);
        HtmlDivsToText(html);
        TextToHtml(html);
        EncodeQuotedPrintable(html);
    }
}

// The fuzz target's corpus (its finds included): each input's text part has CR LF line ends
// only and is made in work in step with the page, its source joins to one line, and as a mail
// it is fitted to the line limit once for all.
TEST(HtmlText, TextPartCorpusKeepsItsProperties)
{
    const std::string folder = brl::test::TestDataDir() + "/html/text_part";
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(folder, names));
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_EQ(brl::fuzz::RunTextPartInput(brl::test::ReadFileBytes(folder + "/" + name)), "") << name;
}

TEST_F(HtmlFixture, NestingPerCarrierAndContent)
{
    const std::string alt = "multipart/alternative(text/plain,text/html)";
    struct Case {
        bool images, attachments;
        int carrier;
        std::string structure;
    } cases[] = {
        {false, false, 8, alt},
        {false, false, 2, alt},
        {true, false, 8, "multipart/related(" + alt + ",image/gif)"},
        {true, false, 2, "multipart/mixed(" + alt + ",image/gif)"},
        {false, true, 8, "multipart/mixed(" + alt + ",application/pdf)"},
        {false, true, 2, "multipart/mixed(" + alt + ",application/pdf)"},
        {true, true, 8, "multipart/mixed(multipart/related(" + alt + ",image/gif),application/pdf)"},
        {true, true, 2, "multipart/mixed(" + alt + ",image/gif,application/pdf)"},
        {true, true, 1, "multipart/mixed(multipart/related(" + alt + ",image/gif),application/pdf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.structure + " carrier " + std::to_string(c.carrier));
        in.body = c.images ? "<div>x<img src=\"img/top.gif\"></div>" : "<div>x</div>";
        in.attachments = c.attachments ? PdfPath() : "";
        in.carrier = c.carrier;
        int ok = 1;
        std::string mime = BuildHtmlMimeMessage(in, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(mime.find("This is a multi-part message") == std::string::npos, c.carrier == 2);
        auto mail = brl::test::ParseWithPython(AsSentMail(mime, "s", c.carrier));
        EXPECT_EQ(Str(mail["structure"]), c.structure);
        EXPECT_TRUE(mail["defects"].toArray().isEmpty());
    }
}

TEST_F(HtmlFixture, InlineImagesRoundTrip)
{
    in.body = ImageHtml();
    in.attachments = PdfPath();
    in.priorityLine = "X-Priority: 1";
    int ok = 1;
    std::string mime = BuildHtmlMimeMessage(in, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(boxes.messages.empty());

    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "画像つき"_sj, 8));
    EXPECT_EQ(Str(mail["subject"]), Utf8("画像つき"_sj));
    EXPECT_EQ(Str(mail["structure"]),
              "multipart/mixed(multipart/related(multipart/alternative(text/plain,text/html),image/jpeg,image/gif),"
              "application/pdf)");
    auto parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 5);
    // As the page's text reads: a block that holds only a picture gives no line, the empty
    // paragraph a blank line, the word gap stays.
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("こんにちは、Tanaka様。\n \nHello world.\n"_sj));

    // Each image once; found last comes first; every cid: of the HTML has its part.
    std::string html = PartText(mail, 1);
    std::string jpegId = Str(parts[2].toObject()["content_id"]);
    std::string gifId = Str(parts[3].toObject()["content_id"]);
    EXPECT_EQ(Str(parts[2].toObject()["sha256"]), Sha256Hex(gif2));
    EXPECT_EQ(Str(parts[3].toObject()["sha256"]), Sha256Hex(gif1));
    EXPECT_EQ(Str(parts[2].toObject()["name"]), Utf8("写真.jpg"_sj));
    ASSERT_TRUE(std::regex_match(gifId, std::regex("<[0-9a-f]{16}>"))) << gifId;
    std::regex cidRef("cid:([^\"]+)");
    std::vector<std::string> refs;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cidRef); it != std::sregex_iterator(); ++it)
        refs.push_back("<" + (*it)[1].str() + ">");
    EXPECT_EQ(refs, (std::vector<std::string>{gifId, gifId, jpegId}));
    EXPECT_NE(html.find("src=\"https://example.jp/web.png\""), std::string::npos);
    EXPECT_NE(html.find(Utf8("こんにちは、&lt;NAME&gt;様。"_sj)), std::string::npos);
    EXPECT_EQ(Str(parts[4].toObject()["sha256"]), Sha256Hex(pdf));
    EXPECT_NE(mime.find("X-Priority: 1\r\n\r\n"), std::string::npos);

    // The HTML goes as one quoted-printable ISO-2022-JP line; the merge saw it in HTML mode.
    bool htmlMerge = false;
    for (const auto& call : merger.calls)
        htmlMerge |= call.part == brl::kMergeBody && call.mode == brl::kMergeHtml;
    EXPECT_TRUE(htmlMerge);
}

// The emoji the merge put into the user-defined rows reach DoCoMo in Shift_JIS and SoftBank in
// UTF-8; ISO-2022-JP, which cannot hold them, stays for everyone else.
// The signs of a newsletter's footer and price lines reach a reader of the ISO-2022-JP text
// part as the page shows them: the yen sign as ￥ (ASCII's backslash there would read as one),
// the copyright sign spelled out, paragraphs an empty line apart.
TEST_F(HtmlFixture, TextPartCarriesThePagesSignsAndParagraphs)
{
    in.body = "<p>合計（税込）&yen;66,000</p><p>Copyright &copy 2026&ensp;Peers&trade;</p>"_sj;
    int ok = 1;
    const QJsonObject mail = brl::test::ParseWithPython(AsSentMail(BuildHtmlMimeMessage(in, ok), "x", 0));
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("合計（税込）￥66,000\n\nCopyright (C) 2026 PeersTM\n"_sj));
}

TEST_F(HtmlFixture, HtmlPartCharsetFollowsTheCarrier)
{
    in.body = "<div>x\xF8\xC0y</div>";
    const std::pair<int, std::string> cases[] = {
        {1, "Shift_JIS"}, {4, "UTF-8"}, {2, "iso-2022-jp"}, {8, "iso-2022-jp"}};
    for (const auto& [carrier, charset] : cases) {
        in.carrier = carrier;
        int ok = 1;
        const std::string mime = BuildHtmlMimeMessage(in, ok);
        EXPECT_NE(mime.find("Content-Type: text/html;\tcharset=\"" + charset + "\""), std::string::npos) << carrier;
        if (carrier == 1)
            EXPECT_NE(mime.find("x=F8=C0y"), std::string::npos) << mime;
        if (carrier == 4)
            EXPECT_NE(mime.find("x=EE=99=9Fy"), std::string::npos) << mime;   // U+E65F
    }
}

TEST_F(HtmlFixture, ContentIdFormsPerCarrier)
{
    in.body = "<img src=\"img/top.gif\">";
    struct Case {
        int carrier;
        const char* pattern;
    } cases[] = {{1, "<01@[0-9a-f]{16}>"}, {2, "<01@[0-9a-f]{16}>"}, {4, "<01\\.[0-9a-f]{16}>"}, {8, "<[0-9a-f]{16}>"}};
    for (const Case& c : cases) {
        brl::SeedBoundaryRand(1);
        in.carrier = c.carrier;
        int ok = 1;
        std::string mime = BuildHtmlMimeMessage(in, ok);
        std::size_t at = mime.find("Content-ID: ");
        ASSERT_NE(at, std::string::npos);
        std::string id = mime.substr(at + 12, mime.find("\r\n", at) - at - 12);
        EXPECT_TRUE(std::regex_match(id, std::regex(c.pattern))) << c.carrier << " " << id;
        // a = 18467 * 135, b = 6334 * 77 after the boundary's 41.
        EXPECT_NE(id.find("00077126" "00260a75"), std::string::npos) << id;
    }
}

TEST_F(HtmlFixture, MissingImageOrAttachmentFailsWithoutDanglingCid)
{
    in.body = "<img src=\"img/top.gif\"><img src=\"img/gone.gif\"><img src=\"img/top.gif\">";
    in.attachments = brl::Utf8ToCp932(home.Root()) + "/nothing.pdf";
    int ok = 1;
    std::string mime = BuildHtmlMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(boxes.messages.size(), 1u) << "one message for the mail";
    EXPECT_EQ(boxes.messages[0].text, brl::AttachmentErrorText());

    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "s", 8));
    std::string html = PartText(mail, 1);
    EXPECT_NE(html.find("src=\"img/gone.gif\""), std::string::npos) << html;
    auto parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    std::string gifId = Str(parts[2].toObject()["content_id"]);
    EXPECT_NE(html.find("cid:" + gifId.substr(1, gifId.size() - 2)), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), ':'), 2) << "only the two references of the existing image";
}

TEST_F(HtmlFixture, SignedHtmlMail)
{
    brl::test::FakeSigner signer;
    in.hooks.signer = &signer;
    in.job.sign = true;
    in.body = "<div>signed<img src=\"img/top.gif\"></div>";
    in.attachments = PdfPath();
    int ok = 1;
    std::string mime = BuildHtmlMimeMessage(in, ok);
    EXPECT_EQ(ok, 1);
    const std::string bs = "----=_NextPart_00000040.00000041";
    std::size_t first = mime.find("--" + bs + "\r\n") + bs.size() + 4;
    std::size_t second = mime.find("\r\n--" + bs + "\r\n", first);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(signer.content, mime.substr(first, second - first));
    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "s", 8));
    EXPECT_EQ(Str(mail["structure"]),
              "multipart/signed(multipart/mixed(multipart/related(multipart/alternative(text/plain,text/html),"
              "image/gif),application/pdf),application/x-pkcs7-signature)");
    EXPECT_EQ(Str(mail["micalg"]), "sha-256");
}

TEST_F(HtmlFixture, SignatureVerifiesWithOpenssl)
{
    brl::test::OpensslSigner signer(home.Root());
    ASSERT_TRUE(signer.ready);
    in.hooks.signer = &signer;
    in.job.sign = true;
    for (int carrier : {8, 2}) {
        in.carrier = carrier;
        in.body = ImageHtml();
        in.attachments = PdfPath();
        int ok = 1;
        std::string mail = AsSentMail(BuildHtmlMimeMessage(in, ok), "s", carrier);
        ASSERT_EQ(ok, 1);
        EXPECT_TRUE(signer.Verify(mail)) << carrier;
    }
    in.body = "<div>no images</div>";
    in.attachments.clear();
    int ok = 1;
    EXPECT_TRUE(signer.Verify(AsSentMail(BuildHtmlMimeMessage(in, ok), "s", 8)));
}

TEST_F(HtmlFixture, ParallelBuildsKeepTheirOwnImages)
{
    // The send thread and the UI build at the same time; neither sees the other's images.
    brl::test::WriteFileBytes(home.Root() + "/body/img/other.gif", Binary(5000, 9));
    brl::MimeBuildInput a = in, b = in;
    a.hooks.merger = nullptr;
    b.hooks.merger = nullptr;
    a.body = "<img src=\"img/top.gif\">";
    b.body = "<img src=\"img/other.gif\">";
    int ok = 1;
    brl::SeedBoundaryRand(1);
    const std::string expectA = BuildHtmlMimeMessage(a, ok);
    brl::SeedBoundaryRand(1);
    const std::string expectB = BuildHtmlMimeMessage(b, ok);
    std::atomic<int> wrong{0};
    auto run = [&](const brl::MimeBuildInput& job, const std::string& expect) {
        brl::SeedBoundaryRand(1);
        for (int i = 0; i < 200; ++i) {
            brl::SeedBoundaryRand(1);
            int okT = 1;
            if (BuildHtmlMimeMessage(job, okT) != expect || okT != 1)
                ++wrong;
        }
    };
    std::thread t1(run, std::cref(a), std::cref(expectA));
    std::thread t2(run, std::cref(b), std::cref(expectB));
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(HtmlFixture, GoldenHtmlMail)
{
    in.body = ImageHtml();
    in.attachments = PdfPath();
    in.job.quotedPrintable = true;
    int ok = 1;
    std::string mime = BuildHtmlMimeMessage(in, ok);
    ASSERT_EQ(ok, 1);
    brl::test::ExpectGolden(mime, "html_mail.eml");
}
