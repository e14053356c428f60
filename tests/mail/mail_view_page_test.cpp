// The look of a shown mail: list colours, the header table and the view page.
#include "mail/mail_view_page.h"

#include "core/file_helpers.h"
#include "mail/mail_text_export.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the HTML built for a shown mail, from list colours through the header table to the
// complete page and its file. All of it depends on one process-wide display look, which the
// fixture sets before each test and resets afterwards, and which a test may replace midway. Text
// is compared as Shift_JIS bytes, mostly by searching for fragments. The last test forks a second
// process to show that two runs sharing a data folder don't overwrite each other's files.
bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Each test starts with a white list and black text. TearDown restores a default look, so neither
// the colours nor the callback reach other tests.
class MailViewPageTest : public ::testing::Test {
protected:
    void SetUp() override { Look(0xFFFFFF, 0x000000); }
    void TearDown() override { brl::SetDisplayLook(brl::DisplayLook()); }

    // Colours are in 0xBBGGRR order, so 0x204060 appears in HTML as #604020. Calling this again
    // replaces the whole look, bpFlag included.
    static void Look(ColorRef back, ColorRef text, int bpFlag = 0)
    {
        brl::DisplayLook look;
        look.fontHeight = -15;
        look.fontFace = "Face";
        look.bpFlag = bpFlag;
        look.currentListId = 7;
        // Captures by value, because the callback runs after Look has returned. Only list 7 is
        // known; for others it returns false and leaves both colours alone.
        look.listColors = [back, text](int listId, ColorRef& b, ColorRef& t) {
            if (listId != 7)
                return false;
            b = back;
            t = text;
            return true;
        };
        brl::SetDisplayLook(look);
    }

    // The To and Cc lines carry their own labels, which the table splits off and sets in italics.
    // The subject has angle brackets to show escaping.
    static CMailEntry Entry()
    {
        CMailEntry e;
        e.m_toLine = "To: to@example.jp";
        e.m_ccLine = "Cc: cc@example.jp";
        e.m_fromName = "Name";
        e.m_fromAddress = "from@example.jp";
        e.m_subject = "Subject <1>";
        e.m_date = "10:00 01/02/2024";
        return e;
    }
};

// The second argument picks the shade. On white, 0 gives a light grey, 1 silver and 2 the plain
// colour. On a dark colour 0 is the plain colour and 1 adds 0x23 to each channel: 60, 40, 20
// become 83, 63, 43.
TEST_F(MailViewPageTest, ListColoursAsHtml)
{
    EXPECT_EQ(GetBodyFontPoints(), 12);
    EXPECT_EQ(GetListBackColorHtml(0, 0), "#f2f2f2");
    EXPECT_EQ(GetListBackColorHtml(7, 1), "silver");
    EXPECT_EQ(GetListBackColorHtml(7, 2), "#ffffff");
    EXPECT_EQ(GetListTextColorHtml(0), "#000000");
    Look(0x204060, 0x0000FF);
    EXPECT_EQ(GetListBackColorHtml(7, 0), "#604020");
    EXPECT_EQ(GetListBackColorHtml(7, 1), "#836343");
    EXPECT_EQ(GetListTextColorHtml(7), "#ff0000");
    // An unknown list is white on black.
    EXPECT_EQ(GetListBackColorHtml(99, 2), "#ffffff");
    // The callback refuses list 99, so it gets black text on white and nothing of the look set
    // above.
    EXPECT_EQ(GetListTextColorHtml(99), "#000000");
}

TEST_F(MailViewPageTest, HeaderTableRowsFollowTheEntry)
{
    const std::string table = BuildMailHeaderTable(0, Entry(), true);
    EXPECT_TRUE(table.starts_with("\r\n<table width=100% bgcolor=#f2f2f2>"));
    EXPECT_TRUE(Contains(table, "border-color : silver silver silver silver;"));
    EXPECT_TRUE(Contains(table, "<I>To</I>: </TD><TD>to@example.jp</TD>"));
    EXPECT_TRUE(Contains(table, "<I>Cc</I>: </TD><TD>cc@example.jp</TD>"));
    // 81 40 is the Shift_JIS full-width space; three of them separate the sender from the date.
    EXPECT_TRUE(Contains(table, "Name&lt;from@example.jp&gt;\x81\x40\x81\x40\x81\x40<I>Date</I>: 10:00 01/02/2024"));
    EXPECT_TRUE(Contains(table, "Subject &lt;1&gt;"));
    EXPECT_FALSE(Contains(table, "開封確認"_sjv));
    EXPECT_TRUE(table.ends_with("</td></tr></tbody></table><br>\r\n"));

    CMailEntry e = Entry();
    // Without its "To: " label the line gives no To row.
    e.m_toLine = "to@example.jp";
    e.m_flags = kMailReceiptRequested;
    const std::string other = BuildMailHeaderTable(0, e, false);
    EXPECT_FALSE(Contains(other, "<I>To</I>"));
    EXPECT_TRUE(Contains(other, "開封確認が要求されています。"_sjv));

    // An empty entry has nothing to show, so there is no table, not even an empty frame.
    EXPECT_EQ(BuildMailHeaderTable(0, CMailEntry(), true), "");
    e.m_flags = kMailNoHeaderTable;
    EXPECT_EQ(BuildMailHeaderTable(0, e, true), "");
    // bpFlag 0x400 suppresses the table for viewing, but an entry flagged for printing still gets
    // one, with the date in a row of its own.
    Look(0xFFFFFF, 0, 0x400);
    EXPECT_EQ(BuildMailHeaderTable(0, Entry(), true), "");
    e.m_flags = kMailForPrinting;
    EXPECT_TRUE(Contains(BuildMailHeaderTable(0, e, true), "<I>Date</I>: </div></TD><TD>10:00 01/02/2024</TD>"));
}

TEST_F(MailViewPageTest, PageHeadCarriesTheFontAndCharset)
{
    const std::string head = BuildHtmlPageHeadSized(CMailEntry(), 9, "F");
    EXPECT_EQ(head, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                    "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                    "<STYLE>\r\n<!--\r\nBODY{\r\nfont-size : 12pt; font-family : \"F\";}\r\n"
                    "TABLE{ font-size : 12pt; font-family : \"F\";}\r\nTEXTAREA{ font-size : 12pt; font-family : \"F\";}\r\n"
                    "DIV{ color : black;}\r\n-->\r\n</STYLE></HEAD>\r\n");
    CMailEntry printing;
    printing.m_flags = kMailForPrinting;
    EXPECT_TRUE(Contains(BuildHtmlPageHead(printing, "F"), "<TITLE>Brelvane Mailer メール印刷</TITLE>\r\n"_sjv));
    EXPECT_TRUE(Contains(BuildHtmlPageHead(printing, "F"), "font-size : 12pt"));
}

TEST_F(MailViewPageTest, ViewPageFramesTheBodyAndMarksTheHighlightedLine)
{
    const std::string body = "<div>one</div>\n<div>two</div>\nthree\nfour";
    const std::string plain = BuildMailViewPage(0, body, Entry(), -1);
    EXPECT_TRUE(Contains(plain, "<BODY bgcolor=#f2f2f2 text=#000000 topmargin=5>\r\n"));
    EXPECT_TRUE(Contains(plain, body + "</td></tr>\r\n</table>\r\n</BODY></HTML>\r\n"));

    EXPECT_TRUE(Contains(BuildMailViewPage(0, body, Entry(), 1),
                         "<div>one</div>\n<div style=\"background-color : #551a8b;color : #ffffff;\">two</div>"));
    EXPECT_TRUE(Contains(BuildMailViewPage(0, body, Entry(), 2),
                         "<p style=\"background-color : #551a8b;color : #ffffff;\">three</p>\nfour"));
    // A line past the end changes nothing.
    EXPECT_TRUE(Contains(BuildMailViewPage(0, body, Entry(), 9), body));

    // With 0x400 the page has no table around the body, and the font moves into the BODY tag. List
    // 0 takes the colours of the current list, 7: 0x102030 becomes #302010.
    Look(0x102030, 0xFFFFFF, 0x400);
    const std::string bare = BuildMailViewPage(0, body, Entry(), -1);
    EXPECT_TRUE(Contains(bare, "<BODY style=\"font-family : Face; font-size : 12pt;\" bgcolor=#302010 text=#ffffff "
                               "topmargin=15>\r\n" + body + "</BODY></HTML>\r\n"));

    brl::test::TempHome home;
    const std::string path = WriteMailViewPage(0, body, Entry(), -1);
    EXPECT_TRUE(path.ends_with(".htm"));
    EXPECT_NE(path.find("Tempn"), std::string::npos);
    std::string written;
    ASSERT_TRUE(brl::ReadWholeFile(path, written));
    // The look is still the one set for `bare`, so the file must equal that page byte for byte.
    EXPECT_EQ(written, bare);
}

// Two runs of the program over one data folder (the second a process of its own, as a start
// that could not hand over to the running one is) do the same thing at the same moment: each
// finds in its file what it wrote there, never what the other run wrote.
TEST_F(MailViewPageTest, TwoRunsOverOneDataFolderKeepTheirOwnScratchFiles)
{
    brl::test::TempHome home;
    const std::string data = brl::JoinPath(home.DataHome(), "data");
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(data, "Temp")));
    brl::SetDataFolderPath(data);
    struct Action {
        const char* name;
        // Writes `word` as the action does; the file it wrote.
        std::function<std::string(const std::string& word)> write;
    };
    const Action actions[] = {
        {"a mail's view page", [](const std::string& word) { return WriteMailViewPage(0, word, Entry(), -1); }},
        {"a mail's text as a mail file",
         [&](const std::string& word) {
             // The source is named after the word, so the two runs share no input and only the
             // exported file could clash. The leading empty line ends the header at once, which
             // puts the word in the body.
             const std::string source = brl::JoinPath(data, word + ".txt");
             std::string eml;
             if (!brl::WriteFileAtomic(source, "\r\n" + word + "\r\n") || !ExportMailTextToEml(source, &eml))
                 return std::string();
             return eml;
         }},
        {"a file dragged out",
         [](const std::string& word) {
             const std::string path = brl::JoinPath(GetTempDDFolder(), "mail.eml");
             return brl::WriteFileAtomic(path, word) ? path : std::string();
         }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        // The pipe fixes the order: this run writes, the other then writes, and only after it has
        // exited is this run's file read. A shared file name would therefore fail each time, not
        // just on an unlucky race.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            // The other run: waits for this one's file, then does the same.
            char c;
            ::close(go[1]);
            // The child closed its copy of the write end first; otherwise this read would wait
            // forever if the parent stopped early. End of file gives 0, and the child exits with
            // 1. _exit skips destructors, so the child does not remove the parent's temporary home
            // or go on running tests.
            const bool told = ::read(go[0], &c, 1) == 1;
            ::_exit(told && !action.write("theirs").empty() ? 0 : 1);
        }
        ::close(go[0]);
        const std::string mine = action.write("mine");
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string written;
        ASSERT_TRUE(brl::ReadWholeFile(mine, written)) << mine;
        EXPECT_TRUE(Contains(written, "mine")) << written;
        EXPECT_FALSE(Contains(written, "theirs")) << written;
    }
    brl::SetDataFolderPath({});
}

} // namespace
