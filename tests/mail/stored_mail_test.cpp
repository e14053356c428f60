// The stored-mail parser: top header, parts and attachments, the line loop's rules, the
// entry's bits, and scrambled files.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "mail/display_pages.h"
#include "mail/header_decode.h"
#include "mail/smime_crypt.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/scan_work.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

namespace {

using brl::test::ReadFileBytes;
using brl::test::TempHome;
using brl::test::WriteFileBytes;

std::string Crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class StoredMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_attf = m_home.Root() + "/Attf";
        std::filesystem::create_directories(m_attf);
    }

    std::string Write(const std::string& mail, const std::string& name = "mail.eml")
    {
        const std::string path = m_home.Root() + "/" + name;
        WriteFileBytes(path, mail);
        return path;
    }

    // The text pass (0x20) of a mail; the entry is kept in m_entry.
    std::string Text(const std::string& mail, int flags = kParseRawText)
    {
        m_entry = CMailEntry();
        brl::StoredMailRequest request;
        request.flags = flags;
        request.mailPath = Write(mail);
        request.attachmentFolder = m_attf;
        std::string out;
        EXPECT_TRUE(brl::ParseStoredMail(request, m_entry, out));
        return out;
    }

    std::vector<std::string> AttfNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_attf))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempHome m_home;
    std::string m_attf;
    CMailEntry m_entry;
};

TEST_F(StoredMail, TopHeaderFillsTheEntry)
{
    const std::string mail = Crlf(
        "Received: from a by b; Tue, 2 Jan 2024 10:00:00 +0900\n"
        "From: =?iso-2022-jp?B?GyRCJCIbKEI=?= <taro@example.jp>\n"
        "To: a@example.jp,\n"
        "  b@example.jp\n"
        "Cc: c@example.jp\n"
        "subject: =?iso-2022-jp?B?GyRCJCIbKEI=?=\n"
        " =?iso-2022-jp?B?GyRCJCQbKEI=?=\n"
        "Subject: second\n"
        "Reply-To: r@example.jp\n"
        "X-Priority: 1 (Highest)\n"
        "MIME-Version: 1.0\n"
        "Received: from late\n"
        " by later\n"
        "Disposition-Notification-To: taro@example.jp\n"
        "Content-Type: text/plain; charset=\"ISO-2022-JP\"\n"
        "\n"
        "body\n");
    Text(mail);
    EXPECT_EQ(m_entry.m_fromAddress, "taro@example.jp");
    EXPECT_EQ(m_entry.m_fromName, "あ"_sj);
    EXPECT_EQ(m_entry.m_toLine, "To: a@example.jp, b@example.jp");
    EXPECT_EQ(m_entry.m_ccLine, "Cc: c@example.jp");
    EXPECT_EQ(m_entry.m_subject, "あい"_sj);
    EXPECT_EQ(m_entry.m_received, "Received: from a by b; Tue, 2 Jan 2024 10:00:00 +0900");
    EXPECT_EQ(m_entry.m_receivedDate, "10:00 01/02/2024");
    EXPECT_EQ(m_entry.m_otherHeaders.find("late"), std::string::npos);
    EXPECT_NE(m_entry.m_otherHeaders.find("X-Priority: 1 (Highest)\r\nMIME-Version: 1.0"), std::string::npos);
    EXPECT_EQ(m_entry.m_flags & (kMailHighPriority | kMailLowPriority | kMailReceiptRequested | kMailHasReplyTo),
              kMailHighPriority | kMailReceiptRequested | kMailHasReplyTo);
}

// The received date is the date the first Received field ends with, after its ';', in Japan
// time, also when the field is folded or names hosts with commas.
TEST_F(StoredMail, TheReceivedDateIsTheDateOfTheFirstReceivedField)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Received: from a (b, c) by d; Tue, 06 Feb 2001 14:41:27 GMT\n", "23:41 02/06/2001"},
        {"Received: from mx.example.jp (mx [10.0.0.1])\n\tby mail.example.jp with ESMTP id 1;\n"
         "\tTue, 06 Feb 2001 09:41:27 -0500 (EST)\n",
         "23:41 02/06/2001"},
        {"Received: by mail.example.jp; Wednesday, 2002/04/03 5:56\n", "Wednesday, 2002/04/03 5:56"},
    };
    for (const auto& [received, display] : cases) {
        m_entry = CMailEntry();
        Text(Crlf(std::string(received) + "Received: from x by y; Mon, 05 Feb 2001 00:00:00 +0000\n"
                                          "Subject: s\n\nbody\n"));
        EXPECT_EQ(m_entry.m_receivedDate, display) << received;
    }
}

TEST_F(StoredMail, SubjectNeedsItsBlankAndPriorityMapsToHighOrLow)
{
    Text(Crlf("Subject:x\nX-Priority: 5\n\nb\n"));
    EXPECT_EQ(m_entry.m_subject, "");
    EXPECT_NE(m_entry.m_otherHeaders.find("Subject:x"), std::string::npos);
    EXPECT_TRUE(m_entry.m_flags & kMailLowPriority);
    Text(Crlf("X-Priority: 3\n\nb\n"));
    EXPECT_FALSE(m_entry.m_flags & (kMailHighPriority | kMailLowPriority));
}

// A field that RFC 5322 allows once is read from its first occurrence, as Python's email and
// the common mail programs read it: a forged second From never shows. A blank before the colon
// (RFC 5322's obsolete syntax) makes no other field of it. The list's pass and the pane's alike.
TEST_F(StoredMail, AFieldGivenTwiceIsReadFromItsFirstAndMayHaveBlanksBeforeItsColon)
{
    const std::string za = "\xD0\xB7\xD0\xB0";   // за, or ﾐｷﾐｰ: waits for the rest of the mail
    using Field = std::string CMailEntry::*;
    struct Case {
        const char* what;
        std::string header;
        Field field;
        std::string value;
    } cases[] = {
        {"two From fields", "From: any@attack.example\nFrom: admin@legitimate.example\n", &CMailEntry::m_fromAddress,
         "any@attack.example"},
        {"the first From waits, being doubtful", "From: \xD5\xB7 <yuki@example.jp>\nFrom: admin@legitimate.example\n",
         &CMailEntry::m_fromAddress, "yuki@example.jp"},
        {"a blank before the From's colon, the mail's first line", "From : Taro <taro@example.jp>\nSubject: s\n",
         &CMailEntry::m_fromName, "Taro"},
        {"its address", "From : Taro <taro@example.jp>\n", &CMailEntry::m_fromAddress, "taro@example.jp"},
        {"a tab before the colon", "Subject\t: hello\n", &CMailEntry::m_subject, "hello"},
        {"Subject with a blank before the colon", "From: a@example.jp\nsubject : hello\nSubject: later\n",
         &CMailEntry::m_subject, "hello"},
        {"two Date fields", "Date: Tue, 2 Jan 2024 10:00:00 +0900\nDate: Wed, 3 Jan 2024 11:00:00 +0900\n",
         &CMailEntry::m_date, "10:00 01/02/2024"},
        {"Date with a blank before the colon", "Date : Tue, 2 Jan 2024 10:00:00 +0900\n", &CMailEntry::m_date,
         "10:00 01/02/2024"},
        {"To with a blank before the colon", "To : a@example.jp\nTo: b@example.jp\n", &CMailEntry::m_toLine,
         "To: a@example.jp, b@example.jp"},
        {"two Reply-To fields", "Reply-To: r@example.jp\nReply-To: forged@example.jp\n", &CMailEntry::m_replyTo,
         "r@example.jp"},
        {"two Message-ID fields", "Message-ID: <1@example.jp>\nMessage-ID : <2@example.jp>\n",
         &CMailEntry::m_messageId, "<1@example.jp>"},
        {"two References fields", "References: <1@example.jp>\nReferences: <2@example.jp>\n",
         &CMailEntry::m_references, "<1@example.jp>"},
        {"two X-Mailer fields", "X-Mailer: First\nUser-Agent: Second\n", &CMailEntry::m_mailer, "First"},
        // The Content fields name the text's character set, which settles a doubtful value.
        {"Content-Type with a blank before the colon", "Subject: " + za + "\nContent-Type : text/plain; charset=utf-8\n",
         &CMailEntry::m_subject, "за"_sj},
        {"two Content-Type fields", "Subject: " + za + "\nContent-Type: text/plain; charset=utf-8\n"
                                    "Content-Type: text/plain; charset=iso-2022-jp\n",
         &CMailEntry::m_subject, "за"_sj},
    };
    for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
        for (const Case& c : cases) {
            Text(Crlf(c.header + "\nbody\n"), flags);
            EXPECT_EQ(m_entry.*c.field, c.value) << c.what << " flags " << flags;
        }
    }
    // A line of words before a colon is no field: the header ends there, and the line is text.
    EXPECT_EQ(Text(Crlf("Subject: s\nDear all : hello\n\nbody\n")), Crlf("Dear all : hello\n\nbody\n"));
    EXPECT_EQ(m_entry.m_subject, "s");
}

TEST_F(StoredMail, ContentHeadersOfTheTopHeader)
{
    CMailParseState state;
    CMailEntry entry;
    state.Entry = &entry;
    ParseTopHeaderLine(state, 0);
    for (const char* line : {"Content-Type: multipart/mixed;", " boundary=\"--==_b1\"", "Content-Transfer-Encoding: 7bit"}) {
        state.CurrentLine = line;
        ParseTopHeaderLine(state, 1);
    }
    state.CurrentLine.clear();
    ParseTopHeaderLine(state, 2);
    EXPECT_TRUE(state.IsMultipart);
    EXPECT_EQ(state.TopHeader().Boundary, "--==_b1");
    EXPECT_EQ(state.TopHeader().Encoding, kEncoding7bit);

    EXPECT_EQ(ParseCharsetParameter("\"ISO-2022-JP\"", 0), kCharsetJis);
    EXPECT_EQ(ParseCharsetParameter("EUC-JP", 0), 0);
    EXPECT_EQ(ParseCharsetParameter(" utf-8;", 0), kCharsetUtf8);
    // A boundary is taken as it stands: its dashes, case and blanks inside quotes kept, 300
    // characters whole.
    for (const std::string& boundary : {std::string("----abc def"), std::string("Ab-c"), std::string(300, 'b')}) {
        CMailParseState other;
        other.Entry = &entry;
        ParseTopHeaderLine(other, 0);
        other.CurrentLine = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"; charset=x";
        ParseTopHeaderLine(other, 1);
        other.CurrentLine.clear();
        ParseTopHeaderLine(other, 2);
        EXPECT_EQ(other.TopHeader().Boundary, boundary);
    }
}

// An HTML body of many '&' that start no reference, or of many "cid:" that name no picture,
// and a mail of many short lines, whatever ends them, read in work in step with their size.
TEST_F(StoredMail, HtmlOfManyReferencesAndManyLinesReadInWorkInStepWithThem)
{
    auto repeat = [](std::string head, std::string piece, std::string tail) {
        return [=](int n) {
            std::string text = head;
            for (int i = 0; i < n; ++i)
                text += piece;
            return text + tail;
        };
    };
    const std::string html = "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>";
    const std::string related = "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n" + html;
    const std::string picture = "</p>\r\n--b\r\nContent-Type: image/png\r\nContent-ID: <pic>\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--b--\r\n";
    const brl::test::ReaderWork cases[] = {
        {"'&' without ';'", repeat(html, "a&b ", "</p>\r\n"), {}},
        {"'&' and one ';' at the end", repeat(html, "a&b ", ";</p>\r\n"), {}},
        {"\"cid:\" in one long word", repeat(related, "cid:", picture), {}},
        // The line reader: lines that end in a lone CR, in LF alone, or in CR LF.
        {"lone CR lines", repeat("Content-Type: text/plain\r\n\r\n", "line\r", ""), {}},
        {"LF lines", repeat("Content-Type: text/plain\n\n", "line\n", ""), {}},
        {"CR LF lines", repeat("Content-Type: text/plain\r\n\r\n", "line\r\n", ""), {}},
    };
    for (brl::test::ReaderWork c : cases) {
        c.read = [&](const std::string& mail) { Text(mail); };
        brl::test::ExpectLinearWork(c);
    }
    EXPECT_EQ(Text(repeat(html, "a&b &amp;", "</p>\r\n")(2)), "\r\na&b &a&b &\r\n\r\n");
}

TEST_F(StoredMail, JisTextBodyAndTextPlainThatIsHtml)
{
    const std::string jis = "\x1B$B$\"$$\x1B(B";
    EXPECT_EQ(Text(Crlf("Content-Type: text/plain; charset=iso-2022-jp\n\n" + jis + "\n<MAIL>\n")),
              "あい\r\n<MAIL>\r\n"_sj);
    EXPECT_FALSE(m_entry.m_flags & kMailHasHtml);

    Text(Crlf("Content-Type: text/plain\n\n<html><body>x</body></html>\n"));
    EXPECT_TRUE(m_entry.m_flags & kMailHasHtml);
}

TEST_F(StoredMail, QuotedPrintableAndBase64TextParts)
{
    EXPECT_EQ(Text(Crlf("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                        "=E3=81=82=\n=E3=81=84\n")),
              "あい\r\n"_sj);
    EXPECT_EQ(Text(Crlf("Content-Type: text/plain; charset=shift_jis\nContent-Transfer-Encoding: base64\n\n"
                        "gqCCog0K\n")),
              "あい\r\n"_sj);
    // Lone ".." lines come back as "."; a flowed text loses its soft breaks, not their blanks.
    EXPECT_EQ(Text(Crlf("Content-Type: text/plain; format=flowed\n\na \nb\n..\nc\n")), "a b\r\n.\r\nc\r\n");
}

TEST_F(StoredMail, AttachmentNamesTakeTheirPrecedenceAndAreMadeSafe)
{
    const std::string mail = Crlf(
        "Content-Type: multipart/mixed; boundary=\"BB\"\n"
        "\n"
        "--BB\n"
        "Content-Type: text/plain\n"
        "\n"
        "hello\n"
        "--BB\n"
        "Content-Type: application/octet-stream; name=\"byname.bin\"\n"
        "Content-Disposition: attachment; filename=\"a/b:c\xB1.bin\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "AAEC\n"
        "--BB\n"
        "Content-Type: application/octet-stream\n"
        "Content-Disposition: attachment;\n"
        " filename*0*=ISO-2022-JP''%1B%24B%24%22;\n"
        " filename*1*=%24%24%1B%28B.txt\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "YQ==\n"
        "--BB\n"
        "Content-Type: application/pdf\n"
        "Content-Disposition: attachment\n"
        "\n"
        "no encoding header\n"
        "--BB\n"
        "Content-Type: application/pdf; name=\"../../x\"\n"
        "Content-Disposition: attachment; filename=\"..\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "YQ==\n"
        "--BB\n"
        "Content-Type: application/pdf\n"
        "Content-Disposition: attachment; filename=\"same.pdf\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "MQ==\n"
        "--BB\n"
        "Content-Type: application/pdf\n"
        "Content-Disposition: attachment; filename=\"same.pdf\"\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "Mg==\n"
        "--BB\n"
        "Content-Type: image/gif; name=\"p.gif\"\n"
        "Content-ID: <img1@x>\n"
        "Content-Transfer-Encoding: base64\n"
        "\n"
        "R0lG\n"
        "--BB--\n");
    EXPECT_EQ(Text(mail), "hello\r\n");
    const std::string kana = brl::ToSystemPath("\xB1");
    const std::string jisName = brl::ToSystemPath("あい.txt"_sj);
    EXPECT_EQ(ReadFileBytes(m_attf + "/aFbGc" + kana + ".bin"), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(ReadFileBytes(m_attf + "/" + jisName), "a");
    EXPECT_EQ(ReadFileBytes(m_attf + "/Temp4.pdf"), "no encoding header");   // its type's extension
    EXPECT_EQ(ReadFileBytes(m_attf + "/Temp5.txt"), "a");
    EXPECT_EQ(ReadFileBytes(m_attf + "/same.pdf"), "1");
    EXPECT_EQ(ReadFileBytes(m_attf + "/same (2).pdf"), "2");
    EXPECT_EQ(ReadFileBytes(m_attf + "/p.gif"), "GIF");
    EXPECT_EQ(AttfNames().size(), 7u);
    EXPECT_TRUE(m_entry.m_flags & kMailHasAttachment);
    // The picture no HTML shows is listed with the six files.
    EXPECT_EQ(std::count(m_entry.m_attachments.begin(), m_entry.m_attachments.end(), '|'), 6);
    EXPECT_EQ(m_entry.m_attachments.find(m_attf + "/aFbGc"), 0u);
}

TEST_F(StoredMail, LongAndHostileNamesStayInsideTheFolder)
{
    std::string mail = "Content-Type: multipart/mixed; boundary=B\n\n";
    // Blanks and dots that end a name would hide its extension from the checks before opening.
    for (const std::string& name : {std::string("/etc/passwd"), std::string("."), std::string(2000, 'n') + ".pdf",
                                    std::string("run.desktop "), std::string("x.exe. ."), std::string("...")})
        mail += "--B\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"" + name +
                "\"\nContent-Transfer-Encoding: base64\n\nYQ==\n";
    mail += "--B\nContent-Type: image/png\nContent-ID: <../../x>\nContent-Transfer-Encoding: base64\n\nYQ==\n--B--\n";
    Text(Crlf(mail));
    const auto names = AttfNames();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "FetcFpasswd");
    EXPECT_EQ(names[1], "Temp2.txt");
    EXPECT_EQ(names[2], "Temp6.txt");
    EXPECT_EQ(names[3], "Temp7.png");   // a picture no HTML shows, under a made name
    EXPECT_EQ(names[4], std::string(251, 'n') + ".pdf");   // cut to 255 bytes before its extension
    EXPECT_EQ(names[5], "run.desktop");
    EXPECT_EQ(names[6], "x.exe");
    EXPECT_FALSE(std::filesystem::exists(m_home.Root() + "/x"));
}

TEST_F(StoredMail, ABoundaryIsOnlyItsOwnLine)
{
    // Base64 text and body lines that merely begin with the boundary word, in any case.
    std::string payload;
    for (int i = 0; i < 3000; ++i)
        payload += static_cast<char>(1 + (i * 7 + i / 256) % 255);
    std::string b64 = EncodeBase64(payload);
    std::string lines;
    for (std::size_t i = 0; i < b64.size(); i += 76)
        lines += b64.substr(i, 76) + "\n";
    lines += "bB7bbAAA\n";
    payload += std::string("\x6C\x1E\xDB\x6C\x00\x00", 6);
    const std::string mail = Crlf(
        "Content-Type: multipart/mixed; boundary=BB\n\n"
        "--BB\nContent-Type: text/plain; charset=shift_jis\n\n" + std::string("売上の報告\nBB is not a boundary\n--BBX\n--bb\n"_sj) +
        "--BB\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=a.bin\n"
        "Content-Transfer-Encoding: base64\n\n" + lines + "--BB--  \n");
    EXPECT_EQ(Text(mail), "売上の報告\r\nBB is not a boundary\r\n--BBX\r\n--bb\r\n"_sj);
    EXPECT_TRUE(ReadFileBytes(m_attf + "/a.bin") == payload);

    // "boundary=part" and a line "Part 1: ..." of the text; a boundary of 100 characters with
    // dashes of its own; a last part without its closing boundary keeps all its bytes.
    const std::string longBoundary = "----=_" + std::string(94, 'L');
    EXPECT_EQ(Text(Crlf("Content-Type: multipart/mixed; boundary=part\n\n--part\nContent-Type: text/plain\n\n"
                        "Part 1: sales\npart 2\n--part\n")),
              "Part 1: sales\r\npart 2\r\n");
    Text(Crlf("Content-Type: multipart/mixed;\n boundary=\"" + longBoundary + "\"\n\n--" + longBoundary +
              "\nContent-Type: text/plain\n\nshown\n--" + longBoundary.substr(2) + "\n--" + longBoundary +
              "\nContent-Type: text/plain\nContent-Disposition: attachment; filename=cut.txt\n\nline 1\n--" +
              longBoundary.substr(0, 50) + "\nlast line\n"));
    EXPECT_EQ(ReadFileBytes(m_attf + "/cut.txt"), "line 1\r\n--" + longBoundary.substr(0, 50) + "\r\nlast line\r\n");
}

TEST_F(StoredMail, TheLineBreakBeforeABoundaryBelongsToTheBoundary)
{
    // A 71-byte text attachment and an attached mail are saved with their own bytes exactly.
    const std::string text = "first line of the attachment\r\nsecond line\r\n\r\nthe last one, no break!!!!";
    ASSERT_EQ(text.size(), 71u);
    const std::string attached = "From: a@example.jp\r\nSubject: inner\r\n\r\ninner body\r\n";
    const std::string mail =
        "Content-Type: multipart/mixed; boundary=\"=_m\"\r\n\r\n--=_m\r\nContent-Type: text/plain\r\n\r\nouter\r\n"
        "--=_m\r\nContent-Type: text/plain; name=t.txt\r\nContent-Disposition: attachment; filename=t.txt\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\n" + text + "\r\n"
        "--=_m\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=q.bin\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\nend=3D\r\n"
        "--=_m\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=m.eml\r\n\r\n" +
        attached + "\r\n--=_m--\r\n";
    EXPECT_EQ(Text(mail), "outer\r\n");
    EXPECT_EQ(ReadFileBytes(m_attf + "/t.txt"), text);
    EXPECT_EQ(ReadFileBytes(m_attf + "/q.bin"), "end=");
    EXPECT_EQ(ReadFileBytes(m_attf + "/m.eml"), attached);
}

TEST_F(StoredMail, Rfc2231NamesAreJoinedThenDecodedAndLongNamesKeepTheirExtension)
{
    std::string longPieces;
    for (int k = 0; k < 15; ++k) {
        longPieces += ";\n filename*" + std::to_string(k) + "*=" + (k == 0 ? "UTF-8''" : "");
        for (int i = 0; i < 7 && k * 7 + i < 100; ++i)
            longPieces += "%E9%95%B7";
    }
    longPieces += ";\n filename*15*=.txt";
    struct Case {
        const char* what;
        std::string disposition;
        std::string name;   // CP932
    };
    const std::vector<Case> cases = {
        {"UTF-8 split inside a character", "attachment;\n filename*0*=UTF-8''%E5%B9%B4%E5%BA;\n filename*1*=%A6%E8%A8%88%E7%94%BB.xlsx",
         "年度計画.xlsx"_sj},
        {"ISO-2022-JP split inside a pair", "attachment;\n filename*0*=ISO-2022-JP'ja'%1B%24B%47%2F%45;\n filename*1*=%59%1B%28B.pdf",
         "年度.pdf"_sj},
        {"pieces out of order", "attachment; filename*1=b.txt; filename*0=a", "ab.txt"},
        {"a piece missing", "attachment; filename*0=a; filename*2=.txt", "a.txt"},
        // All 16 pieces are read; the file system takes 255 UTF-8 bytes of it, extension kept.
        {"100 characters in 16 pieces", "attachment" + longPieces, [] {
             std::string n;
             for (int i = 0; i < 83; ++i)
                 n += "長"_sj;
             return n + ".txt";
         }()},
        {"a long plain name", "attachment; filename=\"" + std::string(300, 'a') + ".txt\"", std::string(251, 'a') + ".txt"},
        {"a long encoded name", "attachment; filename=\"=?UTF-8?B?" + EncodeBase64(std::string(290, 'e') + ".csv") + "?=\"",
         std::string(251, 'e') + ".csv"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        Text(Crlf("Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: application/octet-stream\n"
                  "Content-Disposition: " + c.disposition + "\nContent-Transfer-Encoding: base64\n\nYQ==\n--B--\n"));
        ASSERT_EQ(AttfNames().size(), 1u) << c.what;
        EXPECT_EQ(AttfNames()[0], brl::ToSystemPath(c.name)) << c.what;
    }
}

TEST_F(StoredMail, TextPartsOfEveryCharsetBecomeShiftJis)
{
    struct Case {
        const char* charset;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"EUC-JP", "\xC6\xFC\xCB\xDC\x8E\xB1", "日本"_sj + std::string("\xB1")},
        {"\"windows-1252\"", "\x80 caf\xE9", "? caf?"},
        {"GB2312", "\xD6\xD0\xCE\xC4", "中文"_sj},
        // Text that names no set, or only us-ascii, is Shift-JIS unless it is plainly UTF-8.
        {"", "\xE6\x97\xA5\xE6\x9C\xAC", "日本"_sj},
        {"us-ascii", "\xE2\x98\x86 star", "☆ star"_sj},
        {"", "日本"_sj, "日本"_sj},
        // The usual aliases of a set (Python's) read as that set.
        {"latin-1", "10\xB0""C \xB1 2 \xD7", "10°C ± 2 ×"_sj},
        {"latin_1", "\xA7 \xB6", "§ ¶"_sj},
        {"ISO_8859_1", "\xF7", "÷"_sj},
        {"windows_1252", "\x93q\x94", "“q”"_sj},
        {"koi8_r", "\xE9\xD7\xC1\xCE", "Иван"_sj},
        {"u8", "\xE6\x97\xA5\xE6\x9C\xAC", "日本"_sj},
        {"s_jis", "日本"_sj, "日本"_sj},
        {"x-unknown", "\xC6\xFC", "\xC6\xFC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text("Content-Type: text/plain" + (*c.charset ? "; charset=" + std::string(c.charset) : "") +
                       "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + c.bytes + "\r\n"),
                  c.text + "\r\n") << c.charset;
    EXPECT_EQ(m_entry.m_readNotice, "文字コード「x-unknown」は読めないため、本文をそのまま表示しています"_sj);
    // ISO-2022-JP with half-width katakana shifted out.
    EXPECT_EQ(Text("Content-Type: text/plain; charset=iso-2022-jp\r\n\r\n\x1B$B$\"\x1B(B \x0E\x31\x32\x0F!\r\n"),
              "あ"_sj + std::string(" \xB1\xB2!\r\n"));
}

TEST_F(StoredMail, WhatCannotBeReadAsItStandsIsNamed)
{
    Text(Crlf("Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n"
              "Content-Transfer-Encoding: base64\n\nYWJj\n--B\nContent-Type: application/pdf\n"
              "Content-Disposition: attachment; filename=a.pdf\nContent-Transfer-Encoding: base64\n\nYW#Jj\n"
              "--B\nContent-Type: text/plain; charset=x-unknown\nContent-Transfer-Encoding: base64\n\nYW?Jj\n--B--\n"));
    EXPECT_EQ(m_entry.m_readNotice, "「a.pdf」のBase64に読めない文字があります。正しく読み込めていない可能性があります\r\n"
                                    "「本文」のBase64に読めない文字があります。正しく読み込めていない可能性があります\r\n"
                                    "文字コード「x-unknown」は読めないため、本文をそのまま表示しています"_sj);
    Text(Crlf("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\nYWJj\n YWJj\n"));
    EXPECT_EQ(m_entry.m_readNotice, "");
}

TEST_F(StoredMail, PreambleAndEpilogueAreNotShown)
{
    const std::string mail = Crlf(
        "Content-Type: multipart/mixed; boundary=\"X\"\n\n"
        "This is a multi-part message in MIME format.\n\nA preamble of any kind\n"
        "--X\nContent-Type: multipart/alternative; boundary=Y\n\ninner preamble\n"
        "--Y\nContent-Type: text/plain\n\none\n--Y--\ninner epilogue\n\nmore of it\n"
        "--X\nContent-Type: text/plain\n\ntwo\n"
        "--X--\ntrailer\n\nepilogue\n");
    EXPECT_EQ(Text(mail), "one\r\ntwo\r\n");
}

// What a notice says is shown is shown: a multipart that cannot be divided shows all its text
// (the sentence mailers put before the first boundary included), a header without its empty
// line keeps the body that follows it.
TEST_F(StoredMail, ANoticeSaysWhatIsShownAndItIsShown)
{
    struct Case {
        const char* what;
        std::string mail;
        std::string text;
        std::string notice;   // CP932, part of the notice line
    };
    const std::string sentence = "This is a multi-part message in MIME format.\n";
    const Case cases[] = {
        {"no boundary named", "Content-Type: multipart/mixed\n\n" + sentence + "\nHello\n",
         Crlf(sentence + "\nHello\n"), "指定されていない"_sj},
        {"the boundary never met", "Content-Type: multipart/mixed; boundary=Q\n\n" + sentence + "only text\n--R\n",
         Crlf(sentence + "only text\n--R\n"), "見つからない"_sj},
        {"an inner boundary never met",
         "Content-Type: multipart/mixed; boundary=X\n\n--X\nContent-Type: multipart/alternative; boundary=Y\n\n"
         "inner text\n--X\nContent-Type: text/plain\n\ntwo\n--X--\n",
         "inner text\r\ntwo\r\n", "見つからない"_sj},
        // "--B--" is the outer part's boundary line: it ends no part of boundary "B".
        {"an inner boundary whose closing line is the outer boundary",
         "Content-Type: multipart/mixed; boundary=\"B--\"\n\n--B--\nContent-Type: multipart/alternative; boundary=B\n\n"
         "inner text\n--B--\nContent-Type: text/plain\n\ntwo\n--B----\n",
         "inner text\r\ntwo\r\n", "見つからない"_sj},
        {"a header without its empty line", "Subject: s\nContent-Type: text/plain\nfirst body line\nsecond: line\n",
         "first body line\r\nsecond: line\r\n", "空行がない"_sj},
        {"a part header without its empty line",
         "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\npart text\n--B--\n",
         "part text\r\n", "空行がない"_sj},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Crlf(c.mail)), c.text) << c.what;
        EXPECT_NE(m_entry.m_readNotice.find(c.notice), std::string::npos) << c.what << ": " << m_entry.m_readNotice;
    }
}

// A digest's part without a type is a mail, also after a part of the digest whose own boundary
// never came and whose text is shown in its stead.
TEST_F(StoredMail, ADigestPartIsAMailAfterAnUndividedPart)
{
    const std::string inner = "From: b@example.jp\nSubject: second\n\nsecond text\n";
    const std::string mail = Crlf(
        "Content-Type: multipart/digest; boundary=\"outer-boundary-of-some-length\"\n\n"
        "--outer-boundary-of-some-length\n"
        "Content-Type: multipart/alternative; boundary=\"inner-boundary-never-met\"\n\n"
        "the inner text, whose boundary never comes\n"
        "--outer-boundary-of-some-length\n\n" + inner +
        "--outer-boundary-of-some-length--\n");
    EXPECT_EQ(Text(mail), "the inner text, whose boundary never comes\r\n");
    EXPECT_NE(m_entry.m_readNotice.find("見つからない"_sj), std::string::npos) << m_entry.m_readNotice;
    ASSERT_EQ(AttfNames().size(), 1u);
    // The line break before the boundary belongs to the boundary.
    EXPECT_EQ(ReadFileBytes(m_attf + "/" + AttfNames()[0]), Crlf("From: b@example.jp\nSubject: second\n\nsecond text"));
}

// The lines of a header block: the first that is neither a field nor a continuation begins the
// body, as Python's email package reads it; an mbox envelope line is no part of the mail.
TEST_F(StoredMail, NoLineOfTheHeaderBlockIsLost)
{
    struct Case {
        const char* what;
        std::string mail;
        std::string subject;
        std::string text;
    };
    const Case cases[] = {
        {"body text first", "Hello there\nSubject: not a header\n", "", "Hello there\r\nSubject: not a header\r\n"},
        {"Japanese text first", "こんにちは。\n二行目\n"_sj, "", "こんにちは。\r\n二行目\r\n"_sj},
        {"one line without a break", "one line only", "", "one line only\r\n"},
        {"no empty line after the header", "Subject: s\nFrom: a@example.jp\nbody line\n\nmore\n", "s",
         "body line\r\n\r\nmore\r\n"},
        {"a blank in a field's name", "Subject: s\nnot a: field\n", "s", "not a: field\r\n"},
        {"a continuation before any field", "  indented\nSubject: x\n\nbody\n", "",
         "  indented\r\nSubject: x\r\n\r\nbody\r\n"},
        {"an mbox envelope line", "From someone@example.jp Mon Jan  1 10:00:00 2024\nSubject: s\n\nbody\n", "s",
         "body\r\n"},
        {"a folded field", "Subject: s\nX-Long: a\n\tb\n\nbody\n", "s", "body\r\n"},
        // Lines a mailer broke: a first field after blanks, a parameter line it forgot to fold.
        {"a first field after blanks", "  Subject: s\n\nbody\n", "s", "body\r\n"},
        {"a parameter line not folded", "Subject: s\nContent-Type: text/plain;\ncharset=utf-8\n\n\xE6\x97\xA5\n", "s",
         "日\r\n"_sj},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Crlf(c.mail)), c.text) << c.what;
        EXPECT_EQ(m_entry.m_subject, c.subject) << c.what;
        EXPECT_EQ(m_entry.m_otherHeaders.find("someone"), std::string::npos) << c.what;
    }
}

// One quoted-printable decoder for every part: soft breaks followed by blanks or a tab, escapes
// and hard breaks come out alike in a text, an attachment, a picture and a mail that is one
// attachment.
TEST_F(StoredMail, QuotedPrintableIsDecodedAlikeInEveryPart)
{
    const std::string encoded = "id,name,=  \nmail\n1,Sato,sa=\t\nto@example.jp\n2,=3D,x=\ny@example.jp=0D=0A=\nend";
    const std::string decoded = "id,name,mail\r\n1,Sato,sato@example.jp\r\n2,=,xy@example.jp\r\nend";
    const std::string qp = "Content-Transfer-Encoding: quoted-printable\n";
    const std::string parts[] = {
        "Content-Type: text/csv; name=list.csv\nContent-Disposition: attachment; filename=list.csv\n" + qp,
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=list.bin\n" + qp,
        "Content-Type: image/png\nContent-ID: <pic@x>\n" + qp,
        "Content-Type: text/plain; charset=utf-8\n" + qp,
        "Content-Type: text/plain; charset=iso-8859-1\n" + qp,
        qp,
    };
    std::string mail = "Content-Type: multipart/mixed; boundary=B\n\n";
    for (const std::string& header : parts)
        mail += "--B\n" + header + "\n" + encoded + "\n";
    EXPECT_EQ(Text(Crlf(mail + "--B--\n")), decoded + "\r\n" + decoded + "\r\n" + decoded + "\r\n");
    EXPECT_EQ(ReadFileBytes(m_attf + "/list.csv"), decoded);
    EXPECT_EQ(ReadFileBytes(m_attf + "/list.bin"), decoded);
    EXPECT_EQ(ReadFileBytes(m_attf + "/Temp3.png"), decoded);
    EXPECT_EQ(m_entry.m_readNotice, "");

    std::filesystem::remove_all(m_attf);
    std::filesystem::create_directories(m_attf);
    Text(Crlf("Content-Type: text/csv\nContent-Disposition: attachment; filename=one.csv\n" + qp + "\n" + encoded));
    EXPECT_EQ(ReadFileBytes(m_attf + "/one.csv"), decoded);
}

// The disposition is a token: "inline" in any case, with or without parameters, leaves a text
// shown (and saved too when it names a file); "attachment" makes it a file.
TEST_F(StoredMail, TheDispositionIsReadAsAToken)
{
    struct Case {
        const char* disposition;
        bool shown;
        bool saved;
    };
    const Case cases[] = {
        {"inline", true, false},     {"INLINE", true, false},          {"Inline ; x=y", true, false},
        {"inline;", true, false},    {"inline; filename=t.txt", true, true}, {"attachment", false, true},
        {"Attachment ;filename=t.txt", false, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        const std::string text = Text(Crlf(std::string("Content-Type: multipart/mixed; boundary=B\n\n--B\n"
                                                         "Content-Type: text/plain\nContent-Disposition: ") +
                                           c.disposition + "\n\nthe text\n--B\nContent-Type: application/pdf\n"
                                           "Content-Disposition: attachment; filename=a.pdf\n"
                                           "Content-Transfer-Encoding: base64\n\nYQ==\n--B--\n"));
        // A text saved too is shown as the file holds it: the break before the boundary is the
        // boundary's.
        EXPECT_EQ(text, !c.shown ? "" : c.saved ? "the text" : "the text\r\n") << c.disposition;
        EXPECT_EQ(AttfNames().size(), c.saved ? 2u : 1u) << c.disposition;
        EXPECT_EQ(std::count(m_entry.m_attachments.begin(), m_entry.m_attachments.end(), '|'), c.saved ? 1 : 0)
            << c.disposition;
    }
}

// Boundary, charset and names come through the one parameter reader in every form.
TEST_F(StoredMail, EveryParameterMayComeInRfc2231Form)
{
    struct Case {
        const char* what;
        std::string mail;
        std::string text;
        std::string file = {};   // the one attachment's name on disk, when there is one
    };
    const std::string parts = "--=_a.b\nContent-Type: text/plain\n\none\n--=_a.b\nContent-Type: text/plain\n\ntwo\n"
                              "--=_a.b--\n";
    const Case cases[] = {
        {"boundary in pieces", "Content-Type: multipart/mixed;\n boundary*0=\"=_a\";\n boundary*1=\".b\"\n\n" + parts,
         "one\r\ntwo\r\n"},
        {"extended boundary", "Content-Type: multipart/mixed; boundary*=us-ascii''%3D_a.b\n\n" + parts, "one\r\ntwo\r\n"},
        {"extended quoted boundary", "Content-Type: multipart/mixed; boundary*=\"ansi-x3.4-1968''=_a.b\"\n\n" + parts,
         "one\r\ntwo\r\n"},
        {"extended charset", std::string("Content-Type: text/plain; charset*=us-ascii''shift_jis\n\n") + "日本語"_sj + "\n",
         "日本語\r\n"_sj},
        {"charset in pieces", "Content-Type: text/plain; charset*0=ut; charset*1=f-8\n\n\xE6\x97\xA5\n", "日\r\n"_sj},
        {"extended name", "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: application/pdf;\n"
                          " name*=UTF-8''%E8%A6%8B%E7%A9%8D.pdf\nContent-Transfer-Encoding: base64\n\nYQ==\n--B--\n",
         "", brl::ToSystemPath("見積.pdf"_sj)},
        {"filename in quoted pieces", "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: application/pdf\n"
                                      "Content-Disposition: attachment; filename*0=\"a b\"; filename*1=\".pdf\"\n"
                                      "Content-Transfer-Encoding: base64\n\nYQ==\n--B--\n",
         "", "a b.pdf"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        EXPECT_EQ(Text(Crlf(c.mail)), c.text) << c.what;
        EXPECT_EQ(m_entry.m_readNotice, "") << c.what;
        EXPECT_EQ(AttfNames(), c.file.empty() ? std::vector<std::string>() : std::vector<std::string>{c.file}) << c.what;
    }
}

// A part is decoded as its Content-Transfer-Encoding says and nothing else, and saved under its
// own name: a signature without disposition or encoding keeps every byte.
TEST_F(StoredMail, APartIsDecodedOnlyByItsOwnEncoding)
{
    std::string signature = "-----BEGIN PGP SIGNATURE-----\r\n\r\n";
    for (int i = 0; i < 12; ++i)
        signature += "iQIzBAEBCAAdFiEE" + std::string(48, static_cast<char>('A' + i)) + "\r\n";
    signature += "=t7+s\r\n-----END PGP SIGNATURE-----";
    const std::string bytes(std::string("\x00\x01\xFF\x80", 4) + "binary");
    struct Case {
        const char* what;
        std::string header;
        std::string body;
        std::string file;
        std::string content;
    };
    const Case cases[] = {
        {"no encoding", "Content-Type: application/pgp-signature; name=\"signature.asc\"\n", signature,
         "signature.asc", signature},
        {"7bit", "Content-Type: application/pgp-signature; name=\"signature.asc\"\nContent-Transfer-Encoding: 7bit\n",
         signature, "signature.asc", signature},
        {"base64", "Content-Type: application/pgp-signature; name=\"signature.asc\"\nContent-Transfer-Encoding: base64\n",
         EncodeBase64(signature), "signature.asc", signature},
        {"8bit bytes", "Content-Type: application/octet-stream; name=x.bin\nContent-Transfer-Encoding: 8bit\n", bytes,
         "x.bin", bytes},
        {"a picture by its content id", "Content-Type: image/gif; name=p.gif\nContent-ID: <p1@x>\n"
                                        "Content-Transfer-Encoding: base64\n", "R0lG", "p.gif", "GIF"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        const std::string mail = "Content-Type: multipart/signed; boundary=S\r\n\r\n--S\r\nContent-Type: text/plain\r\n"
                                 "\r\nsigned text\r\n--S\r\n" + Crlf(c.header) + "\r\n" + c.body + "\r\n--S--\r\n";
        EXPECT_EQ(Text(mail), "signed text\r\n") << c.what;
        ASSERT_EQ(AttfNames(), std::vector<std::string>{c.file}) << c.what;
        EXPECT_TRUE(ReadFileBytes(m_attf + "/" + c.file) == c.content) << c.what;
        // A picture with a content id that no HTML shows is listed like any file.
        EXPECT_EQ(m_entry.m_attachments, m_attf + "/" + c.file) << c.what;
    }
}

// The signature of a signed mail and the data of an encrypted one are kept for the mail's
// security, not offered as files: the page links the files of the mail and a picture no HTML
// shows, never those two.
TEST_F(StoredMail, TheSignatureAndTheEncryptedDataAreNoLinkedFiles)
{
    brl::InstallDisplayPages();   // as the program does at its start
    const int flags = kParseRawText | kParseAttachmentLinksA | kParseAttachmentLinksB;
    const std::string signedMail = Crlf(
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=S\n\n"
        "--S\nContent-Type: multipart/mixed; boundary=M\n\n"
        "--M\nContent-Type: text/plain\n\nsigned text\n"
        "--M\nContent-Type: application/pdf; name=a.pdf\n\n%PDF\n"
        "--M\nContent-Type: image/png\nContent-ID: <photo@x>\nContent-Transfer-Encoding: base64\n\niVBORw==\n"
        "--M--\n"
        "--S\nContent-Type: application/pkcs7-signature; name=smime.p7s\nContent-Transfer-Encoding: base64\n\n"
        "MIAG\n--S--\n");
    const std::string page = Text(signedMail, flags);
    EXPECT_NE(page.find("a.pdf</a>"), std::string::npos) << page;
    EXPECT_NE(page.find(".png</a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("smime.p7s"), std::string::npos) << page;

    const std::string encrypted = Crlf("Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\n"
                                       "Content-Transfer-Encoding: base64\n\nMIAG\n");
    EXPECT_EQ(Text(encrypted, flags).find("smime.p7m"), std::string::npos);
}

// The files inside a signed mail, and inside the text a decryption gave, are files like any
// other: they are listed and mark the mail. Only S/MIME data read as it stands (an encrypted
// mail not decrypted, AES-GCM included) marks nothing.
TEST_F(StoredMail, FilesInsideSignedAndDecryptedMailsMarkTheMail)
{
    const std::string mixed = "Content-Type: multipart/mixed; boundary=M\n\n--M\nContent-Type: text/plain\n\ntext\n"
                              "--M\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
                              "Content-Transfer-Encoding: base64\n\nJVBERg==\n--M--\n";
    const std::string signedMail =
        "Subject: signed\nContent-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=S\n\n"
        "--S\n" + mixed + "--S\nContent-Type: application/pkcs7-signature; name=smime.p7s\n"
        "Content-Transfer-Encoding: base64\n\nMIAG\n--S--\n";
    const std::string envelope = "Subject: sealed\nContent-Type: application/pkcs7-mime; smime-type=%s; name=smime.p7m\n"
                                 "Content-Disposition: attachment; filename=smime.p7m\nContent-Transfer-Encoding: base64\n\n"
                                 "MIAGCSqGSIb3DQEJEAEXoIAwgAIBADGB\n";
    auto sealedBy = [&](const char* type) {
        std::string mail = envelope;
        mail.replace(mail.find("%s"), 2, type);
        return mail;
    };
    struct Case {
        const char* what;
        std::string mail;
        int flags;
        bool inMemory;          // the text a decryption gave, parsed as the pane parses it
        bool marked;
        std::string listed;     // the file listed, in the attachment folder
    };
    const Case cases[] = {
        {"signed, read", signedMail, kParseRawText, false, true, "a.pdf"},
        {"signed, list row", signedMail, kParseRawText | kParseHeaderOnly, false, true, ""},
        {"decrypted", "Subject: secret\n" + mixed, kParseRawText | kParseMarkEncrypted, true, true, "a.pdf"},
        {"opaque signature unwrapped", "Subject: content\n" + mixed, kParseRawText | kParseMarkSmime, true, true, "a.pdf"},
        {"encrypted, not decrypted", sealedBy("enveloped-data"), kParseRawText, false, false, ""},
        {"AES-GCM, not decrypted", sealedBy("authEnveloped-data"), kParseRawText, false, false, ""},
        {"AES-GCM, list row", sealedBy("authEnveloped-data"), kParseRawText | kParseHeaderOnly, false, false, ""},
        {"plain", "Subject: plain\n" + mixed, kParseRawText, false, true, "a.pdf"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        brl::StoredMailWindow window;
        m_entry = CMailEntry();
        brl::StoredMailRequest request;
        request.flags = c.flags;
        request.mailPath = c.inMemory ? Crlf(c.mail) : Write(Crlf(c.mail));
        request.attachmentFolder = m_attf;
        request.window = c.inMemory ? &window : nullptr;
        if (c.inMemory)
            m_entry.m_flags |= kMailPathIsText;
        std::string out;
        EXPECT_TRUE(brl::ParseStoredMail(request, m_entry, out)) << c.what;
        EXPECT_EQ((m_entry.m_flags & kMailHasAttachment) != 0, c.marked) << c.what;
        EXPECT_EQ(m_entry.m_attachments, c.listed.empty() ? "" : m_attf + "/" + c.listed) << c.what;
        if (!c.listed.empty())
            EXPECT_EQ(ReadFileBytes(m_attf + "/" + c.listed), "%PDF") << c.what;
    }
    // The envelope of either kind is the mail's S/MIME file and says the mail is encrypted.
    Text(Crlf(sealedBy("authEnveloped-data")));
    EXPECT_TRUE(m_entry.m_flags & kMailEnveloped);
    EXPECT_EQ(m_entry.m_smimeFile, m_attf + "/smime.p7m");
}

// A multipart/related shows its root: the part its "start" names, else its first (RFC 2387).
// Its other texts are no text of the mail: one the root shows (a style sheet) is left alone,
// any other is listed as a file, as Python's email package lists it; one whose disposition asks
// for it inline is shown.
TEST_F(StoredMail, ARelatedShowsItsRootPart)
{
    auto related = [](const std::string& start, const std::string& parts) {
        return "Subject: related\nContent-Type: multipart/related; boundary=R" + start + "\n\n" + parts + "--R--\n";
    };
    const std::string beside = "--R\nContent-Type: text/plain\nContent-ID: <a@x>\n\nbeside text\n";
    const std::string root = "--R\nContent-Type: text/plain\nContent-ID: <root@x>\n\nroot text\n";
    const std::string htmlRoot = "--R\nContent-Type: text/html\nContent-ID: <h@x>\n\n"
                                 "<html><head><link rel=stylesheet href=\"cid:css@x\"></head><body>html root</body></html>\n";
    const std::string css = "--R\nContent-Type: text/css\nContent-ID: <css@x>\n\np { color: red }\n";
    struct Case {
        const char* what;
        std::string mail;
        int flags;
        std::string shown;
        std::string hidden;
        std::vector<std::string> listed;   // files of the attachment folder
    };
    const Case cases[] = {
        {"start names the second", related("; start=\"<root@x>\"", beside + root), kParseRawText, "root text",
         "beside", {"Temp1.txt"}},
        {"no start: the first", related("", beside + root), kParseRawText, "beside text", "root", {"Temp2.txt"}},
        {"start names no part: the first", related("; start=<none@x>", beside + root), kParseRawText, "beside text",
         "root", {"Temp2.txt"}},
        {"HTML root as text", related("; start=\"<h@x>\"; type=\"text/html\"", beside + htmlRoot + css), kParseRawText,
         "html root", "beside", {"Temp1.txt"}},
        {"HTML root as HTML", related("; start=\"<h@x>\"", beside + htmlRoot + css), kParseHtml, "html root", "beside",
         {"Temp1.txt"}},
        // The usual shape: the root is an alternative of text and HTML.
        {"alternative root", related("", "--R\nContent-Type: multipart/alternative; boundary=A\n\n"
                                         "--A\nContent-Type: text/plain\n\nplain side\n"
                                         "--A\nContent-Type: text/html\n\n<p>html side</p>\n--A--\n" + css),
         kParseRawText, "plain side", "color", {"Temp4.css"}},
        {"inline beside the root", related("; start=\"<root@x>\"", "--R\nContent-Type: text/plain\n"
                                           "Content-Disposition: inline\n\ninline text\n" + root),
         kParseRawText, "inline text\r\nroot text", "beside", {}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        const std::string out = Text(Crlf(c.mail), c.flags);
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(out.find(c.hidden), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(AttfNames(), c.listed) << c.what;
    }
    // What is listed is the text's own bytes.
    Text(Crlf(related("; start=\"<root@x>\"", beside + root)));
    EXPECT_EQ(m_entry.m_attachments, m_attf + "/Temp1.txt");
    EXPECT_EQ(ReadFileBytes(m_attf + "/Temp1.txt"), "beside text\r\n");
}

// A mail that is one attachment lists it, for the list's mark and the attachment button.
TEST_F(StoredMail, AMailThatIsOneAttachmentListsIt)
{
    const std::string head = "From: a@example.jp\nSubject: file\n";
    struct Case {
        const char* what;
        std::string mail;
        std::string file;
        std::string content;
    };
    const Case cases[] = {
        {"a text", head + "Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\nline 1\n",
         "notes.txt", "line 1\r\n"},
        {"a picture", head + "Content-Type: image/gif; name=\"p.gif\"\nContent-Transfer-Encoding: base64\n"
                             "Content-Disposition: attachment;\n filename=\"p.gif\"\n\nR0lG\n",
         "p.gif", "GIF"},
        {"a file without disposition", head + "Content-Type: application/pdf; name=a.pdf\n"
                                              "Content-Transfer-Encoding: base64\n\nYQ==\n",
         "a.pdf", "a"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m_attf);
        std::filesystem::create_directories(m_attf);
        EXPECT_EQ(Text(Crlf(c.mail)), "") << c.what;
        EXPECT_EQ(m_entry.m_attachments, m_attf + "/" + c.file) << c.what;
        EXPECT_TRUE(m_entry.m_flags & kMailHasAttachment) << c.what;
        EXPECT_EQ(ReadFileBytes(m_attf + "/" + c.file), c.content) << c.what;
        Text(Crlf(c.mail), kParseHeaderOnly | kParseRawText);
        EXPECT_TRUE(m_entry.m_flags & kMailHasAttachment) << c.what;
    }
}

TEST_F(StoredMail, ABounceKeepsItsStatusAndReturnedMail)
{
    const std::string returned = "From: me@example.jp\r\nTo: gone@example.jp\r\nSubject: hello\r\n\r\nhi\r\n";
    const std::string mail = Crlf(
        "Content-Type: multipart/report; report-type=delivery-status; boundary=R\n\n"
        "--R\nContent-Type: text/plain\n\nbounced\n"
        "--R\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.jp\n\n"
        "Final-Recipient: rfc822; gone@example.jp\nStatus: 5.1.1\n"
        "--R\nContent-Type: message/rfc822\n\n") + returned + "\r\n--R--\r\n";
    EXPECT_EQ(Text(mail), "bounced\r\nReporting-MTA: dns; mx.example.jp\r\n\r\n"
                          "Final-Recipient: rfc822; gone@example.jp\r\nStatus: 5.1.1\r\n");
    ASSERT_EQ(AttfNames().size(), 1u);
    EXPECT_EQ(ReadFileBytes(m_attf + "/" + AttfNames()[0]), returned);
    EXPECT_EQ(m_entry.m_attachments, m_attf + "/" + AttfNames()[0]);
}

TEST_F(StoredMail, HeaderPassFillsTheEntryAndWritesNothing)
{
    const std::string path = Write(Crlf(
        "Subject: s\nX-Priority: 2\nContent-Type: multipart/mixed; boundary=B\n\n--B\n"
        "Content-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n"
        "Content-Transfer-Encoding: base64\n\nYQ==\n--B--\n"));
    CMailEntry entry;
    const std::string display = m_home.Root() + "/display.htm";
    EXPECT_EQ(RenderStoredMail(0x60, path, display, m_attf, entry), "");
    EXPECT_EQ(entry.m_subject, "s");
    EXPECT_TRUE(entry.m_flags & kMailHighPriority);
    EXPECT_TRUE(entry.m_flags & kMailHasAttachment);
    EXPECT_FALSE(brl::FileExists(display));
    EXPECT_TRUE(AttfNames().empty());

    CMailEntry missing;
    EXPECT_EQ(RenderStoredMail(0x20, m_home.Root() + "/none.eml", display, m_attf, missing), "");
    EXPECT_FALSE(brl::FileExists(display));
}

// A raw header value whose bytes read both as UTF-8 and as half-width kana ("за" d0 b7 d0 b0 is
// also ﾐｷﾐｰ; ﾎｵESC ce b5 45 53 43 also εESC) is read as the rest of its mail says: a raw value
// only one reading takes, else the character set of the mail's text, else the doubtful values'
// likelihoods together. Where the values say one thing and the character set another, the
// values win: they are the header's own bytes, where the text may have been converted on the
// way (a list server, a forward). Each pass the list and the pane make reads it alike.
TEST_F(StoredMail, DoubtfulRawHeaderValuesReadAsTheRestOfTheMailSays)
{
    const std::string za = "\xD0\xB7\xD0\xB0";                       // за, or ﾐｷﾐｰ
    const std::string epsilon = std::string("\xCE\xB5") + "ESC";       // εESC, or ﾎｵESC
    const std::string tanaka = "\xC0\xC5\xB6 \xC0\xDB\xB3";            // ﾀﾅｶ ﾀﾛｳ: no UTF-8
    const std::string ivan = "Иван Петров";                            // only UTF-8 reads И
    const std::string plain = "Content-Type: text/plain; charset=";
    struct Case {
        const char* what;
        std::string header;
        std::string subject;
        std::string fromName;
    } cases[] = {
        {"a From only UTF-8 reads", "From: " + ivan + " <ivan@example.ru>\nSubject: " + za + "\n", "за"_sj,
         "Иван Петров"_sj},
        {"a From after it that only Shift-JIS reads", "Subject: " + epsilon + "\nFrom: " + tanaka + " <t@example.jp>\n",
         "ﾎｵESC"_sj, "ﾀﾅｶ ﾀﾛｳ"_sj},
        {"the text's charset=UTF-8", "From: a@example.jp\nSubject: " + za + "\n" + plain + "UTF-8\n", "за"_sj, ""},
        {"its alias utf8", "From: a@example.jp\nSubject: " + za + "\n" + plain + "\"utf8\"\n", "за"_sj, ""},
        {"the text's charset=ISO-2022-JP", "From: a@example.jp\nSubject: " + epsilon + "\n" + plain + "ISO-2022-JP\n",
         "ﾎｵESC"_sj, ""},
        {"Shift_JIS", "Subject: " + epsilon + "\n" + plain + "Shift_JIS\n", "ﾎｵESC"_sj, ""},
        {"Windows-31J", "Subject: " + epsilon + "\n" + plain + "Windows-31J\n", "ﾎｵESC"_sj, ""},
        {"the first text part of a multipart",
         "Subject: " + za + "\nContent-Type: multipart/alternative; boundary=b\n\n--b\n" + plain +
             "utf-8\n\nhello\n--b\nContent-Type: text/html; charset=utf-8\n\n<p>hello</p>\n--b--",
         "за"_sj, ""},
        {"a part in a nested multipart",
         "Subject: " + epsilon + "\nContent-Type: multipart/mixed; boundary=m\n\n--m\n"
             "Content-Type: multipart/alternative; boundary=a\n\n--a\n" + plain + "iso-2022-jp\n\nhello\n--a--\n--m--",
         "ﾎｵESC"_sj, ""},
        // Nothing else in the mail: each value alone, as before.
        {"nothing decides, kana alone", "From: a@example.jp\nSubject: " + za + "\n", "ﾐｷﾐｰ"_sj, ""},
        {"nothing decides, UTF-8 alone", "From: a@example.jp\nSubject: " + epsilon + "\n", "εESC"_sj, ""},
        {"us-ascii says nothing", "Subject: " + za + "\n" + plain + "us-ascii\n", "ﾐｷﾐｰ"_sj, ""},
        {"a multipart whose parts name no charset", "Subject: " + za +
             "\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhello\n--b--",
         "ﾐｷﾐｰ"_sj, ""},
        {"a Received line says nothing of the writer",
         "Received: from " + ivan + " by mx\nSubject: " + za + "\n", "ﾐｷﾐｰ"_sj, ""},
        // Nothing but doubtful values: their likelihoods together. ﾕｷ alone is a name of two kana
        // far likelier than a letter and "Renée" plainly UTF-8; ﾎｵESC alone leans to UTF-8 and
        // за to kana, each by less.
        {"a kana name outweighs", "From: \xD5\xB7 <yuki@example.jp>\nSubject: " + epsilon + "\n", "ﾎｵESC"_sj,
         "ﾕｷ"_sj},
        {"a French name outweighs", "From: Renée Dupont <r@example.fr>\nSubject: " + za + "\n", "за"_sj,
         "Ren?e Dupont"},
        // Conflicts.
        {"a value against the charset: the value wins",
         "From: " + ivan + " <ivan@example.ru>\nSubject: " + za + "\n" + plain + "ISO-2022-JP\n", "за"_sj,
         "Иван Петров"_sj},
        {"values of both kinds: the charset decides",
         "From: " + tanaka + " <t@example.jp>\nCc: " + ivan + " <ivan@example.ru>\nSubject: " + za + "\n" + plain +
             "utf-8\n",
         "за"_sj, "ﾀﾅｶ ﾀﾛｳ"_sj},
    };
    for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
        for (const Case& c : cases) {
            Text(Crlf(c.header + "\nbody\n"), flags);
            EXPECT_EQ(m_entry.m_subject, c.subject) << c.what << " flags " << flags;
            EXPECT_EQ(m_entry.m_fromName, c.fromName) << c.what << " flags " << flags;
        }
    }
    // The values after a doubtful one keep their order: two To fields join as written, and the
    // first Subject is the one kept.
    Text(Crlf("To: a@example.jp\nSubject: " + za + "\nTo: b@example.jp\nSubject: second\n" + plain +
              "utf-8\n\nbody\n"));
    EXPECT_EQ(m_entry.m_subject, "за"_sj);
    EXPECT_EQ(m_entry.m_toLine, "To: a@example.jp, b@example.jp");
}

// A text that names no character set says by its own bytes which its writer wrote, where only
// one reading takes them: a letter only UTF-8 reads ("già", à c3 a0), a kanji of Shift-JIS, the
// escapes of ISO-2022-JP. The top header's doubtful values read as it says, and a text that
// reads both ways ("è" c3 a8 is also ﾃｨ) as the header's values say. The list, which reads the
// header only, reads on over such a text as far as it looks.
TEST_F(StoredMail, RawTextAndDoubtfulHeaderValuesReadAsTheOtherSays)
{
    const std::string za = "\xD0\xB7\xD0\xB0";                       // за, or ﾐｷﾐｰ (alone: kana)
    const std::string epsilon = std::string("\xCE\xB5") + "ESC";       // εESC, or ﾎｵESC (alone: UTF-8)
    const std::string ivan = "From: Иван Петров <ivan@example.ru>\n";  // only UTF-8 reads И
    std::string ascii;
    for (int i = 0; i < 300; ++i)
        ascii += "Line " + std::to_string(i) + " of a long text in plain ASCII.\n";
    std::string longAscii;   // past the 32 KiB looked at
    while (longAscii.size() < 33 * 1024)
        longAscii += ascii;
    const std::string multipart = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n";
    struct Case {
        const char* what;
        std::string header;
        std::string body;
        std::string subject;
        std::string text;   // the text shown ("" : the body as it is)
    } cases[] = {
        {"a text only UTF-8 reads", "Subject: " + za + "\n", "Ciao, già fatto.\n", "за"_sj, "Ciao, gi? fatto.\r\n"},
        {"a Cyrillic text", "Subject: " + za + "\n", "Привет, мир.\n", "за"_sj, "Привет, мир.\r\n"_sj},
        {"a Japanese text in UTF-8", "Subject: " + epsilon + "\n", "日本語のテキストです。\n", "εESC"_sj,
         "日本語のテキストです。\r\n"_sj},
        {"a text in Shift-JIS", "Subject: " + epsilon + "\n", "お世話になっております。\n"_sj, "ﾎｵESC"_sj, ""},
        {"a text in ISO-2022-JP", "Subject: " + epsilon + "\n",
         "\x1B$B$*@$OC$K$J$C$F$*$j$^$9!#\x1B(B\n", "ﾎｵESC"_sj, "お世話になっております。\r\n"_sj},
        // A lone ESC says nothing (and the text drops it, as it did).
        {"ISO-2022-JP after ASCII, with a lone ESC before it", "Subject: " + epsilon + "\n",
         "Tanaka-san \x1B \x1B$B$*@$OC$K$J$C$F$*$j$^$9!#\x1B(B\n", "ﾎｵESC"_sj,
         "Tanaka-san  お世話になっております。\r\n"_sj},
        {"the evidence after 300 ASCII lines", "Subject: " + za + "\n", ascii + "Ciao, già fatto.\n", "за"_sj,
         Crlf(ascii) + "Ciao, gi? fatto.\r\n"},
        {"the first text part of a multipart, naming no set", "Subject: " + za + "\n" + multipart,
         "Ciao, già fatto.\n--b--\n", "за"_sj, "\r\nCiao, gi? fatto.\r\n"},
        // A text that reads both ways reads as the header's values say.
        {"a doubtful text after a From only UTF-8 reads", ivan + "Subject: " + za + "\n",
         "Il file è stato modificato.\n", "за"_sj, "Il file ? stato modificato.\r\n"},
        {"a doubtful text after a From only Shift-JIS reads",
         "From: \xC0\xC5\xB6 \xC0\xDB\xB3 <t@example.jp>\nSubject: " + za + "\n", "\xD5\xB7\n", "ﾐｷﾐｰ"_sj,
         "ﾕｷ\r\n"_sj},
        // What the text does not say leaves the values as they were.
        {"an ASCII text", "Subject: " + za + "\n", "body\n", "ﾐｷﾐｰ"_sj, ""},
        {"the evidence after 32 KiB of ASCII, for the list and the pane alike", "Subject: " + za + "\n",
         longAscii + "Ciao, già fatto.\n", "ﾐｷﾐｰ"_sj, Crlf(longAscii) + "Ciao, gi? fatto.\r\n"},
        {"a text naming its set", "Subject: " + za + "\nContent-Type: text/plain; charset=Shift_JIS\n",
         "Ciao, già fatto.\n", "ﾐｷﾐｰ"_sj, ""},
        {"a value only Shift-JIS reads outweighs the text",
         "From: \xC0\xC5\xB6 \xC0\xDB\xB3 <t@example.jp>\nSubject: " + epsilon + "\n", "Ciao, già fatto.\n",
         "ﾎｵESC"_sj, "Ciao, gi? fatto.\r\n"},
    };
    for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
        for (const Case& c : cases) {
            const std::string out = Text(Crlf(c.header + "\n" + c.body), flags);
            EXPECT_EQ(m_entry.m_subject, c.subject) << c.what << " flags " << flags;
            if (!(flags & kParseHeaderOnly)) {
                EXPECT_EQ(out, c.text.empty() ? Crlf(c.body) : c.text) << c.what;
            }
        }
    }
}

// The list's pass goes over a text's lines of ASCII without reading each (they never say how
// its writer wrote) and still reads the mail as the pane does: a boundary among them ends the
// text, an escape or a letter past ASCII speaks, and the 32 KiB looked at are counted alike
// whatever ends the lines.
TEST_F(StoredMail, TheListPassesOverLinesOfAsciiAndReadsAsThePaneDoes)
{
    const std::string za = "\xD0\xB7\xD0\xB0";   // за, or ﾐｷﾐｰ (alone: kana)
    const std::string epsilon = std::string("\xCE\xB5") + "ESC";   // εESC, or ﾎｵESC (alone: UTF-8)
    const std::string ciao = "Ciao, già fatto.";  // only UTF-8 reads it
    // ASCII lines that, with two bytes counted for each break, fill the 32 KiB looked at but for
    // `spare` bytes.
    auto filler = [](std::size_t spare, std::string_view lineEnd) {
        const std::string line(62, 'x');   // 64 counted
        std::string text;
        for (std::size_t left = 32 * 1024 - spare; left >= 64; left -= 64)
            text.append(line).append(lineEnd);
        return text;
    };
    const std::string multipart = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n";
    struct Case {
        const char* what;
        std::string mail;
        std::string subject;
    } cases[] = {
        {"the evidence in the last line looked at, LF breaks", "Subject: " + za + "\n\n" + filler(64, "\n") + ciao + "\n",
         "за"_sj},
        {"the evidence in the last line looked at, CR breaks", "Subject: " + za + "\r\r" + filler(64, "\r") + ciao + "\r",
         "за"_sj},
        {"the evidence just past it", "Subject: " + za + "\n\n" + filler(0, "\n") + ciao + "\n", "ﾐｷﾐｰ"_sj},
        {"an escape after ASCII lines", "Subject: " + epsilon + "\n\n" + filler(4096, "\r\n") + "\x1B$B$*@$OC$K\x1B(B\n",
         "ﾎｵESC"_sj},
        {"a line of many ASCII bytes, then the evidence",
         "Subject: " + za + "\n\n" + std::string(5000, 'a') + "\n" + ciao + "\n", "за"_sj},
        // Read on past its boundary, the text would take in the next part's "à".
        {"the text part ends at its boundary", "Subject: " + za + "\n" + multipart + filler(8192, "\n") +
             "--b\nContent-Type: text/plain\n\n" + ciao + "\n--b--\n",
         "ﾐｷﾐｰ"_sj},
        {"a line beginning with -- that is no boundary", "Subject: " + za + "\n\n" + filler(8192, "\n") + "-- \n" + ciao,
         "за"_sj},
    };
    for (const Case& c : cases) {
        for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
            Text(c.mail, flags);
            EXPECT_EQ(m_entry.m_subject, c.subject) << c.what << " flags " << flags;
        }
    }
}

// A mail without MIME fields whose text says nothing (ASCII, or none) leaves its raw values to
// themselves. One Latin-1 sign or letter standing apart from letters, beside digits, blanks or
// ASCII words ("3º", "£600": also the kana 3ﾂｺ, ﾂ｣600), is a price, an ordinal or a unit far
// more often than a word of two kana that begins with ﾂ or ﾃ; two kana of other leads ("ﾘｶ"
// beside a year), a run glued to an ASCII word ("NETﾏｶ") and a name alone before its address
// stay kana. The list and the pane read each alike.
TEST_F(StoredMail, ALoneLatinSignOrLetterBesideDigitsOrAsciiWordsReadsAsUtf8)
{
    struct Case {
        const char* what;
        std::string subject;   // as sent, raw
        bool utf8;             // meant as UTF-8, else as half-width kana
    } cases[] = {
        {"an ordinal in a sentence", "Vendas do 3º trimestre", true},
        {"an ordinal first", "3º lugar", true},
        {"an ordinal before a capital", "2º Aviso", true},
        {"a feminine ordinal after Re:", "Re: 2ª chamada", true},
        {"a price alone", "£600", true},
        {"a price after a word", "Total: ¥ 1200", true},
        {"degrees alone", "90°", true},
        {"a half among words", "Oferta ½ price", true},
        {"a section", "§ 12 Abs. 3", true},
        {"a copyright", "© 2026 Example Inc.", true},
        {"plus or minus", "Tolerance 5 ± 1 mm", true},
        {"a letter standing alone among digits", "Il 3 è pronto", true},
        {"kana of another lead beside a year", "\xD8\xB6 2026", false},       // ﾘｶ
        {"kana glued to an ASCII word", "NET\xCF\xB6", false},               // ﾏｶ
        {"two kana alone", "\xD5\xB7", false},                               // ﾕｷ
        {"kana of two runs beside digits", "\xC3\xB2 \xC2\xB7 10", false},   // ﾃｲ ﾂｷ
    };
    for (const char* body : {"body\n", "Please see the attached list.\nThanks\n", ""}) {
        for (const Case& c : cases) {
            const std::string shown = c.utf8 ? brl::Utf8ToCp932(c.subject, '?') : c.subject;
            for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
                Text(Crlf("From: a@example.org\nSubject: " + c.subject + "\n\n" + body), flags);
                EXPECT_EQ(m_entry.m_subject, shown) << c.what << " body " << body << " flags " << flags;
            }
        }
    }
}

// Any one character of two UTF-8 bytes beside ASCII words or digits (a Greek or Cyrillic letter,
// a letter of Latin Extended, a superscript) in a mail that names no content type and whose text
// says nothing reads as its writer wrote it, though the same bytes are also a kana word ("γ 2026"
// is "ﾎｳ 2026"). So does one CP932 lacks where European text puts it: glued to a number, after
// one, between two words of letters, or glued to a word of a value that holds other words of
// letters ("FATURA ADRESİ"; kana glued to a word after a reply's mark stay kana, "Fw: HOMEﾄｰ").
// Where the mail says how it was written (a character set, a Japanese text), or the value is
// more than one such character, the mail or the value decides.
TEST_F(StoredMail, ACharacterOfTwoBytesBesideAsciiReadsAsUtf8WhereTheMailNamesNoType)
{
    const std::string plain = "From: a@example.org\nSubject: ";
    const std::string sjis = "From: a@example.org\nMIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nSubject: ";
    const std::string jis = "From: a@example.org\nMIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-2022-JP\nSubject: ";
    struct Case {
        const char* what;
        std::string head;      // the header up to the raw Subject
        std::string subject;   // as sent, raw
        std::string text;
        bool utf8;             // meant as UTF-8, else as half-width kana
    } cases[] = {
        {"a Greek letter before a year", plain, "γ 2026", "body\n", true},
        {"a Greek capital before a number", plain, "Ω 352", "", true},
        {"a Greek letter between words", plain, "Plan μ Invoice", "Thanks\n", true},
        {"a Cyrillic letter before a time", plain, "Zoom в 15:00", "body\n", true},
        {"a Cyrillic letter after a year", plain, "Report 2026 г.", "", true},
        {"a letter of Latin Extended in a word", plain, "Sayı 12", "body\n", true},
        {"a superscript after a number", plain, "Area 12 m²", "body\n", true},
        {"a sign CP932 lacks between numbers", plain, "1.5 \xC2\xBF 15", "", true},      // ¿, or ﾂｿ
        {"a superscript CP932 lacks glued to a number", plain, "12\xC2\xB9", "body\n", true},   // ¹, or ﾂｹ
        {"a sign CP932 lacks glued to a number", plain, "1.5\xC2\xB5", "", true},        // µ, or ﾂｵ
        {"a letter CP932 lacks after a number", plain, "Invoice 12 \xC3\xB1", "body\n", true},   // ñ, or ﾃｱ
        {"a letter of Latin Extended after a year", plain, "Plan 2026 \xC5\xAF", "", true},    // ů, or ﾅｯ
        {"a letter CP932 lacks between words", plain, "Invoice \xC3\xB8 Zoom", "body\n", true},   // ø, or ﾃｸ
        {"a letter of Latin Extended between words", plain, "Fwd: \xC5\xBC at", "", true},    // ż, or ﾅｼ
        {"a Vietnamese letter between words", plain, "price \xC6\xA1 version", "body\n", true},   // ơ, or ﾆ｡
        {"a copyright sign between its word and a year", plain, "Copyright \xC2\xA9 2022", "", true},   // ©, or ﾂｩ
        {"a one-letter word closing a clause", plain, "Il comando \xC3\xA8:", "body\n", true},   // è, or ﾃｨ
        {"a one-letter word after a reply's mark before a word", plain, "Re: \xC3\xB3 Invoice", "", true},   // ó, or ﾃｳ
        {"a sign between numbers after a forward's mark", plain, "Fw: 12 \xC2\xB7 15", "body\n", true},   // ·, or ﾂｷ
        {"a letter CP932 lacks after a number apart from its mark", plain, "No. 12 \xC3\xB1", "", true},   // ñ, or ﾃｱ
        {"a capital CP932 lacks closing a word of capitals after another word", plain, "FATURA ADRES\xC4\xB0", "body\n",
         true},   // İ, or ﾄｰ
        {"a letter CP932 lacks closing a word after an address's word", plain, "EPOSTA@ADRES\xC4\xB0", "", true},   // İ
        {"a letter CP932 lacks opening a word among words", plain, "branca \xC3\xB2rfena nova", "body\n", true},   // ò
        {"a letter CP932 lacks opening a word after an apostrophe", plain, "Nom d'\xC3\xB2ste invalid", "", true},   // ò
        {"the kana of γ in a mail of Shift_JIS", sjis, "\xCE\xB3 2026", "body\n", false},       // ﾎｳ
        {"the kana of в in a mail of ISO-2022-JP", jis, "Zoom \xD0\xB2 15:00", "body\n", false},   // ﾐｲ
        {"the kana of е beside a year before a Japanese text", plain, "\xD0\xB5 2026",
         "\x1B$B$*@$OC$K\x1B(B\n", false},                                                     // ﾐｵ
        {"two kana runs beside digits", plain, "\xCE\xB3 \xD0\xB5 10", "body\n", false},    // ﾎｳ ﾐｵ
        {"kana glued to an ASCII word after a forward's mark", plain, "Fw: HOME\xC4\xB0", "body\n", false},   // ﾄｰ
        {"kana glued before an ASCII word after a reply's mark", plain, "Re: \xC4\xB8" "CODE", "", false},        // ﾄｸ
    };
    for (const Case& c : cases) {
        const std::string shown = c.utf8 ? brl::Utf8ToCp932(c.subject, '?') : c.subject;
        for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
            Text(Crlf(c.head + c.subject + "\n\n" + c.text), flags);
            EXPECT_EQ(m_entry.m_subject, shown) << c.what << " flags " << flags;
        }
    }
}

// Every word of two half-width kana whose bytes are also one UTF-8 character, in a mail of a
// Japanese mailer without MIME fields whose text is ASCII: a name standing alone (the From name
// and the Subject, "ﾐｷ") is the kana, never one foreign letter. Where the UTF-8 character is
// one CP932 lacks, which the program could show only as '?', and the word stands where a
// Japanese mailer puts one (first before a name or a word, "ﾃｽ Tanaka"; after a mark and before
// a number, "Fw: ﾈｵ 77"; last after a mark, "Re: ﾐｷ"; after an item number, "No.12 ﾃｱ"), it is
// the kana. A display name holds no sign or one-letter word of a sentence ("ﾃｨ Tanaka" is no
// "è Tanaka"), and after a reply's or forward's mark, with no word of letters beside it, neither
// does a subject ("Re: ﾃｨ", "Re: ﾂｿ", "Fw: ﾂｩ 77"). European text writes some such characters
// standing so as well, and the value alone weighs those: the signs and one-letter words before
// an ASCII word ("© OK", "è OK") unless the mail's other values say it is Japanese.
TEST_F(StoredMail, AWordOfTwoHalfWidthKanaReadsAsKanaAloneOrWhereUtf8CannotBeShown)
{
    struct Shape {
        const char* what;
        std::string from, subject;   // with XX for the word
        bool alone;
        bool writtenApartWeighed;   // a sign or word European text writes apart is weighed by the value
    };
    const Shape shapes[] = {
        {"a name alone", "XX <taro@example.jp>", "XX", true, false},
        {"a forward", "a@example.org", "Fw: XX 77", false, false},
        {"a given name before the surname", "XX Tanaka <tanaka@example.jp>", "Meeting", false, false},
        {"a reply", "a@example.org", "Re: XX", false, false},
        {"a word before an ASCII word", "\"XX Suzuki\" <suzuki@example.jp>", "XX OK", false, true},
        {"an item number", "a@example.org", "No.12 XX", false, false},
        {"a subject before an ASCII word", "a@example.org", "XX OK", false, true},
    };
    auto with = [](std::string text, const std::string& word) {
        const std::size_t at = text.find("XX");
        return at == std::string::npos ? text : text.replace(at, 2, word);
    };
    const std::string_view writtenApart[] = {"©", "«", "®", "»", "è", "é", "í", "ó", "ή"};
    std::map<std::string, std::vector<std::string>> misread;
    for (unsigned first = 0xC2; first <= 0xDD; ++first)
        for (unsigned second = 0xA6; second <= 0xBF; ++second) {
            const std::string word{static_cast<char>(first), static_cast<char>(second)};
            const bool shown = brl::Utf8ToCp932(word, '\0').find('\0') == std::string::npos;
            const bool european = std::find(std::begin(writtenApart), std::end(writtenApart), word) != std::end(writtenApart);
            for (const Shape& shape : shapes) {
                const std::string from = with(shape.from, word), subject = with(shape.subject, word);
                if (!shape.alone && (shown || (shape.writtenApartWeighed && european)))
                    continue;
                std::string name, address;
                SplitNameAndAddress(from, address, name);
                for (const int flags : {int(kParseRawText), kParseRawText | kParseHeaderOnly}) {
                    Text(Crlf("From: " + from + "\nSubject: " + subject + "\nDate: Tue, 2 Jan 2024 10:00:00 +0900\n\nbody\n"),
                         flags);
                    if (m_entry.m_fromName != name || m_entry.m_subject != subject)
                        misread[shape.what].push_back(brl::Cp932ToUtf8(word) + ": " + brl::Cp932ToUtf8(m_entry.m_fromName) +
                                                      " / " + brl::Cp932ToUtf8(m_entry.m_subject));
                }
            }
        }
    for (const auto& [where, values] : misread) {
        std::string listed;
        for (const std::string& v : values)
            listed += "\n  " + v;
        ADD_FAILURE() << where << ": " << values.size() << " misread" << listed;
    }
}

TEST_F(StoredMail, FirstLinesPassStopsAfterFiveHundredLinesInTheWindow)
{
    std::string mail = "Subject: long\n\n";
    for (int i = 0; i < 900; ++i)
        mail += "line\n";
    const std::string path = Write(Crlf(mail));
    brl::StoredMailWindow window;
    CMailEntry entry;
    const std::string display = m_home.Root() + "/d.txt";
    EXPECT_EQ(ShowStoredMail(0x2020, path, display, m_attf, entry, window), display);
    const std::string text = ReadFileBytes(display);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 498);   // 500 lines minus the header's two
}

TEST_F(StoredMail, MailTextInMemoryIsParsedWithTheEntryBit)
{
    brl::StoredMailWindow window;
    CMailEntry entry;
    entry.m_flags = kMailPathIsText;
    const std::string display = m_home.Root() + "/m.txt";
    EXPECT_EQ(ShowStoredMail(0x20, "Subject: mem\r\n\r\nbody\r\n", display, m_attf, entry, window), display);
    EXPECT_EQ(entry.m_subject, "mem");
    EXPECT_EQ(ReadFileBytes(display), "body\r\n");
}

TEST_F(StoredMail, ScrambledFileReadsBackExactly)
{
    std::mt19937 random(21);
    std::string body;
    for (int i = 1; i <= 6000; ++i) {
        const auto b = static_cast<char>(random() & 0xFF);
        body += (b == '\r' || b == '\n') ? 'x' : b;   // lines of arbitrary bytes
        if (i % 97 == 0)
            body += "\r\n";
    }
    // Sequences whose plain complement would read back as other bytes.
    body += std::string("\xFF\xF2\xF5\r\n\x00\xF2\xF5\xFF\r\n", 11);
    std::string scrambled = "Content-Type: multipart/mixed; boundary=\"=_raw_part\"\r\n\r\n--=_raw_part\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=raw.bin\r\n\r\n" +
                            body + "--=_raw_part--\r\n";
    ScrambleText(scrambled);
    m_entry = CMailEntry();
    brl::StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = Write(scrambled, "20240101_00100000.eml");
    request.attachmentFolder = m_attf;
    std::string out;
    ASSERT_TRUE(brl::ParseStoredMail(request, m_entry, out));
    // The last line break is the boundary's.
    EXPECT_TRUE(ReadFileBytes(m_attf + "/raw.bin") == body.substr(0, body.size() - 2));
}

TEST_F(StoredMail, HtmlOnlyMailGivesItsTextAndHtmlFlag)
{
    const std::string mail = Crlf(
        "Content-Type: text/html; charset=utf-8\n\n"
        "<html><head><title>Newsletter</title><style>p{}</style><script>if (a<b) x();</script></head>"
        "<body><p>one&nbsp;two</p>three<br>four</body></html>\n");
    EXPECT_EQ(Text(mail), "\r\none two\r\nthree\r\nfour\r\n");
    EXPECT_TRUE(m_entry.m_flags & kMailHasHtml);
    EXPECT_EQ(Text(mail, kParseRawText | kParseKeepBreaks), "<br>one&nbsp;two<br>three<br>four\r\n");
    // Character references become their characters in the text form.
    EXPECT_EQ(Text(Crlf("Content-Type: text/html\n\n<p>a &amp; b &lt;c&gt; &quot;d&quot; &#12354;&#x3044;&#X3046; "
                        "&#8364; &copy; &bogus; &#xZZ; & x</p>\n")),
              std::string("\r\na & b <c> \"d\" ") + "あいう"_sj + " ? ? &bogus; &#xZZ; & x\r\n\r\n");
}

TEST_F(StoredMail, SignedMailKeepsItsSignatureAsTheSmimeFile)
{
    const std::string dir = m_home.Root();
    const std::string cmd = "cd " + dir +
                            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 2 "
                            "-subj /CN=t >/dev/null 2>&1 && printf 'hi\\r\\n' > m.txt && "
                            "openssl cms -sign -binary -in m.txt -signer c.pem -inkey k.pem -outform DER -out s.p7s && "
                            "base64 -w 76 s.p7s > s.b64";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(CanLoadCertificate(ReadFileBytes(dir + "/s.p7s")));
    const std::string lines = ReadFileBytes(dir + "/s.b64");
    const std::string mail = Crlf(
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=\"=_sig\"\n\n"
        "--=_sig\nContent-Type: text/plain\n\nhi\n"
        "--=_sig\nContent-Type: application/pkcs7-signature; name=smime.p7s\n"
        "Content-Disposition: attachment; filename=smime.p7s\nContent-Transfer-Encoding: base64\n\n" +
        lines + "--=_sig--\n");
    EXPECT_EQ(Text(mail), "hi\r\n");
    EXPECT_TRUE(m_entry.m_flags & kMailSmime);
    EXPECT_FALSE(m_entry.m_flags & kMailHasAttachment);
    EXPECT_EQ(m_entry.m_attachments, "");
    EXPECT_EQ(ReadFileBytes(m_entry.m_smimeFile), ReadFileBytes(dir + "/s.p7s"));
}

TEST(StoredMailHelpers, BoundaryTestVisibleTextAndSafeChars)
{
    CMailParseState state;
    SubHeader multipart;
    state.AddBoundary("Abc", multipart);
    EXPECT_EQ(IsBoundaryLine("--Abc", state), 1);
    EXPECT_EQ(IsBoundaryLine("--Abc--", state), 2);
    EXPECT_EQ(IsBoundaryLine("--Abc \t", state), 1);
    EXPECT_EQ(IsBoundaryLine("--Abc-- ", state), 2);
    for (const char* other : {"--abc", "-------Abc", "---Abc", "Abc", "--Abcdef", "--Abc-", "--Abc--x", "--Ab", "--"})
        EXPECT_EQ(IsBoundaryLine(other, state), 0) << other;

    EXPECT_FALSE(HasVisibleText(""));
    EXPECT_FALSE(HasVisibleText("\r\n\x81\x40@\r\n"));
    EXPECT_TRUE(HasVisibleText(" "));

    EXPECT_EQ(SafeFileNameChar('/'), 'F');
    EXPECT_EQ(SafeFileNameChar(':'), 'G');
    EXPECT_EQ(SafeFileNameChar('\x01'), '1');
    EXPECT_EQ(SafeFileNameChar('\0'), '0');
    EXPECT_EQ(SafeFileNameChar('\xB1'), '\xB1');
}

} // namespace

// Flowed text as RFC 3676 reads it: soft breaks joined (their blank kept, or dropped with
// DelSp=yes), a paragraph ended by a fixed line, a line of another quote depth or the
// signature line, space-stuffing undone.
TEST(StoredMailHelpers, FlowedTextIsJoinedAsRfc3676Says)
{
    struct Case {
        const char* text;
        bool delSp;
        const char* joined;
    };
    const Case cases[] = {
        {"First line \r\ncontinued\r\n", false, "First line continued\r\n"},
        {"First line \r\ncontinued\r\n", true, "First linecontinued\r\n"},
        {"a \r\nb \r\nc\r\nd\r\n", false, "a b c\r\nd\r\n"},
        {"Bye \r\n-- \r\nSato\r\n", false, "Bye \r\n-- \r\nSato\r\n"},
        {"Bye \r\n-- \r\nSato\r\n", true, "Bye\r\n-- \r\nSato\r\n"},
        {"> one \r\n>> two \r\n>> three\r\n", false, "> one \r\n>> two three\r\n"},
        {">one \r\n> two\r\n", false, "> one two\r\n"},
        {" From me\r\n  two blanks\r\n", false, "From me\r\n two blanks\r\n"},
        {"open end ", false, "open end "},
        {"lf only \nline\n", false, "lf only line\r\n"},
        {"para \r\n\r\nnext\r\n", false, "para \r\nnext\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinFlowedLines(c.text, c.delSp), c.joined) << c.text << " delsp " << c.delSp;
}
