// The failed address of returned mails: the report phrases of common servers, the address
// markers, a quoted-printable body, ISO-2022-JP headers, and bounces that name no address.
#include "compose/bounce_mail.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/sjis_signs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

struct BounceCase {
    const char* label;
    std::string mail;
    std::string address;
};

const std::string kHead = "Date: Mon, 1 Jun 2026 10:00:00 +0900\r\nFrom: MAILER-DAEMON@mx.example.jp\r\n"
                          "To: me@example.jp\r\nSubject: Undelivered Mail\r\n\r\n";

TEST(BounceMail, FindsTheFailedAddress)
{
    const BounceCase cases[] = {
        {"Postfix", kHead + "I'm sorry to have to inform you.\r\n\r\n\t\t\tThe Postfix program\r\n\r\n"
                            "<lost@example.jp>: host mx said: 550 unknown\r\n",
         "lost@example.jp"},
        {"recipients failed", kHead + "Delivery to the following recipients failed.\r\n\r\n   lost@example.jp\r\n",
         "lost@example.jp"},
        {"delivery problems", kHead + "----- The following addresses had delivery problems -----\r\n<lost@example.jp>  (unrecoverable error)\r\n",
         "lost@example.jp"},
        {"permanent fatal errors", kHead + "   ----- The following addresses had permanent fatal errors -----\r\n\"lost@example.jp\r\n",
         "lost@example.jp"},
        {"failed permanently", kHead + "Delivery to the following recipient failed permanently:\r\n\r\n     lost@example.jp\r\n",
         "lost@example.jp"},
        {"error address", kHead + "Your mail could not be delivered.\r\nError Address = \"lost@example.jp\r\n", "lost@example.jp"},
        {"unknown user", kHead + "550 5.1.1 unknown user: <lost@example.jp>\r\n", "lost@example.jp"},
        {"unknown user plain", kHead + "550 5.1.1 unknown user: lost@example.jp\r\n", "lost@example.jp"},
        {"quoted-printable at sign", kHead + "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                             "Failed: lost=40example.jp (mailbox full)\r\n",
         "lost@example.jp"},
        // Quoted-printable as the stored mail's reader decodes it: "=09" is a tab.
        {"quoted-printable tab", kHead + "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                         "Failed:=09lost=40example.jp\r\n",
         "lost@example.jp"},
        {"ISO-2022-JP recipient header",
         std::string("Date: x\r\nFrom: MAILER-DAEMON@mx.example.jp\r\n") + "宛先:"_sj + " =?ISO-2022-JP?B?GyRCMGxATxsoQg==?= <me@example.jp>\r\n\r\n"
                                                                          "Your mail to me@example.jp bounced: lost@example.jp\r\n",
         ""},
        {"only the daemon and our own address", kHead + "From MAILER-DAEMON@mx.example.jp to me@example.jp\r\n"
                                                        "Reported by MAILER-DAEMON@mx.example.jp.\r\nme@example.jp\r\n",
         ""},
        {"a first address elsewhere in the body", kHead + "Reported by MAILER-DAEMON@mx.example.jp.\r\nFailed: lost@example.jp\r\n",
         "lost@example.jp"},
    };
    test::ScratchDir dir;
    for (const BounceCase& c : cases) {
        const std::string path = dir.File("bounce.eml");
        test::WriteFileBytes(path, c.mail);
        const BounceAddress found = ParseBounceMail(path);
        EXPECT_EQ(found.address, c.address) << c.label;
        EXPECT_EQ(found.name, "");
    }
}

TEST(BounceMail, TheAddressStartsAtACharacterInShiftJisAndUtf8)
{
    // "以下のアドレスに送信できませんでした：taro@example.jp": the second byte of the character
    // before the address (： 81 46 is an 'F') is no part of it, in Shift-JIS text and in UTF-8
    // text of the same characters.
    test::ScratchDir dir;
    const std::string path = dir.File("bounce.eml");
    const std::vector<std::string> table = test::SjisCharsWithAsciiTrail();
    ASSERT_GT(table.size(), 3000u);
    for (const std::string& ch : table) {
        const std::string line = "送信できませんでした"_sj + ch + "lost@example.jp\r\n";
        test::WriteFileBytes(path, kHead + line);
        EXPECT_EQ(ParseBounceMail(path).address, "lost@example.jp") << Cp932ToUtf8(ch);
        test::WriteFileBytes(path, kHead + Cp932ToUtf8(line));
        EXPECT_EQ(ParseBounceMail(path).address, "lost@example.jp") << Cp932ToUtf8(ch) << " in UTF-8";
    }

    // A UTF-8 report's marker right after a Japanese character (先 E5 85 88): read by Shift-JIS
    // characters, the 88 takes the marker's 'u' and the report's own address would be taken.
    const struct {
        const char* label;
        std::string body;
    } utf8[] = {
        {"unknown user", "postmaster@mx.example.jp からのお知らせ\r\n送信先unknown user: lost@example.jp\r\n"},
        {"error address", "postmaster@mx.example.jp からのお知らせ\r\n送信先Error Address = lost@example.jp\r\n"},
        // Quoted-printable UTF-8 (送信先).
        {"quoted-printable", "postmaster@mx.example.jp\r\n=E9=80=81=E4=BF=A1=E5=85=88unknown user: lost@example.jp\r\n"},
    };
    for (const auto& c : utf8) {
        const std::string qp = std::string(c.label) == "quoted-printable" ? "Content-Transfer-Encoding: quoted-printable\r\n" : "";
        test::WriteFileBytes(path, kHead.substr(0, kHead.size() - 2) + qp + "\r\n" + c.body);
        EXPECT_EQ(ParseBounceMail(path).address, "lost@example.jp") << c.label;
    }

    // No Shift-JIS: a lead byte that ends a line or the file.
    for (const std::string tail : {"\x81", "\x81\r\n", "lost@example.jp\x95", "\xE5\x85"}) {
        test::WriteFileBytes(path, kHead + "Failed " + tail);
        const std::string found = ParseBounceMail(path).address;
        EXPECT_TRUE(found.empty() || found == "lost@example.jp") << found;
    }
}

TEST(BounceMail, DateLineAndBrokenFiles)
{
    test::ScratchDir dir;
    const std::string path = dir.File("b.eml");
    test::WriteFileBytes(path, kHead + "Delivery to the following recipients failed.\r\nlost@example.jp\r\n");
    const BounceAddress found = ParseBounceMail(path);
    EXPECT_EQ(found.date, "Mon, 1 Jun 2026 10:00:00 +0900");
    EXPECT_EQ(found.dateLine, 0);
    EXPECT_EQ(found.addressLine, 6);

    EXPECT_EQ(ParseBounceMail(dir.File("missing.eml")).address, "");
    EXPECT_EQ(ParseBounceMail("").dateLine, -1);
    // A truncated binary file and one with a 100 KB line give no address and no crash.
    test::WriteFileBytes(path, std::string("\x00\xff\x1b$B\x1b(", 7) + std::string(100000, 'a') + "@x");
    EXPECT_EQ(ParseBounceMail(path).address, "");
    test::WriteFileBytes(path, kHead + std::string(100000, 'x') + "\r\nFailed: lost@example.jp\r\n");
    EXPECT_EQ(ParseBounceMail(path).address, "lost@example.jp");
}

} // namespace
} // namespace brl
