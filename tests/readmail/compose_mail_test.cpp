// The compose window's rules without a window: address line counts, the reply body with its
// signature marker, subjects, quotes, the From header, the sender fields of a server, the
// checks before a send and the reply record made from a stored mail.
#include "readmail/compose_mail.h"

#include "core/signature_files.h"
#include "platform/fs.h"
#include "store/mail_item_file.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// The result is the number of commas outside quotes, held between 1 and 3: no comma and one comma
// give 1, two give 2, three give 3, and the five in "a,b,c,d,e,f" still give 3. The comma in
// "Sato, Taro" belongs to the name, so that line counts one comma, not two.
TEST(ComposeRules, AddressLineCountsCommasOutsideQuotes)
{
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"", 1},
        {"a@x.jp", 1},
        {"a@x.jp,b@x.jp", 1},
        {"a@x.jp,b@x.jp,c@x.jp", 2},
        {"a@x.jp,b@x.jp,c@x.jp,d@x.jp", 3},
        {"a,b,c,d,e,f", 3},
        {"\"Sato, Taro\" <a@x.jp>,b@x.jp", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountAddressLines(c.text), c.lines) << c.text;
    // A trail byte that looks like a comma stays inside its character.
    EXPECT_EQ(CountAddressLines("\x83\x2C@x.jp"), 1);
}

TEST(ComposeRules, ReplyBodyCutsTheSignatureAtItsMarker)
{
    const std::string sig = "A\r\n[@]\r\nB\r\n";
    const std::string header = "\r\n----- Original Message -----\r\n";
    const std::string quote = "> q\r\n";
    // With the last argument true, the header and quote take the place of the marker: "A" stays
    // above them and what follows the marker, beginning with its line end, comes below. With false
    // the signature goes on top as it is, marker included.
    EXPECT_EQ(AssembleReplyBody(sig, header, quote, true), "A\r\n" + header + quote + "\r\nB\r\n");
    EXPECT_EQ(AssembleReplyBody(sig, header, quote, false), sig + "\r\n" + header + quote);
    // Text between two markers is dropped; no marker keeps the whole signature on top.
    EXPECT_EQ(AssembleReplyBody("A[@]x[@]B", "", "> q", true), "A> qB");
    // A line end is put between signature and quote when there is no marker to cut at, so the
    // quote starts on its own line.
    EXPECT_EQ(AssembleReplyBody("A", "", "> q", true), "A\r\n> q");
    // ゼ (83 5B) and 夕 (97 5B) end in '[': 「ゼ@]」 holds the marker's bytes but no marker.
    const struct {
        std::string signature;
        std::string body;
    } shifted[] = {
        {"ゼ@]\r\n[@]\r\nB"_sj, "ゼ@]\r\n"_sj + header + quote + "\r\nB"},
        {"山田ゼ@]"_sj, "山田ゼ@]\r\n"_sj + header + quote},
        {"A[@]x夕@]B"_sj, "A"_sj + header + quote + "x夕@]B"_sj},
    };
    for (const auto& c : shifted)
        EXPECT_EQ(AssembleReplyBody(c.signature, header, quote, true), c.body) << c.signature;
    // The caret goes to the start of the second line: three characters of "sig" and two for CR LF
    // give 5. Without a line end it stays at 0.
    EXPECT_EQ(InitialBodyCaret("sig\r\nline2"), 5);
    EXPECT_EQ(InitialBodyCaret("no line end"), 0);
}

TEST(ComposeRules, WidthFontSubjectAndQuote)
{
    // Widths from 10 to 200 are kept, both ends included. Anything outside, such as 9 or 201,
    // becomes 72.
    for (auto [in, out] : {std::pair{5, 72}, {300, 72}, {10, 10}, {200, 200}, {9, 72}, {201, 72}})
        EXPECT_EQ(NormalizeAutoCol(in), out) << in;
    // A step changes the size by one and keeps the sign, so -13 grows to -14 and 12 shrinks to 11.
    // Shrinking stops at a size of 3 for either sign.
    struct Step {
        int height;
        bool larger;
        int result;
    } steps[] = {{-4, false, -3}, {-3, false, -3}, {3, false, 3}, {3, true, 4}, {-13, true, -14}, {12, false, 11}};
    for (const Step& s : steps)
        EXPECT_EQ(StepBodyFontHeight(s.height, s.larger), s.result) << s.height << s.larger;

    // A reply does not repeat a prefix the subject already has, whatever its case, and leaves its
    // spelling alone. "Fw:" does not count as a reply prefix, and a forward puts "Fwd: " in front
    // of "Re:" as well.
    EXPECT_EQ(ReplySubject(kComposeReply, "RE: hello"), "RE: hello");
    EXPECT_EQ(ReplySubject(kComposeReplyAll, "re:x"), "re:x");
    EXPECT_EQ(ReplySubject(kComposeReply, "Fw: hello"), "Re: Fw: hello");
    EXPECT_EQ(ReplySubject(kComposeForward, "Re: hello"), "Fwd: Re: hello");

    // A lone CR, a lone LF and CR LF each end a line, and the result uses CR LF throughout. Text
    // that closes with a line end gets one more, empty quoted line.
    EXPECT_EQ(QuoteSourceText("one\rtwo\r\nthree"), "> one\r\n> two\r\n> three");
    EXPECT_EQ(QuoteSourceText("a\n"), "> a\r\n> ");
}

TEST(ComposeRules, AddressListLinesBreakAfterEveryThirdEntry)
{
    EXPECT_EQ(FormatAddressListLines("A <a@x.jp>, b@x.jp;\"C, D\" <c@x.jp>,,d@x.jp"),
              "A <a@x.jp>,b@x.jp,\"C, D\" <c@x.jp>,\r\nd@x.jp");
}

TEST(ComposeRules, FromHeaderEncodesANameAndNeverCarriesALineBreak)
{
    // Only the name is encoded. The address stays plain ASCII, and a name that is ASCII already is
    // left as typed.
    EXPECT_EQ(ComposeFromHeader("山田 <yamada@x.jp>"_sj), "=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@x.jp>");
    EXPECT_EQ(ComposeFromHeader("Taro <taro@x.jp>"), "Taro <taro@x.jp>");
    EXPECT_EQ(ComposeFromHeader("bare@x.jp"), "bare@x.jp");
    // A line break kept here would end the From header and turn the rest into a header of its own,
    // in this case a Bcc.
    const std::string injected = ComposeFromHeader("Evil\r\nBcc: all@x.jp <e@x.jp>");
    EXPECT_EQ(injected.find('\r'), std::string::npos);
    EXPECT_EQ(injected.find('\n'), std::string::npos);
}

TEST(ComposeRules, ServerChoiceFillsTheSenderFields)
{
    ServerTable servers{};
    servers[0].m_srvIdent = "main";
    servers[0].m_srvMail = "me@x.jp";
    servers[1].m_srvIdent = "noname";
    servers[1].m_srvName = "";
    servers[1].m_srvMail = "bare@x.jp";
    servers[1].m_srvReply = "reply@x.jp";
    servers[2].m_srvIdent = "nomail";
    servers[2].m_srvName = "Ghost";
    std::string from = "old", reply = "oldreply";
    // An entry without a name gives its bare address, with no angle brackets or empty quotes
    // around it.
    ASSERT_TRUE(SenderFieldsForServer(servers, "noname", from, reply));
    EXPECT_EQ(from, "bare@x.jp");
    EXPECT_EQ(reply, "reply@x.jp");
    from = "kept";
    reply = "kept";
    // Finding the entry is enough for true, even when it has no address to offer. Both strings are
    // then left as the caller passed them.
    ASSERT_TRUE(SenderFieldsForServer(servers, "nomail", from, reply));
    EXPECT_EQ(from, "kept");
    EXPECT_EQ(reply, "kept");
    EXPECT_FALSE(SenderFieldsForServer(servers, "missing", from, reply));

    CSignatureSet signatures;
    signatures.m_signs[1].m_name = "Work";
    // Ids 1813 and 1814 stand for slots 0 and 1, shown to the user as signatures 1 and 2. A slot
    // without a name gets the word for "undefined" in place of the name.
    EXPECT_EQ(ComposeToolTipText(1813, signatures), std::string("カーソルの位置に署名１(未定義)を挿入する"_sj));
    EXPECT_EQ(ComposeToolTipText(1814, signatures), std::string("カーソルの位置に署名２(Work)を挿入する"_sj));
    EXPECT_EQ(ComposeToolTipText(1030, signatures),
              std::string("メールの送付先を指定します、複数ある場合はカンマかセミコロンで区切って指定します"_sj));
    // An id without a tip gives an empty string.
    EXPECT_EQ(ComposeToolTipText(4242, signatures), "");
}

// Every question is answered with Cancel unless a test changes capture.answer. The questions are
// recorded, so the tests can check how many were asked and in which order.
class ComposeChecks : public ::testing::Test {
protected:
    test::TempHome home;
    test::MessageCapture capture{IDCANCEL};
};

// A missing To cannot be confirmed away: the reason comes back as the return value, and no message
// box is shown.
TEST_F(ComposeChecks, EmptyToStopsWithoutAQuestion)
{
    CMailItem item;
    item.m_body = "b";
    EXPECT_EQ(ValidateComposedMail(item), std::string("メールの必須項目（宛先、本文）が無指定です。"_sj));
    EXPECT_TRUE(capture.messages.empty());
}

// A Cancel on the body question does not skip the subject question; both are asked and one Cancel
// is enough to stop the send. An empty result means the mail may go out.
TEST_F(ComposeChecks, BodyAndSubjectAreBothAskedAfterACancel)
{
    CMailItem item;
    item.m_to = "a@x.jp";
    EXPECT_EQ(ValidateComposedMail(item), std::string("ﾒｰﾙ送信をキャンセルしました"_sj));
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, std::string("メール本文が存在しません。このまま送信しますか？"_sj));
    EXPECT_EQ(capture.messages[1].text, std::string("メール件名が存在しません。このまま送信しますか？"_sj));
    capture.messages.clear();
    capture.answer = IDOK;
    EXPECT_EQ(ValidateComposedMail(item), "");
    EXPECT_EQ(capture.messages.size(), 2u);
}

TEST_F(ComposeChecks, OneQuestionPerMissingAttachmentAndCancelStops)
{
    test::ScratchDir dir;
    test::WriteFileBytes(dir.File("ok.bin"), "x");
    CMailItem item;
    item.m_to = "a@x.jp";
    item.m_body = "b";
    item.m_subject = "s";
    // Paths are separated by "|". The existing file sits between the two missing ones, so a Cancel
    // at gone1.bin must stop the loop before gone2.bin, while OK twice gives exactly two questions
    // and none for ok.bin.
    item.m_attachments = dir.File("gone1.bin") + "|" + dir.File("ok.bin") + "|" + dir.File("gone2.bin");
    EXPECT_EQ(ValidateComposedMail(item), std::string("ﾒｰﾙ送信をキャンセルしました"_sj));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, std::string("添付ファイルに誤りを検出しました。このまま送信しますか？"_sj));
    capture.messages.clear();
    capture.answer = IDOK;
    EXPECT_EQ(ValidateComposedMail(item), "");
    EXPECT_EQ(capture.messages.size(), 2u);
}

// Holds a server table with one complete entry, two signatures on disk and a source pointing at
// both. The tests set the kind and the mail, then let PrepareComposeItem fill the record.
class ComposeReplyRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        servers[0].m_srvIdent = "main";
        servers[0].m_srvName = "Me";
        servers[0].m_srvMail = "me@x.jp";
        servers[0].m_svrSmtpName = "smtp.x.jp";
        servers[0].m_srvFlag = 1;
        servers[0].m_srvSignNo = -2;
        // The source keeps a pointer to the fixture's table, so entries a test adds later are seen
        // by PrepareComposeItem as well.
        source.servers = &servers;
        source.mailFolder = dir.Path();
        source.sigDefault = 1;
        CSignatureSet set;
        set.m_signs[0] = {"one", "sig one\r\n"};
        set.m_signs[1] = {"two", "sig two\r\n"};
        // The signatures are written to the folder that source.mailFolder names, which is where
        // the record's preset body gets them from.
        ASSERT_TRUE(ReadWriteSignatures(1, set, dir.Path()));
    }
    // The headers must end with CR LF, as the line end added here forms the empty line before the
    // body. Each call overwrites the same mail.eml, so an earlier path then leads to the new mail.
    std::string Mail(const std::string& headers, const std::string& body = "line1\r\nline2\r\n")
    {
        const std::string path = dir.File("mail.eml");
        test::WriteFileBytes(path, headers + "\r\n" + body);
        return path;
    }

    test::TempHome home;
    test::ScratchDir dir;
    ServerTable servers{};
    ComposeSource source;
    CMailItem item;
};

TEST_F(ComposeReplyRecord, AReplyTakesReplyToThreadQuoteAndTheDefaultSignature)
{
    source.kind = kComposeReply;
    source.mailFile = Mail("From: Sender <s@x.jp>\r\nTo: me@x.jp\r\nReply-To: back@x.jp\r\nSubject: RE: topic\r\n"
                           "Message-ID: <m@x.jp>\r\nReferences: <r@x.jp>\r\n");
    ASSERT_TRUE(PrepareComposeItem(source, item));
    EXPECT_EQ(item.m_title, std::string("返信"_sj));
    EXPECT_EQ(item.m_to, "back@x.jp");
    EXPECT_EQ(item.m_subject, "RE: topic");
    EXPECT_EQ(item.m_inReplyTo, "<m@x.jp>");
    // The thread grows by one: the References of the mail answered, followed by its own
    // Message-ID.
    EXPECT_EQ(item.m_references, "<r@x.jp> <m@x.jp>");
    // 16 bytes cover both quoted lines: 7 for "> line1", 2 for CR LF and 7 for "> line2".
    EXPECT_EQ(item.m_quotedText.substr(0, 16), "> line1\r\n> line2");
    EXPECT_EQ(item.m_quoteHeader, "");
    EXPECT_EQ(item.m_presetBody, "sig two\r\n");   // SrvSignNo -2 takes SigDefault 1
    EXPECT_EQ(item.m_from, "Me <me@x.jp>");
    EXPECT_EQ(item.m_serverIndex, 0);
}

TEST_F(ComposeReplyRecord, ReplyToAllAndTheHeaderBlock)
{
    source.kind = kComposeReplyAll;
    source.headerBlock = true;
    source.mailFile = Mail("From: Sender <s@x.jp>\r\nTo: a@x.jp, b@x.jp\r\nCc: c@x.jp, S@X.JP\r\nSubject: hi\r\n"
                           "Date: Mon, 1 Jan 2024 10:00:00 +0900\r\nMessage-ID: <m@x.jp>\r\n");
    ASSERT_TRUE(PrepareComposeItem(source, item));
    EXPECT_EQ(item.m_to, "a@x.jp, b@x.jp");
    EXPECT_EQ(item.m_cc, "c@x.jp, S@X.JP");
    // With no References in the mail, its Message-ID alone starts the thread.
    EXPECT_EQ(item.m_references, "<m@x.jp>");
    EXPECT_EQ(item.m_quoteHeader.rfind("\r\n----- Original Message -----\r\n", 0), 0u);
    EXPECT_NE(item.m_quoteHeader.find("From: Sender <s@x.jp>\r\n"), std::string::npos) << item.m_quoteHeader;
    // The quoted header block lists the addresses without the blank after the comma, whereas m_to
    // keeps them as they stood in the mail.
    EXPECT_NE(item.m_quoteHeader.find("To: a@x.jp,b@x.jp\r\n"), std::string::npos) << item.m_quoteHeader;
    EXPECT_NE(item.m_quoteHeader.find("Subject: hi\r\n"), std::string::npos);

    CMailItem other;
    source.mailFile = Mail("From: Sender <s@x.jp>\r\nTo: a@x.jp\r\nSubject: hi\r\n");
    ASSERT_TRUE(PrepareComposeItem(source, other));
    EXPECT_EQ(other.m_to, "Sender <s@x.jp>,a@x.jp");
}

TEST_F(ComposeReplyRecord, RowsThatCannotBeAnsweredOpenNothing)
{
    source.kind = kComposeReply;
    source.mailFile = dir.File("missing.eml");
    EXPECT_FALSE(PrepareComposeItem(source, item));
    source.mailFile = Mail("From: s@x.jp\r\nSubject: x\r\n");
    source.listId = 1030;
    source.rowFlags = 0x100000;   // a trash row that is not a plain mail
    EXPECT_FALSE(PrepareComposeItem(source, item));
    // The same mail and list now work, so the refusal above came from the row flag alone.
    source.rowFlags = 0;
    EXPECT_TRUE(PrepareComposeItem(source, item));
}

TEST_F(ComposeReplyRecord, BrokenMailsStillGiveARecord)
{
    source.kind = kComposeReply;
    // The samples are a header cut off before its line end, five raw bytes starting with a zero,
    // and text without any header. The length 5 is given because a string built from the bare
    // literal would stop at the zero byte.
    for (const std::string& bytes : {std::string("From: s@x.jp\r\nSubject: cut"), std::string("\x00\xff\x1b$B", 5),
                                     std::string("no header at all and no empty line")}) {
        const std::string path = dir.File("broken.eml");
        test::WriteFileBytes(path, bytes);
        source.mailFile = path;
        CMailItem broken;
        EXPECT_TRUE(PrepareComposeItem(source, broken));
        EXPECT_EQ(broken.m_to.find('\n'), std::string::npos);
    }
}

// Sent and draft items are answered from their own header file: its body quoted, its
// Reply-To (else From) as To, its server identity choosing the entry.
TEST_F(ComposeReplyRecord, ItemsOfTheSentViewAreAnsweredFromTheirHeaderFile)
{
    // Entry 0 is also complete, so index 2 in the checks can only come from matching the item's
    // server name "second". Its signature number 0 names the first signature directly, without
    // going through sigDefault.
    servers[2].m_srvIdent = "second";
    servers[2].m_srvName = "Two";
    servers[2].m_srvMail = "two@x.jp";
    servers[2].m_svrSmtpName = "smtp2.x.jp";
    servers[2].m_srvSignNo = 0;
    test::WriteFileBytes(dir.File("a.pdf"), "pdf");
    CMailItem sent;
    sent.m_server = "second";
    sent.m_from = "Two <two@x.jp>";
    sent.m_to = "you@x.jp";
    sent.m_cc = "cc@x.jp";
    sent.m_subject = "Re: plan";
    sent.m_attachments = dir.File("a.pdf");
    sent.m_body = "first\r\nsecond\r\n";
    const std::string itemPath = dir.File("Send/Z0001.txt");
    ASSERT_TRUE(CreateDirectories(dir.File("Send")));
    ItemWriteEnv env;
    env.now = 0;
    ASSERT_TRUE(WriteMailItemFile(itemPath, itemPath, sent, 1033, env));

    // Unlike with a stored mail, "Re: plan" gets a second "Re: " here. A forward leaves To empty
    // for the user, and a new mail takes only the address, with neither subject nor quote.
    struct Case {
        int kind;
        std::string replyTo;
        const char* to;
        const char* subject;
        bool quoted;
    } cases[] = {
        {kComposeReply, "", "Two <two@x.jp>", "Re: Re: plan", true},
        {kComposeReply, "back@x.jp", "back@x.jp", "Re: Re: plan", true},
        {kComposeForward, "", "", "Fwd: Re: plan", true},
        {kComposeNew, "", "Two <two@x.jp>", "", false},
    };
    for (const Case& c : cases) {
        sent.m_replyTo = c.replyTo;
        // The item file is written again for each case, because PrepareComposeItem reads Reply-To
        // from the file and not from the record in memory.
        ASSERT_TRUE(WriteMailItemFile(itemPath, itemPath, sent, 1033, env));
        source.kind = c.kind;
        source.listId = 1034;
        source.itemFile = itemPath;
        source.headerBlock = true;
        CMailItem reply;
        ASSERT_TRUE(PrepareComposeItem(source, reply)) << c.kind;
        EXPECT_EQ(reply.m_to, c.to) << c.kind;
        EXPECT_EQ(reply.m_subject, c.subject) << c.kind;
        EXPECT_EQ(reply.m_serverIndex, 2) << c.kind;
        EXPECT_EQ(reply.m_from, "Two <two@x.jp>");
        EXPECT_EQ(reply.m_presetBody, "sig one\r\n");
        EXPECT_EQ(reply.m_mailFile, "");   // an item is no stored mail to forward
        if (c.quoted) {
            EXPECT_EQ(reply.m_quotedText.rfind("> first\r\n> second\r\n", 0), 0u) << c.kind;
            EXPECT_EQ(reply.m_quoteHeader.rfind("\r\n----- Original Message -----\r\nDate:", 0), 0u);
            // This block has no blank after the colon of each name, unlike the one made from a
            // stored mail.
            EXPECT_NE(reply.m_quoteHeader.find("\r\nFrom:Two <two@x.jp>\r\nTo:you@x.jp\r\nCc:cc@x.jp\r\n"),
                      std::string::npos)
                << reply.m_quoteHeader;
        } else {
            EXPECT_EQ(reply.m_quotedText, "");
        }
        // Only a forward takes the item's files along; an answer leaves them out.
        EXPECT_EQ(reply.m_attachments, c.kind == kComposeForward ? dir.File("a.pdf") : "") << c.kind;
        EXPECT_EQ(reply.m_inReplyTo, "");
    }

    // In the drafts view the item is the start file of the new window.
    source.kind = kComposeReply;
    // For list 1033 the item is opened again to be continued, not answered, although the kind is
    // still a reply. When its file is missing, nothing opens.
    source.listId = 1033;
    CMailItem draft;
    ASSERT_TRUE(PrepareComposeItem(source, draft));
    EXPECT_EQ(draft.m_startFile, itemPath);
    source.itemFile = dir.File("Send/gone.txt");
    EXPECT_FALSE(PrepareComposeItem(source, draft));
}

// The recipient list gives To: a card's name and address, else the row's own columns; a
// group list gives nothing but is remembered; no mail is quoted.
TEST_F(ComposeReplyRecord, ANewMailToTheRecipientListTakesItsSelectedRows)
{
    test::WriteFileBytes(dir.File("V1.vcf"), "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nEMAIL;PREF:ann@x.jp\r\nEND:VCARD\r\n");
    test::WriteFileBytes(dir.File("group.TXT"), "5 3 0 0 srv\r\n\ta@x.jp\tA\r\n");
    source.kind = kComposeNew;
    source.useRecipients = true;
    // The mail is set on purpose: with useRecipients on, neither its subject nor its text may
    // reach the new record.
    source.mailFile = Mail("From: Sender <s@x.jp>\r\nSubject: not this\r\n");
    // Each row is file, name and address. The card's FN and EMAIL replace the columns of its row;
    // gone.vcf cannot be read, so that row falls back to its own address, and without a name it is
    // added bare.
    source.recipients = {{dir.File("V1.vcf"), "ignored", "ignored@x.jp"},
                         {dir.File("group.TXT"), "group", "1"},
                         {"", "Bob", "bob@x.jp"},
                         {dir.File("gone.vcf"), "", "carl@x.jp"},
                         {"", "Nobody", ""}};   // no address: left out
    ASSERT_TRUE(PrepareComposeItem(source, item));
    EXPECT_EQ(item.m_to, "Ann <ann@x.jp>,Bob <bob@x.jp>,carl@x.jp");
    EXPECT_EQ(item.m_groupList, dir.File("group.TXT"));
    EXPECT_EQ(item.m_subject, "");
    EXPECT_EQ(item.m_quotedText, "");
    EXPECT_EQ(item.m_mailFile, "");

    // Nothing usable selected: To stays empty, and still no mail is taken.
    source.recipients = {{dir.File("group.TXT"), "group", "1"}};
    CMailItem none;
    ASSERT_TRUE(PrepareComposeItem(source, none));
    EXPECT_EQ(none.m_to, "");
    EXPECT_EQ(none.m_quotedText, "");
}

TEST_F(ComposeReplyRecord, TextSelectedInThePreviewIsQuotedInsteadOfTheMail)
{
    source.kind = kComposeReply;
    source.mailFile = Mail("From: s@x.jp\r\nSubject: x\r\n", "one\r\ntwo\r\nthree\r\n");
    // The selection replaces only the quoted text, so "one" is missing from it. The recipient
    // still comes from the mail's headers, and the selection's LF becomes CR LF.
    source.selectedText = "two\nthree";
    ASSERT_TRUE(PrepareComposeItem(source, item));
    EXPECT_EQ(item.m_quotedText, "> two\r\n> three");
    EXPECT_EQ(item.m_to, "s@x.jp");
}

TEST(ComposeServer, FallsBackToTheFirstEntryWithAnSmtpHost)
{
    ServerTable servers{};
    // With no usable entry at all the result is index 0, not an error value.
    EXPECT_EQ(ChooseComposeServer(servers, "", -1), 0);
    servers[3].m_srvFlag = 1;
    servers[3].m_svrSmtpName = "smtp3";
    EXPECT_EQ(ChooseComposeServer(servers, "", -1), 3);
    servers[5].m_svrSmtpName = "smtp5";
    // The entry given by the folder comes first as long as it has an SMTP host, even though its
    // m_srvFlag was never set.
    EXPECT_EQ(ChooseComposeServer(servers, "", 5), 5);
    EXPECT_EQ(ChooseComposeServer(servers, "", 7), 3);   // the folder's entry has no SMTP host
}

} // namespace
} // namespace brl
