// The mail server page in the real main window's settings dialog, offscreen: its access keys
// and the encryption chosen there, followed by sends of the sample project to a server that
// hides STARTTLS and to aiosmtpd on 127.0.0.1.
#include "addrlist/list_loader.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "core/project_record.h"
#include "mail/client_session.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace brl {
namespace {

using test::DataFolder;
using test::IniValue;
using test::WaitFor;

class ServerSecurityWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_NE(window->Send(), nullptr);
    }

    MainWindowSend& Send() { return *window->Send(); }
    MainState& State() { return window->State(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
};

// The sample project's five recipients copied into the send box and sent with the send
// command; the texts of the message boxes of that send.
std::vector<std::string> SendSampleProject(CMain& window, MainWindowSend& send, test::MessageCapture& capture)
{
    capture.messages.clear();
    CProject* project = window.Lists().CurrentProjectLive();
    AddressListModel& list = window.State().m_slotLists[0];
    if (!project || !WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }))
        return {"no project"};
    project->m_time = 0;
    window.Lists().ExchangeProjectControls(*project, 2, 1);
    if (window.State().m_sendBox.GetItemCount() == 0)
        qobject_cast<QAbstractButton*>(window.GetControl(kCmdCopyAllToSendBox))->click();
    window.Router().DispatchCommand(kCmdSendStart);
    send.Command().WaitForSend();
    std::vector<std::string> texts;
    for (const test::CapturedMessage& m : capture.messages)
        texts.push_back(m.text);
    return texts;
}

// The dialog shown and active, so that its access keys work.
void OpenForKeys(QDialog& dlg)
{
    dlg.show();
    dlg.raise();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg, test::kHangMs));
}

// The server page in the real settings dialog, worked with the keyboard alone: every access
// key moves to its field, and the encryption chosen there decides whether the password of
// the send crosses a plain connection.
TEST_F(ServerSecurityWindowTest, ServerPageAccessKeysAndItsEncryptionChoiceReachTheSend)
{
    test::ScratchDir scriptDir;
    test::PeerProcess hiding;   // offers AUTH but hides STARTTLS
    ASSERT_TRUE(test::StartScriptedServer(hiding, scriptDir,
                                          "S 220 hi\nR\nS 250-x\\r\\n250 AUTH LOGIN PLAIN\nR\nS 221 bye\nR\n"));

    auto pressTo = [](QDialog& dlg, Qt::Key key, QWidget* target) {
        QTest::keyClick(&dlg, key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), target) << QTest::toString(QKeySequence(Qt::ALT | key).toString());
    };
    auto typeInto = [](const QString& text) {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            edit->selectAll();
            edit->insert(text);   // as an input method commits it
        }
    };
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        OpenForKeys(dlg);
        EXPECT_TRUE(dlg.SelectPage(kPageServer));
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        auto* tabs = page->ControlAs<QTabWidget>(CSetMail::kIdTabs);
        // Access keys are underlined, not shown as "(&E)".
        EXPECT_EQ(page->ControlAs<QLabel>(1037)->buddy(), page->Control(CSetMail::kIdName));
        page->OnNew();
        page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->setText(QStringLiteral("main"));
        pressTo(dlg, Qt::Key_E, page->Control(CSetMail::kIdName));
        typeInto(QStringLiteral(u"配信担当"));
        pressTo(dlg, Qt::Key_L, page->Control(CSetMail::kIdMail));
        typeInto(QStringLiteral("sender@example.jp"));

        tabs->setCurrentIndex(1);
        pressTo(dlg, Qt::Key_T, page->Control(CSetMail::kIdSmtpServer));
        typeInto(QStringLiteral("127.0.0.1"));
        pressTo(dlg, Qt::Key_F, page->Control(CSetMail::kIdSmtpPort));
        typeInto(QString::number(hiding.Port()));
        // A check box or a radio button is clicked by its key, as a click shows it pressed.
        auto* needsAuth = page->ControlAs<QAbstractButton>(CSetMail::kIdNeedsAuth);
        pressTo(dlg, Qt::Key_H, needsAuth);
        EXPECT_TRUE(WaitFor([&] { return needsAuth->isChecked(); }));
        auto* smtpAuth = page->ControlAs<QAbstractButton>(CSetMail::kIdSmtpAuth);
        pressTo(dlg, Qt::Key_M, smtpAuth);
        EXPECT_TRUE(WaitFor([&] { return smtpAuth->isChecked(); }));
        pressTo(dlg, Qt::Key_S, page->Control(CSetMail::kIdAuthAccount));
        typeInto(QStringLiteral("taro"));
        pressTo(dlg, Qt::Key_X, page->Control(CSetMail::kIdAuthPassword));
        typeInto(QStringLiteral("pw"));
        pressTo(dlg, Qt::Key_C, page->Control(CSetMail::kIdSmtpSecurity));
        EXPECT_EQ(page->ControlAs<QComboBox>(CSetMail::kIdSmtpSecurity)->currentText(), QStringLiteral(u"自動"));

        tabs->setCurrentIndex(2);
        pressTo(dlg, Qt::Key_P, page->Control(CSetMail::kIdPopServer));
        pressTo(dlg, Qt::Key_A, page->Control(CSetMail::kIdPopAccount));
        pressTo(dlg, Qt::Key_W, page->Control(CSetMail::kIdPopPassword));
        pressTo(dlg, Qt::Key_O, page->Control(CSetMail::kIdPopPort));
        pressTo(dlg, Qt::Key_C, page->Control(CSetMail::kIdPopSecurity));
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));
    ASSERT_EQ(State().m_servers[0].m_srvIdent, "main");
    EXPECT_EQ(State().m_servers[0].m_authAcc, "taro");
    EXPECT_EQ(IniValue(JoinPath(DataFolder(), "Ini.txt"), "SvrSmtpSecure00"), "0");

    // Saved without a choice: the server that hides STARTTLS never hears the password.
    std::vector<std::string> texts = SendSampleProject(*window, Send(), capture);
    const std::string refused = NotEncryptedText("127.0.0.1", "STARTTLS", false, SmtpSecuritySetting());
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(refused) != std::string::npos; }),
              texts.end())
        << Cp932ToUtf8(texts.empty() ? std::string() : texts.back());
    hiding.WaitExit(2000);
    const std::string heard = test::ReadTranscript(scriptDir);
    EXPECT_EQ(heard.rfind("--- connection\nEHLO ", 0), 0u) << heard;
    EXPECT_EQ(heard.find("\r\n"), heard.size() - std::string("\r\nQUIT\r\n<EOF>\n").size()) << heard;
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);

    // "暗号化しない" chosen for a real server without STARTTLS: the user said so, the send goes.
    test::ScratchDir mailsOut;
    test::PeerProcess plain;
    ASSERT_TRUE(plain.Start("aiosmtpd_server.py", {"--out", mailsOut.Path(), "--auth-plain-text", "--user", "taro",
                                                   "--password", "pw"}));
    Send().SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        OpenForKeys(dlg);
        EXPECT_TRUE(dlg.SelectPage(kPageServer));
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->ControlAs<QTabWidget>(CSetMail::kIdTabs)->setCurrentIndex(1);
        pressTo(dlg, Qt::Key_F, page->Control(CSetMail::kIdSmtpPort));
        typeInto(QString::number(plain.Port()));
        pressTo(dlg, Qt::Key_C, page->Control(CSetMail::kIdSmtpSecurity));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        EXPECT_EQ(page->ControlAs<QComboBox>(CSetMail::kIdSmtpSecurity)->currentText(), QStringLiteral(u"暗号化しない"));
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));
    EXPECT_EQ(IniValue(JoinPath(DataFolder(), "Ini.txt"), "SvrSmtpSecure00"), "3");
    texts = SendSampleProject(*window, Send(), capture);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    EXPECT_NE(test::ReadFileBytes(mailsOut.File("5.json")).find(R"("login": "taro", "tls": false)"), std::string::npos);
}

// POP before SMTP to an authentication server of its own, set up on the 送信ｻｰﾊﾞｰ tab: its
// own 接続の暗号化 decides, not the receiving server's. Left at 自動, a POP3 server without
// STLS hears no password and the message names the field; with 暗号化しない the send goes.
TEST_F(ServerSecurityWindowTest, TheAuthenticationServerOfPopBeforeSmtpTakesItsOwnEncryptionChoice)
{
    test::ScratchDir popDir, mailsOut;
    test::PeerProcess pop, smtp;
    // First a login refused for want of STLS, then one that succeeds.
    ASSERT_TRUE(test::StartScriptedServer(pop, popDir,
                                          "S +OK ready\nR\nS -ERR what\nR\nS +OK bye\nR\n---\n"
                                          "S +OK ready\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\n"));
    ASSERT_TRUE(smtp.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));

    auto setUp = [&](int authSecurity) {
        Send().SetSettingsDialogRunner([&, authSecurity](CSetupDlg& dlg) {
            EXPECT_TRUE(dlg.SelectPage(kPageServer));
            auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
            if (authSecurity == kSecurityAuto) {
                page->OnNew();
                page->ControlAs<QLineEdit>(CSetMail::kIdIdent)->setText(QStringLiteral("main"));
                page->ControlAs<QLineEdit>(CSetMail::kIdMail)->setText(QStringLiteral("sender@example.jp"));
                page->ControlAs<QLineEdit>(CSetMail::kIdSmtpServer)->setText(QStringLiteral("127.0.0.1"));
                page->ControlAs<QLineEdit>(CSetMail::kIdSmtpPort)->setText(QString::number(smtp.Port()));
                page->ControlAs<QAbstractButton>(CSetMail::kIdNeedsAuth)->click();
                page->ControlAs<QAbstractButton>(CSetMail::kIdPopBeforeSmtp)->click();
                // The receiving server's own choice would let the password go in the clear.
                page->ControlAs<QComboBox>(CSetMail::kIdPopSecurity)->setCurrentIndex(kSecurityNone);
            }
            auto* combo = page->ControlAs<QComboBox>(CSetMail::kIdAuthSecurity);
            EXPECT_TRUE(combo->isEnabled());
            EXPECT_EQ(combo->count(), 4);
            combo->setCurrentIndex(authSecurity);
            page->ControlAs<QLineEdit>(CSetMail::kIdAuthServer)->setText(QStringLiteral("127.0.0.1"));
            page->ControlAs<QLineEdit>(CSetMail::kIdAuthPort)->setText(QString::number(pop.Port()));
            page->ControlAs<QLineEdit>(CSetMail::kIdAuthAccount)->setText(QStringLiteral("hanako"));
            page->ControlAs<QLineEdit>(CSetMail::kIdAuthPassword)->setText(QStringLiteral("auth pw"));
            dlg.accept();
            return dlg.result();
        });
        ASSERT_TRUE(Dispatch(kCmdSettings));
    };

    setUp(kSecurityAuto);
    EXPECT_EQ(IniValue(JoinPath(DataFolder(), "Ini.txt"), "AuthSecure00"), "0");
    std::vector<std::string> texts = SendSampleProject(*window, Send(), capture);
    const std::string hint = "「送信ｻｰﾊﾞｰ」タブの「ﾒｰﾙ送信の認証設定」の「接続の暗号化」で「暗号化しない」"_sj;
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [&](const std::string& t) {
                               return t.find("サーバー(127.0.0.1)"_sj) != std::string::npos &&
                                      t.find(hint) != std::string::npos;
                           }),
              texts.end())
        << Cp932ToUtf8(texts.empty() ? std::string() : texts.back());
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);

    setUp(kSecurityNone);
    EXPECT_EQ(IniValue(JoinPath(DataFolder(), "Ini.txt"), "AuthSecure00"), "3");
    texts = SendSampleProject(*window, Send(), capture);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj);
    pop.WaitExit(2000);
    EXPECT_EQ(test::ReadTranscript(popDir),
              "--- connection\nSTLS\r\nQUIT\r\n<EOF>\n--- connection\nUSER hanako\r\nPASS auth pw\r\nQUIT\r\n");
}

} // namespace
} // namespace brl
