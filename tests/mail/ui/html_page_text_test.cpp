// The text part of an HTML mail against the text the web engine shows of the same page: bodies
// as this program's editors and other editors write them, and pages pasted from the web. A line
// break of the source between two full-width characters is no blank (CSS Text 3, as Firefox
// shows it); the engine here still shows one there, and each case names where.
#include "mail/html_mime_builder.h"

#include "core/html_char_refs.h"

#include "platform/codec.h"
#include "tests/support/event_wait.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace brl {
namespace {

// The lines of a text as a reader compares them: a no-break space is a blank, a tab between
// cells is one, and empty lines (the engine sets paragraphs apart by one, a text part does not)
// are left out.
QStringList ShownLines(QString text)
{
    text.replace(QChar(0xA0), u' ').replace(u'\t', u' ').remove(u'\r');
    QStringList lines = text.split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// The lines of a text part with its empty lines, but for those after its last line.
QStringList TextLines(const std::string& text)
{
    QStringList lines = ToQString(text).remove(u'\r').split(u'\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of a text with its empty lines, as far as the layout does not decide them: the
// blanks at a line's ends and the tab between cells are the layout's, the empty lines after the
// last line the page's end.
std::string LaidOutLines(QString text)
{
    text.replace(QChar(0xA0), u' ').replace(u'\t', u' ').remove(u'\r');
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(u'\n').toStdString();
}

// The engine's characters in the forms the program gives them in a Japanese text (its blanks
// of any width included, 〓 for one that has none).
QString InTextForms(const QString& text)
{
    QString shown;
    for (const char32_t cp : text.toUcs4()) {
        std::string form;
        if (cp == 0xA0)
            form = " ";
        else if (!AppendCodePointAsText(form, cp))
            form = "\x81\xAC";
        shown += ToQString(form);
    }
    return shown;
}

// The result of a script run on the loaded page.
QVariant RunScript(QWebEnginePage& page, const QString& script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(test::WaitFor([&] { return done; }, test::kHangMs));
    return result;
}

// How many empty lines the page shows between each two rows of text, from where the engine
// lays the rows out (innerText writes a line end for each <br> and for each block's edge, more
// than the page shows where a <br> ends a block). Line boxes are set 20 px apart to count them,
// and no row wraps (the page has no view, so no width).
std::vector<int> EmptyLinesBetweenRows(QWebEnginePage& page)
{
    const QString script = QStringLiteral(uR"((() => {
        document.body.style.lineHeight = '20px';
        document.body.style.whiteSpace = 'nowrap';
        const tops = [];
        const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        const range = document.createRange();
        for (let n; (n = walk.nextNode());) {
            if (!n.data.trim()) continue;
            range.selectNodeContents(n);
            for (const r of range.getClientRects()) if (r.height > 0) tops.push(r.top);
        }
        tops.sort((a, b) => a - b);
        const rows = tops.filter((t, i) => i == 0 || t - tops[i - 1] > 10);
        return rows.slice(1).map((t, i) => Math.round((t - rows[i]) / 20) - 1).join(',');
    })())");
    std::vector<int> gaps;
    const QString result = RunScript(page, script).toString();
    if (!result.isEmpty())
        for (const QString& n : result.split(u','))
            gaps.push_back(n.toInt());
    return gaps;
}

// What the engine shows of the page `html`: the innerText of its body.
QString InnerText(QWebEnginePage& page, const QString& html)
{
    bool loaded = false;
    const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    EXPECT_TRUE(test::WaitFor([&] { return loaded; }, test::kHangMs));
    QObject::disconnect(connection);
    return RunScript(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

TEST(HtmlPageText, TheTextPartHoldsWhatTheEngineShows)
{
    struct Case {
        const char* name;
        const char* html;
        // The engine's text where a source line break lies between full-width characters, and
        // the text without that blank.
        std::vector<std::pair<const char*, const char*>> breaks = {};
        // Only <div> lines and paragraphs: each empty line of the page is one the writer typed
        // or one that sets paragraphs apart, and the text part holds it too.
        bool emptyLines = false;
    };
    const Case cases[] = {
        {"this program's HTML editor: plain blanks typed between words",
         "<div>詳細は https://seminar.example/2026/winter をご覧ください。</div><div><br></div>"
         "<div>お支払期限は 2027年 1月 31日 です。</div><div>人事部 採用担当 佐藤 花子 recruit@example.jp</div>"},
        {"this program's text made HTML: every typed blank a no-break space",
         "<div>みずほ銀行&nbsp;丸の内支店&nbsp;普通&nbsp;1234567</div><div>&nbsp;&nbsp;字下げ&nbsp;&nbsp;&nbsp;三つ</div>"
         "<div>&nbsp;</div><div>a&nbsp; &nbsp;b</div>"},
        {"a pasted page: head, title, style, script, comments, indentation, breaks inside Japanese",
         "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n  <meta charset=\"UTF-8\">\n  <title>ご案内</title>\n"
         "  <style>\n    body { font-family: sans-serif; }\n    td { padding: 4px; }\n  </style>\n"
         "  <script>var x = \"<b>見えない</b>\";</script>\n</head>\n<body>\n  <!-- 本文ここから -->\n"
         "  <p>\n    株式会社サンプル\n    営業部の田中です。\n  </p>\n"
         "  <p>セミナーの詳細は\n    https://seminar.example/2026/winter\n    をご覧ください。</p>\n"
         "  <table>\n    <tr>\n      <td>振込先</td>\n      <td>みずほ銀行 丸の内支店</td>\n    </tr>\n"
         "    <tr><td>期限</td><td>2027年 1月 31日</td></tr>\n  </table>\n"
         "  <h2>お問い合わせ</h2>\n  <ul>\n    <li>電話: 03-1234-5678</li>\n    <li>受付  10時から17時</li>\n  </ul>\n"
         "</body>\n</html>\n",
         {{"株式会社サンプル 営業部", "株式会社サンプル営業部"}}},
        {"Latin words across lines and inline tags",
         "<p>Hello\n   world,  <b>bold</b> and <i>italic </i> text.\r\nNext\tword</p>"
         "<div><span>重要</span> <b>お知らせ</b></div><div>ｶﾀｶﾅ\nｶﾅ 半角</div>",
         {{"ｶﾀｶﾅ ｶﾅ", "ｶﾀｶﾅｶﾅ"}}},
        {"preformatted text keeps its blanks and lines",
         "<p>前</p><pre>\n  コード  例\n    二行目 &amp; x\n</pre><p>後</p>"},
        {"blanks at the ends of lines and around breaks",
         "<div>  先頭の空白</div><div>末尾の空白   </div><div>行 <br> 次の行</div><div>a <br/>b</div>"},
        {"empty lines typed in this program's editor, and blocks inside blocks",
         "<div>拝啓</div><div><br></div><div>本文です。<br></div><div><br></div><div><br></div>"
         "<div><div>入れ子</div></div><div>二行<br><br></div><div>敬具</div>",
         {}, true},
        {"what the page hides: a newsletter's preheader, hidden elements, templates, text boxes, frames' "
         "fallbacks; what a reader without script shows",
         "<div style=\"display: none; max-height: 0; overflow: hidden\">受信箱の一覧に出る<div>前置き</div></div>"
         "<div>前<span hidden>隠し</span>の行</div><p style=\"DISPLAY:NONE\">非表示</p><template><div>見えない</div><template>x</template>y</template>"
         "<div>氏名<textarea>入力<b>欄</b></textarea>です</div><iframe>フレームなし</iframe>"
         "<noembed>埋め込みなし</noembed><noscript><div>スクリプトなしで表示</div></noscript><div>後</div>"},
        {"hidden elements whose end tags are left out; a bare '<' and '>' in text and in values",
         "<p style=\"display:none\">プレヘッダー<p>本文です。</p><ul><li hidden>隠し<li>見える項目<li>次の項目</ul>"
         "<p hidden>隠し<div>本文の段落</div><table><tr><td hidden>x<td>セル<td>隣<tr><th hidden>y<td>下</table>"
         "<dl><dt hidden>語<dd>説明</dl><div>1 < 2 の時 a<3 > b <= c</div><a title='次へ > 進む'>次</a>"
         "<img alt=\"x' >\" src=x>終わり"},
        {"what the page hides but lays out: visibility, inherited and set back inside; display: none in "
         "any spelling, beside other declarations, the last of them deciding",
         "<div>前</div><p style=\"visibility:hidden\">隠れた段落</p><div>見える<span style=\"visibility: hidden\">隠し</span>文</div>"
         "<div style=\"color: red; VISIBILITY : Hidden\">隠し<p style=\"visibility:visible\">表示される段落</p>隠し"
         "<div>隠れた塊<span style=\"visibility:visible\">見える語</span></div></div>"
         "<table><tr style=\"visibility:collapse\"><td>畳まれた行</td></tr><tr><td>行</td></tr></table>"
         "<div style=\"visibility:visible\">表示<b style=\"visibility:hidden;visibility:visible\">太字</b></div>"
         "<p style=\"display: none !important\">重要な非表示</p><p style=\"DISPLAY:NONE\">大文字</p>"
         "<div style=\"font-family: 'ＭＳ ゴシック'; display : none ; font-size: 1px\">前置き</div>"
         "<div style=\"display:none;display:block\">後の宣言で表示</div><p hidden style=\"display: block\">属性より様式</p>"
         "<div>後</div>"},
        {"what a style sets the display to: a link or a span shown as a block (a newsletter's button), "
         "blocks and list items shown inline, rows and cells of blocks, a list item of a span; "
         "!important outranking a later declaration",
         "<div>前文<a href=\"https://shop.test/\" style=\"display:block; padding:12px\">セール会場へ</a>後文</div>"
         "<div>本文<span style=\"DISPLAY : Block\">ブロックの語</span>続き<b style=\"display:flex\">横並び</b>"
         "<i style=\"display:grid\">格子</i>終わり</div>"
         "<div>一<div style=\"display:inline\">インライン</div>二<div style=\"display:inline-block\">塊</div>三"
         "<p style=\"display:inline\">段落</p>四</div>"
         "<ul><li style=\"display:inline\">ホーム</li> <li style=\"display:inline\">会社概要</li> "
         "<li style=\"display:inline-block\">お問い合わせ</li></ul>"
         "<div style=\"display:table\"><div style=\"display:table-row\"><div style=\"display:table-cell\">品名</div>"
         "<div style=\"display:table-cell\">価格</div></div><div style=\"display:table-row\">"
         "<div style=\"display:table-cell\">りんご</div><div style=\"display:table-cell\">100円</div></div></div>"
         "<div>項目<span style=\"display:list-item\">箇条</span>後</div>"
         "<div>a<span style=\"display:block !important; display:inline\">重要なブロック</span>b</div>"
         "<div>c<div style=\"display: inline ! IMPORTANT;display:block\">重要なインライン</div>d</div>"
         "<p>x<span style=\"display:none !important;display:inline\">重要な非表示</span>y"
         "<span style=\"visibility:hidden!important;visibility:visible\">隠し</span>z</p>"
         "<div>e<span style=\"display:bogus\">f</span><div style=\"display:block;display:bogus\">g</div>h</div>"
         "<table style=\"display:block\"><tr><td>行一</td><td>右</td></tr><tr><td>行二</td></tr></table>"
         "<table><tr style=\"display:block\"><td>塊の行</td></tr><tr><td style=\"display:block\">塊の升</td><td>隣</td></tr></table>"},
        {"a body file's lines broken beside links and emphasis",
         "<div>詳しくは<a href=\"https://peers.test/\">こちら</a>\r\nをご覧ください。</div>"
         "<div>See <a href=\"x\">the page</a>\r\nfor details, <b>bold</b>\r\n<i>italic</i>.</div>"
         "<div>お問い合わせは\r\n<a href=\"mailto:recruit@peers.test\">recruit@peers.test</a>\r\nまで</div>"
         "<div><span>一</span>\r\n<span>二</span><!-- 注 -->\r\n三</div>",
         {{"こちら をご覧", "こちらをご覧"}, {"一 二", "一二"}, {"二 三", "二三"}}},
        {"references to white space", "<div>a&#10;b&#13;c&#9;d &#9;e</div><div>一&#10;二</div><pre>x&#10;y</pre>",
         {{"一 二", "一二"}}},
        {"runs of <br> before paragraphs and blocks: their empty lines and the paragraph's gap after them",
         "<div>題</div><br><p>一</p><p>二<br><br></p><p>三</p>四<br><br><p>五</p><div>六<br><br><br></div><div>七</div>"
         "<p>八</p><br><div>九</div>",
         {}, true},
        {"paragraphs closed or not, next to blocks and text",
         "<p>一段落目の文です。</p><p>二段落目<br>その続き</p><div>ブロック</div><p>三<div>塊</div>後の文<p>最後", {}, true},
    };
    QWebEnginePage page;
    // A mail reader runs no script: the page is shown so, and its <noscript> with it.
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = QString::fromUtf8(c.html);
        QString engine = InnerText(page, html);
        for (const auto& [from, to] : c.breaks) {
            EXPECT_TRUE(engine.contains(QString::fromUtf8(from))) << from;
            engine.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        }
        QStringList shown = ShownLines(engine);
        ASSERT_FALSE(shown.isEmpty());
        const std::string text = HtmlToText(Utf8ToCp932(c.html));
        // Loading the page as a body joins its source to one line and changes no text it shows.
        const std::string loaded = HtmlToText(JoinHtmlSourceLines(Utf8ToCp932(c.html)));
        if (!c.emptyLines) {
            EXPECT_EQ(ShownLines(ToQString(text)).join(u'\n').toStdString(), shown.join(u'\n').toStdString());
            EXPECT_EQ(ShownLines(ToQString(loaded)).join(u'\n').toStdString(), shown.join(u'\n').toStdString());
            continue;
        }
        EXPECT_EQ(loaded, text);
        // The rows of text with the empty lines the page shows between them.
        const std::vector<int> gaps = EmptyLinesBetweenRows(page);
        ASSERT_EQ(gaps.size() + 1, static_cast<std::size_t>(shown.size())) << engine.toStdString();
        for (std::size_t i = gaps.size(); i-- > 0;)
            for (int k = 0; k < gaps[i]; ++k)
                shown.insert(static_cast<qsizetype>(i) + 1, QString());
        EXPECT_EQ(TextLines(text).join(u'\n').toStdString(), shown.join(u'\n').toStdString());
    }
}

// The empty lines of a newsletter's layout: tables inside cells (a button, a product block) up
// to three deep, paragraphs and blocks beside them, spacer rows. The text part has the lines
// of the engine's text, empty ones included; the blanks at a line's ends and the tab between
// cells are the layout's, not text.
TEST(HtmlPageText, EmptyLinesAroundTablesAndBlocksAreTheEnginesOwn)
{
    const char* pages[] = {
        // The button of one cell in a row of the layout table, rows of text around it.
        "<table width=\"600\"><tr><td>本日限り 最大 50%OFF！</td></tr>\n"
        "<tr><td><table><tr><td bgcolor=\"#c00\"><a href=\"https://shop.test/\">セール会場へ</a></td></tr></table></td></tr>\n"
        "<tr><td>※ このメールは送信専用です。</td></tr></table>",
        // The button between paragraphs of one layout cell.
        "<table><tr><td><p>本日限り 最大 50%OFF！</p><table><tr><td><a href=\"x\">セール会場へ</a></td></tr></table>"
        "<p>※ このメールは送信専用です。</p></td></tr></table>",
        // Three deep: the layout, a product block, its button; a heading and a list after it.
        "<table><tr><td>ヘッダー</td></tr><tr><td><table><tr><td>商品名</td><td>価格</td></tr>"
        "<tr><td><table><tr><td><a href=\"x\">購入する</a></td></tr></table></td><td>3,980円</td></tr></table></td></tr>"
        "<tr><td><h2>お問い合わせ</h2><ul><li>電話</li><li>メール</li></ul></td></tr></table><div>配信停止</div>",
        // Paragraphs and blocks inside rows, a spacer row, a caption, rows in their groups.
        "<table><caption>ご注文内容</caption><thead><tr><th>品名</th><th>数</th></tr></thead><tbody>"
        "<tr><td><p>りんご</p></td></tr><tr><td height=\"20\"></td></tr><tr><td><div>みかん</div></td></tr>"
        "</tbody><tfoot><tr><td>合計</td><td>2</td></tr></tfoot></table><p>以上</p>",
        // End tags left out, a table after text in a block, a <br> ending a cell.
        "<div>前文<table><tr><td>一<tr><td>二<br><tr><td><p>三</table>後文</div>",
        // The button as a link shown as a block, between paragraphs of a layout cell and in a
        // row of its own; rows and cells of blocks; a block shown inline between paragraphs.
        "<table><tr><td><p>本日限り 最大 50%OFF！</p><a href=\"x\" style=\"display:block;background:#c00\">セール会場へ</a>"
        "<p>※ このメールは送信専用です。</p></td></tr><tr><td><span style=\"display:block\">次の行</span></td></tr></table>"
        "<div style=\"display:table\"><div style=\"display:table-row\"><div style=\"display:table-cell\"><p>一</p></div></div>"
        "<div style=\"display:table-row\"><div style=\"display:table-cell\">二</div></div></div>"
        "<p>段落</p><div style=\"display:inline\">インライン</div><p>段落</p>",
        // An element shown as a block whose end tag is left out, before a hidden paragraph; one
        // with an end tag in a comment inside it.
        "<div>前<span style=\"display:block\">ボタン</div><p style=\"display:none\">隠し</p><p>後</p>",
        "<div>一<span style=\"display:block\">二<!-- </span> -->三</span>四</div>",
        // Rows and cells of a style with no table around them, for which the engine makes
        // one: a row between blocks, a cell alone, cells side by side, two rows, a row of cells
        // between paragraphs inside a block, a cell and a row inside a line of text; and the
        // tags of a row and a cell outside a table, which the page drops.
        "<div>前文</div><div style=\"display:table-row\"><div style=\"display:table-cell\">行の升</div></div><div>後文</div>",
        "<div>前文</div><div style=\"display:table-cell\">升だけ</div><div>後文</div>",
        "<div>前<div style=\"display:table-cell\">左</div><div style=\"display:table-cell\">右</div>後</div>",
        "<div style=\"display:table-row\">一行目</div><div style=\"display:table-row\">二行目</div><p>段落</p>",
        "<div><p>段落</p><span style=\"display:table-row\"><span style=\"display:table-cell\">升</span>"
        "<span style=\"display:table-cell\">隣</span></span><p>次</p></div>",
        "<div>文<span style=\"display:table-cell\">升</span>字<span style=\"display:table-row\">行</span>末</div>",
        "<div>前<td>升</td>後<tr><td>行</td><td>隣</td></tr>末</div>",
        // A cell set apart from the shown cell before it in its row: a picture's cell beside a
        // heading, spacer cells around paragraphs, cells of blocks side by side, empty cells
        // before a table, a hidden cell, which sets nothing apart; cells of a style alike.
        "<h1>年末大感謝祭</h1><table><tr><td><img src=\"a.jpg\" alt=\"商品A\"></td><td><h3>商品A</h3><p>1,980円</p></td></tr></table>",
        "<div>前</div><table><tr><td width=\"20\"></td><td>本文</td><td width=\"20\"></td></tr>"
        "<tr><td></td><td><p>段落</p></td><td></td></tr></table><div>後</div>",
        "<table><tr><td><div>左</div></td><td><div>右</div></td></tr><tr><td><p>一</p></td><td><p>二</p></td></tr></table>",
        "<div>前</div><table><tr><td></td><td></td><td><table><tr><td>内</td></tr></table></td></tr></table>",
        "<div>前</div><table><tr><td style=\"visibility:hidden\">隠し</td><td><div>見える</div></td>"
        "<td><div>右</div></td></tr></table>",
        "<div>前</div><div style=\"display:table-cell\"><p>左</p></div><div style=\"display:table-cell\"><p>右</p></div>",
    };
    QWebEnginePage page;
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    for (const char* html : pages) {
        SCOPED_TRACE(html);
        const QString engine = InnerText(page, QString::fromUtf8(html));
        EXPECT_EQ(LaidOutLines(ToQString(HtmlToText(Utf8ToCp932(html)))), LaidOutLines(engine));
        EXPECT_EQ(LaidOutLines(ToQString(HtmlToText(JoinHtmlSourceLines(Utf8ToCp932(html))))), LaidOutLines(engine));
    }
}

// Mails in the shapes Japanese senders write them, none made from this converter's cases:
// layout tables two and three deep with buttons of tables in their cells, preheaders hidden in
// each way such mails hide them, conditional comments, <center>, <font>, runs of <br>, lists,
// <pre>, references and columns of inline blocks. The text part has the lines of the engine's
// text, empty ones included; the blanks at a line's ends and the tab between cells are the
// layout's, not text.
TEST(HtmlPageText, MailsOfJapaneseSendersReadAsTheEngineShowsThem)
{
    const struct {
        const char* sender;
        const char* html;
        // Where the engine's text ends a line again at a block's edge after a <br> or a line
        // break of preformatted text ended it, which the page does not: that text, and the
        // page's.
        std::vector<std::pair<const char*, const char*>> endedTwice = {};
    } mails[] = {
        {"a retailer's sale: a preheader hidden for every reader, a layout two deep, a button of a table",
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>a{color:#c00}</style></head><body style=\"margin:0\">"
         "<div style=\"display:none;max-height:0;overflow:hidden;mso-hide:all\">冬のボーナスセール開催中！&zwnj;&nbsp;&zwnj;&nbsp;</div>\n"
         "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td align=\"center\">\n"
         "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"logo.png\" alt=\"ショップロゴ\" width=\"200\"></td></tr>\n"
         "<tr><td style=\"padding:20px;font-size:16px\">山田 太郎 様<br><br>いつもご利用ありがとうございます。<br>本日より冬のボーナスセールを開催いたします。</td></tr>\n"
         "<tr><td align=\"center\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"#cc0000\" style=\"border-radius:4px\">"
         "<a href=\"https://shop.test/sale\" style=\"display:inline-block;padding:12px 24px;color:#fff\">セール会場はこちら</a></td></tr></table></td></tr>\n"
         "<tr><td style=\"font-size:11px;color:#999\">※本メールは送信専用アドレスから配信しています。<br>配信停止は<a href=\"https://shop.test/stop\">こちら</a></td></tr>\n"
         "</table></td></tr></table></body></html>"},
        {"an airline's booking: an itinerary of rows with headers, <center>, references",
         "<center><font size=\"4\"><b>ご予約確認書</b></font></center><br>\n"
         "<p>ANAL 花子 様</p><p>この度はご予約いただき誠にありがとうございます。</p>\n"
         "<table border=\"1\" cellpadding=\"4\"><tr><th>便名</th><th>出発</th><th>到着</th></tr>\n"
         "<tr><td>NH&nbsp;001</td><td>羽田 10:00</td><td>新千歳 11:35</td></tr>\n"
         "<tr><td>NH&nbsp;002</td><td>新千歳 18:00</td><td>羽田 19:40</td></tr></table>\n"
         "<p>運賃合計：&yen;32,400（税込）<br>予約番号：&#12300;AB12CD&#12301;</p>\n"
         "<center><font size=\"2\">&copy; 2026 Sky Wings Co., Ltd.</font></center>",
         {{"ご予約確認書\n\n\n\nANAL", "ご予約確認書\n\n\nANAL"}}},
        {"a bank's notice: <pre> details, a rule, <font> runs, a run of <br>",
         "<html><body><font face=\"ＭＳ ゴシック\" size=\"3\">お客さま各位<br><br><br>"
         "平素は当行をご利用いただき、ありがとうございます。<br>下記のとおりお振込みを受け付けました。<br><br></font>"
         "<pre>  受付日時   2026/12/18 09:15\n  振込先     みずほ銀行 本店 普通 1234567\n  金額       50,000円\n</pre>"
         "<hr><font size=\"2\" color=\"#666666\">このメールに心当たりのない場合は、お手数ですが当行までご連絡ください。</font>"
         "<hr></body></html>",
         {{"受け付けました。\n\n\n受付日時", "受け付けました。\n\n受付日時"}, {"50,000円\n\nこのメール", "50,000円\nこのメール"}}},
        {"a utility's bill: a hidden preheader of zero-size text, a table of amounts, <div hidden>",
         "<span style=\"font-size:0;line-height:0;color:transparent\">12月分のご請求金額のお知らせ</span>"
         "<div hidden>クーポン対象外</div>"
         "<table width=\"600\"><tr><td><h1 style=\"font-size:20px\">電気ご使用量のお知らせ</h1></td></tr>"
         "<tr><td><table width=\"100%\" border=\"0\"><tr><td>ご使用期間</td><td>11月15日～12月14日</td></tr>"
         "<tr><td>ご使用量</td><td>312 kWh</td></tr><tr><td><b>ご請求金額</b></td><td><b>9,876円</b></td></tr></table></td></tr>"
         "<tr><td height=\"20\">&nbsp;</td></tr><tr><td>お支払い方法：口座振替（12月26日）</td></tr></table>"},
        {"a school's circular: lists, a term list, a quotation",
         "<p>保護者の皆様</p><p>寒さ厳しき折、いかがお過ごしでしょうか。<br>冬休みについて、以下のとおりお知らせいたします。</p>"
         "<ol><li>終業式：12月24日（水）</li><li>始業式：1月8日（木）<ul><li>持ち物：上履き、書初め用具</li></ul></li></ol>"
         "<dl><dt>お問い合わせ</dt><dd>教頭 佐藤</dd><dd>電話 03-1234-5678</dd></dl>"
         "<blockquote>早寝早起きを心がけましょう。</blockquote><p>以上</p>"},
        {"a service's notice: conditional comments around a column layout of inline blocks",
         "<!--[if mso]><table role=\"presentation\" width=\"600\"><tr><td width=\"300\"><![endif]-->"
         "<div style=\"display:inline-block;width:48%;vertical-align:top\"><p>プラン</p><p>ビジネス</p></div>"
         "<!--[if mso]></td><td width=\"300\"><![endif]-->"
         "<div style=\"display:inline-block;width:48%;vertical-align:top\"><p>次回更新日</p><p>2027年1月1日</p></div>"
         "<!--[if mso]></td></tr></table><![endif]-->"
         "<!--[if !mso]><!--><div>ご契約内容の詳細はマイページでご確認いただけます。</div><!--<![endif]-->"
         "<div style=\"mso-hide:all\">アプリからも確認できます。</div>"},
        {"a retailer's mail whose hidden block shows a child again",
         "<div style=\"visibility:hidden;height:0\">ここは隠れます<span style=\"visibility:visible\">限定クーポン配布中</span>ここも隠れます</div>"
         "<table><tr><td><p>会員限定のお知らせです。</p></td></tr>"
         "<tr><td style=\"visibility:hidden\">隠しセル</td></tr><tr><td>ポイント 2倍</td></tr></table>"},
        {"a newsletter's preheader table hidden for Outlook and others, spelled three ways",
         "<table style=\"display:none !important;mso-hide:all\"><tr><td>年末年始の営業のご案内</td></tr></table>"
         "<p style=\"DISPLAY:NONE\">大文字の非表示</p><span style=\"display: none\">段落の前置き</span>"
         "<table><tr><td><table><tr><td>年末年始の営業時間</td></tr><tr><td>12月30日～1月3日は休業いたします。</td></tr></table></td></tr>"
         "<tr><td><table><tr><td><a href=\"x\">店舗一覧</a></td></tr></table></td></tr></table><p>今年もありがとうございました。</p>"},
        {"an airline's mail with a transparent preheader of spacers, and a button row of three deep",
         "<div style=\"color:transparent;opacity:0;font-size:1px;line-height:1px\">マイルが貯まるキャンペーン&zwnj;&nbsp;&zwnj;&nbsp;&zwnj;&nbsp;</div>"
         "<table width=\"600\"><tr><td><table width=\"100%\"><tr><td><table><tr><td style=\"padding:10px\">"
         "<a href=\"x\">キャンペーンに登録する</a></td></tr></table></td></tr>"
         "<tr><td>期間：2026年12月1日～2027年1月31日</td></tr></table></td></tr><tr><td>マイル事務局</td></tr></table>"},
        {"a shop's order confirmation: a product table three deep with spacer rows of no-break spaces",
         "<table width=\"600\"><tr><td>ご注文ありがとうございます。</td></tr><tr><td height=\"10\">&nbsp;</td></tr>"
         "<tr><td><table width=\"100%\"><tr><td width=\"100\"><img src=\"p.jpg\" alt=\"\"></td><td>"
         "<table><tr><td>商品名：有機りんご 5kg</td></tr><tr><td>数量：1</td></tr><tr><td>価格：3,980円</td></tr></table>"
         "</td></tr></table></td></tr><tr><td height=\"10\">&nbsp;</td></tr><tr><td>合計：4,780円（送料込）</td></tr></table>"},
        {"a bank's statement: <pre> in a cell, <center> a footer",
         "<table><tr><td>お取引明細</td></tr><tr><td><pre>日付       内容          金額\n12/01      給与        300,000\n12/05      カード      -12,345</pre></td></tr></table>"
         "<center>株式会社サンプル銀行<br>〒100-0001 東京都千代田区1-1</center>"},
        {"a utility's notice: runs of <br> and a hidden outage note",
         "<div>お客様各位<br><br></div><div>停電のお知らせ<br><br><br>下記日時に停電いたします。</div>"
         "<div hidden><p>社内向け：作業班A</p></div><div>日時：12月20日 9:00～12:00<br>地域：桜町1丁目</div>"
         "<div><br></div><div>ご不便をおかけします。</div>",
         {{"お客様各位\n\n\n停電", "お客様各位\n\n停電"}, {"桜町1丁目\n\n\nご不便", "桜町1丁目\n\nご不便"}}},
        {"a school's mail of <font> and emphasis, with breaks in and around them",
         "<font color=\"#ff0000\"><b>【重要】</b></font>インフルエンザによる学級閉鎖について<br>"
         "<font size=\"2\">1年2組は<u>12月18日～20日</u>まで学級閉鎖となります。</font><br><br>"
         "<i>※詳細は学校ホームページをご覧ください。</i><p style=\"text-align:right\">校長 鈴木</p>"},
        {"a service's mail with hidden parts inside lines and pictures with alternative text",
         "<p>アカウント<span style=\"display:none\">（内部ID: 12345）</span>の設定が変更されました。</p>"
         "<p><img src=\"icon.png\" alt=\"お知らせ\"> パスワードを変更しました。</p>"
         "<p style=\"display: none !important\">重要な非表示</p><div>心当たりがない場合は<a href=\"x\">こちら</a>からご連絡ください。</div>"},
        {"a retailer's mail of headings, rules, buttons shown as inline blocks, and cells of pictures beside text",
         "<h1>年末大感謝祭</h1><hr><table><tr><td><img src=\"a.jpg\" alt=\"商品A\"></td><td><h3>商品A</h3><p>1,980円</p>"
         "<a href=\"x\" style=\"display:inline-block;padding:8px\">購入</a> <a href=\"y\" style=\"display:inline-block;padding:8px\">詳細</a></td></tr>"
         "<tr><td><img src=\"b.jpg\" alt=\"商品B\"></td><td><h3>商品B</h3><p>2,980円</p></td></tr></table><hr><p>ショップ事務局</p>"},
    };
    QWebEnginePage page;
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    for (const auto& mail : mails) {
        SCOPED_TRACE(mail.sender);
        std::string engine = LaidOutLines(InTextForms(InnerText(page, QString::fromUtf8(mail.html))));
        for (const auto& [twice, once] : mail.endedTwice) {
            const std::size_t at = engine.find(twice);
            ASSERT_NE(at, std::string::npos) << twice;
            engine.replace(at, std::strlen(twice), once);
        }
        EXPECT_EQ(LaidOutLines(ToQString(HtmlToText(Utf8ToCp932(mail.html)))), engine);
        EXPECT_EQ(LaidOutLines(ToQString(HtmlToText(JoinHtmlSourceLines(Utf8ToCp932(mail.html))))), engine);
    }
}

// Every name HTML reads without its ';' (its first, legacy set), with and without it and with a
// letter after it, and numbers with and without ';': the text part holds the characters the
// engine shows, each in the form a Japanese text gives it; only the currency sign ¤, which has
// no written form, is 〓.
TEST(HtmlPageText, CharacterReferencesAreReadAsTheEngineReadsThem)
{
    const char* names[] = {
        "AElig", "AMP", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "COPY", "Ccedil", "ETH", "Eacute",
        "Ecirc", "Egrave", "Euml", "GT", "Iacute", "Icirc", "Igrave", "Iuml", "LT", "Ntilde", "Oacute", "Ocirc",
        "Ograve", "Oslash", "Otilde", "Ouml", "QUOT", "REG", "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute",
        "aacute", "acirc", "acute", "aelig", "agrave", "amp", "aring", "atilde", "auml", "brvbar", "ccedil", "cedil",
        "cent", "copy", "curren", "deg", "divide", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14",
        "frac34", "gt", "iacute", "icirc", "iexcl", "igrave", "iquest", "iuml", "laquo", "lt", "macr", "micro",
        "middot", "nbsp", "not", "ntilde", "oacute", "ocirc", "ograve", "ordf", "ordm", "oslash", "otilde", "ouml",
        "para", "plusmn", "pound", "quot", "raquo", "reg", "sect", "shy", "sup1", "sup2", "sup3", "szlig", "thorn",
        "times", "uacute", "ucirc", "ugrave", "uml", "uuml", "yacute", "yen", "yuml",
    };
    QString html;
    for (const char* name : names)
        html += QStringLiteral("<div>%1 [&%1;][&%1][&%1q]</div>").arg(QString::fromLatin1(name));
    html += QStringLiteral("<div>[&#169][&#xA9;q][&#150;&#153][&#x2002;&#8195;&thinsp;&trade;&hellip;&ndash;]"
                           "[&notit;&hellip &Copy; &bogus;]</div>");
    QWebEnginePage page;
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // The references themselves are read by the engine alone.
    const QString shown = InTextForms(InnerText(page, html));
    const std::string text = HtmlToText(Utf8ToCp932(html.toStdString()));
    const std::string_view curren = "curren [\x81\xAC][\x81\xAC][\x81\xACq]";
    ASSERT_NE(text.find(curren), std::string::npos);
    EXPECT_EQ(text.find("\x81\xAC"), text.find(curren) + 8) << "〓 but for ¤";
    EXPECT_EQ(text.find("\x81\xAC", text.find(curren) + curren.size()), std::string::npos) << "〓 but for ¤";
    EXPECT_EQ(ShownLines(ToQString(text)).join(u'\n').toStdString(), ShownLines(shown).join(u'\n').toStdString());
}

} // namespace
} // namespace brl
