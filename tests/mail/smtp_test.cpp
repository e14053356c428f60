// The SMTP client against aiosmtpd (plain, STARTTLS, implicit TLS, AUTH LOGIN and PLAIN) and
// against a scripted peer for what a real server will not do (CRAM-MD5 from RFC 2195, split
// replies, refusals, a dropped connection, a stall).
#include "mail/smtp.h"

#include "mail/client_session.h"
#include "mail/mail_message.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace brl::test;
using Clock = std::chrono::steady_clock;

// EnvelopeFrom goes into MAIL FROM and FromText into the From header line, so the two can differ.
// The tests address the mail through `to`, which may hold a display name.
CMailMessage MakeMessage(const std::string& to, const std::string& body = "Hello\r\n")
{
    CMailMessage m;
    m.EnvelopeFrom = "sender@example.jp";
    m.FromText = "Sender <sender@example.jp>";
    m.ToList = to;
    m.Subject = "Test";
    m.BodyText = body;
    m.UseMime = 1;
    return m;
}

class SmtpTest : public ::testing::Test {
protected:
    // The CA file is set for the whole process and not for one client, so it is cleared here;
    // otherwise a later test would still accept this test's certificate.
    void TearDown() override { SetTlsCaFile(""); }

    // Besides starting the server, this sets its certificate as the client's CA file. Arguments in
    // `extra` come after the common ones. Call it before Setup, which reads the port of the
    // started peer.
    bool StartAiosmtpd(const std::string& mode, std::vector<std::string> extra = {})
    {
        const auto& cert = GetTestCertificate();
        std::vector<std::string> args{"--mode", mode, "--cert", cert.cert, "--key", cert.key, "--out", dir.Path(),
                                      "--user", "taro", "--password", "p@ss word"};
        args.insert(args.end(), extra.begin(), extra.end());
        SetTlsCaFile(cert.cert);
        return peer.Start("aiosmtpd_server.py", args);
    }

    // The trace and the sink belong to the fixture and so outlive the clients made inside a test.
    // The time-out is in seconds, and it keeps a test from hanging if the peer stays silent.
    void Setup(CSMTP& smtp, const std::string& password = "p@ss word")
    {
        smtp.SetServer("localhost", peer.Port(), "taro", password);
        smtp.SetTrace(&trace);
        smtp.SetResultSink(&sink);
        smtp.SetTimeout(5);
        smtp.SetHeloName("client.test");
    }

    // The server numbers the mails from 1 and writes two files for each: the envelope as .json and
    // the text as .eml.
    std::string Stored(int n, const char* ext) const
    {
        return ReadFileBytes(dir.File(std::to_string(n) + ext));
    }

    ScratchDir dir;
    PeerProcess peer;
    RecordingTrace trace;
    RecordingSink sink;
};

// ---- Against aiosmtpd ----

TEST_F(SmtpTest, ManyMailsInOneHeloSessionWithStuffedDotsAndLineEnds)
{
    ASSERT_TRUE(StartAiosmtpd("starttls"));
    CSMTP smtp;
    Setup(smtp);
    ASSERT_TRUE(smtp.Connect(false)) << smtp.GetLastError();
    EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kPlain);  // HELO: STARTTLS is not tried

    // The body mixes lines that begin with dots, a bare LF, a bare CR and an end without a line
    // break, so one mail covers both the dot stuffing and the repair of line ends.
    const std::string body = ".\r\n.a\r\n..b\nbare LF\rbare CR\r\nend";
    for (int i = 0; i < 50; ++i) {
        CMailMessage m = MakeMessage("to" + std::to_string(i) + "@example.jp", body);
        m.CcList = "Cc Person <cc@example.jp>";
        m.BccList = "bcc@example.jp";
        ASSERT_TRUE(smtp.SendMailMessage(m)) << i << ": " << smtp.GetLastError();
        EXPECT_TRUE(smtp.GetLastSendResult().dataAccepted);
    }
    EXPECT_TRUE(smtp.Disconnect());
    EXPECT_FALSE(smtp.IsConnected());

    // The recipients go out as Cc first, then Bcc, then To. The counter ends at 49, so the
    // fiftieth mail went to to49.
    EXPECT_EQ(Stored(50, ".json"),
              R"({"mail_from": "sender@example.jp", "rcpt_tos": ["cc@example.jp", "bcc@example.jp", "to49@example.jp"], )"
              R"("login": null, "tls": false})");
    const std::string eml = Stored(1, ".eml");
    const size_t bodyStart = eml.find("\r\n\r\n");
    ASSERT_NE(bodyStart, std::string::npos);
    // The server has taken the added dots off again, so ".a" and "..b" stand as written, and each
    // bare LF or CR has become CRLF. "end" gets a CRLF, and the sequence that ends the mail brings
    // a CRLF of its own, which leaves the empty line.
    EXPECT_EQ(eml.substr(bodyStart + 4), ".\r\n.a\r\n..b\r\nbare LF\r\nbare CR\r\nend\r\n\r\n");
    EXPECT_EQ(eml.find("bcc@"), std::string::npos);
    EXPECT_EQ(trace.Joined(brl::kCommSend).find("STARTTLS"), std::string::npos);
    EXPECT_EQ(trace.Joined(brl::kCommSend).find("HELO client.test\r\n"), 0u);
}

TEST_F(SmtpTest, StartTlsOnceThenEhloAgainAndLogin)
{
    // Each pass has its own server that offers a single login method, so the client must take the
    // one on offer and cannot fall back on the other.
    for (const char* mech : {"LOGIN", "PLAIN"}) {
        SCOPED_TRACE(mech);
        ScratchDir d;
        PeerProcess p;
        const auto& cert = GetTestCertificate();
        SetTlsCaFile(cert.cert);
        ASSERT_TRUE(p.Start("aiosmtpd_server.py", {"--mode", "starttls", "--cert", cert.cert, "--key", cert.key,
                                                   "--out", d.Path(), "--user", "taro", "--password", "p@ss word",
                                                   "--auth-only", mech}));
        RecordingTrace t;
        CSMTP smtp;
        smtp.SetServer("localhost", p.Port(), "taro", "p@ss word");
        smtp.SetTrace(&t);
        smtp.SetTimeout(5);
        ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
        EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kStartTls);
        CMailMessage m = MakeMessage("to@example.jp");
        ASSERT_TRUE(smtp.SendMailMessage(m));
        EXPECT_TRUE(smtp.Disconnect());
        EXPECT_EQ(ReadFileBytes(d.File("1.json")),
                  R"({"mail_from": "sender@example.jp", "rcpt_tos": ["to@example.jp"], "login": "taro", "tls": true})");

        const std::string sent = t.Joined(brl::kCommSend);
        // First and last position are the same when the word occurs once, and differ when it
        // occurs more than once. The second EHLO is needed because what the server listed before
        // the handshake no longer counts.
        EXPECT_EQ(sent.find("STARTTLS"), sent.rfind("STARTTLS"));
        EXPECT_NE(sent.find("EHLO"), sent.rfind("EHLO"));
        // The password never reaches the trace, neither plain nor in Base64.
        EXPECT_EQ(sent.find("p@ss"), std::string::npos);
        EXPECT_EQ(sent.find("cEBzcyB3b3Jk"), std::string::npos);
        // This is the Base64 of a zero byte, "taro", a zero byte and the password, the form that
        // AUTH PLAIN sends. Those first six bytes fill two groups of three, so the password's own
        // Base64 would appear in it unshifted.
        EXPECT_EQ(sent.find("AHRhcm8AcEBzcyB3b3Jk"), std::string::npos);
        EXPECT_NE(sent.find("********\r\n"), std::string::npos);
    }
}

TEST_F(SmtpTest, ImplicitTlsFromTheFirstByte)
{
    ASSERT_TRUE(StartAiosmtpd("implicit"));
    CSMTP smtp;
    Setup(smtp);
    // Declaring the peer's port as the implicit TLS port makes the client start the handshake
    // before it reads a greeting, without a security setting being chosen.
    smtp.SetImplicitTlsPort(peer.Port());
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kImplicitTls);
    CMailMessage m = MakeMessage("to@example.jp");
    ASSERT_TRUE(smtp.SendMailMessage(m));
    EXPECT_TRUE(smtp.Disconnect());
    EXPECT_NE(Stored(1, ".json").find(R"("tls": true)"), std::string::npos);
    EXPECT_EQ(trace.Joined(brl::kCommSend).find("STARTTLS"), std::string::npos);
}

TEST_F(SmtpTest, LoginAndTrustFailures)
{
    ASSERT_TRUE(StartAiosmtpd("starttls"));
    {
        CSMTP smtp;
        Setup(smtp, "wrong");
        EXPECT_FALSE(smtp.Connect(true));
        EXPECT_EQ(smtp.GetLastError(), "SMTP認証に失敗しました"_sj);
        EXPECT_FALSE(smtp.IsConnected());
    }
    {
        SetTlsCaFile("");  // the system store does not know the test certificate
        CSMTP smtp;
        Setup(smtp);
        EXPECT_FALSE(smtp.Connect(true));
        EXPECT_EQ(smtp.GetConnectFailure(), CSMTP::ConnectFailure::Connection);
        EXPECT_EQ(smtp.GetLastError(), brl::Format("サーバー(localhost Port:%d)の証明書を確認できません\n%s"_sj,
                                                   peer.Port(), "信頼できる発行元の証明書ではありません"_sj));
        EXPECT_NE(trace.Joined(brl::kCommConnect).find("certificate"), std::string::npos);
    }
}

TEST_F(SmtpTest, APasswordNeverCrossesAPlainConnectionUnlessTheUserChoseNone)
{
    // A real server that offers AUTH without STARTTLS.
    ASSERT_TRUE(StartAiosmtpd("plain", {"--auth-plain-text"}));
    {
        CSMTP smtp;
        Setup(smtp);
        EXPECT_FALSE(smtp.Connect(true));
        EXPECT_EQ(smtp.GetConnectFailure(), CSMTP::ConnectFailure::Encryption);
        EXPECT_EQ(smtp.GetLastError(), brl::NotEncryptedText("localhost", "STARTTLS", false, brl::SmtpSecuritySetting()));
        // Comparing the whole of what was sent shows that the session ended after EHLO, with no
        // AUTH command.
        EXPECT_EQ(trace.Joined(brl::kCommSend), "EHLO client.test\r\nQUIT\r\n");
    }
    CSMTP smtp;
    Setup(smtp);
    smtp.SetSecurity(brl::kSecurityNone);
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    CMailMessage m = MakeMessage("to@example.jp");
    ASSERT_TRUE(smtp.SendMailMessage(m));
    EXPECT_TRUE(smtp.Disconnect());
    EXPECT_NE(Stored(1, ".json").find(R"("login": "taro", "tls": false)"), std::string::npos);
}

TEST_F(SmtpTest, SslTlsChosenOnAnyPort)
{
    ASSERT_TRUE(StartAiosmtpd("implicit"));
    CSMTP smtp;
    Setup(smtp);
    smtp.SetSecurity(brl::kSecurityTls);  // the port is not 465
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kImplicitTls);
    EXPECT_TRUE(smtp.Disconnect());
}

TEST_F(SmtpTest, CertificateFailuresNameTheHostAndTheReason)
{
    const std::string expiredCert = dir.File("expired.crt"), expiredKey = dir.File("expired.key");
    ASSERT_EQ(RunProgram({kSystemPython, TestToolsDir() + "/expired_cert.py", expiredCert, expiredKey}), 0);
    struct Case {
        const char* what;
        std::string cert, key, caFile;
        std::string reason;
    };
    const auto& other = GetTestCertificate("other.example");
    const auto& local = GetTestCertificate();
    // Each row leaves a single fault. The certificate for the other name and the expired one are
    // also given as CA file, so their issuer is accepted and only the name or the date can fail;
    // the first row has the right name and date but no CA file.
    const Case cases[] = {
        {"untrusted", local.cert, local.key, "", "信頼できる発行元の証明書ではありません"_sj},
        {"other host name", other.cert, other.key, other.cert, "証明書は別のホスト名のものです"_sj},
        {"expired", expiredCert, expiredKey, expiredCert, "証明書の有効期限が切れています"_sj},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        WriteFileBytes(d.File("script.txt"), "S 220 hi\n");
        ASSERT_TRUE(p.Start("scripted_server.py", {"--script", d.File("script.txt"), "--transcript",
                                                   d.File("transcript.txt"), "--cert", c.cert, "--key", c.key, "--tls"}));
        SetTlsCaFile(c.caFile);
        CSMTP smtp;
        smtp.SetServer("localhost", p.Port(), "taro", "pw");
        smtp.SetTimeout(5);
        smtp.SetSecurity(brl::kSecurityTls);
        EXPECT_FALSE(smtp.Connect(true));
        EXPECT_EQ(smtp.GetConnectFailure(), CSMTP::ConnectFailure::Connection);
        EXPECT_EQ(smtp.GetLastError(),
                  brl::Format("サーバー(localhost Port:%d)の証明書を確認できません\n%s"_sj, p.Port(), c.reason.c_str()));
    }
}

// ---- Against the scripted peer ----

class SmtpScriptTest : public SmtpTest {
protected:
    // In these scripts S sends a line and B the bytes as written, R waits for a line and D for the
    // text of a mail. P pauses for milliseconds, H holds the connection silent for seconds, T
    // starts TLS, A ends it with a close alert, C closes and X resets the connection.
    bool Start(const std::string& script) { return StartScriptedServer(peer, dir, script); }
    // The server must have ended before its transcript is complete, so call this after the client
    // has quit or been disconnected; the wait is limited to 2000 ms.
    std::string Transcript()
    {
        peer.WaitExit(2000);
        return ReadTranscript(dir);
    }
};

TEST_F(SmtpScriptTest, CramMd5AnswersTheRfc2195ChallengeOverSplitReplies)
{
    // The greeting arrives as "220 hel" and "lo", and the last line of the EHLO reply is split
    // inside its code, as "25" and "0 8BITMIME". The client must therefore collect whole lines
    // before it looks at a code, and go on reading while a code is followed by a hyphen.
    ASSERT_TRUE(Start("B 220 hel\nP 30\nB lo\\r\\n\n"
                      "R\n"
                      "B 250-test.local\\r\\n250-SIZE 1000\\r\\n\nP 30\nB 250-AUTH LOGIN CRAM-MD5\\r\\n25\nP 30\n"
                      "B 0 8BITMIME\\r\\n\n"
                      "R\nS 334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5jb20+\n"
                      "R\nS 235 ok\n"
                      "R\nS 221 bye\nR\n"));
    CSMTP smtp;
    Setup(smtp, "tanstaaftanstaaf");
    // This replaces the server and user that Setup has just set, since the expected answer
    // contains the user name "tim" in front of the digest.
    smtp.SetServer("127.0.0.1", peer.Port(), "tim", "tanstaaftanstaaf");
    // The script offers no STARTTLS, so without this setting the client would leave before AUTH.
    smtp.SetSecurity(brl::kSecurityNone);
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    EXPECT_TRUE(smtp.Disconnect());
    // The digest is HMAC-MD5 of the challenge under the secret, as Python's hmac and
    // "openssl dgst -md5 -hmac" compute it.
    EXPECT_EQ(Transcript(), "--- connection\nEHLO client.test\r\nAUTH CRAM-MD5\r\n"
                            "dGltIGRhODU2OGVkMmRiNGRiZmFlZWMxY2M1MmJkMjY5Y2Nm\r\nQUIT\r\n<EOF>\n");
}

TEST_F(SmtpScriptTest, AuthenticationFallbacks)
{
    struct Case {
        const char* what;
        std::string script;
        bool ok;
        std::string error;
        std::string heard;
    };
    // "taro " and HMAC-MD5 of "<1>" under "p@ss word", in Base64 (Python's hmac gives the same).
    const std::string kCramAnswer = "dGFybyBkODA5ZWE1YTVlMDQ5NGUzZjhkN2Q4MjMzYWVlOGVlNA==";
    const std::string head = "S 220 hi\nR\nS 250-x\\r\\n250 AUTH=CRAM-MD5 LOGIN PLAIN\n";
    // The client tries CRAM-MD5 first and goes on to LOGIN when that is refused. In the first row
    // "taro" and the password follow as separate Base64 lines. The last row has a host name that
    // begins with "login", which must not be taken for an offered method.
    const Case cases[] = {
        {"CRAM-MD5 refused, LOGIN taken", head + "R\nS 334 PDE+\nR\nS 535 no\nR\nS 334 VXNlcm5hbWU6\nR\n"
                                                 "S 334 UGFzc3dvcmQ6\nR\nS 235 ok\nR\nS 221 bye\n",
         true, "", "AUTH CRAM-MD5\r\n" + kCramAnswer + "\r\nAUTH LOGIN\r\ndGFybw==\r\ncEBzcyB3b3Jk\r\nQUIT\r\n"},
        {"AUTH LOGIN refused: PLAIN is not tried", head + "R\nS 334 PDE+\nR\nS 535 no\nR\nS 504 no login\nR\n"
                                                          "S 221 bye\n",
         false, "SMTP認証に失敗しました"_sj, "AUTH CRAM-MD5\r\n" + kCramAnswer + "\r\nAUTH LOGIN\r\nQUIT\r\n"},
        {"no AUTH line", "S 220 hi\nR\nS 250-login.example.jp\\r\\n250 SIZE 100\nR\nS 221 bye\n", false,
         "SMTP認証ができません"_sj, "QUIT\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, c.script));
        CSMTP smtp;
        smtp.SetServer("127.0.0.1", p.Port(), "taro", "p@ss word");
        smtp.SetTimeout(5);
        smtp.SetHeloName("h");
        smtp.SetSecurity(brl::kSecurityNone);
        EXPECT_EQ(smtp.Connect(true), c.ok);
        if (!c.ok) {
            EXPECT_EQ(smtp.GetLastError(), c.error);
        }
        smtp.Disconnect();
        p.WaitExit(2000);
        std::string heard = ReadTranscript(d);
        // The text kept starts behind the EHLO line, which is 8 bytes long with its line end, and
        // the next line drops the end mark, so a row lists only the commands after EHLO.
        heard = heard.substr(heard.find("EHLO h\r\n") + 8);
        EXPECT_EQ(heard.substr(0, heard.rfind("<EOF>")), c.heard);
    }
}

TEST_F(SmtpScriptTest, NothingReadBeforeTheTlsHandshakeCounts)
{
    // A reply smuggled in behind "220" must not pass for the EHLO reply over TLS.
    ASSERT_TRUE(Start("S 220 hi\nR\nS 250-x\\r\\n250 STARTTLS\nR\nB 220 go\\r\\n250 AUTH LOGIN\\r\\n\nT\n"
                      "R\nS 250 AUTH PLAIN\nR\nS 235 ok\nR\nS 221 bye\nR\n"));
    SetTlsCaFile(GetTestCertificate().cert);
    CSMTP smtp;
    Setup(smtp);
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    EXPECT_EQ(smtp.GetTlsMode(), CTlsSession::kStartTls);
    EXPECT_TRUE(smtp.Disconnect());
    // The reply sent ahead of the handshake offered LOGIN and the one inside TLS offers PLAIN.
    // AUTH PLAIN in the transcript therefore shows that the early bytes were dropped; had they
    // been kept, the client would have answered with AUTH LOGIN.
    EXPECT_EQ(Transcript(), "--- connection\nEHLO client.test\r\nSTARTTLS\r\n<SNI localhost>\nEHLO client.test\r\n"
                            "AUTH PLAIN AHRhcm8AcEBzcyB3b3Jk\r\nQUIT\r\n<EOF>\n");
}

// STARTTLS that the user chose, or that the password needs, is never skipped: a server that
// hides or refuses it hears QUIT and no AUTH.
TEST_F(SmtpScriptTest, StartTlsMissingOrRefusedEndsTheSessionBeforeAuth)
{
    struct Case {
        const char* what;
        int security;
        bool authenticate;
        std::string replies;  // after the greeting and EHLO
        std::string heard;
        bool chosen;
    };
    const std::string hidden = "S 250-x\\r\\n250 AUTH LOGIN PLAIN\nR\nS 221 bye\nR\n";
    // After the 454 the client must not go on in plain text, so the next line the script reads is
    // QUIT.
    const std::string refused = "S 250-x\\r\\n250-STARTTLS\\r\\n250 AUTH LOGIN\nR\nS 454 not now\nR\nS 221 bye\nR\n";
    // In the third row no login is asked for, but STARTTLS is chosen. The client then says EHLO
    // instead of HELO, because only the reply to EHLO lists STARTTLS, and still ends the session
    // when it is not offered.
    const Case cases[] = {
        {"saved before the choice, hidden", brl::kSecurityAuto, true, hidden, "QUIT\r\n", false},
        {"saved before the choice, refused", brl::kSecurityAuto, true, refused, "STARTTLS\r\nQUIT\r\n", false},
        {"chosen, hidden, no login", brl::kSecurityStartTls, false, hidden, "QUIT\r\n", true},
        {"chosen, refused", brl::kSecurityStartTls, true, refused, "STARTTLS\r\nQUIT\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, "S 220 hi\nR\n" + c.replies));
        CSMTP smtp;
        smtp.SetServer("127.0.0.1", p.Port(), "taro", "p@ss word");
        smtp.SetTimeout(5);
        smtp.SetHeloName("h");
        smtp.SetSecurity(c.security);
        EXPECT_FALSE(smtp.Connect(c.authenticate));
        EXPECT_EQ(smtp.GetConnectFailure(), CSMTP::ConnectFailure::Encryption);
        EXPECT_EQ(smtp.GetLastError(), brl::NotEncryptedText("127.0.0.1", "STARTTLS", c.chosen, brl::SmtpSecuritySetting()));
        EXPECT_FALSE(smtp.IsConnected());
        p.WaitExit(2000);
        EXPECT_EQ(ReadTranscript(d), "--- connection\nEHLO h\r\n" + c.heard + "<EOF>\n");
    }
}

TEST_F(SmtpScriptTest, NoneChosenSkipsStartTlsAndLogsInPlain)
{
    ASSERT_TRUE(Start("S 220 hi\nR\nS 250-x\\r\\n250-STARTTLS\\r\\n250 AUTH PLAIN\nR\nS 235 ok\nR\nS 221 bye\nR\n"));
    CSMTP smtp;
    Setup(smtp);
    smtp.SetServer("127.0.0.1", peer.Port(), "taro", "p@ss word");
    smtp.SetSecurity(brl::kSecurityNone);
    ASSERT_TRUE(smtp.Connect(true)) << brl::Cp932ToUtf8(smtp.GetLastError());
    EXPECT_TRUE(smtp.Disconnect());
    EXPECT_EQ(Transcript(), "--- connection\nEHLO client.test\r\nAUTH PLAIN AHRhcm8AcEBzcyB3b3Jk\r\nQUIT\r\n<EOF>\n");
}

TEST_F(SmtpScriptTest, GreetingMustBe220)
{
    // The greeting has two lines. The hyphen after the first code says that another follows, so
    // both end up in the error text, behind the code and the message. The client closes without
    // QUIT, and the transcript holds only the end mark.
    ASSERT_TRUE(Start("S 554-not\nS 554 today\nR\n"));
    CSMTP smtp;
    Setup(smtp);
    smtp.SetServer("127.0.0.1", peer.Port(), "", "");
    EXPECT_FALSE(smtp.Connect(false));
    EXPECT_EQ(smtp.GetLastError(), "554:SMTPｻｰﾊﾞｰが有効でありません \n554-not\r\n554 today\r\n"_sj);
    EXPECT_EQ(Transcript(), "--- connection\n<EOF>\n");
}

TEST_F(SmtpScriptTest, RefusedRecipientReportsEveryAddressThenResetKeepsTheSession)
{
    // Each R and S pair answers one command: HELO, MAIL FROM, three RCPT TO of which the last is
    // refused, RSET, and then the second mail with a single recipient.
    ASSERT_TRUE(Start("S 220 hi\nR\nS 250 ok\n"
                      "R\nS 250 ok\nR\nS 250 ok\nR\nS 250 ok\nR\nS 550 5.1.1 no such user\n"
                      "R\nS 250 reset\n"
                      "R\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\nS 250 queued\n"
                      "R\nS 221 bye\nR\n"));
    CSMTP smtp;
    Setup(smtp);
    smtp.SetServer("127.0.0.1", peer.Port(), "", "");
    ASSERT_TRUE(smtp.Connect(false));

    // The comma inside the quotes belongs to the name and must not split the address. The
    // separators left at the end of the Cc and Bcc lists must not yield an empty recipient, so
    // three addresses are sent.
    CMailMessage m = MakeMessage("\"Ito, Hanako\" <c@example.jp>");
    m.CcList = "A <a@example.jp>, ";
    m.BccList = "b@example.jp;";
    // With this set, the sink gets a row for each address, taken or refused. The context number
    // comes back in the rows, so a caller can match them to the mail.
    m.NotifyPerAddress = 1;
    m.NotifyContext = 7;
    EXPECT_FALSE(smtp.SendMailMessage(m));
    const auto& r = smtp.GetLastSendResult();
    // One refused recipient fails the whole mail: the client has stopped before DATA, and the two
    // accepted addresses get nothing.
    EXPECT_EQ(r.stage, CSmtpSendResult::kRecipient);
    EXPECT_EQ(r.replyCode, 550);
    EXPECT_EQ(r.acceptedRecipients, (std::vector<std::string>{"a@example.jp", "b@example.jp"}));
    EXPECT_EQ(r.refusedRecipients, (std::vector<std::string>{"c@example.jp"}));
    ASSERT_EQ(sink.rows.size(), 3u);
    // Status 1 stands for an address that was taken and 0 for a refused one. The rows follow the
    // order of sending: Cc, Bcc, To.
    EXPECT_EQ(sink.rows[0].status, 1);
    EXPECT_EQ(sink.rows[0].address, "a@example.jp");
    EXPECT_EQ(sink.rows[1].status, 1);
    EXPECT_EQ(sink.rows[2].status, 0);
    EXPECT_EQ(sink.rows[2].address, "c@example.jp");
    EXPECT_EQ(sink.rows[2].error, "550:SMTPｻｰﾊﾞｰｴﾗｰ \n550 5.1.1 no such user\r\n"_sj);
    EXPECT_EQ(sink.rows[2].context, 7);
    EXPECT_TRUE(smtp.IsConnected());

    // The server still holds the sender and the two accepted recipients. RSET makes it forget
    // them, so the second mail can begin with its own MAIL FROM on the same connection.
    EXPECT_TRUE(smtp.Reset());
    CMailMessage second = MakeMessage("d@example.jp", "line");
    second.FromText = "x\r\nBcc: evil@example.jp";  // a line break in a value never starts a header line
    EXPECT_TRUE(smtp.SendMailMessage(second));
    EXPECT_TRUE(smtp.GetLastSendResult().dataAccepted);
    EXPECT_TRUE(smtp.Disconnect());

    const std::string t = Transcript();
    EXPECT_EQ(t.substr(0, t.find("RSET")), "--- connection\nHELO client.test\r\nMAIL FROM: <sender@example.jp>\r\n"
                                           "RCPT TO: <a@example.jp>\r\nRCPT TO: <b@example.jp>\r\n"
                                           "RCPT TO: <c@example.jp>\r\n");
    // The CR and LF inside the value are dropped, so "x" and "Bcc:" run together in one From line.
    EXPECT_NE(t.find("From: xBcc: evil@example.jp\r\n"), std::string::npos);
    EXPECT_NE(t.find("\r\nline\r\n\r\n.\r\nQUIT\r\n"), std::string::npos);
}

TEST_F(SmtpScriptTest, RefusalsAtEachStepReachTheSink)
{
    struct Case {
        const char* what;
        std::string replies;
        CSmtpSendResult::Stage stage;
        ResultRow row;
    };
    // The name of a row tells the step that failed. The address is the sender for MAIL FROM, the
    // word DATA for DATA and empty at the end of the data, and the last number is the context set
    // on the mail.
    const Case cases[] = {
        {"MAIL FROM", "R\nS 452 busy\n", CSmtpSendResult::kMailFrom,
         {0, "MAIL FROM:", "sender@example.jp", "452:SMTPｻｰﾊﾞｰｴﾗｰ \n452 busy\r\n"_sj, 3}},
        {"DATA", "R\nS 250 ok\nR\nS 250 ok\nR\nS 451 later\n", CSmtpSendResult::kData,
         {0, "DATA\r\n", "DATA", "451:SMTPｻｰﾊﾞｰがﾃﾞｰﾀ受信の準備ができていません \n451 later\r\n"_sj, 3}},
        {"end of data", "R\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\nS 554 spam\n", CSmtpSendResult::kEndOfData,
         {0, "End Of Data(crlf.crlf)", "", "554:SMTPｻｰﾊﾞｰｴﾗｰ \n554 spam\r\n"_sj, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        // The script ends by answering one more command, because a refusal leaves the session open
        // and Disconnect still sends QUIT.
        ASSERT_TRUE(StartScriptedServer(p, d, "S 220 hi\nR\nS 250 ok\n" + c.replies + "R\nS 221 bye\n"));
        RecordingSink s;
        CSMTP smtp;
        smtp.SetServer("127.0.0.1", p.Port(), "", "");
        smtp.SetResultSink(&s);
        smtp.SetTimeout(5);
        ASSERT_TRUE(smtp.Connect(false));
        CMailMessage m = MakeMessage("to@example.jp");
        m.NotifyContext = 3;  // NotifyPerAddress off: only the failure is reported
        EXPECT_FALSE(smtp.SendMailMessage(m));
        EXPECT_EQ(smtp.GetLastSendResult().stage, c.stage);
        EXPECT_FALSE(smtp.GetLastSendResult().dataAccepted);
        ASSERT_EQ(s.rows.size(), 1u);
        EXPECT_EQ(s.rows[0].status, c.row.status);
        EXPECT_EQ(s.rows[0].name, c.row.name);
        EXPECT_EQ(s.rows[0].address, c.row.address);
        EXPECT_EQ(s.rows[0].error, c.row.error);
        EXPECT_EQ(s.rows[0].context, c.row.context);
        EXPECT_EQ(smtp.GetLastError(), c.row.error);
        EXPECT_TRUE(smtp.Disconnect());
    }
}

TEST_F(SmtpScriptTest, ADroppedConnectionFailsTheMailAndClosesTheSession)
{
    ASSERT_TRUE(Start("S 220 hi\nR\nS 250 ok\nR\nC\n"));
    CSMTP smtp;
    Setup(smtp);
    smtp.SetServer("127.0.0.1", peer.Port(), "", "");
    ASSERT_TRUE(smtp.Connect(false));
    CMailMessage m = MakeMessage("to@example.jp");
    EXPECT_FALSE(smtp.SendMailMessage(m));
    EXPECT_EQ(smtp.GetLastError(), "ソケットエラー"_sj);
    EXPECT_FALSE(smtp.IsConnected());
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(sink.rows[0].name, "MAIL FROM:");
    EXPECT_FALSE(smtp.SendMailMessage(m));  // no session left: fails at once
    EXPECT_TRUE(smtp.Disconnect());         // nothing to quit
}

// One time-out bounds a whole reply, whether the server falls silent or trickles its lines.
TEST_F(SmtpScriptTest, AStalledOrTricklingServerEndsAtTheTimeOutOrAStopRequest)
{
    // The trickles and the silence outlast the time-out many times over, so a busy machine
    // cannot blur a time-out into the server's own end.
    std::string trickle220, trickle250;
    // 100 lines at 300 ms make about 30 s, against a time-out of 1 s. Each line comes well within
    // that second, so a limit that started again with every line would not end the wait. The
    // hyphen after the code keeps the reply open.
    for (int i = 0; i < 100; ++i) {
        trickle220 += "S 220-still here\nP 300\n";
        trickle250 += "S 250-still here\nP 300\n";
    }
    const std::string toData = "S 220 hi\nR\nS 250 ok\nR\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\n";
    struct Case {
        const char* what;
        std::string script;
        bool toTheMail;          // the connect succeeds; the reply to the mail's dot is awaited
        std::string error;       // part of the text of a failed connect
        bool authenticate = false;   // EHLO rather than HELO
    };
    const Case cases[] = {
        // What was awaited is named with the server, not as a socket error.
        {"silent after the greeting", "S 220 hi\nR\nH 30\n", false, "HELOの応答がありません Host:127.0.0.1 Port:%d\nサーバーが時間内に応答しません"_sj},
        {"trickling reply to HELO", "S 220 hi\nR\n" + trickle250, false,
         "HELOの応答がありません Host:127.0.0.1 Port:%d\nサーバーが時間内に応答しません"_sj},
        {"trickling reply to EHLO", "S 220 hi\nR\n" + trickle250, false,
         "EHLOの応答がありません Host:127.0.0.1 Port:%d\nサーバーが時間内に応答しません"_sj, true},
        {"trickling greeting", trickle220, false, "サーバーが時間内に応答しません"_sj},
        {"trickling reply to the dot", toData + trickle250, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, c.script));
        RecordingTrace t;
        CSMTP smtp;
        smtp.SetServer("127.0.0.1", p.Port(), "", "");
        smtp.SetTrace(&t);
        smtp.SetTimeout(1);
        auto t0 = Clock::now();
        if (c.toTheMail) {
            ASSERT_TRUE(smtp.Connect(false));
            CMailMessage m = MakeMessage("to@example.jp");
            t0 = Clock::now();
            EXPECT_FALSE(smtp.SendMailMessage(m));
            EXPECT_EQ(smtp.GetLastSendResult().stage, CSmtpSendResult::kEndOfData);
            EXPECT_FALSE(smtp.GetLastSendResult().dataAccepted);
        } else {
            EXPECT_FALSE(smtp.Connect(c.authenticate));
            // The rows keep a %d for the port, because it is known only once the peer of this pass
            // has started.
            const std::string error = brl::Format(c.error.c_str(), p.Port());
            EXPECT_NE(smtp.GetLastError().find(error), std::string::npos) << brl::Cp932ToUtf8(smtp.GetLastError());
        }
        // 15 s is half of what the server needs to finish by itself and far more than the 1 s
        // time-out, so passing means that the client ended the wait.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
        EXPECT_NE(t.Joined(brl::kCommConnect).find("timed out"), std::string::npos);
    }
}

// A stop request that comes once the final dot is out waits a few seconds for the server's
// answer, so a mail the server took is known as delivered; a server that never answers is
// still left after that grace.
TEST_F(SmtpScriptTest, AStopAfterTheFinalDotWaitsBrieflyForTheAnswer)
{
    const std::string toData = "S 220 hi\nR\nS 250 ok\nR\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\n";
    struct Case {
        const char* what;
        std::string afterData;
        bool delivered;
    };
    // The first answer comes after 1.5 s, inside the grace of 5 s. In the second row the script is
    // silent for 30 s, so the grace runs out.
    const Case cases[] = {
        {"slow answer", "P 1500\nS 250 queued\nR\nS 221 bye\n", true},
        {"no answer", "H 30\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, toData + c.afterData));
        RecordingTrace t;
        CSMTP smtp;
        // Setup takes the port of the fixture's own peer, which is not started in this test. The
        // calls below replace the server, the trace and the time-out, while the sink and the HELO
        // name stay.
        Setup(smtp);
        smtp.SetServer("127.0.0.1", p.Port(), "", "");
        smtp.SetTrace(&t);
        smtp.SetTimeout(60);
        // The user presses stop the moment the dot has gone out.
        smtp.SetStopRequest([&] { return t.Joined(brl::kCommSend).find("\r\n.\r\n") != std::string::npos; });
        ASSERT_TRUE(smtp.Connect(false));
        CMailMessage m = MakeMessage("to@example.jp");
        const auto t0 = Clock::now();
        EXPECT_EQ(smtp.SendMailMessage(m), c.delivered);
        EXPECT_EQ(smtp.GetLastSendResult().dataAccepted, c.delivered);
        // Given up without an answer, the mail is in doubt.
        EXPECT_EQ(smtp.GetLastSendResult().inDoubt, !c.delivered);
        if (!c.delivered) {
            // The grace is 5 s; the server stays silent for 30 s and the time-out is a minute,
            // so ending within 20 s is the grace's doing with room for a busy machine.
            EXPECT_GE(Clock::now() - t0, std::chrono::seconds(4));
            EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20));
            EXPECT_EQ(smtp.GetLastSendResult().stage, CSmtpSendResult::kEndOfData);
            EXPECT_FALSE(smtp.IsConnected());
        }
    }
}

// Once the text and its final dot are out, the server may hold the mail: only its answer
// tells. Whatever else comes (a close, a reset, silence, a TLS close alert, a reply cut short
// or without a code) leaves the mail in doubt; a refusal is an answer. A connection lost
// before the end of the text was written is an ordinary failure: the server cannot have
// taken that mail.
TEST_F(SmtpScriptTest, OnlyAnAnswerToTheFinalDotTellsWhetherTheServerHasTheMail)
{
    const std::string toRcpt = "S 220 hi\nR\nS 250 ok\nR\nS 250 ok\nR\nS 250 ok\n";
    const std::string toDot = toRcpt + "R\nS 354 go\nD\n";
    // The upgrade the user chose, so that the server's TLS layer can end the session.
    const std::string toDotOverTls =
        "S 220 hi\nR\nS 250-x\\r\\n250 STARTTLS\nR\nS 220 go\nT\nR\nS 250 ok\n"
        "R\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\n";
    // More text than the socket buffers of both sides hold: the write cannot have ended when
    // the server resets the connection after its first bytes.
    std::string longText;
    // Each line has 72 bytes, so the text comes to about 8.6 MB.
    for (int i = 0; i < 120000; ++i)
        longText += "0123456789012345678901234567890123456789012345678901234567890123456789\r\n";
    struct Case {
        const char* what;
        std::string script;
        bool delivered;
        bool inDoubt;
        // Written as plain UTF-8, not CP932, so it is converted before the comparison with the
        // client's error text.
        const char* errorPart;   // in the text of a failure
        bool tls = false;
        bool longMail = false;
    };
    // What separates the two outcomes is a whole reply. "25" or "250-first" followed by a close is
    // no answer, although the second has a good code, because the line without a hyphen is
    // missing. The last two rows fail while the text is unsent or only partly written, so they are
    // not in doubt.
    const Case cases[] = {
        {"taken", toDot + "S 250 queued\nR\nS 221 bye\n", true, false, ""},
        {"refused for now", toDot + "S 451 try later\nR\nS 221 bye\n", false, false, "451 try later"},
        {"refused", toDot + "S 554 spam\nR\nS 221 bye\n", false, false, "554 spam"},
        {"closed after the dot", toDot + "C\n", false, true, "届いている可能性があります"},
        {"reset after the dot", toDot + "X\n", false, true, "届いている可能性があります"},
        {"silent after the dot", toDot + "H 30\n", false, true, "サーバーが時間内に応答しません"},
        {"half a reply line", toDot + "B 25\nC\n", false, true, "届いている可能性があります"},
        {"reply lines cut short", toDot + "S 250-first\nC\n", false, true, "届いている可能性があります"},
        {"a reply without a code", toDot + "S queued\nR\nS 221 bye\n", false, true, "queued"},
        {"TLS close alert after the dot", toDotOverTls + "A\n", false, true, "届いている可能性があります", true},
        {"closed at DATA", toRcpt + "R\nC\n", false, false, "ソケットエラー"},
        {"reset in the text", toRcpt + "R\nS 354 go\nR\nX\n", false, false, "ソケットエラー", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, c.script));
        SetTlsCaFile(GetTestCertificate().cert);
        RecordingSink s;
        CSMTP smtp;
        // The certificate is checked against the host name, so the TLS row needs "localhost"; the
        // other rows use the address.
        smtp.SetServer(c.tls ? "localhost" : "127.0.0.1", p.Port(), "", "");
        smtp.SetResultSink(&s);
        smtp.SetTimeout(1);
        if (c.tls)
            smtp.SetSecurity(brl::kSecurityStartTls);
        ASSERT_TRUE(smtp.Connect(false)) << brl::Cp932ToUtf8(smtp.GetLastError());
        CMailMessage m = c.longMail ? MakeMessage("to@example.jp", longText) : MakeMessage("to@example.jp");
        EXPECT_EQ(smtp.SendMailMessage(m), c.delivered);
        const CSmtpSendResult& r = smtp.GetLastSendResult();
        EXPECT_EQ(r.dataAccepted, c.delivered);
        EXPECT_EQ(r.inDoubt, c.inDoubt);
        if (c.delivered)
            continue;
        EXPECT_NE(smtp.GetLastError().find(brl::Utf8ToCp932(c.errorPart)), std::string::npos)
            << brl::Cp932ToUtf8(smtp.GetLastError());
        // A session whose last answer is not known is not used again.
        if (c.inDoubt) {
            // A late answer to the dot could otherwise be read as the reply to the next command.
            EXPECT_FALSE(smtp.IsConnected());
            ASSERT_EQ(s.rows.size(), 1u);
            EXPECT_EQ(s.rows[0].name, "End Of Data(crlf.crlf)");
            EXPECT_EQ(s.rows[0].error, smtp.GetLastError());
        }
    }
}

// ---- Without a server ----

TEST(SmtpText, AuthMethodsOfEhloLines)
{
    // The result is a sum of bits: 1 for LOGIN, 2 for CRAM-MD5 and 4 for PLAIN, so "LOGIN PLAIN"
    // gives 5 and the three together give 7. Other methods add nothing, upper and lower case are
    // alike, and a line with the code 220 gives 0.
    const std::pair<const char*, int> cases[] = {
        {"250-AUTH=LOGIN PLAIN", 5},
        {"250-AUTH CRAM-MD5 LOGIN", 3},
        {"250 AUTH PLAIN", 4},
        {"250 auth login cram-md5 plain", 7},
        {"250-AUTH DIGEST-MD5 XOAUTH2", 0},
        {"250-login.example.jp", 0},  // a host name is not a method list
        {"250-SIZE 1000", 0},
        {"220 AUTH LOGIN", 0},
    };
    for (const auto& [line, methods] : cases)
        EXPECT_EQ(CSMTP::ParseAuthMethods(line), methods) << line;
}

TEST(SmtpText, DataTextIsDotStuffedWithCrLfOnly)
{
    // CR and LF together count as one line end, and a CR or LF alone as one too. The fifth row
    // splits into CR, CRLF and LF, which gives three line ends, and the dot then stands at a line
    // start and is doubled. An empty text gets no line end.
    const std::pair<std::string, std::string> cases[] = {
        {".\r\n", "..\r\n"},
        {".a\r\nb.\r\n", "..a\r\nb.\r\n"},
        {"a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
        {"x\n.\n", "x\r\n..\r\n"},
        {"\r\r\n\n.", "\r\n\r\n\r\n.."},
        {"a\r.b\n.c\rd", "a\r\n..b\r\n..c\r\nd"},
        {"\n\r", "\r\n\r\n"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string s;
        CSMTP::AppendDataText(s, in);
        EXPECT_EQ(s, out);
    }
    // A second text continues the first: a line start carries over.
    std::string s;
    CSMTP::AppendDataText(s, "H: v\r\n\r\n");
    CSMTP::AppendDataText(s, ".x");
    // Only the string passes from the first call to the second, so the dot is doubled because the
    // text already there ends in a line break.
    EXPECT_EQ(s, "H: v\r\n\r\n..x");
}

TEST(SmtpText, TestOutputFileGetsTheMailWithoutServerOrFinalDot)
{
    ScratchDir d;
    CSMTP smtp;  // never connected
    CMailMessage m = MakeMessage("to@example.jp", ".dot\nline");
    // A file name here sends the mail to that file and leaves the connection out, so a client that
    // was never connected succeeds.
    m.TestOutputFile = d.File("out.eml");
    ASSERT_TRUE(smtp.SendMailMessage(m));
    EXPECT_EQ(smtp.GetLastSendResult().stage, CSmtpSendResult::kFile);
    const std::string text = ReadFileBytes(m.TestOutputFile);
    // The file gets the text as it would go over the connection, with the first dot doubled and a
    // CRLF added after "line", but without the dot that ends the mail.
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), "..dot\r\nline\r\n");

    // Missing folders are not created, so opening the file fails. The error gives the path and the
    // system's text for ENOENT.
    m.TestOutputFile = d.File("missing/folder/out.eml");
    EXPECT_FALSE(smtp.SendMailMessage(m));
    EXPECT_EQ(smtp.GetLastError(), "ファイルを作成できません\n"_sj + m.TestOutputFile + "\n" + brl::ErrnoText(ENOENT));
}

} // namespace
