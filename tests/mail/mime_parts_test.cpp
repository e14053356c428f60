// The Base64 codec, Base64 line layout and the file part's sub-header.
#include "mail/mime_parts.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/test_env.h"

using namespace brl::literals;

namespace {

// Fills n bytes by stepping 7 from 3: 3, 10, 17 and so on. As 7 is odd, the step meets all 256
// byte values before one repeats, so a codec that mishandles a single value shows up once n
// reaches 256. The zero byte comes first at index 219 (219 * 7 + 3 = 1536 = 6 * 256).
std::string AllBytes(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

} // namespace

TEST(MimeBase64, EncodesAndDecodesBinaryData)
{
    CBase64 codec;
    EXPECT_EQ(codec.EncodeToString("abc"), "YWJj");
    EXPECT_EQ(codec.EncodeToString("a"), "YQ==");
    EXPECT_EQ(codec.EncodeToString("ab"), "YWI=");
    EXPECT_EQ(codec.EncodeToString(""), "");
    // Sizes 0 to 3 meet each padding form, and 56 to 58 lie around the 57 bytes of one mail line.
    // Only the 1000-byte case is long enough to reach a zero byte, at index 219, so keep a size
    // above that.
    for (std::size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
        std::string data = AllBytes(n);  // holds NUL bytes
        std::string back;
        EXPECT_EQ(codec.Decode(codec.EncodeToString(data), back), n);
        EXPECT_EQ(back, data) << n;
    }
    std::string out;
    // "YW" carries 12 bits: the whole byte "a" and four bits over, which make no byte. Hence the
    // count is 1, though "Jj" after the blank would have decoded.
    EXPECT_EQ(codec.Decode("YW Jj", out), 1u) << "a foreign byte ends the decoding";
}

TEST(MimeBase64, LinesOf57BytesGive76Characters)
{
    std::string out;
    // 57 bytes are 19 groups of three, and each group gives four characters: 76, and 78 with CR
    // LF.
    brl::AppendBase64Lines(out, std::string(57, 'x'));
    EXPECT_EQ(out.size(), 78u);
    EXPECT_EQ(out.substr(76), "\r\n");
    out.clear();
    // The 58th byte goes to a line of its own: "eA==" and CR LF, 6 characters more. The last line
    // ends with CR LF as well, so a caller can put the next text straight behind it.
    brl::AppendBase64Lines(out, std::string(58, 'x'));
    EXPECT_EQ(out.size(), 78u + 6u);
    EXPECT_EQ(out.substr(78), "eA==\r\n");
    out.clear();
    // Empty data gives no line at all, not even a line end.
    brl::AppendBase64Lines(out, "");
    EXPECT_EQ(out, "");
}

TEST(MimeFilePart, SubHeaderByTypeAndName)
{
    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    // The sub-header comes from the path's text: the test makes no file under "/d/", and just the
    // last path component reaches the two name parameters. The text ends with the empty line, so
    // the body can follow directly.
    EXPECT_EQ(agent.BuildSubHeader("/d/report.pdf", "", 0, true),
              "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n");
    // An extension with no known type falls back to application/octet-stream, and there the name
    // stands in a parameter called "file" instead of "name".
    EXPECT_EQ(agent.BuildSubHeader("/d/data.zzqq", "", 0, true),
              "Content-Type: application/octet-stream; file=\"data.zzqq\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"data.zzqq\"\r\n\r\n");
    // An inline image: the Content-ID line stands where the disposition would.
    EXPECT_EQ(agent.BuildSubHeader("/d/a.gif", "Content-ID: <x1>\r\n", 0, true),
              "Content-Type: image/gif; name=\"a.gif\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-ID: <x1>\r\n\r\n");

    const std::string jp = "見積書.pdf"_sj;
    // The name goes in as Shift-JIS and comes out as ISO-2022-JP in Base64. The searches below
    // include both quotes and the line end, so the whole name has to sit in one encoded word, the
    // same in both fields.
    std::string word = "=?ISO-2022-JP?B?" + EncodeJisBase64(jp) + "?=";
    std::string header = agent.BuildSubHeader("/d/" + jp, "", 0, true);
    EXPECT_NE(header.find("; name=\"" + word + "\"\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("filename=\"" + word + "\"\r\n"), std::string::npos) << header;

    // A name that would break the quoted parameter or start a header line goes encoded.
    for (std::string bad : {std::string("a\"b.txt"), std::string("x\r\nBcc: y.txt")}) {
        std::string h = agent.BuildSubHeader("/d/" + bad, "", 0, true);
        // Searching for the raw name covers both cases: a bare quote would end the parameter
        // early, and a bare CR LF would make "Bcc:" a header field of its own.
        EXPECT_EQ(h.find(bad), std::string::npos) << h;
        EXPECT_NE(h.find("=?ISO-2022-JP?B?"), std::string::npos) << h;
    }
}

TEST(MimeFilePart, WholeFileOrNothing)
{
    brl::test::TempHome home;
    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    const std::string empty = home.Root() + "/empty.bin";
    brl::test::WriteFileBytes(empty, "");
    // The "X" stands for mail text already built: AppendPart has to add behind it, and further
    // down a failed call has to leave it as it was.
    std::string out = "X";
    ASSERT_TRUE(agent.AppendPart(empty, "", 0, true, out));
    EXPECT_EQ(out, "X" + agent.BuildSubHeader(empty, "", 0, true) + "\r\n") << "an empty file gives one empty line";

    // 300000 bytes are 5263 full lines of 57 and 9 bytes over, so the last line is a short one of
    // 12 characters.
    const std::string data = AllBytes(300000);  // more than one read chunk of the old reader
    const std::string big = home.Root() + "/big.bin";
    brl::test::WriteFileBytes(big, data);
    out.clear();
    ASSERT_TRUE(agent.AppendPart(big, "", 0, true, out));
    // The first empty line ends the sub-header; the 4 steps over its CR LF CR LF to the Base64
    // text.
    std::size_t bodyAt = out.find("\r\n\r\n") + 4;
    std::string b64 = out.substr(bodyAt);
    // One CR LF ends the last Base64 line, the other is the part's closing empty line. This has to
    // be an ASSERT: the loop below ends only because the text ends in CR LF. Without that, find
    // would give npos, and npos + 2 wraps round to 1, so the loop would start over for good.
    ASSERT_EQ(b64.substr(b64.size() - 4), "\r\n\r\n");
    std::string joined;
    // The line ends are taken out before decoding, because the decoder stops at a foreign byte.
    for (std::size_t i = 0; i < b64.size();) {
        std::size_t e = b64.find("\r\n", i);
        EXPECT_LE(e - i, 76u);
        joined += b64.substr(i, e - i);
        i = e + 2;
    }
    std::string back;
    CBase64().Decode(joined, back);
    EXPECT_EQ(back, data);

    out = "X";
    EXPECT_FALSE(agent.AppendPart(home.Root() + "/missing.bin", "", 0, true, out));
    EXPECT_EQ(out, "X");
    // On Linux a folder can be opened for reading and fails only at the first read, later than a
    // missing file does. Even then no sub-header may be left behind in the output.
    const std::string unreadable = home.Root() + "/folder.bin";
    brl::CreateDirectory(unreadable);
    EXPECT_FALSE(agent.AppendPart(unreadable, "", 0, true, out));
    EXPECT_EQ(out, "X");
}

TEST(MimeFilePart, SignaturePart)
{
    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    std::string out;
    agent.AppendSignaturePart("abc", out);
    EXPECT_EQ(out,
              "Content-Type: application/x-pkcs7-signature; name=\"smime.p7s\";\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment;\r\n"
              " filename=\"smime.p7s\"\r\n\r\n"
              "YWJj\r\n\r\n");
}

// A stored mail attached goes as the mail it is (message/rfc822 in 7bit or 8bit, which RFC 2046
// asks for) with CR LF line ends and lines a hop takes, and Python's email reads the mail held
// in it: its subject and its text. Bytes that are no mail go as data.
TEST(MimeFilePart, StoredMailGoesAsAMailAReaderReads)
{
    brl::test::TempHome home;
    // Longer than the 998 characters a mail line may have.
    const std::string longLine(1500, 'x');
    struct Case {
        const char* name;
        std::string file;
        const char* encoding;  // of the part; empty: the bytes go as data
        std::string text;      // the held mail's text, as Python reads it (CR left out)
    };
    // The long line has to come back whole although no line of the part may pass 998, so simply
    // breaking it would fail. The NUL case gives its length, 14, because a std::string made from
    // the bare literal would stop at the NUL.
    const Case cases[] = {
        {"ASCII, LF line ends", "From: a@example.jp\nSubject: held\n\nfirst\nsecond\n", "7bit", "first\nsecond\n"},
        {"Shift-JIS 8-bit text, no line end at the end",
         "From: a@example.jp\r\nSubject: held\r\nContent-Type: text/plain; charset=shift_jis\r\n\r\n本文です"_sj,
         "8bit", "本文です\n"_sj},
        {"a line too long for a hop", "From: a@example.jp\r\nSubject: held\r\n\r\n" + longLine + "\r\n", "7bit",
         longLine + "\n"},
        {"no mail: a NUL byte", std::string("From: a\0b\r\n\r\nx", 14), "", ""},
        {"no mail: no header field first", "hello world\r\n\r\nx: y\r\n", "", ""},
    };
    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string part;
        // The bytes are handed over directly; the path serves for the name, and no fwd.eml is
        // written.
        agent.AppendFileData(home.Root() + "/fwd.eml", c.file, {}, part);
        const std::string mail = "From: b@example.jp\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                                 "Content-Type: text/plain\r\n\r\nouter\r\n--b1\r\n" + part + "\r\n--b1--\r\n";
        const QJsonObject got = brl::test::ParseWithPython(mail);
        EXPECT_TRUE(got["defects"].toArray().isEmpty()) << mail;
        const QJsonArray parts = got["parts"].toArray();
        // The reader lists leaf parts: the outer text, then either the held mail's text or the
        // data part. An ASSERT, since parts[1] is read below.
        ASSERT_EQ(parts.size(), 2) << mail;
        if (std::string(c.encoding).empty()) {
            EXPECT_TRUE(part.starts_with("Content-Type: application/octet-stream; file=\"fwd.eml\"\r\n"
                                         "Content-Transfer-Encoding: base64\r\n")) << part;
            // Equal hashes mean that bytes sent as data arrive unchanged, with no line end
            // touched.
            EXPECT_EQ(brl::test::Str(parts[1].toObject()["sha256"]), brl::test::Sha256Hex(c.file));
            continue;
        }
        EXPECT_TRUE(part.starts_with("Content-Type: message/rfc822; name=\"fwd.eml\"\r\n"
                                     "Content-Transfer-Encoding: " + std::string(c.encoding) + "\r\n")) << part;
        EXPECT_EQ(brl::test::Str(got["structure"]), "multipart/mixed(text/plain,message/rfc822(text/plain))");
        EXPECT_EQ(brl::test::NoCr(brl::test::Str(parts[1].toObject()["text"])), brl::test::Utf8(c.text));
        // The limit of 998 leaves out the CR LF, as does end - at.
        for (std::size_t at = 0, end; (end = part.find("\r\n", at)) != std::string::npos; at = end + 2)
            EXPECT_LE(end - at, 998u);
        // The part begins with a header line, so the first LF is never at index 0 and at - 1 stays
        // inside the text.
        for (std::size_t at = part.find('\n'); at != std::string::npos; at = part.find('\n', at + 1))
            EXPECT_EQ(part[at - 1], '\r') << "a line ends with CR LF: " << at;
    }
}
