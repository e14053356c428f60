// The failed address of returned mails: the report phrases of common servers, the address
// markers, a quoted-printable body, ISO-2022-JP headers, and bounces that name no address.
#include "compose/bounce_mail.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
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
