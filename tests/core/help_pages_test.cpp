// The help pages: the frame set and stylesheet written into the user's help folder, the links
// that let the installed pages find them, and every page the program opens being installed.
#include "core/help_pages.h"

#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using brl::test::ReadFileBytes;

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Data());
        brl::SetDataFolderPath(Data());
    }
    void TearDown() override { brl::SetDataFolderPath(""); }
    std::string Data() const { return home.DataHome() + "/Mardolin/Brelvane"; }
    std::string User() const { return Data() + "/Help"; }

    brl::test::TempHome home;
};

TEST_F(HelpPagesTest, FrameSetShowsTheMenuBesideTheViewPage)
{
    const std::string path = brl::WriteHelpFrameSet("dsp_send.htm");
    ASSERT_EQ(path, User() + "/helpf.htm");
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("charset=Shift_JIS"), std::string::npos);
    EXPECT_NE(text.find("<TITLE>" + std::string("Brelvane Mailerヘルプ"_sjv) + "</TITLE>"), std::string::npos);
    EXPECT_NE(text.find("cols=\"198px,50%\""), std::string::npos);
    EXPECT_NE(text.find("<FRAME src=\"help/menu.htm\" name=\"menu\" noresize>"), std::string::npos);
    EXPECT_NE(text.find("<FRAME src=\"help/dsp_send.htm\" name=\"view\">"), std::string::npos);
    // A view without a page of its own leaves the right frame on the folder.
    EXPECT_NE(ReadFileBytes(brl::WriteHelpFrameSet("")).find("src=\"help/\" name=\"view\""), std::string::npos);
}

TEST_F(HelpPagesTest, ViewPagesFollowTheModeAndTab)
{
    struct Case { int mode, tab; const char* page; };
    for (const Case& c : {Case{10, 0, "dsp_list.htm"}, Case{10, 1, "dsp_text.htm"}, Case{10, 2, "dsp_send.htm"},
                          Case{10, 3, "dsp_info.htm"}, Case{11, 0, "dsp_NSend.htm"}, Case{14, 2, "dsp_Winm.htm"},
                          Case{7, 0, ""}})
        EXPECT_EQ(brl::ViewHelpPageName(c.mode, c.tab), c.page) << c.mode << "/" << c.tab;
}

TEST_F(HelpPagesTest, StylesheetNamesTheFaceTwiceAndItsFaceReadsBack)
{
    ASSERT_TRUE(brl::WriteUserHelpStylesheet("ＭＳ ゴシック"_sj));
    const std::string css = ReadFileBytes(User() + "/help/fnc_style.css");
    const std::string rule = "font-family : \"" + std::string("ＭＳ ゴシック"_sjv) + "\";";
    const std::size_t first = css.find(rule);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(css.find(rule, first + 1), std::string::npos);
    EXPECT_EQ(css.find("TABLE{"), css.find("}\r\n", first) + 3);
    EXPECT_EQ(brl::HelpStylesheetFace(css), "ＭＳ ゴシック"_sj);

    // A hand-edited sheet: no face falls back, a long one is cut without splitting a character.
    EXPECT_EQ(brl::HelpStylesheetFace("BODY{}"), "HGSｺﾞｼｯｸE"_sj);
    EXPECT_EQ(brl::HelpStylesheetFace("font-family : \"\";"), "HGSｺﾞｼｯｸE"_sj);
    // デ (83 66) ends in 'f': 「デont-family」 names no face.
    EXPECT_EQ(brl::HelpStylesheetFace("/* デont-family : \"x\" */ BODY{font-family : \"ＭＳ ゴシック\"}"_sj), "ＭＳ ゴシック"_sj);
    const std::string longFace = std::string(31, 'a') + "漢字"_sj;
    EXPECT_EQ(brl::HelpStylesheetFace("font-family : \"" + longFace + "\""), std::string(31, 'a'));
    EXPECT_EQ(brl::HelpStylesheetFace("font-family : \"" + std::string(40, 'b')), std::string(32, 'b'));
}

TEST_F(HelpPagesTest, UserFolderLinksTheInstalledPagesBesideTheUsersStylesheet)
{
    ASSERT_TRUE(brl::WriteUserHelpStylesheet("Face"));
    const std::string installed = brl::ProgramFolder();
    for (const char* page : {"help/menu.htm", "help/dsp_list.htm", "helpit/set_itwon.htm", "help.htm"}) {
        SCOPED_TRACE(page);
        const fs::path link = User() + "/" + page;
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path(installed + "/" + page));
    }
    EXPECT_FALSE(fs::is_symlink(User() + "/help/fnc_style.css"));
    EXPECT_EQ(brl::ResolveHelpFile("help/fnc_shortcut.htm"), User() + "/help/fnc_shortcut.htm");

    // A link whose page left the installation goes at the next refresh.
    fs::create_symlink(installed + "/help/gone.htm", User() + "/help/gone.htm");
    ASSERT_TRUE(brl::RefreshUserHelpFolder());
    EXPECT_FALSE(fs::exists(fs::symlink_status(User() + "/help/gone.htm")));

    std::string where;
    EXPECT_EQ(brl::ResolveHelpFile("help/none.htm", &where), "");
    EXPECT_EQ(where, installed + "/help/none.htm");
}

// A folder left to be laid out later is laid out, once, before the first page or frame set
// asked for: that page opens from the user's folder in the user's font.
TEST_F(HelpPagesTest, AFolderLeftForLaterIsLaidOutBeforeTheFirstPage)
{
    for (int first = 0; first < 2; ++first) {
        SCOPED_TRACE(first ? "frame set first" : "page first");
        fs::remove_all(User());
        int laidOut = 0;
        brl::PrepareUserHelpFolderLater([&] {
            ++laidOut;
            brl::WriteUserHelpStylesheet("Later Face");
        });
        EXPECT_FALSE(fs::exists(User()));
        if (first) {
            EXPECT_EQ(brl::WriteHelpFrameSet("dsp_list.htm"), User() + "/helpf.htm");
        }
        EXPECT_EQ(brl::ResolveHelpFile("help/dsp_list.htm"), User() + "/help/dsp_list.htm");
        EXPECT_EQ(brl::ResolveHelpFile("help.htm"), User() + "/help.htm");
        brl::PrepareUserHelpFolder();
        EXPECT_EQ(laidOut, 1);
        EXPECT_EQ(brl::HelpStylesheetFace(ReadFileBytes(User() + "/help/fnc_style.css")), "Later Face");
    }
}

TEST_F(HelpPagesTest, WithoutAUserFolderPagesOpenFromTheInstallation)
{
    // A file where the folder should be: nothing can be written there.
    fs::remove_all(User());
    brl::test::WriteFileBytes(User(), "x");
    EXPECT_FALSE(brl::WriteUserHelpStylesheet("Face"));
    EXPECT_EQ(brl::WriteHelpFrameSet("dsp_list.htm"), "");
    EXPECT_EQ(brl::ResolveHelpFile("help.htm"), brl::ProgramFolder() + "/help.htm");
}

TEST_F(HelpPagesTest, EveryPageTheProgramOpensIsInstalledAsShiftJisWithTheStylesheet)
{
    const fs::path source = fs::path(brl::ProgramFolder()).parent_path();
    const std::regex name(R"re("((?:help/|helpit/)?(?:dsp|fnc|set)_[A-Za-z]+\.htm|help\.htm|helpit\.htm)")re");
    std::set<std::string> pages;
    for (const char* dir : {"app", "core", "addrlist", "compose", "send", "project", "store", "controls", "mail"}) {
        if (!fs::is_directory(source / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(source / dir)) {
            if (entry.path().extension() != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (auto it = std::sregex_iterator(s.begin(), s.end(), name); it != std::sregex_iterator(); ++it)
                pages.insert((*it)[1]);
        }
    }
    for (int page = 0; page <= 6; ++page)
        pages.insert(brl::GetSettingsHelpPage(page));
    for (const char* page : {"fnc_wizard.htm", "fnc_lcond.htm", "fnc_keyword.htm", "fnc_tcond.htm", "fnc_emoji.htm",
                             "fnc_timer.htm", "fnc_yoyaku.htm", "fnc_shortcutwm.htm", "menu.htm"})
        pages.insert(page);
    ASSERT_GE(pages.size(), 20u);   // the scan found the program's pages
    const std::string menu = ReadFileBytes(brl::ProgramFolder() + "/help/menu.htm");
    for (std::string page : pages) {
        SCOPED_TRACE(page);
        if (page.find('/') == std::string::npos && page != "help.htm" && page != "helpit.htm")
            page = (page.starts_with("set_itwon") ? "helpit/" : "help/") + page;
        const std::string path = brl::ProgramFolder() + "/" + page;
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::string html = ReadFileBytes(path);
        EXPECT_NE(html.find("charset=Shift_JIS"), std::string::npos);
        EXPECT_NE(html.find("fnc_style.css"), std::string::npos);
        EXPECT_EQ(html.find("<SCRIPT"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
        if (page.starts_with("help/") && page != "help/menu.htm")
            EXPECT_NE(menu.find("href=\"" + page.substr(5) + "\" target=\"view\""), std::string::npos);
    }
}

// The send tab's page says what the program does after a send stopped with mails in doubt: it
// asks, by the question's own words, rather than promising that nothing is ever sent twice; and
// where a mail built with an error is named.
TEST(HelpPages, TheSendPageDescribesTheQuestionAboutMailsInDoubt)
{
    const std::string page = ReadFileBytes(brl::ProgramFolder() + "/help/dsp_send.htm");
    ASSERT_FALSE(page.empty());
    for (const char* piece : {"これらの宛先に再送信しますか？", "送信中に中断(届いている可能性あり)", "「不明」",
                              "送信結果が不明な宛先", "「はい」", "「いいえ」",
                              "本文作成時に誤りを検出しました。このまま送信しますか？", "「誤り」"})
        EXPECT_NE(page.find(brl::Utf8ToCp932(piece)), std::string::npos) << piece;
    EXPECT_EQ(page.find("二重に送ることはありません"_sj), std::string::npos);
}

} // namespace
