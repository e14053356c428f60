// The web engine starts while the window's threads run (the list loads, the mail preview, the
// send), and those threads read the process's environment: a date takes TZ, every local time
// of the C library and of Qt reads it. When the engine, starting, adds a variable, the C library
// moves the whole environment and frees the old one under a reader, which then crashes. The
// program sets what the engine sets before any thread exists, so that the engine's own write
// only replaces a value.
#include "app/ui/main_window_preview.h"
#include "app/ui/web_engine_start.h"
#include "core/dates.h"
#include "platform/engine_environment.h"
#include "platform/process.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace brl {
namespace {

std::set<std::string> VariableNames()
{
    std::set<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        names.insert(text.substr(0, text.find('=')));
    }
    return names;
}

class EngineEnvironmentTest : public test::MainWindowFixture {};

// Run alone, as ctest runs it, so that this is the process's first web engine.
TEST_F(EngineEnvironmentTest, TheEngineStartingWhileThreadsReadTheEnvironmentAddsNoVariable)
{
    const std::set<std::string> before = VariableNames();
    // What a preview's worker does for every mail it shows, as fast as it can.
    std::atomic<bool> stop = false;
    std::atomic<long> dates = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            if (!FormatDateHeader(false, {}).empty())
                ++dates;
        }
    });
    StartShown();
    ASSERT_NE(window->WebView(kContentBrowserId), nullptr);
    EXPECT_TRUE(window->WebViewsMade());
    stop = true;
    reader.join();
    EXPECT_GT(dates.load(), 0);
    const std::set<std::string> after = VariableNames();
    std::string added;
    for (const std::string& name : after)
        if (!before.count(name))
            added += name + " ";
    EXPECT_EQ(added, "") << "the web engine added these variables to the environment while threads ran";
}

// Started as root, the program turns its own web engine's sandbox off: a browser opened from a
// mail's link, an editor or nslookup keeps its own.
TEST(RootSandboxTest, TheSandboxTurnedOffForRootIsTheProgramsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // The tests turn it off for themselves; this start is a terminal's, which has not.
    ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    ASSERT_TRUE(TurnOffSandboxForRoot());
    EXPECT_STREQ(std::getenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");

    test::ScratchDir dir;
    const std::string out = dir.File("said");
    test::WriteFileBytes(out, "");
    const ProgramResult run =
        RunProgramToFile({"sh", "-c", "printf '%s' \"${QTWEBENGINE_DISABLE_SANDBOX-unset}\""}, out, test::kHangMs);
    ASSERT_EQ(run.run, ProgramRun::Exited);
    EXPECT_EQ(test::ReadFileBytes(out), "unset");
    EXPECT_FALSE(ProcessEnvironmentForOtherPrograms().contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")));
}

} // namespace
} // namespace brl
