// The content pane of the real main window, offscreen: a stored mail queued as the selection
// queues it is parsed by the display worker and shown with script off and nothing fetched
// from the network, its link mismatch named in the notice line; a large mail never holds up
// the window.
#include "app/ui/main_window_preview.h"

#include "addrlist/ui/color_list.h"
#include "app/main_timers.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/static_controls.h"
#include "core/file_helpers.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/page_text.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::WaitFor;

class ContentPaneTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        window->Lists().SetViewMode(14, 0);
        preview = window->Preview();
        ASSERT_NE(preview, nullptr);
        browser = qobject_cast<MailWebView*>(window->GetControl(kContentBrowserId));
        ASSERT_NE(browser, nullptr);
        folder = JoinPath(window->State().m_paths.m_dataFolder, "Store");
        ASSERT_TRUE(CreateDirectories(folder));
    }

    // Queues the mail as the selection of a row queues it and waits for its page.
    bool ShowMail(const std::string& mail)
    {
        const int before = preview->PagesShown();
        window->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph1.htm"), GetAttachmentFolder(),
                                   kExternalStoreListId);
        return WaitFor([&] { return preview->PagesShown() > before && !preview->Worker().Busy(); }, 60000);
    }

    std::string PageText() { return test::PagePlainText(browser); }

    std::string NoticeText() { return qobject_cast<CSeparator*>(window->GetControl(kContentNoticeId))->GetText(); }

    MainWindowPreview* preview = nullptr;
    MailWebView* browser = nullptr;
    std::string folder;
};

TEST_F(ContentPaneTest, HostileMailShowsWithoutScriptOrRemoteLoadsAndNamesItsLinkMismatch)
{
    const std::string log = JoinPath(folder, "requests.log");
    ASSERT_TRUE(WriteFileAtomic(log, ""));
    test::PeerProcess server;
    ASSERT_TRUE(server.Start("http_fixture.py", {log}));
    const std::string remote = Format("http://127.0.0.1:%d/", server.Port());

    const std::string mail = JoinPath(folder, "hostile.eml");
    ASSERT_TRUE(WriteFileAtomic(
        mail, "From: Bank <bank@example.jp>\r\nTo: you@example.jp\r\nSubject: Notice\r\n"
              "Content-Type: text/html; charset=us-ascii\r\n\r\n"
              "<html><head><title>Orig</title></head>"
              "<body onload=\"document.title='RAN';document.body.innerHTML='RAN'\">"
              "<p>Body text</p><img src=\"" + remote + "pixel.gif\">"
              "<div style=\"background-image:url(" + remote + "bg.gif)\">x</div>"
              "<a href=\"http://evil.example/login\">http://bank.example/login</a>"
              "</body></html>\r\n"));

    ASSERT_TRUE(ShowMail(mail));
    EXPECT_EQ(NoticeText(), std::string("URLのリンク不一致が発見されました"_sj));
    const std::string text = PageText();
    EXPECT_NE(text.find("Body text"), std::string::npos) << text;
    EXPECT_EQ(text.find("RAN"), std::string::npos) << text;
    EXPECT_NE(browser->page()->title(), QStringLiteral("RAN"));
    EXPECT_TRUE(window->GetControl(kCmdOpenSelectedItem)->isEnabled());

    // The server is asked directly once, so its log shows what it would have seen.
    EXPECT_EQ(test::CaptureProgram({"/usr/bin/python3", "-c",
                                    "import urllib.request;urllib.request.urlopen('" + remote + "probe').read()"}),
              "");
    ASSERT_TRUE(WaitFor([&] {
        std::string seen;
        return ReadWholeFile(log, seen) && !seen.empty();
    }));
    std::string seen;
    ASSERT_TRUE(ReadWholeFile(log, seen));
    EXPECT_EQ(seen, "/probe\n");

    // A mail in a character set the system does not know is shown as it stands, and said so.
    const std::string unknown = JoinPath(folder, "unknown.eml");
    ASSERT_TRUE(WriteFileAtomic(unknown, "From: a@example.jp\r\nSubject: Odd\r\n"
                                         "Content-Type: text/plain; charset=x-private\r\n\r\nodd text\r\n"));
    ASSERT_TRUE(ShowMail(unknown));
    EXPECT_EQ(NoticeText(), std::string("文字コード「x-private」は読めないため、本文をそのまま表示しています"_sj));

    // A plain mail after it clears the notice.
    const std::string plain = JoinPath(folder, "plain.eml");
    ASSERT_TRUE(WriteFileAtomic(plain, "From: a@example.jp\r\nSubject: Plain\r\n\r\nhello there\r\n"));
    ASSERT_TRUE(ShowMail(plain));
    EXPECT_EQ(NoticeText(), "");
    const std::string plainText = PageText();
    EXPECT_NE(plainText.find("hello"), std::string::npos) << plainText;
    EXPECT_FALSE(window->GetControl(kCmdOpenSelectedItem)->isEnabled());
}

// The full-screen view asked for while the page is still being made opens on that page once
// the window is told the page is ready, whether or not the worker has ended by then.
TEST_F(ContentPaneTest, AFullScreenViewAskedWhileThePageIsMadeOpensOnIt)
{
    const std::string mail = JoinPath(folder, "full.eml");
    ASSERT_TRUE(WriteFileAtomic(mail, "From: a@example.jp\r\nSubject: Full\r\n\r\nthe whole screen\r\n"));
    MailRowSource rows;
    rows.rowCount = [] { return 1; };
    preview->SetRowSource(rows);
    std::vector<QUrl> opened;
    preview->SetFullScreenRunner([&](const QString&, const QUrl& page) { opened.push_back(page); });

    window->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph3.htm"), GetAttachmentFolder(),
                               kExternalStoreListId);
    window->OpenFullScreenView();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, 60000));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(FromQString(opened[0].toLocalFile()), preview->ShownPage());
}

TEST_F(ContentPaneTest, TheContentViewToggleHidesThePaneAndIsRemembered)
{
    QWidget* notice = window->GetControl(kContentNoticeId);
    const int hidden = window->State().m_contentPaneHidden;
    const bool shown = browser->isVisible();
    window->Router().DispatchCommand(kCmdToggleContentView);
    EXPECT_EQ(window->State().m_contentPaneHidden, !hidden);
    EXPECT_EQ(notice->isVisible(), hidden != 0);
    EXPECT_FALSE(browser->isVisible() && !hidden);
    window->Router().DispatchCommand(kCmdToggleContentView);
    EXPECT_EQ(window->State().m_contentPaneHidden, hidden);
    EXPECT_EQ(browser->isVisible(), shown);
}

TEST_F(ContentPaneTest, ALargeMailNeverHoldsUpTheWindow)
{
    const std::string mail = JoinPath(folder, "large.eml");
    std::string text = "From: a@example.jp\r\nSubject: Large\r\n\r\n";
    text.append(20 * 1024 * 1024, 'a');
    text += "\r\n";
    ASSERT_TRUE(WriteFileAtomic(mail, text));

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    window->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph2.htm"), GetAttachmentFolder(),
                               kExternalStoreListId);
    // The parse and the page are made on the worker; the window then hands the page to the
    // browser, whose loading runs in its own process.
    ASSERT_TRUE(WaitFor([&] { return !preview->ShownPage().empty() && !preview->Worker().Busy(); }, 60000));
    QElapsedTimer loading;
    loading.start();
    WaitFor([&] { return loading.elapsed() > 1500; }, 5000);
    tick.stop();
    // A parse of the 20 MB on the UI thread stalls it for seconds; the bound leaves room for a
    // machine busy with other tests, which can hold any thread back for a while.
    EXPECT_LT(longest, 500);
    EXPECT_EQ(NoticeText(), "");
}

// Counts the show events of a widget: the bar may show and hide between two looks at it.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

TEST_F(ContentPaneTest, AMailOverAMillionBytesShowsTheProgressBarWhileItIsRead)
{
    QWidget* bar = window->GetControl(1015);
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->isVisible());
    ShowCounter counter;
    bar->installEventFilter(&counter);

    const std::string small = JoinPath(folder, "small.eml");
    ASSERT_TRUE(WriteFileAtomic(small, "From: a@example.jp\r\nSubject: Small\r\n\r\nsmall\r\n"));
    ASSERT_TRUE(ShowMail(small));
    EXPECT_EQ(counter.shown, 0);

    const std::string large = JoinPath(folder, "large.eml");
    std::string text = "From: a@example.jp\r\nSubject: Large\r\n\r\n";
    while (text.size() < 1200000)
        text += "a line of the large mail\r\n";
    ASSERT_TRUE(WriteFileAtomic(large, text));
    ASSERT_TRUE(ShowMail(large));
    ASSERT_TRUE(WaitFor([&] { return counter.shown == 1 && !bar->isVisible(); }));
    EXPECT_TRUE(window->GetControl(1011)->isVisible());
    bar->removeEventFilter(&counter);
}

} // namespace
} // namespace brl
