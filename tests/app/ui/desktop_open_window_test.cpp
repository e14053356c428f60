// Every place of the running main window that hands a link, file or folder to the desktop,
// against a stand-in xdg-open: one that writes down what it was given, and one that fails as
// xdg-open does where nothing on the desktop opens the target ("no method available").
#include "addrlist/ui/help_window.h"
#include "app/ui/command_router.h"
#include "app/ui/info_dialogs.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_menus.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/send_command.h"
#include "compose/ui/add_file_dlg.h"
#include "compose/ui/body_area.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/hyperlink.h"
#include "core/file_helpers.h"
#include "core/help_pages.h"
#include "mail/ui/attachment_open.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"
#include "send/comm_log.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brl {
namespace {

class DesktopOpenWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        ASSERT_TRUE(test::WaitForListsShown(*window));
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin.Path()) + ':' + m_path);
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        SetInfoDialogRunner({});
    }

    // The stand-in opener: it writes its argument down and succeeds, or fails with `exitCode`.
    // It writes down first what it got of the variables the program set for itself (none: an
    // application the desktop starts must not be told to load no OpenGL).
    void Opener(int exitCode)
    {
        const std::string body = exitCode == 0
                                     ? "printf '%s%s\\n' \"${QT_XCB_GL_INTEGRATION-}\" \"${force_s3tc_enable-}\" >> '" +
                                           got + "'\nprintf '%s\\n' \"$1\" >> '" + said + "'\nexit 0\n"
                                     : "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit " +
                                           std::to_string(exitCode) + "\n";
        ASSERT_TRUE(WriteFileAtomic(bin.File("xdg-open"), "#!/bin/sh\n" + body, 0755));
    }

    // The lines the recording opener wrote, once there are `count` whole ones.
    std::vector<std::string> Said(std::size_t count)
    {
        std::vector<std::string> lines;
        test::WaitFor([&] {
            lines.clear();
            const std::string text = FileExists(said) ? test::ReadFileBytes(said) : std::string();
            for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
                lines.push_back(text.substr(at, end - at));
            return lines.size() >= count;
        });
        return lines;
    }

    // Runs the dialog the command opens with `act`, then closes it.
    void InDialog(int command, const std::function<void(QDialog&)>& act)
    {
        SetInfoDialogRunner([&](QDialog& dialog) {
            dialog.show();
            act(dialog);
            dialog.reject();
            return static_cast<int>(QDialog::Rejected);
        });
        window->Router().DispatchCommand(command);
        SetInfoDialogRunner({});
    }

    test::ScratchDir bin;
    std::string said = bin.File("said");
    std::string got = bin.File("got");
    QByteArray m_path;
};

void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
}

// Each way to the desktop, the target it hands over, and the words a failure is told in
// (empty: the message naming the target and the reason).
TEST_F(DesktopOpenWindowTest, EveryEntryPointHandsItsTargetOverAndSaysWhenNothingOpened)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    const std::string dataFolder = window->State().m_paths.m_dataFolder;
    const std::string settingsFolder = window->State().m_paths.m_settingsFolder;
    const std::string listFile = project->m_file;
    const std::string attachment = JoinPath(dataFolder, "Temp", "見積書.pdf"_sj);
    ASSERT_TRUE(WriteFileAtomic(attachment, "%PDF-1.4\n"));
    ASSERT_TRUE(CreateDirectories(JoinPath(dataFolder, "Log")));
    const auto file = [](const std::string& path) { return QUrl::fromLocalFile(ToQString(path)); };
    const struct {
        const char* name;
        std::function<void()> act;
        QUrl target;
        std::string ownWords;
    } cases[] = {
        {"about box: web page link",
         [&] { InDialog(kCmdAbout, [](QDialog& d) { Click(d.findChild<CHyperLink*>(QStringLiteral("id1103"))); }); },
         QUrl::fromUserInput(QString::fromLatin1(kMakerWebPage)), {}},
        {"about box: mail link",
         [&] { InDialog(kCmdAbout, [](QDialog& d) { Click(d.findChild<CHyperLink*>(QStringLiteral("id1025"))); }); },
         QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMakerContactAddress)), {}},
        {"farewell: folder button",
         [&] { InDialog(kCmdFeedback, [](QDialog& d) { Click(d.findChild<QAbstractButton*>(QStringLiteral("id1165"))); }); },
         file(settingsFolder), {}},
        {"main window: holiday link", [&] { Click(window->GetControl(1292)); },
         QUrl(QStringLiteral("https://www8.cao.go.jp/chosei/shukujitsu/gaiyou.html")), {}},
        {"external editor (the desktop's default)",
         [&] { window->Router().DispatchCommand(kCmdExternalEditor); },
         file(window->Body()->Area().ComboText()), {}},
        {"list file", [&] { window->Router().DispatchCommand(kCmdOpenListItem); }, file(listFile),
         "現在このファイルは有効でないか、関連付けされていません"_sj},
        {"list folder", [&] { window->Router().DispatchCommand(kCmdOpenListFolder); },
         file(GetFolderFromPath(listFile)), "現在このフォルダは有効でないか、関連付けされていません"_sj},
        {"session trace", [&] { window->Router().DispatchCommand(kCmdViewCommLog); }, file(GetCommLogPath(dataFolder)), {}},
        {"send log folder", [&] { window->Router().DispatchCommand(kCmdOpenSendLogFolder); },
         file(JoinPath(dataFolder, "Log")), {}},
        {"saved attachment", [&] { OpenAttachmentFile(attachment); }, file(attachment), {}},
        {"body's attachment list",
         [&] {
             CAddFile dialog(window.get());
             dialog.m_attachments = attachment;
             dialog.OnInitDialog();
             dialog.OpenRow(0);
         },
         file(attachment), "現在この添付ファイルは有効でないか、関連付けされていません"_sj},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(window->State().m_settings.m_editor, "/usr/bin/xdg-open");
        RemoveFile(said);
        RemoveFile(got);
        Opener(0);
        c.act();
        const std::vector<std::string> lines = Said(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.target.toString(QUrl::FullyEncoded).toStdString());
        // Written before the target, so whole once the target is.
        EXPECT_EQ(FileExists(got) ? test::ReadFileBytes(got) : std::string("(nothing)"), "\n");

        capture.messages.clear();
        Opener(3);
        c.act();
        if (!test::WaitFor([&] { return !capture.messages.empty(); })) {
            ADD_FAILURE() << "nothing said";
            continue;
        }
        EXPECT_EQ(capture.messages[0].text, DesktopOpenFailureText(c.target, DesktopOpenResult::NoApplication, c.ownWords));
        capture.messages.clear();
    }
    // The message names what did not open and why.
    EXPECT_EQ(DesktopOpenFailureText(file(listFile), DesktopOpenResult::NoApplication),
              "次のファイルを開けませんでした。\n\n"_sj + listFile +
                  "\n\nこれを開くアプリケーションがデスクトップに設定されていません。"_sj);
}

// What the user reads when nothing opened the target: the entry point's own sentence where it
// has one, always the target and the reason; a desktop without an opener never reads as a
// fault of the target, and a link is never called a file.
TEST_F(DesktopOpenWindowTest, AFailureNamesTheTargetAndTheReasonInTheEntryPointsOwnWords)
{
    const std::string listFile = window->Lists().CurrentProjectLive()->m_file;
    const std::string listFolder = GetFolderFromPath(listFile);
    const std::string missing = JoinPath(window->State().m_paths.m_dataFolder, "Temp", "消えた見積書.pdf"_sj);
    const std::string holidays = "https://www8.cao.go.jp/chosei/shukujitsu/gaiyou.html";
    constexpr int kNoOpener = -1;
    const struct {
        const char* name;
        int exitCode;   // of the stand-in opener, or kNoOpener
        std::function<void()> act;
        std::string text;
        unsigned icon;
    } cases[] = {
        {"list folder, nothing on the desktop opens it", 3,
         [&] { window->Router().DispatchCommand(kCmdOpenListFolder); },
         "現在このフォルダは有効でないか、関連付けされていません\n\n"_sj + listFolder +
             "\n\nこれを開くアプリケーションがデスクトップに設定されていません。"_sj,
         MB_ICONQUESTION},
        {"list folder, no xdg-open at all", kNoOpener, [&] { window->Router().DispatchCommand(kCmdOpenListFolder); },
         "次のフォルダを開けませんでした。\n\n"_sj + listFolder +
             "\n\nファイルやリンクを開くデスクトップのプログラム(xdg-open)が見つかりません。"_sj,
         MB_ICONWARNING},
        {"list file, the opener fails", 4, [&] { window->Router().DispatchCommand(kCmdOpenListItem); },
         "現在このファイルは有効でないか、関連付けされていません\n\n"_sj + listFile +
             "\n\n開くプログラムがエラーで終了しました。"_sj,
         MB_ICONQUESTION},
        {"web link, the opener says 'not found'", 2, [&] { Click(window->GetControl(1292)); },
         "次のリンクを開けませんでした。\n\n"_sj + holidays + "\n\n開くプログラムがリンク先を見つけられませんでした。"_sj,
         MB_ICONWARNING},
        {"body's attachment list, the file is gone", 3,
         [&] {
             CAddFile dialog(window.get());
             dialog.m_attachments = missing;
             dialog.OnInitDialog();
             dialog.OpenRow(0);
         },
         "現在この添付ファイルは有効でないか、関連付けされていません\n\n"_sj + missing + "\n\nファイルが見つかりません。"_sj,
         MB_ICONQUESTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFile(bin.File("xdg-open"));
        if (c.exitCode == kNoOpener)
            qputenv("PATH", QByteArray::fromStdString(bin.Path()));
        else
            Opener(c.exitCode);
        capture.messages.clear();
        c.act();
        const bool told = test::WaitFor([&] { return !capture.messages.empty(); });
        qputenv("PATH", QByteArray::fromStdString(bin.Path()) + ':' + m_path);
        ASSERT_TRUE(told);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text), Cp932ToUtf8(c.text));
        EXPECT_EQ(capture.messages[0].flags & 0xF0, c.icon);
    }
}

// The window keeps answering while an opener is still at work, its verdict comes when it
// ends, and a desktop without xdg-open is named as the reason.
TEST_F(DesktopOpenWindowTest, AnOpenerAtWorkDoesNotHoldTheWindowAndNoOpenerIsSaid)
{
    const std::string folder = window->State().m_paths.m_settingsFolder;
    const QUrl url = QUrl::fromLocalFile(ToQString(folder));
    // An opener that waits (at most 30 seconds) for the test to let it end.
    ASSERT_TRUE(WriteFileAtomic(bin.File("xdg-open"),
                                "#!/bin/sh\n: > '" + bin.File("started") + "'\n"
                                "for i in $(seq 600); do [ -e '" + bin.File("release") + "' ] && exit 0; sleep 0.05; done\nexit 4\n",
                                0755));
    auto verdict = std::make_shared<std::optional<DesktopOpenResult>>();
    OpenUrlWithDesktopThen(url, [verdict](DesktopOpenResult result) { *verdict = result; });
    ASSERT_TRUE(test::WaitFor([&] { return FileExists(bin.File("started")); }));
    // The window's events go on meanwhile.
    bool served = false;
    QTimer::singleShot(0, window.get(), [&] { served = true; });
    ASSERT_TRUE(test::WaitFor([&] { return served; }));
    EXPECT_FALSE(verdict->has_value());
    ASSERT_TRUE(WriteFileAtomic(bin.File("release"), ""));
    ASSERT_TRUE(test::WaitFor([&] { return verdict->has_value(); }));
    EXPECT_EQ(**verdict, DesktopOpenResult::Opened);

    RemoveFile(bin.File("xdg-open"));
    qputenv("PATH", QByteArray::fromStdString(bin.Path()));
    InDialog(kCmdFeedback, [](QDialog& d) { Click(d.findChild<QAbstractButton*>(QStringLiteral("id1165"))); });
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, DesktopOpenFailureText(url, DesktopOpenResult::NoOpener));
    EXPECT_NE(capture.messages[0].text.find("次のフォルダを開けませんでした。"_sj), std::string::npos);
}

// Each way to the desktop acts on what became of the opener, however long it took: a busy
// machine's opener that gives up after the wait for a program in the foreground still gives the
// user help in the program's own window, or the message; a slow one that opens the target
// shows nothing more, and neither does one still at work after that wait (a browser in front).
// The stand-in opener ends when the test lets it.
TEST_F(DesktopOpenWindowTest, EveryEntryPointActsOnTheOpenersOutcomeHoweverLongItTakes)
{
    const std::string listFile = window->Lists().CurrentProjectLive()->m_file;
    const std::string attachment = JoinPath(window->State().m_paths.m_dataFolder, "Temp", "見積書.pdf"_sj);
    ASSERT_TRUE(WriteFileAtomic(attachment, "%PDF-1.4\n"));
    const auto file = [](const std::string& path) { return QUrl::fromLocalFile(ToQString(path)); };
    const struct {
        const char* name;
        std::function<void()> act;
        QUrl target;          // empty: help, which falls back on the program's own window
        std::string ownWords;
    } callers[] = {
        {"help menu", [&] { window->Router().DispatchCommand(kCmdHelp); }, {}, {}},
        {"link control", [&] { Click(window->GetControl(1292)); },
         QUrl(QStringLiteral("https://www8.cao.go.jp/chosei/shukujitsu/gaiyou.html")), {}},
        {"saved attachment", [&] { OpenAttachmentFile(attachment); }, file(attachment), {}},
        {"list file", [&] { window->Router().DispatchCommand(kCmdOpenListItem); }, file(listFile),
         "現在このファイルは有効でないか、関連付けされていません"_sj},
    };
    enum class When { AtOnce, BeforeTheWait, AfterTheWait };
    const struct {
        const char* name;
        int exitCode;
        When when;
    } outcomes[] = {
        {"fails at once", 3, When::AtOnce},
        {"fails after a while", 3, When::BeforeTheWait},
        {"fails after the wait", 3, When::AfterTheWait},
        {"opens at once", 0, When::AtOnce},
        {"opens after the wait", 0, When::AfterTheWait},
    };
    const std::string started = bin.File("started");
    const std::string release = bin.File("release");
    const auto helpShown = [] { return HelpWindow::Instance() && HelpWindow::Instance()->isVisible(); };
    const auto noHelp = [] {
        if (HelpWindow* help = HelpWindow::Instance())
            help->close();
        return test::WaitFor([] { return HelpWindow::Instance() == nullptr; });
    };
    const int wait = SetForegroundProgramWait(10 * test::kHangMs);
    for (const auto& caller : callers) {
        for (const auto& outcome : outcomes) {
            SCOPED_TRACE(std::string(caller.name) + ", " + outcome.name);
            const bool help = caller.target.isEmpty();
            const bool fails = outcome.exitCode != 0;
            RemoveFile(started);
            RemoveFile(release);
            // The opener writes down its process id, then waits (at most 300 s) for the test.
            const std::string hold = outcome.when == When::AtOnce
                                         ? std::string()
                                         : "for i in $(seq 6000); do [ -e '" + release + "' ] && break; sleep 0.05; done\n";
            ASSERT_TRUE(WriteFileAtomic(bin.File("xdg-open"),
                                        "#!/bin/sh\necho $$ > '" + started + ".part'\nmv '" + started + ".part' '" +
                                            started + "'\n" + hold +
                                            (fails ? "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                                   : std::string()) +
                                            "exit " + std::to_string(outcome.exitCode) + "\n",
                                        0755));
            // No wait at all: the timer of the wait has run out at the first turn of the event loop,
            // long before the test lets the opener end.
            SetForegroundProgramWait(outcome.when == When::AfterTheWait ? 0 : 10 * test::kHangMs);
            capture.messages.clear();
            caller.act();
            ASSERT_TRUE(test::WaitFor([&] { return FileExists(started); }));
            QCoreApplication::processEvents();
            if (outcome.when == When::AfterTheWait && help) {
                // An opener still at work after the wait has most likely put a browser in front
                // with the page (a browser the opener started waits for it to end): no second
                // help beside it.
                EXPECT_FALSE(helpShown());
            }
            const std::string pid = test::ReadFileBytes(started);
            ASSERT_TRUE(WriteFileAtomic(release, ""));
            // The opener has ended and the program has heard of it.
            ASSERT_TRUE(test::WaitFor([&] { return !QFileInfo::exists(QString::fromStdString("/proc/" + pid.substr(0, pid.find('\n')))); }, test::kHangMs));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (help) {
                // Shown for an opener that failed, however late; not for one that opened.
                const bool expectHelp = fails;
                EXPECT_EQ(expectHelp ? test::WaitFor(helpShown) : helpShown(), expectHelp);
                if (expectHelp && HelpWindow::Instance()) {
                    EXPECT_EQ(HelpWindow::Instance()->PageFile(), JoinPath(GetUserHelpFolder(), "help.htm"));
                }
                ASSERT_TRUE(noHelp());
                EXPECT_TRUE(capture.messages.empty());
            } else if (fails) {
                ASSERT_TRUE(test::WaitFor([&] { return !capture.messages.empty(); }));
                ASSERT_EQ(capture.messages.size(), 1u);
                EXPECT_EQ(capture.messages[0].text,
                          DesktopOpenFailureText(caller.target, DesktopOpenResult::NoApplication, caller.ownWords));
            } else {
                EXPECT_TRUE(capture.messages.empty());
            }
            if (!help) {
                EXPECT_FALSE(helpShown());
            }
        }
    }
    SetForegroundProgramWait(wait);
}

} // namespace
} // namespace brl
