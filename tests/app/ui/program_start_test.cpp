// The real program started as a user starts it: as root (the web engine's sandbox turned off,
// said once), as a normal user (sandbox on), and on a machine whose web engine cannot start
// (a message naming the cause instead of a silent end).
#include "app/ui/web_engine_start.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "tests/app/app_test_util.h"
#include "tests/support/engine_helper.h"
#include "tests/support/event_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using brl::test::Count;
using brl::test::DataFolder;
using brl::test::EngineHelper;
using brl::test::ProcessesBelow;
using brl::test::ProgramPath;
using brl::test::RenderersOf;
using brl::test::WaitFor;

// The environment of a user's terminal: none of the switches the tests set for themselves.
QProcessEnvironment UserEnvironment(const brl::test::TempHome& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.Root()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home.DataHome()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.ConfigHome()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.Root() + "/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

bool RunsQuietly(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(brl::test::kHangMs) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    if (!ran)
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
    return ran;
}

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!brl::FileExists(ProgramPath()))
            GTEST_SKIP() << "program not built: " << ProgramPath();
    }

    // Starts the program, waits until its main window is up (the run marker and the
    // instance socket exist), ends it with SIGTERM as the desktop does, and returns stderr.
    // Through a starter (runuser) the signal goes to the program, the starter's only child.
    std::string RunUntilMainWindow(QProcess& process, const QString& program, const QStringList& arguments,
                                   bool throughStarter = false)
    {
        process.setProcessEnvironment(UserEnvironment(home));
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(brl::test::kHangMs));
        const std::string socket = home.Root() + "/runtime/brelvane-mailer.sock";
        const bool up = brl::test::WaitWhileRunning(
            process, [&] { return brl::test::AnyRunMarker() && brl::PathExists(socket); });
        EXPECT_TRUE(up) << process.readAllStandardError().toStdString();
        pid_t pid = static_cast<pid_t>(process.processId());
        if (throughStarter) {
            const std::string id = std::to_string(pid);
            pid = static_cast<pid_t>(
                std::atoi(brl::test::ReadFileBytes("/proc/" + id + "/task/" + id + "/children").c_str()));
        }
        if (pid <= 0) {
            ADD_FAILURE() << "the program did not start under " << program.toStdString();
            return {};
        }
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(process.waitForFinished(brl::test::kHangMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(brl::test::AnyRunMarker());
        return process.readAllStandardError().toStdString();
    }

    brl::test::TempHome home;
};

TEST_F(ProgramStartTest, AsRootTheSandboxIsTurnedOffAndTheUserIsToldOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QProcess program;
    const std::string errorOutput = RunUntilMainWindow(program, QString::fromStdString(ProgramPath()), {});
    EXPECT_TRUE(brl::IsDirectory(DataFolder()));
    EXPECT_EQ(Count(errorOutput, brl::RootSandboxNotice()), 1u) << errorOutput;
    EXPECT_EQ(errorOutput.find("Running as root without --no-sandbox"), std::string::npos);
}

TEST_F(ProgramStartTest, AsANormalUserTheSandboxStaysOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as another user";
    const QString runuser = QStringLiteral("/usr/sbin/runuser");
    const QString program = QString::fromStdString(ProgramPath());
    const QStringList asNobody{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")};
    if (!RunsQuietly(runuser, asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program}))
        GTEST_SKIP() << "the user nobody cannot run " << ProgramPath();
    if (!RunsQuietly(runuser, asNobody + QStringList{QStringLiteral("unshare"), QStringLiteral("-U"),
                                                     QStringLiteral("true")}))
        GTEST_SKIP() << "this machine gives a normal user no user namespace, so no sandbox";
    ASSERT_TRUE(RunsQuietly(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"),
                                                      QString::fromStdString(home.Root())}));

    // runuser passes the environment on and the ending signal to the program.
    QProcess process;
    const std::string errorOutput = RunUntilMainWindow(process, runuser, asNobody + QStringList{program}, true);
    EXPECT_TRUE(brl::IsDirectory(DataFolder()));
    EXPECT_EQ(errorOutput.find(brl::RootSandboxNotice()), std::string::npos) << errorOutput;
    EXPECT_EQ(errorOutput.find("Sandboxing disabled"), std::string::npos) << errorOutput;
}

TEST_F(ProgramStartTest, AWebEngineThatCannotStartIsExplainedAndNothingIsCreated)
{
    // Without its resource files the web engine ends the process it starts in.
    QProcess process;
    QProcessEnvironment environment = UserEnvironment(home);
    environment.insert(QStringLiteral("QTWEBENGINE_RESOURCES_PATH"), QString::fromStdString(home.Root() + "/none"));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(ProgramPath()), {});
    ASSERT_TRUE(process.waitForStarted(brl::test::kHangMs));
    std::string errorOutput;
    const std::string explained = "Webエンジン(Qt WebEngine)を起動できないため、プログラムを開始できません。";
    ASSERT_TRUE(WaitFor([&] {
        errorOutput += process.readAllStandardError().toStdString();
        return errorOutput.find(explained) != std::string::npos || process.state() == QProcess::NotRunning;
    }, brl::test::kHangMs));
    EXPECT_NE(errorOutput.find(explained), std::string::npos) << errorOutput;
    EXPECT_NE(errorOutput.find("リソースファイル"), std::string::npos) << errorOutput;
    // The message box waits for the user: the program has not ended silently.
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_FALSE(brl::PathExists(DataFolder()));
    process.kill();
    process.waitForFinished(brl::test::kHangMs);
}

// The real program told to end by the desktop (SIGTERM) after its data folder turned read-only:
// the failed save's message is kept as it comes up, a second SIGTERM ends the program at once
// with the old file whole, and the words wait for the next start.
TEST_F(ProgramStartTest, AProgramWhoseEndingSaveFailsEndsAtASecondSignalAndTheWordsWaitForTheNextStart)
{
    const bool root = ::geteuid() == 0;
    if (root && (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
                 QStandardPaths::findExecutable(QStringLiteral("nsenter")).isEmpty()))
        GTEST_SKIP() << "needs unshare and nsenter (util-linux)";
    const QString program = QString::fromStdString(ProgramPath());
    const std::string data = DataFolder();
    const std::string socket = home.Root() + "/runtime/brelvane-mailer.sock";
    const std::string ini = brl::JoinPath(data, "Ini.txt");
    const std::string kept = home.ConfigHome() + "/Mardolin/EndNotice.txt";
    const std::string said = "設定の保存に失敗しました、環境を変えて起動してください\r\n" + ini + "\r\n";

    QProcess process;
    process.setProcessEnvironment(UserEnvironment(home));
    // As root a read-only folder is a read-only mount in a mount namespace of the program's own.
    if (root)
        process.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                  QStringLiteral("private"), program});
    else
        process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(brl::test::kHangMs));
    ASSERT_TRUE(brl::test::WaitWhileRunning(
        process, [&] { return brl::test::AnyRunMarker() && brl::PathExists(socket); }))
        << process.readAllStandardError().toStdString();
    const pid_t pid = static_cast<pid_t>(process.processId());
    const std::string before = brl::test::ReadFileBytes(ini);
    if (root) {
        const QString target = QString::number(pid);
        const QString folder = QString::fromStdString(data);
        ASSERT_TRUE(RunsQuietly(QStringLiteral("nsenter"), {QStringLiteral("-t"), target, QStringLiteral("-m"),
                                                            QStringLiteral("mount"), QStringLiteral("--bind"), folder,
                                                            folder}));
        // The mount turns read-only only while no file on it is open for writing, and the
        // program writes in its folder as its first views come up after the first paint.
        ASSERT_TRUE(brl::test::WaitWhileRunning(process, [&] {
            return RunsQuietly(QStringLiteral("nsenter"),
                               {QStringLiteral("-t"), target, QStringLiteral("-m"), QStringLiteral("mount"),
                                QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder, folder});
        }));
    } else {
        ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
    }

    const auto firstSignal = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    const bool told = brl::test::WaitWhileRunning(
        process, [&] { return brl::test::ReadFileBytes(kept).find(brl::Utf8ToCp932(said)) != std::string::npos; });
    if (!root)
        ::chmod(data.c_str(), 0755);
    if (!told) {
        process.kill();
        process.waitForFinished(brl::test::kHangMs);
        FAIL() << "the failed save was not kept: " << brl::test::ReadFileBytes(kept);
    }
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(brl::test::kHangMs));
    // The message's own wait of 30 seconds runs from its coming, after the first signal: an end
    // sooner than that after the first signal is the second signal's doing.
    EXPECT_LT(std::chrono::steady_clock::now() - firstSignal, std::chrono::seconds(30));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(brl::test::ReadFileBytes(ini), before);

    // The words wait whole for the next start.
    EXPECT_NE(brl::test::ReadFileBytes(kept).find(brl::Utf8ToCp932(said)), std::string::npos);
}

// A machine so busy that the engine's first process does not start for a minute and a half (or a
// scanner that holds it so long): the start says what it waits for and comes up once the engine
// does, never refusing.
TEST_F(ProgramStartTest, AWebEngineStoppedForMinutesIsWaitedForAndTheProgramComesUp)
{
    EngineHelper helper(home);
    helper.StopChecks();
    QProcess process;
    QProcessEnvironment environment = UserEnvironment(home);
    helper.Into(environment);
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(ProgramPath()), {});
    ASSERT_TRUE(process.waitForStarted(brl::test::kHangMs));
    std::string errorOutput;
    const std::string waiting = "Webエンジン(Qt WebEngine)の起動を待っています。";
    ASSERT_TRUE(brl::test::WaitWhileRunning(process, [&] {
        errorOutput += process.readAllStandardError().toStdString();
        return errorOutput.find(waiting) != std::string::npos && helper.AnyHeld();
    })) << errorOutput;
    std::this_thread::sleep_for(std::chrono::seconds(90));
    helper.ContinueChecks();

    const std::string socket = home.Root() + "/runtime/brelvane-mailer.sock";
    const bool up = brl::test::WaitWhileRunning(process, [&] {
        errorOutput += process.readAllStandardError().toStdString();
        return brl::test::AnyRunMarker() && brl::PathExists(socket);
    });
    errorOutput += process.readAllStandardError().toStdString();
    EXPECT_TRUE(up) << errorOutput;
    EXPECT_EQ(errorOutput.find("起動できないため"), std::string::npos) << errorOutput;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(brl::test::kHangMs));
    EXPECT_EQ(process.exitCode(), 0);
}

// An engine seen to start is not checked again at the next start; one that changed since is,
// and what stops it is named.
// The web engine's libraries are its module's, loaded with the first web view after the window's
// first paint: the program's own start loads none of them.
TEST_F(ProgramStartTest, TheProgramsOwnStartLoadsNoLibraryOfTheWebEngine)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QString::fromStdString(ProgramPath())});
    ASSERT_TRUE(ldd.waitForFinished(brl::test::kHangMs));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(u"libQt6Widgets")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(u"WebEngine")) << libraries.toStdString();
}

TEST_F(ProgramStartTest, OnlyAnEngineNotSeenToStartIsCheckedAndWhatStopsItIsNamed)
{
    EngineHelper helper(home);
    QProcessEnvironment environment = UserEnvironment(home);
    helper.Into(environment);
    const QString program = QString::fromStdString(ProgramPath());
    // Runs the program with `environment` until its window is up or it ended; its stderr.
    const auto start = [&](const QProcessEnvironment& with, bool expectUp) {
        QProcess process;
        process.setProcessEnvironment(with);
        process.start(program, {});
        EXPECT_TRUE(process.waitForStarted(brl::test::kHangMs));
        const std::string socket = home.Root() + "/runtime/brelvane-mailer.sock";
        std::string errorOutput;
        const bool up = brl::test::WaitWhileRunning(process, [&] {
            errorOutput += process.readAllStandardError().toStdString();
            return (brl::test::AnyRunMarker() && brl::PathExists(socket)) ||
                   errorOutput.find("起動できないため") != std::string::npos;
        });
        EXPECT_EQ(up && errorOutput.find("起動できないため") == std::string::npos, expectUp) << errorOutput;
        ::kill(static_cast<pid_t>(process.processId()), up && expectUp ? SIGTERM : SIGKILL);
        EXPECT_TRUE(process.waitForFinished(brl::test::kHangMs));
        errorOutput += process.readAllStandardError().toStdString();
        brl::test::RemoveRunMarkers();
        return errorOutput;
    };

    start(environment, true);
    EXPECT_GT(helper.ChecksRun(), 0u);
    const std::size_t checks = helper.ChecksRun();
    start(environment, true);
    // The second start brought up its own engine alone: no check ran before it.
    EXPECT_EQ(helper.ChecksRun(), checks);

    // Changes of the engine that its record sees: each start after one is checked and named.
    const std::string brokenHelper = home.Root() + "/broken.sh";
    brl::test::WriteFileBytes(brokenHelper, "#!/bin/sh\necho \"$0: error while loading shared libraries: libnss3.so: "
                                            "cannot open shared object file\" >&2\nexit 127\n");
    ::chmod(brokenHelper.c_str(), 0755);
    const struct {
        const char* variable;
        std::string value;
        const char* cause;
    } changes[] = {
        {"QTWEBENGINE_RESOURCES_PATH", home.Root() + "/none", "リソースファイル"},
        {"QTWEBENGINEPROCESS_PATH", brokenHelper, "必要なライブラリ libnss3.so がありません。"},
        {"BRELVANE_WEB_MODULE", home.Root() + "/none.so", "Webエンジンの部品 "},
    };
    for (const auto& change : changes) {
        QProcessEnvironment changed = environment;
        changed.insert(QString::fromLatin1(change.variable), QString::fromStdString(change.value));
        const std::string errorOutput = start(changed, false);
        EXPECT_NE(errorOutput.find(change.cause), std::string::npos) << change.variable << errorOutput;
    }
}

// A helper of the engine that fails while the program runs leaves its pages blank: the page's
// helper ends, the program drops the engine's record (the next start checks), checks the engine
// beside itself and names the cause (never saying that the program cannot start), and goes on.
// A helper that was only killed passes the check, and the record is written again.
TEST_F(ProgramStartTest, AHelperThatFailsWhileTheProgramRunsIsNamedAndTheProgramGoesOn)
{
    // The engine's resource files, as links in a folder that can be taken away.
    const QString installed = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral(u"/resources");
    const std::string resources = home.Root() + "/resources";
    ASSERT_TRUE(brl::CreateDirectories(resources));
    for (const QString& name : QDir(installed).entryList(QDir::Files))
        ASSERT_EQ(::symlink((installed + u'/' + name).toLocal8Bit().constData(),
                            (resources + "/" + name.toStdString()).c_str()), 0);
    EngineHelper helper(home);
    const struct {
        const char* what;
        std::function<void()> breakIt;
        const char* cause;   // none: the check passes
    } cases[] = {
        {"killed only", [] {}, nullptr},
        {"library gone", [&] { helper.Break(); }, "必要なライブラリ libnss3.so がありません。"},
        {"resources gone", [&] { std::filesystem::remove_all(resources); }, "リソースファイル"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        QProcessEnvironment environment = UserEnvironment(home);
        helper.Into(environment);
        environment.insert(QStringLiteral("QTWEBENGINE_RESOURCES_PATH"), QString::fromStdString(resources));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(ProgramPath()), {});
        ASSERT_TRUE(process.waitForStarted(brl::test::kHangMs));
        const pid_t pid = static_cast<pid_t>(process.processId());
        std::string errorOutput;
        const auto read = [&] { errorOutput += process.readAllStandardError().toStdString(); };
        ASSERT_TRUE(brl::test::WaitWhileRunning(process, [&] {
            read();
            return brl::FileExists(brl::WebEngineRecordPath()) && !RenderersOf(pid).empty();
        })) << errorOutput;

        const std::size_t checks = helper.ChecksRun();
        c.breakIt();
        for (pid_t renderer : RenderersOf(pid))
            ::kill(renderer, SIGKILL);
        const std::string named = "Webエンジン(Qt WebEngine)が動かなくなったため";
        // Either way a check starts an engine of its own first: on a machine at full load that
        // alone has taken 90 s, so these bounds are twice the usual one.
        if (c.cause) {
            ASSERT_TRUE(brl::test::WaitWhileRunning(process, [&] {
                read();
                return errorOutput.find(named) != std::string::npos;
            }, 2 * brl::test::kHangMs)) << errorOutput;
            EXPECT_NE(errorOutput.find(c.cause), std::string::npos) << errorOutput;
            EXPECT_EQ(errorOutput.find("プログラムを開始できません"), std::string::npos) << errorOutput;
            EXPECT_FALSE(brl::FileExists(brl::WebEngineRecordPath()));
        } else {
            // The record goes and comes back once the check passed.
            ASSERT_TRUE(brl::test::WaitWhileRunning(process, [&] {
                return helper.ChecksRun() > checks && brl::FileExists(brl::WebEngineRecordPath()) &&
                       ProcessesBelow(pid, brl::kWebEngineCheckArgument).empty();
            }, 2 * brl::test::kHangMs));
            read();
            EXPECT_EQ(errorOutput.find(named), std::string::npos) << errorOutput;
        }
        // The program goes on, and ends as it always does.
        EXPECT_EQ(process.state(), QProcess::Running);
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(process.waitForFinished(brl::test::kHangMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        brl::test::RemoveRunMarkers();
        helper.Mend();
    }
}

TEST(WebEngineFailureTest, TheCauseIsNamedFromWhatTheEngineWrote)
{
    const struct {
        const char* errorOutput;
        int exitCode;
        const char* cause;
    } cases[] = {
        {"[1:1:ERROR:zygote_host_impl_linux.cc(90)] Running as root without --no-sandbox is not supported.", 1,
         "管理者(root)ではWebエンジンのサンドボックスを使えません"},
        {"[1:1:FATAL:zygote_host_impl_linux.cc(128)] No usable sandbox! Update your kernel", -2,
         "サンドボックスを使えません（ユーザー名前空間が無効になっています）"},
        {"/usr/lib/qt6/libexec/QtWebEngineProcess: error while loading shared libraries: libnss3.so: cannot "
         "open shared object file",
         5, "必要なライブラリ libnss3.so がありません。"},
        {"The following paths were searched for Qt WebEngine resources:\n  /x\nbut could not find any.", -2,
         "リソースファイルが見つかりません"},
        {"", brl::kNoAnswer, "時間内に応答しません"},
        {"", 7, "終了コード 7"},
    };
    for (const auto& c : cases) {
        const std::string text = brl::Cp932ToUtf8(brl::DescribeWebEngineFailure(c.errorOutput, c.exitCode));
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_EQ(text.rfind("Webエンジン(Qt WebEngine)を起動できないため", 0), 0u) << text;
    }
}

} // namespace
