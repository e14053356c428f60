// The look of a shown mail: list colours, the header table and the view page.
#include "mail/mail_view_page.h"

#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

class MailViewPageTest : public ::testing::Test {
protected:
    void SetUp() override { Look(0xFFFFFF, 0x000000); }
    void TearDown() override { brl::SetDisplayLook(brl::DisplayLook()); }

    static void Look(ColorRef back, ColorRef text, int bpFlag = 0)
    {
        brl::DisplayLook look;
        look.fontHeight = -15;
        look.fontFace = "Face";
        look.bpFlag = bpFlag;
        look.currentListId = 7;
        look.listColors = [back, text](int listId, ColorRef& b, ColorRef& t) {
            if (listId != 7)
                return false;
            b = back;
            t = text;
            return true;
        };
        brl::SetDisplayLook(look);
    }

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
    EXPECT_EQ(GetListTextColorHtml(99), "#000000");
}

TEST_F(MailViewPageTest, HeaderTableRowsFollowTheEntry)
{
    const std::string table = BuildMailHeaderTable(0, Entry(), true);
    EXPECT_TRUE(table.starts_with("\r\n<table width=100% bgcolor=#f2f2f2>"));
    EXPECT_TRUE(Contains(table, "border-color : silver silver silver silver;"));
    EXPECT_TRUE(Contains(table, "<I>To</I>: </TD><TD>to@example.jp</TD>"));
    EXPECT_TRUE(Contains(table, "<I>Cc</I>: </TD><TD>cc@example.jp</TD>"));
    EXPECT_TRUE(Contains(table, "Name&lt;from@example.jp&gt;\x81\x40\x81\x40\x81\x40<I>Date</I>: 10:00 01/02/2024"));
    EXPECT_TRUE(Contains(table, "Subject &lt;1&gt;"));
    EXPECT_FALSE(Contains(table, "開封確認"_sjv));
    EXPECT_TRUE(table.ends_with("</td></tr></tbody></table><br>\r\n"));

    CMailEntry e = Entry();
    e.m_toLine = "to@example.jp";
    e.m_flags = kMailReceiptRequested;
    const std::string other = BuildMailHeaderTable(0, e, false);
    EXPECT_FALSE(Contains(other, "<I>To</I>"));
    EXPECT_TRUE(Contains(other, "開封確認が要求されています。"_sjv));

    EXPECT_EQ(BuildMailHeaderTable(0, CMailEntry(), true), "");
    e.m_flags = kMailNoHeaderTable;
    EXPECT_EQ(BuildMailHeaderTable(0, e, true), "");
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
    EXPECT_EQ(written, bare);
}

} // namespace
