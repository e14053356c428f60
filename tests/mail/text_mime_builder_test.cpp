// The plain-text mail builder: quoted-printable, text part preparation, the three charsets,
// attachments, signing, boundaries, and every mail read back by Python's email package.
#include "mail/text_mime_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "mail/boundary_rand.h"
#include "mail/header_encoders.h"
#include "mail/mime_build_parts.h"
#include "mail/mime_parts.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/mail/mime_test_support.h"
#include "tests/support/test_env.h"

using namespace brl::literals;
using brl::test::AsSentMail;
using brl::test::NoCr;
using brl::test::PartText;
using brl::test::Sha256Hex;
using brl::test::Str;
using brl::test::Utf8;

namespace {

// Each test gets a fresh fixture: a temporary home folder, captured message boxes, and fake merge
// and condition hooks that record their calls. Tests change `in`, build, and then compare both the
// raw text and what Python's parser reads back.
struct TextMimeFixture : ::testing::Test {
    brl::test::TempHome home;
    brl::test::MessageCapture boxes;
    brl::test::FakeMerger merger;
    brl::test::FakeConditions conditions;
    std::atomic<unsigned> checkMask{0};
    // Its hooks hold plain pointers to the members above, so those must live as long as any build
    // that uses this input.
    brl::MimeBuildInput in;

    void SetUp() override
    {
        // With seed 1 the first mail built on this thread gets boundary number 41, which the tests
        // below spell out. Another build before the tested one would shift it.
        brl::SeedBoundaryRand(1);
        in.body = "こんにちは、<NAME>様。\r\n二行目です。"_sj;
        in.hooks.merger = &merger;
        in.hooks.conditions = &conditions;
        in.hooks.checkMask = &checkMask;
    }

    // Names and attachment paths are CP932, as the builder takes them, while the file is written
    // under the UTF-8 form of the same path. The returned string can therefore go straight into
    // `in.attachments`.
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = brl::Utf8ToCp932(home.Root()) + "/" + name;
        brl::test::WriteFileBytes(brl::Cp932ToUtf8(path), bytes);
        return path;
    }
};

// Byte i is (i * 31 + 7) mod 256, giving 7, 38, 69 and so on. As 31 is odd, every 256 bytes in a
// row hold each value once, NUL, CR and LF included, so a transfer that alters such bytes changes
// the hash.
std::string Binary(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return s;
}

} // namespace

// Boundaries read as "%08d.%08d" always gave them: eight digits at least, a longer number
// whole, a negative one with its sign inside the eight.
TEST(MimeBoundary, NumbersArePaddedToEightDigits)
{
    // The width is a minimum, not a limit: 123456789 keeps its nine digits, and -5 becomes
    // -0000005, eight characters with the sign.
    const std::tuple<int, int, std::string> cases[] = {
        {0, 0, "----=_NextPart_00000000.00000000"},
        {41, 41, "----=_NextPart_00000041.00000041"},
        {12345678, 7, "----=_NextPart_12345678.00000007"},
        {123456789, 2147483647, "----=_NextPart_123456789.2147483647"},
        {-5, 3, "----=_NextPart_-0000005.00000003"},
    };
    for (const auto& [a, b, expected] : cases)
        EXPECT_EQ(brl::FormatMimeBoundary(a, b), expected);
}

TEST(QuotedPrintable, PlainJisText)
{
    EXPECT_TRUE(IsPlainJisText("abc"));
    // The circled digit passes although the Roman numeral below does not, so the check is not
    // simply a refusal of the whole NEC row.
    EXPECT_TRUE(IsPlainJisText("漢字とカナ①"_sj));
    EXPECT_FALSE(IsPlainJisText("Ⅰ"_sj));  // NEC special row
    EXPECT_FALSE(IsPlainJisText("ｱ"_sj));   // half-width katakana
}

TEST_F(TextMimeFixture, PlainJisMail)
{
    int ok = 1;
    in.priorityLine = "X-Priority: 1";
    in.notificationLine = "Disposition-Notification-To: a@b.jp\r\nBcc: evil@x.jp";
    std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(mime.substr(0, mime.find("\r\n\r\n") + 4),
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\";\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "X-Priority: 1\r\n"
              "Disposition-Notification-To: a@b.jp" "Bcc: evil@x.jp\r\n\r\n");
    // Read as unsigned char, since a byte above 0x7F held in a signed char would be negative and
    // pass the comparison. ISO-2022-JP switches character sets with escape sequences and stays
    // within seven bits.
    for (unsigned char c : mime)
        ASSERT_LT(c, 0x80);

    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "ご案内 <NAME>"_sj, 8));
    // The keyword stays in the subject because the builder merges only what is in `in`; the
    // subject is added afterwards by the test helper.
    EXPECT_EQ(Str(mail["subject"]), Utf8("ご案内 <NAME>"_sj));
    EXPECT_EQ(Str(mail["structure"]), "text/plain");
    // The body given has no final line break, but a mail of a single text part ends with one.
    // Compare the attachment test, where the text part has none.
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("こんにちは、Tanaka様。\n二行目です。\n"_sj));
    EXPECT_TRUE(mail["defects"].toArray().isEmpty());

    ASSERT_FALSE(merger.calls.empty());
    EXPECT_EQ(merger.calls[0].part, brl::kMergeBody);
    EXPECT_EQ(merger.calls[0].mode, brl::kMergePlain);
    EXPECT_EQ(merger.calls[0].flag, 1);
    EXPECT_EQ(conditions.calls, 0) << "conditions only when the job asks";
}

TEST_F(TextMimeFixture, QuotedPrintableRunOnText)
{
    in.job.quotedPrintable = true;
    in.job.conditions = true;
    // The run of 90 letters exceeds the 76 characters a quoted-printable line may have, so soft
    // breaks are needed, and they must vanish again on decoding. The two line breaks before the
    // second paragraph come back as one.
    in.body = std::string("一行目の文章は、\r\n次の行に続きます。\r\n\r\n段落２ "_sj) + std::string(90, 'x') +
              " end.\r\n#IF x\r\nhidden";
    int ok = 1;
    std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(conditions.calls, 1);
    EXPECT_NE(mime.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "QP", 8));
    // Single line breaks are gone, the paragraph break stays, the condition block is resolved.
    EXPECT_EQ(NoCr(PartText(mail, 0)),
              Utf8("一行目の文章は、次の行に続きます。\n段落２ "_sj) + std::string(90, 'x') + " end.\n");
}

TEST_F(TextMimeFixture, Utf8MailForSoftbank)
{
    // Carrier 4 selects UTF-8 in base64 instead of ISO-2022-JP.
    in.carrier = 4;
    in.body = "ソフトバンク宛の本文①です。"_sj;
    int ok = 1;
    std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(mime.substr(0, mime.find("\r\n\r\n") + 4),
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain;\r\n\tcharset=\"UTF-8\";\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n");
    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "件名"_sj, 4));
    EXPECT_EQ(Str(mail["subject"]), Utf8("件名"_sj));
    // Compared without removing CR: on this path the text comes back byte for byte, with no line
    // break added at its end.
    EXPECT_EQ(PartText(mail, 0), Utf8(in.body));
}

TEST_F(TextMimeFixture, Utf8BodyLinesOf57Bytes)
{
    in.carrier = 4;
    for (std::size_t n : {57u, 58u}) {
        in.body = std::string(n, 'a');
        int ok = 1;
        std::string mime = BuildTextMimeMessage(in, ok);
        std::string body = mime.substr(mime.find("\r\n\r\n") + 4);
        // 57 bytes fill one base64 line: 76 characters plus CR LF make 78. The 58th byte starts a
        // second line of four padded characters plus CR LF, hence 6 more.
        EXPECT_EQ(body.size(), n == 57 ? 78u : 78u + 6u) << body;
    }
}

TEST_F(TextMimeFixture, AttachmentsKeepTheirBytesAndNames)
{
    const std::string pdf = Binary(5000);
    // Neither 5000 nor 100001 is a multiple of three, so both files also exercise the base64
    // padding at the end.
    const std::string other = Binary(100001);
    std::string a = MakeFile("見積書.pdf"_sj, pdf);
    std::string b = MakeFile("data.zzqq", other);
    // The second attachment is named only by a keyword, which the fake merger replaces with this
    // path.
    merger.key1 = b;
    in.attachments = a + "|<KEY1>";
    int ok = 1;
    std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(boxes.messages.empty());
    const std::string b1 = "----=_NextPart_00000041.00000041";
    EXPECT_NE(mime.find("Content-Type: multipart/mixed;\r\n\tboundary=\"" + b1 + "\"\r\n"), std::string::npos);
    EXPECT_EQ(mime.find("00000042.00000041"), std::string::npos) << "unsigned mails use one boundary";

    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "添付"_sj, 8));
    // The type follows the file extension; an unknown one such as .zzqq falls back to
    // application/octet-stream.
    EXPECT_EQ(Str(mail["structure"]), "multipart/mixed(text/plain,application/pdf,application/octet-stream)");
    auto parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    // No final line break here: the one before a delimiter belongs to the delimiter, not to the
    // part.
    EXPECT_EQ(NoCr(PartText(mail, 0)), Utf8("こんにちは、Tanaka様。\n二行目です。"_sj));
    EXPECT_EQ(Str(parts[1].toObject()["name"]), Utf8("見積書.pdf"_sj));
    EXPECT_EQ(Str(parts[1].toObject()["filename"]), Utf8("見積書.pdf"_sj));
    EXPECT_EQ(Str(parts[1].toObject()["sha256"]), Sha256Hex(pdf));
    EXPECT_EQ(Str(parts[2].toObject()["name"]), "data.zzqq");
    EXPECT_EQ(parts[2].toObject()["size"].toInt(), 100001);
    EXPECT_EQ(Str(parts[2].toObject()["sha256"]), Sha256Hex(other));
    EXPECT_TRUE(mail["defects"].toArray().isEmpty());

    bool attachmentMerged = false;
    // The merger must see the keyword alone, which shows that the list is split at "|" before its
    // entries are merged.
    for (const auto& call : merger.calls)
        attachmentMerged |= call.part == brl::kMergeAttachment && call.text == "<KEY1>";
    EXPECT_TRUE(attachmentMerged);
}

TEST_F(TextMimeFixture, MissingOrUnreadableAttachmentFailsTheMail)
{
    std::string good = MakeFile("ok.txt", "fine");
    std::string folder = brl::Utf8ToCp932(home.Root()) + "/sub.txt";
    brl::CreateDirectory(folder);  // exists as a name but cannot be read as a file
    // The readable file stands between the two bad ones, so the test also shows that a failure
    // does not stop the entries after it.
    in.attachments = brl::Utf8ToCp932(home.Root()) + "/missing.txt|" + good + "|" + folder;
    int ok = 1;
    std::string mime = BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
    // One message for each bad entry. The check is an ASSERT because the next lines index into the
    // list.
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[0].text, brl::AttachmentErrorText());
    EXPECT_EQ(boxes.messages[0].flags, unsigned(brl::MB_ICONQUESTION | brl::MB_OK));
    auto mail = brl::test::ParseWithPython(AsSentMail(mime, "x", 8));
    EXPECT_EQ(Str(mail["structure"]), "multipart/mixed(text/plain,text/plain)");
    EXPECT_EQ(mail["parts"].toArray()[1].toObject()["name"].toString(), "ok.txt");

    // During a timed send nothing is shown, the mail still fails.
    boxes.messages.clear();
    in.hooks.quiet = true;
    // Set back to 1 so that the 0 below can only come from this build.
    ok = 1;
    BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(TextMimeFixture, SignedMailSignsExactlyTheFirstPart)
{
    brl::test::FakeSigner signer;
    in.hooks.signer = &signer;
    in.job.sign = true;
    in.job.signName = "CN=Sender";
    for (bool withAttachment : {false, true}) {
        in.attachments = withAttachment ? MakeFile("a.txt", "attached\r\n") : "";
        // Without a new seed the second round would draw the next number, 18467, and the fixed
        // boundaries below would not match.
        brl::SeedBoundaryRand(1);
        int ok = 1;
        std::string mime = BuildTextMimeMessage(in, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(signer.certName, "CN=Sender");
        const std::string b1 = "----=_NextPart_00000041.00000041";
        const std::string b2 = "----=_NextPart_00000042.00000041";
        EXPECT_NE(mime.find("Content-Type: multipart/signed;\r\n     protocol=\"application/x-pkcs7-signature\";\r\n"
                            "     micalg=sha-256;\r\n     boundary=\"" + b1 + "\"\r\n"),
                  std::string::npos);
        // The signed entity is what stands between the first two delimiters of B1.
        std::size_t first = mime.find("--" + b1 + "\r\n") + b1.size() + 4;
        // The search includes the CR LF before the delimiter, so that line break is left out of
        // the signed content. If the signer were given it, or one byte less, a verifier would hash
        // something else.
        std::size_t second = mime.find("\r\n--" + b1 + "\r\n", first);
        EXPECT_EQ(signer.content, mime.substr(first, second - first));
        // The second boundary belongs to the inner multipart/mixed, which exists only when there
        // is an attachment. Its first number is one above that of the outer boundary.
        EXPECT_EQ(mime.find("--" + b2) != std::string::npos, withAttachment);

        auto mail = brl::test::ParseWithPython(AsSentMail(mime, "sig", 8));
        EXPECT_EQ(Str(mail["micalg"]), "sha-256");
        EXPECT_EQ(Str(mail["structure"]),
                  withAttachment ? "multipart/signed(multipart/mixed(text/plain,text/plain),application/x-pkcs7-signature)"
                                 : "multipart/signed(text/plain,application/x-pkcs7-signature)");
        auto parts = mail["parts"].toArray();
        EXPECT_EQ(parts.last().toObject()["size"].toInt(), 13);
    }
    signer.fail = true;
    int ok = 1;
    BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0);
    in.hooks.signer = nullptr;
    ok = 1;
    BuildTextMimeMessage(in, ok);
    EXPECT_EQ(ok, 0) << "signing asked without a signer";
}

TEST_F(TextMimeFixture, SignatureVerifiesWithOpenssl)
{
    brl::test::OpensslSigner signer(home.Root());
    ASSERT_TRUE(signer.ready);
    in.hooks.signer = &signer;
    in.job.sign = true;
    // Together the cases put a lone text part, a quoted-printable mail with an attachment, and a
    // UTF-8 mail with an attachment under the signature.
    struct Case {
        int carrier;
        bool qp;
        bool attachment;
    } cases[] = {{8, false, false}, {8, true, true}, {4, false, true}};
    for (const Case& c : cases) {
        in.carrier = c.carrier;
        in.job.quotedPrintable = c.qp;
        in.attachments = c.attachment ? MakeFile("a.bin", Binary(3000)) : "";
        int ok = 1;
        std::string mime = BuildTextMimeMessage(in, ok);
        ASSERT_EQ(ok, 1);
        std::string mail = AsSentMail(mime, "署名"_sj, c.carrier);
        EXPECT_TRUE(signer.Verify(mail)) << c.carrier << c.qp << c.attachment;
        // A changed byte of the signed part breaks the signature.
        std::string tampered = mail;
        // Offset 5 is the "p" of "plain". Media types ignore case, so the mail still means the
        // same, yet the signature must fail because it covers the exact bytes.
        tampered[tampered.find("text/plain") + 5] = 'P';
        EXPECT_FALSE(signer.Verify(tampered));
    }
}

TEST_F(TextMimeFixture, BoundariesFollowTheThreadsOwnSequence)
{
    auto boundaryOf = [](const std::string& mime) {
        // 10 is the length of the text searched for, so the result starts just behind the opening
        // quote.
        std::size_t at = mime.find("boundary=\"") + 10;
        return mime.substr(at, mime.find('"', at) - at);
    };
    // An unsigned mail without attachments has no boundary at all, so one is needed here.
    in.attachments = MakeFile("a.txt", "x");
    int ok = 1;
    EXPECT_EQ(boundaryOf(BuildTextMimeMessage(in, ok)), "----=_NextPart_00000041.00000041");
    // One number is drawn for each mail and used for both halves, so the second mail shows the
    // second number of the sequence.
    EXPECT_EQ(boundaryOf(BuildTextMimeMessage(in, ok)), "----=_NextPart_00018467.00018467");
    // A fresh thread starts its own sequence from the start, whatever other threads drew.
    std::string fromThread;
    std::thread t([&] {
        int okT = 1;
        fromThread = boundaryOf(BuildTextMimeMessage(in, okT));
    });
    // The thread uses `in` and the hooks by reference; they are shared without a lock only because
    // this thread does nothing until the join.
    t.join();
    EXPECT_EQ(fromThread, "----=_NextPart_00000041.00000041");
}

TEST_F(TextMimeFixture, TextPartPreparation)
{
    int ok = 1;
    EXPECT_EQ(PrepareTextPartBody("", 0, ok, in.job, in.hooks, 1, true), "");
    // Bits are added to the shared mask, so the test looks at its own bit and ignores the others.
    EXPECT_EQ(checkMask.load() & brl::kCheckEmptyBody, brl::kCheckEmptyBody);

    // Half-width katakana go out full-width; wrapping cuts long lines.
    in.job.wrap = true;
    // The width counts CP932 bytes after merging and widening: three full-width characters take 6
    // and "Tana" fills the line to 10. The merged name is therefore cut in the middle, as "Tana"
    // and "ka".
    in.job.wrapWidth = 10;
    std::string text = PrepareTextPartBody("ｶﾞｲﾄﾞ<NAME>abcdefghij"_sj, 0, ok, in.job, in.hooks, 1, false);
    EXPECT_EQ(text, "ガイドTana\r\nkaabcdefgh\r\nij"_sj);
    EXPECT_EQ(ok, 1);

    // An unresolved keyword clears the flag.
    PrepareTextPartBody("<BAD>", 0, ok, in.job, in.hooks, 1, true);
    EXPECT_EQ(ok, 0);

    // The preview form reports characters outside plain JIS.
    checkMask = 0;
    ok = 1;
    PrepareTextPartBody("Ⅱ"_sj, 1, ok, in.job, in.hooks, 1, false);
    EXPECT_EQ(checkMask.load() & brl::kCheckNotPlainJis, brl::kCheckNotPlainJis);
    // The second argument, 1 here and 0 above, chooses the preview, and the merger is told so
    // through its mode.
    EXPECT_EQ(merger.calls.back().mode, brl::kMergePreviewPage);
}

TEST_F(TextMimeFixture, GoldenTextMail)
{
    in.attachments = MakeFile("案内.txt"_sj, "添付の中身\r\n"_sj) + "|" + MakeFile("logo.gif", Binary(200));
    in.priorityLine = "X-Priority: 5";
    int ok = 1;
    std::string mime = BuildTextMimeMessage(in, ok);
    ASSERT_EQ(ok, 1);
    // Compares the whole mail with a stored one, which works only because the fixed seed makes the
    // boundary the same on every run.
    brl::test::ExpectGolden(mime, "text_mail.eml");
}
