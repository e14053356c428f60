// The line limit of every hop: where a line is too long (CR LF of a line at the limit counted
// right), header lines folded to fit, the compose window's mails and a stored mail's entity in
// a transfer form that fits, each read back by Python's email as written.
#include "mail/line_limit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/charset.h"
#include "mail/mail_message.h"
#include "mail/mime_message.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/scan_work.h"
#include "tests/support/test_env.h"

using namespace brl::literals;

namespace {

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// What line_limit_check.py says of a whole mail.
QJsonObject Check(const brl::test::ScratchDir& dir, const std::string& mail)
{
    const std::string path = dir.File("mail.eml");
    brl::test::WriteFileBytes(path, mail);
    const std::string out = brl::test::CaptureProgram(
        {brl::test::kSystemPython, brl::test::TestToolsDir() + "/line_limit_check.py", path});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

std::string FirstText(const QJsonObject& got)
{
    return got["texts"].toArray()[0].toString().toStdString();
}

std::string TrimmedEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string FirstEncoding(const QJsonObject& got)
{
    return got["encodings"].toArray()[0].toString().toStdString();
}

} // namespace

TEST(LineLimit, OverlongLinesCountTheirBytesWithoutTheLineEnd)
{
    const std::string at = std::string(998, 'x');
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {at, false},
        {at + "\r\n", false},
        {at + "\r\n" + at + "\r\n", false},
        {std::string(997, 'x') + "\r\n", false},
        {at + "x", true},
        {at + "x\r\n", true},
        {"short\r\n" + at + "y\r\nshort\r\n", true},
        {at + "\n" + at, false},           // an LF of its own ends a line as well
        {at + "\r" + at + "\n" + at, false},
        {std::string(500, 'x') + "\n" + std::string(999, 'y'), true},
    };
    for (const auto& [text, overlong] : cases)
        EXPECT_EQ(brl::HasOverlongLine(text), overlong) << text.size();
}

// Lines that fit stay byte for byte; a longer one is folded before blanks or after commas
// outside quotes, and unfolding gives it back (with a blank after such a comma).
TEST(LineLimit, LongHeaderLinesAreFoldedAndUnfoldBack)
{
    std::string addresses;
    for (int i = 0; i < 80; ++i)
        addresses += (i ? "," : "") + std::string("\"Yamada, Taro ") + std::to_string(i) + "\" <taro" +
                     std::to_string(i) + "@example.jp>";
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += (i ? " " : "") + std::string("=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=");
    const std::string bare = "To: " + Repeat("member@example.jp,", 70) + "last@example.jp";
    const std::string asIs[] = {
        "Subject: short",
        "To: " + std::string(994, 'x'),
        "Subject: =?ISO-2022-JP?B?YQ==?=\r\n =?ISO-2022-JP?B?Yg==?=",
        "X-Long: " + std::string(1200, 'x'),  // nowhere to fold: left as it is
    };
    for (const std::string& field : asIs)
        EXPECT_EQ(brl::FoldOverlongHeaderLines(field), field);

    for (const std::string& field : {"To: " + addresses, "Subject: " + words, bare, "Cc: x,\r\n " + addresses}) {
        const std::string folded = brl::FoldOverlongHeaderLines(field);
        EXPECT_FALSE(brl::HasOverlongLine(folded));
        std::size_t longest = 0;
        for (std::size_t start = 0; start < folded.size();) {
            std::size_t end = folded.find("\r\n", start);
            if (end == std::string::npos)
                end = folded.size();
            longest = std::max(longest, end - start);
            start = end + 2;
        }
        EXPECT_LE(longest, 78u) << folded;
        // Unfolded, and a blank after a comma (the one a fold adds) set aside, the field is as it was.
        auto unfold = [](std::string text) {
            for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n"))
                text.erase(at, 2);
            for (std::size_t at = text.find(", "); at != std::string::npos; at = text.find(", "))
                text.erase(at + 1, 1);
            return text;
        };
        EXPECT_EQ(unfold(folded), unfold(field)) << folded.substr(0, 300);
        // No fold inside the quoted names, and none before or after a comma that breaks one.
        EXPECT_EQ(folded.find("Yamada,\r\n"), std::string::npos);
    }
}

// The compose window's mail without a file (its own MIME lines) and with one (a text part and
// a file part): a line too long for 7bit goes quoted-printable, once however often the mail is
// formatted, and the receiver reads the text as it was typed; a body that fits stays as it was.
TEST(LineLimit, ComposedMailsKeepTheirLinesWithinTheLimit)
{
    brl::test::TempHome home;
    brl::test::ScratchDir dir;
    const std::string file = dir.File("memo.txt");
    brl::test::WriteFileBytes(file, "memo\n");
    const std::pair<std::string, bool> bodies[] = {
        {"前の行\r\n" + Repeat("あ", 496) + "\r\n後の行", false},                     // 998 bytes in ISO-2022-JP
        {"前の行\r\n" + Repeat("あ", 600) + "\r\n後の行", true},
        {"https://example.jp/" + Repeat("path/", 300) + "\r\n", true},
        {Repeat("word ", 200) + "\r\n", true},
    };
    for (const auto& [utf8, overlong] : bodies) {
        for (bool withFile : {false, true}) {
            SCOPED_TRACE(utf8.substr(0, 40) + (withFile ? " with a file" : ""));
            const std::string jis = ConvertSjisToJisText(brl::Utf8ToCp932(utf8));
            std::unique_ptr<CMailMessage> mail;
            if (withFile) {
                auto multipart = std::make_unique<CMIMEMessage>();
                multipart->SetEightBitBody(true);
                ASSERT_TRUE(multipart->AddMIMEPart(brl::Utf8ToCp932(file), CMIMEContentAgent::kAppOctetStream, {}, 4, true));
                mail = std::move(multipart);
            } else {
                mail = std::make_unique<CMailMessage>();
                mail->UseMime = 1;
            }
            mail->FromText = "me@example.jp";
            mail->EnvelopeFrom = "me@example.jp";
            mail->ToList = "you@example.jp";
            mail->Subject = "x";
            mail->BodyText = jis;
            mail->FormatMail();
            const std::string first = mail->HeaderText + mail->BodyText;
            mail->FormatMail();
            EXPECT_EQ(mail->BodyText, first.substr(mail->HeaderText.size()));

            const QJsonObject got = Check(dir, first);
            EXPECT_LE(got["longest"].toInt(), 998);
            EXPECT_EQ(FirstEncoding(got), overlong ? "quoted-printable" : "7bit");
            std::string expected = utf8;
            for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n"))
                expected.replace(at, 2, "\n");
            // The mail with a file has always sent its text without the blanks and line ends
            // that close it.
            EXPECT_EQ(TrimmedEnd(FirstText(got)), TrimmedEnd(expected));
        }
    }
}

// A stored mail's entity goes as it is but for its overlong lines: a text in 7bit, 8bit or with
// no encoding named goes quoted-printable (in a multipart body, that part alone); Base64,
// quoted-printable and a signed body are left whole, and so is any entity whose lines fit.
TEST(LineLimit, StoredMailEntitiesFitTheirLongTexts)
{
    brl::test::ScratchDir dir;
    const std::string longLine = ConvertSjisToJisText(brl::Utf8ToCp932(Repeat("長い行", 200)));
    const std::string textHeader = "Content-Type: text/plain; charset=\"iso-2022-jp\"";
    struct Case {
        const char* name;
        std::string header;
        std::string body;
        bool changes;
    };
    const std::string b = "b1";
    const std::string multipart = "--b1\r\n" + textHeader + "\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + longLine +
                                  "\r\n--b1\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                  "JVBERi0xLjQK\r\n--b1--\r\n";
    const Case cases[] = {
        {"7bit", "MIME-Version: 1.0\r\n" + textHeader + "\r\nContent-Transfer-Encoding: 7bit", longLine + "\r\n", true},
        {"8bit, folded", "MIME-Version: 1.0\r\n" + textHeader + "\r\nContent-Transfer-Encoding:\r\n 8bit\r\nX-A: 1",
         longLine + "\r\n", true},
        {"no encoding named", "MIME-Version: 1.0\r\n" + textHeader, longLine + "\r\n", true},
        {"fits", "MIME-Version: 1.0\r\n" + textHeader + "\r\nContent-Transfer-Encoding: 7bit", "short\r\n", false},
        {"base64", "MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64",
         std::string(1200, 'Q') + "\r\n", false},
        {"multipart", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"", "preamble\r\n" + multipart, true},
        {"signed", "MIME-Version: 1.0\r\nContent-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
                   "boundary=\"b1\"",
         multipart, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string header = c.header;
        std::string body = c.body;
        brl::FitEntityLines(header, body);
        if (!c.changes) {
            EXPECT_EQ(header, c.header);
            EXPECT_EQ(body, c.body);
            continue;
        }
        const QJsonObject got = Check(dir, "From: a@example.jp\r\nSubject: x\r\n" + header + "\r\n\r\n" + body);
        EXPECT_LE(got["longest"].toInt(), 998);
        EXPECT_EQ(FirstEncoding(got), "quoted-printable");
        EXPECT_EQ(TrimmedEnd(FirstText(got)), Repeat("長い行", 200));
        if (c.header.find("X-A: 1") != std::string::npos)
            EXPECT_TRUE(header.ends_with("quoted-printable\r\nX-A: 1")) << header;
        if (std::string(c.name) == "multipart")
            EXPECT_NE(body.find("JVBERi0xLjQK\r\n--b1--\r\n"), std::string::npos);
    }
}

// Entities whose overlong lines hide where the fitting did not look: a mail held whole in a
// message/rfc822 part or as the body itself (its own header lines and its own parts), a part
// with no header lines whose body holds an empty line. Every line fits afterwards, and Python's
// email reads the same texts and subjects from the fitted mail as from the one given.
TEST(LineLimit, HeldMailsAndHeaderlessPartsFitToo)
{
    brl::test::ScratchDir dir;
    const std::string longText = Repeat("forwarded words ", 113);  // 1,808 bytes
    const std::string longJis = ConvertSjisToJisText(brl::Utf8ToCp932(Repeat("長い行", 200)));
    const std::string longSubject = "Subject: " + Repeat("=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= ", 30) + "end";
    const std::string inner = "From: b@example.jp\r\n" + longSubject +
                              "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                              "first line\r\n" + longText + "\r\n";
    const std::string innerMultipart = "From: b@example.jp\r\nSubject: held\r\nMIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
                                       "--in\r\n\r\nno header lines\r\n\r\n" + longText + "\r\n--in--\r\n";
    const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"";
    struct Case {
        const char* name;
        std::string header;
        std::string body;
    };
    const Case cases[] = {
        {"a forwarded mail as a part", mixed,
         "--b1\r\nContent-Type: text/plain; charset=\"iso-2022-jp\"\r\n\r\n" + longJis +
             "\r\n--b1\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "--b1--\r\n"},
        {"a forwarded mail as the body", "MIME-Version: 1.0\r\nContent-Type: message/rfc822", inner},
        {"a part with no header lines and an empty line in its body", mixed,
         "--b1\r\n\r\nfirst\r\n\r\n" + longText + "\r\n--b1\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--b1--\r\n"},
        {"a forwarded mail whose part has no header lines", mixed,
         "--b1\r\nContent-Type: message/rfc822\r\n\r\n" + innerMultipart + "--b1--\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = "From: a@example.jp\r\nSubject: x\r\n";
        const QJsonObject given = Check(dir, top + c.header + "\r\n\r\n" + c.body);
        std::string header = c.header;
        std::string body = c.body;
        brl::FitEntityLines(header, body);
        const std::string fitted = top + header + "\r\n\r\n" + body;
        const QJsonObject got = Check(dir, fitted);
        EXPECT_LE(got["longest"].toInt(), 998);
        EXPECT_EQ(got["subjects"], given["subjects"]);
        const QJsonArray texts = got["texts"].toArray(), givenTexts = given["texts"].toArray();
        ASSERT_EQ(texts.size(), givenTexts.size());
        for (qsizetype k = 0; k < texts.size(); ++k)
            EXPECT_EQ(TrimmedEnd(texts[k].toString().toStdString()), TrimmedEnd(givenTexts[k].toString().toStdString()));
        EXPECT_EQ(fitted.find("\r\n\r\nContent-Transfer-Encoding"), std::string::npos);
    }
}

// A mail held in a mail many times over (a forward of a forward ...), a line too long for a hop
// at its heart: every level is kept and the text fitted, in work in step with the mail's size
// however deep the nesting, and without a stack as deep as it.
TEST(LineLimit, DeeplyHeldMailsFitInOnePass)
{
    const std::string level = "Content-Type: message/rfc822\r\nX-Level: 1\r\n\r\n";
    const std::string text = "Content-Type: text/plain\r\n\r\n" + std::string(1200, 'x') + "\r\n";
    auto nested = [&](int levels) { return Repeat(level, static_cast<std::size_t>(levels)) + text; };
    const std::string top = "MIME-Version: 1.0\r\nContent-Type: message/rfc822";
    auto fit = [&](const std::string& body) {
        std::string header = top;
        std::string fitted = body;
        brl::FitEntityLines(header, fitted);
        return fitted;
    };
    const std::string fitted = fit(nested(20000));
    EXPECT_TRUE(fitted.starts_with(Repeat(level, 20000) + "Content-Type: text/plain\r\n"
                                                          "Content-Transfer-Encoding: quoted-printable\r\n\r\nxxx"));
    EXPECT_FALSE(brl::HasOverlongLine(fitted));

    brl::test::ReaderWork work{"message/rfc822 in message/rfc822", nested, {}};
    work.read = [&](const std::string& body) { fit(body); };
    brl::test::ExpectLinearWork(work);
}

// Overlong header fields folded as the receiver reads them back unfolded: no fold inside an
// encoded word (a comma inside a Q word is no place for one), and a fold after a comma, with
// the blank it adds, only in an address list, so a subject keeps its text.
TEST(LineLimit, FoldsKeepEncodedWordsAndSubjectsWhole)
{
    brl::test::ScratchDir dir;
    std::string names;
    for (int i = 0; i < 40; ++i)
        names += (i ? "," : "") + std::string("=?UTF-8?Q?=E5=B1=B1=E7=94=B0,_Taro_") + std::to_string(i) + "?= <taro" +
                 std::to_string(i) + "@example.jp>";
    std::string qSubject;
    for (int i = 0; i < 30; ++i)
        qSubject += (i ? " " : "") + std::string("=?UTF-8?Q?=E3=81=8A=E7=9F=A5=E3=82=89=E3=81=9B,a,b,c?=");
    // Each field and the value Python's email gives of it.
    const std::pair<std::string, QString> fields[] = {
        {"To: " + names, "to"},
        {"Cc: " + names, "cc"},
        {"Subject: " + Repeat("item,one,two,three ", 60), "subject"},
        {"Subject: " + Repeat("a,b ", 300), "subject"},
        {"Subject: " + qSubject, "subject"},
    };
    for (const auto& [field, key] : fields) {
        SCOPED_TRACE(field.substr(0, 60));
        const std::string folded = brl::FoldOverlongHeaderLines(field);
        const std::string top = "From: a@example.jp\r\n";
        const QJsonObject given = Check(dir, top + field + "\r\n\r\nx\r\n");
        const QJsonObject got = Check(dir, top + folded + "\r\n\r\nx\r\n");
        EXPECT_LE(got["longest"].toInt(), 998);
        EXPECT_EQ(got[key], given[key]) << folded.substr(0, 400);
    }
}
