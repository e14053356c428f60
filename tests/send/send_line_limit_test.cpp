// Every kind of broadcast mail with lines of 997, 998, 999 bytes and far past as aiosmtpd on
// 127.0.0.1 takes it: no line on the wire longer than 998 bytes, the text as its user wrote it
// when Python's email reads it, and a line that fits left in 7bit.
#include "send/send_loop.h"

#include "core/charset.h"
#include "mail/line_limit.h"
#include "send/recipient_mail.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/send/send_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace brl::test;

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A Shift-JIS text in ISO-2022-JP line by line, as a mailer stores it.
std::string JisLines(const std::string& sjis)
{
    std::string out;
    for (std::size_t start = 0; start < sjis.size();) {
        std::size_t end = sjis.find("\r\n", start);
        if (end == std::string::npos)
            end = sjis.size();
        out += ConvertSjisToJisText(std::string_view(sjis).substr(start, end - start)) + "\r\n";
        start = end + 2;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Lines of the test (UTF-8) and how long they are on the wire in ISO-2022-JP.
struct LongLine {
    const char* name;
    std::string text;
    bool fits;  // at most 998 bytes on the wire as ISO-2022-JP
};

std::vector<LongLine> LongLines()
{
    const std::string words = Repeat("word ", 300);
    // A run of full-width characters costs 3 + 2n + 3 bytes in ISO-2022-JP.
    return {
        {"ASCII of 997 bytes", words.substr(0, 996) + "x", true},
        {"ASCII of 998 bytes", words.substr(0, 997) + "x", true},
        {"ASCII of 999 bytes", words.substr(0, 998) + "x", false},
        {"full-width of 997 bytes", "a" + Repeat("あ", 495), true},
        {"full-width of 998 bytes", Repeat("あ", 496), true},
        {"full-width of 999 bytes", "a" + Repeat("あ", 496), false},
        {"600 full-width characters", Repeat("日本語の文章を改行せずに書き続ける。", 600 / 18 + 1).substr(0, 600 * 3), false},
        {"mixed far past", Repeat("東京 Tokyo 2026年の案内 ", 90), false},
        {"a URL of 1,500 bytes", "https://example.jp/campaign/" + Repeat("a1b2c3d4e5/", 134) + "?id=12", false},
        {"one long word", Repeat("x", 3000), false},
    };
}

// An encryptor that envelopes with the openssl tool for a certificate made for the test.
class OpensslEncryptor : public brl::IRecipientEncryptor {
public:
    explicit OpensslEncryptor(const std::string& folder) : m_folder(folder) {}
    std::string EncryptTextForRecipient(const CSendJob&, const brl::AddressListModel&, const std::string&,
                                        const std::string& mimeText, int& errorCode) override
    {
        entities.push_back(mimeText);
        WriteFileBytes(m_folder + "/entity.txt", mimeText);
        errorCode = RunCommand("openssl cms -encrypt -aes256 -binary -in " + m_folder + "/entity.txt -out " + m_folder +
                               "/outer.txt " + m_folder + "/cert.pem")
                        ? 0
                        : 1;
        std::string out;
        for (char c : ReadFileBytes(m_folder + "/outer.txt")) {
            if (c == '\n' && (out.empty() || out.back() != '\r'))
                out += '\r';
            out += c;
        }
        return out;
    }
    std::vector<std::string> entities;  // what was enveloped, one per mail

private:
    std::string m_folder;
};

// The first text part of each mail as node's TextDecoder reads it ("-" for a part in
// another character set), against what Python's email read.
void ExpectSameWithTextDecoder(const ScratchDir& dir, const std::string& input, const std::vector<std::string>& texts)
{
    WriteFileBytes(dir.File("decode.txt"), input);
    const std::vector<std::string> decoded =
        Lines(CaptureProgram({"node", TestDataDir() + "/charset/decode_mail_texts.js", dir.File("decode.txt")}));
    ASSERT_EQ(decoded.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (decoded[i] == "\"-\"")
            continue;
        const QString text = QJsonDocument::fromJson(QByteArray::fromStdString("[" + decoded[i] + "]")).array()[0].toString();
        EXPECT_EQ(QString(text).remove(u'\r').toStdString(), texts[i]) << i;
    }
}

class SendLineLimitTest : public SendFixture {};

// Each kind the send loop builds, with each line in the middle of a body: read back by Python's
// email, every mail has no line past 998 bytes and gives the line whole in its text (and in its
// HTML); a body whose lines fit keeps its text parts in 7bit.
TEST_F(SendLineLimitTest, EveryKindKeepsEveryLineWithinTheLimit)
{
    StartSmtpd();
    ScratchDir files;
    WriteFileBytes(files.File("price.pdf"), "%PDF-1.4\n% price list\n");
    OpensslSigner signer(files.Path());
    ASSERT_TRUE(signer.ready);
    OpensslEncryptor encryptor(files.Path());
    const CSendJob plain = [&] {
        CSendJob j = job;
        j.m_textCond = 0;
        j.m_subject = "お知らせ"_sj;
        return j;
    }();
    struct Kind {
        const char* name;
        std::function<void(const std::string& body)> set;
        const char* domain = "example.jp";
        bool html = false;
        bool utf8 = false;  // the text part goes as UTF-8 in Base64
    };
    auto htmlBody = [&](const std::string& body, bool decorated) {
        job.m_htmlMode = 2;
        job.m_body = "<html><body>"_sj + (decorated ? "<font color=\"#ff0000\">"_sj : std::string()) + "<p>"_sj + body +
                     "</p>"_sj + (decorated ? "</font>"_sj : std::string()) + "</body></html>"_sj;
    };
    const std::string storedPath = files.File("stored.eml");
    const Kind kinds[] = {
        {"text", [&](const std::string& b) { job.m_body = b; }},
        {"text quoted-printable", [&](const std::string& b) { job.m_body = b; job.m_beta = 1; }},
        {"attachment", [&](const std::string& b) { job.m_body = b; job.m_attf = brl::Utf8ToCp932(files.File("price.pdf")); }},
        {"html", [&](const std::string& b) { htmlBody(b, false); }, "example.jp", true},
        {"html with attachment", [&](const std::string& b) {
             htmlBody(b, false);
             job.m_attf = brl::Utf8ToCp932(files.File("price.pdf"));
         }, "example.jp", true},
        {"softbank", [&](const std::string& b) { job.m_body = b; }, "softbank.ne.jp", false, true},
        {"docomo", [&](const std::string& b) { job.m_body = b; }, "docomo.ne.jp"},
        {"au", [&](const std::string& b) { job.m_body = b; }, "ezweb.ne.jp"},
        {"mobile html to docomo", [&](const std::string& b) { htmlBody(b, true); job.m_keitai = 1; }, "docomo.ne.jp", true},
        {"mobile html to au", [&](const std::string& b) { htmlBody(b, true); job.m_keitai = 1; }, "ezweb.ne.jp", true},
        {"mobile html to softbank", [&](const std::string& b) { htmlBody(b, true); job.m_keitai = 1; }, "softbank.ne.jp", true},
        {"fast", [&](const std::string& b) {
             job.m_body = b;
             job.m_speed = 1;
             job.m_speedNo = 3;
             job.m_speedTo = "会員各位"_sj;
         }},
        {"signed", [&](const std::string& b) {
             job.m_body = b;
             job.m_digitalSign = 1;
             job.m_signName = "CN=brl-test";
         }},
        {"signed html", [&](const std::string& b) {
             htmlBody(b, false);
             job.m_digitalSign = 1;
             job.m_signName = "CN=brl-test";
         }, "example.jp", true},
        {"encrypted", [&](const std::string& b) { job.m_body = b; job.m_enc = 1; }},
        {"stored mail", [&](const std::string& b) {
             WriteFileBytes(storedPath, "From: a@example.jp\r\nSubject: x\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
                                        "charset=\"iso-2022-jp\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
                                            JisLines(b));
             job.m_htmlMode = 1;
             job.m_text = brl::Utf8ToCp932(storedPath);
         }},
    };
    env.signer = &signer;
    env.encryptor = &encryptor;

    struct Sent {
        std::string kind;
        const LongLine* line;
        bool html, utf8, encrypted;
    };
    std::vector<Sent> sent;
    const std::vector<LongLine> lines = LongLines();
    for (const Kind& k : kinds) {
        for (const LongLine& line : lines) {
            job = plain;
            k.set(brl::Utf8ToCp932("先頭の行\r\n" + line.text + "\r\n最後の行\r\n"));
            sendBox.DeleteAllItems();
            sendBox.AppendRow({"名前"_sj, brl::Format("user@%s", k.domain), "gold", "1"});
            state.store(brl::kSendStateRunning);
            Run();
            sent.push_back({k.name, &line, k.html, k.utf8, job.m_enc != 0});
        }
    }

    // The mails as they arrived, an enveloped one as its recipient opens it.
    std::vector<std::string> paths;
    std::size_t enveloped = 0;
    for (std::size_t n = 1; n <= sent.size(); ++n) {
        std::string path = mailDir.File(std::to_string(n) + ".eml");
        ASSERT_TRUE(std::filesystem::exists(path)) << sent[n - 1].kind << ": " << sent[n - 1].line->name;
        if (sent[n - 1].encrypted) {
            // The outer mail is checked for its lines as well, then the entity that was enveloped.
            EXPECT_FALSE(brl::HasOverlongLine(ReadFileBytes(path))) << "encrypted: " << sent[n - 1].line->name;
            ASSERT_LT(enveloped, encryptor.entities.size());
            path = files.File("entity" + std::to_string(n) + ".eml");
            WriteFileBytes(path, encryptor.entities[enveloped++]);
        } else if (sent[n - 1].kind.starts_with("signed")) {
            EXPECT_TRUE(signer.Verify(ReadFileBytes(path))) << sent[n - 1].kind << ": " << sent[n - 1].line->name;
        }
        paths.push_back(path);
    }
    std::vector<std::string> argv = {kSystemPython, TestToolsDir() + "/line_limit_check.py"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const std::vector<std::string> results = Lines(CaptureProgram(argv));
    ASSERT_GE(results.size(), sent.size());
    std::string decoderInput;
    std::vector<std::string> pythonTexts;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Sent& s = sent[i];
        SCOPED_TRACE(s.kind + ": " + s.line->name);
        const QJsonObject got = QJsonDocument::fromJson(QByteArray::fromStdString(results[i])).object();
        EXPECT_LE(got["longest"].toInt(), 998);
        const QJsonArray texts = got["texts"].toArray();
        ASSERT_GE(texts.size(), s.html ? 2 : 1) << results[i].substr(0, 2000);
        std::string text = texts[0].toString().toStdString();
        while (text.ends_with('\n'))
            text.pop_back();
        const std::string encoding = got["encodings"].toArray()[0].toString().toStdString();
        if (s.html) {
            // The text part and the HTML: HTML takes line breaks for blanks, so only the line is
            // looked for; the text part drops a blank beside a full-width character, as it always did.
            auto noBlanks = [](std::string t) {
                std::erase(t, ' ');
                return t;
            };
            EXPECT_NE(noBlanks(text).find(noBlanks(s.line->text)), std::string::npos) << text.substr(0, 200);
            // The HTML part keeps the line as the page shows it: a blank before a line break
            // between two full-width characters is no blank on the page.
            std::string shown = s.line->text;
            while (shown.ends_with(' '))
                shown.pop_back();
            EXPECT_NE(texts[1].toString().toStdString().find(shown), std::string::npos);
        } else if (s.kind == "text quoted-printable") {
            // The switch joins single line breaks, as it always did.
            EXPECT_NE(text.find(s.line->text), std::string::npos);
            EXPECT_EQ(encoding, "quoted-printable");
        } else {
            EXPECT_EQ(text, "先頭の行\n" + s.line->text + "\n最後の行");
            // A text that fits goes as it always went.
            EXPECT_EQ(encoding, s.utf8 ? "base64" : s.line->fits ? "7bit" : "quoted-printable");
        }
        // Mail clients decode ISO-2022-JP as the WHATWG TextDecoder does, once the transfer
        // encoding is undone: it reads the same text.
        if (got["charsets"].toArray()[0].toString() == QStringLiteral("iso-2022-jp"))
            decoderInput += "B " + got["payloads"].toArray()[0].toString().toStdString() + "\n";
        else
            decoderInput += "H -\n";
        pythonTexts.push_back(texts[0].toString().toStdString());
    }
    ExpectSameWithTextDecoder(files, decoderInput, pythonTexts);
}

// A long Subject, and the To and Cc of a fast send naming many recipients: every header line
// within the limit and each value read back whole.
TEST_F(SendLineLimitTest, LongHeaderLinesAreFolded)
{
    StartSmtpd();
    job.m_textCond = 0;
    job.m_body = "本文\r\n"_sj;
    job.m_subject = brl::Utf8ToCp932(Repeat("大切なお知らせ", 80));
    std::string to, cc;
    for (int i = 0; i < 60; ++i) {
        to += brl::Format("%s%d <member%d@example.jp>,", "会員"_sj, i, i);
        cc += brl::Format("staff%d@example.jp,", i);
    }
    to.pop_back();
    cc.pop_back();
    job.m_speed = 1;
    job.m_speedNo = 2;
    job.m_speedTo = to;
    job.m_ccAdd = 1;
    job.m_cc = cc;
    sendBox.DeleteAllItems();
    sendBox.AppendRow({"名前"_sj, "user@example.jp", "gold", "1"});
    Run();
    const std::string path = mailDir.File("1.eml");
    ASSERT_TRUE(std::filesystem::exists(path));
    const QJsonObject got = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                        CaptureProgram({kSystemPython, TestToolsDir() + "/line_limit_check.py", path})))
                                .object();
    EXPECT_LE(got["longest"].toInt(), 998);
    EXPECT_EQ(got["subject"].toString().toStdString(), Repeat("大切なお知らせ", 80));
    const std::string toGot = got["to"].toString().toStdString();
    const std::string ccGot = got["cc"].toString().toStdString();
    for (int i = 0; i < 60; ++i) {
        EXPECT_NE(toGot.find(brl::Format("会員%d <member%d@example.jp>", i, i)), std::string::npos) << i;
        EXPECT_NE(ccGot.find(brl::Format("staff%d@example.jp", i)), std::string::npos) << i;
    }

    // ASCII subjects: words folded at their blanks, and one word too long for a line.
    const std::string asciiSubjects[] = {Repeat("Important notice ", 80), "https://example.jp/" + Repeat("x1y2/", 250)};
    job.m_speed = 0;
    job.m_ccAdd = 0;
    int n = 1;
    for (const std::string& subject : asciiSubjects) {
        job.m_subject = subject;
        sendBox.DeleteAllItems();
        sendBox.AppendRow({"名前"_sj, "user@example.jp", "gold", "1"});
        state.store(brl::kSendStateRunning);
        Run();
        ++n;
        const std::string file = mailDir.File(std::to_string(n) + ".eml");
        ASSERT_TRUE(std::filesystem::exists(file));
        const QJsonObject mail = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                             CaptureProgram({kSystemPython, TestToolsDir() + "/line_limit_check.py", file})))
                                     .object();
        EXPECT_LE(mail["longest"].toInt(), 998);
        EXPECT_EQ(mail["subject"].toString().toStdString(), subject);
    }
}

} // namespace

// For bench/line_limit_relay_check.sh: every line of the table in a text, an HTML and a
// SoftBank mail to the server at BRL_LINE_LIMIT_PORT, one recipient per mail
// ("user<n>@example.jp"); BRL_LINE_LIMIT_EXPECT receives "<n> TAB <line>" (UTF-8) per mail.
TEST_F(SendLineLimitTest, SendForTheRelayCheck)
{
    const char* port = std::getenv("BRL_LINE_LIMIT_PORT");
    const char* expect = std::getenv("BRL_LINE_LIMIT_EXPECT");
    if (!port || !expect)
        GTEST_SKIP() << "run by bench/line_limit_relay_check.sh";
    servers[0].m_svrSmtpPort = std::atoi(port);
    job.m_textCond = 0;
    job.m_subject = "お知らせ"_sj;
    const CSendJob plain = job;
    std::string lines;
    int n = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (const LongLine& line : LongLines()) {
            job = plain;
            const std::string body = brl::Utf8ToCp932("先頭の行\r\n" + line.text + "\r\n最後の行\r\n");
            if (kind == 1) {
                job.m_htmlMode = 2;
                job.m_body = "<html><body><p>"_sj + body + "</p></body></html>"_sj;
            } else {
                job.m_body = body;
            }
            ++n;
            sendBox.DeleteAllItems();
            sendBox.AppendRow({"名前"_sj, brl::Format("user%d@%s", n, kind == 2 ? "softbank.ne.jp" : "example.jp"), "gold", "1"});
            state.store(brl::kSendStateRunning);
            Run();
            lines += std::to_string(n) + "\t" + line.text + "\n";
        }
    }
    WriteFileBytes(expect, lines);
}
