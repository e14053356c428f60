// The MIME text of one plain-text broadcast mail: text part (ISO-2022-JP 7bit, quoted-printable
// when asked or when a line is too long for 7bit, or UTF-8 Base64), attachments, and the detached signature when the job signs.
#include "mail/text_mime_builder.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/quoted_printable.h"
#include "core/sjis.h"
#include "mail/boundary_rand.h"
#include "mail/html_mime_builder.h"
#include "mail/line_limit.h"
#include "mail/mime_build_parts.h"
#include "mail/mime_parts.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

using namespace brl::literals;

namespace {

// The bits are OR-ed into the mask, so findings of earlier calls stay set. The relaxed order
// publishes nothing but the bits themselves: a reader that sees one may not conclude that other
// data is ready.
void AddCheckBits(const brl::MimeBuildHooks& hooks, unsigned bits)
{
    if (hooks.checkMask)
        hooks.checkMask->fetch_or(bits, std::memory_order_relaxed);
}

} // namespace

namespace brl {

std::string AttachmentErrorText()
{
    return "添付ファイルに誤りを検出しました。"_sj;
}

void AppendHeaderLine(std::string& header, std::string_view line)
{
    if (line.empty())
        return;
    header += WithoutLineBreaks(line);
    header += "\r\n";
}

} // namespace brl

bool IsPlainJisText(const std::string& text)
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // A single-byte half-width katakana such as 0xB1 ends the scan here. The read of the
        // second byte below relies on this test having accepted the pair.
        if (!IsSjisDoubleByte(text, i))
            return false;
        // The cast keeps a second byte of 0x80 or more from being sign-extended into the upper
        // bits. Bytes 0x87 0x8A give 0x878A, which the range below rejects; 0x88 0x9F give 0x889F,
        // which passes.
        unsigned code = (unsigned(c) << 8) | static_cast<unsigned char>(text[i + 1]);
        if (code >= 0x8750 && code <= 0x878F)
            return false;
        // The second byte can lie in the ASCII range, so it is skipped with its lead byte and not
        // looked at as a character.
        i += 2;
    }
    return true;
}

std::string PrepareTextPartBody(const std::string& body, int mode, int& ok, const brl::MimeJobSwitches& job,
                                const brl::MimeBuildHooks& hooks, int mergeFlag, bool toJis, brl::JisFormsEach* forms)
{
    std::string text = body;
    if (job.conditions && hooks.conditions)
        text = hooks.conditions->ResolveConditions(text, ok);
    // Tested after the conditions, so a template whose blocks all drop out counts as empty too.
    // This return comes before the merge and leaves `forms` untouched.
    if (text.empty()) {
        AddCheckBits(hooks, brl::kCheckEmptyBody);
        return {};
    }
    if (mode == 0) {
        if (hooks.merger)
            text = hooks.merger->MergeKeywords(brl::kMergeBody, brl::kMergePlain, mergeFlag, text, ok, forms);
        // Neither step below adds or drops one of 〜 − ‖ — ¢ £ ¬, so `forms` holds for the result.
        ConvertHalfWidthKanaText(text);
        // Runs after the merge, so line breaks that came in with merged values are treated as
        // well; the preview path does this before its merge.
        if (job.quotedPrintable)
            RemoveSoftLineBreaks(text);
        // The conversion to JIS comes last because the steps above work on CP932 text. With
        // `toJis` false the caller does its own conversion.
        return PrepareBodyText(text, job.wrap, job.wrapWidth, toJis);
    }
    // Looks at the template before the merge and before it becomes HTML. It only records a bit;
    // the preview is built either way.
    if (!IsPlainJisText(text))
        AddCheckBits(hooks, brl::kCheckNotPlainJis);
    if (job.quotedPrintable)
        RemoveSoftLineBreaks(text);
    if (hooks.preview) {
        text = hooks.preview->ExpandBodyTabs(text);
        text = hooks.preview->TextToDisplayHtml(text);
    }
    if (hooks.merger)
        text = hooks.merger->MergeKeywords(brl::kMergeBody, brl::kMergePreviewPage, mergeFlag, text, ok, nullptr);
    // Wrapping follows the merge so that line widths are measured with the merged values in place.
    if (hooks.preview)
        text = hooks.preview->WrapHtmlBodyLines(text, job.wrap ? 1 : 0, job.wrapWidth);
    return text;
}

std::string BuildTextMimeMessage(const brl::MimeBuildInput& in, int& ok)
{
    const brl::MimeJobSwitches& job = in.job;
    const bool utf8 = in.carrier == 4;
    const bool sign = job.sign;
    const bool hasAttachments = !in.attachments.empty();
    // The generator steps once per mail whether or not a boundary is written, so that the
    // boundaries of every later mail stay as they were.
    const int r = brl::BoundaryRand();
    const bool multipart = sign || hasAttachments;
    const std::string b1 = multipart ? brl::FormatMimeBoundary(r, r) : std::string();
    // A signed mail with attachments nests two multiparts, and the inner one needs a boundary of
    // its own. Unsigned, `b2` equals `b1`, so the attachment code below writes into the only
    // multipart there is.
    std::string b2 = sign ? brl::FormatMimeBoundary(r + 1, r) : b1;

    std::string body;  // everything after the top header
    std::string signedText;
    // Text added through `both` also goes to `signedText` when signing; text added straight to
    // `body`, such as the preamble and the outer boundary lines, stays outside the signature.
    brl::SignedSink both{body, sign ? &signedText : nullptr};

    // The text part in its transfer form, before any header line that names the form.
    std::string textPart;
    bool quotedPrintable = false;
    if (utf8) {
        brl::JisFormsEach forms;
        std::string text = PrepareTextPartBody(in.body, 0, ok, job, in.hooks, 1, false, &forms);
        brl::AppendBase64Lines(textPart, in.hooks.merger ? brl::Cp932ToUtf8(text, forms)
                                                         : brl::Cp932ToUtf8(text, in.jisFormsEach, 0, in.jisForms));
    } else {
        textPart = PrepareTextPartBody(in.body, 0, ok, job, in.hooks, 1, true);
        // Decided on the finished text, since wrapping and the JIS conversion change the line
        // lengths. `encodingLine` has to be built after this.
        quotedPrintable = brl::UseQuotedPrintable(textPart, job.quotedPrintable);
        if (quotedPrintable)
            textPart = EncodeQuotedPrintable(textPart);
    }
    const std::string encodingLine =
        "Content-Transfer-Encoding: " + std::string(brl::TextTransferEncoding(quotedPrintable)) + "\r\n";

    auto textPartHeader = [&](bool signedForm) {
        if (utf8)
            return std::string("Content-Type: text/plain; charset=\"UTF-8\";\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n");
        std::string h = signedForm ? "Content-Type: text/plain;\tcharset=\"iso-2022-jp\"\r\n"
                                   : "Content-Type: text/plain; charset=\"iso-2022-jp\";\r\n";
        return h + encodingLine + "\r\n";
    };

    // Signed, `b1` encloses the signed entity and the signature; the entity is the text part alone
    // or a multipart under `b2`. Unsigned with attachments, `b1` encloses everything. With
    // neither, no part header is written here, because the top header describes the text itself.
    if (sign) {
        body += brl::kMultipartPreamble;
        body += "--" + b1 + "\r\n";
        if (hasAttachments)
            both += "Content-Type: multipart/mixed;\r\n       boundary=\"" + b2 + "\"\r\n\r\n\r\n--" + b2 + "\r\n";
        both += textPartHeader(true);
    } else if (hasAttachments) {
        body += brl::kMultipartPreamble;
        body += "--" + b1 + "\r\n";
        body += textPartHeader(false);
    }

    both += textPart;

    if (hasAttachments) {
        brl::AppendAttachmentParts(in, b2, both, ok, [&] {
            if (!in.hooks.quiet)
                brl::ShowMessage(brl::AttachmentErrorText(), brl::MB_ICONQUESTION | brl::MB_OK);
        });
        // The leading CR LF puts the closing delimiter on a line of its own. In a signed mail this
        // line is still part of the signed entity.
        both += "\r\n--" + b2 + "--\r\n";
    }

    std::string micalg;
    if (sign) {
        // The outer boundary must start on a new line. With attachments the closing delimiter
        // already ends in CR LF, so this matters for a text part without a final line break.
        if (!EndsWithCrLf(body))
            both += "\r\n";
        // `signedText` must be complete here: anything sent through `both` later would be in the
        // mail but not in the signature, so the rest goes to `body` directly.
        const brl::MimeSignature signature = brl::SignMimeEntity(in, signedText, ok);
        micalg = signature.micalg;
        body += "--" + b1 + "\r\n";
        CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
        agent.AppendSignaturePart(signature.der, body);
        body += "--" + b1 + "--\r\n";
    }

    // The top header is put together last because `micalg` is known only after signing. Exactly
    // one branch below supplies the Content-Type.
    std::string result = "MIME-Version: 1.0\r\n";
    if (sign)
        result += brl::SignedContentTypeLines(micalg, b1);
    else if (hasAttachments)
        result += "Content-Type: multipart/mixed;\r\n\tboundary=\"" + b1 + "\"\r\n";
    else if (utf8)
        result += "Content-Type: text/plain;\r\n\tcharset=\"UTF-8\";\r\nContent-Transfer-Encoding: base64\r\n";
    else
        result += "Content-Type: text/plain;\r\n\tcharset=\"iso-2022-jp\";\r\n" + encodingLine;
    brl::AppendHeaderLine(result, in.priorityLine);
    brl::AppendHeaderLine(result, in.notificationLine);
    // This empty line ends the header; a field appended after it would be read as body text.
    result += "\r\n";
    result += body;
    return result;
}
