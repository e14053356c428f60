// The notices of the running main window are seen where the user looks: the body tab's notice
// of how its file was read (or that a stored mail cannot be edited) on every page of the body
// tab, after switching tabs and resizing, and gone when it has nothing to say; the signature
// page's notice of how its files were read, and the message box that says how a list was read.
#include "app/ui/app_object.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/settings_pages.h"
#include "core/project_record.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "controls/ui/xp_tab_ctrl.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/on_screen.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brl {
namespace {

using test::WhyNotSeen;

class WindowNoticesTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(test::WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        window->Layout().SelectMainTab(kTabBody);
        QCoreApplication::processEvents();
    }

    void Resize(QSize client)
    {
        window->resize(test::WindowSizeFor(*window, client));
        QCoreApplication::processEvents();
    }
    int BodyPages()
    {
        auto* tab = qobject_cast<CXPTabCtrl*>(window->GetControl(6037));
        return tab ? tab->GetItemCount() : 0;
    }
};

// A body file read in another encoding, one holding what Shift-JIS lacks, a stored mail and a
// file that empties the fields the body before filled say so above the body on every page of
// the body tab; a Shift-JIS text after one of its kind says nothing and leaves the body its
// whole room.
TEST_F(WindowNoticesTest, TheBodyNoticeIsSeenOnEveryPageOfTheBodyWhenItHasSomethingToSay)
{
    MainWindowBodyCommands* commands = BodyCommandsOf(*window);
    ASSERT_NE(commands, nullptr);
    std::string chosen;
    commands->Dialogs().chooseFile = [&](const std::string&, const std::string&, const std::string&) { return chosen; };
    QLabel* notice = window->Body()->Area().Notice();

    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::vector<const char16_t*> says;   // pieces of the notice; none: no notice
    };
    const Case cases[] = {
        {"UTF-8 with what Shift-JIS lacks", "utf8.txt", "森鷗外の①と☃\r\n二行目\r\n",
         {u"この本文ファイルはUTF-8で書かれていたため", u"鷗 (U+9DD7, 1 行目)", u"☃ (U+2603, 1 行目)",
          u"「〓」を直すまでこの本文は送信できません。"}},
        {"EUC-JP", "euc.txt", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\r\n", {u"この本文ファイルはEUC-JPで書かれていたため"}},
        {"stored text mail", "mail.eml", "From: a@example.jp\r\nSubject: text\r\n\r\nThe text.\r\n",
         {u"他のソフトで作成されたファイルです、編集できません"}},
        {"stored HTML mail", "page.eml",
         "From: a@example.jp\r\nSubject: page\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
         "<html><body><p>The page.</p></body></html>\r\n",
         {u"他のソフトで作成されたファイルです、編集できません"}},
        // The stored mail's subject is no subject of this file's: the fields are emptied, and
        // the notice says so.
        {"Shift-JIS after a mail", "sjis.txt", "拝啓\r\n"_sj, {u"件名と添付ファイルの控えがないため"}},
        {"Shift-JIS", "sjis2.txt", "敬具\r\n"_sj, {}},
    };
    const QSize large = window->Client()->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = JoinPath(window->State().m_paths.m_dataFolder, "Text", c.file);
        test::WriteFileBytes(Cp932ToUtf8(chosen), c.bytes);
        ASSERT_TRUE(window->Router().DispatchCommand(kCmdLoadBodyFile));
        ASSERT_EQ(window->Body()->Area().CurrentPath(), chosen);
        for (const char16_t* piece : c.says)
            EXPECT_TRUE(notice->text().contains(QString::fromUtf16(piece))) << notice->text().toStdString();

        auto check = [&](const std::string& where) {
            for (int page = 0; page < BodyPages(); ++page) {
                window->Layout().SelectBodyModeTab(page);
                QCoreApplication::processEvents();
                if (c.says.empty())
                    EXPECT_FALSE(notice->isVisible()) << where << ", page " << page;
                else
                    EXPECT_EQ(WhyNotSeen(notice), "") << where << ", page " << page;
            }
            window->Layout().SelectBodyModeTab(0);
        };
        check("loaded");
        window->Layout().SelectMainTab(kTabAddressList);
        QCoreApplication::processEvents();
        EXPECT_FALSE(notice->isVisible()) << "on the list tab";
        window->Layout().SelectMainTab(kTabBody);
        QCoreApplication::processEvents();
        check("back on the body tab");
        Resize(window->Layout().MinimumClientSize());
        check("at the least size");
        Resize(large);
        check("at the large size again");
    }
}

// A body file changed outside and read again says what the new file needs said, at once.
TEST_F(WindowNoticesTest, TheBodyNoticeFollowsAFileReadAgainAfterAnOutsideChange)
{
    const std::string path = JoinPath(window->State().m_paths.m_dataFolder, "Text", "outside.txt");
    test::WriteFileBytes(Cp932ToUtf8(path), "拝啓\r\n"_sj);
    // The sample body's subject would be emptied, and the notice say so: a body of none before.
    window->Body()->Area().SubjectField()->clear();
    window->Body()->Area().AttachmentField()->clear();
    ASSERT_TRUE(window->Body()->Area().OpenBodyFile(path));
    QLabel* notice = window->Body()->Area().Notice();
    EXPECT_FALSE(notice->isVisible());

    // The file is written again by another program; the window offers it on the next focus.
    auto changeOutside = [&](const std::string& bytes) {
        ASSERT_TRUE(test::WaitFor([&] {
            test::WriteFileBytes(Cp932ToUtf8(path), bytes);
            return GetModifiedTimeNs(path) > window->Body()->Area().BodyWriteTime();
        }));
        capture.messages.clear();
        emit window->Body()->Area().TextEditor()->editorFocused();
        ASSERT_TRUE(test::WaitFor([&] { return !capture.messages.empty(); }));
        QCoreApplication::processEvents();
    };
    changeOutside("森鷗外\r\n");
    EXPECT_TRUE(notice->text().contains(u"鷗 (U+9DD7, 1 行目)")) << notice->text().toStdString();
    EXPECT_EQ(WhyNotSeen(notice), "");
    changeOutside("拝啓\r\n敬具\r\n"_sj);
    EXPECT_FALSE(notice->isVisible()) << notice->text().toStdString();
}

// The signature page names a signature file read as UTF-8 with what Shift-JIS lacks, in full,
// on the page as the settings dialog shows it.
TEST_F(WindowNoticesTest, TheSignaturePageNoticeIsSeen)
{
    ASSERT_TRUE(CreateDirectories(window->State().m_paths.m_mailRoot));
    test::WriteFileBytes(Cp932ToUtf8(JoinPath(window->State().m_paths.m_mailRoot, "sign0.txt")),
                         "雪\r\n☃と鷗の署名です。二行目はここから始まり、ページの幅より長く続きます。\r\n");
    bool seen = false;
    QTimer::singleShot(0, window.get(), [&] {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(test::WaitFor([&] { return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }));
        auto* settings = dynamic_cast<CSetupDlg*>(dialog);
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SelectPage(kPageSignature));
        QCoreApplication::processEvents();
        auto* notice = dialog->findChild<QLabel*>(QStringLiteral("id%1").arg(CFormat::kIdReadingNotice));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().contains(u"署名1 (sign0.txt)はUTF-8で書かれていた")) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(u"鷗 (U+9DD7, 2 行目)")) << notice->text().toStdString();
        EXPECT_EQ(WhyNotSeen(notice), "");
        seen = true;
        dialog->reject();
    });
    window->Router().DispatchCommand(kCmdSettings);
    EXPECT_TRUE(seen);
}

// A list file read as UTF-8 with what Shift-JIS lacks is named in a message box that is on the
// screen whole, its text and its button seen.
TEST_F(WindowNoticesTest, TheListReadingMessageIsSeen)
{
    CProject* project = window->Lists().CurrentProjectLive();
    ASSERT_NE(project, nullptr);
    test::WriteFileBytes(Cp932ToUtf8(project->m_file), "名前,メールアドレス,会社名,性別,年齢,,,,\r\n"
                                                       "鷗外,ogai@example.com,☃堂,男,35,,,,\r\n");
    const MessageHandler captured = SetMessageHandler({});
    InstallMessageBoxHandler();
    bool seen = false;
    test::AnswerTheBoxWhenUp(window.get(), [&](QMessageBox& box) {
        EXPECT_TRUE(box.text().contains(u"名簿ファイルはUTF-8で書かれていたため")) << box.text().toStdString();
        EXPECT_TRUE(box.text().contains(u"U+9DD7")) << box.text().toStdString();
        EXPECT_EQ(test::WhyBoxNotSeen(box), "");
        seen = true;
    });
    AddressListModel& list = window->State().m_slotLists[0];
    window->Lists().OpenProject(project, 1, 0, 0);
    EXPECT_TRUE(test::WaitFor([&] { return seen && list.LoadState.load() == kLoadIdle; }));
    SetMessageHandler(captured);
}

} // namespace
} // namespace brl
