// The compose window's multipart/mixed mail: boundary, header lines, part order, file parts
// read when added, and the mail read back by Python.
#include "mail/mime_message.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "core/charset.h"
#include "mail/boundary_rand.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/test_env.h"

using namespace brl::literals;
using brl::test::Str;

namespace {

// Builds multipart mails from a text and a file and checks them twice, as exact text and as Python
// parses them. The boundary comes from a seeded generator, so this value holds only for the first
// message made after seeding with 1. The fixture seeds and writes the attachment before each test;
// parts are added next, and FormatMail then assembles header and body.
constexpr char kBoundary[] = "Brelvane_Mailer_PaRt_BoUnDaRy_0001846700000041";

struct ComposeFixture : ::testing::Test {
    brl::test::TempHome home;
    std::string attachment;
    std::string bytes;

    void SetUp() override
    {
        // Has to run before a test creates its message, or the boundary differs from kBoundary.
        brl::SeedBoundaryRand(1);
        bytes.assign(4000, '\0');
        // Steps of 5 wrap at 256 (index 51 gives 255, 52 gives 4) and reach each byte value, NUL,
        // CR and LF included, so an encoding that damages any of them changes the hash.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 5);
        // The message classes take Shift_JIS paths, while the file is created under the UTF-8 form
        // of the same name.
        attachment = brl::Utf8ToCp932(home.Root()) + "/" + "資料.pdf"_sj;
        brl::test::WriteFileBytes(brl::Cp932ToUtf8(attachment), bytes);
    }
};

} // namespace

TEST_F(ComposeFixture, MailWithAttachment)
{
    CMIMEMessage msg;
    EXPECT_EQ(msg.GetBoundary(), kBoundary);
    msg.FromText = "me@example.jp";
    msg.ToList = "you@example.jp";
    msg.Subject = "hello";
    msg.ExtraHeaderLine = "X-Priority: 1";
    msg.SetEightBitBody(true);
    // The outer blanks and line breaks are trimmed in the finished part; the break between the two
    // lines stays.
    msg.BodyText = ConvertSjisToJisText("  本文です。\r\n二行目\r\n\r\n"_sj);
    // Blanks around the path are ignored.
    ASSERT_TRUE(msg.AddMIMEPart("  " + attachment + " ", CMIMEContentAgent::kAppOctetStream));
    msg.FormatMail();

    const std::string b = kBoundary;
    EXPECT_NE(msg.HeaderText.find("X-Priority: 1\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=" + b +
                                  "\r\n\r\n"),
              std::string::npos)
        << msg.HeaderText;
    const std::string textPart = "This is a multi-part message in MIME format.\r\n\r\n--" + b +
                                 "\r\nContent-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
                                 "Content-Transfer-Encoding: 7Bit\r\n\r\n" +
                                 ConvertSjisToJisText("本文です。\r\n二行目"_sj) + "\r\n--" + b + "\r\n";
    EXPECT_EQ(msg.BodyText.substr(0, textPart.size()), textPart);
    // The closing line is the boundary plus six characters: two dashes on each side and CR LF.
    EXPECT_EQ(msg.BodyText.substr(msg.BodyText.size() - b.size() - 6), "--" + b + "--\r\n");

    // Formatting again changes nothing.
    const std::string once = msg.BodyText;
    msg.FormatMail();
    EXPECT_EQ(msg.BodyText, once);

    auto mail = brl::test::ParseWithPython(msg.HeaderText + msg.BodyText);
    EXPECT_EQ(Str(mail["structure"]), "multipart/mixed(text/plain,application/pdf)");
    auto parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(Str(parts[0].toObject()["text"]), brl::Cp932ToUtf8("本文です。\r\n二行目"_sj));
    EXPECT_EQ(Str(parts[1].toObject()["filename"]), brl::Cp932ToUtf8("資料.pdf"_sj));
    // The hash covers the decoded attachment, so it proves the way through encoding and back.
    EXPECT_EQ(Str(parts[1].toObject()["sha256"]),
              QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                  .toHex()
                  .toStdString());
    EXPECT_TRUE(mail["defects"].toArray().isEmpty());
}

// The text is added second, yet is written first. Added as a part without a charset, it gets a
// bare text/plain line.
TEST_F(ComposeFixture, TextPartComesFirstAndSevenBitByDefault)
{
    CMIMEMessage msg;
    ASSERT_TRUE(msg.AddMIMEPart(attachment, CMIMEContentAgent::kAppOctetStream));
    ASSERT_TRUE(msg.AddMIMEPart("\r\n plain text \r\n", CMIMEContentAgent::kTextPlain, {}, 0, false));
    msg.FormatMail();
    const std::string head = "This is a multi-part message in MIME format.\r\n\r\n--" + std::string(kBoundary) +
                             "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7Bit\r\n\r\nplain text\r\n--";
    EXPECT_EQ(msg.BodyText.substr(0, head.size()), head);
}

// A missing file and a directory are both refused, and neither leaves a half-made part in the
// list.
TEST_F(ComposeFixture, UnreadableFileIsRefusedWhenAdded)
{
    CMIMEMessage msg;
    EXPECT_FALSE(msg.AddMIMEPart(brl::Utf8ToCp932(home.Root()) + "/none.pdf", CMIMEContentAgent::kAppOctetStream));
    EXPECT_FALSE(msg.AddMIMEPart(brl::Utf8ToCp932(home.Root()), CMIMEContentAgent::kAppOctetStream));
    EXPECT_TRUE(msg.m_MIMEPartList.empty());
    // The bytes are taken when the part is added: a file removed afterwards still goes whole.
    ASSERT_TRUE(msg.AddMIMEPart(attachment, CMIMEContentAgent::kAppOctetStream));
    std::remove(brl::Cp932ToUtf8(attachment).c_str());
    msg.BodyText = "x";
    msg.FormatMail();
    auto mail = brl::test::ParseWithPython(msg.HeaderText + msg.BodyText);
    // Part 0 is the body text, so the attachment is part 1, still with all 4000 bytes.
    EXPECT_EQ(mail["parts"].toArray()[1].toObject()["size"].toInt(), 4000);
}

TEST(MimeTypeManager, FindsAgentsByType)
{
    CMIMEMessage msg;
    EXPECT_EQ(msg.m_MIMETypeManager.GetHandler(0)->QueryType(), 0);
    EXPECT_EQ(msg.m_MIMETypeManager.GetHandler(1)->GetContentTypeString(), "application/octet-stream");
    // An unregistered type gives null, so callers must test the result before using it.
    EXPECT_EQ(msg.m_MIMETypeManager.GetHandler(7), nullptr);
}
