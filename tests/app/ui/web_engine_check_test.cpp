// The start's wait for a web engine that has not been seen to start: a notice says what the
// start waits for, and its button ends the start with the check.
#include "app/ui/web_engine_start.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace
