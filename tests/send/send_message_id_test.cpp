// The Message-ID of every mail of a broadcast as the receiving server stores it (aiosmtpd on
// 127.0.0.1): one per mail, valid, of the sender's domain, never the same for two mails, and
// the same again when a mail left in doubt is sent a second time to its recipient.
#include "send/send_loop.h"

#include "addrlist/list_files.h"
#include "core/file_helpers.h"
#include "mail/message_id.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "send/send_box_journal.h"
#include "tests/send/send_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using namespace brl::test;

struct StoredMail {
    std::string recipients;                // the envelope's, as aiosmtpd lists them
    std::vector<std::string> messageIds;   // every Message-ID line of the header
};

// The mails in `dir` in the order the server took them.
std::vector<StoredMail> StoredMails(const std::string& dir)
{
    std::vector<StoredMail> mails;
    for (int n = 1;; ++n) {
        const std::string eml = dir + "/" + std::to_string(n) + ".eml";
        if (!std::filesystem::exists(eml))
            break;
        StoredMail mail;
        mail.messageIds = MessageIdsOfStoredMail(eml);
        const std::string json = ReadFileBytes(dir + "/" + std::to_string(n) + ".json");
        const std::size_t list = json.find("\"rcpt_tos\": [");
        mail.recipients = json.substr(list + 13, json.find(']', list) - list - 13);
        mails.push_back(std::move(mail));
    }
    return mails;
}

class MessageIdSendTest : public SendFixture {};

// Every mail carries one valid Message-ID of the sender's domain, whatever the kind of send;
// no two mails share one, in one send or over two sends of the same rows. A recipient who
// stands twice in the send box gets two mails with two Message-IDs.
TEST_F(MessageIdSendTest, EveryMailHasAMessageIdNoOtherMailHas)
{
    struct Case {
        const char* what;
        int rows;
        bool fast;
        bool sameAddressTwice;
        std::size_t mails;
    };
    const Case cases[] = {
        {"one mail a row", 12, false, false, 12},
        {"fast send, batches of 5", 12, true, false, 3},
        {"a recipient twice", 4, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job.m_speed = c.fast ? 1 : 0;
        job.m_speedNo = 5;
        job.m_speedTo = "会員各位"_sj;
        std::set<std::string> seen;
        for (int send = 0; send < 2; ++send) {
            SCOPED_TRACE(send);
            ScratchDir out;
            PeerProcess server;
            ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", out.Path()}));
            servers[0].m_svrSmtpPort = server.Port();
            sendBox.DeleteAllItems();
            AddRows(c.rows);
            if (c.sameAddressTwice) {
                const std::string name = "名前1"_sj;
                sendBox.AppendRow({name, "User1@Example.JP", "gold", "1"});
                ASSERT_EQ(brl::WriteListFile(sendBox, boxPath), "");
            }
            state.store(brl::kSendStateRunning);
            Run();
            const std::vector<StoredMail> mails = StoredMails(out.Path());
            ASSERT_EQ(mails.size(), c.mails);
            for (const StoredMail& m : mails) {
                ASSERT_EQ(m.messageIds.size(), 1u) << m.recipients;
                const std::string& id = m.messageIds[0];
                EXPECT_TRUE(brl::IsValidMessageId(id)) << id;
                EXPECT_EQ(id.substr(id.find('@')), "@example.jp>");
                EXPECT_TRUE(seen.insert(id).second) << id << " again, for " << m.recipients;
            }
        }
    }
}

// A mail left in doubt (its final dot went out, no answer came) and kept by the user goes out
// again with the Message-ID of the first time, so the receiver can tell it is the same mail;
// the other recipients' mails and a later send keep Message-IDs of their own. A mail that is
// no longer the same one (another subject) gets a new Message-ID.
TEST_F(MessageIdSendTest, AMailSentAgainAfterAnUnansweredEndKeepsItsMessageId)
{
    struct Case {
        const char* fault;
        bool changeSubject;
        bool sameAgain;
        // send.mid as an earlier build left it, the Message-ID ending in the machine's name.
        bool hostNameId = false;
    };
    const Case cases[] = {
        {"close-after-dot", false, true},
        {"reset-after-dot", false, true},
        {"close-after-dot", true, false},
        {"close-after-dot", false, true, true},
    };
    const std::string user2 = "\"user2@example.jp\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.changeSubject ? ", subject changed" : ""));
        ScratchDir out;
        PeerProcess server;
        ASSERT_TRUE(server.Start("send_smtpd.py", {"--out", out.Path(), "--fault", c.fault, "--fault-at", "2"}));
        servers[0].m_svrSmtpPort = server.Port();
        sendBox.DeleteAllItems();
        AddRows(3);
        const std::string subject = job.m_subject;
        state.store(brl::kSendStateRunning);
        Run();
        ASSERT_EQ(RecoverAsking(boxPath, true), std::vector<std::string>{"user2@example.jp"});
        std::string hostNameId;
        if (c.hostNameId) {
            std::vector<brl::CarriedMessageId> carried = brl::ReadCarriedMessageIds(boxPath);
            ASSERT_EQ(carried.size(), 1u);
            carried[0].id = carried[0].id.substr(0, carried[0].id.find('@')) + "@desktop-7qk2m1>";
            hostNameId = carried[0].id;
            ASSERT_TRUE(brl::WriteCarriedMessageIds(boxPath, carried));
        }

        sendBox.DeleteAllItems();
        ASSERT_TRUE(brl::ReadListFile(sendBox, boxPath));
        if (c.changeSubject)
            job.m_subject += "（訂正）"_sj;
        state.store(brl::kSendStateRunning);
        Run();
        // A third send of the same mail to the same recipient is a new mail.
        AddRows(2);
        state.store(brl::kSendStateRunning);
        Run();
        job.m_subject = subject;

        const std::vector<StoredMail> mails = StoredMails(out.Path());
        ASSERT_EQ(mails.size(), 6u);
        std::vector<std::string> toUser2;
        std::set<std::string> ids;
        for (const StoredMail& m : mails) {
            ASSERT_EQ(m.messageIds.size(), 1u);
            ids.insert(m.messageIds[0]);
            if (m.recipients == user2)
                toUser2.push_back(m.messageIds[0]);
        }
        ASSERT_EQ(toUser2.size(), 3u);
        if (c.hostNameId)
            EXPECT_EQ(toUser2[1], hostNameId);
        else
            EXPECT_EQ(toUser2[0] == toUser2[1], c.sameAgain);
        EXPECT_NE(toUser2[2], toUser2[0]);
        EXPECT_EQ(ids.size(), c.sameAgain && !c.hostNameId ? 5u : 6u);
        // Served, the kept Message-ID is kept no longer.
        EXPECT_FALSE(brl::FileExists(brl::CarriedMessageIdPath(boxPath)));
    }
}

// For bench/message_id_check.sh, which runs it against Postfix (through a relay that loses
// the answer to some final dots) and reads what Postfix delivered: a send of
// BRL_MESSAGE_ID_ROWS rows to the server at BRL_MESSAGE_ID_PORT, then the rows left in doubt
// kept and sent again.
TEST_F(MessageIdSendTest, SendForTheCheckScript)
{
    const char* port = std::getenv("BRL_MESSAGE_ID_PORT");
    if (!port)
        GTEST_SKIP() << "run by bench/message_id_check.sh";
    const char* rows = std::getenv("BRL_MESSAGE_ID_ROWS");
    servers[0].m_svrSmtpPort = std::atoi(port);
    env.timeoutSeconds = 30;
    AddRows(rows ? std::atoi(rows) : 1000);
    const std::string first = Run();
    const std::vector<std::string> kept = RecoverAsking(boxPath, true);
    std::printf("first send: %s\nkept in doubt: %zu\n", brl::Cp932ToUtf8(first).c_str(), kept.size());
    sendBox.DeleteAllItems();
    if (brl::FileExists(boxPath)) {
        ASSERT_TRUE(brl::ReadListFile(sendBox, boxPath));
    }
    state.store(brl::kSendStateRunning);
    std::printf("second send: %s\n", brl::Cp932ToUtf8(Run()).c_str());
    EXPECT_FALSE(BoxFileExists());
}

} // namespace
