// Whole broadcasts through aiosmtpd on 127.0.0.1: every recipient gets one mail with its own
// merged subject and body as Python's email package reads it; the log and send.txt agree;
// the variants of AUTH over STARTTLS, refused recipients, a dropped connection and a stop.
#include "send/send_loop.h"

#include "addrlist/list_files.h"

#include "mail/header_encoders.h"
#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "tests/send/send_test_support.h"

#include <map>
#include <set>

namespace {

using namespace brl::test;

std::string User(int i)
{
    return "user" + std::to_string(i) + "@example.jp";
}

// Skips the four letters of "user", and atoi stops at the "@". The address must come from User(),
// since other text has no number at that place.
int UserNumber(const std::string& address)
{
    return std::atoi(address.c_str() + 4);
}

class SendEndToEndTest : public SendFixture {
protected:
    // The mail of recipient i carries its own values, and the conditional text of its group.
    static void ExpectMergedFor(int i, const ReceivedMail& mail)
    {
        const std::string n = std::to_string(i);
        EXPECT_EQ(mail.recipients, User(i));
        EXPECT_EQ(mail.subject, "名前" + n + "様へのお知らせ " + n);
        EXPECT_EQ(mail.to, "名前" + n + " <" + User(i) + ">");
        // Odd recipients get the gold text and even ones the plain text, so recipient 7 expects
        // the gold line and recipient 40 the plain one.
        const std::string gold = "ゴールド会員特典のご案内\n";
        const std::string plain = "通常会員のご案内\n";
        std::string body = mail.body;
        // Line ends after the last line are dropped, so the comparison does not depend on how many
        // of them follow the body in the received mail. Line ends within the body still count.
        while (!body.empty() && body.back() == '\n')
            body.pop_back();
        EXPECT_EQ(body, "名前" + n + "様\n会員番号: " + n + "\n" + (i % 2 ? gold : plain) + "送信者: ブレルベーン商店")
            << i;
    }
    // Numbers come back in the order of send.txt, so a comparison with a vector checks the order
    // of the rows left as well as which they are.
    std::vector<int> BoxNumbers() const
    {
        std::vector<int> out;
        for (const std::string& a : BoxFileAddresses())
            out.push_back(UserNumber(a));
        return out;
    }
};

// Mails and log rows are looked up by position, i - 1 for recipient i, so this also checks that
// the send keeps the order of the send box. A thousand mails for a thousand distinct users leave
// no place for a duplicate.
TEST_F(SendEndToEndTest, AThousandRecipientsEachGetTheirOwnMailOnce)
{
    StartSmtpd();
    AddRows(1000);
    EXPECT_EQ(Run(), brl::Format("%s\n%s: 1000%s\n%s: 0%s", "送信が完了しました。"_sj, "成功件数"_sj, "件"_sj,
                                 "失敗件数"_sj, "件"_sj));
    const std::vector<ReceivedMail> mails = Received();
    // ASSERT and not EXPECT: the loop below indexes up to 999 and must not run on a shorter
    // vector.
    ASSERT_EQ(mails.size(), 1000u);
    for (int i = 1; i <= 1000; ++i)
        ExpectMergedFor(i, mails[static_cast<std::size_t>(i - 1)]);

    const std::vector<LogRow> rows = LogRows();
    ASSERT_EQ(rows.size(), 1000u);
    for (int i = 1; i <= 1000; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i - 1)].address, User(i));
        EXPECT_EQ(rows[static_cast<std::size_t>(i - 1)].status, 1);
    }
    // After a send without failures nothing is left to send, so both the file and the rows in
    // memory must be gone.
    EXPECT_FALSE(BoxFileExists());
    EXPECT_EQ(sendBox.GetItemCount(), 0);
}

TEST_F(SendEndToEndTest, CellsWithQuotesCommasAndLineBreaksReachTheirMailsWhole)
{
    StartSmtpd();
    struct Row {
        std::string name, address, comment1, comment2;
    };
    // Each row holds characters that a list file could mistake for its own syntax: quotes, commas,
    // CR, LF and both together. In CP932 the second byte of ソ, 表, 能 and 予 is 0x5C, the backslash,
    // so code that reads single bytes would damage them.
    const std::vector<Row> rows = {
        {"山田太郎"_sj, "yamada@example.jp", "1行目\r\n2行目"_sj, "boss@example.jp"},
        {"Pat O\"Brien", "pat@example.jp", "", "a, b"},
        {"山田 \"ヤマダ, タロウ\""_sj, "taro@example.jp", "ソ表能\n予"_sj, "\"\""},
        {"", "empty@example.jp", ",", "x\ry"},
    };
    for (const Row& r : rows)
        sendBox.AppendRow({r.name, r.address, r.comment1, r.comment2});
    // WriteListFile returns an error text; an empty one means the file was written.
    ASSERT_EQ(brl::WriteListFile(sendBox, boxPath), "");
    // The send runs on the rows as send.txt gives them back.
    sendBox.DeleteAllItems();
    ASSERT_TRUE(brl::ReadListFile(sendBox, boxPath));
    ASSERT_EQ(sendBox.GetItemCount(), 4);
    job.m_subject = "<COMMENT2>"_sj;
    job.m_body = "<NAME>様\r\n[<COMMENT1>]\r\n"_sj;
    job.m_textCond = 0;

    EXPECT_EQ(Run(), brl::Format("%s\n%s: 4%s\n%s: 0%s", "送信が完了しました。"_sj, "成功件数"_sj, "件"_sj,
                                 "失敗件数"_sj, "件"_sj));
    const std::vector<ReceivedMail> mails = Received();
    ASSERT_EQ(mails.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(mails[i].recipients, r.address);
        // Line breaks of a cell reach the receiver as line breaks.
        std::string comment = brl::Cp932ToUtf8(r.comment1);
        // Each pass shortens the text by one character, so the loop ends. "1行目\r\n2行目" becomes
        // "1行目\n2行目", while a lone "\n" stays as it is.
        for (std::size_t at; (at = comment.find("\r\n")) != std::string::npos;)
            comment.replace(at, 2, "\n");
        EXPECT_NE(mails[i].body.find(brl::Cp932ToUtf8(r.name) + "様\n[" + comment + "]"), std::string::npos)
            << mails[i].body;
    }
    EXPECT_EQ(mails[1].subject, "a, b");
    EXPECT_EQ(mails[0].subject, "boss@example.jp");
    EXPECT_FALSE(BoxFileExists());
}

// Names a list holds reach the receiver's reader as the user wrote them: the To name, the
// sender's name and the Subject merged from the name, at each carrier's character set
// (ISO-2022-JP, Shift_JIS, UTF-8), read by Python's old reader (parseaddr on the raw field,
// then the words decoded) and, for Subjects and names of one encoded word, by its new one.
// Python 3.11's new reader keeps a blank between two encoded words of a display name, even in
// names it wrote itself, so longer names are read there by the old reader only.
TEST_F(SendEndToEndTest, NamesAndSubjectsReachTheReaderAsWrittenAtEveryCarrier)
{
    StartSmtpd();
    struct Name {
        std::string sjis;
        std::string jis;    // UTF-8, as ISO-2022-JP carries it
        std::string wide;   // UTF-8, as UTF-8 and Shift_JIS carry it
    };
    // The two expected forms differ only for the half-width katakana, which arrive full-width
    // where ISO-2022-JP carries them.
    const Name names[] = {
        {"山田太郎"_sj, "山田太郎", "山田太郎"},
        {"株式会社ブレルベーン東日本営業本部第二営業部　山田太郎"_sj, "株式会社ブレルベーン東日本営業本部第二営業部　山田太郎",
         "株式会社ブレルベーン東日本営業本部第二営業部　山田太郎"},
        {"Taro Yamada 山田 (営業部)"_sj, "Taro Yamada 山田 (営業部)", "Taro Yamada 山田 (営業部)"},
        {"ﾔﾏﾀﾞ ﾀﾛｳ"_sj, "ヤマダ タロウ", "ﾔﾏﾀﾞ ﾀﾛｳ"},
        {"★山田☆〒100-0001"_sj, "★山田☆〒100-0001", "★山田☆〒100-0001"},
    };
    const char* domains[] = {"example.jp", "docomo.ne.jp", "softbank.ne.jp"};
    std::map<std::string, std::string> expected;
    // Builds a string as json.dumps prints it. This holds as long as no name contains a quote or a
    // backslash, which JSON would escape.
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    job.m_senderName = "ブレルベーン商店　東日本営業本部　第二営業部　お客様相談室"_sj;
    const std::string sender = "ブレルベーン商店　東日本営業本部　第二営業部　お客様相談室";
    for (std::size_t n = 0; n < std::size(names); ++n)
        for (std::size_t d = 0; d < std::size(domains); ++d) {
            const std::string address = brl::Format("n%d@%s", static_cast<int>(n), domains[d]);
            sendBox.AppendRow({names[n].sjis, address, "", ""});
            // Only the Subject changes its form with the domain. The To name is expected in its
            // ISO-2022-JP form at all three domains, so name 3 at softbank.ne.jp has a full-width
            // To name and a half-width Subject.
            const std::string subject = d == 0 ? names[n].jis : names[n].wide;
            // "?= =?" is the seam between two encoded words. A name with a seam expects an empty
            // second field, and the script prints an empty one when it finds " =?" in the raw To,
            // so both sides must leave out the same names.
            const bool oneWord = brl::NameAndAddressText(names[n].sjis, address).find("?= =?") == std::string::npos;
            expected[address] = "[" + quoted(names[n].jis) + ", " + quoted(oneWord ? names[n].jis : "") + ", "
                                + quoted(sender) + ", " + quoted(subject) + ", " + quoted(subject) + "]";
        }
    ASSERT_EQ(brl::WriteListFile(sendBox, boxPath), "");
    job.m_subject = "<NAME>"_sj;
    job.m_body = "<NAME>\r\n"_sj;
    job.m_textCond = 0;
    EXPECT_EQ(Run(), brl::Format("%s\n%s: %d%s\n%s: 0%s", "送信が完了しました。"_sj, "成功件数"_sj,
                                 static_cast<int>(expected.size()), "件"_sj, "失敗件数"_sj, "件"_sj));

    // Prints one line for each mail: the address, a blank, then a JSON array whose five fields
    // stand in the order built in expected. Every name and the sender hold Japanese, so each value
    // has an encoded word and decode_header gives bytes that can be decoded.
    const char* script = R"(
import json, os, sys, email, email.header, email.policy, email.utils
def words(value):
    return ''.join(b.decode('cp932' if c == 'sjis' else c) if c else b.decode() for b, c in email.header.decode_header(value))
folder = sys.argv[1]
for name in sorted(n for n in os.listdir(folder) if n.endswith('.eml')):
    raw = open(os.path.join(folder, name), 'rb').read()
    new = email.message_from_bytes(raw, policy=email.policy.default)
    old = email.message_from_bytes(raw, policy=email.policy.compat32)
    to = email.utils.parseaddr(old['To'])
    shown = new['To'].addresses[0].display_name
    print(to[1], json.dumps([words(to[0]), shown if ' =?' not in old['To'] else '',
                             words(email.utils.parseaddr(old['From'])[0]), str(new['Subject']), words(old['Subject'])],
                            ensure_ascii=False))
)";
    const std::string out = CaptureProgram({kSystemPython, "-c", script, mailDir.Path()});
    std::map<std::string, std::string> read;
    // Splits each line at its first blank; the address has none, while the JSON after it may have
    // several. Collecting into a map makes the order in which the script lists the mail files
    // irrelevant.
    for (std::size_t pos = 0, end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = out.substr(pos, end - pos);
        read[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
    EXPECT_EQ(read, expected) << out;
}

TEST_F(SendEndToEndTest, AuthenticatedOverStartTls)
{
    const auto& cert = GetTestCertificate();
    // The certificate the server presents is also the client's CA file, which lets the client
    // verify it. It has to be set before Run() connects.
    SetTlsCaFile(cert.cert);
    StartSmtpd({"--mode", "starttls", "--cert", cert.cert, "--key", cert.key, "--user", "taro", "--password",
                "secret"});
    servers[0].m_svrSmtpName = "localhost";
    // The account and password must equal those given to the server above, or the login fails.
    servers[0].m_srvFlag = brl::kServerNeedsAuth;
    servers[0].m_authKind = brl::kAuthSmtp;
    servers[0].m_authAcc = "taro";
    servers[0].m_svrSmtpPass = "secret";
    AddRows(40);
    // Only the first line is compared; the number of mails is checked below.
    EXPECT_EQ(Run().substr(0, std::string("送信が完了しました。"_sj).size()), "送信が完了しました。"_sj);
    const std::vector<ReceivedMail> mails = Received();
    ASSERT_EQ(mails.size(), 40u);
    ExpectMergedFor(40, mails[39]);
    // Reads what the server noted beside the fortieth mail, so login and encryption are confirmed
    // from the receiving side.
    const std::string meta = ReadFileBytes(mailDir.File("40.json"));
    EXPECT_NE(meta.find("\"login\": \"taro\""), std::string::npos);
    EXPECT_NE(meta.find("\"tls\": true"), std::string::npos);
}

TEST_F(SendEndToEndTest, RefusedRecipientsAreExactlyTheFailuresOfTheLogAndTheSendBox)
{
    // One refusal alone and three in a row: the send must go on after both kinds, giving 96 + 4 =
    // 100.
    StartSmtpd({"--refuse", User(7), "--refuse", User(50), "--refuse", User(51), "--refuse", User(52)});
    AddRows(100);
    EXPECT_EQ(Run(), brl::Format("%s\n%s: 96%s\n%s: 4%s", "送信が完了しました。"_sj, "成功件数"_sj, "件"_sj,
                                 "失敗件数"_sj, "件"_sj));
    EXPECT_EQ(BoxNumbers(), (std::vector<int>{7, 50, 51, 52}));
    std::vector<int> failed;
    int delivered = 0;
    for (const LogRow& row : LogRows()) {
        // Status 0 marks a failed row, and its remark must carry the server's 550 reply.
        if (row.status == 0) {
            failed.push_back(UserNumber(row.address));
            EXPECT_NE(row.remark.find("550"), std::string::npos);
        } else {
            ++delivered;
        }
    }
    EXPECT_EQ(failed, (std::vector<int>{7, 50, 51, 52}));
    EXPECT_EQ(delivered, 96);
    EXPECT_EQ(Received().size(), 96u);
}

// The connection drops at mail 31 after 30 were taken. The send reconnects and delivers 32 to 100,
// so 30 + 69 = 99 users are served and only 31 stays in the box.
TEST_F(SendEndToEndTest, ADroppedConnectionIsReopenedAndNobodyGetsTwoMails)
{
    StartSmtpd({"--drop-after", "30"});
    AddRows(100);
    const std::string result = Run();
    EXPECT_EQ(result.substr(0, std::string("送信が完了しました。"_sj).size()), "送信が完了しました。"_sj);
    // Counts mails per user: the size of the map tells how many users were reached, a count above
    // 1 would show a duplicate.
    std::map<int, int> got;
    for (const ReceivedMail& m : Received())
        ++got[UserNumber(m.recipients)];
    EXPECT_EQ(got.size(), 99u);
    const std::vector<int> left = BoxNumbers();
    ASSERT_EQ(left, (std::vector<int>{31}));
    EXPECT_EQ(got.count(31), 0u);

    // Sending what is left reaches the last recipient; nobody has two mails.
    EXPECT_EQ(Run().substr(0, std::string("送信が完了しました。"_sj).size()), "送信が完了しました。"_sj);
    // The mail folder still holds the mails of the first run, so counting must start from zero or
    // 99 users would seem to have extra mails.
    got.clear();
    for (const ReceivedMail& m : Received())
        ++got[UserNumber(m.recipients)];
    EXPECT_EQ(got.size(), 100u);
    for (const auto& [user, count] : got)
        EXPECT_EQ(count, 1) << user;
    EXPECT_FALSE(BoxFileExists());
}

TEST_F(SendEndToEndTest, AStopRequestLeavesTheRestInTheSendBox)
{
    StartSmtpd();
    AddRows(300);
    // Requests the stop from inside the send, when the count reaches 100. The mails already sent
    // stay counted, and rows 101 to 300 stay in the box without a log row.
    env.progress = [this](int code, int done, int) {
        if (code == brl::kProgressCounts && done == 100)
            state.store(brl::kSendStateStop);
    };
    EXPECT_EQ(Run(), brl::Format("%s\n%s: 100%s\n%s: 0%s", "送信をキャンセルしました。"_sj, "成功件数"_sj, "件"_sj,
                                 "失敗件数"_sj, "件"_sj));
    const std::vector<ReceivedMail> mails = Received();
    ASSERT_EQ(mails.size(), 100u);
    ExpectMergedFor(100, mails[99]);
    const std::vector<int> left = BoxNumbers();
    ASSERT_EQ(left.size(), 200u);
    EXPECT_EQ(left.front(), 101);
    EXPECT_EQ(left.back(), 300);
    EXPECT_EQ(LogRows().size(), 100u);
    EXPECT_NE(LogText().find("途中キャンセルしました"_sj), std::string::npos);
}

} // namespace
