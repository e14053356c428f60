// The start's wait for a web engine that has not been seen to start: a notice says what the
// start waits for, and its button ends the start with the check. Helpers that fail while the
// program runs: one check and one message for pages failing together, none again for an engine
// already named.
#include "app/ui/web_engine_start.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

TEST(WebEngineCheckTest, AStartWaitingForTheEngineSaysSoAndItsButtonEndsTheWaitAndTheCheck)
{
    brl::test::TempHome home;
    // A check that never answers: a machine too busy to run it.
    const std::string check = home.Root() + "/check.sh";
    const std::string pidFile = home.Root() + "/check.pid";
    brl::test::WriteFileBytes(check, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 3600\n");
    ::chmod(check.c_str(), 0755);

    QString shown;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || !brl::FileExists(pidFile))
                continue;
            shown = box->text();
            if (QAbstractButton* button = box->buttons().value(0)) {
                shown += u'|' + button->text();
                button->click();
            }
        }
    });
    user.start(20);
    const brl::WebEngineCheck result = brl::CheckWebEngineForStart(QString::fromStdString(check), 0);
    user.stop();

    EXPECT_EQ(result.outcome, brl::WebEngineCheck::Outcome::Quit);
    EXPECT_TRUE(shown.startsWith(u"Webエンジン(Qt WebEngine)の起動を待っています。")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"|終了")) << shown.toStdString();
    const int pid = std::atoi(brl::test::ReadFileBytes(pidFile).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(brl::PathExists("/proc/" + std::to_string(pid)));
    // Nothing was seen to start: the next start checks again.
    EXPECT_FALSE(brl::PathExists(brl::WebEngineRecordPath()));
}

// A check program that notes each run and fails as an engine whose helper lost a library does
// while its flag file is there, else passes.
class FakeCheck {
public:
    explicit FakeCheck(const brl::test::TempHome& home)
        : m_script(home.Root() + "/check.sh"), m_runs(home.Root() + "/check.runs"), m_fail(home.Root() + "/check.fail")
    {
        brl::test::WriteFileBytes(m_script, "#!/bin/sh\necho run >> '" + m_runs + "'\n[ -e '" + m_fail +
                                                "' ] || exit 0\necho \"QtWebEngineProcess: error while loading shared "
                                                "libraries: libnss3.so: cannot open shared object file\" >&2\nexit 127\n");
        ::chmod(m_script.c_str(), 0755);
    }
    QString Program() const { return QString::fromStdString(m_script); }
    void Fail(bool fail) const
    {
        if (fail)
            brl::test::WriteFileBytes(m_fail, "");
        else
            brl::RemoveFile(m_fail);
    }
    std::size_t Runs() const { return brl::test::ReadFileBytes(m_runs).size() / 4; }

private:
    std::string m_script, m_runs, m_fail;
};

// A record the program cannot write (a folder in its place, a file in the place of its folder)
// is named once, with the file and why, and kept in the spare place: the next start runs no
// check and says nothing. Where neither place takes it, every start checks and says so.
TEST(WebEngineCheckTest, ARecordThatCannotBeKeptIsNamedOnceAndKeptInTheSparePlace)
{
    struct Case {
        const char* what;
        bool folderInItsPlace;
        bool spareBlocked;
    } cases[] = {
        {"a folder in its place", true, false},
        {"a file in the place of its folder", false, false},
        {"neither place takes it", true, true},
    };
    for (const Case& c : cases) {
        brl::test::TempHome home;
        const FakeCheck check(home);
        const std::string record = brl::WebEngineRecordPath();
        std::filesystem::remove_all(record);
        std::filesystem::remove_all(brl::ParentPath(record));
        if (c.folderInItsPlace) {
            ASSERT_TRUE(brl::CreateDirectories(record + "/x")) << c.what;
        } else {
            ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(brl::ParentPath(record)))) << c.what;
            brl::test::WriteFileBytes(brl::ParentPath(record), "not a folder");
        }
        if (c.spareBlocked)
            ASSERT_TRUE(brl::CreateDirectories(brl::WebEngineSpareRecordPath() + "/x")) << c.what;
        for (int start = 1; start <= 2; ++start) {
            testing::internal::CaptureStderr();
            const brl::WebEngineCheck result = brl::CheckWebEngineForStart(check.Program(), brl::test::kHangMs);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(result.outcome, brl::WebEngineCheck::Outcome::Passed) << c.what;
            EXPECT_EQ(check.Runs(), c.spareBlocked ? std::size_t(start) : 1u) << c.what << " start " << start;
            if (start == 2 && !c.spareBlocked) {
                EXPECT_EQ(said, "") << c.what;
                continue;
            }
            EXPECT_NE(said.find("Webエンジンを確認した記録を次のファイルに書けないため"), std::string::npos) << said;
            EXPECT_NE(said.find(record), std::string::npos) << said;
            EXPECT_NE(said.find(c.spareBlocked ? std::string("起動のたびに確認します")
                                               : brl::WebEngineSpareRecordPath() + " に書きました"),
                      std::string::npos)
                << said;
        }
    }
}

// A variable of the engine set for the test's length: the engine's fingerprint moves with it.
class EngineVariable {
public:
    ~EngineVariable() { qunsetenv(kName); }
    void Set(const std::string& value) { qputenv(kName, QByteArray::fromStdString(value)); }

private:
    static constexpr const char* kName = "QTWEBENGINE_LOCALES_PATH";
};

// Every page's helper dies when the engine breaks: the failures that come together, and those
// that come while the message is up, are one check and one message; the same engine failing again
// once the user was told shows nothing more and runs no check, while a changed engine is checked
// and named again, and after a check that passed a new failure is named again.
TEST(WebEngineCheckTest, HelpersFailingTogetherGetOneMessageAndAnEngineNamedOnceIsNotNamedAgain)
{
    using brl::HelperFailureCheck;
    brl::test::TempHome home;
    FakeCheck check(home);
    EngineVariable engine;
    std::vector<std::string> messages;
    std::vector<HelperFailureCheck> whileShown;
    const brl::MessageHandler previous =
        brl::SetMessageHandler([&](const std::string& text, const std::string&, unsigned) {
            messages.push_back(brl::Cp932ToUtf8(text));
            // A page whose helper's end is told while the message is up.
            whileShown.push_back(brl::CheckWebEngineAfterHelperFailure(check.Program()));
            return brl::IDOK;
        });
    const auto messagesCome = [&](std::size_t count) {
        return brl::test::WaitFor([&] { return messages.size() >= count; }, brl::test::kHangMs);
    };

    check.Fail(true);
    ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(brl::WebEngineRecordPath())));
    brl::test::WriteFileBytes(brl::WebEngineRecordPath(), "an engine that started once");
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Started);
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Joined);
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Joined);
    ASSERT_TRUE(messagesCome(1));
    EXPECT_EQ(messages[0].rfind("Webエンジン(Qt WebEngine)が動かなくなったため、メールやページを表示できません。"
                                "プログラムを終了し、原因を取り除いてから起動し直してください。\n"
                                "原因: 必要なライブラリ libnss3.so がありません。",
                                0),
              0u)
        << messages[0];
    EXPECT_EQ(whileShown, std::vector<HelperFailureCheck>{HelperFailureCheck::Joined});
    EXPECT_FALSE(brl::PathExists(brl::WebEngineRecordPath()));
    // Told once: each page shown afterwards fails alike and is not named again.
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::AlreadyNamed);
    EXPECT_EQ(check.Runs(), 1u);
    EXPECT_EQ(messages.size(), 1u);

    // The engine's files changed since (here a folder of it named anew) and still failing: named
    // again.
    engine.Set(home.Root() + "/locales");
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Started);
    ASSERT_TRUE(messagesCome(2));
    EXPECT_EQ(check.Runs(), 2u);

    // Changed and passing: no message, the record back; a failure after that is checked and named.
    engine.Set(home.Root() + "/other-locales");
    check.Fail(false);
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Started);
    ASSERT_TRUE(brl::test::WaitFor([&] { return brl::PathExists(brl::WebEngineRecordPath()); }, brl::test::kHangMs));
    check.Fail(true);
    EXPECT_EQ(brl::CheckWebEngineAfterHelperFailure(check.Program()), HelperFailureCheck::Started);
    ASSERT_TRUE(messagesCome(3));
    EXPECT_EQ(check.Runs(), 4u);
    EXPECT_EQ(whileShown.size(), 3u);
    brl::SetMessageHandler(previous);
}

} // namespace
