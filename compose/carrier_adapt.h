// HTML mail for the mobile phones of the Japanese carriers: line breaks at block tags, the
// editor's protective comments removed, paragraphs as DIV blocks and tags the carrier lacks
// dropped; the content weight of a mobile mail and its check against the handset profiles;
// the three mobile sample bodies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/merge_context.h"
#include "compose/send_job.h"
#include "platform/fs.h"

// The HTML to send to a carrier (1 DoCoMo, 2 au, 4 SoftBank, 8 other, 0 none). With
// `largeText` the FONT sizes are raised by one.
std::string AdaptHtmlForCarrier(std::string_view html, int carrier, bool largeText = false);

// The same for preview pages: no FONT raise, BLINK shown as text, a word-wrap style in HEAD.
std::string AdaptHtmlForCarrierPreview(std::string_view html, int carrier);

// True when the body needs HTML: a BODY background other than white, a DIV alignment other
// than left, or any decoration tag (IMG, A, MARQUEE, OBJECT, BLINK, HR, FONT, BGSOUND,
// PARAM, EMBED).
bool IsDecoratedHtml(std::string_view html);

// The length of the decoration tag at the start of `text`, 0 when none starts there.
std::size_t IsDecorationTag(std::string_view text);

// Line breaks after the BODY tag, after "</DIV>", around OBJECT, PARAM and EMBED tags and
// after comments; the CR LF pairs after the BODY tag are dropped first.
std::string BreakHtmlAfterBlocks(std::string_view html);

namespace brl {

// What a mobile mail weighs (the content summary).
struct MobileContent {
    std::vector<std::string> pictures;     // src of "<img" tags, each once
    std::vector<std::string> flash;        // data of "<object" tags, each once
    std::string sound;                     // src of the last "<bgsound"
    std::vector<std::string> attachments;  // merged attachment names
    long long textSize = 0;                // bytes of the merged text form
    long long htmlSize = 0;                // bytes of the merged HTML (0 when not decorated)
    bool pictureInTag = false;             // an "<IMG" inside FONT or MARQUEE

    // File sizes from disk (0 for a file that cannot be read).
    long long PictureBytes() const;
    long long FlashBytes() const;
    long long SoundBytes() const;
    long long AttachmentBytes() const;
    long long BodySize() const { return textSize + htmlSize; }
    long long TotalSize() const;
};

// Measures `html` for the job's recipient: attachments merged from job.m_attf, the text form
// (HtmlToText) merged as text, the HTML merged as HTML when it is decorated. Relative picture,
// Flash and sound names are taken in `imageFolder` (the body file's folder).
MobileContent MeasureMobileContent(std::string_view html, const CSendJob& job, MergeContext& ctx,
                                   std::string_view imageFolder = {});

// The page body of the content summary and of the check against the handset profiles.
std::string FormatContentSummary(const MobileContent& content);
std::string FormatMobileLimitReport(const MobileContent& content);

// A whole report page around `body`: the face of the Fontw setting, the body font's points
// capped at 10.
std::string FormatMobileReportPage(std::string_view body, std::string_view fontFace, int points);

// Writes "Keitai1.htm" (summary) or "Keitai2.htm" (limits) into the temporary folder and
// returns its path (also when the write failed, so the browser still points at it).
std::string WriteMobileReportPage(std::string_view fileName, std::string_view page);

// Writes mobile sample `index` (0-2) into the data folder's Text folder ("携帯ｻﾝﾌﾟﾙ1.html" to
// "携帯ｻﾝﾌﾟﾙ3.html", the third with "Open.gif" beside it when missing) and its body control
// file (no attachments, the sample subject, run-on text, priority 3, mobile). Returns the
// body path, empty when the body could not be written (`failure` then says why).
std::string WriteMobileSample(int index, std::string_view dataFolder, std::string_view fontFace, bool largeText,
                              FileFailure* failure = nullptr);

// The HTML tool bar commands whose state depends on PC or mobile mail, with their enabled
// state; empty unless the edit mode is 2 (HTML).
std::vector<std::pair<int, bool>> HtmlToolbarStatesForMobile(int editMode, bool mobile);

} // namespace brl
