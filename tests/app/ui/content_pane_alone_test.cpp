// The content pane on its own, beside a small stand-in for the window it sits in: the files of
// the mail it shows go as it moves on or goes, what the user opened stays for the run, and a
// folder that cannot take a mail's files is named once.
#include "store/ui/content_pane.h"

#include "controls/ui/desktop_open.h"
#include "core/file_helpers.h"
#include "mail/ui/mail_web_view.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/event_wait.h"
#include "tests/support/failing_folders.h"
#include "tests/support/page_text.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brl {
namespace {

using test::WaitFor;

// What the pane needs of a window: a list id, and a client area that places the pane whole.
class PaneWindow : public ContentPaneHost {
public:
    PaneWindow()
    {
        client.resize(640, 480);
        pane = std::make_unique<ContentPane>(*this, &client);
        pane->setGeometry(0, 0, 640, 480);
        client.show();
        QObject::connect(pane.get(), &ContentPane::pageShown, pane.get(),
                         [this](const QString& page) { loaded = FromQString(page); });
    }

    int CurrentListId() override { return 0; }
    void MakeWebViews() override { pane->EnsureView(); }
    void ToggleContentView() override { ++toggled; }

    // Shows the mail as a click on its row does and waits until the view has loaded its page.
    bool Show(const std::string& mail)
    {
        const std::string before = pane->ShownPage();
        pane->ShowMailFile(mail);
        return WaitFor([&] {
            return !pane->Worker().Busy() && pane->ShownPage() != before &&
                   test::ViewShowsPage(pane->View(), pane->ShownPage());
        }, test::kHangMs);
    }

    QWidget client;
    std::string loaded;   // the page the view loaded last
    int toggled = 0;      // clicks of the pane's view button
    std::unique_ptr<ContentPane> pane;
};

class ContentPaneAloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDataFolderPath(home.DataHome());
        ASSERT_TRUE(CreateDirectories(GetTempFolder()));
        ASSERT_TRUE(CreateDirectories(GetAttachmentFolder()));
        store = JoinPath(home.DataHome(), "Store");
        ASSERT_TRUE(CreateDirectories(store));
    }
    void TearDown() override
    {
        RemoveKeptViewFolders();
        SetDataFolderPath("");
    }

    // A stored mail with its text and files (name, contents).
    std::string WriteMail(const std::string& name, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string mail = "From: a@example.jp\r\nSubject: " + name +
                           "\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                           "--BB\r\nContent-Type: text/plain\r\n\r\n" + text + "\r\n";
        for (const auto& [file, bytes] : files)
            mail += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
                    file + "\"\r\n\r\n" + bytes + "\r\n";
        mail += "--BB--\r\n";
        const std::string path = JoinPath(store, name + ".eml");
        EXPECT_TRUE(WriteFileAtomic(path, mail));
        return path;
    }

    // The folders of the attachment folder that hold a file of this name.
    static std::set<std::string> FoldersHolding(const std::string& name)
    {
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(ToSystemPath(GetAttachmentFolder())))
            if (e.is_directory() && std::filesystem::exists(e.path() / name))
                found.insert(FromSystemPath(e.path().string()));
        return found;
    }

    test::TempHome home;
    test::MessageCapture capture;
    std::string store;
};

// The buttons a window asks the pane for lie in the window's strip, where they tell the window
// of a click on the view button, and they go with the pane.
TEST_F(ContentPaneAloneTest, ItsButtonsLieInTheWindowsStripAndGoWithThePane)
{
    PaneWindow window;
    QWidget strip(&window.client);
    window.pane->MakeButtons(&strip);
    QPointer<QAbstractButton> open = window.pane->OpenButton();
    QPointer<QAbstractButton> view = window.pane->ViewButton();
    ASSERT_TRUE(open && view);
    EXPECT_EQ(open->parentWidget(), &strip);
    EXPECT_EQ(view->parentWidget(), &strip);
    view->click();
    EXPECT_EQ(window.toggled, 1);
    window.pane.reset();
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(strip.findChildren<QAbstractButton*>().isEmpty());
}

// A mail shown, a file of it opened, the next mail shown, the pane gone: the opened file stays
// where the program it went to reads it until the end of the run; every other file goes with
// the showing it belongs to.
TEST_F(ContentPaneAloneTest, TheShownMailsFilesGoWithThePaneAndWhatTheUserOpenedStaysForTheRun)
{
    const std::string sheet = "PK\x03\x04 a spreadsheet";
    const std::string report =
        WriteMail("report", "the report", {{"report.xlsx", sheet}, {"notes.txt", "only looked at"}});
    const std::string next = WriteMail("next", "the next mail", {{"plan.pdf", "the plan"}});
    std::vector<std::string> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(FromSystemPath(url.toLocalFile().toStdString()));
        return true;
    });

    std::string shown, nextShown;
    {
        PaneWindow window;
        // The page waits for the view, which the window makes after its first paint.
        window.pane->ShowMailFile(report);
        ASSERT_TRUE(WaitFor([&] { return !window.pane->Worker().Busy() && !window.pane->ShownPage().empty(); },
                            test::kHangMs));
        EXPECT_EQ(window.pane->View(), nullptr);
        EXPECT_TRUE(window.loaded.empty());
        window.MakeWebViews();
        ASSERT_TRUE(WaitFor([&] { return test::ViewShowsPage(window.pane->View(), window.pane->ShownPage()); },
                            test::kHangMs));
        EXPECT_NE(test::PagePlainText(window.pane->View()).find("the report"), std::string::npos);
        EXPECT_EQ(window.pane->NoticeText(), "");
        ASSERT_EQ(FoldersHolding("report.xlsx").size(), 1u);
        shown = *FoldersHolding("report.xlsx").begin();
        EXPECT_TRUE(FileExists(JoinPath(shown, "notes.txt")));

        const std::string file = JoinPath(shown, "report.xlsx");
        OpenMailLink(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(file))));
        ASSERT_EQ(opened, std::vector<std::string>{file});

        ASSERT_TRUE(window.Show(next));
        EXPECT_NE(test::PagePlainText(window.pane->View()).find("the next mail"), std::string::npos);
        EXPECT_EQ(test::ReadFileBytes(ToSystemPath(file)), sheet);
        EXPECT_FALSE(PathExists(JoinPath(shown, "notes.txt")));
        ASSERT_EQ(FoldersHolding("plan.pdf").size(), 1u);
        nextShown = *FoldersHolding("plan.pdf").begin();
        EXPECT_NE(nextShown, shown);
    }
    EXPECT_FALSE(PathExists(nextShown));
    EXPECT_EQ(test::ReadFileBytes(ToSystemPath(JoinPath(shown, "report.xlsx"))), sheet);
    // The end of the run.
    RemoveKeptViewFolders();
    EXPECT_FALSE(PathExists(shown));
    EXPECT_TRUE(std::filesystem::is_empty(ToSystemPath(GetAttachmentFolder())));
    EXPECT_TRUE(capture.messages.empty());
    SetUrlOpener({});
}

// An attachment folder that cannot take the mail's files (a file in its place, a read-only
// mount): each mail still shows its text, and the user is told once, the folder and the
// system's reason, however many mails follow.
TEST_F(ContentPaneAloneTest, AFolderThatCannotBeWrittenIsNamedOnce)
{
    const std::string told = "メールのファイルを書き込めません。"_sj;
    const std::string attf = GetAttachmentFolder();
    const std::vector<std::string> mails = {WriteMail("first", "text-of-first", {{"notes.txt", "notes"}}),
                                            WriteMail("second", "text-of-second", {{"notes.txt", "notes"}}),
                                            WriteMail("third", "text-of-third", {{"plan.pdf", "plan"}})};
    struct Case {
        const char* name;
        bool fileInPlace;
    };
    for (const Case& c : {Case{"a file in its place", true}, Case{"read-only", false}}) {
        SCOPED_TRACE(c.name);
        capture.messages.clear();
        std::unique_ptr<test::ReadOnlyFolder> readOnly;
        int err = EEXIST;
        if (c.fileInPlace) {
            std::filesystem::remove_all(ToSystemPath(attf));
            ASSERT_TRUE(WriteFileAtomic(attf, "not a folder"));
        } else {
            ASSERT_TRUE(RemoveFile(attf) && CreateDirectories(attf));
            readOnly = std::make_unique<test::ReadOnlyFolder>(ToSystemPath(attf));
            ASSERT_NE(readOnly->Err(), 0) << readOnly->Error();
            err = readOnly->Err();
        }
        PaneWindow window;
        window.MakeWebViews();
        for (const std::string& mail : mails) {
            ASSERT_TRUE(window.Show(mail));
            const std::string text = test::PagePlainText(window.pane->View());
            EXPECT_NE(text.find("text-of-" + BaseName(mail).substr(0, BaseName(mail).find('.'))), std::string::npos)
                << text;
        }
        ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty(); }, test::kHangMs));
        QCoreApplication::processEvents();
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, SaveFailureText(told, attf, err));
    }
}

// Two panes in one run (the main window's and a viewer's): each shows its own mails from files
// no other pane writes, also as their page names come round again, and each tells its own
// "cannot write" once; the end of one leaves the other telling.
TEST_F(ContentPaneAloneTest, TwoPanesNeverShareAPageOrANotice)
{
    auto htmlMail = [&](const std::string& name) {
        const std::string path = JoinPath(store, name + ".eml");
        EXPECT_TRUE(WriteFileAtomic(path, "From: a@example.jp\r\nSubject: " + name +
                                              "\r\nContent-Type: text/html\r\n\r\n<p>html-of-" + name + "</p>\r\n"));
        return path;
    };
    // The same kind of mail in both panes at each turn (an HTML page, a view page of a text).
    const std::vector<std::string> firstMails = {htmlMail("one"), WriteMail("two", "text-of-two", {})};
    const std::vector<std::string> secondMails = {htmlMail("uno"), WriteMail("dos", "text-of-dos", {})};
    {
        PaneWindow first, second;
        first.MakeWebViews();
        second.MakeWebViews();
        // Sixteen turns bring every page name of a pane round once.
        for (int turn = 0; turn < 17; ++turn) {
            const std::string& mail = firstMails[turn % 2];
            ASSERT_TRUE(first.Show(mail)) << turn;
            ASSERT_TRUE(second.Show(secondMails[turn % 2])) << turn;
            const std::string name = BaseName(mail).substr(0, BaseName(mail).find('.'));
            EXPECT_NE(test::ReadFileBytes(ToSystemPath(first.pane->ShownPage())).find("-of-" + name), std::string::npos)
                << turn;
        }
    }

    const std::string attf = GetAttachmentFolder();
    test::ReadOnlyFolder readOnly(ToSystemPath(attf));
    ASSERT_NE(readOnly.Err(), 0) << readOnly.Error();
    const std::string withFile = WriteMail("three", "text-of-three", {{"plan.pdf", "plan"}});
    capture.messages.clear();
    auto second = std::make_unique<PaneWindow>();
    {
        PaneWindow first;
        first.MakeWebViews();
        ASSERT_TRUE(first.Show(withFile));
        ASSERT_TRUE(WaitFor([&] { return capture.messages.size() == 1; }, test::kHangMs));
    }
    second->MakeWebViews();
    for (int turn = 0; turn < 2; ++turn)
        ASSERT_TRUE(second->Show(withFile)) << turn;
    ASSERT_TRUE(WaitFor([&] { return capture.messages.size() == 2; }, test::kHangMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), 2u);
    for (const auto& message : capture.messages)
        EXPECT_EQ(message.text, SaveFailureText("メールのファイルを書き込めません。"_sj, attf, readOnly.Err()));
}

} // namespace
} // namespace brl
