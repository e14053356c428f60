// A send killed with SIGKILL at random points, against aiosmtpd that may take a mail and then
// never answer its final dot: after the next open no recipient has the mail twice unless the
// user chose to resend it, and none is left without it.
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace brl::test;

constexpr int kRows = 30;
const char* const kChildData = "BRL_CRASH_CHILD_DATA";
const char* const kChildPort = "BRL_CRASH_CHILD_PORT";

class SendCrashTest : public SendFixture {
protected:
    // Recipient number by mail stored in `dir`, in the order the server took them.
    static std::vector<int> Stored(const std::string& dir)
    {
        std::map<int, int> byNumber;   // file number -> recipient
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string json = text.str();
            const std::size_t at = json.find("\"user");
            if (at != std::string::npos)
                byNumber[std::atoi(entry.path().stem().c_str())] = std::atoi(json.c_str() + at + 5);
        }
        std::vector<int> out;
        for (const auto& [n, user] : byNumber)
            out.push_back(user);
        return out;
    }

    // The child runs this program again with only the child test, on this test's data folder.
    pid_t StartChild(int port)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back(std::string(kChildData) + "=" + home.DataHome());
        env.push_back(std::string(kChildPort) + "=" + std::to_string(port));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=SendCrashTest.ChildSend";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            return -1;
        return pid;
    }
};

TEST_F(SendCrashTest, ChildSend)
{
    const char* data = std::getenv(kChildData);
    if (!data)
        GTEST_SKIP() << "the send that KilledSendsNeverMailARecipientTwiceUnaskedNorLoseOne kills";
    TakeOverChildData(data, std::getenv(kChildPort));
    if (HasFatalFailure())
        std::_Exit(1);
    Run();
    std::_Exit(0);
}

TEST_F(SendCrashTest, KilledSendsNeverMailARecipientTwiceUnaskedNorLoseOne)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 6; ++trial) {
        // Even trials: the server stores mail `at` and never answers its final dot, and the
        // send is killed while it waits. Odd trials: killed as soon as `at` mails were stored,
        // wherever the send then is.
        const bool stall = trial % 2 == 0;
        const int at = 1 + static_cast<int>(rng() % (kRows - 1));
        SCOPED_TRACE("trial " + std::to_string(trial) + (stall ? " stalls at " : " killed after ") +
                     std::to_string(at));
        ScratchDir dir;
        PeerProcess server;
        std::vector<std::string> args{"--out", dir.Path()};
        if (stall)
            args.insert(args.end(), {"--stall-data-at", std::to_string(at)});
        ASSERT_TRUE(server.Start("send_smtpd.py", args));
        servers[0].m_svrSmtpPort = server.Port();
        sendBox.DeleteAllItems();
        AddRows(kRows);
        const std::string logFolder = brl::Cp932ToUtf8(brl::JoinPath(paths.m_dataFolder, "Log"));
        std::filesystem::remove_all(logFolder);

        const pid_t child = StartChild(server.Port());
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        bool ended = false;
        while (static_cast<int>(Stored(dir.Path()).size()) < at && std::chrono::steady_clock::now() < deadline) {
            // A send that stalls never ends by itself; the other may, when `at` is near the end.
            if (!stall && waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ended) {
            ASSERT_GE(static_cast<int>(Stored(dir.Path()).size()), at);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }

        // The next open of the project.
        std::vector<int> asked;
        const bool resend = !stall;
        ASSERT_TRUE(brl::RecoverSendBoxFile(boxPath, [&](const std::vector<brl::InFlightRecipient>& rows) {
            for (const brl::InFlightRecipient& r : rows)
                asked.push_back(std::atoi(r.address.c_str() + 4));
            return resend;
        }));
        if (stall) {
            // Exactly the mail that was taken without an answer is in doubt, and the killed
            // send's log lists every mail the server answered and that one.
            ASSERT_EQ(asked, std::vector<int>{Stored(dir.Path()).back()});
            std::string log;
            for (const auto& entry : std::filesystem::directory_iterator(logFolder))
                if (entry.is_regular_file())
                    ASSERT_TRUE(brl::ReadWholeFile(brl::Utf8ToCp932(entry.path().string()), log));
            for (int user : Stored(dir.Path())) {
                const std::string cell = brl::Format("user%d@example.jp</TD><TD align=center>", user);
                const std::string expected = user == asked.front() ? cell + "不明"_sj + "</TD><TD align=center>" +
                                                                         brl::InFlightLogRemark()
                                                                   : cell + "1</TD>";
                EXPECT_NE(log.find(expected), std::string::npos) << user;
            }
            // The row in doubt is numbered on from the others, inside the result table, and
            // the page of the killed send is ended.
            const std::string doubtRow = brl::Format("<TR><TD align=center>%d</TD>",
                                                     static_cast<int>(Stored(dir.Path()).size()));
            const std::size_t at = log.find(doubtRow);
            EXPECT_NE(at, std::string::npos);
            EXPECT_NE(log.find(brl::InFlightLogRemark(), at), std::string::npos);
            EXPECT_EQ(log.find("</TBODY></TABLE>", log.find("送信結果"_sj)), log.rfind("</TBODY></TABLE>"));
            EXPECT_GT(log.rfind("</TBODY></TABLE>"), at);
            EXPECT_TRUE(log.ends_with("</BODY></HTML>\r\n"));
        } else {
            EXPECT_LE(asked.size(), 1u);
        }

        // The user sends what is left.
        sendBox.DeleteAllItems();
        ASSERT_TRUE(brl::ReadListFile(sendBox, boxPath) || asked.empty());
        state.store(brl::kSendStateRunning);
        Run();
        std::map<int, int> mails;
        for (int user : Stored(dir.Path()))
            ++mails[user];
        for (int user = 1; user <= kRows; ++user) {
            EXPECT_GE(mails[user], 1) << "user" << user << " got no mail";
            if (mails[user] > 1) {
                EXPECT_EQ(mails[user], 2) << user;
                EXPECT_TRUE(resend && std::count(asked.begin(), asked.end(), user)) << "user" << user << " got two mails unasked";
            }
        }
        server.Stop();
    }
}

} // namespace
