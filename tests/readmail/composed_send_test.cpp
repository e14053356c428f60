// The send of one composed mail against aiosmtpd on 127.0.0.1 (plain, and AUTH over STARTTLS),
// read back with Python's email package: the encoded From, Subject and priority, the reply's
// thread headers, attachments byte-exact under the program's boundary, refusals and a server
// that is gone, the session trace, and the .eml export through the same routine.
#include "readmail/composed_send.h"

#include "mail/tls_session.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "send/comm_log.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brl {
namespace {

using test::ScratchDir;

// Python's email package reads the mail, so errors in the program's own encoding are not hidden by
// its own decoder. Output that is not JSON gives an empty object, whose values then read as empty
// strings or null.
QJsonObject ParseMail(const std::string& path)
{
    const std::string out = test::CaptureProgram({test::kSystemPython, test::TestToolsDir() + "/mime_parse.py", path});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// A decoded text part with LF line ends and without the line ends that close it.
std::string Lines(const QJsonValue& text)
{
    // toString returns a copy, so the value in the JSON object is not changed.
    QString s = text.toString().remove(QChar(u'\r'));
    while (s.endsWith(QChar(u'\n')))
        s.chop(1);
    return s.toStdString();
}

// The _sj literals hold CP932 bytes, while the parser's JSON is UTF-8; expected texts pass through
// here before they are compared.
std::string Utf8(const char* cp932)
{
    return Cp932ToUtf8(cp932);
}

// SetUp prepares a sendable mail and a server entry without a port. A test that needs a server
// starts the peer, which supplies the port, then calls Send and reads what the peer stored.
class ComposedSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.server.m_srvIdent = "local";
        env.server.m_srvMail = "me@example.jp";
        env.server.m_svrSmtpName = "127.0.0.1";
        env.timeoutSeconds = 10;
        env.dataFolder = home.DataHome();
        env.status = [this](const std::string& text) { statuses.push_back(text); };
        item.m_replyState = 1;
        item.m_from = "山田 太郎 <me@example.jp>"_sj;
        item.m_to = "鈴木 <suzuki@example.jp>"_sj;
        item.m_subject = "お問い合わせの件"_sj;
        // The half-width katakana are there on purpose: ISO-2022-JP text is sent with their
        // full-width forms, which the body checks expect.
        item.m_body = "本文です。\r\nｶﾀｶﾅ\r\n"_sj;
    }
    void StartPlain(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args{"--out", out.Path()};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(peer.Start("send_smtpd.py", args));
        // The port is known only once the peer is running, so it has to be read after Start.
        env.server.m_svrSmtpPort = peer.Port();
    }
    // The count starts at -1 so that a 0 or 1 in lastSent is known to come from SendComposedMail.
    // An empty result means success, otherwise it is the text for the user.
    std::string Send()
    {
        int sent = -1;
        const std::string result = SendComposedMail(env, item, sent);
        lastSent = sent;
        return result;
    }
    // The peer numbers the mails from 1 in the order they arrive, with n.json beside n.eml for the
    // session's details.
    std::string Stored(int n) const { return out.File(std::to_string(n) + ".eml"); }

    test::TempHome home;
    ScratchDir out;
    test::PeerProcess peer;
    ComposeSendEnv env;
    CMailItem item;
    std::vector<std::string> statuses;
    int lastSent = -1;
};

TEST_F(ComposedSendTest, APlainMailReadsBackAsTyped)
{
    StartPlain();
    // The field holds the whole header line, not just the number.
    item.m_priority = "X-Priority: 2";
    item.m_inReplyTo = "<m@x.jp>";
    item.m_references = "<r@x.jp> <m@x.jp>";
    item.m_cc = "cc@example.jp";
    item.m_bcc = "hidden@example.jp";
    ASSERT_EQ(Send(), "");
    EXPECT_EQ(lastSent, 1);
    EXPECT_EQ(statuses, (std::vector<std::string>{"SMTPｻｰﾊﾞｰへ接続中..."_sj, "ﾒｰﾙ送信中..."_sj, "ﾒｰﾙ送信しました"_sj}));

    const std::string raw = test::ReadFileBytes(Stored(1));
    EXPECT_NE(raw.find("From: =?ISO-2022-JP?B?"), std::string::npos) << raw;
    // The Bcc address must be missing from the mail itself but still be among the envelope
    // recipients, which the loop over the JSON checks at the end.
    EXPECT_EQ(raw.find("hidden@example.jp"), std::string::npos);
    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_EQ(mail["from"].toString().toStdString(), Utf8("山田 太郎 <me@example.jp>"_sj));
    EXPECT_EQ(mail["to"].toString().toStdString(), Utf8("鈴木 <suzuki@example.jp>"_sj));
    EXPECT_EQ(mail["subject"].toString().toStdString(), Utf8("お問い合わせの件"_sj));
    EXPECT_EQ(mail["x_priority"].toString(), QStringLiteral("2"));
    EXPECT_EQ(mail["in_reply_to"].toString(), QStringLiteral("<m@x.jp>"));
    EXPECT_EQ(mail["references"].toString(), QStringLiteral("<r@x.jp> <m@x.jp>"));
    const QJsonObject part = mail["parts"].toArray()[0].toObject();
    EXPECT_EQ(part["charset"].toString(), QStringLiteral("iso-2022-jp"));
    // Half-width katakana reach the receiver full-width.
    EXPECT_EQ(Lines(part["text"]), Utf8("本文です。\nカタカナ"_sj));
    const std::string json = test::ReadFileBytes(out.File("1.json"));
    EXPECT_NE(json.find("\"mail_from\": \"me@example.jp\""), std::string::npos) << json;
    for (const char* rcpt : {"suzuki@example.jp", "cc@example.jp", "hidden@example.jp"})
        EXPECT_NE(json.find(rcpt), std::string::npos) << rcpt;
}

// Lines typed without a break (a paragraph, a URL) in a reply with a long thread, with and
// without a file, and a stored mail forwarded as it is: no line on the wire past 998 bytes,
// and the receiver reads the text as typed and the thread whole.
TEST_F(ComposedSendTest, LongLinesAndALongThreadKeepWithinTheLineLimit)
{
    StartPlain();
    ScratchDir files;
    test::WriteFileBytes(files.File("note.txt"), "plain text\r\n");
    std::string paragraph;
    // Each character takes 3 bytes in UTF-8, so the cut at 600 * 3 falls between characters. The
    // 600 characters make 1,200 bytes in CP932, well over the limit of 998.
    while (paragraph.size() < 600 * 3)
        paragraph += "返信の本文を改行せずに書き続けています。";
    paragraph.resize(600 * 3);
    std::string url = "https://example.jp/";
    while (url.size() < 1500)
        url += "x1y2z3/";
    // Forty ids of 46 or 47 bytes with a blank between them come to about 1,900 bytes, so the
    // header cannot fit on one line.
    std::string references;
    for (int i = 0; i < 40; ++i)
        references += (i ? " <" : "<") + std::to_string(i) + "0123456789abcdef0123456789abcdef@example.jp>";
    const std::string typed = "前置き\n" + paragraph + "\n" + url + "\n";
    std::string crlf;
    for (char c : typed)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    item.m_body = Utf8ToCp932(crlf);
    // This is the last id of the loop above: "39" followed by the same run of digits and letters.
    item.m_inReplyTo = "<390123456789abcdef0123456789abcdef@example.jp>";
    item.m_references = references;
    int n = 0;
    for (const bool withFile : {false, true}) {
        item.m_attachments = withFile ? files.File("note.txt") : std::string();
        ASSERT_EQ(Send(), "");
        ++n;
    }
    // A stored mail whose 8bit body has a line of 1,200 bytes, forwarded as it is.
    const std::string stored = files.File("stored.eml");
    test::WriteFileBytes(stored, "From: a@example.jp\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n\r\n" + paragraph.substr(0, 1200) + "\r\n");
    item.m_attachments.clear();
    item.m_forward = stored;
    // The forwarded body is still raw 8bit UTF-8, so the stored mail's own MIME headers are passed
    // along to describe it.
    item.m_saveHeader = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: 8bit";
    ASSERT_EQ(Send(), "");
    ++n;

    std::vector<std::string> argv = {test::kSystemPython, test::TestToolsDir() + "/line_limit_check.py"};
    for (int k = 1; k <= n; ++k)
        argv.push_back(Stored(k));
    // The script prints one line of JSON per file in the order of the arguments, so results[k - 1]
    // belongs to mail k.
    const QStringList results = QString::fromUtf8(test::CaptureProgram(argv)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(results.size(), n);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        const QJsonObject got = QJsonDocument::fromJson(results[k - 1].toUtf8()).object();
        EXPECT_LE(got["longest"].toInt(), 998);
        const QJsonArray texts = got["texts"].toArray();
        ASSERT_FALSE(texts.isEmpty());
        // The first two mails carry the typed text. The last one is the forward, whose body is the
        // first 1,200 bytes of the paragraph, or 400 characters.
        EXPECT_EQ(Lines(texts[0]), k < n ? Lines(QString::fromStdString(typed)) : paragraph.substr(0, 1200));
        // Only the line breaks of the folding are removed before comparing, so the blanks between
        // the ids must have survived as they were.
        if (k < n)
            EXPECT_EQ(ParseMail(Stored(k))["references"].toString().remove(QStringLiteral(u"\r\n")).toStdString(),
                      references);
    }
}

TEST_F(ComposedSendTest, PriorityLinesAndTheEnvelopeSender)
{
    StartPlain();
    struct Case {
        const char* priority;
        const char* expected;
    } cases[] = {{"", nullptr}, {"X-Priority: 4", "4"}};
    int n = 0;
    for (const Case& c : cases) {
        item.m_priority = c.priority;
        item.m_mailFrom = n == 1 ? "bounce@example.jp" : "";
        item.m_from = "bare@example.jp";
        ASSERT_EQ(Send(), "");
        ++n;
        const QJsonObject mail = ParseMail(Stored(n));
        EXPECT_EQ(mail["from"].toString(), QStringLiteral("bare@example.jp"));
        // An empty priority must leave the header out altogether, which the parser reports as null
        // and not as an empty string.
        if (c.expected)
            EXPECT_EQ(mail["x_priority"].toString().toStdString(), c.expected);
        else
            EXPECT_TRUE(mail["x_priority"].isNull());
    }
    EXPECT_NE(test::ReadFileBytes(out.File("2.json")).find("\"mail_from\": \"bounce@example.jp\""), std::string::npos);
}

TEST_F(ComposedSendTest, AttachmentsComeBackByteExactInAMultipartMail)
{
    StartPlain();
    ScratchDir files;
    std::string binary;
    // The bytes run through all 256 values, including zero, CR and LF, and i / 256 shifts the
    // pattern in every block, so a lost or moved piece changes the hash.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7 + i / 256) & 0xFF);
    test::WriteFileBytes(files.File("data.bin"), binary);
    test::WriteFileBytes(files.File("note.txt"), "plain text\r\n");
    item.m_attachments = files.File("data.bin") + "|" + files.File("note.txt");
    ASSERT_EQ(Send(), "");
    const QJsonObject mail = ParseMail(Stored(1));
    EXPECT_TRUE(mail["structure"].toString().startsWith(QStringLiteral("multipart/mixed(text/plain,application/octet-stream,")))
        << mail["structure"].toString().toStdString();
    EXPECT_TRUE(mail["boundary"].toString().startsWith(QStringLiteral("Brelvane_Mailer_PaRt_BoUnDaRy_")));
    // The parser lists here whatever it found malformed in the multipart structure, such as a
    // missing closing boundary.
    EXPECT_TRUE(mail["defects"].toArray().isEmpty());
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(Lines(parts[0].toObject()["text"]), Utf8("本文です。\nカタカナ"_sj));
    // Hashes are compared instead of the contents, which keeps 70,000 bytes of binary data out of
    // a failure message.
    auto sha = [](const std::string& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    };
    EXPECT_EQ(parts[1].toObject()["sha256"].toString(), sha(binary));
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), QStringLiteral("data.bin"));
    EXPECT_EQ(parts[2].toObject()["sha256"].toString(), sha("plain text\r\n"));
}

TEST_F(ComposedSendTest, AuthOverStartTlsAndATracedSessionWithoutPasswords)
{
    const auto& cert = test::GetTestCertificate();
    // The client is told to accept the test certificate. The setting reaches beyond this fixture,
    // so it is cleared after the send for the tests that follow.
    SetTlsCaFile(cert.cert);
    ASSERT_TRUE(peer.Start("send_smtpd.py", {"--mode", "starttls", "--cert", cert.cert, "--key", cert.key, "--user",
                                             "taro", "--password", "secret-pw", "--out", out.Path()}));
    env.server.m_svrSmtpName = "localhost";
    env.server.m_svrSmtpPort = peer.Port();
    env.server.m_srvFlag = kServerNeedsAuth;
    env.server.m_authKind = kAuthSmtp;
    env.server.m_authAcc = "taro";
    env.server.m_svrSmtpPass = "secret-pw";
    env.trace = true;
    std::string opened;
    // The viewer only records the path here instead of opening the log. The lambda refers to a
    // local variable, so the viewer is taken out again before the test ends.
    SetCommLogViewer([&](const std::string& path) { opened = path; });
    ASSERT_EQ(Send(), "");
    SetCommLogViewer({});
    SetTlsCaFile("");
    const std::string json = test::ReadFileBytes(out.File("1.json"));
    EXPECT_NE(json.find("\"login\": \"taro\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"tls\": true"), std::string::npos) << json;
    ASSERT_EQ(opened, GetCommLogPath(home.DataHome()));
    const std::string log = test::ReadFileBytes(opened);
    EXPECT_NE(log.find("STARTTLS"), std::string::npos);
    // The masked text must be present as well as the password absent; an empty log would pass the
    // second check alone.
    EXPECT_NE(log.find("********"), std::string::npos);
    EXPECT_EQ(log.find("secret-pw"), std::string::npos);
    // Tracing is switched on for this one send and must be back at level 0 afterwards.
    EXPECT_EQ(GetCommLogLevel(), 0);
}

TEST_F(ComposedSendTest, RefusalsAndAMissingServerAreReported)
{
    // The refused address is the mail's only recipient, so nothing can be delivered and the count
    // must be 0.
    StartPlain({"--refuse", "suzuki@example.jp"});
    const std::string refused = Send();
    EXPECT_EQ(lastSent, 0);
    EXPECT_EQ(refused.rfind("送信に失敗しました。 "_sj, 0), 0u) << refused;
    peer.Stop();
    const std::string gone = Send();
    EXPECT_EQ(lastSent, 0);
    EXPECT_FALSE(gone.empty());
    // The last status is still the one for connecting, so the second send never reached the stage
    // of sending the mail.
    EXPECT_EQ(statuses.back(), std::string("SMTPｻｰﾊﾞｰへ接続中..."_sj));
}

// A mail the server stored without answering its final dot is not reported as failed: it may
// have arrived.
TEST_F(ComposedSendTest, AMailWithoutAnAnswerIsReportedAsPerhapsArrived)
{
    StartPlain({"--fault", "close-after-dot", "--fault-at", "1"});
    bool inDoubt = false;
    // The flag is a separate answer: sent stays 0, as delivery was not confirmed, while inDoubt
    // tells the caller that this is no plain failure and that sending again could deliver the mail
    // twice.
    env.inDoubt = &inDoubt;
    const std::string result = Send();
    EXPECT_EQ(lastSent, 0);
    EXPECT_TRUE(inDoubt);
    EXPECT_EQ(result.rfind("送信結果を確認できませんでした。"_sj, 0), 0u) << Cp932ToUtf8(result);
    EXPECT_NE(result.find("届いている可能性があります"_sj), std::string::npos) << Cp932ToUtf8(result);
    // The peer did store the mail, so the cautious wording is right in this case.
    EXPECT_TRUE(FileExists(Utf8ToCp932(Stored(1))));
}

TEST_F(ComposedSendTest, AnOutputFileTakesTheMailInsteadOfAServer)
{
    ScratchDir files;
    // No peer is started in this test. With an output file set, the same routine writes the mail
    // there, counts it as sent and reports none of the connection's statuses.
    item.m_outputFile = files.File("held.eml");
    item.m_from = "Me <me@example.jp>\r\nBcc: everyone@example.jp";
    ASSERT_EQ(Send(), "");
    EXPECT_EQ(lastSent, 1);
    EXPECT_TRUE(statuses.empty());
    const std::string raw = test::ReadFileBytes(item.m_outputFile);
    // The line break inside From must not produce a header line, in the file just as on the wire.
    EXPECT_EQ(raw.find("\r\nBcc:"), std::string::npos) << raw;
    const QJsonObject mail = ParseMail(item.m_outputFile);
    EXPECT_EQ(mail["subject"].toString().toStdString(), Utf8("お問い合わせの件"_sj));
}

} // namespace
} // namespace brl
