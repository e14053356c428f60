// The carrier emoji preview's pages.
#include "compose/emoji_preview.h"

#include "compose/keywords.h"
#include "compose/merge_hooks_impl.h"
#include "core/emoji.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/html_mime_builder.h"
#include "mail/text_mime_builder.h"
#include "platform/format.h"
#include "platform/fs.h"

namespace brl {

namespace {

// Builds one HTML page per carrier from a single send job, as a recipient at that carrier's
// address would get it, and writes the pages to scratch files. For each page a private copy of the
// job takes the carrier's address, then the subject is merged, the body is prepared through the
// merge hooks and the emoji become images. The tables here and the page array share the page
// number as index, so their order must stay in step with the page constants.
constexpr std::string_view kAddresses[kPreviewPages] = {"preview@docomo.ne.jp", "preview@ezweb.ne.jp",
                                                        "preview@softbank.ne.jp", ""};
constexpr std::string_view kFiles[kPreviewPages] = {"HtmlDocomo.htm", "HtmlAu.htm", "HtmlSB.htm", "HtmlOther.htm"};
// The carrier values of the HTML body preparation, by page.
constexpr int kCarrierValues[kPreviewPages] = {1, 2, 4, -1};

std::string ReplaceCarrierEmoji(std::string_view text, int page)
{
    // Any other page gets its text back unchanged.
    switch (page) {
    case kPreviewDocomo: return ReplaceDocomoEmojiWithImages(text);
    case kPreviewAu: return ReplaceAuEmojiWithImages(text);
    case kPreviewSoftbank: return ReplaceSoftbankEmojiWithImages(text);
    default: return std::string(text);
    }
}

std::string SubjectLine(std::string_view subject)
{
    return "<DIV STYLE=\"BACKGROUND-COLOR: #FFFFFF; COLOR: #000000; border-width : 1pt 1pt 1pt 1pt;border-style : "
           "solid solid solid solid;border-color : #ffffff #ffffff #707070 #ffffff;\">\r\nSubject: "
           + std::string(subject) + "</DIV>\r\n";
}

std::string PageFrame(std::string_view face, int points, std::string_view subjectLine, std::string_view body)
{
    // Only the font values pass through Format; subject and body are appended afterwards, so a
    // percent sign in them is plain text. The face is copied because a view need not end in NUL.
    return Format("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD>\r\n<STYLE>\r\n"
                  "BODY{FONT-FAMILY=\"%s\"; FONT-SIZE: %dPT; word-wrap: break-word;}\r\n</STYLE></HEAD>\n<BODY>\r\n",
                  std::string(face).c_str(), points)
           + std::string(subjectLine) + "\r\n" + std::string(body) + "\r\n</BODY></HTML>\r\n";
}

// The subject line goes right after the closing '>' of the first "<BODY" tag; false when the
// page has none.
bool InsertAfterBodyTag(std::string& page, std::string_view text)
{
    for (std::size_t i = 0; i < page.size(); ++i) {
        // The match is on the prefix and ignores case, so in "<body text=red>Hi" the text lands
        // before "Hi". Without a closing '>' the page stays as it was.
        if (page[i] == '<' && MatchPrefixNoCase(std::string_view(page).substr(i), "<BODY")) {
            const std::size_t close = page.find('>', i);
            if (close == std::string::npos)
                return false;
            page.insert(close + 1, text);
            return true;
        }
    }
    return false;
}

} // namespace

std::string_view CarrierPreviewAddress(int page)
{
    // The view points to static text, so it stays valid; a page number out of range gives an empty
    // one.
    return page >= 0 && page < kPreviewPages ? kAddresses[page] : std::string_view();
}

std::string_view CarrierPreviewFileName(int page)
{
    return page >= 0 && page < kPreviewPages ? kFiles[page] : std::string_view();
}

CarrierPreview BuildCarrierPreview(const CSendJob& source, int bodyKind, MergeContext& ctx, std::string_view fontFace,
                                   int points)
{
    CarrierPreview preview;
    // A copy, because the loop below overwrites the address for each page and the caller's job
    // must not change.
    CSendJob job = source;
    const bool html = bodyKind != 0;
    preview.sender = job.m_senderName.empty() ? job.m_mail : job.m_senderName;
    // Counted on the unmerged subject and body, so the number is the same for all pages and leaves
    // out what merging brings in.
    preview.emojiCount = CountEmojiTags(job.m_subject, html) + CountEmojiTags(job.m_body, html);

    MimeJobSwitches switches;
    switches.conditions = job.m_textCond != 0;
    switches.wrap = job.m_autoRet != 0;
    switches.wrapWidth = job.m_autoRetCnt;
    for (int page : {kPreviewOther, kPreviewDocomo, kPreviewAu, kPreviewSoftbank}) {
        // Must come before the merge and the hooks, which are handed this job and should find the
        // page's address in it.
        job.m_address.assign(kAddresses[page]);
        int ok = 1;
        // Emoji are replaced after merging, so those that arrive with merged field values are
        // turned into images too.
        const std::string subject = ReplaceCarrierEmoji(MergeKeywords(kMergeSubject, 0, 0, job.m_subject, ok, job, ctx), page);
        const std::string subjectLine = SubjectLine(subject);

        RecipientMergeHooks mergeHooks(job, ctx);
        MimeBuildHooks hooks;
        mergeHooks.Attach(hooks);
        hooks.quiet = true;
        std::string text;
        if (html) {
            // The carrier value goes into the preparation itself; no ReplaceCarrierEmoji call
            // follows on this path.
            text = PrepareHtmlPartBody(job.m_body, true, ok, switches, hooks, false, kCarrierValues[page]);
            // An empty body, or one without a usable body tag, is wrapped in the standard frame. A
            // failed insertion leaves the text untouched, so the subject line appears just once.
            if (text.empty() || !InsertAfterBodyTag(text, subjectLine))
                text = PageFrame(fontFace, points, subjectLine, text);
        } else {
            const std::string body = PrepareTextPartBody(job.m_body, 0, ok, switches, hooks, 0, false);
            // Emoji are replaced after TextToHtml, so the image markup does not itself go through
            // that conversion.
            text = ReplaceCarrierEmoji(PageFrame(fontFace, points, subjectLine, TextToHtml(body)), page);
        }
        // Stored by page number, not in loop order, as the loop starts with kPreviewOther.
        preview.pages[static_cast<std::size_t>(page)] = NormalizeBrLineBreaks(text, false);
    }
    return preview;
}

std::array<std::string, kPreviewPages> WriteCarrierPreviewPages(const CarrierPreview& preview)
{
    std::array<std::string, kPreviewPages> paths;
    for (int page = 0; page < kPreviewPages; ++page) {
        const std::string path = MakeTempFilePath(kFiles[page]);
        // A page that could not be written leaves its path empty, and the remaining pages are
        // still tried.
        if (WriteScratchFile(path, preview.pages[static_cast<std::size_t>(page)]))
            paths[static_cast<std::size_t>(page)] = path;
    }
    return paths;
}

} // namespace brl
