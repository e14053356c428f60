// The BODY-tag reader and replacer, the opening sound, the font-size steps and the colour fields
// behind the HTML tool bar.
#include "compose/html_page_tools.h"

#include "mail/html_mime_builder.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// Checks the helpers that read and rewrite the HTML source of a page: its body tag, opening sound,
// font sizes, colours and small fragments. Each row of this type pairs a source text with the
// settings expected from ReadHtmlBodyTag. The opposite way runs through BuildHtmlBodyTag and
// ReplaceHtmlBodyTags, and one test sends settings through both and back. Colours are numbers with
// red in the lowest byte, so #ff0000 in the page is 0x0000FF in the code. Functions that need a
// body tag report its absence by false or an empty result.
struct BodyTagCase {
    const char* name;
    const char* source;
    std::uint32_t back;
    std::uint32_t text;
    int size;
    const char* face;
    const char* weight;
    const char* image;
};

TEST(HtmlBodyTagReader, ReadsTheFirstBodyTagAndKeepsWhatItCannotRead)
{
    // What cannot be read keeps its default: white background, black text, size 9, no face, normal
    // weight and no picture. #010203 becomes 0x030201 because red and blue change places. A file
    // URL loses its prefix, but a path starting with a slash keeps that slash.
    const BodyTagCase cases[] = {
        {"all attributes",
         "<HTML><BODY style=\"font-size: 12pt; font-weight : 'bold'; font-family: 'IPAGothic';\" bgColor=#ff0000 "
         "text=#0000ff background=\"file:///home/u/a.gif\">x</BODY>",
         0x0000FF, 0xFF0000, 12, "IPAGothic", "bold", "/home/u/a.gif"},
        {"colour without #", "<body bgColor=ff0000 text=\"#00ff00\">", 0xFFFFFF, 0x00FF00, 9, "", "normal", ""},
        {"size in px", "<body style=\"font-size: 12px\">", 0xFFFFFF, 0, 9, "", "normal", ""},
        {"size in pt, any case", "<BODY STYLE=\"FONT-SIZE: 14PT\">", 0xFFFFFF, 0, 14, "", "normal", ""},
        {"bad hex digits", "<body bgColor=#gggggg>", 0xFFFFFF, 0, 9, "", "normal", ""},
        {"unquoted background", "<body background=file:///C:/img/b.png bgColor=#010203>", 0x030201, 0, 9, "",
         "normal", "C:/img/b.png"},
        {"second tag ignored", "<body text=#111111><body text=#222222 bgColor=#333333>", 0xFFFFFF, 0x111111, 9, "",
         "normal", ""},
        {"quoted text before the tag", "<p title=\"<body text=#999999>\"></p><body text=#123456>", 0xFFFFFF, 0x563412,
         9, "", "normal", ""},
        {"'>' inside a quoted value", "<body style=\"font-family: 'a>b'\" bgColor=#00ff00>", 0x00FF00, 0, 9, "a",
         "normal", ""},
    };
    for (const BodyTagCase& c : cases) {
        // Settings are created anew for each row; otherwise values from the row before would stand
        // in for attributes that were not read.
        HtmlBodySettings s;
        EXPECT_TRUE(ReadHtmlBodyTag(c.source, s)) << c.name;
        EXPECT_EQ(s.backColor, c.back) << c.name;
        EXPECT_EQ(s.textColor, c.text) << c.name;
        EXPECT_EQ(s.fontSize, c.size) << c.name;
        EXPECT_EQ(s.fontFace, c.face) << c.name;
        EXPECT_EQ(s.fontWeight, c.weight) << c.name;
        EXPECT_EQ(s.backImage, c.image) << c.name;
    }
    HtmlBodySettings none;
    EXPECT_FALSE(ReadHtmlBodyTag("<html><p>no body</p></html>", none));
    EXPECT_EQ(none.backColor, 0xFFFFFFu);
}

TEST(HtmlBodyTagReader, ReadsBackTheTagItsOwnDialogBuilds)
{
    // Each value differs from its default, so an attribute lost on the way would show.
    HtmlBodySettings in;
    in.fontSize = 15;
    in.fontFace = "ＭＳ ゴシック"_sj;
    // Three different bytes, so exchanging red and blue in only one of the two directions would be
    // noticed.
    in.backColor = 0x112233;
    in.textColor = 0x445566;
    in.backImage = "/home/u/背景.gif"_sj;
    in.fontWeight = "bolder";
    const auto replaced = ReplaceHtmlBodyTags(
        "<html><head></head><body>x</body></html>",
        BuildHtmlBodyTag(in.fontSize, in.fontFace, in.backColor, in.textColor, in.backImage, in.fontWeight));
    ASSERT_TRUE(replaced);
    HtmlBodySettings out;
    ASSERT_TRUE(ReadHtmlBodyTag(*replaced, out));
    EXPECT_EQ(out.fontSize, in.fontSize);
    EXPECT_EQ(out.fontFace, in.fontFace);
    EXPECT_EQ(out.backColor, in.backColor);
    EXPECT_EQ(out.textColor, in.textColor);
    EXPECT_EQ(out.backImage, in.backImage);
    EXPECT_EQ(out.fontWeight, in.fontWeight);
}

TEST(HtmlBodyTagReplace, ReplacesEveryWholeBodyTagAndRefusesAPageWithout)
{
    // The > inside the quoted title does not end the tag, so no remainder of it is left in the
    // page.
    EXPECT_EQ(*ReplaceHtmlBodyTags("<html><body title=\"a>b\" bgColor=#000000>x</body></html>", "<BODY new>"),
              "<html><BODY new>x</body></html>");
    // Both tags are replaced, whatever their case.
    EXPECT_EQ(*ReplaceHtmlBodyTags("<BODY a>1<body b>2", "<B>"), "<B>1<B>2");
    // A "<body" inside quoted text is no tag.
    EXPECT_EQ(*ReplaceHtmlBodyTags("<p title=\"<body>\"></p><body>", "<N>"), "<p title=\"<body>\"></p><N>");
    EXPECT_FALSE(ReplaceHtmlBodyTags("<html><p>text</p></html>", "<N>"));
    EXPECT_EQ(BuildPageColorBodyTag("IPAGothic", 9, 0x0000FF),
              "<BODY style=\"FONT-FAMILY: 'IPAGothic'; FONT-SIZE: 9pt;\" bgColor=#ff0000>");
}

TEST(HtmlOpeningSound, FindsRemovesAndReplacesTheSoundTag)
{
    const std::string page = "<html><body bgColor=#ffffff title=\"x>y\">\r\n<BGSOUND src=\"/s/old.wav\">\r\n<p>t</p></body>";
    EXPECT_EQ(FindBgSound(page), "/s/old.wav");
    // Only the tag itself goes; the line breaks on both sides stay and leave an empty line.
    EXPECT_EQ(RemoveFirstBgSound(page), "<html><body bgColor=#ffffff title=\"x>y\">\r\n\r\n<p>t</p></body>");

    const auto replaced = InsertBgSound(page, "/s/new.wav");
    ASSERT_TRUE(replaced);
    // The old tag is removed first, then a line break and the new tag are put right behind the
    // body tag. The two line breaks left by the removal follow it.
    EXPECT_EQ(*replaced, "<html><body bgColor=#ffffff title=\"x>y\">\r\n<BGSOUND src=\"/s/new.wav\">\r\n\r\n<p>t</p></body>");
    EXPECT_EQ(FindBgSound(*replaced), "/s/new.wav");

    EXPECT_EQ(FindBgSound("<body><p>none</p>"), "");
    // Without a body tag there is no place to insert, so the result is empty and the page is not
    // changed.
    EXPECT_FALSE(InsertBgSound("<p>no body</p>", "/a.wav"));
}

TEST(HtmlFontSizeSteps, FollowTheMobileAndTheOtherScales)
{
    struct Case {
        short current;
        bool up;
        bool mobile;
        std::optional<short> next;
    };
    // 0 stands for no size: the mobile scale then steps as if from 2, the other as if from 3. The
    // mobile scale runs from 1 to 3 and stays at its ends, and 5 down gives 2 because the size is
    // first brought to 3. The other scale runs from 1 to 7 and gives no value at its ends.
    const Case cases[] = {
        {0, true, true, 3},   {0, false, true, 1},  {1, true, true, 2},   {1, false, true, 1},
        {3, true, true, 3},   {5, false, true, 2},  {2, false, true, 1},  {0, true, false, 4},
        {0, false, false, 2}, {7, true, false, {}}, {1, false, false, {}}, {6, true, false, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextFontSize(c.current, c.up, c.mobile), c.next)
            << c.current << (c.up ? " up" : " down") << (c.mobile ? " mobile" : "");
}

TEST(HtmlColorFields, TakeExactlySixHexadecimalDigits)
{
    EXPECT_EQ(ParseColorHex("ff0000"), 0x0000FFu);
    // Red 00, green A0 and blue ff become 0xFFA000; digits of either case are accepted.
    EXPECT_EQ(ParseColorHex("00A0ff"), 0xFFA000u);
    // The # belongs to the tag and not to the field, so it is refused like a wrong length.
    for (const char* bad : {"gggggg", "ff000", "ff00000", "", "#ff000"})
        EXPECT_FALSE(ParseColorHex(bad)) << bad;
    EXPECT_EQ(ColorToHex(0x0000FF), "ff0000");
}

TEST(HtmlToolFragments, EscapeSelectedTextAndRefuseUnquotablePaths)
{
    // Blanks become &nbsp; as well, so the selected text keeps its spacing.
    EXPECT_EQ(BuildBlinkHtml("<NAME> & co"), "<BLINK>&lt;NAME&gt;&nbsp;&amp;&nbsp;co</BLINK>");
    EXPECT_EQ(BuildMarqueeHtml(true), "<MARQUEE behavior=\"alternate\"></MARQUEE>");
    EXPECT_EQ(BuildColoredRuleHtml(0x00FF00), "<HR color=\"#00ff00\">");
    // The path has to appear in both the OBJECT and the EMBED tag.
    const std::string flash = BuildFlashObjectHtml("/m/a.swf");
    EXPECT_NE(flash.find("<OBJECT data=\"/m/a.swf\""), std::string::npos);
    EXPECT_NE(flash.find("<EMBED src=\"/m/a.swf\""), std::string::npos);
    EXPECT_TRUE(FitsQuotedAttribute("/home/u/音.wav"_sj));
    // A double quote in the path would end the attribute early.
    EXPECT_FALSE(FitsQuotedAttribute("/home/u/a\"b.wav"));
}

} // namespace
} // namespace brl
