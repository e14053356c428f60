// The POP3 login against scripted peers, plain and over implicit TLS.
#include "mail/pop3.h"

#include "mail/client_session.h"
#include "mail/smtp.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace brl::test;

class Pop3Test : public ::testing::Test {
protected:
    // The CA file is set through a free function and outlives the CPOP3 objects. GoogleTest runs
    // TearDown even after a failed ASSERT, so one test's certificate doesn't reach the next.
    void TearDown() override { SetTlsCaFile(""); }

    // A plain login, as a user who chose no encryption has it.
    void Setup(CPOP3& pop, int port)
    {
        // The name matters for TLS: the transcripts expect "localhost" as the SNI name.
        pop.SetServer("localhost", port, 0);
        pop.SetAccount("taro", "secret pw");
        // The session holds a pointer to the fixture's trace. Each CPOP3 is a local of its test
        // body, so it is gone before the trace is.
        pop.SetTrace(&trace);
        pop.SetTimeout(5);
        // Tests that want TLS call SetSecurity again after Setup; called before, their choice
        // would be overwritten here.
        pop.SetSecurity(brl::kSecurityNone);
    }
    std::string Transcript(const ScratchDir& d, PeerProcess& p)
    {
        // The peer has to finish first, or the last commands and the "<EOF>" mark could be absent
        // from the transcript. Call this after Quit or a failed login, when the client has closed
        // its side.
        p.WaitExit(2000);
        return ReadTranscript(d);
    }

    // Members are destroyed in reverse order, so the peer goes before the folder that holds its
    // transcript.
    ScratchDir dir;
    PeerProcess peer;
    RecordingTrace trace;
};

TEST_F(Pop3Test, LoginAndQuitWithThePasswordMaskedAndASplitReply)
{
    // The answer to USER comes in two pieces, "+O" and, after a pause, "K" with CR LF. The client
    // has to wait for the line end and take them as one "+OK".
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S +OK ready\nR\nB +O\nP 30\nB K\\r\\n\nR\nS +OK in\nR\nS +OK bye\nR\n"));
    CPOP3 pop;
    Setup(pop, peer.Port());
    // Login gives 2 when logged in, 1 when the server answers the password with -ERR, and 0 for
    // the other failures tested here.
    EXPECT_EQ(pop.Login(), 2);
    EXPECT_TRUE(pop.IsLoggedIn());
    EXPECT_EQ(pop.Login(), 2);  // already logged in: nothing sent
    EXPECT_TRUE(pop.Quit());
    EXPECT_FALSE(pop.IsLoggedIn());
    EXPECT_EQ(Transcript(dir, peer), "--- connection\nUSER taro\r\nPASS secret pw\r\nQUIT\r\n<EOF>\n");
    // The server gets the real password, the trace a mask. Eight stars stand for a password of
    // nine characters, so the mask doesn't give its length away.
    EXPECT_EQ(trace.Joined(brl::kCommSend), "USER taro\r\nPASS ********\r\nQUIT\r\n");
    EXPECT_EQ(trace.Joined(brl::kCommReceive), "+OK ready\r\n+OK\r\n+OK in\r\n+OK bye\r\n");
    EXPECT_EQ(trace.entries.front().type, brl::kCommConnect);
    EXPECT_EQ(trace.entries.back().type, brl::kCommDisconnect);
}

// Every answer of the server, and the encryption chosen: the account and the password of POP
// before SMTP cross a plain connection only when the user chose that; otherwise STLS comes
// first, and a server that refuses it never hears the account.
TEST_F(Pop3Test, ResultCodesAndTexts)
{
    struct Case {
        const char* what;
        std::string script;
        int result;
        std::string error;
        std::string heard;
        int security = brl::kSecurityNone;
        bool connectFailure = false;   // the text names the server, it is no refused login
    };
    SetTlsCaFile(GetTestCertificate().cert);
    const std::string refusingStls = "S +OK hi\nR\nS -ERR no tls here\nR\nS +OK bye\n";
    // "wrong" and "maybe" share one error text but not the result: only a clear -ERR to PASS gives
    // 1, while an answer that is neither +OK nor -ERR gives 0. After a successful login the last
    // error still has a text, that of an undefined error.
    const Case cases[] = {
        {"greeting refused", "S -ERR busy\nR\n", 0, "サーバーに接続できませんでした"_sj, ""},
        {"user refused", "S +OK\nR\nS -ERR who\nR\n", 0, "ユーザー名が不正です"_sj, "USER taro\r\n"},
        {"password refused", "S +OK\nR\nS +OK\nR\nS -ERR wrong\nR\n", 1, "ユーザー名とパスワードの組み合わせが不正です"_sj,
         "USER taro\r\nPASS secret pw\r\n"},
        {"not +OK", "S +OK\nR\nS +OK\nR\nS maybe\nR\n", 0, "ユーザー名とパスワードの組み合わせが不正です"_sj,
         "USER taro\r\nPASS secret pw\r\n"},
        {"dropped", "S +OK\nR\nC\n", 0, "ソケットエラー"_sj, "USER taro\r\n"},
        {"saved before the choice existed, STLS refused", refusingStls, 0,
         brl::NotEncryptedText("localhost", "STLS", false, brl::PopSecuritySetting()), "STLS\r\nQUIT\r\n", brl::kSecurityAuto, true},
        {"STARTTLS chosen, STLS refused", refusingStls, 0, brl::NotEncryptedText("localhost", "STLS", true, brl::PopSecuritySetting()),
         "STLS\r\nQUIT\r\n", brl::kSecurityStartTls, true},
        {"STLS taken", "S +OK hi\nR\nS +OK go\nT\nR\nS +OK\nR\nS +OK in\nR\nS +OK bye\nR\n", 2, "未定義のエラーです"_sj,
         "STLS\r\n<SNI localhost>\nUSER taro\r\nPASS secret pw\r\nQUIT\r\n", brl::kSecurityAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, c.script));
        CPOP3 pop;
        Setup(pop, p.Port());
        // Replaces the plain setting that Setup made; it has to come before Login.
        pop.SetSecurity(c.security);
        EXPECT_EQ(pop.Login(), c.result);
        EXPECT_EQ(pop.GetLastError(), c.error);
        EXPECT_EQ(pop.GetConnectFailure(), c.connectFailure);
        EXPECT_EQ(pop.IsLoggedIn(), c.result == 2);
        // Quit is called after failed logins too. The expected transcripts show that it sends
        // nothing once a refused login has closed the connection.
        pop.Quit();
        // A refused login closes the connection at once: the server hears the end right after
        // the refused step.
        std::string heard = Transcript(d, p);
        // Adding the mark where the server closed first lets one expected ending serve all cases.
        if (heard.find("<EOF>") == std::string::npos)  // the server closed first
            heard += "<EOF>\n";
        EXPECT_EQ(heard, "--- connection\n" + c.heard + "<EOF>\n");
    }
}

TEST_F(Pop3Test, ImplicitTlsBesideAnOpenSmtpConnection)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S +OK pop\nR\nS +OK\nR\nS +OK\nR\nS +OK bye\nR\n", true));
    ScratchDir smtpDir;
    PeerProcess smtpPeer;
    ASSERT_TRUE(StartScriptedServer(smtpPeer, smtpDir, "S 220 hi\nR\nS 250 ok\nR\nS 221 bye\nR\n"));
    SetTlsCaFile(GetTestCertificate().cert);

    CPOP3 pop;
    Setup(pop, peer.Port());
    pop.SetSecurity(brl::kSecurityAuto);
    // The scripted server doesn't listen on the usual port for POP3 over TLS, so its port is named
    // as that one. With it kSecurityAuto starts TLS at once, and the transcript has the SNI line
    // with no STLS before it.
    pop.SetImplicitTlsPort(peer.Port());
    ASSERT_EQ(pop.Login(), 2) << brl::test::ReadTranscript(dir);
    CSMTP smtp;
    smtp.SetServer("127.0.0.1", smtpPeer.Port(), "", "");
    smtp.SetHeloName("h");
    // The SMTP session opens while the POP3 one is still open, and each is then closed in turn.
    // Both transcripts have to be complete, so neither session may disturb the other's connection.
    ASSERT_TRUE(smtp.Connect(false));
    EXPECT_TRUE(pop.Quit());
    EXPECT_TRUE(smtp.Disconnect());
    EXPECT_EQ(Transcript(dir, peer), "--- connection\n<SNI localhost>\nUSER taro\r\nPASS secret pw\r\nQUIT\r\n<EOF>\n");
    EXPECT_EQ(Transcript(smtpDir, smtpPeer), "--- connection\nHELO h\r\nQUIT\r\n<EOF>\n");
}

TEST_F(Pop3Test, LoginAgainAfterQuitOpensANewConnection)
{
    // Four answers make one session: greeting, USER, PASS and QUIT. The "---" line parts the
    // scripts of the two connections.
    const std::string session = "S +OK\nR\nS +OK\nR\nS +OK\nR\nS +OK\nR\n";
    ASSERT_TRUE(StartScriptedServer(peer, dir, session + "---\n" + session));
    CPOP3 pop;
    Setup(pop, peer.Port());
    // Setup isn't repeated, so the server, account and security setting have to survive Quit.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pop.Login(), 2) << i;
        EXPECT_TRUE(pop.Quit()) << i;
    }
    const std::string one = "--- connection\nUSER taro\r\nPASS secret pw\r\nQUIT\r\n<EOF>\n";
    EXPECT_EQ(Transcript(dir, peer), one + one);
}

TEST_F(Pop3Test, LineBreaksInTheAccountNeverStartACommand)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S +OK\nR\nS +OK\nR\nS +OK\nR\nS +OK\nR\n"));
    CPOP3 pop;
    Setup(pop, peer.Port());
    // CR LF, a lone LF and a lone CR are each tried. The breaks are dropped and the rest joined,
    // so "taro", CR LF, "DELE 1" goes out as the single line "USER taroDELE 1".
    pop.SetAccount("taro\r\nDELE 1", "pw\nRSET\r");
    EXPECT_EQ(pop.Login(), 2);
    EXPECT_TRUE(pop.Quit());
    EXPECT_EQ(Transcript(dir, peer), "--- connection\nUSER taroDELE 1\r\nPASS pwRSET\r\nQUIT\r\n<EOF>\n");
    // What followed the line break belongs to the password and must be masked with it.
    EXPECT_EQ(trace.Joined(brl::kCommSend).find("RSET"), std::string::npos);
}

TEST_F(Pop3Test, DeadOrMissingServerFailsWithinTheTimeOut)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "H 30\n"));
    CPOP3 pop;
    Setup(pop, peer.Port());
    pop.SetTimeout(1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pop.Login(), 0);
    // The server would stay silent for 30 s: ending well before is the time-out's doing.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    // The text names the step that failed with host and port, then the cause on a second line.
    EXPECT_EQ(pop.GetLastError(), brl::Format("%s Host:localhost Port:%d\n%s", "サーバーの最初の応答がありません"_sj,
                                              peer.Port(), "サーバーが時間内に応答しません"_sj));

    // Once the peer is stopped nothing listens on its port, so this login fails at connecting, not
    // by waiting for a greeting, and its text has no second line.
    int port = peer.Port();
    peer.Stop();
    CPOP3 refused;
    Setup(refused, port);
    EXPECT_EQ(refused.Login(), 0);
    EXPECT_EQ(refused.GetLastError(), brl::Format("%s Host:localhost Port:%d", "サーバーへの接続ができません"_sj, port));
    EXPECT_TRUE(refused.GetConnectFailure());
}

} // namespace
