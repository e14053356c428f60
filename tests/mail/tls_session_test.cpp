// The socket layer against scripted peers: plain, implicit TLS and STARTTLS, certificate and
// host-name checks, time-outs, the stop request and the closing of sockets.
#include "mail/tls_session.h"

#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>

namespace {

using brl::test::GetTestCertificate;
using brl::test::PeerProcess;
using brl::test::ReadTranscript;
using brl::test::ScratchDir;
using brl::test::StartScriptedServer;
using Clock = std::chrono::steady_clock;

class TlsSessionTest : public ::testing::Test {
protected:
    void TearDown() override { SetTlsCaFile(""); }

    // Reads until `count` bytes or a line end have arrived.
    static std::string ReadLine(CTlsSession& s)
    {
        std::string out;
        char buf[256];
        while (out.find('\n') == std::string::npos) {
            int n = s.TlsReceive(buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    ScratchDir dir;
    PeerProcess peer;
};

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST_F(TlsSessionTest, ImplicitTlsVerifiesAgainstTheGivenCaFileAndNamesTheServer)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S +OK hello\nR\nC\n", true));
    SetTlsCaFile(GetTestCertificate().cert);
    CTlsSession s;
    s.SetTlsMode(CTlsSession::kImplicitTls);
    ASSERT_TRUE(s.Open("localhost", peer.Port())) << s.GetErrorDetail();
    EXPECT_TRUE(s.IsTls());
    EXPECT_EQ(ReadLine(s), "+OK hello\r\n");
    EXPECT_TRUE(s.TlsSend("QUIT\r\n"));
    char c;
    EXPECT_EQ(s.TlsReceive(&c, 1), 0);  // the peer closed
    peer.WaitExit(2000);
    EXPECT_EQ(ReadTranscript(dir), "--- connection\n<SNI localhost>\nQUIT\r\n");
}

TEST_F(TlsSessionTest, CertificateProblemsRefuseTheConnection)
{
    struct Case {
        const char* what;
        std::string caFile;
        std::string certName;
        std::string host;
    };
    const Case cases[] = {
        {"self-signed, system store", "", "localhost", "localhost"},
        {"name differs", GetTestCertificate("other.example").cert, "other.example", "localhost"},
        {"IP differs", GetTestCertificate("other.example").cert, "other.example", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, "S +OK hello\n", true, c.certName));
        SetTlsCaFile(c.caFile);
        CTlsSession s;
        s.SetTlsMode(CTlsSession::kImplicitTls);
        s.SetTimeout(5);
        EXPECT_FALSE(s.Open(c.host, p.Port())) << c.what;
        EXPECT_EQ(s.GetFailure(), CTlsSession::Failure::Handshake) << c.what;
        EXPECT_NE(s.GetErrorDetail().find("certificate"), std::string::npos) << c.what << ": " << s.GetErrorDetail();
        EXPECT_FALSE(s.IsOpen());
    }
}

TEST_F(TlsSessionTest, StartTlsUpgradesTheConnectedSocket)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S 220 go\nR\nS 220 ready\nT\nR\nS 250 over tls\nR\n"));
    SetTlsCaFile(GetTestCertificate().cert);
    CTlsSession s;
    ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));
    EXPECT_FALSE(s.IsTls());
    EXPECT_EQ(ReadLine(s), "220 go\r\n");
    s.TlsSend("STARTTLS\r\n");
    EXPECT_EQ(ReadLine(s), "220 ready\r\n");
    ASSERT_TRUE(s.StartTls()) << s.GetErrorDetail();
    EXPECT_EQ(s.GetTlsMode(), CTlsSession::kStartTls);
    s.TlsSend("EHLO x\r\n");
    EXPECT_EQ(ReadLine(s), "250 over tls\r\n");
    s.ShutdownTlsConnection();
    s.CloseTlsConnection();
    peer.WaitExit(2000);
    // No server name is sent for an IP address.
    EXPECT_EQ(ReadTranscript(dir), "--- connection\nSTARTTLS\r\n<SNI None>\nEHLO x\r\n<EOF>\n");
}

// A peer that ends the handshake, without an error (a close notification) or with one,
// leaves no open connection behind, in either TLS mode.
TEST_F(TlsSessionTest, AHandshakeThePeerEndsIsAFailure)
{
    struct Case {
        const char* what;
        const char* answer;  // what the peer sends instead of its part of the handshake
    };
    const Case cases[] = {
        {"close notification", "B \\x15\\x03\\x03\\x00\\x02\\x01\\x00\nP 100\n"},
        {"fatal alert", "B \\x15\\x03\\x03\\x00\\x02\\x02\\x28\nP 100\n"},
        {"plain text", "S 220 not tls\nP 100\n"},
    };
    SetTlsCaFile(GetTestCertificate().cert);
    for (const auto& c : cases) {
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, std::string(c.answer) + "---\nS 220 go\nR\n" + c.answer));
        CTlsSession implicit;
        implicit.SetTimeout(5);
        implicit.SetTlsMode(CTlsSession::kImplicitTls);
        EXPECT_FALSE(implicit.Open("localhost", p.Port())) << c.what;
        EXPECT_EQ(implicit.GetFailure(), CTlsSession::Failure::Handshake) << c.what;
        EXPECT_FALSE(implicit.IsOpen()) << c.what;

        CTlsSession upgraded;
        upgraded.SetTimeout(5);
        ASSERT_TRUE(upgraded.Open("localhost", p.Port())) << c.what;
        EXPECT_EQ(ReadLine(upgraded), "220 go\r\n");
        EXPECT_TRUE(upgraded.TlsSend("STARTTLS\r\n"));
        EXPECT_FALSE(upgraded.StartTls()) << c.what;
        EXPECT_EQ(upgraded.GetFailure(), CTlsSession::Failure::Handshake) << c.what;
    }
}

TEST_F(TlsSessionTest, ResolveAndConnectFailuresAreTold)
{
    CTlsSession s;
    EXPECT_FALSE(s.Open("no-such-host.invalid", 25));
    EXPECT_EQ(s.GetFailure(), CTlsSession::Failure::Resolve);

    // A port that was free a moment ago refuses the connection.
    ASSERT_TRUE(StartScriptedServer(peer, dir, "C\n"));
    int port = peer.Port();
    peer.Stop();
    EXPECT_FALSE(s.Open("127.0.0.1", port));
    EXPECT_EQ(s.GetFailure(), CTlsSession::Failure::Connect);
    EXPECT_FALSE(s.IsOpen());
}

// A read that looks at what is there and waits, a read that awaits an answer in the read
// itself, and a write the peer never takes in.
enum class Wait { Read, AwaitedRead, Write };

const std::pair<const char*, Wait> kWaits[] = {
    {"read", Wait::Read},
    {"awaited read", Wait::AwaitedRead},
    {"write the peer does not take", Wait::Write},
};

bool WaitOnPeer(CTlsSession& s, Wait wait)
{
    char buf[16];
    switch (wait) {
    case Wait::Read:
        return s.TlsReceive(buf, sizeof buf) > 0;
    case Wait::AwaitedRead:
        return s.TlsReceive(buf, sizeof buf, s.ReplyDeadline(), true) > 0;
    case Wait::Write:
        // Far more than the socket buffers on both sides hold.
        return s.TlsSend(std::string(64 << 20, 'x'));
    }
    return false;
}

TEST_F(TlsSessionTest, AStalledPeerEndsInATimeOut)
{
    for (const auto& [what, wait] : kWaits) {
        SCOPED_TRACE(what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, "H 30\n"));
        CTlsSession plain;
        plain.SetTimeout(1);
        ASSERT_TRUE(plain.Open("127.0.0.1", p.Port()));
        const auto t0 = Clock::now();
        EXPECT_FALSE(WaitOnPeer(plain, wait));
        EXPECT_EQ(plain.GetFailure(), CTlsSession::Failure::TimedOut);
        // The peer stays silent for 30 s: ending well before is the time-out's doing.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
    }

    // The TLS handshake with a peer that never answers.
    ASSERT_TRUE(StartScriptedServer(peer, dir, "H 30\n"));
    SetTlsCaFile(GetTestCertificate().cert);
    CTlsSession tls;
    tls.SetTimeout(1);
    tls.SetTlsMode(CTlsSession::kImplicitTls);
    const auto t0 = Clock::now();
    EXPECT_FALSE(tls.Open("127.0.0.1", peer.Port()));
    EXPECT_EQ(tls.GetFailure(), CTlsSession::Failure::TimedOut);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
}

TEST_F(TlsSessionTest, AStopRequestEndsAWaitAtOnce)
{
    for (const auto& [what, wait] : kWaits) {
        SCOPED_TRACE(what);
        ScratchDir d;
        PeerProcess p;
        ASSERT_TRUE(StartScriptedServer(p, d, "H 30\n"));
        CTlsSession s;
        s.SetTimeout(60);
        ASSERT_TRUE(s.Open("127.0.0.1", p.Port()));
        // The stop comes once the wait for the peer has begun: its first look finds none.
        int looks = 0;
        s.SetStopRequest([&] { return ++looks > 1; });
        const auto t0 = Clock::now();
        EXPECT_FALSE(WaitOnPeer(s, wait));
        EXPECT_EQ(s.GetFailure(), CTlsSession::Failure::Stopped);
        EXPECT_GT(looks, 1);
        // Long before the time-out: the stop, not the clock, ended the wait.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
    }
}

// An awaited reply that comes late and in pieces is read piece by piece as it comes.
TEST_F(TlsSessionTest, AnAwaitedReplyIsReadAsItComes)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "P 300\nB 220 he\nP 300\nS llo\nR\n"));
    CTlsSession s;
    s.SetTimeout(10);
    ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));
    std::string got;
    char buf[64];
    while (got.find('\n') == std::string::npos) {
        const int n = s.TlsReceive(buf, sizeof buf, s.ReplyDeadline(), true);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "220 hello\r\n");
}

// A server that takes its time over each answer, and sends one in two pieces, is waited for
// and every reply is read whole.
TEST_F(TlsSessionTest, LateRepliesAreAwaitedAndReadWhole)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir,
                                    "S 220 ready\nR\nP 20\nS 250 one\nR\nP 20\nS 250 two\nR\nP 20\n"
                                    "B 250 th\nP 20\nS ree\n"));
    CTlsSession s;
    s.SetTimeout(10);
    ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));
    const auto awaitLine = [&] {
        std::string got;
        char buf[64];
        while (got.find('\n') == std::string::npos) {
            const int n = s.TlsReceive(buf, sizeof buf, s.ReplyDeadline(), true);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    };
    EXPECT_EQ(awaitLine(), "220 ready\r\n");
    for (const char* reply : {"250 one\r\n", "250 two\r\n", "250 three\r\n"}) {
        ASSERT_TRUE(s.TlsSend("NOOP\r\n"));
        EXPECT_EQ(awaitLine(), reply);
    }
    EXPECT_EQ(ReadTranscript(dir), "--- connection\nNOOP\r\nNOOP\r\nNOOP\r\n");
}

TEST_F(TlsSessionTest, SocketsAreClosedWhenSessionsEnd)
{
    ASSERT_TRUE(StartScriptedServer(peer, dir, "S a\nR\n---\nS b\nR\n---\nS c\n"));
    SetTlsCaFile(GetTestCertificate().cert);
    const int before = OpenDescriptors();
    {
        CTlsSession s;
        ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));
        EXPECT_EQ(ReadLine(s), "a\r\n");
    }
    {
        CTlsSession s;
        ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));
        EXPECT_EQ(ReadLine(s), "b\r\n");
        ASSERT_TRUE(s.Open("127.0.0.1", peer.Port()));  // a second open replaces the first socket
        EXPECT_EQ(ReadLine(s), "c\r\n");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
