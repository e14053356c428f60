// The mail of one recipient of a broadcast.
#include "send/recipient_mail.h"

#include "compose/carrier_adapt.h"
#include "compose/keywords.h"
#include "compose/send_box_fill.h"
#include "core/base64.h"
#include "core/carrier.h"
#include "core/sjis.h"
#include "mail/header_encoders.h"
#include "mail/html_mime_builder.h"
#include "mail/line_limit.h"
#include "mail/mail_message.h"
#include "mail/text_mime_builder.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/reservation_flag.h"

namespace {

// Asks one of the two questions of a send unless a timed send is pending or a question was
// already answered with OK. False when the user cancels.
bool ConfirmDespiteError(const char* question, brl::RecipientMailContext& ctx)
{
    if (IsReservationPending() || ctx.askedOnce)
        return true;
    if (brl::ShowMessage(question, brl::MB_OKCANCEL | brl::MB_ICONQUESTION) != brl::IDOK)
        return false;
    ctx.askedOnce = true;
    return true;
}

bool IsMimeHeaderLine(std::string_view line)
{
    return MatchPrefixNoCase(line, "MIME-Version:") || MatchPrefixNoCase(line, "Content-Type:") ||
           MatchPrefixNoCase(line, "Content-Transfer-Encoding:");
}

// The MIME lines (with their folded continuations) of a mail's header block.
std::string MimeLinesOfHeader(std::string_view header)
{
    std::string out;
    bool keep = false;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find('\n', pos);
        std::string_view line = header.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? header.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (keep) {
                out += "\r\n";
                out.append(line);
            }
            continue;
        }
        keep = IsMimeHeaderLine(line);
        if (keep) {
            if (!out.empty())
                out += "\r\n";
            out.append(line);
        }
    }
    return out;
}

brl::MimeBuildInput MakeBuildInput(const CSendJob& job, const std::string& body, const std::string& priority,
                                   const std::string& notification, int carrier, const brl::RecipientMailContext& ctx)
{
    brl::MimeBuildInput in;
    in.body = body;
    in.attachments = job.m_attf;
    in.priorityLine = priority;
    in.notificationLine = notification;
    in.carrier = carrier;
    in.jisForms = job.m_jisForms;
    in.jisFormsEach = job.m_jisFormsEach;
    in.job.conditions = job.m_textCond != 0;
    in.job.wrap = job.m_autoRet != 0;
    in.job.wrapWidth = job.m_autoRetCnt;
    in.job.quotedPrintable = job.m_beta != 0;
    in.job.sign = job.m_digitalSign != 0;
    in.job.signName = job.m_signName;
    in.hooks = ctx.hooks;
    in.hooks.quiet = IsReservationPending();
    if (ctx.merge) {
        in.hooks.checkMask = &ctx.merge->CheckMask();
        in.hooks.problems = ctx.merge;
    }
    return in;
}

// The problems the merge noted since they were taken last, one after another; `general` when
// it noted none.
void AppendProblems(brl::MergeContext& merge, const char* general, std::string& out)
{
    std::vector<std::string> problems = merge.TakeProblems();
    if (problems.empty())
        problems.emplace_back(general);
    for (const std::string& problem : problems) {
        if (!out.empty())
            out += " / ";
        out += problem;
    }
}

} // namespace

namespace brl {

void SplitMimeText(const std::string& mime, std::string& header, std::string& body)
{
    const std::size_t split = mime.find("\r\n\r\n");
    if (split == std::string::npos) {
        header = mime;
        body.clear();
        return;
    }
    header.assign(mime, 0, split);
    body.assign(mime, split + 4, std::string::npos);
}

} // namespace brl

int BuildRecipientMail(CMailMessage& message, CSendJob& job, const brl::AddressListModel& sendBox,
                       brl::RecipientMailContext& ctx)
{
    brl::MergeContext ownMerge;
    brl::MergeContext& merge = ctx.merge ? *ctx.merge : ownMerge;
    const int carrier = GetCarrierOfAddress(job.m_address);
    // What an earlier preview or mail of this run noted is not this mail's.
    merge.TakeProblems();
    ctx.problems.clear();

    message.EnvelopeFrom = job.m_mailFrom;
    auto& from = ctx.lastFrom;
    if (!from.made || from.name != job.m_senderName || from.mail != job.m_mail) {
        from.text = brl::NameAndAddressText(job.m_senderName, job.m_mail);
        from.name = job.m_senderName;
        from.mail = job.m_mail;
        from.made = true;
    }
    message.FromText = from.text;
    message.CcList = job.m_cc.empty() ? std::string() : EncodeAddressListHeader(job.m_cc);
    message.BccList = job.m_bcc.empty() ? std::string() : EncodeAddressListHeader(job.m_bcc);
    auto& replyTo = ctx.lastReplyTo;
    if (!replyTo.made || replyTo.list != job.m_rply) {
        replyTo.text = EncodeAddressListHeader(job.m_rply);
        replyTo.list = job.m_rply;
        replyTo.made = true;
    }
    message.ReplyTo = replyTo.text;

    std::string priority;
    if (job.m_priority == 0)
        priority = "X-Priority: 1";
    else if (job.m_priority == 2)
        priority = "X-Priority: 5";
    std::string notification;
    if (job.m_openReq)
        notification = "Disposition-Notification-To: " + job.m_kaihuMail;

    int subjectOk = 1;
    brl::JisFormsEach subjectForms;
    const std::string subject = MergeKeywords(brl::kMergeSubject, brl::kMergePlain, 1, job.m_subject, subjectOk, job,
                                              merge, carrier == 4 ? &subjectForms : nullptr);
    message.Subject = EncodeSubjectHeader(subject, carrier, carrier == 4 ? &subjectForms : nullptr);
    if (!subjectOk) {
        AppendProblems(merge, "件名に誤りがあります"_sj, ctx.problems);
        if (!ConfirmDespiteError("件名（Subject）に誤りを検出しました。このまま送信しますか？"_sj, ctx))
            return brl::kMailStopSend;
    }

    // A mobile mail without decoration goes out as a text mail.
    int kind = job.m_htmlMode;
    std::string body = job.m_body;
    if (kind == 2 && job.m_keitai && !IsDecoratedHtml(body)) {
        if (job.m_beta) {
            body = HtmlDivsToText(body);
            RemoveSoftLineBreaks(body);
        } else {
            body = HtmlToText(body);
        }
        kind = 0;
    }

    int ok = 1;
    std::string mime;
    switch (kind) {
    case 0:
        mime = BuildTextMimeMessage(MakeBuildInput(job, body, priority, notification, carrier, ctx), ok);
        break;
    case 2: {
        if (job.m_keitai)
            body = AdaptHtmlForCarrier(body, carrier, merge.Settings().largeMobileText != 0);
        brl::MimeBuildInput in = MakeBuildInput(job, body, priority, notification, carrier, ctx);
        in.imageFolder = brl::ParentPath(job.m_text);
        mime = BuildHtmlMimeMessage(in, ok);
        break;
    }
    case 1: {
        std::string file;
        brl::ReadWholeFile(job.m_text, file);
        const std::string merged = ApplyConditionsAndMerge(job.m_text, &file, false, ok, job, merge, 1);
        std::string header, body;
        brl::SplitMimeText(merged, header, body);
        header = MimeLinesOfHeader(ctx.storedMailHeader ? ctx.storedMailHeader(job.m_text) : header);
        while (!header.empty() && (header.back() == '\r' || header.back() == '\n'))
            header.pop_back();
        brl::FitEntityLines(header, body);
        // The stored mail's MIME lines and its body are the entity that goes out (and is
        // encrypted like any other body when the project encrypts).
        mime = header + "\r\n\r\n" + body;
        break;
    }
    default:
        break;
    }

    int encryptionError = 0;
    if (job.m_enc) {
        std::string encrypted;
        // A body of no known kind has nothing to encrypt: it counts as a failed encryption.
        if (ctx.encryptor && kind >= 0 && kind <= 2)
            encrypted = ctx.encryptor->EncryptTextForRecipient(job, sendBox, job.m_encName, mime, encryptionError);
        else
            encryptionError = brl::kEncryptionUnavailable;
        if (encryptionError == 0)
            mime = std::move(encrypted);
    }
    message.NotifyContext = encryptionError;

    if (kind >= 0 && kind <= 2)
        brl::SplitMimeText(mime, message.PreparedHeader, message.BodyText);

    if (!ok) {
        AppendProblems(merge, "本文に誤りがあります"_sj, ctx.problems);
        if (!ConfirmDespiteError("本文作成時に誤りを検出しました。このまま送信しますか？"_sj, ctx))
            return brl::kMailStopSend;
    }
    if (encryptionError == 0)
        return brl::kMailSend;
    // A mail that was to go out encrypted goes out in the clear only when the user chose so.
    switch (ctx.encryptionFailurePolicy) {
    case brl::kEncryptFailSendPlain:
        return brl::kMailSend;
    case brl::kEncryptFailSkip:
        return brl::kMailSkip;
    default:
        return brl::kMailStopSend;
    }
}

void AddMessageRecipient(CMailMessage& message, CSendJob& job, int index)
{
    if (job.m_speed) {
        message.ToMode = 1;
        // The common name is mostly a bare name ("会員の皆様"), which the address list encoder
        // would take for an address and leave unencoded. The at sign is looked for by
        // characters: ァ, 院, 法 and the full-width blank end in the byte 40.
        if (index == 0)
            message.ToDisplay = FindSjisByte(job.m_speedTo, '@') != std::string::npos
                                    ? EncodeAddressListHeader(job.m_speedTo)
                                    : brl::EncodeDisplayName(job.m_speedTo);
    } else {
        message.ToMode = 0;
    }
    if (!message.ToList.empty())
        message.ToList += ",";
    if (!job.m_toName.empty()) {
        job.m_toName += GetHonorific(job.m_respFlag, job.m_respStr, 4);
        message.ToList += brl::NameAndAddressText(job.m_toName, job.m_address);
    } else {
        message.ToList += job.m_address;
    }
}
