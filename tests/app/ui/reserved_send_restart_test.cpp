// The real program started on the files of a send reservation whose send was killed while a
// mail was going out: it sends nothing by itself, takes the delivered recipient out of the
// reservation, holds the one in doubt back and keeps holding it while its question has no
// answer (the program is ended by SIGTERM while the question is shown).
#include "addrlist/list_files.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservations.h"
#include "send/send_box_journal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using brl::test::IniValue;
using brl::test::kHangMs;
using brl::test::SendBoxAddresses;
using brl::test::WaitWhileRunning;

std::string ProgramPath()
{
    return brl::JoinPath(brl::ParentPath(brl::ParentPath(brl::ExecutablePath())), "app", "brelvane");
}

TEST(ReservedSendRestart, TheProgramHoldsTheRecipientInDoubtUntilItIsAnswered)
{
    const std::string program = ProgramPath();
    if (!brl::FileExists(program))
        GTEST_SKIP() << "program not built: " << program;
    brl::test::TempHome home;
    const brl::DataFolderPaths paths = brl::DefaultDataFolderPaths();
    CreateDataFolders(paths);

    // A prepared send reservation running (Now 1): user1 delivered, user2's final "." sent.
    CReservationTable table;
    table.Num = 1;
    table.Now = 1;
    table.Project[0] = "案内"_sj;
    table.Date[0] = table.Time[0] = std::time(nullptr);
    table.Save[0] = 1;
    table.Count[0] = 3;
    table.SBoxf[0] = brl::JoinPath(paths.m_jobFolder, "S0000.txt");
    table.Projf[0] = brl::JoinPath(paths.m_jobFolder, "P0000.txt");
    table.Infof[0] = brl::JoinPath(paths.m_jobFolder, "I0000.txt");
    ASSERT_TRUE(brl::WriteFileAtomic(table.SBoxf[0], "u1,user1@example.jp\r\nu2,user2@example.jp\r\nu3,user3@example.jp\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(table.Projf[0], "Name=x\r\n"));
    ASSERT_TRUE(brl::WriteFileAtomic(table.Infof[0], "Subject=x\r\n"));
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kJobFolder, table));
    {
        brl::AddressListModel rows;
        rows.InitForList(brl::kSendBoxListId);
        rows.SetupSendBoxColumns(2);
        ASSERT_TRUE(brl::ReadListFile(rows, table.SBoxf[0]));
        brl::SendBoxJournal journal(table.SBoxf[0]);
        std::string error;
        journal.Begin(rows, error);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(journal.Starting(0, 0));
        journal.Delivered(0);
        ASSERT_TRUE(journal.Starting(1, 1));
    }
    const std::string file = table.FilePath[0];
    const std::string held = brl::JoinPath(paths.m_jobFolder, "H0000.txt");

    QProcess run;
    run.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    run.start(QString::fromStdString(program), {});
    ASSERT_TRUE(run.waitForStarted(kHangMs));
    // Folded at the start: the question about user2 is up, nothing is sent.
    ASSERT_TRUE(WaitWhileRunning(run, [&] { return IniValue(file, "Now") == "0" && brl::FileExists(held); }))
        << "program state " << run.state() << ", exit code " << run.exitCode();
    EXPECT_EQ(SendBoxAddresses(table.SBoxf[0]), std::vector<std::string>{"user3@example.jp"});
    EXPECT_EQ(SendBoxAddresses(held), std::vector<std::string>{"user2@example.jp"});
    EXPECT_EQ(IniValue(file, "Count"), "1");
    EXPECT_EQ(run.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(kHangMs));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    // Not answered: still held, and named again at the next start.
    EXPECT_EQ(SendBoxAddresses(held), std::vector<std::string>{"user2@example.jp"});
    EXPECT_EQ(IniValue(file, "Holdf"), held);
    EXPECT_EQ(SendBoxAddresses(table.SBoxf[0]), std::vector<std::string>{"user3@example.jp"});
}

} // namespace
