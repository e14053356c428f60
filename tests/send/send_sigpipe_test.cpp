// A TLS session whose server goes away at each step of a mail, in a process that keeps the
// default of SIGPIPE (as any program that links the mail code without ignoring it): the
// process lives, and the send ends as it does in a process that ignores the signal.
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace brl::test;

const char* const kChildData = "BRL_SIGPIPE_CHILD_DATA";
const char* const kChildPort = "BRL_SIGPIPE_CHILD_PORT";
const char* const kChildCa = "BRL_SIGPIPE_CHILD_CA";
const char* const kChildResult = "BRL_SIGPIPE_CHILD_RESULT";
const char* const kChildAttachment = "BRL_SIGPIPE_CHILD_ATTACHMENT";

// The result without the port of the server, which differs from run to run.
std::string WithoutPort(std::string result, int port)
{
    const std::string text = std::to_string(port);
    for (std::size_t at; (at = result.find(text)) != std::string::npos;)
        result.replace(at, text.size(), "*");
    return result;
}

class SigpipeTest : public SendFixture {
protected:
    // SMTP over TLS from the first byte, with authentication, against the scripted peer.
    void UseTlsServer(int port, const std::string& caFile)
    {
        SetTlsCaFile(caFile);
        servers[0].m_svrSmtpName = "localhost";
        servers[0].m_svrSmtpPort = port;
        servers[0].m_smtpSecurity = 1;
        servers[0].m_srvFlag = brl::kServerNeedsAuth;
        servers[0].m_authKind = brl::kAuthSmtp;
        servers[0].m_authAcc = "taro";
        servers[0].m_svrSmtpPass = "secret";
    }

    // Runs this program again with only the child test, on this test's data folder; the
    // child's send result goes to `resultFile`. Returns the wait status.
    int RunChild(int port, const std::string& resultFile)
    {
        const int pid = StartThisTestProgram("SigpipeTest.ChildSend",
                                             {std::string(kChildData) + "=" + home.DataHome(),
                                              std::string(kChildPort) + "=" + std::to_string(port),
                                              std::string(kChildCa) + "=" + GetTestCertificate().cert,
                                              std::string(kChildResult) + "=" + resultFile,
                                              std::string(kChildAttachment) + "=" + job.m_attf});
        if (pid < 0)
            return -1;
        int status = 0;
        return waitpid(pid, &status, 0) == pid ? status : -1;
    }
};

TEST_F(SigpipeTest, ChildSend)
{
    const char* data = std::getenv(kChildData);
    if (!data)
        GTEST_SKIP() << "the send that TheServerGoingAwayNeverEndsTheProcess starts";
    // What a program that never ignored SIGPIPE has; the test programs ignore it before main.
    signal(SIGPIPE, SIG_DFL);
    TakeOverChildData(data, std::getenv(kChildPort));
    UseTlsServer(std::atoi(std::getenv(kChildPort)), std::getenv(kChildCa));
    job.m_attf = std::getenv(kChildAttachment);
    if (HasFatalFailure())
        std::_Exit(1);
    WriteFileBytes(std::getenv(kChildResult), Run());
    std::_Exit(0);
}

// The server closes or resets the connection at each step of the dialogue (before its
// greeting, at EHLO, AUTH, MAIL, RCPT, DATA, the text and its final dot, and QUIT), once it
// read the client's command and before it read it. At the text, the mail's attachment is more
// than the sockets' buffers take: the client writes many times into a connection that is gone,
// and a text the server never read never goes out whole.
TEST_F(SigpipeTest, TheServerGoingAwayNeverEndsTheProcess)
{
    struct Step {
        const char* name;
        const char* reply;   // what the server says before the client's command
        const char* take;    // how it reads that command
    };
    const Step steps[] = {
        {"greeting", "", ""},
        {"EHLO", "S 220 hi\n", "R\n"},
        {"AUTH", "S 250-x\\r\\n250 AUTH PLAIN\n", "R\n"},
        {"MAIL", "S 235 ok\n", "R\n"},
        {"RCPT", "S 250 ok\n", "R\n"},
        {"DATA", "S 250 ok\n", "R\n"},
        {"the text and its dot", "S 354 go\n", "D\n"},
        {"QUIT", "S 250 queued\n", "R\n"},
    };
    ScratchDir files;
    std::string bytes(6 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7919 >> 3);
    WriteFileBytes(files.File("part.bin"), bytes);
    const std::string attachment = brl::Utf8ToCp932(files.File("part.bin"));
    const std::string& ca = GetTestCertificate().cert;
    auto clearProject = [&] {
        std::filesystem::remove_all(brl::Cp932ToUtf8(brl::JoinPath(paths.m_projectFolder, project)));
        brl::CreateDirectories(brl::JoinPath(paths.m_projectFolder, project));
    };
    std::string before;   // the dialogue up to the step
    for (const Step& step : steps) {
        const std::string read = std::string(step.reply) + step.take;
        job.m_attf = std::string(step.take) == "D\n" ? attachment : std::string();
        const std::pair<std::string, const char*> ends[] = {
            {read + "C\n", "closed"},
            {read + "X\n", "reset"},
            {std::string(step.reply) + "C\n", "closed unread"},
            {std::string(step.reply) + "X\n", "reset unread"},
        };
        for (const auto& [end, how] : ends) {
            if (!*step.reply && std::string(how).ends_with("unread"))
                continue;
            SCOPED_TRACE(std::string(step.name) + ", " + how);
            // The same send in a process that ignores SIGPIPE, as the program does: how a lost
            // connection ends a send.
            std::string expected;
            std::vector<std::string> expectedBox;
            {
                ScratchDir d;
                PeerProcess server;
                ASSERT_TRUE(StartScriptedServer(server, d, before + end, true));
                UseTlsServer(server.Port(), ca);
                sendBox.DeleteAllItems();
                AddRows(1);
                state.store(brl::kSendStateRunning);
                expected = WithoutPort(Run(), server.Port());
                expectedBox = BoxFileAddresses();
                ASSERT_FALSE(expected.empty());
            }
            clearProject();

            ScratchDir d;
            PeerProcess server;
            ASSERT_TRUE(StartScriptedServer(server, d, before + end, true));
            sendBox.DeleteAllItems();
            AddRows(1);
            const int status = RunChild(server.Port(), d.File("result.txt"));
            const std::vector<std::string> box = BoxFileAddresses();
            clearProject();
            if (WIFSIGNALED(status)) {
                ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
                continue;
            }
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(WithoutPort(ReadFileBytes(d.File("result.txt")), server.Port()), expected)
                << brl::Cp932ToUtf8(expected);
            EXPECT_EQ(box, expectedBox);
        }
        before += read;
    }
}

} // namespace
