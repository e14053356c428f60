// A send whose server fails one mail at each moment of its delivery (aiosmtpd on 127.0.0.1),
// the question that follows, and the next send: what each recipient got over both sends.
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <filesystem>

namespace {

using namespace brl::test;

std::string Counts(int success, int failure)
{
    return brl::Format("%s\n%s: %d%s\n%s: %d%s", "送信が完了しました。"_sj, "成功件数"_sj, success, "件"_sj,
                       "失敗件数"_sj, failure, "件"_sj);
}

class LostReplyTest : public SendFixture {};

// The second of three mails fails at one moment of its delivery. Once its final dot went out,
// anything but an answer leaves it in doubt: it is named in the result and the log, asked
// about before the next send, and sent again only when the user says so. A failure before
// the dot, or a refusal after it, is an ordinary failure that the next send mends unasked.
TEST_F(LostReplyTest, AMailWhoseFinalDotWentOutIsNeverSentAgainWithoutTheUsersWord)
{
    struct Case {
        const char* fault;
        bool inDoubt;
        bool resend = false;     // the answer to the question
        bool longMail = false;   // more text than the sockets' buffers take
    };
    const Case cases[] = {
        {"close-at-data", false},
        {"reset-in-data", false, false, true},
        {"close-after-dot", true},
        {"reset-after-dot", true},
        {"silent-after-dot", true, true},
        {"partial-after-dot", true},
        {"451-after-dot", false},
        {"554-after-dot", false},
    };
    ScratchDir files;
    const std::string attachment = files.File("long.bin");
    {
        std::string bytes(6 << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7919 >> 3);
        WriteFileBytes(attachment, bytes);
    }
    const std::string user2 = "user2@example.jp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ScratchDir out;
        PeerProcess server;
        std::vector<std::string> args{"--out", out.Path(), "--fault", c.fault, "--fault-at", "2"};
        if (c.longMail)
            args.insert(args.end(), {"--rcvbuf", "65536"});
        ASSERT_TRUE(server.Start("send_smtpd.py", args));
        servers[0].m_svrSmtpPort = server.Port();
        job.m_attf = c.longMail ? brl::Utf8ToCp932(attachment) : std::string();
        env.timeoutSeconds = std::string(c.fault) == "silent-after-dot" ? 2 : 30;
        sendBox.DeleteAllItems();
        AddRows(3);

        state.store(brl::kSendStateRunning);
        const std::string first = Run();
        const std::map<std::string, int> afterFirst = StoredByRecipient({out.Path()});
        // The server stored the mail exactly when it read its final dot and did not refuse it.
        EXPECT_EQ(afterFirst.count(user2) ? afterFirst.at(user2) : 0, c.inDoubt ? 1 : 0);
        const std::string userRow = "user2@example.jp</TD><TD align=center>";
        if (c.inDoubt) {
            // The counts add up with the recipient whose result is not known beside them.
            EXPECT_EQ(first.substr(0, Counts(2, 0).size()), Counts(2, 0)) << brl::Cp932ToUtf8(first);
            EXPECT_NE(first.find("送信結果が不明な宛先: 1件"_sj), std::string::npos) << brl::Cp932ToUtf8(first);
            EXPECT_NE(first.find("名前2 <user2@example.jp>"_sj), std::string::npos) << brl::Cp932ToUtf8(first);
            const std::size_t row = LogText().find(userRow);
            ASSERT_NE(row, std::string::npos);
            EXPECT_EQ(LogText().compare(row + userRow.size(), 9, "不明"_sj + std::string("</TD>")), 0);
            EXPECT_NE(LogText().find("届いている可能性があります"_sj, row), std::string::npos);
        } else {
            EXPECT_EQ(first, Counts(2, 1));
            EXPECT_NE(LogText().find(userRow + "0</TD>"), std::string::npos);
        }
        EXPECT_EQ(BoxFileAddresses(), std::vector<std::string>{user2});

        // The next open of the project, or the end of the send in the window.
        std::vector<std::string> asked;
        ASSERT_TRUE(brl::RecoverSendBoxFile(boxPath, [&](const std::vector<brl::InFlightRecipient>& rows) {
            for (const brl::InFlightRecipient& r : rows)
                asked.push_back(r.address);
            return c.resend;
        }));
        EXPECT_EQ(asked, c.inDoubt ? std::vector<std::string>{user2} : std::vector<std::string>{});
        // The log holds the recipient once, as the send wrote it.
        const std::string log = LogText();
        std::size_t rows = 0;
        for (std::size_t at = log.find(userRow); at != std::string::npos; at = log.find(userRow, at + 1))
            ++rows;
        EXPECT_EQ(rows, 1u);

        sendBox.DeleteAllItems();
        if (brl::FileExists(boxPath)) {
            ASSERT_TRUE(brl::ReadListFile(sendBox, boxPath));
        }
        state.store(brl::kSendStateRunning);
        const bool again = !c.inDoubt || c.resend;
        EXPECT_EQ(Run(), Counts(again ? 1 : 0, 0));
        EXPECT_FALSE(BoxFileExists());

        const std::map<std::string, int> got = StoredByRecipient({out.Path()});
        EXPECT_EQ(got, (std::map<std::string, int>{
                           {"user1@example.jp", 1}, {user2, c.resend ? 2 : 1}, {"user3@example.jp", 1}}));
    }
}

// A row left in doubt stays so across the rewrites of send.txt that follow, and across a stop
// of the program or the machine between the new send.txt and its journal: the journal names
// the rows in doubt for the new file before that file replaces the old one.
TEST(SendBoxJournal, RowsInDoubtOutliveTheRewritesOfSendTxt)
{
    TempHome home;
    const std::string dir = home.DataHome();
    const std::string box = brl::Utf8ToCp932(dir + "/send.txt");
    auto fill = [](brl::AddressListModel& list) {
        list.InitForList(brl::kSendBoxListId);
        list.SetupSendBoxColumns(0);
        for (const char* a : {"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp", "e@x.jp"})
            list.AppendRow({"n", a});
    };
    brl::AddressListModel list;
    fill(list);
    const std::string oldText = brl::FormatListFileText(list);
    auto now = std::chrono::steady_clock::now();
    // a delivered, b without an answer, c delivered; a rewrite of send.txt is due.
    auto sendThree = [&](brl::SendBoxJournal& journal, brl::AddressListModel& rows) {
        journal.SetClock([&now] { return now; });
        std::string error;
        journal.Begin(rows, error);
        ASSERT_EQ(error, "");
        for (int r : {0, 1, 2})
            ASSERT_TRUE(journal.Starting(r, r));
        journal.Delivered(0);
        journal.InDoubt(1);
        journal.Delivered(2);
        now += std::chrono::seconds(1);
    };
    std::string next, newJournal, endJournal;
    {
        // The journal as a stop right before (or right after) the new file replaces the old one
        // leaves it: it names the new file.
        brl::AddressListModel rows;
        fill(rows);
        brl::SendBoxJournal journal(box);
        sendThree(journal, rows);
        brl::SetWriteFaultHook([&](brl::WriteStep step, const std::string& path) {
            if (step != brl::WriteStep::Rename || !path.ends_with("send.txt"))
                return true;
            next = ReadFileBytes(dir + "/send.jnl");
            return false;
        });
        EXPECT_EQ(journal.MaybeCompact(rows), 0);
        brl::SetWriteFaultHook(nullptr);
        EXPECT_TRUE(journal.Failed());
    }
    std::filesystem::remove(dir + "/send.txt");
    std::filesystem::remove(dir + "/send.jnl");
    {
        brl::SendBoxJournal journal(box);
        sendThree(journal, list);
        EXPECT_EQ(journal.MaybeCompact(list), 2);
        EXPECT_FALSE(journal.Failed());
        newJournal = ReadFileBytes(dir + "/send.jnl");
        // d and e are not sent: the send ends.
        EXPECT_EQ(journal.Finish(list), "");
        endJournal = ReadFileBytes(dir + "/send.jnl");
    }
    const std::string newText = ReadFileBytes(dir + "/send.txt");
    ASSERT_EQ(newText, "n,b@x.jp\r\nn,d@x.jp\r\nn,e@x.jp\r\n");
    EXPECT_NE(next.find(brl::Format("NEXT %016llx\r\n", static_cast<unsigned long long>(HashBytes(newText)))),
              std::string::npos);
    auto otherBoot = [](const std::string& journal) {
        const std::size_t boot = journal.find("BOOT ");
        return journal.substr(0, boot) + "BOOT another\r\n" + journal.substr(journal.find("\r\n", boot) + 2);
    };

    struct Case {
        const char* what;
        std::string sendTxt;
        std::string journal;
    } cases[] = {
        {"after the rewrite", newText, newJournal},
        // Stopped after the old journal named the new file, before or after that file came.
        {"old file, named the new one", oldText, next},
        {"new file, old journal naming it", newText, next},
        // Left by the end of the send; a machine stop after it puts no other row in doubt.
        {"after the end", newText, endJournal},
        {"after the end and a machine stop", newText, otherBoot(endJournal)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir + "/send.txt", c.sendTxt);
        WriteFileBytes(dir + "/send.jnl", c.journal);
        EXPECT_EQ(RecoverAsking(box, false), std::vector<std::string>{"b@x.jp"});
        EXPECT_EQ(ReadFileBytes(dir + "/send.txt"), "n,d@x.jp\r\nn,e@x.jp\r\n");
    }
}

} // namespace
