// Reserved sends against aiosmtpd on 127.0.0.1: a project's send box prepared into a
// reservation and sent from its copies, preparations stopped at every step, the program
// killed during a preparation or a send, and the rows of deleted reservations going back.
#include "send/reserved_send.h"

#include "addrlist/list_files.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"
#include "tests/support/failing_folders.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

extern char** environ;

namespace {

using namespace brl::test;

const char* const kChildData = "BRL_RESERVED_CHILD_DATA";
const char* const kChildPort = "BRL_RESERVED_CHILD_PORT";
const char* const kChildStep = "BRL_RESERVED_CHILD_STEP";
const char* const kChildHonorific = "BRL_RESERVED_CHILD_HONORIFIC";
const char* const kDeleteChildData = "BRL_RESERVED_DELETE_CHILD_DATA";
const char* const kDeleteChildLast = "BRL_RESERVED_DELETE_CHILD_LAST";
constexpr int kSendStep = 100;   // the child is killed during the send, not the preparation

struct StepStop {};

class ReservedSendTest : public SendFixture {
protected:
    void SetUp() override
    {
        SendFixture::SetUp();
        const std::string list = brl::JoinPath(paths.m_dataFolder, "list.csv");
        brl::WriteFileAtomic(list, "a,a@example.jp\r\n");
        projects.m_projects[0].m_name = project;
        projects.m_projects[0].m_file = list;
        job.m_tMode = 0;
    }
    void TearDown() override
    {
        brl::SetPrepareStepHook({});
        SendFixture::TearDown();
    }

    // A timed reservation of the project whose start has passed, not yet prepared.
    void Register(int folder = brl::kTimerFolder)
    {
        CReservationTable table;
        ReadReservationFiles(paths, folder, table);
        const int s = table.Num;
        table.Project[s] = project;
        table.Date[s] = table.Time[s] = std::time(nullptr) - 60;
        table.Num = s + 1;
        ASSERT_TRUE(WriteReservationFiles(paths, folder, table));
    }

    // A fresh timed reservation of `rows` recipients, no logs.
    void StartOver(int rows)
    {
        DeleteFolderFiles(2, paths.m_timerFolder, paths);
        std::filesystem::remove_all(brl::JoinPath(paths.m_dataFolder, "Log"));
        sendBox.DeleteAllItems();
        AddRows(rows);
        Register();
    }

    CReservationTable Table(int folder = brl::kTimerFolder) const
    {
        CReservationTable table;
        ReadReservationFiles(paths, folder, table);
        return table;
    }

    // The reservation sent as the timed-send window sends it: chosen, rebuilt from its copies,
    // the loop over its "S" copy, the result written.
    brl::ReservedRun SendDue(int folder = brl::kTimerFolder, const std::string& file = {})
    {
        brl::ReservedRun run = brl::BeginReservedRun(paths, folder, file, projects);
        if (run.slot == 0)
            return run;
        CProject record;
        CSendJob sent;
        LoadReservedJob(paths, folder, Table(folder), run.slot, record, sent, &servers);
        brl::AddressListModel list;
        LoadReservedRecipients(run, record, list);
        state = brl::kSendStateRunning;
        std::string log;
        if (list.GetItemCount() > 0)
            RunSendLoop(sent, run.sendBoxCopy, list, state, env, &log);
        FinishReservedRun(paths, run, true, state.load(), list.GetItemCount(), log);
        return run;
    }

    // Addresses of a send box file.
    static std::vector<std::string> Rows(const std::string& path)
    {
        std::vector<std::string> out;
        brl::AddressListModel list;
        list.InitForList(brl::kSendBoxListId);
        list.SetupSendBoxColumns(2);
        brl::ReadListFile(list, path);
        for (int r = 0; r < list.GetItemCount(); ++r)
            out.emplace_back(list.GetItemText(r, 1));
        return out;
    }

    // Every address either in the project's send box or in the "S" copy of one reservation.
    std::map<std::string, int> Holders(int folder = brl::kTimerFolder) const
    {
        std::map<std::string, int> held;
        for (const std::string& a : Rows(boxPath))
            ++held[a];
        const CReservationTable table = Table(folder);
        for (int s = 0; s < table.Num; ++s)
            if (!table.SBoxf[s].empty())
                for (const std::string& a : Rows(table.SBoxf[s]))
                    ++held[a];
        return held;
    }

    // A body read from a stored mail of five files, which go with the run.
    void AttachMailFiles()
    {
        job.m_attf.clear();
        for (int n = 0; n < 5; ++n) {
            const std::string file = brl::JoinPath(paths.m_mailRoot, "Attf", "view0123abcd-1", brl::Format("doc%d.pdf", n));
            ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(file)));
            ASSERT_TRUE(brl::WriteFileAtomic(file, std::string(2000, static_cast<char>('a' + n))));
            job.m_attf += (n ? "|" : "") + file;
        }
    }

    // A new reservation of two recipients, prepared.
    void Reserve(int folder)
    {
        sendBox.DeleteAllItems();
        AddRows(2);
        Register(folder);
        ASSERT_TRUE(PrepareTimedSend(paths, folder, job).messages.empty());
    }

    // The reservation of `slot` deleted as the reservation dialogs delete it: the folder
    // written without it, then its recipients back to the project.
    void Delete(int folder, int slot)
    {
        CReservationTable table = Table(folder);
        CReservationTable gone;
        gone.Num = 1;
        gone.Project[0] = table.Project[slot];
        gone.SBoxf[0] = table.SBoxf[slot];
        CReservationTable kept;
        kept.Monitor = table.Monitor;
        for (int s = 0; s < table.Num; ++s)
            if (s != slot)
                CopyReservationSlot(table, s, kept, kept.Num++);
        ASSERT_TRUE(WriteReservationFiles(paths, folder, kept));
        ASSERT_EQ(ReturnReservationRows(paths, folder, gone, 0), "");
    }

    // Every file and folder below a reservation folder, by its path there.
    std::vector<std::string> Entries(int folder) const
    {
        const std::filesystem::path dir = brl::Cp932ToUtf8(GetReservationFolder(paths, folder));
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            entries.push_back(entry.path().lexically_relative(dir).string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Whether each reservation of the folder finds every copy it names, and every file its
    // body names.
    void ExpectEveryReservationWhole(int folder)
    {
        const CReservationTable table = Table(folder);
        for (int s = 0; s < table.Num; ++s) {
            SCOPED_TRACE(table.FilePath[s]);
            EXPECT_FALSE(table.Unreadable[s]);
            // The "S" copy goes first when its recipients go back to their project (Holders).
            for (const std::string* copy : {&table.Projf[s], &table.Textf[s], &table.Infof[s]})
                EXPECT_TRUE(brl::FileExists(*copy)) << *copy;
            CProject record;
            CSendJob reserved;
            LoadReservedJob(paths, folder, table, s + 1, record, reserved, &servers);
            EXPECT_EQ(reserved.m_subject, job.m_subject);
            const std::vector<std::string> files = SplitSjisFields(reserved.m_attf, '|');
            EXPECT_EQ(files.size(), 5u);
            for (const std::string& file : files)
                EXPECT_EQ(brl::test::ReadFileBytes(brl::Cp932ToUtf8(file)).size(), 2000u) << file;
        }
    }

    pid_t StartChild(int port, int step)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back(std::string(kChildData) + "=" + home.DataHome());
        env.push_back(std::string(kChildPort) + "=" + std::to_string(port));
        env.push_back(std::string(kChildStep) + "=" + std::to_string(step));
        if (job.m_respFlag & 4)
            env.push_back(std::string(kChildHonorific) + "=1");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=ReservedSendTest.Child";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            return -1;
        return pid;
    }

    brl::ProjectTable projects;
};

TEST_F(ReservedSendTest, PreparedReservationIsSentFromItsCopies)
{
    StartSmtpd();
    AddRows(4);
    Register();
    const brl::PrepareResult prepared = PrepareTimedSend(paths, brl::kTimerFolder, job);
    ASSERT_TRUE(prepared.messages.empty()) << prepared.messages.front();
    EXPECT_EQ(prepared.slot, 1);
    const std::string timer = paths.m_timerFolder;
    EXPECT_EQ(prepared.infoPath, brl::JoinPath(timer, "I0000.txt"));

    // The send box moved; the settings, body and control data were copied.
    EXPECT_FALSE(BoxFileExists());
    CReservationTable table = Table();
    EXPECT_EQ(table.SBoxf[0], brl::JoinPath(timer, "S0000.txt"));
    EXPECT_EQ(table.Projf[0], brl::JoinPath(timer, "P0000.txt"));
    EXPECT_EQ(table.Textf[0], brl::JoinPath(timer, "T0000.txt"));
    EXPECT_EQ(table.Save[0], 1);
    EXPECT_EQ(table.Count[0], 4);
    EXPECT_EQ(Rows(table.SBoxf[0]).size(), 4u);
    // Nothing left to prepare.
    EXPECT_EQ(PrepareTimedSend(paths, brl::kTimerFolder, job).slot, 0);

    // The project changes after the reservation: the reservation sends what was frozen.
    job.m_subject = "changed";
    SetReservationPending(true);
    const brl::ReservedRun run = SendDue();
    ASSERT_EQ(run.slot, 1);
    const std::vector<ReceivedMail> mails = Received();
    ASSERT_EQ(mails.size(), 4u);
    for (const ReceivedMail& mail : mails) {
        EXPECT_NE(mail.subject.find("様へのお知らせ"), std::string::npos) << mail.subject;
        EXPECT_NE(mail.body.find("ブレルベーン商店"), std::string::npos);
    }
    table = Table();
    EXPECT_EQ(table.Exe[0], 1);
    EXPECT_EQ(table.Count[0], 0);
    EXPECT_EQ(table.Now, 0);
    EXPECT_FALSE(table.LogFile[0].empty());
    EXPECT_TRUE(brl::FileExists(table.LogFile[0]));
    EXPECT_FALSE(brl::FileExists(table.SBoxf[0]));
    // Nothing is due any more.
    EXPECT_EQ(brl::BeginReservedRun(paths, brl::kTimerFolder, {}, projects).slot, 0);
}

TEST_F(ReservedSendTest, EmptyBodyHasNoTextCopyAndAnEmptyCopyEndsTheReservation)
{
    AddRows(2);
    job.m_body.clear();
    Register();
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    CReservationTable table = Table();
    EXPECT_TRUE(table.Textf[0].empty());
    EXPECT_FALSE(brl::FileExists(brl::JoinPath(paths.m_timerFolder, "T0000.txt")));

    // Its "S" copy emptied by hand: the reservation is done, not due again every second.
    ASSERT_TRUE(brl::WriteFileAtomic(table.SBoxf[0], ""));
    SetReservationPending(true);
    EXPECT_EQ(SendDue().slot, 1);
    table = Table();
    EXPECT_EQ(table.Exe[0], 1);
    EXPECT_EQ(table.Count[0], 0);
    EXPECT_EQ(brl::BeginReservedRun(paths, brl::kTimerFolder, {}, projects).slot, 0);
}

TEST_F(ReservedSendTest, FailedCopiesAreReportedAndTheReservationNeverRuns)
{
    struct Case {
        const char* name;
        char failing;        // the copy whose write fails; 0: the send box is missing
        std::string message;
    };
    const Case cases[] = {
        {"send box", 0, "送信予約準備に失敗しました。(送信先ファイルコピー)\n"_sj},
        {"settings", 'P', "送信予約準備に失敗しました。(プロジェクトファイルコピー)\n"_sj},
        {"body", 'T', "送信予約準備に失敗しました。(テキストファイルコピー)\n"_sj},
        {"control data", 'I', "送信予約準備に失敗しました。(テキスト情報ファイルコピー)\n"_sj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int folder : {brl::kTimerFolder})
            DeleteFolderFiles(2, GetReservationFolder(paths, folder), paths);
        brl::RemoveFile(boxPath);
        sendBox.DeleteAllItems();
        if (c.failing)
            AddRows(3);
        Register();
        const std::string letter(1, c.failing);
        auto previous = brl::SetWriteFaultHook([&](brl::WriteStep, const std::string& path) {
            return !c.failing || brl::ParentPath(path) != paths.m_timerFolder ||
                   path.find("/" + letter + "0000.txt") == std::string::npos;
        });
        const brl::PrepareResult result = PrepareTimedSend(paths, brl::kTimerFolder, job);
        brl::SetWriteFaultHook(previous);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0].rfind(c.message, 0), 0u);
        const CReservationTable table = Table();
        EXPECT_EQ(table.TErr[0], 1);
        EXPECT_EQ(brl::BeginReservedRun(paths, brl::kTimerFolder, {}, projects).slot, 0);
        // The rows are still in exactly one place.
        for (const auto& [address, n] : Holders())
            EXPECT_EQ(n, 1) << address;
    }
}

// The reservation cannot be saved at the end of its preparation: the copies made for it name
// nothing that stands, so they go; the next preparation makes its own and loses nobody.
TEST_F(ReservedSendTest, CopiesOfAPreparationThatCannotBeSavedGo)
{
    AttachMailFiles();
    job.m_subject = "ご案内"_sj;
    AddRows(3);
    Register();
    int writes = 0;
    auto previous = brl::SetWriteFaultHook([&](brl::WriteStep step, const std::string& path) {
        // The first write records the "S" copy; the last, that makes it whole, fails.
        return step != brl::WriteStep::Rename || brl::BaseName(path) != "Timer0000.txt" || ++writes < 2;
    });
    const brl::PrepareResult result = PrepareTimedSend(paths, brl::kTimerFolder, job);
    brl::SetWriteFaultHook(previous);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].rfind("送信予約準備に失敗しました。(予約情報の保存)\n"_sj, 0), 0u);
    EXPECT_EQ(Entries(brl::kTimerFolder), (std::vector<std::string>{"S0000.txt", "Timer0000.txt"}));
    for (const auto& [address, n] : Holders())
        EXPECT_EQ(n, 1) << address;

    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    ExpectEveryReservationWhole(brl::kTimerFolder);
    EXPECT_EQ(Rows(Table().SBoxf[0]).size(), 3u);
}

// A preparation stopped after any of its steps: every recipient is in the project's send box
// or in the reservation's copy, never both, never neither; the next preparation finishes it
// and the send mails everyone once.
TEST_F(ReservedSendTest, PreparationStoppedAtAnyStepLosesAndDoublesNobody)
{
    using Step = brl::PrepareStep;
    for (Step stopAt : {Step::Chosen, Step::Recorded, Step::Moved, Step::ProjectCopy, Step::TextCopy,
                        Step::InfoCopy}) {
        SCOPED_TRACE(static_cast<int>(stopAt));
        DeleteFolderFiles(2, paths.m_timerFolder, paths);
        sendBox.DeleteAllItems();
        AddRows(5);
        Register();
        brl::SetPrepareStepHook([stopAt](Step step) {
            if (step == stopAt)
                throw StepStop{};
        });
        EXPECT_THROW(PrepareTimedSend(paths, brl::kTimerFolder, job), StepStop);
        brl::SetPrepareStepHook({});
        std::map<std::string, int> held = Holders();
        EXPECT_EQ(held.size(), 5u);
        for (const auto& [address, n] : held)
            EXPECT_EQ(n, 1) << address;

        const brl::PrepareResult again = PrepareTimedSend(paths, brl::kTimerFolder, job);
        EXPECT_TRUE(again.messages.empty());
        EXPECT_FALSE(BoxFileExists());
        const CReservationTable table = Table();
        EXPECT_EQ(table.Save[0], 1);
        EXPECT_EQ(Rows(table.SBoxf[0]).size(), 5u);
    }
}

// The files a body read from stored mails go with the run (the end and the next start clear
// them): a reservation keeps copies of its own under their names, two of one name apart; a file
// the user chose elsewhere stays named where it is. The copies go with the reservations.
TEST_F(ReservedSendTest, AReservationKeepsItsOwnCopiesOfTheFilesThatGoWithTheRun)
{
    const std::string attf = brl::JoinPath(paths.m_mailRoot, "Attf");
    const std::string first = brl::JoinPath(attf, "view0123abcd-1", "doc.pdf");
    const std::string second = brl::JoinPath(paths.m_tempFolder, "DD-0123abcd", "doc.pdf");
    const std::string own = brl::JoinPath(paths.m_dataFolder, "mine.pdf");
    for (const std::string* file : {&first, &second, &own}) {
        ASSERT_TRUE(brl::CreateDirectories(brl::ParentPath(*file)));
        ASSERT_TRUE(brl::WriteFileAtomic(*file, "bytes of " + *file));
    }
    AddRows(2);
    job.m_attf = first + "|" + own + "|" + second;
    Register();
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    ASSERT_TRUE(brl::RemoveDirectoryTree(attf, paths.m_dataFolder));
    ASSERT_TRUE(brl::RemoveDirectoryTree(paths.m_tempFolder, paths.m_dataFolder));

    CProject record;
    CSendJob reserved;
    LoadReservedJob(paths, brl::kTimerFolder, Table(), 1, record, reserved, &servers);
    const std::string copies = brl::JoinPath(paths.m_timerFolder, "A0000");
    const std::vector<std::string> files = SplitSjisFields(reserved.m_attf, '|');
    EXPECT_EQ(files, (std::vector<std::string>{brl::JoinPath(copies, "doc.pdf"), own,
                                               brl::JoinPath(copies, "1", "doc.pdf")}));
    EXPECT_EQ(brl::test::ReadFileBytes(files[0]), "bytes of " + first);
    EXPECT_EQ(brl::test::ReadFileBytes(files[2]), "bytes of " + second);

    CReservationTable none;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, none));
    EXPECT_FALSE(brl::PathExists(copies));
    EXPECT_TRUE(brl::FileExists(own));
}

TEST_F(ReservedSendTest, DeletedReservationGivesItsUndeliveredRowsBack)
{
    AddRows(4);
    Register();
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    // A run of it was interrupted after the first two deliveries.
    CReservationTable table = Table();
    table.Now = 1;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    {
        brl::AddressListModel list;
        list.InitForList(brl::kSendBoxListId);
        list.SetupSendBoxColumns(2);
        brl::ReadListFile(list, table.SBoxf[0]);
        brl::SendBoxJournal journal(table.SBoxf[0]);
        std::string error;
        journal.Begin(list, error);
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(journal.Starting(r, r));
            journal.Delivered(r);
        }
        journal.Sync(true);
    }
    // Meanwhile the project got a new row of its own.
    sendBox.DeleteAllItems();
    sendBox.AppendRow({"新規"_sj, "new@example.jp", "", ""});
    ASSERT_EQ(brl::WriteListFile(sendBox, boxPath), "");

    EXPECT_EQ(ReturnReservationRows(paths, brl::kTimerFolder, table, 0), "");
    EXPECT_EQ(Rows(boxPath), (std::vector<std::string>{"new@example.jp", "user3@example.jp", "user4@example.jp"}));
    EXPECT_FALSE(brl::FileExists(table.SBoxf[0]));
}

TEST_F(ReservedSendTest, ChoiceOfTheRun)
{
    AddRows(2);
    Register();
    Register();
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    // The second was never prepared (its preparation stopped before it began): it cannot run.
    CReservationTable table = Table();
    table.Date[0] = table.Time[0] = std::time(nullptr) - 30;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    brl::ReservedRun run = brl::BeginReservedRun(paths, brl::kTimerFolder, {}, projects);
    EXPECT_EQ(run.slot, 0);
    EXPECT_EQ(Table().TErr[1], 1);

    // A copy path pointing out of the folder: the file does not read whole and never runs.
    table = Table();
    const std::string copyOfSlot0 = table.SBoxf[0];
    table.SBoxf[0] = boxPath;
    table.Now = 0;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
    run = brl::BeginReservedRun(paths, brl::kTimerFolder, {}, projects);
    EXPECT_EQ(run.slot, 0);
    EXPECT_EQ(Table().Unreadable[0], 1);
    EXPECT_EQ(Table().Now, 0);
    table.SBoxf[0] = copyOfSlot0;
    ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));

    // Send-reservation mode takes the slot of the file it is given.
    sendBox.DeleteAllItems();
    AddRows(1);
    Register(brl::kJobFolder);
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kJobFolder, job).messages.empty());
    const std::string file = Table(brl::kJobFolder).FilePath[0];
    EXPECT_EQ(brl::BeginReservedRun(paths, brl::kJobFolder, file, projects).slot, 1);
    EXPECT_EQ(brl::BeginReservedRun(paths, brl::kJobFolder, file + "x", projects).slot, 0);
}

// A server that refuses every recipient: the run ends as the send loop ends it, the
// reservation is done with every row left in its copy, and nobody got a mail.
TEST_F(ReservedSendTest, RefusingServerLeavesEveryRowInTheCopy)
{
    StartSmtpd({"--refuse", "user1@example.jp", "--refuse", "user2@example.jp", "--refuse", "user3@example.jp",
                "--refuse", "user4@example.jp"});
    AddRows(4);
    Register();
    ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
    SetReservationPending(true);
    ASSERT_EQ(SendDue().slot, 1);
    const CReservationTable table = Table();
    EXPECT_EQ(table.Exe[0], 1);
    EXPECT_EQ(table.Count[0], 4);
    EXPECT_EQ(Rows(table.SBoxf[0]).size(), 4u);
    EXPECT_TRUE(Received().empty());
}

// A timed send whose server stores a mail and closes without answering its final dot: the run
// goes on with the others, and that recipient is held back as after a kill at that moment,
// until the user chooses.
TEST_F(ReservedSendTest, AMailWithoutAnAnswerIsHeldUntilTheUserChooses)
{
    for (const bool resend : {true, false}) {
        SCOPED_TRACE(resend ? "sent again" : "dropped");
        StartOver(4);
        ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
        ScratchDir out;
        PeerProcess server;
        ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", out.Path(), "--fault", "close-after-dot", "--fault-at", "2"}));
        servers[0].m_svrSmtpPort = server.Port();
        SetReservationPending(true);
        ASSERT_EQ(SendDue().slot, 1);
        SetReservationPending(false);
        CReservationTable table = Table();
        EXPECT_EQ(table.Exe[0], 1);
        EXPECT_EQ(table.Count[0], 0);
        EXPECT_EQ(Table().Now, 0);
        ASSERT_FALSE(table.Holdf[0].empty());
        EXPECT_EQ(Rows(table.Holdf[0]), std::vector<std::string>{"user2@example.jp"});
        EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(table.SBoxf[0])));

        std::vector<std::string> asked;
        EXPECT_EQ(ResolveHeldReservationRows(paths, brl::kTimerFolder,
                                             [&](const std::string&, const std::vector<brl::InFlightRecipient>& rows) {
                                                 for (const brl::InFlightRecipient& r : rows)
                                                     asked.push_back(r.address);
                                                 return resend ? HeldRowsAnswer::Resend : HeldRowsAnswer::Drop;
                                             }),
                  "");
        EXPECT_EQ(asked, std::vector<std::string>{"user2@example.jp"});
        if (resend) {
            table = Table();
            table.Exe[0] = 0;
            ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
            SetReservationPending(true);
            EXPECT_EQ(SendDue().slot, 1);
            SetReservationPending(false);
        }
        EXPECT_EQ(StoredByRecipient({out.Path()}), (std::map<std::string, int>{{"user1@example.jp", 1},
                                                                     {"user2@example.jp", resend ? 2 : 1},
                                                                     {"user3@example.jp", 1},
                                                                     {"user4@example.jp", 1}}));
    }
}

// Fifty reservations made and deleted while another stands, in either folder: each takes its
// copies (the files of the stored mail among them) along, and the folder holds what stands and
// nothing more. A start clears what a stopped run left that no reservation names, and keeps
// what one names, recipients no reservation names, and what is no copy.
TEST_F(ReservedSendTest, CopiesLiveExactlyAsLongAsTheReservationThatNamesThem)
{
    AttachMailFiles();
    job.m_subject = "ご案内"_sj;
    for (int folder : {brl::kTimerFolder, brl::kJobFolder}) {
        SCOPED_TRACE(folder);
        Reserve(folder);
        const std::vector<std::string> standing = Entries(folder);
        ASSERT_TRUE(std::count(standing.begin(), standing.end(), "A0000"));
        for (int round = 0; round < 50; ++round) {
            Reserve(folder);
            ASSERT_EQ(Table(folder).Num, 2);
            Delete(folder, round % 2);
        }
        EXPECT_EQ(Entries(folder), standing);
        ExpectEveryReservationWhole(folder);

        // What runs stopped while preparing or removing left behind.
        const std::string dir = brl::Cp932ToUtf8(GetReservationFolder(paths, folder));
        struct Left {
            const char* name;
            std::string bytes;
            bool stays;
        };
        const Left left[] = {
            {"P0100.txt", "Project=x\r\n", false},
            {"T0100.txt", "body", false},
            {"I0100.txt", "Attf:" + GetReservationFolder(paths, folder) + "/A0100/doc.pdf\r\n", false},
            {"A0100/doc.pdf", "pdf", false},
            {"A0101/1/doc.pdf", "pdf", false},
            {"S0100.txt", "", false},
            {"S0101.txt", "u,u@example.jp\r\n", true},   // recipients nobody else knows of
            {"H0100.txt", "h,h@example.jp\r\n", true},
            {"memo.txt", "the user's", true},
            {"A01/x.txt", "the user's", true},
        };
        for (const Left& l : left) {
            std::filesystem::create_directories(std::filesystem::path(dir + "/" + l.name).parent_path());
            WriteFileBytes(dir + "/" + l.name, l.bytes);
        }
        ClearUnnamedReservationCopies(paths, folder);
        for (const Left& l : left)
            EXPECT_EQ(std::filesystem::exists(dir + "/" + l.name), l.stays) << l.name;
        ExpectEveryReservationWhole(folder);

        // A reservation file that does not read whole keeps every copy any of its lines names.
        WriteFileBytes(dir + "/" + (folder == brl::kJobFolder ? "Job" : "Timer") + "0009.txt",
                       "Project=x\r\nInfof=" + GetReservationFolder(paths, folder) + "/I0100.txt\r\n");
        WriteFileBytes(dir + "/I0100.txt", "kept");
        ClearUnnamedReservationCopies(paths, folder);
        EXPECT_TRUE(std::filesystem::exists(dir + "/I0100.txt"));
    }
}

// A disk that fills while the files of a stored mail are copied: the reservation keeps no half
// of them, the message names the system's reason, nobody is lost or doubled, and the
// reservation (which never runs) takes what it has along when it is deleted.
TEST_F(ReservedSendTest, AFullDiskLeavesNoHalfCopyAndSaysWhy)
{
    const std::string list = brl::JoinPath(paths.m_dataFolder, "list.csv");
    FullFolder full(brl::ToSystemPath(paths.m_dataFolder), 512 * 1024, 50 * 1024, [&] {
        CreateDataFolders(paths);
        brl::CreateDirectories(brl::ParentPath(boxPath));
        brl::WriteFileAtomic(list, "a,a@example.jp\r\n");
        AttachMailFiles();
        for (std::string& file : SplitSjisFields(job.m_attf, '|'))
            brl::WriteFileAtomic(file, std::string(20000, 'x'));
        AddRows(3);
        Register();
    });
    if (!full.Err())
        GTEST_SKIP() << full.Error();
    const brl::PrepareResult result = PrepareTimedSend(paths, brl::kTimerFolder, job);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].rfind("送信予約準備に失敗しました。(添付ファイルコピー)\n"_sj, 0), 0u) << result.messages[0];
    EXPECT_NE(result.messages[0].find(brl::ErrnoText(ENOSPC)), std::string::npos) << result.messages[0];
    EXPECT_EQ(Table().TErr[0], 1);
    for (const std::string& entry : Entries(brl::kTimerFolder))
        EXPECT_NE(entry.rfind("A0", 0), 0u) << entry;
    for (const auto& [address, n] : Holders())
        EXPECT_EQ(n, 1) << address;

    Delete(brl::kTimerFolder, 0);
    EXPECT_TRUE(Entries(brl::kTimerFolder).empty());
    EXPECT_EQ(Rows(boxPath).size(), 3u);
}

// The program killed at each removal while a reservation is deleted (one of two, and the
// last): a reservation left on the disk finds every copy it names, and after a start the
// folder holds what stands and nothing more.
TEST_F(ReservedSendTest, DeleteChild)
{
    const char* data = std::getenv(kDeleteChildData);
    if (!data)
        GTEST_SKIP() << "the program that KilledWhileDeletingAReservationLeavesItWholeOrGone kills";
    // Its own home lies in the killing test's, which takes it away.
    setenv("XDG_DATA_HOME", data, 1);
    SetUp();
    Delete(brl::kJobFolder, std::getenv(kDeleteChildLast) ? 0 : 1);
    std::_Exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(ReservedSendTest, KilledWhileDeletingAReservationLeavesItWholeOrGone)
{
    if (Spawn({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, {}) != 0)
        GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
    AttachMailFiles();
    job.m_subject = "ご案内"_sj;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string children = home.Root() + "/children";
    std::filesystem::create_directories(children);
    for (const bool last : {false, true}) {
        for (const char* call : {"unlink", "unlinkat"}) {
            bool finished = false;
            for (int n = 1; !finished; ++n) {
                SCOPED_TRACE(std::string(last ? "the last, " : "one of two, ") + call + " " + std::to_string(n));
                ASSERT_LT(n, 400);
                for (const auto& entry : std::filesystem::directory_iterator(brl::Cp932ToUtf8(paths.m_jobFolder)))
                    std::filesystem::remove_all(entry.path());
                brl::RemoveFile(boxPath);
                // A start clears the files of the stored mail: the child's start did.
                AttachMailFiles();
                if (!last)
                    Reserve(brl::kJobFolder);
                const std::vector<std::string> after = Entries(brl::kJobFolder);
                Reserve(brl::kJobFolder);
                const std::vector<std::string> before = Entries(brl::kJobFolder);
                // Gone, it leaves its recipients' copy until they are back in the project.
                const std::string gone = Table(brl::kJobFolder).SBoxf[last ? 0 : 1];
                std::vector<std::string> rowsBack = after;
                rowsBack.push_back(brl::BaseName(gone));
                std::sort(rowsBack.begin(), rowsBack.end());

                std::vector<std::string> env = {std::string(kDeleteChildData) + "=" + home.DataHome(),
                                                "TMPDIR=" + children};
                if (last)
                    env.push_back(std::string(kDeleteChildLast) + "=1");
                const int status = Spawn({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                          std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n),
                                          self, "--gtest_filter=ReservedSendTest.DeleteChild"},
                                         env);
                finished = status == 0;
                ExpectEveryReservationWhole(brl::kJobFolder);
                // Nobody is mailed twice, nobody lost: what the project and the reservations
                // hold is what was there, but for the rows still waiting in the deleted one's
                // copy once it is gone.
                const int expected = last ? 1 : 2;
                const std::map<std::string, int> held = Holders(brl::kJobFolder);
                const bool goneStands = Table(brl::kJobFolder).Num == (last ? 1 : 2);
                const int waiting = !goneStands && brl::FileExists(gone) ? 1 : 0;
                for (const std::string address : {"user1@example.jp", "user2@example.jp"}) {
                    const int n = held.count(address) ? held.at(address) : 0;
                    EXPECT_LE(n, expected) << address;
                    EXPECT_GE(n + waiting, expected) << address;
                }
                // The start.
                ClearUnnamedReservationCopies(paths, brl::kJobFolder);
                const std::vector<std::string> entries = Entries(brl::kJobFolder);
                if (finished)
                    EXPECT_EQ(entries, after);
                else
                    EXPECT_TRUE(entries == before || entries == rowsBack || entries == after) << ::testing::PrintToString(entries);
            }
        }
    }
}

// The program killed during a send: runs `SendDue` on this test's data folder.
TEST_F(ReservedSendTest, Child)
{
    const char* data = std::getenv(kChildData);
    if (!data)
        GTEST_SKIP() << "the program that KilledDuringPreparationOrSendMailsEveryoneOnce kills";
    std::filesystem::remove_all(home.Root());
    setenv("XDG_DATA_HOME", data, 1);
    SetUp();
    servers[0].m_svrSmtpPort = std::atoi(std::getenv(kChildPort));
    if (std::getenv(kChildHonorific)) {
        job.m_respFlag = 4;
        job.m_respStr = " 様"_sj;
    }
    const int step = std::atoi(std::getenv(kChildStep));
    if (step != kSendStep)
        brl::SetPrepareStepHook([step](brl::PrepareStep at) {
            if (static_cast<int>(at) == step)
                ::kill(::getpid(), SIGKILL);
        });
    PrepareTimedSend(paths, brl::kTimerFolder, job);
    SetReservationPending(true);
    SendDue();
    std::_Exit(0);
}

// Killed at each step of the preparation, and during the send while the server pauses before
// the next mail: after the restart, preparing and sending again mails every recipient exactly once.
TEST_F(ReservedSendTest, KilledDuringPreparationOrSendMailsEveryoneOnce)
{
    constexpr int kRows = 6;
    for (int step = 0; step <= static_cast<int>(brl::PrepareStep::Done) + 1; ++step) {
        const int childStep = step > static_cast<int>(brl::PrepareStep::Done) ? kSendStep : step;
        SCOPED_TRACE("killed at " + std::to_string(childStep));
        StartOver(kRows);

        ScratchDir first, second;
        PeerProcess pausing;
        ScratchDir flag;
        const std::string stalled = brl::JoinPath(flag.Path(), "stalled");
        ASSERT_TRUE(pausing.Start("send_smtpd.py",
                                  {"--out", first.Path(), "--stall-after", "3", "--stalled-file", stalled}));
        const pid_t child = StartChild(pausing.Port(), childStep);
        ASSERT_GT(child, 0);
        int status = 0;
        if (childStep == kSendStep) {
            // Killed while the server holds back its answer to the fourth mail's start: the
            // program has taken the third mail's answer by then, so its journal holds it. (The
            // third mail stored is not enough: its answer may still be on the way.)
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!brl::FileExists(stalled) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(brl::FileExists(stalled));
            ASSERT_EQ(StoredByRecipient({first.Path()}).size(), 3u);
            ::kill(child, SIGKILL);
        }
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        pausing.Stop();

        // The restart: the reservation is prepared again where needed and sent at standby.
        PeerProcess server;
        ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", second.Path()}));
        servers[0].m_svrSmtpPort = server.Port();
        ASSERT_TRUE(PrepareTimedSend(paths, brl::kTimerFolder, job).messages.empty());
        SetReservationPending(true);
        ASSERT_EQ(SendDue().slot, 1);
        SetReservationPending(false);

        const std::map<std::string, int> mails = StoredByRecipient({first.Path(), second.Path()});
        EXPECT_EQ(mails.size(), static_cast<std::size_t>(kRows));
        for (const auto& [address, n] : mails)
            EXPECT_EQ(n, 1) << address;
        const CReservationTable table = Table();
        EXPECT_EQ(table.Exe[0], 1);
        EXPECT_EQ(table.Count[0], 0);
        EXPECT_EQ(table.Now, 0);
        server.Stop();
    }
}

// Killed while the server holds back its answer to the final "." of one mail (the first, a
// middle one, the last): standby goes on alone and never mails that recipient again; the next
// time a person is there the recipient is named once, and only the answer given decides
// whether the mail goes again. Nobody is mailed twice unasked, nobody is left out unnamed.
TEST_F(ReservedSendTest, KilledBeforeTheAnswerToTheFinalDotHoldsThatRecipientUntilTheUserChooses)
{
    constexpr int kRows = 6;
    job.m_respFlag = 4;
    job.m_respStr = " 様"_sj;
    const int killPoints[] = {1, 3, kRows};
    for (int trial = 0; trial < 3; ++trial) {
        const int at = killPoints[trial];
        const bool resend = trial % 2 == 0;
        SCOPED_TRACE("stalled at mail " + std::to_string(at) + (resend ? ", sent again" : ", dropped"));
        StartOver(kRows);

        ScratchDir first, second;
        PeerProcess stalling;
        ASSERT_TRUE(stalling.Start("send_smtpd.py", {"--out", first.Path(), "--stall-data-at", std::to_string(at)}));
        const pid_t child = StartChild(stalling.Port(), kSendStep);
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (static_cast<int>(StoredByRecipient({first.Path()}).size()) < at && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(static_cast<int>(StoredByRecipient({first.Path()}).size()), at);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        stalling.Stop();
        const std::string inDoubt = brl::Format("user%d@example.jp", at);

        // Standby after the restart: nobody is asked, the rest is sent, the one in doubt is not.
        PeerProcess server;
        ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", second.Path()}));
        servers[0].m_svrSmtpPort = server.Port();
        SetReservationPending(true);
        EXPECT_EQ(SendDue().slot, 1);
        SetReservationPending(false);
        std::map<std::string, int> mails = StoredByRecipient({first.Path(), second.Path()});
        EXPECT_EQ(mails.size(), static_cast<std::size_t>(kRows));
        for (const auto& [address, n] : mails)
            EXPECT_EQ(n, 1) << address;
        CReservationTable table = Table();
        EXPECT_EQ(table.Exe[0], 1);
        EXPECT_EQ(table.Count[0], 0);
        ASSERT_FALSE(table.Holdf[0].empty());
        EXPECT_EQ(Rows(table.Holdf[0]), std::vector<std::string>{inDoubt});
        // The killed send's log names it, with the honorific, inside its table.
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(brl::Cp932ToUtf8(brl::JoinPath(paths.m_dataFolder, "Log"))))
            if (entry.is_regular_file()) {
                std::string text;
                ASSERT_TRUE(brl::ReadWholeFile(brl::Utf8ToCp932(entry.path().string()), text));
                if (text.find(brl::InFlightLogRemark()) != std::string::npos)
                    log = text;
            }
        const std::size_t row = log.find(std::string(" 様"_sj) + "</TD><TD width=210>" + inDoubt + "</TD><TD align=center>" + "不明"_sj);
        EXPECT_NE(row, std::string::npos) << log;
        EXPECT_GT(log.rfind("</TBODY></TABLE>"), row);

        // A person is there: asked once, about that recipient alone.
        std::vector<std::string> asked;
        auto answer = HeldRowsAnswer::Later;
        auto choose = [&](const std::string& name, const std::vector<brl::InFlightRecipient>& rows) {
            EXPECT_EQ(name, project);
            for (const brl::InFlightRecipient& r : rows)
                asked.push_back(r.address);
            return answer;
        };
        // A question closed without an answer keeps them held and comes again.
        EXPECT_EQ(ResolveHeldReservationRows(paths, brl::kTimerFolder, choose), "");
        EXPECT_EQ(Rows(Table().Holdf[0]), std::vector<std::string>{inDoubt});
        asked.clear();
        answer = resend ? HeldRowsAnswer::Resend : HeldRowsAnswer::Drop;
        EXPECT_EQ(ResolveHeldReservationRows(paths, brl::kTimerFolder, choose), "");
        EXPECT_EQ(asked, std::vector<std::string>{inDoubt});
        EXPECT_EQ(ResolveHeldReservationRows(paths, brl::kTimerFolder, choose), "");
        EXPECT_EQ(asked.size(), 1u);
        table = Table();
        EXPECT_TRUE(table.Holdf[0].empty());
        EXPECT_EQ(table.Count[0], resend ? 1 : 0);
        if (resend) {
            EXPECT_EQ(Rows(table.SBoxf[0]), std::vector<std::string>{inDoubt});
            // Armed again as saving it with a new start does, and sent.
            table.Exe[0] = 0;
            ASSERT_TRUE(WriteReservationFiles(paths, brl::kTimerFolder, table));
            SetReservationPending(true);
            EXPECT_EQ(SendDue().slot, 1);
            SetReservationPending(false);
        }
        mails = StoredByRecipient({first.Path(), second.Path()});
        for (int user = 1; user <= kRows; ++user) {
            const std::string address = brl::Format("user%d@example.jp", user);
            EXPECT_GE(mails[address], 1) << address;
            EXPECT_EQ(mails[address], address == inDoubt && resend ? 2 : 1) << address;
        }
        server.Stop();
    }
}

} // namespace
