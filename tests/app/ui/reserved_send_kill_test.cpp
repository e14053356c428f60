// The real program killed during a timed send, on a real X server: a due timed reservation
// of the sample project, standby entered with the program's own keys, the program killed
// while aiosmtpd holds back its answer to the final "." of one mail (the first, a middle
// one, the last). Started again, it names the recipient in doubt; the answer given decides
// alone whether that recipient is mailed twice, and standby entered again mails the rest.
#include "addrlist/list_files.h"
#include "app/shutdown.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"
#include "send/reservations.h"
#include "send/send_box_journal.h"
#include "tests/app/app_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_display.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

namespace {

using brl::test::IniValue;
using brl::test::kHangMs;
using brl::test::WaitWhileRunning;

using brl::test::Desktop;

constexpr const char* kMainTitle = "ブレルベーンメーラー２ \\[Version .*\\]";
constexpr const char* kTimerDialogTitle = "ﾀｲﾏｰ送信の予約";
constexpr const char* kMessageTitle = "Brelvane Mailer";

// Mails by envelope recipient, as Python's email package reads them.
std::map<std::string, int> Received(const brl::test::ScratchDir& mails)
{
    const std::string out = brl::test::CaptureProgram(
        {brl::test::kSystemPython, brl::test::TestToolsDir() + "/send_read_mails.py", mails.Path()});
    std::map<std::string, int> counts;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        ++counts[out.substr(at, out.find('\t', at) - at)];
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return counts;
}

// Whether a send log names `address` as not known to have arrived.
bool LogNamesInDoubt(const std::string& dataFolder, const std::string& address)
{
    const std::string row = address + "</TD><TD align=center>" + "不明"_sj;
    for (const auto& entry : std::filesystem::directory_iterator(brl::JoinPath(dataFolder, "Log"))) {
        const std::string text = brl::test::ReadFileBytes(entry.path().string());
        if (text.find(row) != std::string::npos && text.find(brl::InFlightLogRemark()) != std::string::npos)
            return true;
    }
    return false;
}

struct KillCase {
    int heldMail;  // the mail whose "250" the server holds back when the program is killed
    bool resend;   // the answer to the question about it
};

// One case per test, so that each has the whole of ctest's time on a loaded machine.
class ReservedSendKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(ReservedSendKill, TheRecipientInDoubtIsMailedTwiceOnlyWhenTheUserSaysSo)
{
    if (!brl::FileExists(brl::test::ProgramPath()))
        GTEST_SKIP() << "program not built: " << brl::test::ProgramPath();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps.sh installs them)";
    brl::test::ScopedProcess xvfb;
    const QString display = brl::test::StartXvfb(xvfb);
    if (display.isEmpty())
        GTEST_SKIP() << "Xvfb does not start here";
    const Desktop desktop(display);

    constexpr int kRows = 5;
    const KillCase c = GetParam();
    brl::test::ScratchDir mails;
    const std::string held = mails.File("held");
    brl::test::PeerProcess peer;
    ASSERT_TRUE(peer.Start("send_smtpd.py", {"--out", mails.Path(), "--stall-data-at",
                                             std::to_string(c.heldMail), "--stalled-file", held}));

    // A first run made the data folder and the sample project, sent through the server.
    brl::test::TempHome home;
    std::string dataFolder;
    const std::string project(brl::kDefaultProjectName);
    {
        auto state = brl::test::StartWithoutWindow();
        CServerEntry& server = state->m_servers[0];
        server.m_srvIdent = "local";
        server.m_srvMail = "sender@example.jp";
        server.m_svrSmtpName = "127.0.0.1";
        server.m_svrSmtpPort = peer.Port();
        ASSERT_EQ(state->m_projects.m_projects[0].m_name, project);
        state->m_projects.m_projects[0].m_srvr = "local";
        state->m_projects.m_projects[0].m_time = 0;
        dataFolder = state->m_paths.m_dataFolder;
        brl::CleanUpAtExit(*state);
    }
    std::string rows;
    for (int r = 1; r <= kRows; ++r)
        rows += brl::Format("user%d,user%d@example.jp\r\n", r, r);
    ASSERT_TRUE(brl::WriteFileAtomic(brl::SendBoxPath(dataFolder, project), rows));
    // Registered for now, not yet prepared: standby moves the send box into it.
    const brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CReservationTable table;
    table.Num = 1;
    table.Project[0] = project;
    table.Date[0] = table.Time[0] = std::time(nullptr) - 5;
    table.Count[0] = kRows;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    const std::string reservation = table.FilePath[0];

    // What the program wrote and what the screen shows, for a failure.
    const std::string firstLog = home.Root() + "/first.log", secondLog = home.Root() + "/second.log";
    auto screen = [&](const std::string& log) {
        const std::string text = brl::test::ReadFileBytes(log);
        return desktop.Describe() + "\n" + log + ":\n" + text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    };

    // The timed-reservation dialog (Alt+Z) and its standby button (Alt+S), which closes it.
    auto enterStandby = [&](const QProcess& program) {
        return desktop.Press(program, kMainTitle, "alt+z", [&] { return desktop.Window(kTimerDialogTitle) != 0; }) &&
               desktop.Press(program, kTimerDialogTitle, "alt+s",
                             [&] { return desktop.Window(kTimerDialogTitle) == 0; });
    };
    {
        QProcess program;
        desktop.Start(program, firstLog);
        ASSERT_TRUE(program.waitForStarted(kHangMs));
        ASSERT_TRUE(enterStandby(program)) << screen(firstLog);
        ASSERT_TRUE(WaitWhileRunning(program, [&] { return brl::FileExists(held); })) << screen(firstLog);
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(kHangMs));
    }
    const std::string inDoubt = brl::Format("user%d@example.jp", c.heldMail);
    EXPECT_EQ(static_cast<int>(Received(mails).size()), c.heldMail);
    EXPECT_EQ(IniValue(reservation, "Now"), "1");

    // Started again: nothing goes out by itself, the question names the one in doubt.
    QProcess program;
    desktop.Start(program, secondLog);
    ASSERT_TRUE(program.waitForStarted(kHangMs));
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return desktop.Window(kMessageTitle) != 0; })) << screen(secondLog);
    const std::string heldCopy = IniValue(reservation, "Holdf");
    EXPECT_EQ(brl::test::SendBoxAddresses(heldCopy), std::vector<std::string>{inDoubt});
    EXPECT_TRUE(LogNamesInDoubt(dataFolder, inDoubt));
    // The answer is taken when the held copy goes.
    ASSERT_TRUE(desktop.Press(program, kMessageTitle, c.resend ? "alt+y" : "alt+n",
                              [&] { return !brl::FileExists(heldCopy); }))
        << screen(secondLog);
    EXPECT_EQ(desktop.Window(kMessageTitle), 0u) << screen(secondLog);
    EXPECT_EQ(IniValue(reservation, "Holdf"), "<missing>");
    EXPECT_EQ(IniValue(reservation, "Now"), "0");
    EXPECT_EQ(static_cast<int>(Received(mails).size()), c.heldMail);

    ASSERT_TRUE(enterStandby(program)) << screen(secondLog);
    ASSERT_TRUE(WaitWhileRunning(program, [&] { return IniValue(reservation, "Exe") == "1"; })) << screen(secondLog);
    EXPECT_EQ(IniValue(reservation, "Count"), "0");
    // The question came once, and nothing else was said.
    EXPECT_EQ(desktop.Window(kMessageTitle), 0u) << screen(secondLog);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(kHangMs));

    const std::map<std::string, int> received = Received(mails);
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kRows));
    for (int r = 1; r <= kRows; ++r) {
        const std::string address = brl::Format("user%d@example.jp", r);
        const auto it = received.find(address);
        EXPECT_EQ(it == received.end() ? 0 : it->second, address == inDoubt && c.resend ? 2 : 1) << address;
    }
}

INSTANTIATE_TEST_SUITE_P(KilledAtTheFirstAMiddleAndTheLastMail, ReservedSendKill,
                         ::testing::Values(KillCase{1, true}, KillCase{3, false}, KillCase{5, true}),
                         [](const auto& info) {
                             return brl::Format("Mail%d%s", info.param.heldMail,
                                                info.param.resend ? "SentAgain" : "NotSentAgain");
                         });

} // namespace
