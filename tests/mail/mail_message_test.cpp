// CMailMessage: the header order and modes, the Message-ID, the body ending, values that try
// to add header lines, the recipient table, and a read-back through Python's email package.
#include "mail/mail_message.h"

#include "mail/header_encoders.h"
#include "mail/message_id.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using namespace std::string_literals;

namespace {

// The header with its Date line replaced by "Date: *" and its Message-ID line by
// "Message-ID: *" (after checking their form: the Message-ID is the message's own).
std::string HeaderWithoutDate(const CMailMessage& m)
{
    // The day has no leading zero: "Fri, 5 Jan" matches and "Fri, 05 Jan" does not. The zone must
    // be a sign and four digits. Whether the weekday fits the date is not checked here.
    static const std::regex date(
        "Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\r\n");
    std::smatch match;
    // Works on a copy, so the message keeps its real Date and Message-ID for later checks or a
    // second formatting.
    std::string h = m.HeaderText;
    // A failure comes back as text that starts with "no " followed by the header, so a comparison
    // fails with the whole header in its output, and callers can search for "no ".
    if (!std::regex_search(h, match, date))
        return "no date line in:\n" + h;
    h.replace(match.position(0), match.length(0), "Date: *\r\n");
    const std::string idLine = "Message-ID: " + m.MessageId + "\r\n";
    const std::size_t id = h.find(idLine);
    // The ID is checked before the star goes in, since the star would hide a malformed one.
    // Searching for the full line also catches a header that carries some other ID than the
    // message object does.
    if (!brl::IsValidMessageId(m.MessageId) || id == std::string::npos)
        return "no Message-ID line of the message in:\n" + h;
    return h.replace(id, idLine.size(), "Message-ID: *\r\n");
}

// A message with a distinct value in each address field, so a value that lands on the wrong line
// shows. ToList and ToDisplay differ to tell which one ToMode picks, and BccList is filled so that
// its absence from the header can be checked. The three mode fields are left for the test to set.
CMailMessage Filled()
{
    CMailMessage m;
    m.FromText = "Sender <s@example.jp>";
    m.ToList = "a@example.jp";
    m.ToDisplay = "Members";
    m.ReplyTo = "r@example.jp";
    m.CcList = "c@example.jp";
    m.CcDisplayList = "Display <d@example.jp>";
    m.BccList = "b@example.jp";
    m.Subject = "Hello";
    m.ExtraHeaderLine = "X-Priority: 1";
    // Holds two lines without a final line break; the expected header has the break and the blank
    // line after it, so formatting has to supply both.
    m.PreparedHeader = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"";
    m.BodyText = "abc";
    return m;
}

// Each case starts from a new Filled() message and compares the whole header, so a missing, extra
// or misplaced line fails.
TEST(MailMessage, HeaderOrderInEachMode)
{
    struct Case {
        const char* what;
        int toMode, useMime, prepared;
        // When false, the optional fields, and ToDisplay with them, are emptied before formatting.
        bool optional;
        std::string header;
    };
    const Case cases[] = {
        {"plain mail", 0, 0, 0, true,
         "From: Sender <s@example.jp>\r\nTo: a@example.jp\r\nReply-To: r@example.jp\r\nCc: c@example.jp\r\n"
         "Cc: Display <d@example.jp>\r\nDate: *\r\nMessage-ID: *\r\nSubject: Hello\r\nX-Priority: 1\r\n\r\n"},
        {"compose window", 1, 1, 0, true,
         "From: Sender <s@example.jp>\r\nTo: Members\r\nReply-To: r@example.jp\r\nCc: c@example.jp\r\n"
         "Cc: Display <d@example.jp>\r\nDate: *\r\nMessage-ID: *\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\nX-Priority: 1\r\n\r\n"},
        {"broadcast, prepared block without the extra line", 0, 1, 1, true,
         "From: Sender <s@example.jp>\r\nTo: a@example.jp\r\nReply-To: r@example.jp\r\nCc: c@example.jp\r\n"
         "Cc: Display <d@example.jp>\r\nDate: *\r\nMessage-ID: *\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"},
        {"prepared without MIME has no effect", 0, 0, 1, false,
         "From: Sender <s@example.jp>\r\nTo: a@example.jp\r\nDate: *\r\nMessage-ID: *\r\nSubject: Hello\r\n\r\n"},
        {"empty To display", 1, 0, 0, false, "From: Sender <s@example.jp>\r\nTo: \r\nDate: *\r\nMessage-ID: *\r\nSubject: Hello\r\n\r\n"},
    };
    for (const auto& c : cases) {
        CMailMessage m = Filled();
        m.ToMode = c.toMode;
        m.UseMime = c.useMime;
        m.UsePreparedHeader = c.prepared;
        // An empty optional field gives no line at all. To is the exception: with ToMode 1 and an
        // empty ToDisplay the line "To: " stays.
        if (!c.optional) {
            m.ReplyTo.clear();
            m.CcList.clear();
            m.CcDisplayList.clear();
            m.ExtraHeaderLine.clear();
            m.ToDisplay.clear();
        }
        m.FormatMail();
        EXPECT_EQ(HeaderWithoutDate(m), c.header) << c.what;
        EXPECT_EQ(m.HeaderText.find("b@example.jp"), std::string::npos) << "Bcc never in the header";
    }
}

// Every formatted mail has a Message-ID of its own, right of the '@' the sender's domain where
// it is an ASCII name with a dot (a final dot dropped), else one neutral domain that has a dot
// and never the machine's name. One given by the caller (a mail sent again) is kept, and so
// is one made by an earlier formatting.
TEST(MailMessage, EachMailHasAMessageIdOfItsOwn)
{
    // "invalid" is a reserved top-level name, so this domain can't belong to anyone.
    const std::string neutral = "mail.invalid";
    const std::pair<std::string, std::string> cases[] = {
        {"s@Example.JP", "example.jp"},
        {"s@mail.example.co.jp", "mail.example.co.jp"},
        {"Name <s@Example.JP.>", "example.jp"},
        {"s@example.jp.", "example.jp"},
        {"s@[192.0.2.1]", neutral},
        {"", neutral},
        {"no-at-sign", neutral},
        {"s@localhost", neutral},
        {"s@exa mple.jp", neutral},
        {"s@example..jp", neutral},
        {"s@example.jp..", neutral},
        {"s@.", neutral},
        {"s@\x89\xEF\x8E\xD0.jp", neutral},  // 会社.jp
        {"s@\x97\xe1.jp", neutral},
        {"s@\x83\x40mail.example.jp", neutral},   // ァ (83 40): its second byte is no at sign
    };
    // Shared by both loops below, so an ID must differ from those of the other loop too.
    std::set<std::string> ids;
    for (const auto& [from, domain] : cases) {
        SCOPED_TRACE(from);
        CMailMessage m = Filled();
        m.EnvelopeFrom = from;
        m.FormatMail();
        EXPECT_EQ(HeaderWithoutDate(m).find("no "), std::string::npos) << HeaderWithoutDate(m);
        // The rest after '@' is compared with its closing bracket. Without an '@', npos + 1 wraps
        // to 0 and the whole ID is compared, which fails as it should.
        EXPECT_EQ(m.MessageId.substr(m.MessageId.find('@') + 1), domain + ">");
        EXPECT_TRUE(ids.insert(m.MessageId).second);
    }
    EXPECT_TRUE(brl::IsValidMessageId("<x@" + neutral + ">"));
    // Mails made this quickly for one sender share the same second many times over, so an ID built
    // from time and sender alone would repeat. ASSERT stops at the first duplicate instead of
    // reporting thousands.
    for (int i = 0; i < 5000; ++i) {
        CMailMessage m;
        m.EnvelopeFrom = "s@example.jp";
        m.FormatMail();
        ASSERT_TRUE(ids.insert(m.MessageId).second) << m.MessageId;
    }
    CMailMessage again = Filled();
    again.MessageId = "<kept.1@example.jp>";
    again.FormatMail();
    again.FormatMail();
    // The leading break and the trailing "Subject: " pin the kept ID to a line of its own in its
    // usual place.
    EXPECT_NE(again.HeaderText.find("\r\nMessage-ID: <kept.1@example.jp>\r\nSubject: "), std::string::npos);
}

// Only CR LF counts as an ending: "abc\n" still gets one and becomes "abc\n\r\n", and an empty
// body becomes a single break. FormatMail rewrites BodyText in place, so its second call works on
// its own result.
TEST(MailMessage, BodyEndsWithOneLineBreak)
{
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc\r\n"}, {"abc\r\n", "abc\r\n"}, {"", "\r\n"}, {"abc\n", "abc\n\r\n"}};
    for (const auto& [in, out] : cases) {
        CMailMessage m;
        m.BodyText = in;
        m.FormatMail();
        m.FormatMail();  // formatting again changes nothing
        EXPECT_EQ(m.BodyText, out);
    }
}

// CR, LF and NUL are dropped from the values, which joins the would-be extra line to the value
// before it. A break followed by a space inside Subject is folding and stays; the one at the start
// of ReplyTo goes, and its space remains, hence the two spaces after "Reply-To:".
TEST(MailMessage, ValuesCannotAddHeaderLines)
{
    CMailMessage m;
    m.FromText = "x@example.jp\r\nBcc: evil@example.jp";
    m.ToList = "a@example.jp\nX-Evil: 1";
    // The s suffix keeps the NUL in the string; a plain literal would end there. The "z" shows
    // that text behind the NUL survives.
    m.Subject = "=?ISO-2022-JP?B?YQ==?=\r\n =?ISO-2022-JP?B?Yg==?=\rSneaky: 1\0"s + "z";
    m.ReplyTo = "\r\n r@example.jp";
    m.FormatMail();
    EXPECT_EQ(HeaderWithoutDate(m),
              "From: x@example.jpBcc: evil@example.jp\r\nTo: a@example.jpX-Evil: 1\r\nReply-To:  r@example.jp\r\n"
              "Date: *\r\nMessage-ID: *\r\nSubject: =?ISO-2022-JP?B?YQ==?=\r\n =?ISO-2022-JP?B?Yg==?=Sneaky: 1z\r\n\r\n");
}

// Indexes start at 0, and an index past the end returns false. The name keeps the blank before
// '<', so it is "Taro " and not "Taro".
TEST(MailMessage, RecipientTable)
{
    CMailMessage m;
    EXPECT_TRUE(m.ParseRecipients("a@example.jp;Taro <t@example.jp>"));
    std::string address, name;
    ASSERT_TRUE(m.GetRecipient(1, address, name));
    EXPECT_EQ(address, "t@example.jp");
    EXPECT_EQ(name, "Taro ");
    EXPECT_FALSE(m.GetRecipient(2, address, name));
    EXPECT_FALSE(m.ParseRecipients("b@example.jp;bad> <x"));
    EXPECT_EQ(m.Recipients.size(), 3u);  // the entry before the bad one stays
    // Cuts the table to its first entry, which must keep its address.
    m.SetRecipientCount(1);
    EXPECT_TRUE(m.GetRecipient(0, address, name));
    EXPECT_EQ(address, "a@example.jp");
}

TEST(MailMessage, PythonReadsTheBuiltMail)
{
    CMailMessage m;
    m.FromText = EncodeAddressListHeader("送信者 <s@example.jp>"_sj);
    // Raw Shift_JIS is fine here because ToMode 1 writes the encoded ToDisplay into the header
    // instead.
    m.ToList = "山田 太郎 <taro@example.jp>"_sj;
    m.ToDisplay = EncodeAddressListHeader(m.ToList);
    m.ToMode = 1;
    m.Subject = EncodeSubjectHeader("長い件名のテストです。折り返しても正しく読めること"_sj, 0);
    m.UseMime = 1;
    m.BodyText = "body";
    m.FormatMail();
    // The default policy decodes encoded words and unfolds long lines, so the printed values are
    // what a reader of the mail would see. The last line is True only if the Message-ID has no
    // outer blanks and no parse defects.
    const char* script =
        "import sys, email, email.policy\n"
        "m = email.message_from_bytes(sys.argv[1].encode(), policy=email.policy.default)\n"
        "print(m['From']); print(m['To']); print(m['Subject']); print(m.get_content_charset())\n"
        "print(m['Message-ID'] == m['Message-ID'].strip() and not m['Message-ID'].defects)\n";
    EXPECT_EQ(brl::test::CaptureProgram({brl::test::kSystemPython, "-c", script, m.HeaderText + m.BodyText}),
              "送信者 <s@example.jp>\n山田 太郎 <taro@example.jp>\n"
              "長い件名のテストです。折り返しても正しく読めること\niso-2022-jp\nTrue\n");
}

} // namespace
