// The body's preview page in the real main window, offscreen: the sample body merged for the
// first recipient in the preview browser with the recipient and size lines, and an HTML body
// whose long Japanese line is wrapped by the kinsoku rules.
#include "app/ui/main_window_body.h"

#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/command_router.h"
#include "send/ui/preview_dialog.h"
#include "compose/body_files.h"
#include "compose/body_tools.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"
#include "tests/support/sjis_signs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <set>

namespace brl {
namespace {

using test::WaitFor;

// Shared steps for the tests below. SetUp opens the window and counts the preview browser's
// finished loads, ShowPreview switches to the preview page and returns once a new load is in, and
// Text and PageText read back what is shown as code page 932 bytes, which is why the expected
// strings are Shift_JIS literals and failure messages convert to UTF-8.
class BodyPreviewTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        QWidget* control = window->WebView(kBodyPreviewBrowserId);
        ASSERT_NE(control, nullptr);
        browser = qobject_cast<MailWebView*>(control);
        ASSERT_NE(browser, nullptr) << control->metaObject()->className();
        ASSERT_NE(browser, nullptr);
        // The bool is ignored, so a failed load counts too; ShowPreview therefore also checks
        // which page the view holds.
        connect = QObject::connect(browser, &brl::WebView::loadFinished, [this](bool) { ++loads; });
    }
    // The lambda captures the fixture and has no context object, so Qt would not drop the
    // connection by itself. Without this, a load finishing while the window closes could still
    // touch the counter.
    void TearDown() override { QObject::disconnect(connect); }

    void ShowPreview()
    {
        // Taken before the tabs change, so that a load which finished earlier cannot satisfy the
        // wait below.
        const int before = loads;
        window->Layout().SelectMainTab(kTabBody);
        // The received page: page 1 of a text body, page 2 of the other kinds.
        window->Layout().SelectBodyModeTab(window->Body()->Kind() == kBodyText ? kBodyPagePreview : kBodyPageHtmlPreview);
        ASSERT_TRUE(WaitFor([&] { return loads > before && test::ViewShowsPage(browser, browser->PageFile()); }));
    }

    // Reads either an edit or a label. An id with no control, or with one of another type, gives
    // an empty string, since qobject_cast passes null through.
    std::string Text(int id)
    {
        QWidget* w = window->GetControl(id);
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
            return FromQString(edit->toPlainText());
        auto* label = qobject_cast<QLabel*>(w);
        return label ? FromQString(label->text()) : std::string();
    }

    std::string PageText() { return test::PagePlainText(browser); }

    MailWebView* browser = nullptr;
    QMetaObject::Connection connect;
    int loads = 0;
};

TEST_F(BodyPreviewTest, TheSampleBodyIsMergedForTheFirstRecipient)
{
    ShowPreview();
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->PageFile(), MakeTempFilePath("TempPrev.htm"));
    const std::string page = PageText();
    EXPECT_NE(page.find("お客様名１"_sjv), std::string::npos) << Cp932ToUtf8(page);
    // The placeholder must be gone as well as the name present; otherwise a page showing both
    // would pass.
    EXPECT_EQ(page.find("<NAME>"), std::string::npos);

    const std::string recipient = Text(7010);
    // The row number is padded to four places, so row 1 has three spaces before it.
    EXPECT_TRUE(recipient.starts_with("送信名簿[   1行目]: "_sjv)) << Cp932ToUtf8(recipient);
    EXPECT_NE(recipient.find("お客様名１"_sjv), std::string::npos) << Cp932ToUtf8(recipient);
    EXPECT_NE(recipient.find("sender1@example.com"), std::string::npos) << Cp932ToUtf8(recipient);
    EXPECT_NE(Text(6521).find("ﾊﾞｲﾄ"_sjv), std::string::npos);
}

TEST_F(BodyPreviewTest, AnHtmlBodysLongJapaneseLineWrapsByTheKinsokuRules)
{
    const std::string file = JoinPath(window->State().m_paths.m_dataFolder, "wrap.htm");
    // One sentence is 12 double-byte characters, 24 bytes, so twelve of them make a line of 288
    // bytes with no space to break at.
    std::string line;
    for (int i = 0; i < 12; ++i)
        line += "日本語の文「かぎ」です。"_sj;
    ASSERT_TRUE(WriteFileAtomic(file, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                                      "<html><head><META name=\"GENERATOR\" content=\"Brelvane Mailer\"></head>"
                                      "<body><div>" + line + "</div></body></html>\r\n"));
    window->Body()->Area().OpenBodyFile(file);
    // ShowPreview picks the page to open from this kind, so a wrong kind would wait on the wrong
    // page.
    ASSERT_EQ(window->Body()->Kind(), brl::kBodyHtml);
    // The project's wrap option and width, as the project page sets them.
    auto* wrap = qobject_cast<QAbstractButton*>(window->GetControl(6133));
    auto* width = qobject_cast<QLineEdit*>(window->GetControl(6134));
    ASSERT_TRUE(wrap && width);
    // Both controls are set before the preview is shown, because the page file read below is the
    // one produced by that showing.
    wrap->setChecked(true);
    width->setText(QStringLiteral("30"));
    ShowPreview();

    // The file is read instead of the browser's text because the breaks are markup, which plain
    // text would not show.
    std::string page;
    ASSERT_TRUE(ReadWholeFile(MakeTempFilePath("TempPrev.htm"), page));
    const std::string_view breakTag = "</div>\r\n<div>";
    std::size_t pos = page.find(breakTag);
    // Without at least one break the loop would check nothing about the line ends.
    ASSERT_NE(pos, std::string::npos) << Cp932ToUtf8(page);
    int breaks = 0;
    for (; pos != std::string::npos; pos = page.find(breakTag, pos + 1)) {
        ++breaks;
        // Two bytes are one double-byte character here: the one that opens the new line. A closing
        // bracket or full stop may not stand there.
        const std::string_view next = std::string_view(page).substr(pos + breakTag.size(), 2);
        EXPECT_NE(next, "。"_sjv);
        EXPECT_NE(next, "」"_sjv);
        // The two bytes before the tag are the character that ends the old line, which may not be
        // an opening bracket.
        EXPECT_NE(std::string_view(page).substr(pos - 2, 2), "「"_sjv);
    }
    // At 30 bytes a line, 288 bytes need ten lines and so nine breaks; the bound leaves room for
    // breaks moved by the rules.
    EXPECT_GE(breaks, 8);
}

} // namespace
} // namespace brl

namespace brl {
namespace {

TEST_F(BodyPreviewTest, ThePreviewCommandShowsTheFirstRecipientsMail)
{
    // The expectations sit inside the callback, so a command that never called it would pass
    // unnoticed without this flag.
    bool ran = false;
    window->Body()->SetPreviewRunner([&](CPreview& dialog) {
        ran = true;
        EXPECT_EQ(FromQString(dialog.windowTitle()), std::string("受信プレビュー"_sj));
        EXPECT_EQ(dialog.TabCaptions(), (QStringList{QStringLiteral(u"受信ｲﾒｰｼﾞ"), QStringLiteral(u"関連情報"),
                                                    QStringLiteral(u"関連ﾌｧｲﾙ")}));
        EXPECT_EQ(dialog.FieldText(1177), std::string("メール本文のサンプル"_sj));
        EXPECT_NE(dialog.FieldText(1030).find("sender1@example.com"), std::string::npos);
        EXPECT_EQ(dialog.FieldText(1075), std::string("テキストメール形式で送信されます。"_sj));
        EXPECT_NE(dialog.FieldText(1031).find("お客様名１"_sjv), std::string::npos);
        // Only the form of the value is checked: either word is accepted, whatever the project's
        // settings are.
        for (int id : {1365, 1366, 6154})
            EXPECT_TRUE(dialog.FieldText(id) == "有"_sj || dialog.FieldText(id) == "無"_sj) << id;
        const std::string priority = dialog.FieldText(1037);
        EXPECT_TRUE(priority == "高"_sj || priority == "普通"_sj || priority == "低"_sj);
        dialog.SelectPage(1);
        // The header fields stand 30 pixels apart from 60 down, so row 0 is at 60 and row 11 at
        // 390.
        for (int row = 0; row < 12; ++row)
            EXPECT_EQ(dialog.HeaderField(row)->y(), 60 + 30 * row) << row;
        // Gives the dialog a known size, looked for in the remembered rectangle after the command
        // returns.
        dialog.resize(700, 600);
    });
    window->Router().DispatchCommand(kCmdShowPreview);
    EXPECT_TRUE(ran);
    // The dialog's rectangle is remembered for the next one.
    EXPECT_EQ(window->State().m_previewRect[2], 700);
    EXPECT_EQ(window->State().m_previewRect[3], 600);
}

} // namespace
} // namespace brl

namespace brl {
namespace {

TEST_F(BodyPreviewTest, AttachmentsArePreviewedSafelyOrNamedByTheirNotice)
{
    const std::string folder = JoinPath(window->State().m_paths.m_dataFolder, "files");
    ASSERT_TRUE(CreateDirectories(folder));
    const std::string exe = JoinPath(folder, "tool.EXE");
    const std::string svg = JoinPath(folder, "picture.svg");
    ASSERT_TRUE(WriteFileAtomic(exe, std::string(2048, 'x')));
    // Both the onload handler and the script element try to change the title, so the title shows
    // afterwards whether either of them ran.
    ASSERT_TRUE(WriteFileAtomic(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"document.title='RAN'\">"
                                     "<script>document.title='RAN'</script><text y=\"20\">vector</text></svg>"));
    // The field holds paths separated by '|'. The last one is never created, yet it must still get
    // a row.
    window->Body()->Area().AttachmentField()->setText(ToQString(exe + "|" + svg + "|" + folder + "/gone.txt"));
    ShowPreview();
    auto* list = qobject_cast<QTreeWidget*>(window->GetControl(kAttachmentListId));
    auto* attachmentBrowser = qobject_cast<MailWebView*>(window->WebView(kAttachmentBrowserId));
    ASSERT_TRUE(list && attachmentBrowser);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    std::string page;
    // With no row selected the browser's page is a notice. Each notice goes to this same file, so
    // it is read again after every selection.
    ASSERT_TRUE(ReadWholeFile(MakeTempFilePath("Tempa.htm"), page));
    EXPECT_NE(page.find("<center>添付ファイルアイテムが選択されていません<br>\r\n"_sjv), std::string::npos);

    list->setCurrentItem(list->topLevelItem(0));
    ASSERT_TRUE(ReadWholeFile(MakeTempFilePath("Tempa.htm"), page));
    EXPECT_NE(page.find("<center>表示できないファイル<br>\n"_sjv), std::string::npos);
    EXPECT_EQ(Text(6519), std::string("ファイルサイズ "_sj) + FormatByteSize(2048));

    // The missing file is tried before the picture, which is shown from its own file and not
    // through the notice page.
    list->setCurrentItem(list->topLevelItem(2));
    ASSERT_TRUE(ReadWholeFile(MakeTempFilePath("Tempa.htm"), page));
    EXPECT_NE(page.find("<center>無効ファイル<br>\n"_sjv), std::string::npos);

    bool loaded = false;
    // Connected before the row is selected, so the load cannot finish unseen.
    QObject::connect(attachmentBrowser, &brl::WebView::loadFinished, [&](bool) { loaded = true; });
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(attachmentBrowser->PageFile(), svg);
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    // Meaningful only after the load has finished, since a script could not have set the title
    // earlier.
    EXPECT_NE(brl::test::EngineView(attachmentBrowser)->page()->title(), QStringLiteral("RAN"));
}

} // namespace
} // namespace brl

namespace brl {
namespace {

// The preview's attachment list shows one row a file, named whole, for names holding a
// character whose second byte is '|' or '\\' (月次レポート, 予定表) or any other ASCII sign.
TEST_F(BodyPreviewTest, AttachmentsWithAnyAsciiSecondByteAreListedWhole)
{
    const std::string folder = JoinPath(window->State().m_paths.m_dataFolder, "files");
    ASSERT_TRUE(CreateDirectories(folder));
    std::vector<std::string> names{"月次レポート.pdf"_sj, "予定表.xlsx"_sj};
    std::set<char> seconds;
    // Keeps one character for each distinct second byte, so the list stays short while every such
    // byte is still tried. The two names above cover 0x7C and 0x5C inside longer words.
    for (const std::string& ch : test::SjisCharsWithAsciiTrail())
        if (seconds.insert(ch[1]).second)
            names.push_back(ch + ".txt");
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(JoinPath(folder, name));
        ASSERT_TRUE(WriteFileAtomic(paths.back(), "x"));
    }
    // The paths are joined by the program's own function, as the separator's byte value also
    // occurs inside some of these names.
    window->Body()->Area().AttachmentField()->setText(ToQString(JoinAttachmentField(paths)));
    ShowPreview();
    auto* list = qobject_cast<QTreeWidget*>(window->GetControl(kAttachmentListId));
    ASSERT_NE(list, nullptr);
    // A name cut at its second byte would add rows, so the count is checked before the texts are
    // compared in order.
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(names.size()));
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        EXPECT_EQ(FromQString(list->topLevelItem(row)->text(0)), names[static_cast<std::size_t>(row)]) << row;
}

} // namespace
} // namespace brl
