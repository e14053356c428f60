// Pieces of a multipart body shared by the text and the HTML mail builders.
#include "mail/mime_build_parts.h"

#include "core/sjis.h"
#include "mail/mime_parts.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cstdio>

namespace brl {

// Makes the delimiters, attachment parts and signature pieces of a multipart mail. Attachment
// parts go through a SignedSink, so the text to be signed gets the same bytes as the body. The
// micalg that SignMimeEntity returns is meant for SignedContentTypeLines, and failures clear ok
// and are noted through the hooks.
std::string FormatMimeBoundary(int a, int b)
{
    char buf[48];
    // The sign counts toward the width here: -5 becomes "-0000005".
    if (a < 0 || b < 0) {
        std::snprintf(buf, sizeof buf, "----=_NextPart_%08d.%08d", a, b);
        return buf;
    }
    // As the format above gives it, without printf for the one boundary of every mail.
    std::string out = "----=_NextPart_";
    AppendDecimal(out, a, 8);
    out += '.';
    AppendDecimal(out, b, 8);
    return out;
}

void AppendAttachmentParts(const MimeBuildInput& in, const std::string& boundary, SignedSink& out, int& ok,
                           const std::function<void()>& failed)
{
    CAppOctetStream agent(CMIMEContentAgent::kAppOctetStream);
    // An empty list still gives one round, whose empty entry is skipped.
    const int count = CountPipeSeparators(in.attachments) + 1;
    std::string data;
    for (int i = 0; i < count; ++i) {
        std::string entry = GetPipeField(in.attachments, i);
        if (entry.empty())
            continue;
        // Merging after the split keeps a "|" from a merged value inside one path.
        if (in.hooks.merger)
            entry = in.hooks.merger->MergeKeywords(kMergeAttachment, kMergePlain, 1, entry, ok, nullptr);
        if (!FileExists(entry) || !ReadWholeFile(entry, data)) {
            ok = 0;
            NoteBuildProblem(in.hooks, Format("添付ファイルを読み込めません: %s"_sj, entry.c_str()));
            failed();
            continue;
        }
        std::string part = "\r\n--" + boundary + "\r\n";
        agent.AppendFileData(entry, data, {}, part);
        out += part;
    }
}

MimeSignature SignMimeEntity(const MimeBuildInput& in, std::string_view signedText, int& ok)
{
    MimeSignature signature;
    // The text must end in CR LF: that line break belongs to the next delimiter, not to the signed
    // entity.
    const std::string_view content = signedText.substr(0, signedText.size() - 2);
    if (!in.hooks.signer || !in.hooks.signer->Sign(content, in.job.signName, signature)) {
        ok = 0;
        NoteBuildProblem(in.hooks, Format("電子署名を作成できません: %s"_sj, in.job.signName.c_str()));
    }
    // Filled in after a failure too, so the header line always has a value.
    if (signature.micalg.empty())
        signature.micalg = "sha-256";
    return signature;
}

std::string SignedContentTypeLines(const std::string& micalg, const std::string& boundary)
{
    return "Content-Type: multipart/signed;\r\n     protocol=\"application/x-pkcs7-signature\";\r\n     micalg=" +
           micalg + ";\r\n     boundary=\"" + boundary + "\"\r\n";
}

} // namespace brl
