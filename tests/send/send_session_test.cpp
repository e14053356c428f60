// Opening and closing a send session: plain SMTP, SMTP AUTH over STARTTLS and
// POP-before-SMTP with the password prompt, against real and scripted peers.
#include "send/send_session.h"

#include "mail/client_session.h"
#include "mail/pop3.h"
#include "mail/smtp.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "send/comm_log.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace brl::test;

// Answers the password prompt from a list, counting the calls.
class ScriptedPrompt : public brl::IPopPasswordPrompt {
public:
    brl::PopPasswordAnswer AskPopPassword(const std::string& server) override
    {
        servers.push_back(server);
        if (answers.empty())
            return {};
        brl::PopPasswordAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<brl::PopPasswordAnswer> answers;
    std::vector<std::string> servers;
};

brl::PopPasswordAnswer Ok(std::string password, bool save)
{
    brl::PopPasswordAnswer a;
    a.result = brl::PopPasswordAnswer::kOk;
    a.password = std::move(password);
    a.save = save;
    return a;
}

const char* const kSmtpHelo = "S 220 ready\nR\nS 250 hello\nR\nS 221 bye\n";

class SendSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.prompt = &prompt;
        hooks.saveSettings = [this] {
            ++saves;
            return true;
        };
        server.m_srvIdent = "main";
        server.m_srvFlag = brl::kServerNeedsAuth;
        server.m_svrSmtpName = "127.0.0.1";
        server.m_svrPopName = "127.0.0.1";
        server.m_svrPopAcc = "taro";
        server.m_authKind = brl::kAuthPopAccount;
        server.m_popSecurity = brl::kSecurityNone;  // the scripted POP3 peers speak no TLS
        server.m_authSecurity = brl::kSecurityNone;
    }
    void TearDown() override { SetTlsCaFile(""); }

    // POP3 and SMTP peers for one POP-before-SMTP opening.
    void StartPeers(const std::string& popScript, const std::string& smtpScript = kSmtpHelo)
    {
        ASSERT_TRUE(StartScriptedServer(popPeer, popDir, popScript));
        ASSERT_TRUE(StartScriptedServer(smtpPeer, smtpDir, smtpScript));
        server.m_svrPopPort = popPeer.Port();
        server.m_authPortNo = popPeer.Port();
        server.m_svrSmtpPort = smtpPeer.Port();
    }
    std::string Open()
    {
        smtp.SetTimeout(5);
        pop3.SetTimeout(5);
        return ConnectSendServer(brl::kSessionOpen, false, server, smtp, &pop3, hooks);
    }
    // aiosmtpd with STARTTLS and AUTH for "taro" and "pa ss"; the entry uses it with SMTP AUTH.
    void StartAuthSmtp(const std::string& password)
    {
        const auto& cert = GetTestCertificate();
        ASSERT_TRUE(smtpPeer.Start("send_smtpd.py", {"--mode", "starttls", "--cert", cert.cert, "--key", cert.key,
                                                     "--user", "taro", "--password", "pa ss", "--out", smtpDir.Path()}));
        server.m_authKind = brl::kAuthSmtp;
        server.m_svrSmtpName = "localhost";
        server.m_svrSmtpPort = smtpPeer.Port();
        server.m_authAcc = "taro";
        server.m_svrSmtpPass = password;
    }
    std::string PopTranscript()
    {
        popPeer.WaitExit(2000);
        return ReadTranscript(popDir);
    }

    CServerEntry server;
    CSMTP smtp;
    CPOP3 pop3;
    ScriptedPrompt prompt;
    brl::SendSessionHooks hooks;
    int saves = 0;
    ScratchDir popDir, smtpDir;
    PeerProcess popPeer, smtpPeer;
};

TEST_F(SendSessionTest, PlainSmtpAndItsFailures)
{
    server.m_srvFlag = 0;
    server.m_svrSmtpName.clear();
    EXPECT_EQ(Open(), "送信サーバーが未設定です"_sj);

    ASSERT_TRUE(StartScriptedServer(smtpPeer, smtpDir, kSmtpHelo));
    server.m_svrSmtpName = "127.0.0.1";
    server.m_svrSmtpPort = smtpPeer.Port();
    EXPECT_EQ(Open(), "");
    EXPECT_TRUE(smtp.IsConnected());
    EXPECT_EQ(ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks), "");
    EXPECT_FALSE(smtp.IsConnected());
    smtpPeer.WaitExit(2000);
    EXPECT_EQ(ReadTranscript(smtpDir).substr(0, 20), "--- connection\nHELO ");
    // Closing again, with nothing open, does no harm.
    EXPECT_EQ(ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks), "");
    EXPECT_EQ(ConnectSendServer(7, false, server, smtp, nullptr, hooks), "");

    smtpPeer.Stop();   // nobody listens any more
    const std::string error = Open();
    EXPECT_EQ(error, smtp.GetLastError() + "\n");
    EXPECT_NE(error.find("サーバーへの接続ができません"_sj), std::string::npos);
    EXPECT_TRUE(prompt.servers.empty());
}

TEST_F(SendSessionTest, SmtpAuthOverStartTls)
{
    SetTlsCaFile(GetTestCertificate().cert);
    StartAuthSmtp("wrong");
    const std::string refused = Open();
    EXPECT_EQ(refused.rfind("localhost" + std::string("の認証に失敗しました \n"_sj), 0), 0u) << refused;

    server.m_svrSmtpPass = "pa ss";
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kStartTls);
    ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks);
    EXPECT_TRUE(prompt.servers.empty());
}

// What failed is told as it is: a certificate or a connection that cannot be encrypted is no
// refused login, and the text names the server.
TEST_F(SendSessionTest, EncryptionAndCertificateFailuresAreNotCalledAuthenticationFailures)
{
    // SMTP AUTH against a server whose certificate the system does not trust.
    StartAuthSmtp("pa ss");
    const std::string untrusted = Open();
    EXPECT_EQ(untrusted, brl::Format("サーバー(localhost Port:%d)の証明書を確認できません\n%s"_sj, smtpPeer.Port(),
                                     "信頼できる発行元の証明書ではありません"_sj));

    // POP before SMTP, saved before the choice existed, against a POP3 server without STLS.
    server.m_authKind = brl::kAuthPopAccount;
    server.m_popSecurity = brl::kSecurityAuto;
    server.m_svrPopPass = "stored";
    ASSERT_TRUE(StartScriptedServer(popPeer, popDir, "S +OK ready\nR\nS -ERR what\nR\nS +OK bye\nR\n"));
    server.m_svrPopPort = popPeer.Port();
    EXPECT_EQ(Open(), brl::NotEncryptedText("127.0.0.1", "STLS", false, brl::PopSecuritySetting()));
    EXPECT_EQ(PopTranscript(), "--- connection\nSTLS\r\nQUIT\r\n<EOF>\n");
}

// The separate authentication server of POP before SMTP takes its own encryption choice, not
// the receiving server's: saved before the choice existed it is "自動", so a server without
// STLS hears no password and the message names the server, the tab and the field; with
// "暗号化しない" chosen for it, the login and the SMTP session go ahead.
TEST_F(SendSessionTest, TheAuthenticationServerHasItsOwnEncryptionChoice)
{
    server.m_authKind = 0;
    server.m_authServer = "127.0.0.1";
    server.m_authAcc = "hanako";
    server.m_svrSmtpPass = "auth pw";
    server.m_popSecurity = brl::kSecurityNone;   // the other tab's choice does not apply
    server.m_authSecurity = brl::kSecurityAuto;  // as a file saved before the choice reads
    StartPeers("S +OK ready\nR\nS -ERR what\nR\nS +OK bye\nR\n");
    const std::string refused = Open();
    EXPECT_EQ(refused,
              "サーバー(127.0.0.1)との接続をSTLSで暗号化できないため、パスワードを送らずに接続を終了しました。\n"
              "暗号化しないで接続するときは、メールサーバーの設定の「送信ｻｰﾊﾞｰ」タブの「ﾒｰﾙ送信の認証設定」の"
              "「接続の暗号化」で「暗号化しない」を選んでください。"_sj)
        << brl::Cp932ToUtf8(refused);
    EXPECT_EQ(PopTranscript(), "--- connection\nSTLS\r\nQUIT\r\n<EOF>\n");
    smtpPeer.Stop();

    server.m_authSecurity = brl::kSecurityNone;
    StartPeers("S +OK ready\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\n");
    EXPECT_EQ(Open(), "");
    ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks);
    EXPECT_EQ(PopTranscript(), "--- connection\nUSER hanako\r\nPASS auth pw\r\nQUIT\r\n");
    EXPECT_TRUE(prompt.servers.empty());
}

TEST_F(SendSessionTest, StoredPop3PasswordNeverPrompts)
{
    StartPeers("S +OK ready\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\n");
    server.m_svrPopPass = "stored";
    EXPECT_EQ(Open(), "");
    EXPECT_TRUE(pop3.IsLoggedIn());
    ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks);
    EXPECT_FALSE(pop3.IsLoggedIn());
    EXPECT_EQ(PopTranscript(), "--- connection\nUSER taro\r\nPASS stored\r\nQUIT\r\n");
    EXPECT_TRUE(prompt.servers.empty());
    EXPECT_EQ(saves, 0);
}

TEST_F(SendSessionTest, TypedPasswordIsSavedOnlyWhenAskedAndAfterItsLogin)
{
    StartPeers("S +OK ready\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\n");
    StartCommLog(2, brl::Utf8ToCp932(popDir.Path()));
    pop3.SetTrace(&brl::SendCommLogTrace());
    prompt.answers = {Ok("", true), Ok("typed secret", true)};
    EXPECT_EQ(Open(), "");
    EndCommLog(false);
    EXPECT_EQ(prompt.servers, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));   // shown again after an empty OK
    EXPECT_EQ(server.m_typedPass, "typed secret");
    EXPECT_EQ(server.m_svrPopPass, "typed secret");
    EXPECT_EQ(saves, 1);
    ConnectSendServer(brl::kSessionClose, false, server, smtp, &pop3, hooks);
    EXPECT_EQ(PopTranscript(), "--- connection\nUSER taro\r\nPASS typed secret\r\nQUIT\r\n");
    const std::string trace = ReadFileBytes(popDir.File("Log.txt"));
    EXPECT_NE(trace.find("PASS ********"), std::string::npos);
    EXPECT_EQ(trace.find("typed secret"), std::string::npos);
}

TEST_F(SendSessionTest, ARefusedTypedPasswordIsNeitherSavedNorKept)
{
    StartPeers("S +OK ready\nR\nS +OK\nR\nS -ERR bad password\n");
    prompt.answers = {Ok("wrong", true)};
    EXPECT_EQ(Open(), "");   // the relay decides; the login result 1 does not end the opening
    EXPECT_TRUE(server.m_svrPopPass.empty());
    EXPECT_TRUE(server.m_typedPass.empty());
    EXPECT_EQ(saves, 0);
}

TEST_F(SendSessionTest, PromptStopAndClose)
{
    StartPeers("S +OK ready\nR\nS +OK\nR\nS -ERR no password\n");
    brl::PopPasswordAnswer stop;
    stop.result = brl::PopPasswordAnswer::kStop;
    prompt.answers = {stop};
    EXPECT_EQ(Open(), "送信を中止します"_sj);
    EXPECT_FALSE(smtp.IsConnected());

    // Closing the dialog goes on without a password; without a prompt nothing is asked.
    prompt.answers = {brl::PopPasswordAnswer{}};
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(PopTranscript(), "--- connection\nUSER taro\r\nPASS \r\n");
    EXPECT_EQ(prompt.servers.size(), 2u);
    EXPECT_EQ(saves, 0);
}

TEST_F(SendSessionTest, AuthenticationServerLogsInWithItsOwnAccountAndFailuresNameTheServer)
{
    StartPeers("S +OK ready\nR\nS -ERR who\n");
    server.m_authKind = 0;
    server.m_authServer = "127.0.0.1";
    server.m_authAcc = "relay";
    server.m_svrSmtpPass = "relay pw";
    const std::string error = Open();
    EXPECT_EQ(error.rfind("127.0.0.1" + std::string("の認証に失敗しました \n"_sj), 0), 0u);
    EXPECT_EQ(error, "127.0.0.1" + std::string("の認証に失敗しました \n"_sj) + pop3.GetLastError());
    // The prompt asks for the POP3 account's password, which this login does not use.
    EXPECT_TRUE(prompt.servers.empty());
    EXPECT_EQ(PopTranscript(), "--- connection\nUSER relay\r\n");

    server.m_authServer.clear();
    server.m_authPortNo = 1;
    EXPECT_EQ(Open(), "認証サーバー名が未設定です"_sj);
}

} // namespace
