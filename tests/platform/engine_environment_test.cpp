// What the program sets in its own environment for the web engine and the X platform stays
// its own: a program it starts gets the environment the user gave, a variable the user set
// with the user's value.
#include "platform/engine_environment.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tests/support/peer_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace brl {
namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EngineEnvironment, AProgramStartedGetsTheUsersVariablesAndNotTheProgramsOwn)
{
    // The user chose a value of one; the other the program sets itself.
    ::setenv("force_s3tc_enable", "false", 1);
    ::unsetenv("QT_XCB_GL_INTEGRATION");
    PresetWebEngineEnvironment();
    ASSERT_STREQ(std::getenv("QT_XCB_GL_INTEGRATION"), "none");
    ASSERT_STREQ(std::getenv("force_s3tc_enable"), "false");

    test::ScratchDir dir;
    const std::string out = dir.File("said");
    { std::ofstream(out).flush(); }
    const ProgramResult run = RunProgramToFile(
        {"sh", "-c", "printf '%s %s %s' \"${force_s3tc_enable-unset}\" \"${QT_XCB_GL_INTEGRATION-unset}\" \"$HOME\""},
        out, 120000);
    ASSERT_EQ(run.run, ProgramRun::Exited);
    EXPECT_EQ(Read(out), std::string("false unset ") + std::getenv("HOME"));

    const QProcessEnvironment forQt = ProcessEnvironmentForOtherPrograms();
    EXPECT_FALSE(forQt.contains(QStringLiteral("QT_XCB_GL_INTEGRATION")));
    EXPECT_EQ(forQt.value(QStringLiteral("force_s3tc_enable")), QStringLiteral("false"));
    EXPECT_EQ(forQt.value(QStringLiteral("HOME")), QString::fromLocal8Bit(std::getenv("HOME")));
}

} // namespace
} // namespace brl
