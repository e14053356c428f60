// One instance per user: hand-over between two claims in one process, a socket left by a
// dead run, and the real program started twice as processes.
#include "platform/ui/single_instance.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using brl::test::DataFolder;
using brl::test::IniValue;
using brl::test::kHangMs;
using brl::test::ProgramPath;
using brl::test::WaitFor;
using brl::test::WaitWhileRunning;

// The temporary home also holds the runtime folder with the socket, so the claims made here do not
// meet a program that is running on the same desktop.
class SingleInstanceTest : public ::testing::Test {
protected:
    brl::test::TempHome home;
};

TEST_F(SingleInstanceTest, SecondClaimHandsItsMessageToTheFirst)
{
    brl::SingleInstance first;
    std::vector<std::string> received;
    first.SetReceiver([&](const std::string& message) { received.push_back(message); });
    // The first claimant's own message goes nowhere: below exactly three messages are expected,
    // and the first of them is the mailto.
    ASSERT_EQ(first.Claim("ignored"), brl::SingleInstance::Role::Primary);
    EXPECT_EQ(first.SocketPath(), home.Root() + "/runtime/brelvane-mailer.sock");

    // The empty message must still count as one, since a start without arguments has nothing else
    // to say, and the long one must arrive whole and as a single call of the receiver.
    const std::string large(60000, 'x');
    for (const std::string& message : {std::string("mailto:a@example.com"), std::string(), large}) {
        // Each second claimant is gone at the end of its turn, before the wait below, so a message
        // must not depend on its sender still being there.
        brl::SingleInstance second;
        EXPECT_EQ(second.Claim(message), brl::SingleInstance::Role::Secondary);
    }
    ASSERT_TRUE(WaitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0], "mailto:a@example.com");
    EXPECT_EQ(received[1], "");
    EXPECT_EQ(received[2], large);
}

TEST_F(SingleInstanceTest, SocketOfADeadRunIsReplaced)
{
    const std::string path = home.Root() + "/runtime/brelvane-mailer.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // bind() creates the socket file, and closing a Unix socket does not remove it. As listen()
    // was never called, the file looks like what a killed run leaves behind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);   // the file stays, nobody listens
    ASSERT_TRUE(brl::PathExists(path));

    brl::SingleInstance instance;
    EXPECT_EQ(instance.Claim({}), brl::SingleInstance::Role::Primary);
    // Being first is not enough: a later claim must reach the new socket, which shows that the
    // dead file was really replaced by one that listens.
    brl::SingleInstance later;
    EXPECT_EQ(later.Claim("x"), brl::SingleInstance::Role::Secondary);
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderAPrivateFolderIsUsed)
{
    const std::string tmp = home.Root() + "/tmp";
    ASSERT_TRUE(brl::CreateDirectories(tmp));
    // Without the runtime folder the socket moves to a folder under TMPDIR named after the user's
    // number, such as brelvane-1000 for user 1000.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string folder = brl::SingleInstance::RuntimeFolder();
    EXPECT_EQ(folder, tmp + "/brelvane-" + std::to_string(::getuid()));
    EXPECT_TRUE(brl::IsDirectory(folder));

    // A folder of that name that others may enter is refused.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The empty name tells the caller that there is no usable folder, and Claim turns it into
    // Failed, which differs from both being first and being second.
    EXPECT_EQ(brl::SingleInstance::RuntimeFolder(), "");
    brl::SingleInstance instance;
    EXPECT_EQ(instance.Claim({}), brl::SingleInstance::Role::Failed);
    unsetenv("TMPDIR");
}

TEST_F(SingleInstanceTest, SecondStartOfTheProgramHandsOverItsCommandLine)
{
    const std::string program = ProgramPath();
    if (!brl::FileExists(program))
        GTEST_SKIP() << "program not built: " << program;

    // The test process itself takes the first place, so the program started below finds it and has
    // to hand over.
    brl::SingleInstance running;
    std::vector<std::string> received;
    running.SetReceiver([&](const std::string& message) { received.push_back(message); });
    ASSERT_EQ(running.Claim({}), brl::SingleInstance::Role::Primary);

    QProcess second;
    // Read at this moment, so that the child gets the temporary home that the fixture put into the
    // environment and looks for the socket at the same path.
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(QString::fromStdString(program),
                 {QStringLiteral("mailto:someone@example.com"), QStringLiteral("\"quoted part\"")});
    ASSERT_TRUE(second.waitForStarted(kHangMs));
    // The event loop runs meanwhile: this process is the first instance the second talks to.
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, kHangMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
    // The arguments arrive joined by one blank, and the quotes around the second one are gone.
    EXPECT_EQ(received[0], "mailto:someone@example.com quoted part");
    // It made no window and no data folder of its own.
    EXPECT_FALSE(brl::PathExists(DataFolder()));
}

TEST_F(SingleInstanceTest, ProgramRunsOnceAndEndsCleanlyOnTermination)
{
    const std::string program = ProgramPath();
    if (!brl::FileExists(program))
        GTEST_SKIP() << "program not built: " << program;

    QProcess first;
    first.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    first.start(QString::fromStdString(program), {});
    ASSERT_TRUE(first.waitForStarted(kHangMs));
    const std::string socket = home.Root() + "/runtime/brelvane-mailer.sock";
    // The second start may come only when the first has its socket, or it could become the first
    // itself. The wait also ends if the program exits early, and the message then gives its exit
    // code.
    ASSERT_TRUE(WaitWhileRunning(first, [&] { return brl::test::AnyRunMarker() && brl::PathExists(socket); }))
        << "program state " << first.state() << ", exit code " << first.exitCode();

    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(QString::fromStdString(program), {QStringLiteral("again")});
    // A blocking wait will do here, unlike in the test above: the instance that answers is a
    // process of its own and needs no event loop of this one.
    ASSERT_TRUE(second.waitForFinished(kHangMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kHangMs));
    // A process killed by the signal would report CrashExit. NormalExit with code 0 means that
    // SIGTERM was handled as an ordinary end, with the run marker and the socket removed and the
    // settings written.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(brl::test::AnyRunMarker());
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "Ver"), "1.17");
    EXPECT_EQ(IniValue(brl::JoinPath(DataFolder(), "Ini.txt"), "FirstStart"), "1");
    EXPECT_FALSE(brl::PathExists(socket));
}

} // namespace
