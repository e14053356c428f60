// Timed and send reservations in the real main window, offscreen, over a temporary data
// folder, with a clock the tests move on: the reservation dialogs, standby and its window,
// the timed-send window sending the sample project to aiosmtpd on 127.0.0.1, a stop during
// the send, and timer 3 fired with a due reservation.
#include "app/ui/main_window_reservations.h"

#include "addrlist/list_files.h"
#include "addrlist/list_loader.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "app/ui/nt_check.h"
#include "app/ui/reservation_dialogs.h"
#include "app/ui/send_command.h"
#include "app/ui/standby_window.h"
#include "app/ui/timer_send.h"
#include "compose/ui/body_area.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "project/default_project.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"
#include "send/send_box_journal.h"
#include "send/ui/preview_dialog.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/peer_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace brl {
namespace {

using test::IniValue;
using test::WaitFor;

class ReservationsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        reservations = window->findChild<MainWindowReservations*>(QStringLiteral("reservations"));
        ASSERT_NE(reservations, nullptr);
        reservations->SetClock([this] { return now; });
        reservations->SetDialogRunner([this](QDialog& dialog) {
            if (auto* timer = dynamic_cast<CNewTimer*>(&dialog); timer && onTimerDialog)
                return onTimerDialog(*timer);
            if (auto* job = dynamic_cast<CJob*>(&dialog); job && onJobDialog)
                return onJobDialog(*job);
            if (auto* send = dynamic_cast<CTimerSend*>(&dialog)) {
                ++timedSends;
                if (onTimerSend)
                    QTimer::singleShot(0, send, [this, send] { onTimerSend(*send); });
            }
            return dialog.exec();
        });
        project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project->m_name, std::string(kDefaultProjectName));
        AddressListModel& list = State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
    }
    void TearDown() override { SetReservationPending(false); }

    MainState& State() { return window->State(); }
    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }

    // aiosmtpd as server entry 0; `pauseMs` before each mail of the project.
    void StartPeer(int pauseMs = 0, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args{"--out", mails.Path()};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(peer.Start("send_smtpd.py", args));
        CServerEntry& server = State().m_servers[0];
        server.m_srvIdent = "local";
        server.m_srvMail = "sender@example.jp";
        server.m_svrSmtpName = "127.0.0.1";
        server.m_svrSmtpPort = peer.Port();
        project->m_time = pauseMs;
        window->Lists().ExchangeProjectControls(*project, 2, 1);
    }

    // The project's list copied into its send box with the button 1832.
    void FillSendBox()
    {
        auto* copyAll = qobject_cast<QAbstractButton*>(window->GetControl(kCmdCopyAllToSendBox));
        ASSERT_NE(copyAll, nullptr);
        copyAll->click();
        ASSERT_EQ(State().m_sendBox.GetItemCount(), 5);
    }

    std::string TimerFile(int n) const { return JoinPath(window->State().m_paths.m_timerFolder, Format("Timer%04d.txt", n)); }
    std::string JobFile(int n) const { return JoinPath(window->State().m_paths.m_jobFolder, Format("Job%04d.txt", n)); }

    // Mails by envelope recipient, as Python's email package reads them: subject, To, body.
    std::map<std::string, std::vector<std::vector<std::string>>> Received() const
    {
        const std::string out = test::CaptureProgram(
            {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mails.Path()});
        std::map<std::string, std::vector<std::vector<std::string>>> byRecipient;
        for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
            std::vector<std::string> fields;
            for (const QString& f : line.split(u'\t'))
                fields.push_back(Utf8ToCp932(f.toStdString()));
            if (fields.size() == 4)
                byRecipient[fields[0]].push_back(fields);
        }
        return byRecipient;
    }

    int StoredMails() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mails.Path()))
            n += entry.path().extension() == ".eml";
        return n;
    }

    // Registers the current project in the timed-reservation dialog at a quick offset, then
    // "スタンバイ(&S)" or OK.
    void RegisterTimed(int offset, bool standby)
    {
        onTimerDialog = [offset, standby](CNewTimer& dialog) {
            dialog.OnRegister();
            dialog.OnQuickOffset(offset);
            dialog.OnSaveRow();
            if (standby)
                dialog.OnStandby();
            else
                dialog.accept();
            return dialog.result();
        };
        ASSERT_TRUE(Dispatch(kCmdTimerReservation));
        QApplication::processEvents();
    }

    // One standby check a second later.
    void Tick(int seconds)
    {
        now += seconds;
        CStandby* standby = reservations->Standby();
        ASSERT_NE(standby, nullptr);
        standby->OnTimer();
        QApplication::processEvents();
    }

    std::string FolderOf(int folder) const { return GetReservationFolder(window->State().m_paths, folder); }

    // A prepared reservation of the sample project in `folder`, starting in an hour: its "S"
    // copy holds `first` .. `first` + 4 as recipients, its other copies exist. Returns the
    // text of its reservation file, which is not written.
    std::string PreparedReservation(int folder, int number, int first = 1)
    {
        const std::string dir = FolderOf(folder);
        CReservationTable table;
        table.Num = 1;
        table.Project[0] = project->m_name;
        table.Date[0] = table.Time[0] = now + 3600;
        table.Save[0] = 1;
        table.Count[0] = 5;
        table.SBoxf[0] = JoinPath(dir, Format("S%04d.txt", number));
        table.Projf[0] = JoinPath(dir, Format("P%04d.txt", number));
        table.Infof[0] = JoinPath(dir, Format("I%04d.txt", number));
        std::string rows;
        for (int r = first; r < first + 5; ++r)
            rows += Format("user%d,user%d@example.jp\r\n", r, r);
        EXPECT_TRUE(WriteFileAtomic(table.SBoxf[0], rows));
        EXPECT_TRUE(WriteFileAtomic(table.Projf[0], "Name=x\r\n"));
        EXPECT_TRUE(WriteFileAtomic(table.Infof[0], "Subject=x\r\n"));
        return FormatReservationSlot(table, 0);
    }

    // Where each recipient is: the project's send box and every "S" and "H" copy.
    std::map<std::string, int> Places() const
    {
        std::map<std::string, int> places;
        auto count = [&](const std::string& path) {
            AddressListModel rows;
            rows.InitForList(kSendBoxListId);
            rows.SetupSendBoxColumns(2);
            ReadListFile(rows, path);
            for (int r = 0; r < rows.GetItemCount(); ++r)
                ++places[std::string(rows.GetItemText(r, 1))];
        };
        count(window->Send()->Command().SendBoxPath());
        for (int folder : {kTimerFolder, kJobFolder}) {
            std::vector<std::string> names;
            ListDirectory(FolderOf(folder), names);
            for (const std::string& name : names)
                if (name[0] == 'S' || name[0] == 'H')
                    count(JoinPath(FolderOf(folder), name));
        }
        return places;
    }

    // The journal a send over the "S" copy leaves when it is killed after the final "." of
    // row `inFlight`, the rows before it delivered.
    static void KillDuringMail(const std::string& copy, int inFlight)
    {
        AddressListModel rows;
        rows.InitForList(kSendBoxListId);
        rows.SetupSendBoxColumns(2);
        ASSERT_TRUE(ReadListFile(rows, copy));
        SendBoxJournal journal(copy);
        std::string error;
        journal.Begin(rows, error);
        ASSERT_EQ(error, "");
        for (int r = 0; r < inFlight; ++r) {
            ASSERT_TRUE(journal.Starting(r, r));
            journal.Delivered(r);
        }
        ASSERT_TRUE(journal.Starting(inFlight, inFlight));
    }

    // Opens the dialog of the folder (6155 or 6164) and hands it to `use`.
    void OpenDialog(int folder, const std::function<void(CReservationDialog&)>& use)
    {
        onTimerDialog = [use](CNewTimer& dialog) {
            use(dialog);
            return dialog.result();
        };
        onJobDialog = [use](CJob& dialog) {
            use(dialog);
            return dialog.result();
        };
        ASSERT_TRUE(Dispatch(folder == kTimerFolder ? kCmdTimerReservation : kCmdReserveSend));
    }

    void EmptyFolders()
    {
        for (int folder : {kTimerFolder, kJobFolder})
            DeleteFolderFiles(2, FolderOf(folder), State().m_paths);
    }

    MainWindowReservations* reservations = nullptr;
    CProject* project = nullptr;
    std::time_t now = std::time(nullptr);
    std::function<int(CNewTimer&)> onTimerDialog;
    std::function<int(CJob&)> onJobDialog;
    std::function<void(CTimerSend&)> onTimerSend;
    int timedSends = 0;
    test::ScratchDir mails;
    test::PeerProcess peer;
};

// The whole road: the sample project registered one minute ahead, standby, the clock moved on;
// the standby check opens the timed-send window whose worker sends every row once.
TEST_F(ReservationsWindowTest, TimedReservationIsSentAtItsStartInStandby)
{
    StartPeer();
    FillSendBox();
    const std::string sendTxt = window->Send()->Command().SendBoxPath();
    RegisterTimed(0, true);

    // Prepared: the send box moved into the reservation, standby entered.
    EXPECT_EQ(IniValue(TimerFile(0), "Save"), "1");
    EXPECT_FALSE(FileExists(sendTxt));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    EXPECT_TRUE(IsReservationPending());
    CStandby* standby = reservations->Standby();
    ASSERT_NE(standby, nullptr);
    EXPECT_TRUE(standby->isVisible());
    EXPECT_EQ(standby->windowTitle(), QStringLiteral(u"スタンバイ"));
    ASSERT_EQ(standby->StartLines().size(), 1);
    // At the top right of the screen, also after a resize.
    const QRect screen = standby->screen()->geometry();
    standby->resize(standby->width() + 30, standby->height());
    QApplication::processEvents();
    EXPECT_EQ(standby->frameGeometry().right(), screen.right());
    EXPECT_EQ(standby->frameGeometry().top(), screen.top());

    // Not yet due: the clock runs with its two trailing blanks, nothing is sent.
    Tick(30);
    EXPECT_EQ(timedSends, 0);
    EXPECT_TRUE(standby->ClockText().endsWith(QStringLiteral("  ")));
    Tick(31);
    EXPECT_EQ(timedSends, 1);

    const auto received = Received();
    ASSERT_EQ(received.size(), 5u);
    for (const auto& [address, list] : received) {
        ASSERT_EQ(list.size(), 1u) << address;
        EXPECT_EQ(list[0][1], "メール本文のサンプル"_sj);
        EXPECT_NE(list[0][2].find(address), std::string::npos);
        EXPECT_NE(list[0][3].find("メール本文サンプルです。"_sj), std::string::npos);
    }
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "1");
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), "0");
    EXPECT_EQ(IniValue(TimerFile(0), "Now"), "0");
    EXPECT_NE(IniValue(TimerFile(0), "LogFile"), "<missing>");
    EXPECT_FALSE(FileExists(JoinPath(State().m_paths.m_timerFolder, "S0000.txt")));

    // Nothing else pending: standby ends at the next check and the main window shows.
    Tick(1);
    EXPECT_FALSE(IsReservationPending());
    EXPECT_FALSE(standby->isVisible());
    EXPECT_FALSE(standby->IsTimerRunning());
    EXPECT_TRUE(window->isVisible());
    // No message box at all while standby lasted.
    EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages.front().text);
}

// A timed send of a body and a subject that write 〜 − ‖ — ¢ £ ¬ in their JIS forms gives a
// UTF-8 (SoftBank) recipient those forms, as a send at once does, though the reservation keeps
// its copies in Shift-JIS; a body or a subject that holds both forms of one gives each
// occurrence its own.
TEST_F(ReservationsWindowTest, ATimedSendKeepsTheFormsOfTheBodyAndTheSubject)
{
    struct Case {
        const char* name;
        std::string body, subject;   // UTF-8, as SoftBank gets them
    };
    const Case cases[] = {
        {"JIS forms", "お知らせ\u301C\u2212\u2016\u2014\u00A2\u00A3\u00ACです", "件名\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC"},
        {"both forms in each", "お知らせ〜～−－‖∥¢￠です", "件名〜～−－‖∥¢￠―—"},
    };
    StartPeer();
    State().m_slotLists[0].SetItemText(1, 3, "r2@softbank.ne.jp");
    BodyArea& area = window->Body()->Area();
    int n = 0;
    for (const Case& c : cases) {
        const std::string body = JoinPath(test::DataFolder(), "Text", Format("forms%d.txt", n));
        test::WriteFileBytes(Cp932ToUtf8(body), c.body + "\r\n");
        ASSERT_TRUE(area.OpenBodyFile(body)) << c.name;
        area.SubjectField()->setText(QString::fromStdString(c.subject));
        FillSendBox();
        RegisterTimed(0, true);
        Tick(61);
        EXPECT_EQ(timedSends, ++n) << c.name;
    }

    const QString out = QString::fromStdString(
        test::CaptureProgram({test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", mails.Path()}));
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    int utf8 = 0;
    for (int k = 0; k < 10; ++k) {
        const QStringList fields = lines[k].split(u'\t');
        ASSERT_EQ(fields.size(), 4) << lines[k].toStdString();
        const Case& c = cases[k / 5];
        const bool softBank = fields[0].endsWith(u"softbank.ne.jp");
        utf8 += softBank;
        const std::string where = std::string(c.name) + " to " + fields[0].toStdString();
        EXPECT_EQ(fields[1].toStdString(), softBank ? c.subject : test::JisReading(c.subject)) << where;
        EXPECT_TRUE(fields[3].toStdString().starts_with(softBank ? c.body : test::JisReading(c.body)))
            << where << ": " << fields[3].toStdString();
    }
    EXPECT_EQ(utf8, 2);
}

TEST_F(ReservationsWindowTest, TwoPendingReservationsRunInTurn)
{
    StartPeer();
    FillSendBox();
    RegisterTimed(0, false);
    FillSendBox();
    RegisterTimed(1, true);
    ASSERT_NE(reservations->Standby(), nullptr);
    EXPECT_EQ(reservations->Standby()->StartLines().size(), 2);

    // One broadcast at a time: while the main window sends, the due reservation waits.
    State().m_sendState = kSendRunning;
    Tick(61);
    EXPECT_EQ(timedSends, 0);
    State().m_sendState = kSendIdle;
    Tick(1);
    EXPECT_EQ(timedSends, 1);
    EXPECT_TRUE(IsReservationPending());
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "1");
    EXPECT_EQ(IniValue(TimerFile(1), "Exe"), "0");
    // The list of starts stays as it was made.
    EXPECT_EQ(reservations->Standby()->StartLines().size(), 2);
    Tick(240);
    EXPECT_EQ(timedSends, 2);
    EXPECT_EQ(IniValue(TimerFile(1), "Exe"), "1");
    Tick(1);
    EXPECT_FALSE(IsReservationPending());
    for (const auto& [address, list] : Received())
        EXPECT_EQ(list.size(), 2u) << address;
}

// "中止" while the send pauses before its second mail: Exe 2 and exactly the rows not sent
// stay in the reservation's copy; saving the row with a new start sends them.
TEST_F(ReservationsWindowTest, StopDuringTheTimedSendKeepsTheRowsNotSent)
{
    StartPeer(4000);
    FillSendBox();
    RegisterTimed(0, true);
    onTimerSend = [this](CTimerSend& send) {
        EXPECT_EQ(send.windowTitle(), QStringLiteral(u"タイマー送信"));
        EXPECT_EQ(send.Recipients().GetItemCount(), 5);
        ASSERT_TRUE(WaitFor([&] { return StoredMails() >= 1; }));
        // Esc asks first; Cancel lets the send go on.
        capture.answer = IDCANCEL;
        send.reject();
        EXPECT_EQ(send.RunState(), kSendStateRunning);
        capture.answer = IDOK;
        send.OnOK();
    };
    Tick(61);
    ASSERT_EQ(timedSends, 1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "送信を中止しますか？"_sj);
    EXPECT_EQ(StoredMails(), 1);
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "2");
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), "4");
    const std::string copy = JoinPath(State().m_paths.m_timerFolder, "S0000.txt");
    AddressListModel left;
    left.InitForList(kSendBoxListId);
    left.SetupSendBoxColumns(2);
    ASSERT_TRUE(ReadListFile(left, copy));
    ASSERT_EQ(left.GetItemCount(), 4);
    const auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(received.count(std::string(left.GetItemText(r, 1))), 0u);
}

// The timed send never waits for the window's thread: while that thread is held up (a desktop
// too busy to give it a core) mails keep going out and the reservation's copy keeps being
// rewritten. The rows the send took out reach the window's list and its view once the thread
// runs again; after "中止" the list, its view, the copy and the reservation's count agree on
// the rows whose mail did not go.
TEST_F(ReservationsWindowTest, TheTimedSendGoesOnWhileTheWindowIsHeldUpAndItsListCatchesUp)
{
    StartPeer();
    // Enough rows that the send is far from its end when it is stopped.
    constexpr int kRows = 20000;
    AddressListModel& list = State().m_slotLists[0];
    test::GrowWithMembers(list, kRows);
    ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), kRows);
    RegisterTimed(0, true);
    const std::string copy = JoinPath(State().m_paths.m_timerFolder, "S0000.txt");
    auto rowsOnDisk = [&] {
        std::string text;
        ReadWholeFile(copy, text);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };

    int shown = -1;
    int viewRows = -1;
    onTimerSend = [&](CTimerSend& send) {
        ASSERT_TRUE(WaitFor([&] { return send.RunState() == kSendStateRunning && StoredMails() >= 1; }));
        // The window's thread handles no event from here on until two rewrites of the copy, a
        // second apart, are seen on the disk.
        const std::vector<int> rewrites = test::HoldUntilRewritten(rowsOnDisk, kRows, 2);
        EXPECT_EQ(rewrites.size(), 2u) << "the timed send stopped while the window's thread was held up";
        send.OnOK();
        ASSERT_TRUE(WaitFor([&] { return send.RunState() == 0; }));
        shown = send.Recipients().GetItemCount();
        auto* view = send.findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        viewRows = view->model()->rowCount();
    };
    Tick(61);
    ASSERT_EQ(timedSends, 1);
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "2");
    AddressListModel left;
    left.InitForList(kSendBoxListId);
    left.SetupSendBoxColumns(2);
    ASSERT_TRUE(ReadListFile(left, copy));
    const int sent = StoredMails();
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, kRows);
    EXPECT_EQ(left.GetItemCount(), kRows - sent);
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), std::to_string(kRows - sent));
    EXPECT_EQ(shown, kRows - sent);
    EXPECT_EQ(viewRows, shown);
    EXPECT_EQ(left.GetItemText(0, 1), "member" + std::to_string(sent) + "@example.jp");
    EXPECT_FALSE(FileExists(SendBoxJournalPath(copy)));
}

// The timed-reservation dialog's checks: a start in the past fails with icon 26 and the check
// says why; standby with nothing runnable is refused; Esc writes nothing; a deleted prepared
// reservation gives its rows back to the send box after asking.
TEST_F(ReservationsWindowTest, TimedDialogChecksDeletesAndReturnsRows)
{
    FillSendBox();
    onTimerDialog = [this](CNewTimer& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"ﾀｲﾏｰ送信の予約"));
        EXPECT_EQ(dialog.RowText(0, 0), QString());
        dialog.OnRegister();
        EXPECT_FALSE(dialog.Control(CNewTimer::kIdRegister)->isEnabled());
        dialog.OnNowButton();
        dialog.OnSaveRow();
        EXPECT_EQ(dialog.RowIcon(0), 26);
        dialog.SelectRow(0);
        dialog.OnMenuCommand(CNewTimer::kCmdCheckRow);
        CNTCheck* check = dialog.CheckWindow();
        EXPECT_NE(check, nullptr);
        if (check) {
            EXPECT_EQ(check->windowTitle(), QStringLiteral(u"タイマー予約の確認"));
            EXPECT_EQ(check->TextOf(1, 2), std::string("開始時刻"_sj));
            EXPECT_TRUE(check->IsNgRow(1));
        }
        dialog.OnStandby();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "タイマー予約できる項目がありません"_sj);
    EXPECT_FALSE(IsReservationPending());
    EXPECT_EQ(IniValue(TimerFile(0), "TErr"), "1");
    // The failed reservation was still prepared: the send box is in its copy.
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);

    // Deleted, then Esc: the folder stays as it was. The prepared row previews its first
    // recipient first.
    const std::string before = test::ReadFileBytes(Cp932ToUtf8(TimerFile(0)));
    std::string previewTo;
    window->Body()->SetPreviewRunner([&](CPreview& preview) { previewTo = preview.FieldText(1030); });
    onTimerDialog = [](CNewTimer& dialog) {
        dialog.SelectRow(0);
        qobject_cast<QAbstractButton*>(dialog.Control(CNewTimer::kIdPreview))->click();
        dialog.OnMenuCommand(CNewTimer::kCmdDelete);
        EXPECT_EQ(dialog.RowCount(), 0);
        dialog.reject();
        return dialog.result();
    };
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(TimerFile(0))), before);
    EXPECT_NE(previewTo.find("sender1@example.com"), std::string::npos) << previewTo;
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);

    // Deleted and OK: asked about the five recipients, which go back to the send box.
    onTimerDialog = [](CNewTimer& dialog) {
        dialog.SelectRow(0);
        const std::vector<std::pair<int, std::string>> items = dialog.ContextMenuItems();
        EXPECT_EQ(items.front().second, "この項目を削除する"_sj);
        dialog.OnMenuCommand(CNewTimer::kCmdDelete);
        dialog.accept();
        return dialog.result();
    };
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("5"), std::string::npos);
    EXPECT_FALSE(FileExists(TimerFile(0)));
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);
}

// A reservation suspended from the timed dialog's menu stays listed and written as suspended,
// and standby does not take it; the same command takes it up again.
TEST_F(ReservationsWindowTest, ASuspendedReservationIsKeptButNeverStarts)
{
    FillSendBox();
    RegisterTimed(4, false);
    ASSERT_TRUE(FileExists(TimerFile(0)));
    const auto toggle = [](CNewTimer& dialog, const char* caption) {
        dialog.SelectRow(0);
        const auto items = dialog.ContextMenuItems();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [](const auto& i) { return i.first == CNewTimer::kCmdSuspend; });
        EXPECT_NE(item, items.end());
        if (item != items.end())
            EXPECT_EQ(item->second, std::string(caption));
        dialog.OnMenuCommand(CNewTimer::kCmdSuspend);
    };
    onTimerDialog = [&](CNewTimer& dialog) {
        toggle(dialog, "この項目を一時無効にする"_sj);
        EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColInfo)), std::string("中止中です"_sj));
        dialog.OnStandby();
        return dialog.result();
    };
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "タイマー予約できる項目がありません"_sj);
    EXPECT_FALSE(IsReservationPending());
    EXPECT_EQ(IniValue(TimerFile(0), "Cancel"), "1");

    onTimerDialog = [&](CNewTimer& dialog) {
        toggle(dialog, "この項目を有効に戻す"_sj);
        dialog.OnStandby();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    EXPECT_TRUE(IsReservationPending());
    EXPECT_EQ(IniValue(TimerFile(0), "Cancel"), "0");
}

// A send reservation registered with 6164 at the question of the opening and sent at once with
// "　送信(&X)"; the list then shows it sent.
TEST_F(ReservationsWindowTest, SendReservationIsSentFromItsDialog)
{
    StartPeer();
    FillSendBox();
    onJobDialog = [this](CJob& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"送信予約の操作"));
        QApplication::processEvents();   // the question of the opening
        EXPECT_EQ(dialog.RowCount(), 1);
        EXPECT_EQ(dialog.RowText(0, CReservationDialog::kColInfo), QStringLiteral(u"5 件の送信先が登録されています"));
        dialog.OnSend();
        EXPECT_EQ(dialog.RowText(0, CReservationDialog::kColInfo), QStringLiteral(u"送信済みです"));
        EXPECT_EQ(dialog.RowIcon(0), 28);
        dialog.accept();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdReserveSend));
    EXPECT_EQ(timedSends, 1);
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages[0].text, "現在のプロジェクトを予約登録しますか？\n予約操作は後からでもできます\n\n予約する　OK\n"
                                        "今は予約しない　キャンセル"_sj);
    // The user is there for a send reservation: the sample body's own faults are asked about once.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, "本文作成時に誤りを検出しました。このまま送信しますか？"_sj);
    EXPECT_EQ(IniValue(JobFile(0), "Exe"), "1");
    EXPECT_EQ(IniValue(JobFile(0), "Count"), "0");
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    const auto received = Received();
    EXPECT_EQ(received.size(), 5u);
    for (const auto& [address, list] : received)
        EXPECT_EQ(list.size(), 1u) << address;

    // An empty send box: the registration is refused.
    onJobDialog = [](CJob& dialog) {
        QApplication::processEvents();
        dialog.OnRegister();
        return dialog.result();
    };
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdReserveSend));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "このプロジェクトの送信BOXには送信先がありません"_sj);
}

// Timer 3 with a due reservation: the project is opened anew, its send box filled again from
// the whole address list without a question, and sent through the main window's send; the
// reservation records the run.
TEST_F(ReservationsWindowTest, TimerThreeSendsTheDueReservationThroughTheMainSend)
{
    StartPeer();
    AddressListModel& list = State().m_slotLists[0];
    list.SelectNone();
    list.SetSelected(0, true);
    ASSERT_TRUE(Dispatch(kCmdCopySelectedToSendBox));
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 1);
    CReservationTable table;
    table.Num = 1;
    table.Project[0] = project->m_name;
    table.Date[0] = table.Time[0] = now - 5;
    table.Count[0] = 5;
    ASSERT_TRUE(WriteReservationFiles(State().m_paths, kTimerFolder, table));
    SetReservationPending(true);
    window->OnTimer(kTimerReservedSend);
    // The list read anew on opening is waited for by timer 3 itself.
    ASSERT_TRUE(WaitFor([&] { return window->Send()->Command().IsRunning(); }, test::kHangMs));
    window->Send()->Command().WaitForSend();
    QApplication::processEvents();
    EXPECT_EQ(Received().size(), 5u);
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "1");
    EXPECT_EQ(IniValue(TimerFile(0), "Now"), "0");
    EXPECT_NE(IniValue(TimerFile(0), "LogFile"), "<missing>");
    EXPECT_FALSE(IsReservationPending());
    EXPECT_TRUE(capture.messages.empty());
}

// Leaving standby: the timed-reservation dialog asks first and ends the window; the release
// button says so once, hides the window and stops its clock.
TEST_F(ReservationsWindowTest, StandbyIsLeftByTheDialogOrTheReleaseButton)
{
    FillSendBox();
    RegisterTimed(4, true);
    ASSERT_TRUE(IsReservationPending());
    ASSERT_NE(reservations->Standby(), nullptr);

    onTimerDialog = [](CNewTimer& dialog) {
        dialog.reject();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    QApplication::processEvents();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "スタンバイ（タイマー送信待機）状態が解除されます。"_sj);
    EXPECT_FALSE(IsReservationPending());
    EXPECT_EQ(reservations->Standby(), nullptr);

    // Back to standby with the reservation still pending, then released.
    onTimerDialog = [](CNewTimer& dialog) {
        dialog.OnStandby();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    QApplication::processEvents();
    CStandby* standby = reservations->Standby();
    ASSERT_NE(standby, nullptr);
    ASSERT_TRUE(standby->IsTimerRunning());
    capture.messages.clear();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(standby->Control(CStandby::kIdRelease)), Qt::LeftButton);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "スタンバイが解除されました。"_sj);
    EXPECT_FALSE(IsReservationPending());
    EXPECT_FALSE(standby->isVisible());
    EXPECT_FALSE(standby->IsTimerRunning());
    // The reservation itself stays pending for the next standby.
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "0");
}

// A reservation whose project was deleted during standby is marked done without a word, and
// standby ends with nothing left.
TEST_F(ReservationsWindowTest, ReservationOfADeletedProjectIsDoneSilently)
{
    FillSendBox();
    RegisterTimed(0, true);
    ASSERT_NE(reservations->Standby(), nullptr);
    project->m_name = "消えたプロジェクト"_sj;
    Tick(61);
    EXPECT_EQ(timedSends, 0);
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "1");
    EXPECT_FALSE(IsReservationPending());
    EXPECT_FALSE(reservations->Standby()->isVisible());
    EXPECT_TRUE(capture.messages.empty());
    // The dialog says what became of it; the recipients wait in its copy.
    OpenDialog(kTimerFolder, [](CReservationDialog& dialog) {
        EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColInfo)),
                  Format("ﾌﾟﾛｼﾞｪｸﾄ「%s」がありません 5 件の送信先が残っています"_sj, std::string(kDefaultProjectName).c_str()));
        dialog.reject();
    });
    EXPECT_EQ(Places().size(), 5u);
    project->m_name = kDefaultProjectName;
}

// A start after 2038 is read, shown and written back whole.
TEST_F(ReservationsWindowTest, StartsAfter2038StayWhole)
{
    const std::string file = TimerFile(0);
    ASSERT_TRUE(WriteFileAtomic(file, "Project=" + project->m_name +
                                          "\r\nDate=2208988800\r\nTime=2208988800\r\nExe=0\r\nCancel=0\r\nTErr=0\r\n"
                                          "Save=0\r\nCount=3\r\nNow=0\r\nNum=1\r\nMonitor=0\r\n"));
    onTimerDialog = [](CNewTimer& dialog) {
        EXPECT_TRUE(dialog.RowText(0, CReservationDialog::kColStart).startsWith(QStringLiteral(u"2040年")));
        EXPECT_EQ(dialog.RowText(0, CReservationDialog::kColDate), QStringLiteral("2208988800"));
        EXPECT_EQ(dialog.RowText(0, CReservationDialog::kColInfo), QStringLiteral(u"3 件の送信先が登録されています"));
        dialog.reject();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    // The dialog rewrote the folder at its opening.
    EXPECT_EQ(IniValue(file, "Date"), "2208988800");
    EXPECT_EQ(IniValue(file, "Time"), "2208988800");
}

// A project in test mode 2: the timed-send window names it beside the project, nothing is
// sent and the rows stay in the reservation.
TEST_F(ReservationsWindowTest, TestModeReservationShowsItsNoticeAndSendsNothing)
{
    StartPeer();
    project->m_tMode = 2;
    window->Lists().ExchangeProjectControls(*project, 2, 1);
    FillSendBox();
    RegisterTimed(0, true);
    QString info;
    onTimerSend = [&info](CTimerSend& send) { info = send.InfoText(); };
    Tick(61);
    ASSERT_EQ(timedSends, 1);
    EXPECT_EQ(info, ToQString(project->m_name) + QStringLiteral(u" テストモード（ｻｰﾊﾞｰ接続なし）"));
    EXPECT_EQ(StoredMails(), 0);
    EXPECT_EQ(IniValue(TimerFile(0), "Exe"), "1");
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), "5");
}

// The clock set back across a pending start: the reservation waits for its start again and
// is then sent once, to every recipient.
TEST_F(ReservationsWindowTest, ClockSetBackAcrossAPendingStartSendsItOnceLater)
{
    StartPeer();
    FillSendBox();
    RegisterTimed(0, true);
    Tick(59);
    Tick(-600);
    EXPECT_EQ(timedSends, 0);
    EXPECT_TRUE(IsReservationPending());
    EXPECT_EQ(Places().size(), 5u);
    Tick(662);
    EXPECT_EQ(timedSends, 1);
    const auto received = Received();
    EXPECT_EQ(received.size(), 5u);
    for (const auto& [address, list] : received)
        EXPECT_EQ(list.size(), 1u) << address;
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), "0");
}

// Damaged reservation files opened and closed (OK and Esc in turn) in both dialogs: each is a
// row of its own with icon 26 naming its file, stays byte for byte, and every recipient stays
// in exactly one place.
TEST_F(ReservationsWindowTest, DamagedReservationFilesLoseNoRecipientInEitherDialog)
{
    for (int folder : {kTimerFolder, kJobFolder}) {
        const std::string whole = PreparedReservation(folder, 0);
        const std::string dir = FolderOf(folder);
        auto without = [&](const std::string& key) {
            std::string t = whole;
            const std::size_t at = t.find(key + "=");
            return t.erase(at, t.find("\r\n", at) + 2 - at);
        };
        auto replaced = [&](const std::string& from, const std::string& to) {
            std::string t = whole;
            return t.replace(t.find(from), from.size(), to);
        };
        std::vector<std::pair<std::string, std::string>> cases;
        for (const char* key : {"Project", "Date", "Time", "Exe", "Cancel", "TErr", "Save", "Count", "Now", "Num",
                                "Monitor", "SBoxf", "Projf", "Infof"})
            cases.emplace_back(std::string("no ") + key, without(key));
        cases.emplace_back("Projekt", replaced("Project=", "Projekt="));
        cases.emplace_back("Exe not a number", replaced("Exe=0", "Exe=x"));
        cases.emplace_back("Count not a number", replaced("Count=5", "Count=5a"));
        cases.emplace_back("binary", std::string("\x00\xff\x01\x80garbage\r\n", 12) + whole);
        cases.emplace_back("cut in the middle", whole.substr(0, whole.size() / 2));
        cases.emplace_back("empty", "");
        cases.emplace_back("UTF-8", Cp932ToUtf8(whole));
        cases.emplace_back("copy outside the folder",
                           replaced(JoinPath(dir, "S0000.txt"), JoinPath(State().m_paths.m_dataFolder, "S0000.txt")));
        const std::string file = folder == kTimerFolder ? TimerFile(0) : JobFile(0);
        bool ok = false;
        for (const auto& [what, bytes] : cases) {
            SCOPED_TRACE((folder == kTimerFolder ? "Timer, " : "Job, ") + what);
            EmptyFolders();
            PreparedReservation(folder, 0);
            ASSERT_TRUE(WriteFileAtomic(file, bytes));
            ok = !ok;
            capture.messages.clear();
            OpenDialog(folder, [&](CReservationDialog& dialog) {
                EXPECT_EQ(dialog.RowCount(), 1);
                EXPECT_EQ(dialog.RowIcon(0), 26);
                EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColInfo)),
                          Format("予約ファイルを読めません: %s"_sj, BaseName(file).c_str()));
                if (auto* timer = dynamic_cast<CNewTimer*>(&dialog)) {
                    timer->OnRowDoubleClicked(0);
                    EXPECT_FALSE(timer->EditMode());
                }
                if (ok)
                    dialog.accept();
                else
                    dialog.reject();
            });
            EXPECT_TRUE(capture.messages.empty());
            EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(file)), bytes);
            for (const char* copy : {"P0000.txt", "I0000.txt"})
                EXPECT_TRUE(FileExists(JoinPath(dir, copy))) << copy;
            const std::map<std::string, int> places = Places();
            EXPECT_EQ(places.size(), 5u);
            for (const auto& [address, n] : places)
                EXPECT_EQ(n, 1) << address;
        }
        EmptyFolders();
    }
}

// Deleting a row of an unreadable file asks first; its recipients go back to the project's
// send box when the project is known, else stay in their copy, which the message names.
TEST_F(ReservationsWindowTest, DeletingAnUnreadableReservationKeepsItsRecipients)
{
    const std::string sendTxt = window->Send()->Command().SendBoxPath();
    for (bool projectKnown : {true, false}) {
        SCOPED_TRACE(projectKnown ? "project known" : "no project");
        EmptyFolders();
        RemoveFile(sendTxt);
        std::string bytes = PreparedReservation(kTimerFolder, 0);
        if (projectKnown)
            bytes.erase(bytes.find("Count="), bytes.find("\r\n", bytes.find("Count=")) + 2 - bytes.find("Count="));
        else
            bytes.replace(bytes.find("Project="), 8, "Projekt=");
        ASSERT_TRUE(WriteFileAtomic(TimerFile(0), bytes));
        capture.messages.clear();
        capture.answer = IDOK;
        OpenDialog(kTimerFolder, [](CReservationDialog& dialog) {
            dialog.SelectRow(0);
            dialog.OnMenuCommand(CNewTimer::kCmdDelete);
            EXPECT_EQ(dialog.RowCount(), 0);
            dialog.accept();
        });
        ASSERT_GE(capture.messages.size(), 2u);
        EXPECT_NE(capture.messages[0].text.find("Timer0000.txt"), std::string::npos);
        EXPECT_FALSE(FileExists(TimerFile(0)));
        const std::string copy = JoinPath(FolderOf(kTimerFolder), "S0000.txt");
        if (projectKnown) {
            EXPECT_FALSE(FileExists(copy));
            EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);
        } else {
            EXPECT_TRUE(FileExists(copy));
            EXPECT_NE(capture.messages.back().text.find(copy), std::string::npos);
        }
        const std::map<std::string, int> places = Places();
        EXPECT_EQ(places.size(), 5u);
        for (const auto& [address, n] : places)
            EXPECT_EQ(n, 1) << address;
    }
}

// Hand-edited reservation files, one row each: the file as found, what the timed dialog does
// with it, and where each recipient is afterwards. A project name that leads out of the
// Project folder makes the file unreadable: deleting it keeps the recipients in their copy,
// which is named, and nothing is written above the data folder. A key written twice makes
// the file unreadable too, and it is kept byte for byte.
TEST_F(ReservationsWindowTest, HandEditedReservationsKeepEveryRecipientInsideTheDataFolder)
{
    const std::string above = JoinPath(ParentPath(State().m_paths.m_dataFolder), "send.txt");
    const std::string name = project->m_name;
    auto edited = [](std::string t, const std::string& from, const std::string& to) {
        return t.replace(t.find(from), from.size(), to);
    };
    auto without = [](std::string t, const std::string& key) {
        const std::size_t at = t.find(key + "=");
        return t.erase(at, t.find("\r\n", at) + 2 - at);
    };
    for (int folder : {kTimerFolder, kJobFolder}) {
        const std::string dir = FolderOf(folder);
        const std::string copy = JoinPath(dir, "S0000.txt");
        const std::string file = folder == kTimerFolder ? TimerFile(0) : JobFile(0);
        const std::string start = folder == kTimerFolder ? FormatTimerStart(now + 3600, now + 3600)
                                                         : FormatJobStart(now + 3600, now + 3600);
        const struct {
            const char* what;
            std::function<std::string(const std::string&)> file;
            bool remove;   // 削除 with OK to both questions, else opened and closed with OK
            std::string projectCell;
            std::string startCell;
        } cases[] = {
            {"Project=../.. without Exe",
             [&](const std::string& t) { return without(edited(t, "Project=" + name, "Project=../.."), "Exe"); }, true,
             "", start},
            {"Project=../..", [&](const std::string& t) { return edited(t, "Project=" + name, "Project=../.."); }, true,
             "", start},
            {"Project=..\\..", [&](const std::string& t) { return edited(t, "Project=" + name, "Project=..\\.."); },
             true, "", start},
            {"SBoxf twice",
             [&](const std::string& t) {
                 return edited(t, "SBoxf=" + copy, "SBoxf=" + copy + "\r\nSBoxf=" + JoinPath(dir, "S0009.txt"));
             },
             false, name, start},
            {"Exe=0 then Exe=1", [&](const std::string& t) { return edited(t, "Exe=0\r\n", "Exe=0\r\nExe=1\r\n"); },
             false, name, start},
            {"Projf beginning with NUL",
             [&](const std::string& t) { return edited(t, "Projf=", std::string("Projf=\0", 7)); }, false, name, start},
            {"no Date", [&](const std::string& t) { return without(t, "Date"); }, false, name, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(folder == kTimerFolder ? "Timer, " : "Job, ") + c.what);
            EmptyFolders();
            const std::string bytes = c.file(PreparedReservation(folder, 0));
            ASSERT_TRUE(WriteFileAtomic(file, bytes));
            capture.messages.clear();
            capture.answer = IDOK;
            OpenDialog(folder, [&](CReservationDialog& dialog) {
                ASSERT_EQ(dialog.RowCount(), 1);
                EXPECT_EQ(dialog.RowIcon(0), 26);
                EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColProject)), c.projectCell);
                EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColStart)), c.startCell);
                if (c.remove) {
                    dialog.SelectRow(0);
                    dialog.OnMenuCommand(folder == kTimerFolder ? CNewTimer::kCmdDelete : CJob::kCmdDelete);
                    EXPECT_EQ(dialog.RowCount(), 0);
                }
                dialog.accept();
            });
            EXPECT_FALSE(PathExists(above));
            if (c.remove) {
                EXPECT_FALSE(FileExists(file));
                ASSERT_FALSE(capture.messages.empty());
                EXPECT_NE(capture.messages.back().text.find(copy), std::string::npos);
                // Named once: the next opening says nothing more.
                capture.messages.clear();
                OpenDialog(folder, [](CReservationDialog& dialog) { dialog.reject(); });
                EXPECT_TRUE(capture.messages.empty());
            } else {
                EXPECT_TRUE(capture.messages.empty());
                EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(file)), bytes);
            }
            EXPECT_EQ(CountSendBoxRows(copy), 5);
            const std::map<std::string, int> places = Places();
            EXPECT_EQ(places.size(), 5u);
            for (const auto& [address, n] : places)
                EXPECT_EQ(n, 1) << address;
        }
    }
}

// A folder named like a reservation file blocks no registration: its number is passed over.
TEST_F(ReservationsWindowTest, AFolderWithAReservationsNameBlocksNoRegistration)
{
    ASSERT_TRUE(WriteFileAtomic(TimerFile(0), PreparedReservation(kTimerFolder, 0, 6)));
    ASSERT_TRUE(CreateDirectories(TimerFile(1)));
    FillSendBox();
    capture.messages.clear();
    RegisterTimed(3, false);
    for (const auto& message : capture.messages)
        ADD_FAILURE() << Cp932ToUtf8(message.text);
    EXPECT_EQ(IniValue(TimerFile(2), "Project"), project->m_name);
    EXPECT_TRUE(IsDirectory(TimerFile(1)));
    const std::map<std::string, int> places = Places();
    EXPECT_EQ(places.size(), 10u);
    for (const auto& [address, n] : places)
        EXPECT_EQ(n, 1) << address;
}

// Recipients in copies that no reservation names once the last one is deleted (rows held in
// doubt, a copy an older rewrite left behind) are named once, with their files, at the next
// opening of the dialog; the deleted reservation's own rows went back to the send box.
TEST_F(ReservationsWindowTest, CopiesLeftWithRecipientsAreNamedOnceAtTheNextOpening)
{
    for (int folder : {kTimerFolder, kJobFolder}) {
        SCOPED_TRACE(folder == kTimerFolder ? "Timer" : "Job");
        EmptyFolders();
        const std::string sendTxt = window->Send()->Command().SendBoxPath();
        RemoveFile(sendTxt);
        const std::string dir = FolderOf(folder);
        ASSERT_TRUE(WriteFileAtomic(folder == kTimerFolder ? TimerFile(0) : JobFile(0), PreparedReservation(folder, 0)));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "H0002.txt"), "held,held@example.jp\r\n"));
        ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "S0007.txt"), "left,left@example.jp\r\n"));
        capture.messages.clear();
        capture.answer = IDOK;
        OpenDialog(folder, [folder](CReservationDialog& dialog) {
            dialog.SelectRow(0);
            dialog.OnMenuCommand(folder == kTimerFolder ? CNewTimer::kCmdDelete : CJob::kCmdDelete);
            dialog.accept();
        });
        EXPECT_EQ(CountSendBoxRows(sendTxt), 5);
        EXPECT_FALSE(FileExists(JoinPath(dir, "S0000.txt")));
        capture.messages.clear();
        OpenDialog(folder, [](CReservationDialog& dialog) { dialog.reject(); });
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "どの予約にも属さない送信先が次のファイルに残っています。\n"_sj +
                                                JoinPath(dir, "H0002.txt") + "\n" + JoinPath(dir, "S0007.txt") + "\n");
        capture.messages.clear();
        OpenDialog(folder, [](CReservationDialog& dialog) { dialog.reject(); });
        EXPECT_TRUE(capture.messages.empty());
        const std::map<std::string, int> places = Places();
        EXPECT_EQ(places.size(), 7u);
        for (const auto& [address, n] : places)
            EXPECT_EQ(n, 1) << address;
    }
}

// Sixty reservation files: the dialog lists fifty, says once that the others are not shown,
// refuses a further registration, and closing it keeps all sixty with their recipients.
TEST_F(ReservationsWindowTest, SixtyReservationFilesAreAllKept)
{
    for (int n = 0; n < 60; ++n)
        ASSERT_TRUE(WriteFileAtomic(TimerFile(n), PreparedReservation(kTimerFolder, n, n * 5 + 1)));
    FillSendBox();
    OpenDialog(kTimerFolder, [this](CReservationDialog& base) {
        auto& dialog = static_cast<CNewTimer&>(base);
        EXPECT_EQ(dialog.RowCount(), 50);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "予約ファイルが多すぎます。51 件目以降は表示されません"_sj);
        dialog.OnRegister();
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(capture.messages[1].text, "タイマー予約は50件までです。"_sj);
        EXPECT_FALSE(dialog.EditMode());
        EXPECT_EQ(dialog.RowCount(), 50);
        dialog.accept();
    });
    std::vector<std::string> names;
    ListDirectory(FolderOf(kTimerFolder), names, ListFilter::FilesOnly, "Timer*.txt");
    EXPECT_EQ(names.size(), 60u);
    const std::map<std::string, int> places = Places();
    // 300 in the reservations and the 5 of the send box, which was not registered.
    EXPECT_EQ(places.size(), 305u);
    for (const auto& [address, n] : places)
        EXPECT_EQ(n, 1) << address;
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 5);
}

// A timed send killed while its third mail was going out: the next time the dialog opens the
// user is asked once about that recipient; the answer puts it back into the reservation or
// drops it, and the question does not come again.
TEST_F(ReservationsWindowTest, RowsInDoubtOfAKilledTimedSendAreNamedOnceWhenTheDialogOpens)
{
    for (bool resend : {true, false}) {
        SCOPED_TRACE(resend ? "sent again" : "dropped");
        EmptyFolders();
        std::string bytes = PreparedReservation(kTimerFolder, 0);
        bytes.replace(bytes.find("Now=0"), 5, "Now=1");
        ASSERT_TRUE(WriteFileAtomic(TimerFile(0), bytes));
        KillDuringMail(JoinPath(FolderOf(kTimerFolder), "S0000.txt"), 2);
        capture.messages.clear();
        capture.answer = resend ? IDYES : IDNO;
        OpenDialog(kTimerFolder, [resend](CReservationDialog& dialog) {
            EXPECT_EQ(FromQString(dialog.RowText(0, CReservationDialog::kColInfo)),
                      std::string(resend ? "3 件の送信先が登録されています"_sj : "2 件の送信先が登録されています"_sj));
            dialog.reject();
        });
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.messages[0].text.find("user3 <user3@example.jp>"), std::string::npos);
        EXPECT_EQ(capture.messages[0].text.find("user4"), std::string::npos);
        EXPECT_EQ(IniValue(TimerFile(0), "Now"), "0");
        EXPECT_EQ(IniValue(TimerFile(0), "Holdf"), "<missing>");
        const std::map<std::string, int> places = Places();
        EXPECT_EQ(places.size(), resend ? 3u : 2u);
        EXPECT_EQ(places.count("user3@example.jp"), resend ? 1u : 0u);
        capture.messages.clear();
        OpenDialog(kTimerFolder, [](CReservationDialog& dialog) { dialog.reject(); });
        EXPECT_TRUE(capture.messages.empty());
    }
}

// A send reservation killed the same way is named at the next start of the program, before
// any dialog is opened.
TEST_F(ReservationsWindowTest, RowsInDoubtAreNamedAtTheNextStart)
{
    std::string bytes = PreparedReservation(kJobFolder, 0);
    bytes.replace(bytes.find("Now=0"), 5, "Now=1");
    ASSERT_TRUE(WriteFileAtomic(JobFile(0), bytes));
    KillDuringMail(JoinPath(FolderOf(kJobFolder), "S0000.txt"), 0);
    capture.messages.clear();
    capture.answer = IDYES;
    // The program ends before anything asked, and starts again.
    window.reset();
    EXPECT_TRUE(capture.messages.empty());
    window = std::make_unique<CMain>();
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !capture.messages.empty(); }));
    EXPECT_NE(capture.messages[0].text.find("user1@example.jp"), std::string::npos);
    EXPECT_EQ(IniValue(JobFile(0), "Now"), "0");
    EXPECT_EQ(IniValue(JobFile(0), "Count"), "5");
    EXPECT_EQ(Places().size(), 5u);
    QApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), 1u);
}

// An empty list says so; rows show their icons; after standby took the send box into the
// reservation the send box caption no longer counts rows; closing the program during
// standby shows no box once the main window is gone.
TEST_F(ReservationsWindowTest, EmptyListIconsCaptionAndClosingDuringStandby)
{
    OpenDialog(kTimerFolder, [](CReservationDialog& dialog) {
        EXPECT_EQ(dialog.EmptyListText(), QStringLiteral(u"タイマー予約がありません"));
        dialog.reject();
    });
    FillSendBox();
    auto* caption = qobject_cast<QLabel*>(window->GetControl(1212));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral(u"送信BOXには 5件のアイテムがあります"));
    onTimerDialog = [](CNewTimer& dialog) {
        dialog.OnRegister();
        dialog.OnQuickOffset(0);
        dialog.OnSaveRow();
        EXPECT_EQ(dialog.EmptyListText(), QString());
        EXPECT_EQ(dialog.RowIcon(0), 27);
        EXPECT_FALSE(dialog.List()->topLevelItem(0)->icon(CReservationDialog::kColIcon).isNull());
        dialog.OnStandby();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    QApplication::processEvents();
    ASSERT_TRUE(IsReservationPending());
    EXPECT_EQ(State().m_sendBox.GetItemCount(), 0);
    EXPECT_EQ(caption->text(), QStringLiteral(u"送信BOX"));

    CStandby* standby = reservations->Standby();
    ASSERT_NE(standby, nullptr);
    capture.messages.clear();
    capture.answer = IDOK;
    window->close();
    ASSERT_TRUE(window->HasEnded());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text.rfind("スタンバイ中です。"_sj, 0), 0u);
    // The application's end closes its remaining windows.
    standby->close();
    QApplication::processEvents();
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_FALSE(window->isVisible());
}

// A timed reservation of a project whose send box is empty is registered and saved like any
// other; its preparation then finds no send box to move, says so, and marks it failed, so that
// it never runs.
TEST_F(ReservationsWindowTest, ATimedRegistrationWithAnEmptySendBoxIsKeptAndItsPreparationSaysWhy)
{
    ASSERT_EQ(State().m_sendBox.GetItemCount(), 0);
    const auto click = [](CReservationDialog& dialog, int id) {
        auto* button = qobject_cast<QAbstractButton*>(dialog.Control(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    onTimerDialog = [&](CNewTimer& dialog) {
        dialog.show();
        click(dialog, CNewTimer::kIdRegister);
        EXPECT_TRUE(capture.messages.empty()) << Cp932ToUtf8(capture.messages.front().text);
        dialog.OnQuickOffset(3);
        click(dialog, CNewTimer::kIdSave);
        EXPECT_EQ(dialog.RowCount(), 1);
        click(dialog, 1);
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    ASSERT_EQ(capture.messages.size(), 1u);
    // The reason: the empty send box has no file to move.
    EXPECT_EQ(capture.messages[0].text,
              Format("送信予約準備に失敗しました。(送信先ファイルコピー)\n%s\n%s\n%s"_sj,
                     SendBoxPath(State().m_paths.m_dataFolder, project->m_name).c_str(),
                     JoinPath(FolderOf(kTimerFolder), "S0000.txt").c_str(), ErrnoText(ENOENT).c_str()));
    ASSERT_TRUE(FileExists(TimerFile(0)));
    EXPECT_EQ(IniValue(TimerFile(0), "Project"), project->m_name);
    EXPECT_EQ(IniValue(TimerFile(0), "TErr"), "1");
    EXPECT_EQ(IniValue(TimerFile(0), "Count"), "0");
}

// Buttons pressed with nothing to act on: greyed, or a message says why; no file, no window.
TEST_F(ReservationsWindowTest, ButtonsWithNothingToActOnAreGreyOrSayWhy)
{
    int previews = 0;
    window->Body()->SetPreviewRunner([&](CPreview&) { ++previews; });
    const auto click = [](CReservationDialog& dialog, int id) {
        auto* button = qobject_cast<QAbstractButton*>(dialog.Control(id));
        EXPECT_NE(button, nullptr) << id;
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
    };
    // No timed reservation: nothing to preview.
    onTimerDialog = [&](CNewTimer& dialog) {
        dialog.show();
        EXPECT_FALSE(dialog.Control(CNewTimer::kIdPreview)->isEnabled());
        dialog.reject();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));

    // No send reservation: nothing to check or preview.
    onJobDialog = [](CJob& dialog) {
        for (int id : {CJob::kIdCheck, CJob::kIdPreview, CJob::kIdSend})
            EXPECT_FALSE(dialog.Control(id)->isEnabled()) << id;
        dialog.reject();
        return dialog.result();
    };
    ASSERT_TRUE(Dispatch(kCmdReserveSend));
    EXPECT_TRUE(capture.messages.empty());

    // A timed reservation saved but not yet prepared cannot be previewed, and says so.
    FillSendBox();
    onTimerDialog = [&](CNewTimer& dialog) {
        dialog.show();
        click(dialog, CNewTimer::kIdRegister);
        dialog.OnQuickOffset(3);
        click(dialog, CNewTimer::kIdSave);
        EXPECT_EQ(dialog.RowCount(), 1);
        dialog.SelectRow(0);
        EXPECT_TRUE(dialog.Control(CNewTimer::kIdPreview)->isEnabled());
        click(dialog, CNewTimer::kIdPreview);
        dialog.reject();
        return dialog.result();
    };
    capture.messages.clear();
    ASSERT_TRUE(Dispatch(kCmdTimerReservation));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text,
              "この予約はまだ送信の準備ができていないため、プレビューできません。\nOKでダイアログを閉じると準備されます。"_sj);
    EXPECT_EQ(previews, 0);
}

} // namespace
} // namespace brl
