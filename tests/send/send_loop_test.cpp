// The send loop against real and scripted SMTP peers: results, the send box left behind,
// fast sending with CC, consecutive failures, test modes, stops, the log and its failures.
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

namespace {

using namespace brl::test;

std::string Done(const char* head, int success, int failure)
{
    return brl::Format("%s\n%s: %d%s\n%s: %d%s", brl::Utf8ToCp932(head).c_str(), "成功件数"_sj, success, "件"_sj,
                       "失敗件数"_sj, failure, "件"_sj);
}

std::vector<std::string> Users(std::initializer_list<int> numbers)
{
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back("user" + std::to_string(n) + "@example.jp");
    return out;
}

// A session that answers HELO and then says what `afterHelo` says.
std::string Section(const std::string& afterHelo)
{
    return "S 220 ready\nR\nS 250 hello\n" + afterHelo;
}

const char* const kDelivery = "R\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\nS 250 queued\n";
const char* const kMailRefused = "R\nS 451 try later\n";
const char* const kQuit = "R\nS 221 bye\n";

// A send box of rows named "n" with the given addresses.
void FillSendBox(brl::AddressListModel& list, std::initializer_list<const char*> addresses)
{
    list.InitForList(brl::kSendBoxListId);
    list.SetupSendBoxColumns(0);
    for (const char* a : addresses)
        list.AppendRow({"n", a});
}

class SendLoopTest : public SendFixture {
protected:
    // Copies send.txt and its journal into `snapshot` once `done` recipients are counted: what a
    // crash at that moment leaves behind.
    void SnapshotWhenDone(int done, ScratchDir& snapshot)
    {
        env.progress = [this, done, &snapshot](int code, int count, int) {
            if (code == brl::kProgressCounts && count == done) {
                std::filesystem::copy_file(brl::Cp932ToUtf8(boxPath), snapshot.File("send.txt"));
                std::filesystem::copy_file(brl::Cp932ToUtf8(brl::SendBoxJournalPath(boxPath)),
                                           snapshot.File("send.jnl"));
            }
        };
    }

    // The send box the next start would find in `snapshot`, recovered from its journal.
    static void ReadRecoveredBox(const ScratchDir& snapshot, brl::AddressListModel& box);
};

// A recovery that finds nothing in doubt asks nothing.
bool NoQuestion(const std::vector<brl::InFlightRecipient>&)
{
    ADD_FAILURE() << "asked about rows in doubt";
    return false;
}

void SendLoopTest::ReadRecoveredBox(const ScratchDir& snapshot, brl::AddressListModel& box)
{
    const std::string saved = brl::Utf8ToCp932(snapshot.File("send.txt"));
    ASSERT_TRUE(brl::RecoverSendBoxFile(saved, NoQuestion));
    box.InitForList(brl::kSendBoxListId);
    box.SetupSendBoxColumns(2);
    ASSERT_TRUE(brl::ReadListFile(box, saved));
}

TEST_F(SendLoopTest, EmptySendBoxReportsStartAndEndAndDeletesSendTxt)
{
    StartSmtpd();
    AddRows(0);
    ASSERT_TRUE(BoxFileExists());
    EXPECT_EQ(Run(), Done("送信が完了しました。", 0, 0));
    EXPECT_FALSE(BoxFileExists());
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].code, brl::kProgressStart);
    EXPECT_EQ(progress[1].code, brl::kProgressEnd);
    EXPECT_EQ(progress[1].done, 100);
    EXPECT_NE(LogText().find("<TD bgcolor=#cbdcf9 align=center>No.</TD>"), std::string::npos);
    EXPECT_NE(LogText().find("</TBODY></TABLE>\r\n<br>"_sj + std::string("送信終了日時："_sj)), std::string::npos);
}

TEST_F(SendLoopTest, FastSendingBatchesRowsAndCcOnlyOnTheFirstMail)
{
    StartSmtpd();
    AddRows(25);
    job.m_speed = 1;
    job.m_speedNo = 10;
    job.m_speedTo = "会員の皆様"_sj;
    job.m_ccAdd = 1;
    job.m_cc = "cc@example.jp";
    job.m_bccAdd = 0;
    job.m_bcc = "bcc@example.jp";
    // Recipient keywords have no value in a mail to many.
    job.m_subject = "一斉のお知らせ"_sj;
    job.m_body = "ご案内です。\r\n"_sj;
    MessageCapture capture;
    EXPECT_EQ(Run(), Done("送信が完了しました。", 25, 0));
    EXPECT_TRUE(capture.messages.empty());
    const std::vector<ReceivedMail> mails = Received();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].recipients.substr(0, 29), "cc@example.jp,user1@example.j");
    EXPECT_EQ(std::count(mails[0].recipients.begin(), mails[0].recipients.end(), ','), 10);
    EXPECT_EQ(std::count(mails[1].recipients.begin(), mails[1].recipients.end(), ','), 9);
    EXPECT_EQ(mails[2].recipients,
              "user21@example.jp,user22@example.jp,user23@example.jp,user24@example.jp,user25@example.jp");
    EXPECT_EQ(mails[1].to, "会員の皆様");
    EXPECT_EQ(mails[0].subject, "一斉のお知らせ");
    EXPECT_FALSE(BoxFileExists());
    const std::vector<LogRow> rows = LogRows();
    ASSERT_EQ(rows.size(), 26u);   // the CC address and the 25 rows
    EXPECT_EQ(rows[0].address, "cc@example.jp");
    EXPECT_EQ(rows[25].address, "user25@example.jp");
    EXPECT_EQ(rows[25].name, "名前25"_sj);
}

TEST_F(SendLoopTest, CcTopCarriesTheCcOnTheFirstMailAlsoWhenItFails)
{
    StartScripted(Section(std::string(kMailRefused) + kQuit) + "\n---\n" +
                  Section(std::string(kDelivery) + kQuit));
    AddRows(2);
    job.m_ccAdd = 1;
    job.m_ccTop = 1;
    job.m_cc = "cc@example.jp";
    EXPECT_EQ(Run(), Done("送信が完了しました。", 1, 1));
    peer.WaitExit(2000);
    const std::string heard = ReadTranscript(mailDir);
    EXPECT_EQ(heard.find("RCPT TO: <cc@example.jp>"), std::string::npos);   // the only CC mail failed
    EXPECT_NE(heard.find("RCPT TO: <user2@example.jp>"), std::string::npos);
    EXPECT_EQ(BoxFileAddresses(), Users({1}));
}

TEST_F(SendLoopTest, TwoFailuresThenASuccessResetTheCountAndTheFailedRowsStay)
{
    const std::string failOnce = Section(std::string(kMailRefused) + kQuit);
    StartScripted(failOnce + "---\n" + failOnce + "---\n" + Section(std::string(kDelivery) + kMailRefused + kQuit) +
                  "---\n" + failOnce + "---\n" + Section(std::string(kDelivery) + kQuit));
    AddRows(6);
    EXPECT_EQ(Run(), Done("送信が完了しました。", 2, 4));
    EXPECT_EQ(state.load(), brl::kSendStateRunning);
    EXPECT_EQ(BoxFileAddresses(), Users({1, 2, 4, 5}));
    const std::vector<LogRow> rows = LogRows();
    ASSERT_EQ(rows.size(), 6u);
    const int statuses[] = {0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].address, Users({i + 1})[0]);
        EXPECT_EQ(rows[i].status, statuses[i]);
    }
    EXPECT_NE(rows[0].remark.find("451 try later"), std::string::npos);
}

TEST_F(SendLoopTest, ARecipientCountsAsDeliveredOnlyWhenTheServerTookTheData)
{
    struct Case {
        const char* what;
        std::string refusal;
        const char* code;
    } cases[] = {
        {"DATA refused", "R\nS 250 ok\nR\nS 250 ok\nR\nS 554 no data today\n", "554"},
        {"end of data refused", "R\nS 250 ok\nR\nS 250 ok\nR\nS 354 go\nD\nS 550 content rejected\n", "550"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.Stop();
        sendBox.DeleteAllItems();
        AddRows(2);
        StartScripted(Section(c.refusal + kQuit) + "---\n" + Section(std::string(kDelivery) + kQuit));
        EXPECT_EQ(Run(), Done("送信が完了しました。", 1, 1));
        const std::vector<LogRow> rows = LogRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].address, "user1@example.jp");
        EXPECT_EQ(rows[0].status, 0);
        EXPECT_NE(rows[0].remark.find(c.code), std::string::npos);
        EXPECT_EQ(rows[1].status, 1);
        EXPECT_EQ(BoxFileAddresses(), Users({1}));
    }
}

// A mail goes on record as going out while the server answers "DATA". When no go-ahead comes
// (DATA refused, or the session lost) its text never went, and a crash right after it must
// not leave its row in doubt.
TEST_F(SendLoopTest, AMailThatNeverGotTheGoAheadForItsDataIsNotInDoubtAfterACrash)
{
    struct Case {
        const char* what;
        std::string firstSession;
    } cases[] = {
        {"DATA refused", Section(std::string("R\nS 250 ok\nR\nS 250 ok\nR\nS 554 no data today\n") + kQuit)},
        {"session lost at DATA", Section("R\nS 250 ok\nR\nS 250 ok\nR\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.Stop();
        sendBox.DeleteAllItems();
        AddRows(2);
        ScratchDir snapshot;
        SnapshotWhenDone(1, snapshot);
        StartScripted(c.firstSession + "---\n" + Section(std::string(kDelivery) + kQuit));
        EXPECT_EQ(Run(), Done("送信が完了しました。", 1, 1));
        brl::AddressListModel after;
        ReadRecoveredBox(snapshot, after);
        ASSERT_EQ(after.GetItemCount(), 2);
        EXPECT_EQ(after.GetItemText(0, 1), "user1@example.jp");
    }
}

TEST_F(SendLoopTest, ThreeFailuresInARowEndAsAnErrorStop)
{
    const std::string failOnce = Section(std::string(kMailRefused) + kQuit);
    StartScripted(failOnce + "---\n" + failOnce + "---\n" + failOnce);
    AddRows(5);
    EXPECT_EQ(Run(), Done("エラー検出のため送信をキャンセルしました。", 0, 3));
    EXPECT_EQ(state.load(), brl::kSendStateError);
    EXPECT_EQ(BoxFileAddresses(), Users({1, 2, 3, 4, 5}));
    EXPECT_EQ(LogRows().size(), 3u);
    EXPECT_NE(LogText().find("451 try later"), std::string::npos);
    EXPECT_EQ(LogText().find("送信終了日時"_sj), std::string::npos);
    EXPECT_EQ(LogText().substr(LogText().size() - 16), "</BODY></HTML>\r\n");
}

TEST_F(SendLoopTest, TestModesLeaveTheSendBoxAlone)
{
    // Mode 1 connects and says nothing else; mode 2 does not even connect.
    StartScripted(Section(kQuit));
    AddRows(3);
    const std::string before = ReadFileBytes(brl::Cp932ToUtf8(boxPath));
    for (int mode : {1, 2}) {
        progress.clear();
        job.m_tMode = mode;
        EXPECT_EQ(Run(), Done("送信が完了しました。", 3, 0));
        EXPECT_EQ(sendBox.GetItemCount(), 3);
        EXPECT_EQ(sendBox.FirstSelectedRow(), -1);
        EXPECT_EQ(ReadFileBytes(brl::Cp932ToUtf8(boxPath)), before);
        const std::vector<LogRow> rows = LogRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2].status, 1);
        EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(boxPath)));
        EXPECT_EQ(progress.back().code, brl::kProgressEnd);
    }
    peer.WaitExit(2000);
    EXPECT_EQ(ReadTranscript(mailDir).find("MAIL"), std::string::npos);
}

// A row whose address fails the syntax check (a name read as the address, CP932 bytes, a
// blank) is never put on the wire: it fails with its reason and the send goes on, also in a
// fast send that batches rows.
TEST_F(SendLoopTest, RowsThatAreNoAddressFailWithTheirReasonAndNeverReachTheServer)
{
    const std::string bad[] = {"メールアドレス"_sj, std::string("山田"_sj) + "@example.jp", "a b@example.jp"};
    const std::string reasons[] = {"@が存在しない"_sj, "ﾛｰｶﾙ部に不正文字"_sj, "ﾛｰｶﾙ部に不正文字"_sj};
    auto fillBox = [&] {
        sendBox.DeleteAllItems();
        sendBox.AppendRow({"名前"_sj, bad[0], "gold", "1"});
        sendBox.AppendRow({"名前1"_sj, "user1@example.jp", "gold", "1"});
        sendBox.AppendRow({"名前"_sj, bad[1], "gold", "2"});
        sendBox.AppendRow({"名前"_sj, bad[2], "gold", "3"});
        sendBox.AppendRow({"名前2"_sj, "user2@example.jp", "gold", "2"});
        ASSERT_EQ(brl::WriteListFile(sendBox, boxPath), "");
    };
    for (const int speed : {0, 1}) {
        SCOPED_TRACE(speed);
        peer.Stop();
        fillBox();
        job.m_speed = speed;
        job.m_speedNo = 3;
        job.m_speedTo = "皆様"_sj;
        job.m_ccAdd = 1;
        job.m_ccTop = 1;
        job.m_cc = "cc@example.jp";
        // Both ways, the first mail carries the CC address and user1, the second user2.
        const std::string mails = std::string("R\nS 250 ok\n") + kDelivery + kDelivery;
        StartScripted(Section(mails + kQuit));
        const std::string result = Run();
        EXPECT_EQ(result.substr(0, result.find("\n\n")), Done("送信が完了しました。", 2, 3));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(result.find(bad[i] + " (" + reasons[i] + ")"), std::string::npos) << brl::Cp932ToUtf8(result);
        peer.WaitExit(2000);
        const std::string heard = ReadTranscript(mailDir);
        for (const char c : heard)
            ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << heard;
        std::size_t rcpts = 0;
        for (std::size_t at = heard.find("RCPT TO:"); at != std::string::npos; at = heard.find("RCPT TO:", at + 1)) {
            ++rcpts;
            EXPECT_NE(heard.substr(at, heard.find('\n', at) - at).find('@'), std::string::npos);
        }
        EXPECT_EQ(rcpts, 3u);
        EXPECT_NE(heard.find("RCPT TO: <cc@example.jp>"), std::string::npos);

        const std::vector<LogRow> rows = LogRows();
        std::vector<std::string> failed;
        for (const LogRow& row : rows)
            if (row.status == 0)
                failed.push_back(row.address + " " + row.remark);
        EXPECT_EQ(failed, (std::vector<std::string>{bad[0] + " " + reasons[0], bad[1] + " " + reasons[1],
                                                    bad[2] + " " + reasons[2]}));
        EXPECT_EQ(BoxFileAddresses(), (std::vector<std::string>{bad[0], bad[1], bad[2]}));
    }
}

TEST_F(SendLoopTest, StopRequestsEndTheSendBeforeTheNextMail)
{
    StartSmtpd();
    AddRows(6);
    env.progress = [this](int code, int done, int) {
        if (code == brl::kProgressCounts && done == 2)
            state.store(brl::kSendStateStop);
    };
    EXPECT_EQ(Run(), Done("送信をキャンセルしました。", 2, 0));
    EXPECT_EQ(Received().size(), 2u);
    EXPECT_EQ(BoxFileAddresses(), Users({3, 4, 5, 6}));
    EXPECT_NE(LogText().find("<br>途中キャンセルしました<br>"_sj), std::string::npos);

    // A stop during the pause before a mail ends the send at once: it comes from another
    // thread, as the user's does, once the row of the next mail is shown and the pause begins.
    state.store(brl::kSendStateRunning);
    job.m_time = 120000;
    env.progress = nullptr;
    std::promise<void> paused;
    env.showRow = [&paused, once = true](int row) mutable {
        if (row >= 0 && std::exchange(once, false))
            paused.set_value();
    };
    std::thread stopper([this, shown = paused.get_future()] {
        shown.wait();
        state.store(brl::kSendStateStop);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), Done("送信をキャンセルしました。", 0, 0));
    stopper.join();
    // Long before the pause would have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(BoxFileAddresses(), Users({3, 4, 5, 6}));
}

TEST_F(SendLoopTest, ProgressCountsRowsAndPercentages)
{
    StartSmtpd({"--refuse", "user2@example.jp"});
    AddRows(4);
    // The row reported after each mail is the row of the next mail in the send box as it
    // stands at that moment.
    std::vector<std::string> nextAddresses;
    env.progress = [this, &nextAddresses](int code, int done, int nextRow) {
        progress.push_back({code, done, nextRow});
        if (code == brl::kProgressCounts)
            nextAddresses.emplace_back(sendBox.GetItemText(nextRow, 1));
    };
    EXPECT_EQ(Run(), Done("送信が完了しました。", 3, 1));
    std::vector<std::tuple<int, int>> seen;
    for (const ProgressReport& p : progress)
        seen.emplace_back(p.code, p.done);
    const std::vector<std::tuple<int, int>> expected{{-1, 0}, {-3, 1}, {25, 0}, {-3, 2}, {50, 0},
                                                     {-3, 3}, {75, 0}, {-3, 4}, {100, 0}, {-2, 100}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(nextAddresses, (std::vector<std::string>{"user2@example.jp", "user3@example.jp", "user4@example.jp", ""}));
}

TEST_F(SendLoopTest, ALogThatCannotBeMadeIsAskedAboutUnlessATimedSendIsPending)
{
    StartSmtpd();
    AddRows(2);
    brl::test::WriteFileBytes(brl::Cp932ToUtf8(brl::JoinPath(paths.m_dataFolder, "Log")), "a file, not a folder");
    {
        MessageCapture capture(brl::IDCANCEL);
        EXPECT_EQ(Run(), "");
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "ログファイルの作成に失敗しました。\nこのまま送信しますか?"_sj);
        EXPECT_EQ(sendBox.GetItemCount(), 2);
    }
    // A timed send shows nothing from start to end: no log, a subject without its value, on it goes.
    MessageCapture capture(brl::IDCANCEL);
    SetReservationPending(true);
    job.m_subject = "<COMMENT9>";
    EXPECT_EQ(Run(), Done("送信が完了しました。", 2, 0));
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(Received().size(), 2u);
}

TEST_F(SendLoopTest, SessionFailureAndBodyErrorStopTheSend)
{
    AddRows(2);
    servers[0].m_svrSmtpName.clear();
    EXPECT_EQ(Run(), "送信サーバーが未設定です"_sj);
    EXPECT_NE(LogText().find("送信サーバーが未設定です"_sj), std::string::npos);
    SetReservationPending(true);
    EXPECT_EQ(Run(), logPath);   // a timed send hands over its log instead
    SetReservationPending(false);

    servers[0].m_svrSmtpName = "127.0.0.1";
    StartSmtpd();
    job.m_body = "<COMMENT9>\r\n";
    MessageCapture capture(brl::IDCANCEL);
    EXPECT_EQ(Run(), Done("エラー検出のため送信をキャンセルしました。", 0, 0));
    EXPECT_EQ(state.load(), brl::kSendStateError);
    EXPECT_NE(LogText().find("本文にエラー検出しました"_sj), std::string::npos);
    // The log names the row the send stopped at and what the merge could not fill.
    const std::vector<LogRow> rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, "user1@example.jp");
    EXPECT_EQ(rows[0].remark, "送信BOX 1 行目のメール作成時の誤り: 本文の差し込み項目 &lt;COMMENT9&gt; に値がありません"_sj);
    EXPECT_EQ(BoxFileAddresses(), Users({1, 2}));
    EXPECT_TRUE(Received().empty());
}

// A mail whose building reported an error and was sent after the question (or without it in a
// timed send) is named in the log with its row and the error, beside its delivery row.
TEST_F(SendLoopTest, AMailBuiltWithAnErrorIsLoggedWithItsRowAndTheError)
{
    ScratchDir files;
    for (const char* name : {"a1.txt", "a3.txt", "a4.txt"})
        WriteFileBytes(files.File(name), "attached\r\n");
    AddRows(4);
    job.m_attf = brl::Utf8ToCp932(files.Path()) + "/a<COMMENT2>.txt";
    job.m_subject = "<COMMENT1>";
    sendBox.SetItemText(3, 2, "");
    StartSmtpd();
    MessageCapture capture(brl::IDOK);
    EXPECT_EQ(Run(), Done("送信が完了しました。", 4, 0));
    // The question comes once: answered OK at row 2, it is not asked for row 4.
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "本文作成時に誤りを検出しました。このまま送信しますか？"_sj);
    EXPECT_EQ(std::count_if(capture.messages.begin(), capture.messages.end(),
                            [](const CapturedMessage& m) { return m.text.find("このまま送信しますか"_sj) != std::string::npos; }),
              1);
    EXPECT_EQ(Received().size(), 4u);

    std::vector<LogRow> notes;
    for (const LogRow& row : LogRows())
        if (row.remark.find("メール作成時の誤り"_sj) != std::string::npos)
            notes.push_back(row);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].name, "名前2"_sj);
    EXPECT_EQ(notes[0].address, "user2@example.jp");
    EXPECT_EQ(notes[0].remark, "送信BOX 2 行目のメール作成時の誤り: 添付ファイルを読み込めません: "_sj +
                                   brl::Utf8ToCp932(files.Path()) + "/a2.txt");
    EXPECT_EQ(notes[1].address, "user4@example.jp");
    EXPECT_EQ(notes[1].remark, "送信BOX 4 行目のメール作成時の誤り: 件名の差し込み項目 &lt;COMMENT1&gt; に値がありません"_sj);
}

TEST_F(SendLoopTest, RowsWhoseEncryptionFailedStayWhenThePolicySaysSkip)
{
    StartSmtpd();
    AddRows(3);
    job.m_enc = 1;
    env.encryptionFailurePolicy = brl::kEncryptFailSkip;
    EXPECT_EQ(Run(), Done("送信が完了しました。", 0, 3));
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(BoxFileAddresses(), Users({1, 2, 3}));
    const std::vector<LogRow> rows = LogRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, 0);
    EXPECT_EQ(rows[0].remark, "暗号化:失敗"_sj);
}

TEST_F(SendLoopTest, AJournalLeftByACrashKeepsDeliveredRowsFromBeingSentAgain)
{
    StartSmtpd();
    AddRows(5);
    {
        // A send that delivered rows 1 and 3 of this send box, then died.
        brl::AddressListModel copy;
        copy.InitForList(brl::kSendBoxListId);
        copy.SetupSendBoxColumns(2);
        ASSERT_TRUE(brl::ReadListFile(copy, boxPath));
        brl::SendBoxJournal crashed(boxPath);
        std::string error;
        crashed.Begin(copy, error);
        ASSERT_EQ(error, "");
        crashed.Delivered(0);
        crashed.Delivered(2);
        crashed.Sync(true);
    }
    ASSERT_TRUE(brl::FileExists(brl::SendBoxJournalPath(boxPath)));
    EXPECT_EQ(Run(), Done("送信が完了しました。", 3, 0));
    std::vector<std::string> got;
    for (const ReceivedMail& m : Received())
        got.push_back(m.recipients);
    EXPECT_EQ(got, Users({2, 4, 5}));
    EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(boxPath)));
}

TEST_F(SendLoopTest, SendTxtAndItsJournalAreUpToDateWhileTheSendRuns)
{
    StartSmtpd();
    AddRows(8);
    ScratchDir snapshot;
    SnapshotWhenDone(3, snapshot);
    EXPECT_EQ(Run(), Done("送信が完了しました。", 8, 0));
    // What a crash at that moment would have left: the three delivered rows are not sent again.
    brl::AddressListModel after;
    ReadRecoveredBox(snapshot, after);
    ASSERT_EQ(after.GetItemCount(), 5);
    EXPECT_EQ(after.GetItemText(0, 1), "user4@example.jp");
    EXPECT_FALSE(brl::FileExists(brl::Utf8ToCp932(snapshot.File("send.jnl"))));
}

TEST(SendBoxJournal, ARewriteMakesTheOldJournalStaleAndAForeignJournalIsIgnored)
{
    TempHome home;
    const std::string box = brl::Utf8ToCp932(home.DataHome() + "/send.txt");
    brl::AddressListModel list;
    FillSendBox(list, {"a@x.jp", "b@x.jp", "c@x.jp"});
    brl::SendBoxJournal journal(box);
    std::string error;
    EXPECT_EQ(journal.Begin(list, error), 0);
    journal.Delivered(1);
    journal.Sync(true);
    EXPECT_EQ(journal.PendingRows(), 1);
    EXPECT_EQ(ReadFileBytes(home.DataHome() + "/send.jnl").substr(0, 5), "BASE ");
    EXPECT_EQ(journal.Finish(list), "");
    EXPECT_EQ(ReadFileBytes(home.DataHome() + "/send.txt"), "n,a@x.jp\r\nn,c@x.jp\r\n");
    EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(box)));

    // A journal that belongs to another send.txt removes nothing.
    brl::test::WriteFileBytes(home.DataHome() + "/send.jnl", "BASE 0123456789abcdef\r\n0\r\n");
    EXPECT_TRUE(brl::RecoverSendBoxFile(box, NoQuestion));
    EXPECT_EQ(ReadFileBytes(home.DataHome() + "/send.txt"), "n,a@x.jp\r\nn,c@x.jp\r\n");
    EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(box)));
}

// The send box the copy command has just written is what the journal refers to: beginning a
// send does not write it again (one wait for the disk less before the first mail); one that
// differs is written.
TEST(SendBoxJournal, ASendBoxAlreadyOnTheDiskIsNotWrittenAgain)
{
    TempHome home;
    const std::string boxUtf8 = home.DataHome() + "/send.txt";
    const std::string box = brl::Utf8ToCp932(boxUtf8);
    brl::AddressListModel list;
    FillSendBox(list, {"a@x.jp", "b@x.jp"});
    ASSERT_EQ(brl::WriteListFile(list, box), "");
    struct stat before {};
    ASSERT_EQ(::stat(boxUtf8.c_str(), &before), 0);
    std::string error;
    {
        brl::SendBoxJournal journal(box);
        journal.Begin(list, error);
        ASSERT_EQ(error, "");
        struct stat after {};
        ASSERT_EQ(::stat(boxUtf8.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        journal.Finish(list);
    }
    brl::test::WriteFileBytes(boxUtf8, "n,old@x.jp\r\n");
    brl::SendBoxJournal journal(box);
    journal.Begin(list, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ReadFileBytes(boxUtf8), "n,a@x.jp\r\nn,b@x.jp\r\n");
    journal.Finish(list);
}

TEST(SendBoxJournal, ARewriteThatFailsKeepsJournallingAgainstTheOldFile)
{
    TempHome home;
    const std::string boxUtf8 = home.DataHome() + "/send.txt";
    const std::string box = brl::Utf8ToCp932(boxUtf8);
    brl::AddressListModel list;
    FillSendBox(list, {"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp"});
    std::string error;
    {
        brl::SendBoxJournal journal(box);
        auto now = std::chrono::steady_clock::now();
        journal.SetClock([&now] { return now; });
        journal.Begin(list, error);
        ASSERT_EQ(error, "");
        const std::string base = ReadFileBytes(boxUtf8);
        journal.Delivered(0);
        journal.Sync(true);

        // send.txt cannot be replaced now (a folder that is not empty stands in its place).
        std::filesystem::remove(boxUtf8);
        std::filesystem::create_directories(boxUtf8 + "/busy");
        // Not due yet: no rewrite is tried, and nothing has failed.
        EXPECT_EQ(journal.MaybeCompact(list), 0);
        EXPECT_FALSE(journal.Failed());
        // A rewrite is due a second later.
        now += std::chrono::seconds(1);
        EXPECT_EQ(journal.MaybeCompact(list), 0);
        EXPECT_EQ(list.GetItemCount(), 4);
        // No further mail may go; the mail under way is still recorded.
        EXPECT_TRUE(journal.Failed());
        EXPECT_NE(journal.ErrorText().find(box + "\n"), std::string::npos) << journal.ErrorText();

        // The next delivery, at the row where it stands in the list, still reaches the journal.
        int row = 0;
        while (row < list.GetItemCount() && list.GetItemText(row, 1) != "b@x.jp")
            ++row;
        journal.Delivered(row);
        journal.Sync(true);

        // A crash now; the old file comes back.
        std::filesystem::remove_all(boxUtf8);
        brl::test::WriteFileBytes(boxUtf8, base);
    }
    ASSERT_TRUE(brl::RecoverSendBoxFile(box, NoQuestion));
    EXPECT_EQ(ReadFileBytes(boxUtf8), "n,c@x.jp\r\nn,d@x.jp\r\n");
}

// Clears the fault hook of the platform layer when the test leaves its scope.
struct FaultHookGuard {
    explicit FaultHookGuard(brl::WriteFaultHook hook) { brl::SetWriteFaultHook(std::move(hook)); }
    ~FaultHookGuard() { brl::SetWriteFaultHook(nullptr); }
    FaultHookGuard(const FaultHookGuard&) = delete;
    FaultHookGuard& operator=(const FaultHookGuard&) = delete;
};

int RowOf(const brl::AddressListModel& list, std::string_view address)
{
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, 1) == address)
            return row;
    return -1;
}

// A rewrite of send.txt that fails under way or at the end of the send loses no record: the
// delivery of the mail under way at that moment is known at the next open, a row in doubt is
// asked about (and only that one), and the list the send leaves is what send.txt holds.
TEST(SendBoxJournal, ADeliveryAfterAFailedRewriteOfSendTxtIsKnownAtTheNextOpen)
{
    using Step = brl::WriteStep;
    struct Case {
        const char* what;
        Step step;       // the step of every write of send.txt that fails
        bool underWay;   // a rewrite while the send runs fails (else only the one at its end)
        bool finish;     // the send ends after d's answer (else it is killed)
        bool doubt;      // b's mail went out whole without an answer (else b was refused)
    } cases[] = {
        {"full disk under way, b in doubt", Step::Write, true, false, true},
        {"rename under way, b in doubt", Step::Rename, true, false, true},
        {"rename under way", Step::Rename, true, false, false},
        {"folder flush under way, b in doubt", Step::SyncFolder, true, false, true},
        {"folder flush under way", Step::SyncFolder, true, false, false},
        {"rename under way and at the end, b in doubt", Step::Rename, true, true, true},
        {"full disk at the end, b in doubt", Step::Write, false, true, true},
        {"rename at the end", Step::Rename, false, true, false},
        {"folder flush at the end, b in doubt", Step::SyncFolder, false, true, true},
    };
    TempHome home;
    const std::string boxUtf8 = home.DataHome() + "/send.txt";
    const std::string box = brl::Utf8ToCp932(boxUtf8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(boxUtf8);
        std::filesystem::remove(home.DataHome() + "/send.jnl");
        brl::AddressListModel list;
        FillSendBox(list, {"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp"});
        {
            brl::SendBoxJournal journal(box);
            auto now = std::chrono::steady_clock::now();
            journal.SetClock([&now] { return now; });
            std::string error;
            journal.Begin(list, error);
            ASSERT_EQ(error, "");
            ASSERT_TRUE(journal.Starting(0, 0));
            journal.Delivered(0);
            ASSERT_TRUE(journal.Starting(1, 1));
            c.doubt ? journal.InDoubt(1) : journal.Refused(1);
            ASSERT_TRUE(journal.Starting(2, 2));
            journal.Delivered(2);
            // d's final "." goes out; from now on send.txt cannot be written.
            ASSERT_TRUE(journal.Starting(3, 3));
            FaultHookGuard failing([&c](Step step, const std::string& path) {
                return step != c.step || !path.ends_with("send.txt");
            });
            if (c.underWay) {
                now += std::chrono::seconds(1);
                journal.MaybeCompact(list);
                EXPECT_TRUE(journal.Failed());
                EXPECT_EQ(brl::FormatListFileText(list), ReadFileBytes(boxUtf8));
            }
            // d's answer, at the row where d stands in the list now.
            journal.Delivered(RowOf(list, "d@x.jp"));
            if (c.finish) {
                EXPECT_NE(journal.Finish(list), "");
                EXPECT_EQ(brl::FormatListFileText(list), ReadFileBytes(boxUtf8));
            } else {
                journal.Sync(true);
            }
        }
        // The next open of the project.
        EXPECT_EQ(RecoverAsking(box, true), c.doubt ? std::vector<std::string>{"b@x.jp"} : std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(boxUtf8), "n,b@x.jp\r\nn,e@x.jp\r\n");
    }
}

// The records after a "NEXT" whose file never replaced send.txt: after "STAY" they count for
// the old file again; journals without it (written by earlier versions) are read as they were.
// a and c were delivered and b left in doubt when the rewrite to b, d, e was named; d's
// answer came after it.
TEST(SendBoxJournal, RecordsAfterARewriteThatNeverHappenedCountForTheOldFile)
{
    TempHome home;
    const std::string dir = home.DataHome();
    const std::string box = brl::Utf8ToCp932(dir + "/send.txt");
    const std::string oldText = "n,a@x.jp\r\nn,b@x.jp\r\nn,c@x.jp\r\nn,d@x.jp\r\nn,e@x.jp\r\n";
    const std::string named = "n,b@x.jp\r\nn,d@x.jp\r\nn,e@x.jp\r\n";
    const std::string last = "n,b@x.jp\r\nn,e@x.jp\r\n";   // the end of the send, d taken out
    auto next = [](const std::string& text) {
        return brl::Format("NEXT %016llx\r\n", static_cast<unsigned long long>(::HashBytes(text)));
    };
    // After a machine stop every row an "F" covers and nothing answers is in doubt.
    const std::string head = brl::Format("BASE %016llx\r\nBOOT another\r\nF 0 3\r\n0\r\nD 1\r\n2\r\n",
                                         static_cast<unsigned long long>(::HashBytes(oldText)));
    const std::string failedRewrite = head + next(named) + "D 0\r\n";
    struct Case {
        const char* what;
        std::string sendTxt;
        std::string journal;
        std::vector<std::string> asked;
        std::string left;   // the rows in doubt kept
    } cases[] = {
        {"the rename failed", oldText, failedRewrite + "STAY\r\n3\r\n", {"b@x.jp"}, last},
        {"the rename failed, then the one at the end", oldText,
         failedRewrite + "STAY\r\n3\r\n" + next(last) + "D 0\r\nSTAY\r\n", {"b@x.jp"}, last},
        {"killed before the rename at the end", oldText, failedRewrite + "STAY\r\n3\r\n" + next(last) + "D 0\r\n",
         {"b@x.jp"}, last},
        {"the file at the end came", last, failedRewrite + "STAY\r\n3\r\n" + next(last) + "D 0\r\n", {"b@x.jp"}, last},
        // Earlier versions: what follows a "NEXT" counts only for the file it names.
        {"earlier, old file", oldText, failedRewrite + "3\r\n", {"b@x.jp", "d@x.jp"}, named},
        {"earlier, named file", named, failedRewrite + "3\r\n", {"b@x.jp"}, named},
        {"earlier, named twice, old file", oldText, failedRewrite + "3\r\n" + next(named) + "D 0\r\n",
         {"b@x.jp", "d@x.jp"}, named},
        {"earlier, named twice, named file", named, failedRewrite + "3\r\n" + next(named) + "D 0\r\n", {"b@x.jp"},
         named},
        {"earlier, then the end, old file", oldText, failedRewrite + "3\r\n" + next(last) + "D 0\r\n",
         {"b@x.jp", "d@x.jp"}, named},
        {"earlier, then the end, named file", named, failedRewrite + "3\r\n" + next(last) + "D 0\r\n", {"b@x.jp"},
         named},
        {"earlier, then the end, last file", last, failedRewrite + "3\r\n" + next(last) + "D 0\r\n", {"b@x.jp"}, last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir + "/send.txt", c.sendTxt);
        WriteFileBytes(dir + "/send.jnl", c.journal);
        EXPECT_EQ(RecoverAsking(box, true), c.asked);
        EXPECT_EQ(ReadFileBytes(dir + "/send.txt"), c.left);
        EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(box)));
    }
}

TEST(SendBoxJournal, RowsInDoubtAreAskedAboutOnceAndGetRowsOfTheirOwnInTheLog)
{
    TempHome home;
    const std::string dir = home.DataHome();
    const std::string box = brl::Utf8ToCp932(dir + "/send.txt");
    const std::string log = brl::Utf8ToCp932(dir + "/log.htm");
    brl::AddressListModel list;
    list.InitForList(brl::kSendBoxListId);
    list.SetupSendBoxColumns(0);
    for (const char* a : {"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp", "f@x.jp"})
        list.AppendRow({std::string("n") + a[0], a});
    brl::test::WriteFileBytes(dir + "/log.htm", "<TABLE>");
    std::string journalText;
    {
        // Delivered a, refused b after its data, killed while c's final "." went out.
        brl::SendBoxJournal journal(box);
        journal.SetLogPath(log);
        journal.SetNameSuffix(" 様"_sj);
        std::string error;
        journal.Begin(list, error);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(journal.Starting(0, 0));
        journal.Delivered(0);
        ASSERT_TRUE(journal.Starting(1, 1));
        journal.Refused(1);
        ASSERT_TRUE(journal.Starting(2, 2));
        journalText = ReadFileBytes(dir + "/send.jnl");
    }
    const std::string sendTxt = ReadFileBytes(dir + "/send.txt");
    const std::string base = journalText.substr(0, journalText.find("\r\n") + 2);
    const std::string logLine = "LOG " + log + "\r\nHON " + " 様"_sj + "\r\n";

    struct Case {
        const char* what;
        std::string journal;
        bool resend;
        std::vector<std::string> asked;
        std::string left;
    } cases[] = {
        // The same boot: every record written is there, so only c is in doubt.
        {"killed, resend", journalText, true, {"c@x.jp"}, "nb,b@x.jp\r\nnc,c@x.jp\r\nnd,d@x.jp\r\nne,e@x.jp\r\nnf,f@x.jp\r\n"},
        {"killed, drop", journalText, false, {"c@x.jp"}, "nb,b@x.jp\r\nnd,d@x.jp\r\nne,e@x.jp\r\nnf,f@x.jp\r\n"},
        // After a machine stop the records after the last "F" may be lost: every row it covers
        // and that has no answer is in doubt.
        {"machine stop", base + "BOOT another-boot\r\n" + logLine + "F 0 3\r\nS 0\r\n0\r\n", false,
         {"b@x.jp", "c@x.jp", "d@x.jp"}, "ne,e@x.jp\r\nnf,f@x.jp\r\n"},
        // A journal of an older version holds deliveries only.
        {"older journal", base + "0\r\n2\r\n", false, {}, "nb,b@x.jp\r\nnd,d@x.jp\r\nne,e@x.jp\r\nnf,f@x.jp\r\n"},
    };
    for (const Case& c : cases) {
        brl::test::WriteFileBytes(dir + "/send.txt", sendTxt);
        brl::test::WriteFileBytes(dir + "/send.jnl", c.journal);
        brl::test::WriteFileBytes(dir + "/log.htm", "<TABLE>");
        int questions = 0;
        std::vector<std::string> asked;
        ASSERT_TRUE(brl::RecoverSendBoxFile(box, [&](const std::vector<brl::InFlightRecipient>& rows) {
            ++questions;
            for (const brl::InFlightRecipient& r : rows)
                asked.push_back(r.address);
            return c.resend;
        })) << c.what;
        EXPECT_EQ(questions, c.asked.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(ReadFileBytes(dir + "/send.txt"), c.left) << c.what;
        EXPECT_FALSE(brl::FileExists(brl::SendBoxJournalPath(box))) << c.what;
        const std::string logText = ReadFileBytes(dir + "/log.htm");
        // Named as the mail named them, numbered, with a result that is not known.
        for (const std::string& a : c.asked)
            EXPECT_NE(logText.find("<TD width=210>n" + a.substr(0, 1) + " 様"_sj + "</TD><TD width=210>" + a +
                                   "</TD><TD align=center>" + "不明"_sj + "</TD><TD align=center>" +
                                   brl::InFlightLogRemark()),
                      std::string::npos)
                << c.what << " " << logText;
        // Asked once: the next open finds no journal.
        ASSERT_TRUE(brl::RecoverSendBoxFile(box, NoQuestion));
    }
}

TEST_F(SendLoopTest, ASendStopsAfterTheMailWhoseDeliveryCannotBeRecorded)
{
    StartSmtpd();
    AddRows(40);
    MessageCapture capture(brl::IDOK);

    // The disk fills once the send has begun: no file may grow by more than a few records.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    env.progress = [&](int code, int, int) {
        if (code != brl::kProgressStart)
            return;
        rlimit small = old;
        small.rlim_cur = std::filesystem::file_size(brl::Cp932ToUtf8(brl::SendBoxJournalPath(boxPath))) + 60;
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const std::string result = Run();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    const std::vector<ReceivedMail> got = Received();
    ASSERT_GT(got.size(), 0u) << brl::Cp932ToUtf8(result);
    ASSERT_LT(got.size(), 10u) << brl::Cp932ToUtf8(result);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].recipients, brl::Format("user%d@example.jp", static_cast<int>(i) + 1));
    EXPECT_EQ(result.substr(0, result.find('\n')), brl::Utf8ToCp932("エラー検出のため送信をキャンセルしました。"));
    EXPECT_NE(result.find(std::strerror(EFBIG)), std::string::npos) << brl::Cp932ToUtf8(result);
    EXPECT_NE(result.find(brl::Format("%s: %d", "成功件数"_sj, static_cast<int>(got.size()))), std::string::npos)
        << brl::Cp932ToUtf8(result);

    // send.txt could not be rewritten either; its journal tells the next open what went out.
    std::vector<std::string> asked;
    ASSERT_TRUE(brl::RecoverSendBoxFile(boxPath, [&](const std::vector<brl::InFlightRecipient>& rows) {
        for (const brl::InFlightRecipient& r : rows)
            asked.push_back(r.address);
        return false;
    }));
    EXPECT_LE(asked.size(), 1u);
    for (const std::string& a : asked)
        EXPECT_EQ(a, got.back().recipients);
    const std::vector<std::string> left = BoxFileAddresses();
    ASSERT_EQ(left.size() + got.size(), 40u);
    EXPECT_EQ(left.front(), brl::Format("user%d@example.jp", static_cast<int>(got.size()) + 1));
}

} // namespace
