// The content pane of the real main window, offscreen: a stored mail queued as the selection
// queues it is parsed by the display worker and shown with script off and nothing fetched
// from the network, its link mismatch named in the notice line; a large mail never holds up
// the window.
#include "app/ui/main_window_preview.h"

#include "addrlist/ui/color_list.h"
#include "app/main_timers.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/static_controls.h"
#include "core/file_helpers.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "readmail/ui/viewer.h"
#include "store/data_folders.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/failing_folders.h"
#include "tests/support/on_screen.h"
#include "tests/support/page_gate.h"
#include "tests/support/peer_process.h"
#include "tests/support/page_text.h"
#include "tests/support/smime_certs.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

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
        browser = qobject_cast<MailWebView*>(window->WebView(kContentBrowserId));
        ASSERT_NE(browser, nullptr);
        folder = JoinPath(window->State().m_paths.m_dataFolder, "Store");
        ASSERT_TRUE(CreateDirectories(folder));
    }

    // Queues the mail as the selection of a row queues it and waits until the browser has
    // loaded its page (not the page shown before, whose load may still be on its way).
    bool ShowMail(const std::string& mail)
    {
        const std::string before = preview->ShownPage();
        window->Preview()->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph1.htm"), GetAttachmentFolder(),
                                   kExternalStoreListId);
        return WaitFor([&] {
            return !preview->Worker().Busy() && preview->ShownPage() != before &&
                   test::ViewShowsPage(browser, preview->ShownPage());
        }, test::kHangMs);
    }

    // Shows the mail as a click on its row does (the files of the mail shown before go) and
    // waits until the browser has loaded its page.
    bool SelectMail(const std::string& mail)
    {
        const std::string before = preview->ShownPage();
        preview->ShowMailFile(mail);
        return WaitFor([&] {
            return !preview->Worker().Busy() && preview->ShownPage() != before &&
                   test::ViewShowsPage(browser, preview->ShownPage());
        }, test::kHangMs);
    }

    std::string PageText() { return test::PagePlainText(browser); }

    std::string NoticeText() { return qobject_cast<CSeparator*>(window->GetControl(kContentNoticeId))->GetText(); }

    ContentPane* preview = nullptr;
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
    EXPECT_NE(brl::test::EngineView(browser)->page()->title(), QStringLiteral("RAN"));
    EXPECT_TRUE(preview->OpenButton()->isEnabled());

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
    EXPECT_FALSE(preview->OpenButton()->isEnabled());
}

// Mails that today's senders and hostile ones write, in the real pane: a multipart without
// its boundary shows its text and names the fault, as does a header without its empty line;
// EUC-JP with NEC row 13 keeps its line.
TEST_F(ContentPaneTest, MailsReadRightAndTheirFaultsNamedInThePane)
{
    const std::string corpus = test::TestDataDir() + "/mail/corpus/";
    const std::string noBoundary = JoinPath(folder, "no-boundary.eml");
    ASSERT_TRUE(CopyFile(corpus + "read-multipart-without-boundary.eml", noBoundary));
    ASSERT_TRUE(ShowMail(noBoundary));
    EXPECT_NE(NoticeText().find("boundary"), std::string::npos) << NoticeText();
    EXPECT_EQ(test::WhyNotSeen(window->GetControl(kContentNoticeId)), "");
    std::string text = PageText();
    // The page writes blanks as no-break spaces, which CP932 lacks.
    std::replace(text.begin(), text.end(), '?', ' ');
    EXPECT_NE(text.find("The text of a mail that names no boundary."), std::string::npos) << text;

    // Real mailers put their sentence before the first boundary: a multipart without one shows
    // it with the rest; a header without its empty line keeps the body after it.
    struct Case {
        const char* file;
        std::string mail;
        std::vector<std::string> shown;
        std::string notice;
    };
    const Case cases[] = {
        {"sentence.eml",
         "From: a@example.jp\r\nSubject: No boundary\r\nContent-Type: multipart/mixed\r\n\r\n"
         "This is a multi-part message in MIME format.\r\n\r\nThe text after the sentence.\r\n",
         {"This is a multi-part message in MIME format.", "The text after the sentence."}, "boundary"},
        {"no-empty-line.eml",
         "From: a@example.jp\r\nSubject: No empty line\r\nThe first line of the text.\r\nThe second one.\r\n",
         {"The first line of the text.", "The second one."}, "空行がない"_sj},
    };
    for (const Case& c : cases) {
        const std::string path = JoinPath(folder, c.file);
        ASSERT_TRUE(WriteFileAtomic(path, c.mail));
        ASSERT_TRUE(ShowMail(path));
        EXPECT_NE(NoticeText().find(c.notice), std::string::npos) << NoticeText();
        EXPECT_EQ(test::WhyNotSeen(window->GetControl(kContentNoticeId)), "") << c.file;
        text = PageText();
        std::replace(text.begin(), text.end(), '?', ' ');
        for (const std::string& line : c.shown)
            EXPECT_NE(text.find(line), std::string::npos) << c.file << ": " << text;
    }

    const std::string euc = JoinPath(folder, "euc.eml");
    ASSERT_TRUE(CopyFile(corpus + "read-euc-jp-extensions.eml", euc));
    ASSERT_TRUE(ShowMail(euc));
    EXPECT_EQ(NoticeText(), "");
    text = PageText();
    EXPECT_NE(text.find(Utf8ToCp932("①番の件、ⅰ項と纊の字、?の字。よろしくお願いします。")), std::string::npos) << text;
}

// Clicks the element of the shown page with the mouse, as the user does.
bool ClickElement(MailWebView* browser, const QString& id)
{
    if (!WaitFor([&] { return test::PageHasDrawn(browser); }))
        return false;
    QVariant rect;
    bool done = false;
    brl::test::EngineView(browser)->page()->runJavaScript(
        QStringLiteral("(function(){var e=document.getElementById('%1');if(!e)return null;e.scrollIntoView();"
                       "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
            .arg(id),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            rect = v;
            done = true;
        });
    if (!WaitFor([&] { return done; }) || rect.toList().size() != 2)
        return false;
    const QPoint at(qRound(rect.toList()[0].toDouble()), qRound(rect.toList()[1].toDouble()));
    QWidget* target = brl::test::InputTarget(browser);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return true;
}

TEST_F(ContentPaneTest, AClickOnALinkOfTheMailNeverRunsAFile)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(FromSystemPath(url.toLocalFile().toStdString()));
        return true;
    });
    const std::string mail = JoinPath(folder, "links.eml");
    const std::string block = "style=\"display:block;height:60px\"";
    ASSERT_TRUE(WriteFileAtomic(
        mail, "From: Billing <billing@example.jp>\r\nTo: you@example.jp\r\nSubject: Invoice\r\n"
              "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
              "--BB\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
              "<html><body><p>Your invoice</p>"
              "<a href=\"file:///usr/bin/xterm\" id=\"term\" " + block + ">terminal</a>"
              "<a href=\"file:///C:/Users/x/invoice.desktop\" id=\"entry\" " + block + ">invoice</a>"
              "</body></html>\r\n"
              "--BB\r\nContent-Type: application/octet-stream\r\n"
              "Content-Disposition: attachment; filename=\"invoice.desktop\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n"
              "W0Rlc2t0b3AgRW50cnldCkV4ZWM9eHRlcm0K\r\n"
              "--BB\r\nContent-Type: text/plain\r\n"
              "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
              "plain notes\r\n"
              "--BB--\r\n"));
    ASSERT_TRUE(ShowMail(mail));
    // The page's own attachment links are found by their target; the test names them.
    bool named = false;
    brl::test::EngineView(browser)->page()->runJavaScript(
        QStringLiteral("(function(){var a=document.querySelectorAll('a[target]');for(var i=0;i<a.length;i++){"
                       "a[i].id='att'+i;a[i].style.display='block';a[i].style.height='40px';}return a.length;})()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { named = v.toInt() == 2; });
    ASSERT_TRUE(WaitFor([&] { return named; }));

    // The pane writes the mail's files into a folder of its own inside the attachment folder.
    std::string attf;
    for (const auto& e : std::filesystem::directory_iterator(ToSystemPath(GetAttachmentFolder())))
        if (e.is_directory() && FileExists(JoinPath(FromSystemPath(e.path().string()), "notes.txt")))
            attf = FromSystemPath(e.path().string());
    ASSERT_FALSE(attf.empty());
    const std::string notRun = "このファイルは実行できるファイルのため開きません。保存してから確認してください。"_sj;
    const std::string notAttachment = "添付ファイル以外のファイルへのリンクは開きません。"_sj;
    struct Case {
        const char* id;
        std::string message;   // the start of the message shown; empty: none
        std::string opens;     // the file handed to the desktop; empty: none
    };
    // The mail's file links point into the pane's folder: xterm is no attachment there,
    // and its own invoice.desktop would run. Its attachment links: the entry is refused, the
    // text opens.
    const Case cases[] = {
        {"term", notAttachment + "\n\n" + JoinPath(attf, "xterm"), ""},
        {"entry", notRun + "\n\ninvoice.desktop", ""},
        {"att0", notRun + "\n\ninvoice.desktop", ""},
        {"att1", "", JoinPath(attf, "notes.txt")},
    };
    for (const Case& c : cases) {
        opened.clear();
        capture.messages.clear();
        ASSERT_TRUE(ClickElement(browser, QString::fromLatin1(c.id))) << c.id;
        ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty() || !opened.empty(); })) << c.id;
        EXPECT_EQ(capture.messages.empty() ? "" : capture.messages.back().text, c.message) << c.id;
        EXPECT_EQ(opened.empty() ? "" : opened.back(), c.opens) << c.id;
    }
    SetUrlOpener({});
}

// A file the user opened from the pane or a viewer stays readable while the run lasts (the
// program it went to may start slowly), whatever the pane and the viewer show next; the files
// only shown go with their view. The end of the run takes the opened ones, and a run killed
// leaves them to the next start.
TEST_F(ContentPaneTest, AFileTheUserOpenedStaysWhileTheRunLasts)
{
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(FromSystemPath(url.toLocalFile().toStdString()));
        return true;
    });
    const std::string sheet = "PK\x03\x04 a spreadsheet";
    const std::string mail = JoinPath(folder, "report.eml");
    const std::string next = JoinPath(folder, "next.eml");
    ASSERT_TRUE(WriteFileAtomic(
        mail, "From: a@example.jp\r\nSubject: Report\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
              "--BB\r\nContent-Type: text/plain\r\n\r\nthe report\r\n"
              "--BB\r\nContent-Type: application/octet-stream\r\n"
              "Content-Disposition: attachment; filename=\"report.xlsx\"\r\n\r\n" + sheet + "\r\n"
              "--BB\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"plan.pdf\"\r\n\r\n"
              "dragged out\r\n"
              "--BB\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
              "only looked at\r\n--BB--\r\n"));
    ASSERT_TRUE(WriteFileAtomic(next, "From: a@example.jp\r\nSubject: Next\r\n\r\nnext mail\r\n"));
    // The folders of the attachment folder that hold the report.
    auto reportFolders = [] {
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(ToSystemPath(GetAttachmentFolder())))
            if (e.is_directory() && std::filesystem::exists(e.path() / "report.xlsx"))
                found.insert(FromSystemPath(e.path().string()));
        return found;
    };
    auto open = [&](const std::string& file) {
        opened.clear();
        OpenMailLink(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(file))));
        return opened == std::vector<std::string>{file};
    };

    ASSERT_TRUE(SelectMail(mail));
    ASSERT_EQ(reportFolders().size(), 1u);
    const std::string pane = *reportFolders().begin();
    ASSERT_TRUE(open(JoinPath(pane, "report.xlsx")));
    // A drag out of the page: the engine makes it a child of the view and fills it.
    {
        QPointer<QDrag> drag = new QDrag(test::EngineView(browser));
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(JoinPath(pane, "plan.pdf"))))});
        drag->setMimeData(data);
        QCoreApplication::processEvents();
        delete drag;
    }
    ASSERT_TRUE(SelectMail(next));
    ASSERT_TRUE(window->Compose());
    window->Compose()->OpenMailViewer(mail);
    ASSERT_TRUE(test::WaitForNextPage(*window->Compose()->Viewer(0)->Pane(), ""));
    std::set<std::string> folders = reportFolders();
    folders.erase(pane);
    ASSERT_EQ(folders.size(), 1u);
    const std::string viewer = *folders.begin();
    ASSERT_TRUE(open(JoinPath(viewer, "report.xlsx")));
    window->Compose()->Viewer(0)->close();
    ASSERT_TRUE(WaitFor([&] { return window->Compose()->ViewerCount() == 0; }));

    for (const std::string& view : {pane, viewer}) {
        EXPECT_EQ(test::ReadFileBytes(ToSystemPath(JoinPath(view, "report.xlsx"))), sheet) << view;
        EXPECT_FALSE(PathExists(JoinPath(view, "notes.txt"))) << view;
    }
    EXPECT_EQ(test::ReadFileBytes(ToSystemPath(JoinPath(pane, "plan.pdf"))), "dragged out");
    EXPECT_FALSE(PathExists(JoinPath(viewer, "plan.pdf")));
    // The kill: the data folder as it is now, none of the run's clean-up done.
    const std::string data = window->State().m_paths.m_dataFolder;
    test::ScratchDir copy;
    ASSERT_TRUE(test::Sh("cp -a '" + ToSystemPath(data) + "/.' '" + copy.Path() + "'"));
    window.reset();
    EXPECT_FALSE(PathExists(pane));
    EXPECT_FALSE(PathExists(viewer));
    ASSERT_TRUE(test::Sh("cp -a '" + copy.Path() + "/.' '" + ToSystemPath(data) + "'"));
    ASSERT_TRUE(FileExists(JoinPath(pane, "report.xlsx")));
    window = std::make_unique<CMain>();
    StartShown();
    EXPECT_FALSE(PathExists(pane));
    EXPECT_FALSE(PathExists(viewer));
    SetUrlOpener({});
}

// An attachment folder that cannot take the files of the mail shown (a file in its place, a
// read-only mount) is named once by each reader (the pane, a viewer), with the system's reason;
// the mails still show their text, in the pane and in a viewer.
TEST_F(ContentPaneTest, AnAttachmentFolderThatCannotBeWrittenIsNamedOnce)
{
    const std::string attf = GetAttachmentFolder();
    const std::string first = JoinPath(folder, "first.eml");
    const std::string second = JoinPath(folder, "second.eml");
    for (const std::string* mail : {&first, &second})
        ASSERT_TRUE(WriteFileAtomic(
            *mail, "From: a@example.jp\r\nSubject: Files\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                   "--BB\r\nContent-Type: text/plain\r\n\r\ntext-of-" + BaseName(*mail) + "\r\n"
                   "--BB\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n"
                   "notes\r\n--BB--\r\n"));
    const std::string told = "メールのファイルを書き込めません。"_sj;

    // A file where the folder was: the pane.
    std::filesystem::remove_all(ToSystemPath(attf));
    ASSERT_TRUE(WriteFileAtomic(attf, "not a folder"));
    for (const std::string* mail : {&first, &second}) {
        ASSERT_TRUE(SelectMail(*mail));
        EXPECT_NE(PageText().find("text-of-" + BaseName(*mail)), std::string::npos) << PageText();
    }
    ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, SaveFailureText(told, attf, EEXIST));

    // A read-only mount: a viewer, in the next run.
    window.reset();
    capture.messages.clear();
    ASSERT_TRUE(RemoveFile(attf) && CreateDirectories(attf));
    window = std::make_unique<CMain>();
    StartShown();
    test::ReadOnlyFolder readOnly(ToSystemPath(attf));
    ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
    for (const std::string* mail : {&first, &second}) {
        window->Compose()->OpenMailViewer(*mail);
        CViewer* viewer = window->Compose()->Viewer(0);
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(test::WaitForNextPage(*viewer->Pane(), ""));
        EXPECT_NE(test::ReadFileBytes(ToSystemPath(viewer->DisplayPage())).find("text-of-" + BaseName(*mail)),
                  std::string::npos);
        viewer->close();
        ASSERT_TRUE(WaitFor([&] { return window->Compose()->ViewerCount() == 0; }));
    }
    ASSERT_TRUE(WaitFor([&] { return capture.messages.size() == 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(capture.messages.size(), 2u);
    for (const auto& message : capture.messages)
        EXPECT_EQ(message.text, SaveFailureText(told, attf, readOnly.Err()));
}

// The disk of the data folder full while mails are shown (the page and the mail's files have
// nowhere to go): the pane names the folder it could not write and the system's reason once in
// the run, and no file of the data folder is lost.
TEST_F(ContentPaneTest, AFullDiskWhileMailsAreShownIsNamedOnceAndLosesNothing)
{
    std::vector<std::string> mails;
    for (const char* name : {"first", "second", "third"}) {
        mails.push_back(JoinPath(folder, std::string(name) + ".eml"));
        ASSERT_TRUE(WriteFileAtomic(
            mails.back(), "From: a@example.jp\r\nSubject: Files\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                          "--BB\r\nContent-Type: text/plain\r\n\r\ntext-of-" + std::string(name) + "\r\n"
                          "--BB\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
                          "filename=\"doc.pdf\"\r\n\r\n" + std::string(8192, 'x') + "\r\n--BB--\r\n"));
    }
    ASSERT_TRUE(SelectMail(mails[0]));
    const std::string& data = window->State().m_paths.m_dataFolder;
    const std::string temp = window->State().m_paths.m_tempFolder;
    const std::string attf = GetAttachmentFolder();
    // Every file of the data folder but the scratch the full disk hides, with its bytes.
    auto dataFiles = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(ToSystemPath(data)))
            if (e.is_regular_file() && !IsInsideFolder(FromSystemPath(e.path().string()), temp) &&
                !IsInsideFolder(FromSystemPath(e.path().string()), attf))
                files[e.path().string()] = test::ReadFileBytes(e.path().string());
        return files;
    };
    const auto before = dataFiles();
    capture.messages.clear();
    {
        test::FullFolder fullTemp(ToSystemPath(temp));
        if (fullTemp.Err() == 0)
            GTEST_SKIP() << fullTemp.Error();
        test::FullFolder fullAttf(ToSystemPath(attf));
        ASSERT_EQ(fullAttf.Err(), ENOSPC) << fullAttf.Error();
        for (const std::string& mail : {mails[1], mails[2], mails[1]}) {
            preview->ShowMailFile(mail);
            ASSERT_TRUE(WaitFor([&] { return !preview->Worker().Busy() && !capture.messages.empty(); }));
        }
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(capture.messages.size(), 1u);
    const std::string& said = capture.messages[0].text;
    const std::string told = "メールのファイルを書き込めません。"_sj;
    ASSERT_EQ(said.rfind(told + "\n", 0), 0u) << Cp932ToUtf8(said);
    const std::string named = said.substr(told.size() + 1, said.find('\n', told.size() + 1) - told.size() - 1);
    EXPECT_TRUE(named == temp || named == attf || IsInsideFolder(named, temp) || IsInsideFolder(named, attf)) << named;
    EXPECT_EQ(said, SaveFailureText(told, named, ENOSPC));
    EXPECT_EQ(dataFiles(), before);
    // Room again: the next mail shows whole.
    ASSERT_TRUE(SelectMail(mails[2]));
    EXPECT_NE(PageText().find("text-of-third"), std::string::npos) << PageText();
}

// One mail shown again and again, and one mail after another, as the selection shows them: the
// pane holds the files of the page it shows (and of the one on its way), not of every showing.
TEST_F(ContentPaneTest, MailsShownOverAndOverLeaveTheFilesOfThePageShownOnly)
{
    std::vector<std::string> mails;
    for (int i = 0; i < 3; ++i) {
        mails.push_back(JoinPath(folder, Format("m%d.eml", i)));
        ASSERT_TRUE(WriteFileAtomic(
            mails.back(), "From: a@example.jp\r\nSubject: m\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                          "--BB\r\nContent-Type: text/plain\r\n\r\ntext\r\n--BB\r\nContent-Type: image/png\r\n"
                          "Content-Disposition: attachment; filename=\"image001.png\"\r\n\r\npng\r\n--BB--\r\n"));
    }
    // The picture of every mail shown is there to open; no more than the page on its way adds.
    auto picturesUnderAttf = [] {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(ToSystemPath(GetAttachmentFolder())))
            n += e.is_regular_file() && e.path().filename() == "image001.png" &&
                 test::ReadFileBytes(e.path().string()) == "png";
        return n;
    };
    for (int turn = 0; turn < 40; ++turn) {
        ASSERT_TRUE(SelectMail(mails[turn < 20 ? 0 : turn % 3])) << turn;
        EXPECT_GE(picturesUnderAttf(), 1) << turn;
        EXPECT_LE(picturesUnderAttf(), 2) << turn;
    }
}

// The page of an empty selection and the pages of the mails never share a file: the browser
// may still be loading the one when the other is written.
TEST_F(ContentPaneTest, ThePageOfNoSelectionAndTheMailsPagesNeverShareAFile)
{
    const std::string mail = JoinPath(folder, "short.eml");
    ASSERT_TRUE(WriteFileAtomic(mail, "From: a@example.jp\r\nSubject: Short\r\n\r\nshort\r\n"));
    std::set<std::string> placeholders, mails;
    // Each name is taken from a counter of sixteen: sixteen turns meet every pairing of the two.
    for (int turn = 0; turn < 16; ++turn) {
        preview->ShowPlaceholder(false);
        placeholders.insert(preview->ShownPage());
        ASSERT_TRUE(ShowMail(mail)) << turn;
        mails.insert(preview->ShownPage());
    }
    for (const std::string& page : mails)
        EXPECT_EQ(placeholders.count(page), 0u) << page;
}

// A second start over the same data folder (one that could not hand over to the running
// program) and its end leave the running window's files: the page it shows and its pane's
// files.
TEST_F(ContentPaneTest, AnotherStartOverTheDataFolderLeavesTheShownMailsFiles)
{
    const std::string mail = JoinPath(folder, "report.eml");
    ASSERT_TRUE(WriteFileAtomic(
        mail, "From: a@example.jp\r\nSubject: Report\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
              "--BB\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n"
              "--BB\r\nContent-Type: application/octet-stream\r\n"
              "Content-Disposition: attachment; filename=\"report.xlsx\"\r\n\r\nfigures\r\n--BB--\r\n"));
    ASSERT_TRUE(ShowMail(mail));
    std::vector<std::string> files{preview->ShownPage()};
    for (const auto& file : std::filesystem::recursive_directory_iterator(ToSystemPath(GetAttachmentFolder())))
        if (file.path().filename() == "report.xlsx")
            files.push_back(FromSystemPath(file.path().string()));
    ASSERT_EQ(files.size(), 2u);

    {
        CMain second;
        ASSERT_TRUE(second.OnInitDialog());
        for (const std::string& file : files)
            EXPECT_TRUE(FileExists(file)) << "after the start: " << file;
    }
    for (const std::string& file : files)
        EXPECT_TRUE(FileExists(file)) << "after its end: " << file;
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

    window->Preview()->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph3.htm"), GetAttachmentFolder(),
                               kExternalStoreListId);
    window->Preview()->OpenFullScreenView();
    EXPECT_TRUE(opened.empty());
    // A view that never opens says where the page stopped: still being made, asked away by
    // another request, or shown without the view.
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, test::kHangMs))
        << "worker busy " << preview->Worker().Busy() << ", mail asked for '" << preview->Worker().RequestedMail()
        << "', page shown '" << preview->ShownPage() << "'";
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

using test::ExpectTheWindowGoesOn;
using test::PageGate;
// Waits that end on their event; the deadline only ends a hang (a busy machine may take
// minutes over a mail of 100 MB).
constexpr int kHangMs = test::kLongHangMs;

// A full-screen view asked for while a mail's page is made, and then the selection emptied
// before the page came: the view waits for no page any more, so the next mail shown later
// stays in the pane instead of opening full screen unasked.
TEST_F(ContentPaneTest, AFullScreenViewAskedForAMailThenDeselectedIsNotOpenedOnTheNextMail)
{
    const std::string first = JoinPath(folder, "first.eml");
    const std::string next = JoinPath(folder, "next.eml");
    ASSERT_TRUE(WriteFileAtomic(first, "From: a@example.jp\r\nSubject: First\r\n\r\nfirst\r\n"));
    ASSERT_TRUE(WriteFileAtomic(next, "From: a@example.jp\r\nSubject: Next\r\n\r\nnext\r\n"));
    MailRowSource rows;
    rows.rowCount = [] { return 1; };
    preview->SetRowSource(rows);
    std::vector<QUrl> opened;
    preview->SetFullScreenRunner([&](const QString&, const QUrl& page) { opened.push_back(page); });
    {
        PageGate gate(*preview);
        window->Preview()->RequestMailDisplay(kPreviewDisplayFlags, first, MakeTempFilePath("Temph4.htm"), GetAttachmentFolder(),
                                   kExternalStoreListId);
        ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }, kHangMs));
        window->Preview()->OpenFullScreenView();
        EXPECT_TRUE(opened.empty());
        // The row is deselected while the first page is held on its way.
        window->Router().DispatchMessage(kMsgDeferredAction, kCodeNothingSelected, 0);
    }
    ASSERT_TRUE(ShowMail(next));
    EXPECT_NE(test::ReadFileBytes(preview->ShownPage()).find("Next"), std::string::npos);
    EXPECT_TRUE(opened.empty()) << FromQString(opened.front().toLocalFile());
}

TEST_F(ContentPaneTest, ALargeMailNeverHoldsUpTheWindow)
{
    const std::string mail = JoinPath(folder, "large.eml");
    std::string text = "From: a@example.jp\r\nSubject: Large\r\n\r\n";
    text.append(20 * 1024 * 1024, 'a');
    text += "\r\n";
    ASSERT_TRUE(WriteFileAtomic(mail, text));

    // The page of the empty selection is loaded first.
    ASSERT_TRUE(WaitFor([&] { return preview->PagesShown() > 0; }, kHangMs));
    const int pages = preview->PagesShown();
    const std::string before = preview->ShownPage();
    PageGate gate(*preview);
    window->Preview()->RequestMailDisplay(kPreviewDisplayFlags, mail, MakeTempFilePath("Temph2.htm"), GetAttachmentFolder(),
                               kExternalStoreListId);
    // The parse of the 20 MB and its page are made on the worker; the window goes on and
    // shows nothing of the mail until the worker is done.
    ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }, kHangMs));
    EXPECT_FALSE(gate.RanOnTheWindowsThread());
    ExpectTheWindowGoesOn(*window);
    EXPECT_TRUE(preview->Worker().Busy());
    EXPECT_EQ(preview->ShownPage(), before);
    EXPECT_EQ(preview->PagesShown(), pages);
    // The end of the run waits for this reading.
    const MainHooks& hooks = window->State().m_hooks;
    ASSERT_TRUE(hooks.isDisplayWorkerBusy && hooks.stopDisplayWorker);
    EXPECT_TRUE(hooks.isDisplayWorkerBusy());

    // Then the window hands the mail's page to the browser, whose loading runs in its own
    // process (the worker posted the page before it ended).
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return !preview->Worker().Busy(); }, kHangMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->PageFile(), preview->ShownPage());
    EXPECT_NE(test::ReadFileBytes(preview->ShownPage()).find("Large"), std::string::npos);
    EXPECT_EQ(NoticeText(), "");
    EXPECT_FALSE(hooks.isDisplayWorkerBusy());
    ExpectTheWindowGoesOn(*window);
}

// A signed mail of 100 MB (opaque: its body is the signed data) is unwrapped and checked
// on the worker: the window goes on, and the pane names the signer and keeps the attachment.
TEST_F(ContentPaneTest, AHundredMegabyteSignedMailIsNamedWithoutHoldingUpTheWindow)
{
    test::ScratchDir scratch;
    const std::string line = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\r\n";
    std::string entity = "Content-Type: multipart/mixed; boundary=\"MB\"\r\n\r\n--MB\r\n"
                         "Content-Type: text/plain\r\n\r\nSee the data.\r\n--MB\r\n"
                         "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                         "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n";
    entity.reserve(100 * 1024 * 1024 + 200);
    std::size_t lines = 0;
    for (; entity.size() < 100u * 1024 * 1024; ++lines)
        entity += line;
    entity += "--MB--\r\n";
    test::WriteFileBytes(scratch.File("big.txt"), entity);
    entity = {};
    ASSERT_TRUE(test::Sh("openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj '/CN=Big Sender' -keyout " +
                         scratch.File("k.pem") + " -out " + scratch.File("c.pem")));
    const std::string mail = JoinPath(folder, "big.eml");
    ASSERT_TRUE(test::Sh("openssl cms -sign -nodetach -binary -in " + scratch.File("big.txt") + " -signer " +
                         scratch.File("c.pem") + " -inkey " + scratch.File("k.pem") +
                         " -from big@example.jp -subject Big -out " + mail));

    PageGate gate(*preview);
    preview->ShowMailFile(mail);
    ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }, kHangMs));
    EXPECT_FALSE(gate.RanOnTheWindowsThread());
    ExpectTheWindowGoesOn(*window);
    EXPECT_EQ(NoticeText(), "");
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return !NoticeText().empty() && !preview->Worker().Busy(); }, kHangMs));
    EXPECT_EQ(NoticeText(), std::string("Big Sender の署名ですが、証明書は信頼されていません（発行者: Big Sender）"_sj));
    // The attachment is whole: 3/4 of its Base64 lines. An unwrapped mail's files go into the
    // pane's own folder under Attf.
    std::int64_t size = -1;
    for (const auto& file : std::filesystem::recursive_directory_iterator(ToSystemPath(GetAttachmentFolder())))
        if (file.path().filename() == "data.bin")
            size = static_cast<std::int64_t>(file.file_size());
    EXPECT_EQ(size, static_cast<std::int64_t>(lines * 54));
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
