// Display pages of stored mail: text lines as HTML, the HTML cleaner, attachment links, the
// link check, the placeholder pages, and stored mails shown through the parser.
#include "mail/display_pages.h"

#include "core/file_helpers.h"
#include "mail/active_content.h"
#include "mail/mail_view_page.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using brl::test::TempHome;

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// A parse state with a top header and a few parts, as the parser leaves it.
struct ParsedMail {
    CMailEntry entry;
    CMailParseState state;

    // The state keeps a pointer to the entry beside it, so a ParsedMail has to stay where it was
    // built: a move would carry the old entry's address along.
    ParsedMail()
    {
        state.Entry = &entry;
        state.AttachmentFolder = "/data/Attf";
        // Parts[0] stands for the mail's top header; what AddPart appends comes after it.
        state.Parts.push_back(std::make_unique<SubHeader>());
        entry.m_toLine = "To: a@example.jp";
        entry.m_fromName = "Sender";
        entry.m_fromAddress = "s@example.jp";
        entry.m_subject = "Hello";
    }
    // The returned reference stays valid when more parts are added, because the vector holds
    // pointers and only those move when it grows. Tests rely on this when they fill in two parts
    // side by side.
    SubHeader& AddPart()
    {
        state.Parts.push_back(std::make_unique<SubHeader>());
        return *state.Parts.back();
    }
};

class DisplayPagesTest : public ::testing::Test {
protected:
    // The display look outlives a single test. Without this reset, the look set by the mailto test
    // would turn addresses into links in whichever test runs after it.
    void SetUp() override { brl::SetDisplayLook(brl::DisplayLook()); }
};

TEST_F(DisplayPagesTest, TextLinesBecomeDivsQuotesGreyAndLinks)
{
    // Each line becomes one div and an empty line becomes a br, so "a\r\n\r\nb" gives three output
    // lines. Blanks turn into &nbsp;, which keeps runs of them visible. An https link ends at the
    // first blank, while a file link runs on through it, since file names may hold blanks.
    const struct {
        std::string_view text;
        std::string_view html;
    } cases[] = {
        {"> abc", "<div style=\"color : #808080;\">&gt;&nbsp;abc</div>\n"},
        {"a\r\n\r\nb", "<div>a</div>\n<br>\n<div>b</div>\n"},
        {"  ", "<div>&nbsp;&nbsp;</div>\n"},
        {"x https://h/p y", "<div>x&nbsp;<A href=\"https://h/p\" target=\"blank\">https://h/p</A>&nbsp;y</div>\n"},
        {"<b>&\"", "<div>&lt;b&gt;&amp;&quot;</div>\n"},
        {"file://srv/x y", "<div><A href=\"file://srv/x y\" target=\"blank\">file://srv/x y</A></div>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToDisplayHtml(c.text), c.html) << c.text;

    // A link ends at a full-width blank; the double-byte text stays whole.
    EXPECT_EQ(EscapeLineToHtml("http://h/a\x81\x40\x82\xA0", false),
              "<A href=\"http://h/a\" target=\"blank\">http://h/a</A>\x81\x40\x82\xA0");
    // A quote in a link cannot close the attribute it is written into.
    EXPECT_EQ(EscapeLineToHtml("http://h/\"onmouseover=x", false),
              "<A href=\"http://h/&quot;onmouseover=x\" target=\"blank\">http://h/&quot;onmouseover=x</A>");
}

TEST_F(DisplayPagesTest, MailAddressesBecomeMailtoLinksOnlyWithTheirOption)
{
    // SetUp has put the default look in place, so this shows that the option is off unless it is
    // asked for.
    EXPECT_EQ(EscapeLineToHtml("to a@example.com", false), "to a@example.com");
    brl::DisplayLook look;
    // This bit of bpFlag switches the mailto links on; the same input then gives a different
    // result below.
    look.bpFlag = 0x10000;
    brl::SetDisplayLook(look);
    EXPECT_EQ(EscapeLineToHtml("to a@example.com", false),
              "to <A href=\"mailto:a@example.com\">a@example.com</A>");
}

TEST_F(DisplayPagesTest, HeaderTableGoesBeforeTheFirstBlockOrAfterTheBodyTag)
{
    ParsedMail mail;
    // The expected table comes from the same builder that the cleaner's output is compared with,
    // so this test pins the table's place and not its layout.
    const std::string table = BuildMailHeaderTable(0, mail.entry, true);
    // An empty table would let the position checks below pass without proving anything.
    ASSERT_TRUE(Contains(table, "Hello"));

    // Without a body tag the table goes in front of the first div, and only there: the second div
    // gets none.
    std::string out = CleanHtmlForDisplay(0, "<html><div>x</div><div>y</div>", mail.state);
    EXPECT_EQ(out, "<html>" + table + "<div>x</div><div>y</div>");

    // The body tag is found in capitals too and keeps its attributes; the table follows its
    // closing ">".
    out = CleanHtmlForDisplay(0, "<html><BODY bgcolor=red><p>x</p></body>", mail.state);
    EXPECT_EQ(out, "<html><BODY bgcolor=red>" + table + "<p>x</p></body>");

    // With this flag the page comes back without a table. Later tests set it so that their
    // expected strings hold nothing but the cleaned markup.
    mail.state.Flags = kParseNoHeaderBlock;
    out = CleanHtmlForDisplay(0, "<body><p>x</p></body>", mail.state);
    EXPECT_EQ(out, "<body><p>x</p></body>");
}

TEST_F(DisplayPagesTest, StylesScriptsTitlesAndMetaAreDropped)
{
    ParsedMail mail;
    mail.state.Flags = kParseNoHeaderBlock;
    // Tag names match whatever their case, so </STYLE> ends <style>. Style, script and title go
    // together with their content, while the body tag stays and loses only its onload.
    const std::string out = CleanHtmlForDisplay(
        0,
        "<head><META charset=utf-8><TITLE>t</TITLE><style>p{}</STYLE></head>"
        "<body onload=x><script>alert(1)</script>a</body>",
        mail.state);
    EXPECT_EQ(out, "<head></head><body>a</body>");

    // The printing flag sits on the entry, not in the parse flags. The cleaner is handed only the
    // state, so it reaches the flag through state.Entry. The mail's own title is still dropped,
    // and a fixed one takes its place.
    mail.entry.m_flags |= kMailForPrinting;
    EXPECT_EQ(CleanHtmlForDisplay(0, "<title>t</title>", mail.state),
              std::string("<TITLE>Brelvane Mailer メール印刷</TITLE>\n"_sj));
}

TEST_F(DisplayPagesTest, ActiveContentIsDroppedAndTheTextAroundItKept)
{
    ParsedMail mail;
    mail.state.Flags = kParseNoHeaderBlock;
    // A script address is recognised after character references are decoded and blanks and case
    // are ignored: &#106; is "j" and &#x3A; is ":", so that href goes. Only the start of the value
    // counts, which is why "?q=javascript:" stays. A dropped iframe or applet leaves its inner
    // text. A "<" that opens no tag is written as &lt;, so removing <form> from "<<form>iframe"
    // cannot leave a working "<iframe".
    const struct {
        std::string_view html;
        std::string_view shown;
    } cases[] = {
        {"<p onclick=\"go()\" class=x ONMOUSEOVER='a>b'>t</p>", "<p class=x>t</p>"},
        {"<img src=x onerror=alert(1)/>", "<img src=x>"},
        {"<a href=\"javascript:alert(1)\">t</a>", "<a>t</a>"},
        {"<a href=\" JaVa\tScRiPt:x\" title=y>t</a>", "<a title=y>t</a>"},
        {"<a href=\"&#106;avascript&#x3A;x\">t</a>", "<a>t</a>"},
        {"<a href=\"java&Tab;script&colon;x\">t</a>", "<a>t</a>"},
        {"<a href=vbscript:msgbox>t</a>", "<a>t</a>"},
        {"<a href=\"https://example.jp/?q=javascript:\">t</a>", "<a href=\"https://example.jp/?q=javascript:\">t</a>"},
        {"<form action=\"https://x/\"><input name=q></form>", "<input name=q>"},
        {"a<iframe src=\"https://x/\">fallback</iframe>b", "afallbackb"},
        {"<object data=x><embed src=y><param name=a></object>", "<param name=a>"},
        {"<applet code=x>t</applet><frameset><frame src=x></frameset>", "t"},
        {"<base href=\"https://x/\"><link rel=stylesheet href=x><meta http-equiv=refresh content=0>z", "z"},
        {"<svg><a xlink:href=\"javascript:x\">t</a></svg>", "<svg><a>t</a></svg>"},
        {"a < b && c <= d", "a &lt; b && c &lt;= d"},
        {"<<form>iframe src=x>t", "&lt;iframe src=x>t"},
        {"<<embed>/<meta>script>", "&lt;/script>"},
        // Comments and what a browser reads as one go whole, with all they hide.
        {"<!-- note --><?xml x?><!DOCTYPE html>", "<!DOCTYPE html>"},
        {"<!--<a title=\"-->\"<img src=x onerror=alert(1)>\">t", "\"<img src=x>\">t"},
        {"</ title=\"><img src=x onerror=alert(1)>\">t", "<img src=x>\">t"},
        {"<svg><![CDATA[<img title=\"]]><img src=x onerror=alert(1)>\">]]></svg>", "<svg><img src=x>\">]]></svg>"},
        // Tags hidden in attribute values stay values, whatever a later reading knows of quotes.
        {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">t</p></noscript>",
         "<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;\">t</p>"},
        {"<p title=\"<style>\">x</p><p title='</style><img src=y onerror=alert(1)>'>y</p>",
         "<p title=\"&lt;style&gt;\">x</p><p title='&lt;/style&gt;&lt;img src=y onerror=alert(1)&gt;'>y</p>"},
        // Raw text ends where a browser ends it; what it holds is text.
        {"<title><img title=\"</title><img src=x onerror=alert(1)>\"></title>", "<img src=x>\"></title>"},
        {"<style><a title=\"</style><img src=x onerror=alert(1)>\"></style>", "<img src=x>\">"},
        {"<xmp><b>&x</b></xmp><textarea><b></textarea>", "&lt;b&gt;&amp;x&lt;/b&gt;<textarea>&lt;b&gt;</textarea>"},
        {"<information>x</information>", "<information>x</information>"},
        {"\x82\xa0<p onclick=x>\x8a\xbf</p>", "\x82\xa0<p>\x8a\xbf</p>"},
        // A tag the text ends in is dropped, as a browser drops it: the next part's markup
        // must not join it.
        {"a<p title=t onclick=x", "a"},
    };
    // One state serves all the cases, so no case may depend on what an earlier one left in it.
    for (const auto& c : cases)
        EXPECT_EQ(CleanHtmlForDisplay(0, c.html, mail.state), c.shown) << c.html;
}

// The fuzz target's corpus (its finds included): the filter's output, filtered again, is
// unchanged, so nothing active can be put together from what it leaves.
TEST_F(DisplayPagesTest, FilteredMarkupFilteredAgainIsUnchanged)
{
    const std::string folder = brl::test::TestDataDir() + "/html/active_content";
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(folder, names));
    // With no files in the folder the loop would check nothing and the test would still pass.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        // The filter is called directly here, so neither the header table nor the image rewriting
        // can affect the comparison.
        const std::string once = brl::DropActiveContent(brl::test::ReadFileBytes(folder + "/" + name));
        // If a first pass made "<iframe src=x>" out of "<<form>iframe src=x>", the second pass
        // would drop that tag and the two strings would differ.
        EXPECT_EQ(brl::DropActiveContent(once), once) << name;
    }
}

TEST_F(DisplayPagesTest, InlineImagesPointAtTheirSavedFiles)
{
    ParsedMail mail;
    mail.state.Flags = kParseNoHeaderBlock;
    // This part is found by its content id. It has no SavedPath, so the rewritten address comes
    // from Name.
    SubHeader& image = mail.AddPart();
    image.Name = "/data/Attf/dummy.gif";
    image.ContentId = "part1.abc@host";
    // Here the saved file has another name than the part, as when "logo.png" was already taken.
    // The page must point at SavedPath, not at Name.
    SubHeader& saved = mail.AddPart();
    saved.Name = "logo.png";
    saved.SavedPath = "/data/Attf/logo(1).png";

    EXPECT_EQ(CleanHtmlForDisplay(0, "<img src=\"cid:part1.abc@host\" alt=x>", mail.state),
              "<img src=\"/data/Attf/dummy.gif\" alt=x>");
    // The value is unquoted in the input but comes back quoted, and the attribute after it is
    // kept.
    EXPECT_EQ(CleanHtmlForDisplay(0, "<td background=cid:part1.abc@host width=3>", mail.state),
              "<td background=\"/data/Attf/dummy.gif\" width=3>");
    // A remote address is matched by its last path piece, without the query and whatever the case:
    // "LOGO.png?v=2" finds "logo.png" and becomes the path of "logo(1).png".
    EXPECT_EQ(CleanHtmlForDisplay(0, "<img src=\"http://remote/x/LOGO.png?v=2\">", mail.state),
              "<img src=\"/data/Attf/logo(1).png\">");
    // An unknown remote image stays as it is: the web view refuses to fetch it.
    EXPECT_EQ(CleanHtmlForDisplay(0, "<img src=\"http://remote/other.png\">", mail.state),
              "<img src=\"http://remote/other.png\">");
    // File links lead into the attachment folder whatever they named.
    EXPECT_EQ(CleanHtmlForDisplay(0, "<a href=\"file:///etc/passwd\">p</a>", mail.state),
              "<a href=\"file:///data/Attf/passwd\">p</a>");
}

TEST_F(DisplayPagesTest, ASavedPageFetchesRemoteImagesOnlyUnderSafeNames)
{
    TempHome home;
    const std::string log = brl::JoinPath(home.Root(), "requests.log");
    brl::test::PeerProcess server;
    // The server has to be running before its port is asked for in the next line.
    ASSERT_TRUE(server.Start("http_fixture.py", {log}));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/img/";
    ParsedMail mail;
    mail.state.Flags = kParseSavePage;
    // The absolute folder is where downloads are written; the relative one is what the saved page
    // refers to, so the page and its folder can be moved together.
    mail.state.AttachmentFolder = brl::JoinPath(home.Root(), "Attf");
    mail.state.AttachmentFolderRelative = "Attf";
    ASSERT_TRUE(brl::CreateDirectories(mail.state.AttachmentFolder));

    // The last piece of the address becomes the file name. "..", a piece with "?" and an empty
    // piece are not usable as names, so those references stay remote. The Japanese name holds
    // characters whose second Shift-JIS byte is 0x5C, the backslash, and must not be cut there.
    const struct {
        std::string url;
        std::string shown;   // the attribute value after the export
    } cases[] = {
        {base + "pic.gif", "Attf/pic.gif"},
        {base + "予定表.gif"_sj, "Attf/予定表.gif"_sj},
        {base + "..", base + ".."},
        {base + "a?b=1", base + "a?b=1"},
        {base + "", base + ""},
    };
    for (const auto& c : cases) {
        const std::string out = CleanHtmlForDisplay(0, "<img src=\"" + c.url + "\">", mail.state);
        EXPECT_EQ(out, "<img src=\"" + c.shown + "\">") << c.url;
    }
    std::string saved;
    ASSERT_TRUE(brl::ReadWholeFile(brl::JoinPath(mail.state.AttachmentFolder, "pic.gif"), saved));
    // The content check shows that the image's own bytes were stored.
    EXPECT_TRUE(saved.starts_with("GIF89a"));
    std::vector<std::string> names;
    ASSERT_TRUE(brl::ListDirectory(mail.state.AttachmentFolder, names));
    // The order of a directory listing is not fixed. Strings compare by unsigned bytes, so
    // "pic.gif" (0x70) sorts before the Japanese name (0x97).
    std::sort(names.begin(), names.end());
    // Comparing the whole list also proves that the three refused addresses left no file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"pic.gif", "予定表.gif"_sj}));
    // A failed download leaves the reference as it was and writes nothing.
    server.Stop();
    // "bg.gif" was not requested earlier, so the missing file checked next can only mean that the
    // failed download wrote nothing.
    EXPECT_EQ(CleanHtmlForDisplay(0, "<td background=\"" + base + "bg.gif\">", mail.state),
              "<td background=\"" + base + "bg.gif\">");
    EXPECT_FALSE(brl::FileExists(brl::JoinPath(mail.state.AttachmentFolder, "bg.gif")));
}

TEST_F(DisplayPagesTest, AStopRequestEndsTheCleaningWithNothing)
{
    ParsedMail mail;
    mail.state.Flags = kParseHtml | kParseWindowUpdate;
    // The value 2 asks for a stop and 1 means that the work may run; the display worker's state
    // uses the same numbers.
    std::atomic<int> state{2};
    // The address of a local variable is registered here, so it has to be taken back before the
    // test returns. The checks in between are EXPECTs, which carry on after a failure and so
    // always reach that reset.
    brl::SetDisplayStopState(&state);
    EXPECT_EQ(CleanHtmlForDisplay(0, "<p>x</p>", mail.state), "");
    EXPECT_EQ(TextToDisplayHtmlWithProgress("a\r\nb", mail.state), "");
    // The change is seen without registering again, because the state is read through the pointer
    // on each call.
    state = 1;
    EXPECT_NE(CleanHtmlForDisplay(0, "<p>x</p>", mail.state), "");
    brl::SetDisplayStopState(nullptr);
}

TEST_F(DisplayPagesTest, AttachmentLinksListSavedFilesWithTheirSizes)
{
    TempHome home;
    const std::string folder = brl::JoinPath(home.Root(), "Attf");
    brl::CreateDirectories(folder);
    const std::string small = brl::JoinPath(folder, "a<b>.txt");
    const std::string large = brl::JoinPath(folder, "big 100%.bin");
    ASSERT_TRUE(brl::WriteFileAtomic(small, "12345"));
    // 3000 bytes are shown as 2 K: 3000 / 1024 is 2.9, and the fraction is cut off, not rounded.
    // The 5-byte file is listed in bytes.
    ASSERT_TRUE(brl::WriteFileAtomic(large, std::string(3000, 'x')));
    ParsedMail mail;
    mail.AddPart().SavedPath = small;
    // A part without a saved path gets no line, so the list below has two entries for three added
    // parts.
    mail.AddPart();
    mail.AddPart().SavedPath = large;

    // The same name is escaped in two ways: in the address "<" becomes %3C and "%" becomes %25,
    // while the visible text uses &lt; and leaves "%" alone.
    const std::string links = WriteAttachmentLinks(mail.state, std::string());
    EXPECT_EQ(links, "<hr><div><a href=\"file://" + folder +
                         "/a%3Cb%3E.txt\" target=blank>a&lt;b&gt;.txt</a>(5 ﾊﾞｲﾄ)</div>\r\n"_sj +
                         "<div><a href=\"file://" + folder + "/big 100%25.bin\" target=blank>big 100%.bin</a>(2 Kﾊﾞｲﾄ)</div>\r\n"_sj);

    mail.state.Flags = kParseNoAttachmentLinks;
    EXPECT_EQ(WriteAttachmentLinks(mail.state, std::string()), "");
}

// Saved names holding a character whose second byte is an ASCII sign (十 表 ソ ポ ...) are
// shown and linked whole, in the viewer's page and in a page saved with relative links.
TEST_F(DisplayPagesTest, AttachmentLinksNameEveryFileWhole)
{
    const std::vector<std::string> table = brl::test::SjisCharsWithAsciiTrail();
    ParsedMail mail;
    // The "x" after the character makes a cut visible: if its second byte were taken for a path
    // separator, only "x.txt" would remain as the name.
    for (const std::string& ch : table)
        mail.AddPart().SavedPath = "/data/Attf/" + ch + "x.txt";
    // Flags of 0 give absolute file addresses, the other value gives addresses below the relative
    // folder.
    for (const int flags : {0, static_cast<int>(kParseRelativeLinks)}) {
        mail.state.Flags = flags;
        mail.state.AttachmentFolderRelative = "mail_files";
        const std::string links = WriteAttachmentLinks(mail.state, std::string());
        std::size_t at = 0;
        for (const std::string& ch : table) {
            std::string name;
            brl::AppendHtmlEscaped(name, ch + "x.txt");
            const std::string folder = flags ? std::string("mail_files/") : std::string("file:///data/Attf/");
            // The search goes on from the previous hit, so the links must also appear in the order
            // of the parts.
            const std::size_t link = links.find("<div><a href=\"" + folder, at);
            ASSERT_NE(link, std::string::npos) << testing::PrintToString(ch);
            // 14 is the length of the div and anchor opening up to the quote, so "at" now stands
            // on the first byte of the file name.
            at = link + 14 + folder.size();
            // The closing quote is compared too, so a name with something added at its end fails
            // as well as a shortened one.
            EXPECT_EQ(links.compare(at, name.size() + 1, name + "\""), 0) << testing::PrintToString(ch) << flags;
            // 13 is the length of "target=blank>", which puts "shown" at the first byte of the
            // visible name.
            const std::size_t shown = links.find("target=blank>", at) + 13;
            EXPECT_EQ(links.compare(shown, name.size() + 4, name + "</a>"), 0) << testing::PrintToString(ch) << flags;
        }
    }
    // The flags left by the loop's last round still apply, so this looks at the relative form and
    // makes sure that no name was cut down to its tail.
    EXPECT_EQ(WriteAttachmentLinks(mail.state, std::string()).find("<div><a href=\"mail_files/x.txt"), std::string::npos);
}

TEST_F(DisplayPagesTest, LinkCheckComparesTheShownHostWithTheTarget)
{
    const struct {
        std::string_view page;
        bool agree;
    } cases[] = {
        {"<a href=\"http://bank.example/login\">http://bank.example/top</a>", true},
        {"<A HREF=\"http://evil.example/x\">http://bank.example/</A>", false},
        {"<a href=\"http://Bank.example/\">http://bank.example/</a>", false},
        {"<a href=\"http://bank.example\">see http://bank.example now</a>", false},
        {"<a href=\"http://a.example/\"><b>http://</b>a.example/</a>", true},
        {"<a href=\"https://evil.example/\">http://bank.example/</a>", true},
        {"<a href=\"http://evil.example/\">the bank</a>", true},
        {"<a href=\"http://evil.example/", true},
        {"<a  href=\"http://x.example/\">\r\nhttp://x.example/</a>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brl::DisplayLinksAgree(c.page), c.agree) << c.page;

    TempHome home;
    const std::string page = brl::JoinPath(home.Root(), "page.htm");
    ASSERT_TRUE(brl::WriteFileAtomic(page, cases[1].page));
    // The result is 0 when the links disagree. This relies on cases[1] being the evil.example
    // entry, so new cases belong after it.
    EXPECT_EQ(CheckLinkMismatch(page), 0);
    // A file that cannot be read gives 1, so a caller that tests for 0 does not take it for a
    // mismatch.
    EXPECT_EQ(CheckLinkMismatch(page + ".missing"), 1);
}

TEST_F(DisplayPagesTest, PlaceholderPagesCarryTheirNotices)
{
    TempHome home;
    const std::string path = brl::JoinPath(home.Root(), "p.htm");
    WriteNoItemSelectedPage(path);
    std::string page;
    ASSERT_TRUE(brl::ReadWholeFile(path, page));
    EXPECT_TRUE(Contains(page, "<center>アイテムが選択されていません<br>\n"_sjv));
    EXPECT_TRUE(Contains(page, "<BODY bgcolor=#ffffff text=#000000>\n"));
    // The same path is used again; finding the second notice shows that the file was rewritten,
    // since the first page carries another text.
    WriteNothingToShowPage(path);
    ASSERT_TRUE(brl::ReadWholeFile(path, page));
    EXPECT_TRUE(Contains(page, "<center>表示する項目がありません<br>\n"_sjv));
    EXPECT_TRUE(page.ends_with("</BODY></HTML>\n"));
}

TEST_F(DisplayPagesTest, BrokenHtmlStillGivesAPage)
{
    ParsedMail mail;
    // 10000 open divs make an input of 50001 bytes and would exhaust the stack of a cleaner that
    // went one call deeper for each level. The string has to outlive the views in the array below.
    const std::string nested = [] {
        std::string s;
        for (int i = 0; i < 10000; ++i)
            s += "<div>";
        return s + "x";
    }();
    const std::string_view inputs[] = {
        "<body", "<p>unclosed <b", "<!-- never closed <p>x", "<script>no end", "<img src=\"cid:", "<a href=\"file:",
        "<td background=cid:", "<STYLE", "<meta", nested,
    };
    for (std::string_view html : inputs) {
        const std::string out = CleanHtmlForDisplay(0, html, mail.state);
        // The allowance of 4096 bytes covers the header table, which is not switched off here.
        // Even one extra byte for each of the 10000 divs would exceed it, so output that grows
        // with the nesting fails.
        EXPECT_LE(out.size(), html.size() + 4096) << html.substr(0, 40);
    }
    // The header table is still inserted into a page whose body tag never closes.
    EXPECT_TRUE(Contains(CleanHtmlForDisplay(0, "<div>x", mail.state), "Hello"));
}

TEST_F(DisplayPagesTest, StoredMailsAreShownThroughTheInstalledPages)
{
    TempHome home;
    // The page functions have to be installed before the parser is asked to render, since it shows
    // mails through them.
    brl::InstallDisplayPages();
    const std::string mail = brl::JoinPath(home.Root(), "m.eml");
    ASSERT_TRUE(brl::WriteFileAtomic(mail, "From: a@example.jp\r\nSubject: s\r\n"
                                           "Content-Type: text/html\r\n\r\n"
                                           "<html><body><a href=\"http://evil.example/\">http://bank.example/</a>"
                                           "<script>x()</script></body></html>\r\n"));
    CMailEntry entry;
    const std::string out = brl::JoinPath(home.Root(), "out.htm");
    EXPECT_EQ(RenderStoredMail(kParseHtml, mail, out, brl::JoinPath(home.Root(), "Attf"), entry), out);
    std::string page;
    ASSERT_TRUE(brl::ReadWholeFile(out, page));
    // The word must be missing from the whole page, the surrounding markup included, not just from
    // the mail's body.
    EXPECT_FALSE(Contains(page, "script"));
    // Rendering also checks the links: the target is evil.example while the text shows
    // bank.example, so the flag is set on the entry that was passed in.
    EXPECT_TRUE(entry.m_flags & kMailLinkMismatch);

    // A text-only mail asked for in the HTML form shows its text.
    const std::string text = brl::JoinPath(home.Root(), "t.eml");
    ASSERT_TRUE(brl::WriteFileAtomic(text, "Subject: s\r\n\r\n> quoted\r\n"));
    // A fresh entry keeps the first mail's mismatch flag out of this rendering.
    CMailEntry textEntry;
    EXPECT_EQ(RenderStoredMail(kParseHtml, text, out, brl::JoinPath(home.Root(), "Attf"), textEntry), out);
    ASSERT_TRUE(brl::ReadWholeFile(out, page));
    EXPECT_TRUE(Contains(page, "<div style=\"color : #808080;\">&gt;&nbsp;quoted</div>")) << page;

    // The window-less page forms: a view page file, and a whole page in memory.
    const std::string viewPage = GetStoredMailText(text, kParseHtml, brl::JoinPath(home.Root(), "Attf"));
    ASSERT_TRUE(brl::ReadWholeFile(viewPage, page));
    EXPECT_TRUE(Contains(page, "&gt;&nbsp;quoted")) << page;
    EXPECT_TRUE(page.ends_with("</BODY></HTML>\r\n"));
    // A mail that cannot be read gives an empty string in place of a path.
    EXPECT_EQ(GetStoredMailText(text + ".missing", kParseHtml, ""), "");
    // This form returns the page itself, so nothing has to be read back from a file.
    page = RenderStoredMailPage(mail, brl::JoinPath(home.Root(), "Attf"));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE HTML PUBLIC"));
    // The check looks for the script's body, which would stay behind as visible text if only its
    // tags were removed.
    EXPECT_FALSE(Contains(page, "x()"));
}

} // namespace
