// A send whose progress cannot be recorded (a full disk, a failed write of the journal, the
// HTML log or send.txt) stops after the mail under way as an error stop naming the file and
// the cause; the log ends with a whole row and the send box tells the next send the truth.
#include "send/send_loop.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace brl::test;

class SendFullDiskTest : public SendFixture {
protected:
    void TearDown() override
    {
        brl::SetWriteFaultHook(nullptr);
        if (mounted)
            umount2(paths.m_dataFolder.c_str(), MNT_DETACH);
        SendFixture::TearDown();
    }

    std::string Head(const std::string& result) const { return result.substr(0, result.find('\n')); }

    // The log ends with its last row whole: nothing of a row is cut off.
    void ExpectLogEndsWhole() const
    {
        const std::string text = LogText();
        const std::size_t lastRow = text.rfind("<TR>");
        ASSERT_NE(lastRow, std::string::npos);
        EXPECT_NE(text.find("</TR>\r\n", lastRow), std::string::npos) << text.substr(lastRow);
        const bool endsWithPiece = text.ends_with("</TR>\r\n") || text.ends_with("</HTML>\r\n");
        EXPECT_TRUE(endsWithPiece) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    }

    // The rows that are neither received nor in send.txt once a recovery has folded the journal
    // in; the rows in doubt stay for the next send.
    void ExpectEveryRowReceivedOrLeft(int rows) const
    {
        ASSERT_TRUE(brl::RecoverSendBoxFile(boxPath, [](const std::vector<brl::InFlightRecipient>&) { return true; }));
        const std::vector<ReceivedMail> got = Received();
        std::vector<std::string> all;
        for (const ReceivedMail& m : got)
            all.push_back(m.recipients);
        for (const std::string& a : BoxFileAddresses())
            if (std::find(all.begin(), all.end(), a) == all.end())
                all.push_back(a);
        EXPECT_EQ(static_cast<int>(all.size()), rows);
    }

    bool mounted = false;
};

TEST_F(SendFullDiskTest, AFailedWriteOfTheJournalTheLogOrSendTxtStopsTheSendAfterTheMail)
{
    using Step = brl::WriteStep;
    struct Case {
        const char* name;
        std::function<bool(Step step, const std::string& path)> fails;   // the writes that fail
        int delivered;   // mails the server took: the one under way at the failure included
    };
    const std::string log = "log_";
    const Case cases[] = {
        // Armed after the second mail: the third mail's row in the log is what cannot be written.
        {"the log", [&](Step, const std::string& p) { return p.find(log) != std::string::npos; }, 3},
        // The third mail's "on its way" record fails: its final "." never goes.
        {"the journal", [&](Step, const std::string& p) { return p.ends_with("send.jnl"); }, 2},
        // The rewrite of send.txt about a second later.
        {"send.txt", [&](Step, const std::string& p) { return p.ends_with("send.txt"); }, -1},
        {"send.txt's rename", [&](Step s, const std::string& p) { return s == Step::Rename && p.ends_with("send.txt"); },
         -1},
        // The new send.txt comes, but perhaps not onto the disk.
        {"the flush of send.txt's folder",
         [&](Step s, const std::string& p) { return s == Step::SyncFolder && p.ends_with("send.txt"); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mails = mailDir.Path();
        std::filesystem::remove_all(mails);
        std::filesystem::create_directories(mails);
        brl::RemoveFile(brl::SendBoxJournalPath(boxPath));
        sendBox.DeleteAllItems();
        AddRows(12);
        StartSmtpd();
        state = brl::kSendStateRunning;
        job.m_time = c.delivered < 0 ? 300 : 0;
        std::string failedPath;
        env.progress = [&](int code, int done, int) {
            if (code == brl::kProgressCounts && done == 2)
                brl::SetWriteFaultHook([&](brl::WriteStep step, const std::string& path) {
                    if (!c.fails(step, path))
                        return true;
                    failedPath = path;
                    return false;
                });
        };
        const std::string result = Run();
        brl::SetWriteFaultHook(nullptr);
        peer.Stop();

        const int got = static_cast<int>(Received().size());
        if (c.delivered >= 0)
            EXPECT_EQ(got, c.delivered) << brl::Cp932ToUtf8(result);
        else
            EXPECT_LT(got, 12) << brl::Cp932ToUtf8(result);
        EXPECT_EQ(Head(result), "エラー検出のため送信をキャンセルしました。"_sj);
        EXPECT_EQ(result.find("完了"_sj), std::string::npos);
        ASSERT_FALSE(failedPath.empty());
        EXPECT_NE(result.find(failedPath + "\n" + std::strerror(EIO)), std::string::npos) << brl::Cp932ToUtf8(result);
        EXPECT_NE(result.find(brl::Format("%s: %d", "成功件数"_sj, got)), std::string::npos) << brl::Cp932ToUtf8(result);
        EXPECT_EQ(state.load(), brl::kSendStateError);
        ExpectLogEndsWhole();
        ExpectEveryRowReceivedOrLeft(12);
    }
}

TEST_F(SendFullDiskTest, ASmallDiskThatFillsStopsTheSendWithItsLogEndingInAWholeRow)
{
    // The data folder on a file system of its own, 512 KB, filled after the second mail.
    if (mount("tmpfs", paths.m_dataFolder.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "); the injected write failures cover the send's part";
    mounted = true;
    CreateDataFolders(paths);
    ASSERT_TRUE(brl::CreateDirectories(brl::JoinPath(paths.m_projectFolder, project)));
    AddRows(60);
    StartSmtpd();
    const std::string filler = brl::JoinPath(paths.m_dataFolder, "filler");
    env.progress = [&](int code, int done, int) {
        if (code != brl::kProgressCounts || done != 2)
            return;
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size()))
            ;
    };
    const std::string result = Run();
    peer.Stop();

    const int got = static_cast<int>(Received().size());
    EXPECT_GE(got, 2);
    EXPECT_LT(got, 60) << brl::Cp932ToUtf8(result);
    EXPECT_EQ(Head(result), "エラー検出のため送信をキャンセルしました。"_sj);
    EXPECT_EQ(result.find("完了"_sj), std::string::npos);
    EXPECT_NE(result.find(std::strerror(ENOSPC)), std::string::npos) << brl::Cp932ToUtf8(result);
    EXPECT_NE(result.find(brl::Format("%s: %d", "成功件数"_sj, got)), std::string::npos) << brl::Cp932ToUtf8(result);
    ExpectLogEndsWhole();
    // Room again: what went out and what is left add up to the whole send box.
    brl::RemoveFile(filler);
    ExpectEveryRowReceivedOrLeft(60);
}

} // namespace
