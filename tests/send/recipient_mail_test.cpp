// The mail of one recipient: header texts, subject, body kinds, the two questions, the
// encryption failure policy and the To list of normal and fast sending.
#include "send/recipient_mail.h"

#include "addrlist/address_list_model.h"
#include "compose/merge_hooks_impl.h"
#include "core/base64.h"
#include "mail/header_encoders.h"
#include "mail/mail_message.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using brl::test::MessageCapture;

// Encryptor with a fixed answer. With code at 0 it returns a small S/MIME entity, otherwise an
// empty string, and it reports code through errorCode. Each call is recorded in seen, so a test
// can check both that it was called and with what.
class FixedEncryptor : public brl::IRecipientEncryptor {
public:
    std::string EncryptTextForRecipient(const CSendJob& job, const brl::AddressListModel&, const std::string& cert,
                                        const std::string& mime, int& errorCode) override
    {
        // Address, certificate and entity size are joined with bars. The size alone is enough for
        // a test that knows the exact entity it expects.
        seen.push_back(job.m_address + "|" + cert + "|" + std::to_string(mime.size()));
        errorCode = code;
        // The empty line matters: the mail builder splits the result there into PreparedHeader and
        // BodyText.
        return code ? std::string() : "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime\r\n\r\nQUJD\r\n";
    }
    int code = 0;
    std::vector<std::string> seen;
};

// Supplies one job, its merge and a send context. The context carries state from one mail to the
// next, so tests that need a first mail again create another context and attach it.
class RecipientMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two sender addresses differ on purpose: m_mailFrom must end up in EnvelopeFrom and
        // m_mail in the From header, and a mix-up would show.
        job.m_mailFrom = "envelope@example.jp";
        job.m_mail = "from@example.jp";
        job.m_priority = 1;
        // With m_toName set to 山田 below, this subject merges to 山田さんへ, the text the carrier test
        // expects.
        job.m_subject = "<NAME>さんへ"_sj;
        job.m_body = "<NAME>様\r\nご案内です。\r\n"_sj;
        job.m_address = "taro@example.jp";
        job.m_toName = "山田"_sj;
        job.m_comment[0] = "A";
        Attach(ctx);
    }
    // The run's real merge, as the send loop attaches it.
    void Attach(brl::RecipientMailContext& c)
    {
        // The context keeps a pointer to the fixture's merge, so every context attached here must
        // not be used after the fixture is gone.
        c.merge = &merge;
        mergeHooks.Attach(c.hooks);
    }
    // The pending flag is global and suppresses the questions; left set, it would silence the
    // message checks of later tests.
    void TearDown() override { SetReservationPending(false); }
    int Build() { return BuildRecipientMail(message, job, sendBox, ctx); }

    CSendJob job;
    brl::AddressListModel sendBox;
    brl::MergeContext merge;
    // Built from job and merge. Members are initialised in the order they are declared, so this
    // one must stay below both.
    brl::RecipientMergeHooks mergeHooks{job, merge};
    brl::RecipientMailContext ctx;
    CMailMessage message;
};

TEST_F(RecipientMailTest, HeaderTextsFromTheJob)
{
    // No name gives the bare address. A comma forces quotes around the name, and the double quotes
    // inside it become single ones. A name outside ASCII becomes an ISO-2022-JP encoded word, with
    // the address left readable behind it.
    struct Case {
        std::string name;
        std::string from;
    } cases[] = {
        {"", "from@example.jp"},
        {"Shop Taro", "Shop Taro <from@example.jp>"},
        {"Shop, Taro \"X\"", "\"Shop, Taro 'X'\" <from@example.jp>"},
        {"送信者"_sj, "=?ISO-2022-JP?B?" + EncodeJisBase64("送信者"_sj) + "?= <from@example.jp>"},
    };
    for (const Case& c : cases) {
        // A new message for each case, so no field left by the previous build can satisfy the
        // checks.
        CMailMessage m;
        job.m_senderName = c.name;
        ASSERT_EQ(BuildRecipientMail(m, job, sendBox, ctx), brl::kMailSend);
        EXPECT_EQ(m.FromText, c.from);
        EXPECT_EQ(m.EnvelopeFrom, "envelope@example.jp");
    }

    job.m_cc = "係 <cc@example.jp>"_sj;
    job.m_rply = "reply@example.jp";
    job.m_openReq = 1;
    job.m_kaihuMail = "receipt@example.jp";
    // Job priority 0 gives X-Priority 1 and 2 gives X-Priority 5. Priority 1 writes no line at
    // all, marked by the null pointer.
    const std::pair<int, const char*> priorities[] = {{0, "X-Priority: 1\r\n"}, {1, nullptr}, {2, "X-Priority: 5\r\n"}};
    for (auto [priority, line] : priorities) {
        CMailMessage m;
        job.m_priority = priority;
        ASSERT_EQ(BuildRecipientMail(m, job, sendBox, ctx), brl::kMailSend);
        EXPECT_EQ(m.CcList, EncodeAddressListHeader(job.m_cc));
        EXPECT_TRUE(m.BccList.empty());
        EXPECT_EQ(m.ReplyTo, "reply@example.jp");
        EXPECT_EQ(m.PreparedHeader.find("X-Priority") != std::string::npos, line != nullptr);
        if (line) {
            // PreparedHeader ends without a line break. One is added for the search so that the
            // priority line is found even when it is the last.
            EXPECT_NE((m.PreparedHeader + "\r\n").find(line), std::string::npos);
        }
        EXPECT_NE(m.PreparedHeader.find("Disposition-Notification-To: receipt@example.jp"), std::string::npos);
        // A search from the back limited to position 0 tests for a prefix: the MIME version must
        // come first.
        EXPECT_EQ(m.PreparedHeader.rfind("MIME-Version: 1.0\r\n", 0), 0u);
        EXPECT_EQ(m.UseMime, 0);   // the loop sets the broadcast flags
    }
}

TEST_F(RecipientMailTest, SubjectIsMergedAndEncodedForTheCarrier)
{
    // The domain of the recipient's address selects the carrier code handed to the subject
    // encoder, from 1 for docomo.ne.jp to 8 for an address outside the three carriers. The merged
    // text is the same in all four rows.
    const std::pair<const char*, int> addresses[] = {
        {"a@docomo.ne.jp", 1}, {"b@softbank.ne.jp", 4}, {"c@ezweb.ne.jp", 2}, {"d@example.jp", 8}};
    for (auto [address, carrier] : addresses) {
        CMailMessage m;
        job.m_address = address;
        ASSERT_EQ(BuildRecipientMail(m, job, sendBox, ctx), brl::kMailSend);
        EXPECT_EQ(m.Subject, EncodeSubjectHeader("山田さんへ"_sj, carrier)) << address;
    }
}

TEST_F(RecipientMailTest, TheQuestionsAreAskedOnceAndCancelStops)
{
    // The merge reports this tag as an error, which raises the question about the subject.
    job.m_subject = "<COMMENT7>"_sj;
    {
        // Answers each message box with Cancel and records it. The inner block ends this capture
        // before the next one, which answers OK, takes over.
        MessageCapture capture(brl::IDCANCEL);
        EXPECT_EQ(Build(), brl::kMailStopSend);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "件名（Subject）に誤りを検出しました。このまま送信しますか？"_sj);
        EXPECT_EQ(capture.messages[0].flags, brl::MB_OKCANCEL | brl::MB_ICONQUESTION);
    }
    MessageCapture capture(brl::IDOK);
    job.m_body = "<COMMENT9>\r\n";
    // Subject and body both have an error now, yet only the subject question appears: the OK sets
    // askedOnce in the context, and that covers the body too. The Cancel before did not set it, or
    // the question would not have come back here.
    EXPECT_EQ(Build(), brl::kMailSend);
    EXPECT_TRUE(ctx.askedOnce);
    CMailMessage again;
    EXPECT_EQ(BuildRecipientMail(again, job, sendBox, ctx), brl::kMailSend);
    EXPECT_EQ(capture.messages.size(), 1u);   // neither question comes again in this send

    // Another context stands for another send, so questions may come again. It needs its own
    // Attach, since merge and hooks belong to the context.
    brl::RecipientMailContext fresh;
    Attach(fresh);
    // A subject without errors leaves the one question to the body.
    job.m_subject = "ok";
    CMailMessage body;
    EXPECT_EQ(BuildRecipientMail(body, job, sendBox, fresh), brl::kMailSend);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].text, "本文作成時に誤りを検出しました。このまま送信しますか？"_sj);

    // While a timed send is pending nothing is asked and the mail goes as merged.
    SetReservationPending(true);
    // Again a new context: with the old one the silence could come from askedOnce instead of the
    // pending flag.
    brl::RecipientMailContext quiet;
    Attach(quiet);
    job.m_subject = "<COMMENT7>";
    CMailMessage silent;
    EXPECT_EQ(BuildRecipientMail(silent, job, sendBox, quiet), brl::kMailSend);
    EXPECT_EQ(capture.messages.size(), 2u);
}

TEST_F(RecipientMailTest, EncryptionFailureFollowsThePolicyOnEveryPath)
{
    // Encryption is requested, but the context has no encryptor yet, so every build in the loop
    // fails to encrypt.
    job.m_enc = 1;
    job.m_encName = "CN=taro";
    // The policy decides what becomes of a mail that cannot be encrypted: stop the send, send it
    // plain or skip this recipient. An unknown value such as 9 stops, so a damaged setting does
    // not let plain text out.
    struct Case {
        int policy;
        int result;
    } cases[] = {{brl::kEncryptFailStop, brl::kMailStopSend},
                 {brl::kEncryptFailSendPlain, brl::kMailSend},
                 {brl::kEncryptFailSkip, brl::kMailSkip},
                 {9, brl::kMailStopSend}};
    for (const Case& c : cases) {
        CMailMessage m;
        ctx.encryptionFailurePolicy = c.policy;
        EXPECT_EQ(BuildRecipientMail(m, job, sendBox, ctx), c.result) << c.policy;
        // The reason is recorded under each policy, also when the mail goes out plain.
        EXPECT_EQ(m.NotifyContext, brl::kEncryptionUnavailable);
    }

    // A body error answered with OK does not let an unencrypted mail out.
    MessageCapture capture(brl::IDOK);
    job.m_body = "<COMMENT9>\r\n";
    ctx.encryptionFailurePolicy = brl::kEncryptFailSkip;
    // OK settles only the body error. The encryption step still runs afterwards and its policy
    // decides, so the result is a skip and not a send.
    EXPECT_EQ(Build(), brl::kMailSkip);
    EXPECT_EQ(capture.messages.size(), 1u);

    FixedEncryptor encryptor;
    ctx.encryptor = &encryptor;
    job.m_body = "<NAME>\r\n";
    CMailMessage m;
    EXPECT_EQ(BuildRecipientMail(m, job, sendBox, ctx), brl::kMailSend);
    EXPECT_EQ(m.NotifyContext, 0);
    // The encryptor's answer was split at its empty line; the header part loses its closing line
    // break, while the body keeps its own.
    EXPECT_EQ(m.PreparedHeader, "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime");
    EXPECT_EQ(m.BodyText, "QUJD\r\n");
    ASSERT_EQ(encryptor.seen.size(), 1u);
    // The first 24 characters are the address (15), a bar, the certificate name (7) and a bar. The
    // size behind them depends on the generated entity and is left out.
    EXPECT_EQ(encryptor.seen[0].substr(0, 24), "taro@example.jp|CN=taro|");
}

TEST_F(RecipientMailTest, AStoredMailBodyIsEncryptedOrHeldBackLikeAnyOther)
{
    brl::test::TempHome home;
    brl::test::WriteFileBytes(home.Root() + "/stored.eml",
                              "From: x@example.jp\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nDear <MAIL>\r\n");
    job.m_htmlMode = 1;
    // The job holds paths in CP932, while the test's file helper takes UTF-8.
    job.m_text = brl::Utf8ToCp932(home.Root() + "/stored.eml");
    job.m_enc = 1;
    job.m_encName = "CN=taro";

    // Without a working encryption only the policy lets it out, and then as it was built.
    ctx.encryptionFailurePolicy = brl::kEncryptFailStop;
    CMailMessage held;
    EXPECT_EQ(BuildRecipientMail(held, job, sendBox, ctx), brl::kMailStopSend);
    EXPECT_EQ(held.NotifyContext, brl::kEncryptionUnavailable);
    ctx.encryptionFailurePolicy = brl::kEncryptFailSkip;
    CMailMessage skipped;
    EXPECT_EQ(BuildRecipientMail(skipped, job, sendBox, ctx), brl::kMailSkip);
    ctx.encryptionFailurePolicy = brl::kEncryptFailSendPlain;
    CMailMessage plain;
    EXPECT_EQ(BuildRecipientMail(plain, job, sendBox, ctx), brl::kMailSend);
    // Of the stored headers only the MIME lines survive. The From line is dropped, so the old
    // sender does not travel with the new mail.
    EXPECT_EQ(plain.PreparedHeader, "MIME-Version: 1.0\r\nContent-Type: text/plain");
    EXPECT_EQ(plain.BodyText, "Dear taro@example.jp\r\n");

    // The encryption gets the stored mail's MIME entity with the merged body.
    FixedEncryptor encryptor;
    ctx.encryptor = &encryptor;
    // Back to the stop policy: a successful result can then only come from the encryption having
    // worked.
    ctx.encryptionFailurePolicy = brl::kEncryptFailStop;
    // What the encryptor must receive: MIME lines, an empty line, then the body with <MAIL>
    // already replaced. Encrypting before the merge would give a different size, as the tag and
    // the address differ in length.
    const std::string entity = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nDear taro@example.jp\r\n";
    CMailMessage sealed;
    EXPECT_EQ(BuildRecipientMail(sealed, job, sendBox, ctx), brl::kMailSend);
    EXPECT_EQ(sealed.NotifyContext, 0);
    EXPECT_EQ(sealed.PreparedHeader, "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime");
    EXPECT_EQ(sealed.BodyText, "QUJD\r\n");
    ASSERT_EQ(encryptor.seen.size(), 1u);
    EXPECT_EQ(encryptor.seen[0], "taro@example.jp|CN=taro|" + std::to_string(entity.size()));
}

TEST_F(RecipientMailTest, BodyKinds)
{
    brl::test::TempHome home;
    // A mobile mail without decoration goes out as text.
    job.m_htmlMode = 2;
    job.m_keitai = 1;
    // The tag arrives escaped, as it stands in the text of an HTML body.
    job.m_body = "<HTML><BODY><DIV>&lt;NAME&gt;様</DIV></BODY></HTML>"_sj;
    ASSERT_EQ(Build(), brl::kMailSend);
    EXPECT_NE(message.PreparedHeader.find("text/plain"), std::string::npos);
    EXPECT_EQ(message.BodyText.find("<DIV>"), std::string::npos);

    CMailMessage html;
    // The same body without the mobile flag becomes an HTML mail in two alternative parts.
    job.m_keitai = 0;
    ASSERT_EQ(BuildRecipientMail(html, job, sendBox, ctx), brl::kMailSend);
    EXPECT_NE(html.PreparedHeader.find("multipart/alternative"), std::string::npos);

    // A stored mail file: its MIME lines become the header block, the rest the merged body.
    const std::string mailPath = brl::Utf8ToCp932(home.Root() + "/stored.eml");
    // The tabbed line continues Content-Type and must stay with it. Subject and X-Other lie on
    // either side of the MIME lines and are both left out.
    brl::test::WriteFileBytes(home.Root() + "/stored.eml",
                              "From: x@example.jp\r\nSubject: old\r\nMIME-Version: 1.0\r\nContent-Type: text/plain;\r\n"
                              "\tcharset=\"us-ascii\"\r\nX-Other: 1\r\n\r\nDear <MAIL>\r\n");
    job.m_htmlMode = 1;
    job.m_text = mailPath;
    CMailMessage stored;
    ASSERT_EQ(BuildRecipientMail(stored, job, sendBox, ctx), brl::kMailSend);
    EXPECT_EQ(stored.PreparedHeader, "MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n\tcharset=\"us-ascii\"");
    EXPECT_EQ(stored.BodyText, "Dear taro@example.jp\r\n");

    std::string header, body;
    // Without an empty line there is nothing to split at: the whole text counts as header and the
    // body is empty.
    brl::SplitMimeText("no empty line\r\nat all", header, body);
    EXPECT_EQ(header, "no empty line\r\nat all");
    EXPECT_EQ(body, "");
}

TEST_F(RecipientMailTest, ToListOfNormalAndFastSending)
{
    job.m_respFlag = 4;
    job.m_respStr = "様"_sj;
    // The call appends the form of address to m_toName in the job itself. A second call for the
    // same recipient would start from the changed name, so the loop below sets the name anew for
    // each row.
    AddMessageRecipient(message, job, 0);
    EXPECT_EQ(job.m_toName, "山田様"_sj);
    EXPECT_EQ(message.ToList, "=?ISO-2022-JP?B?" + EncodeJisBase64("山田様"_sj) + "?= <taro@example.jp>");
    EXPECT_EQ(message.ToMode, 0);

    CMailMessage fast;
    // In fast sending one message collects many recipients: ToList grows with each call, while
    // ToDisplay carries the common text that all of them see.
    job.m_speed = 1;
    job.m_speedTo = "会員の皆様"_sj;
    // With the form of address switched off the names go into the list unchanged. The row without
    // a name adds its bare address.
    job.m_respFlag = 0;
    const std::pair<const char*, const char*> rows[] = {{"A", "a@example.jp"}, {"B", "b@example.jp"}, {"", "c@example.jp"}};
    int k = 0;
    for (auto [name, address] : rows) {
        job.m_toName = name;
        job.m_address = address;
        AddMessageRecipient(fast, job, k++);
    }
    EXPECT_EQ(fast.ToList, "A <a@example.jp>,B <b@example.jp>,c@example.jp");
    EXPECT_EQ(fast.ToMode, 1);
    EXPECT_EQ(fast.ToDisplay, "=?ISO-2022-JP?B?" + EncodeJisBase64("会員の皆様"_sj) + "?=");
}

TEST_F(RecipientMailTest, FastSendingsCommonNameIsANameWhateverItsBytes)
{
    // ァ, 院, 法 and the full-width blank end in the byte of an at sign, 表 in '\\'.
    job.m_speed = 1;
    for (const std::string& ch : brl::test::SjisCharsWithAsciiTrail()) {
        // Each character is tried at the front and at the end. A bytewise search for an at sign or
        // backslash would hit its second byte and treat the name as an address list.
        for (const std::string& name : {ch + "会員各位"_sj, "会員の皆様"_sj + ch}) {
            CMailMessage fast;
            job.m_speedTo = name;
            AddMessageRecipient(fast, job, 0);
            EXPECT_EQ(fast.ToDisplay, brl::EncodeDisplayName(name)) << brl::Cp932ToUtf8(name);
        }
    }
    // A common To line with an address stays an address list.
    CMailMessage fast;
    // Here the at sign is a real one, next to the same kind of Japanese name. The text must go
    // through the address list encoder, which leaves the part in angle brackets readable.
    job.m_speedTo = std::string("会員各位"_sj) + " <all@example.jp>";
    AddMessageRecipient(fast, job, 0);
    EXPECT_EQ(fast.ToDisplay, EncodeAddressListHeader(job.m_speedTo));
    EXPECT_NE(fast.ToDisplay.find("<all@example.jp>"), std::string::npos);
}

} // namespace
