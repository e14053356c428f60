// The send of one mail from the compose window.
#include "readmail/composed_send.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/header_encoders.h"
#include "mail/line_limit.h"
#include "mail/message_id.h"
#include "mail/mime_message.h"
#include "mail/pop3.h"
#include "mail/smtp.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "readmail/compose_mail.h"
#include "send/comm_log.h"
#include "store/mail_file_names.h"

#include <algorithm>
#include <initializer_list>

namespace brl {

namespace {

// A record with this reply state has its body prepared without wrapping and without soft line
// break removal, whatever `bpFlag` says.
constexpr int kKindNoWrap = 13;

bool HasEightBit(std::string_view text)
{
    // The cast matters: where plain char is signed, a byte such as 0x82 is negative and would
    // never compare as 0x80 or more.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void Status(const ComposeSendEnv& env, const char* text)
{
    if (env.status)
        env.status(text);
}

} // namespace

// Runs in a fixed order: open the session, encode the headers, build the body, fill both message
// objects, send one of them, close the session. With an output file the connecting, the closing
// and the status texts drop out, and the same messages carry the file name in TestOutputFile
// instead.
std::string SendComposedMail(const ComposeSendEnv& env, CMailItem& item, int& sent)
{
    sent = 0;
    // Decided once and kept, so that endTrace closes a log only if this call opened it. Each
    // return after this point has to run endTrace first.
    const bool traced = env.trace && GetCommLogLevel() == 0;
    if (traced)
        StartCommLog(1, env.dataFolder);
    auto endTrace = [&] {
        if (traced)
            EndCommLog(true);
    };

    // A working copy, because the session may change the entry; `usedServer` hands the changed
    // copy back.
    CServerEntry server = env.server;
    CPOP3 pop3({}, 0);
    CSMTP smtp({}, 25);
    smtp.SetTrace(&SendCommLogTrace());
    pop3.SetTrace(&SendCommLogTrace());
    smtp.SetTimeout(env.timeoutSeconds);
    pop3.SetTimeout(env.timeoutSeconds);
    if (env.stopRequested) {
        smtp.SetStopRequest(env.stopRequested);
        pop3.SetStopRequest(env.stopRequested);
    }
    CMailMessage plain;
    CMIMEMessage multipart;
    const bool toFile = !item.m_outputFile.empty();

    if (!toFile) {
        Status(env, "SMTPｻｰﾊﾞｰへ接続中..."_sj);
        std::string error = ConnectSendServer(kSessionOpen, env.noPrompt, server, smtp, &pop3, env.session);
        // Copied before the error is looked at, so the caller gets the entry as the session left
        // it even when connecting failed.
        if (env.usedServer)
            *env.usedServer = server;
        if (!error.empty()) {
            // A session that got half-way (POP3 logged in) is closed as well.
            ConnectSendServer(kSessionClose, env.noPrompt, server, smtp, &pop3, env.session);
            endTrace();
            return error;
        }
    }

    // Replies carry their thread, so that receivers can file them with the mail they answer.
    for (CMailMessage* message : {&plain, static_cast<CMailMessage*>(&multipart)}) {
        // Line breaks are taken out because a CR LF inside the value would end the header line and
        // begin another.
        message->Reference1 = WithoutLineBreaks(item.m_inReplyTo);
        message->Reference2 = WithoutLineBreaks(item.m_references);
    }

    // These go into the record as well as into the messages. After a failed connect they keep
    // their former values, since that return comes earlier.
    item.m_encodedTo = EncodeAddressListHeader(item.m_to);
    item.m_encodedCc = EncodeAddressListHeader(item.m_cc);
    item.m_encodedBcc = EncodeAddressListHeader(item.m_bcc);
    item.m_encodedReplyTo = EncodeAddressListHeader(item.m_replyTo);

    const std::string fromText = ComposeFromHeader(item.m_from);
    std::string fromAddress, fromName;
    SplitNameAndAddress(WithoutLineBreaks(item.m_from), fromAddress, fromName);
    // The envelope sender is the record's own m_mailFrom when set, else the bare address split
    // from From: "name <address>" gives just the address.
    const std::string envelope = !item.m_mailFrom.empty() ? WithoutLineBreaks(item.m_mailFrom) : fromAddress;
    const std::string subject = EncodeSubjectHeader(item.m_subject, 0);

    bool attachments = false;
    // A forwarded mail goes out as stored, so no files are added to it.
    if (item.m_forward.empty()) {
        // The first empty field ends the list, so an entry behind an empty one is not reached.
        for (int n = 0;; ++n) {
            const std::string path = GetPipeField(item.m_attachments, n);
            // Only a part that was really added sets the flag. If each file fails, the mail goes
            // out as a plain message rather than an empty multipart.
            if (path.empty())
                break;
            // The user agreed at the check to send without a file that cannot be read.
            if (multipart.AddMIMEPart(path, CMIMEContentAgent::kAppOctetStream, {}, 4, true))
                attachments = true;
        }
    }

    std::string body;
    std::string preparedHeader;
    bool prepared = false;
    if (!item.m_forward.empty()) {
        std::string whole;
        ReadWholeFile(item.m_forward, whole);
        // The first blank line ends the header. Found at offset 100, it puts the start of the body
        // at 104, past the four bytes CR LF CR LF. Without one the body stays empty.
        const std::size_t split = whole.find("\r\n\r\n");
        body = split == std::string::npos ? std::string() : whole.substr(split + 4);
        // Applied to the body alone, which is why the split has to come first.
        if (IsScrambledMailFile(item.m_forward))
            ScrambleTextInPlace(body);
        // The header is the record's saved one; the header part of the file just read is dropped.
        preparedHeader = item.m_saveHeader;
        prepared = true;
    } else if (!item.m_mimeBody.empty()) {
        body = item.m_mimeBody;
        preparedHeader = item.m_saveHeader;
        prepared = true;
    } else {
        std::string text = ConvertHalfWidthKana(item.m_body);
        if (item.m_replyState == kKindNoWrap) {
            body = PrepareBodyText(text, false, 0, true);
        } else {
            // Old soft breaks go before the wrap, so that lines are filled anew up to `autoCol`
            // instead of also breaking at their former places. A `bpFlag` of 0x820000 does both
            // steps.
            if (env.bpFlag & 0x800000)
                RemoveSoftLineBreaks(text);
            body = PrepareBodyText(text, (env.bpFlag & 0x20000) != 0, env.autoCol, true);
        }
    }

    // A stored mail goes as it is but for lines too long for a hop.
    if (prepared)
        FitEntityLines(preparedHeader, body);

    // Both objects get the same fields, since the choice between them is made only at the send.
    // The line fitting above must be finished by now, because body and header are copied here and
    // also go into the print below.
    for (CMailMessage* message : {&plain, static_cast<CMailMessage*>(&multipart)}) {
        message->FromText = fromText;
        message->EnvelopeFrom = envelope;
        message->Subject = subject;
        message->BodyText = body;
        message->ToList = item.m_encodedTo;
        message->CcList = item.m_encodedCc;
        message->CcDisplayList = EncodeAddressListHeader(item.m_pcc);
        message->BccList = item.m_encodedBcc;
        message->ReplyTo = item.m_encodedReplyTo;
        message->ExtraHeaderLine = WithoutLineBreaks(item.m_priority);
        message->TestOutputFile = item.m_outputFile;
        message->PreparedHeader = preparedHeader;
    }
    // Judged by the record's text, not by `body`, which has been through PrepareBodyText by now.
    multipart.SetEightBitBody(HasEightBit(item.m_body));
    // Everything the mail is made of: the same again is the same mail.
    std::string parts;
    // The zero byte after each part keeps the borders: without it "ab" then "c" would give the
    // same text as "a" then "bc", and two different mails could share a print.
    for (const std::string* part :
         std::initializer_list<const std::string*>{&fromText, &envelope, &subject, &body, &preparedHeader,
                                                   &item.m_encodedTo, &item.m_encodedCc, &item.m_encodedBcc,
                                                   &item.m_encodedReplyTo, &item.m_attachments, &item.m_forward,
                                                   &item.m_priority})
        parts += *part + '\0';
    const std::string print = MailPrint(parts);
    // The old id is taken over only if the print matches, so a mail edited after the doubtful send
    // does not reuse it.
    if (env.mailInDoubt && !env.mailInDoubt->messageId.empty() && env.mailInDoubt->print == print)
        plain.MessageId = multipart.MessageId = env.mailInDoubt->messageId;

    if (!toFile)
        Status(env, "ﾒｰﾙ送信中..."_sj);
    bool ok;
    // `prepared` is tested before `attachments`: a mail with a ready header and body goes out as
    // `plain` even if files were added to `multipart`.
    if (prepared) {
        plain.UsePreparedHeader = 1;
        plain.UseMime = 1;
        ok = smtp.SendMailMessage(plain);
    } else if (attachments) {
        ok = smtp.SendMailMessage(multipart);
    } else {
        plain.UseMime = 1;
        ok = smtp.SendMailMessage(plain);
    }

    std::string result;
    if (!toFile) {
        if (ok) {
            Status(env, "ﾒｰﾙ送信しました"_sj);
        } else if (smtp.GetLastSendResult().inDoubt) {
            // The error text is fetched before the session is closed below, while the send is
            // still the last thing the SMTP object did.
            result = Format("送信結果を確認できませんでした。 %s"_sj, smtp.GetLastError().c_str());
            // Set here and nowhere cleared, so the caller has to start it at false.
            if (env.inDoubt)
                *env.inDoubt = true;
            // The condition mirrors the choice made at the send, so the id kept is that of the
            // message that went out. Change one and the other must follow.
            if (env.mailInDoubt)
                *env.mailInDoubt = {print, prepared || !attachments ? plain.MessageId : multipart.MessageId};
        } else {
            result = Format("送信に失敗しました。 %s"_sj, smtp.GetLastError().c_str());
        }
        // Runs after success and failure alike. Its return value is ignored, so trouble while
        // closing does not turn a sent mail into an error.
        ConnectSendServer(kSessionClose, env.noPrompt, server, smtp, &pop3, env.session);
    } else if (!ok) {
        result = smtp.GetLastError();
    }
    // Also 1 when the mail was written to the output file.
    sent = ok ? 1 : 0;
    endTrace();
    return result;
}

} // namespace brl
