// Carrier adaptation of HTML mail, the content summary and limit report of mobile mail, and
// the mobile sample bodies.
#include "compose/carrier_adapt.h"

#include "compose/body_files.h"
#include "compose/keywords.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "mail/html_mime_builder.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <array>

namespace {

// Turns the HTML body of a mail into the form used for a given carrier, and measures and reports a
// mobile mail against carrier limits. BreakHtmlAfterBlocks first lays out the lines,
// RemoveObjectComments then clears the editor's markers, and for carriers 1, 2 and 4
// AdaptParagraphs rewrites the tags; the preview takes the same path but keeps sounds and ends in
// PreviewBlinkAndHead. MeasureMobileContent fills a MobileContent, which the summary and the limit
// report turn into HTML fragments that FormatMobileReportPage can wrap. Texts are CP932, so the
// loops step by whole characters. WriteMobileSample stores a sample body together with its control
// file.
constexpr std::string_view kDoctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
// A whole attribute, not just a value: LimitLine and NgLine put it directly after "<DIV ".
constexpr std::string_view kNgStyle = "style=\"color : white;background-color : darkred;\"";

// Appends the character at `i` (both bytes of a double-byte one) and returns its length.
std::size_t CopyChar(std::string& out, std::string_view text, std::size_t i)
{
    const std::size_t len = IsSjisDoubleByte(text, i) ? 2 : 1;
    out.append(text.data() + i, len);
    return len;
}

// The step for loops that read without copying. Stepping by one byte could land on the second byte
// of a character and take it for the start of something else.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    return IsSjisDoubleByte(text, i) ? 2 : 1;
}

// The end of the tag starting at `i` (after its '>'), or the end of the text.
std::size_t TagEnd(std::string_view text, std::size_t i)
{
    // A plain byte search is enough here: '>' is 3E, and the second byte of a CP932 character
    // starts at 40, so it can't be half of one.
    const std::size_t gt = text.find('>', i);
    return gt == std::string_view::npos ? text.size() : gt + 1;
}

// Step 2 of the adaptation: the protective comment lines of the HTML editor inside OBJECT.
std::string RemoveObjectComments(std::string_view html)
{
    if (FindTextNoCase(html, "<OBJECT") == std::string_view::npos)
        return std::string(html);
    // The two markers enclose HTML that the editor keeps inside one comment. Both are removed and
    // what stands between them stays, so "<!-- marker", "<EMBED ...>", "marker -->" leaves the
    // EMBED tag as live HTML.
    const std::string_view open = "<!-- この行は削除しないで下さい"_sjv;
    const std::string_view close = "この行は削除しないで下さい -->"_sjv;
    std::string out;
    out.reserve(html.size());
    bool inObject = false;
    std::size_t i = 0;
    // Whole-character steps matter here, because the closing marker begins with a double-byte
    // character and must not be matched from the middle of another one.
    while (i < html.size()) {
        const std::string_view rest = html.substr(i);
        if (MatchHtmlTag(rest, "<OBJECT")) {
            inObject = true;
        } else if (MatchPrefixNoCase(rest, "</OBJECT>")) {
            inObject = false;
        } else if (inObject && (MatchPrefixNoCase(rest, open) || MatchPrefixNoCase(rest, close))) {
            // Drops everything up to the next tag, which includes the rest of the marker line and
            // its line end. The search starts at i + 1 since the opening marker itself begins with
            // '<'; with no further tag the rest of the text goes.
            const std::size_t next = html.find('<', i + 1);
            i = next == std::string_view::npos ? html.size() : next;
            continue;
        }
        i += CopyChar(out, html, i);
    }
    return out;
}

// Step 3: paragraphs as DIV blocks (dropped inside MARQUEE), BGSOUND dropped unless SoftBank.
std::string AdaptParagraphs(std::string_view html, int carrier, bool dropSound)
{
    // Works in one pass with a single flag for MARQUEE. "<P align=center>a</P>" becomes "<DIV
    // align=center>a</DIV>", while "<MARQUEE><P>a</P></MARQUEE>" becomes "<MARQUEE>a</MARQUEE>".
    std::string out;
    out.reserve(html.size() + 64);
    bool inMarquee = false;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::string_view rest = html.substr(i);
        if (rest[0] == '<') {
            if (MatchHtmlTag(rest, "<MARQUEE")) {
                inMarquee = true;
            } else if (MatchPrefixNoCase(rest, "</MARQUEE>")) {
                inMarquee = false;
            } else if (inMarquee && MatchPrefixNoCase(rest, "<P>")) {
                i += 3;
                continue;
            } else if (MatchPrefixNoCase(rest, "</P>")) {
                if (!inMarquee)
                    out += "</DIV>";
                i += 4;
                continue;
            } else if (!inMarquee && MatchHtmlTag(rest, "<P")) {
                // Only the two bytes "<P" are replaced; the loop then copies the attributes and
                // the '>' unchanged.
                out += "<DIV";
                i += 2;
                continue;
            } else if (dropSound && carrier != 4 && MatchHtmlTag(rest, "<BGSOUND")) {
                i = TagEnd(html, i);
                // The line end right after the dropped tag goes with it, otherwise an empty line
                // would stay behind.
                if (MatchPrefix(html.substr(i), "\r\n"))
                    i += 2;
                continue;
            }
        }
        i += CopyChar(out, html, i);
    }
    return out;
}

// In each FONT tag the digit of the first "size=" goes up by one.
std::string RaiseFontSize(std::string_view html)
{
    // Edits a copy in place. One digit replaces another, so the length never changes and the
    // offsets found in the copy stay valid: size="2" becomes size="3", and size=+1 stays because
    // '+' is no digit.
    std::string out(html);
    std::size_t i = 0;
    while ((i = FindTextNoCase(out, "<FONT", i)) != std::string::npos) {
        if (!MatchHtmlTag(std::string_view(out).substr(i), "<FONT")) {
            // Moves past the five bytes of "<FONT"; without this the same place would be found
            // again and the loop would not end.
            i += 5;
            continue;
        }
        const std::size_t end = TagEnd(out, i);
        // The text is cut at the tag's end but not at its start, so the result is a position in
        // the whole text and a "size=" behind the tag can't be taken.
        std::size_t p = FindTextNoCase(std::string_view(out).substr(0, end), "size=", i);
        if (p != std::string::npos) {
            p += 5;
            while (p < end && (out[p] == ' ' || out[p] == '"' || out[p] == '\''))
                ++p;
            // Sizes run from 1 to 7; a relative size or the largest one stays as it is.
            if (p < end && out[p] >= '0' && out[p] <= '6')
                ++out[p];
        }
        i = end;
    }
    return out;
}

// Last step of the preview. BLINK tags become visible text with a note that the preview does not
// blink, and the page gets a style that breaks long words.
std::string PreviewBlinkAndHead(std::string_view html)
{
    std::string out;
    out.reserve(html.size() + 256);
    std::size_t i = 0;
    while (i < html.size()) {
        const std::string_view rest = html.substr(i);
        if (rest[0] == '<') {
            if (MatchHtmlTag(rest, "<BLINK")) {
                out += "&lt;BLINK&gt;(ﾌﾟﾚﾋﾞｭｰではﾌﾞﾘﾝｸしません)"_sjv;
                i = TagEnd(html, i);
                continue;
            }
            if (MatchPrefixNoCase(rest, "</BLINK>")) {
                out += "&lt;/BLINK&gt;";
                i += 8;
                continue;
            }
            if (MatchPrefixNoCase(rest, "<HEAD>")) {
                // The tag is copied from the source to keep its letter case, and the style must
                // follow at once so that it lies inside the head. A text without an exact "<HEAD>"
                // gets no style.
                out.append(rest.substr(0, 6));
                out += "\r\n<style type=\"text/css\">\r\n<!--\r\nbody { \r\nword-wrap: break-word;\r\n}\r\n-->\r\n</style>\r\n";
                i += 6;
                continue;
            }
        }
        i += CopyChar(out, html, i);
    }
    return out;
}

// The value after `attribute` (e.g. `src="`) inside the tag [begin, end), up to the next quote.
std::string TagAttribute(std::string_view html, std::size_t begin, std::size_t end, std::string_view attribute)
{
    // `attribute` includes the opening quote, so an unquoted value is not found and gives an empty
    // string. In `<IMG src="a.gif">` the match is at 5, the value starts at 10 and the next quote
    // is at 15, which gives the five bytes "a.gif".
    const std::string_view tag = html.substr(begin, end - begin);
    const std::size_t a = FindTextNoCase(tag, attribute);
    if (a == std::string_view::npos)
        return {};
    const std::size_t start = a + attribute.size();
    const std::size_t quote = tag.find('"', start);
    return std::string(tag.substr(start, (quote == std::string_view::npos ? tag.size() : quote) - start));
}

// Makes a source from the HTML into a path whose size can be read. An absolute path stays as it
// is, a relative one is joined to the image folder if there is one, and an empty value stays empty
// so that AddOnce can skip it.
std::string ContentPath(std::string value, std::string_view imageFolder)
{
    if (MatchPrefixNoCase(value, "file:///"))
        value.erase(0, 7);   // "file:///home/..." names "/home/..."
    if (!value.empty() && value[0] != '/' && !imageFolder.empty())
        value = brl::JoinPath(imageFolder, value);
    return value;
}

// Keeps the order of first appearance. The comparison is exact, so two spellings of one path count
// as two files.
void AddOnce(std::vector<std::string>& list, std::string value)
{
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

// Reads the sizes from disk at each call; nothing is remembered between calls.
long long SumSizes(const std::vector<std::string>& paths)
{
    long long total = 0;
    for (const std::string& p : paths)
        total += GetFileSizeOf(p);
    return total;
}

std::string SizeText(long long size)
{
    return brl::Format("%lld ﾊﾞｲﾄ(%s)"_sj, size, FormatByteSize(size).c_str());
}

void Heading(std::string& out, std::string_view title)
{
    out += "<DIV style=\"color : white;background-color : gray;\">";
    out += title;
    out += "</DIV>\r\n";
}

void FileEntries(std::string& out, const std::vector<std::string>& paths)
{
    for (const std::string& p : paths) {
        out += "<DIV>";
        // A file name may hold '&', which has a meaning in HTML, so it is escaped before it goes
        // into the page.
        out += HtmlEscapeValue(false, GetFileNameFromPath(p));
        out += "</DIV><DIV>";
        out += SizeText(GetFileSizeOf(p));
        out += "</DIV>\r\n";
    }
}

// One check with a limit: the OK or NG line with value and limit.
void LimitLine(std::string& out, std::string_view label, long long value, long long limit, std::string_view unit)
{
    // A value equal to the limit passes: 10000/10000 is OK and 10001/10000 is NG. The views are
    // copied into strings because %s needs a terminating zero, which a string_view does not
    // promise.
    if (value > limit)
        brl::AppendFormat(out, "<DIV %s>%s:NG %lld/%lld %s</DIV>\r\n", std::string(kNgStyle).c_str(),
                          std::string(label).c_str(), value, limit, std::string(unit).c_str());
    else
        brl::AppendFormat(out, "<DIV>%s:OK %lld/%lld %s</DIV>\r\n", std::string(label).c_str(), value, limit,
                          std::string(unit).c_str());
}

void NgLine(std::string& out, std::string_view text)
{
    out += "<DIV ";
    out += kNgStyle;
    out += ">";
    out += text;
    out += "</DIV>\r\n";
}

void ProfileHeading(std::string& out, std::string_view name)
{
    out += "<DIV style=\"color : white; background-color : gray;\">";
    out += name;
    out += "</DIV>\r\n";
}

// Goes by the extension alone, in any letter case; the file is not opened. "PHOTO.JPG" passes,
// "a.png" does not.
bool IsMobilePictureType(std::string_view path)
{
    const std::string ext = GetExtensionFromPath(path);
    for (std::string_view ok : {"gif", "jpg", "jpe", "jpeg", "swf"})
        if (CompareTextNoCase(ext, ok) == 0)
            return true;
    return false;
}

// A small picture of an opened envelope for the third mobile sample.
constexpr unsigned char kOpenGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x10, 0x00, 0x10, 0x00, 0x81, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
    0x80, 0xFF, 0xD7, 0x00, 0xDC, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x02, 0x2E, 0x84, 0x8F, 0xA9, 0xCB, 0x8D, 0x01, 0xA3, 0x94, 0x06,
    0x8A, 0x8B, 0x33, 0xAC, 0x22, 0x64, 0xDD, 0x71, 0xDD, 0x37, 0x86, 0x80, 0x77, 0x79, 0xC3, 0x50, 0x9A, 0x68,
    0xBA, 0xBE, 0xEE, 0x67, 0x69, 0x22, 0x56, 0xE3, 0x37, 0xA9, 0x9F, 0xD3, 0xBF, 0x71, 0x08, 0x87, 0x44, 0x43,
    0x01, 0x00, 0x3B,
};

std::string SampleHead(std::string_view fontFace, int points, std::string_view bodyAttributes)
{
    std::string out(kDoctype);
    out += "\r\n<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; charset=shift_jis\">\r\n</HEAD>\r\n";
    // `bodyAttributes` follows the closing quote of the style directly, so a non-empty one must
    // bring its own leading blank, as " bgColor=#fff5e0" does.
    brl::AppendFormat(out, "<BODY style=\"FONT-FAMILY: '%s'; FONT-SIZE: %dpt;\"%s>\r\n", std::string(fontFace).c_str(),
                      points, std::string(bodyAttributes).c_str());
    return out;
}

// `largeText` moves the base size from 9 to 12 points and the two FONT sizes from 3 and 1 to 4 and
// 2. Any index other than 0 and 1 gives the picture sample, which needs Open.gif beside it.
std::string SampleBody(int index, std::string_view fontFace, bool largeText)
{
    const int points = largeText ? 12 : 9;
    const char* big = largeText ? "4" : "3";
    const char* small = largeText ? "2" : "1";
    std::string out;
    switch (index) {
    // This sample holds nothing that IsDecoratedHtml looks for: BODY has no bgColor, the DIV tags
    // have no align, and the picture character is written with &lt;, which is no tag.
    // MeasureMobileContent therefore gives it no HTML size.
    case 0:
        out = SampleHead(fontFace, points, "");
        out += "<DIV>携帯メールのサンプルです。</DIV>\r\n"_sjv;
        out += "<DIV>絵文字も送れます&lt;EM f89f f660 476a 晴れ&gt;</DIV>\r\n"_sjv;
        break;
    case 1:
        out = SampleHead(fontFace, points, " bgColor=#fff5e0");
        out += "<DIV><FONT color=#808080>━━━━━━━━━━━━</FONT></DIV>\r\n"_sjv;
        out += "<DIV>&lt;NAME&gt;さん</DIV>\r\n"_sjv;
        out += "<DIV>(&lt;MAIL&gt;)</DIV>\r\n";
        out += "<DIV><FONT color=#808080>━━━━━━━━━━━━</FONT></DIV>\r\n"_sjv;
        out += "<DIV><MARQUEE>&lt;EM f977 f6fa 4523 メール&gt;お知らせ</MARQUEE></DIV>\r\n"_sjv;
        out += "<DIV align=center>";
        brl::AppendFormat(out, "<FONT size=%s>", big);
        out += "デコメール"_sjv;
        out += "</FONT></DIV>\r\n<DIV align=right>";
        brl::AppendFormat(out, "<FONT size=%s>", small);
        out += "右寄せの小さな文字"_sjv;
        out += "</FONT></DIV>\r\n";
        out += "<DIV><FONT color=#ff0000>色付きの文字</FONT></DIV>\r\n"_sjv;
        out += "<DIV><MARQUEE behavior=alternate>往復する文字</MARQUEE></DIV>\r\n"_sjv;
        out += "<DIV><BLINK>点滅する文字</BLINK></DIV>\r\n"_sjv;
        break;
    default:
        out = SampleHead(fontFace, points, "");
        out += "<DIV align=center><IMG src=\"Open.gif\"></DIV>\r\n";
        out += "<DIV><MARQUEE><FONT size=4>画像付きのメールです</FONT></MARQUEE></DIV>\r\n"_sjv;
        break;
    }
    out += "</BODY></HTML>\r\n";
    return out;
}

} // namespace

// Returns what MatchHtmlTag gives for the first matching entry, so callers can use the result as a
// yes or no; 0 means the text does not start with one of these tags.
std::size_t IsDecorationTag(std::string_view text)
{
    static constexpr std::string_view kTags[] = {
        "<IMG",   "<A",     "</A>",     "<MARQUEE", "</MARQUEE>", "<OBJECT", "</OBJECT>", "<BLINK",
        "</BLINK", "<HR",   "<FONT",    "</FONT>",  "<BGSOUND",   "<PARAM",  "<EMBED",    "</EMBED>",
    };
    for (std::string_view tag : kTags)
        if (const std::size_t n = MatchHtmlTag(text, tag))
            return n;
    return 0;
}

// Stops at the first sign of decoration: a tag from IsDecorationTag, a BODY with a bgColor other
// than white, or a DIV with an align other than left. Empty text and plain DIV lines give false.
bool IsDecoratedHtml(std::string_view html)
{
    // The next '>' and the next place of each attribute, searched once and kept while the
    // tags go forward: tags that never close are not read again for every tag inside them.
    const std::string_view attributes[] = {"bgColor=", "align="};
    std::size_t ahead[3] = {0, 0, 0};
    bool known[3] = {false, false, false};
    auto next = [&](int k, std::size_t from) {
        // A kept position stays right as long as it is not behind `from`, because `from` only
        // grows. A search that found nothing also stays right, since no later start can find more,
        // so it is not repeated. Calling this with a smaller `from` than before would break both.
        if (!known[k] || (ahead[k] != std::string_view::npos && ahead[k] < from)) {
            ahead[k] = k == 2 ? html.find('>', from) : FindTextNoCase(html, attributes[k], from);
            brl::CountScanSteps((ahead[k] == std::string_view::npos ? html.size() : ahead[k]) - from);
            known[k] = true;
        }
        return ahead[k];
    };
    for (std::size_t i = 0; i < html.size(); i += CharLength(html, i)) {
        if (html[i] != '<')
            continue;
        const std::string_view rest = html.substr(i);
        if (IsDecorationTag(rest))
            return true;
        const bool body = MatchHtmlTag(rest, "<BODY") != 0;
        if (body || MatchHtmlTag(rest, "<DIV")) {
            const std::size_t gt = next(2, i);
            const std::size_t tagEnd = gt == std::string_view::npos ? html.size() : gt + 1;
            const std::string_view attribute = attributes[body ? 0 : 1];
            // An attribute holds no '>': one found before the tag's end lies inside the tag.
            const std::size_t a = next(body ? 0 : 1, i);
            // The place found may belong to a later tag. It is then no attribute of this one, but
            // stays remembered for the tag it belongs to.
            if (a == std::string_view::npos || a >= tagEnd)
                continue;
            std::string_view value = html.substr(a + attribute.size(), tagEnd - a - attribute.size());
            if (!value.empty() && value[0] == '"')
                value.remove_prefix(1);
            const std::string_view plain = body ? "#ffffff" : "left";
            const std::size_t n = MatchPrefixNoCase(value, plain);
            // The plain value must also end there. "align=left>" matches 4 bytes and is followed
            // by '>', so it is plain; "align=leftish" has an 'i' next and counts as decoration.
            const bool ends = n && (n == value.size() || value[n] == ' ' || value[n] == '>' || value[n] == '"');
            if (!ends)
                return true;
        }
    }
    return false;
}

std::string BreakHtmlAfterBlocks(std::string_view html)
{
    // Must live as long as `html` is read, because `html` is made to point into it below. That is
    // why it stands outside the loop.
    std::string joined;
    for (std::size_t i = 0; i < html.size(); i += CharLength(html, i)) {
        if (html[i] == '<' && MatchHtmlTag(html.substr(i), "<BODY")) {
            const std::size_t end = TagEnd(html, i);
            joined.assign(html.substr(0, end));
            joined += "\r\n";
            joined += JoinHtmlSourceLines(html.substr(end));
            // From here on `html` views the joined text: the head as it was, a line end after the
            // BODY tag, then the body with its source lines joined. The loop has to stop now, as
            // `i` counted in the old text. Without a BODY tag nothing is joined.
            html = joined;
            break;
        }
    }

    std::string out;
    out.reserve(html.size() + html.size() / 8 + 16);
    // A comment mark does not break the line at once; the break waits for the next '<'. "<!-- x
    // --><P>" becomes "<!-- x -->", a line end, "<P>". Text directly behind "<!--" stays attached,
    // which RemoveObjectComments needs to recognize its opening marker.
    bool afterComment = false;
    bool breakAtTagEnd = false;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::string_view rest = html.substr(i);
        const char c = html[i];
        if (c == '<') {
            if (afterComment) {
                out += "\r\n";
                afterComment = false;
            }
            if (MatchPrefix(rest, "<!--")) {
                out += "<!--";
                i += 4;
                afterComment = true;
                continue;
            }
            if (MatchPrefixNoCase(rest, "</DIV>") || MatchPrefixNoCase(rest, "</EMBED>")) {
                // The third byte tells the two tags apart: 'D' means the 6 bytes of "</DIV>",
                // otherwise it is the 8 bytes of "</EMBED>".
                const std::size_t n = rest[2] == 'D' || rest[2] == 'd' ? 6 : 8;
                out.append(rest.substr(0, n));
                out += "\r\n";
                i += n;
                continue;
            }
            // OBJECT gets a line end before it and, through the flag, one after its '>'; PARAM
            // gets only the latter. The '<' itself is still copied at the bottom of the loop.
            if (MatchHtmlTag(rest, "<OBJECT")) {
                out += "\r\n";
                breakAtTagEnd = true;
            } else if (MatchHtmlTag(rest, "<PARAM")) {
                breakAtTagEnd = true;
            }
        } else if (MatchPrefix(rest, "-->")) {
            out += "-->";
            i += 3;
            afterComment = true;
            continue;
        } else if (c == '>' && breakAtTagEnd) {
            out += ">\r\n";
            ++i;
            breakAtTagEnd = false;
            continue;
        }
        i += CopyChar(out, html, i);
    }
    return out;
}

std::string AdaptHtmlForCarrier(std::string_view html, int carrier, bool largeText)
{
    // The order counts: the line breaks added first may fall inside the marker comments, and the
    // removal then takes them out along with the markers. Carriers other than 1, 2 and 4 get these
    // two steps and nothing else.
    std::string text = RemoveObjectComments(BreakHtmlAfterBlocks(html));
    if (carrier != 1 && carrier != 2 && carrier != 4)
        return text;
    text = AdaptParagraphs(text, carrier, true);
    return largeText ? RaiseFontSize(text) : text;
}

std::string AdaptHtmlForCarrierPreview(std::string_view html, int carrier)
{
    std::string text = RemoveObjectComments(BreakHtmlAfterBlocks(html));
    // Passes false for dropSound, so BGSOUND tags stay in the preview for every carrier.
    if (carrier == 1 || carrier == 2 || carrier == 4)
        text = AdaptParagraphs(text, carrier, false);
    return PreviewBlinkAndHead(text);
}

namespace brl {

long long MobileContent::PictureBytes() const
{
    return SumSizes(pictures);
}

long long MobileContent::FlashBytes() const
{
    return SumSizes(flash);
}

long long MobileContent::SoundBytes() const
{
    return sound.empty() ? 0 : GetFileSizeOf(sound);
}

long long MobileContent::AttachmentBytes() const
{
    return SumSizes(attachments);
}

// The content holds paths, not file sizes, so each call reads the files again. A file that changes
// between two calls changes the total.
long long MobileContent::TotalSize() const
{
    return BodySize() + AttachmentBytes() + PictureBytes() + FlashBytes() + SoundBytes();
}

// Collects the attachments from the merged field, then the files named by the tags, then the
// merged text and HTML sizes. Merging comes before measuring because keywords change the length
// for each recipient's data in `ctx`.
MobileContent MeasureMobileContent(std::string_view html, const CSendJob& job, MergeContext& ctx,
                                   std::string_view imageFolder)
{
    MobileContent content;
    int ok = 1;
    const std::string names = MergeKeywords(kMergeAttachment, kMergePlain, 0, job.m_attf, ok, job, ctx);
    // N separators make N + 1 fields. An empty field is passed over and does not end the list, so
    // "a||b" gives two attachments and an empty string none.
    const int fields = CountPipeSeparators(names) + 1;
    for (int f = 0; f < fields; ++f)
        if (std::string name = GetPipeField(names, f); !name.empty())
            content.attachments.push_back(std::move(name));

    int fontDepth = 0;
    int marqueeDepth = 0;
    for (std::size_t i = 0; i < html.size(); i += CharLength(html, i)) {
        if (html[i] != '<')
            continue;
        const std::string_view rest = html.substr(i);
        if (MatchHtmlTag(rest, "<FONT")) {
            ++fontDepth;
        } else if (MatchPrefixNoCase(rest, "</FONT>")) {
            // Held at 0 for a stray end tag. A depth of -1 would count as true below and report a
            // picture inside a tag where there is none.
            fontDepth = std::max(fontDepth - 1, 0);
        } else if (MatchHtmlTag(rest, "<MARQUEE")) {
            ++marqueeDepth;
        } else if (MatchPrefixNoCase(rest, "</MARQUEE>")) {
            marqueeDepth = std::max(marqueeDepth - 1, 0);
        } else if (MatchHtmlTag(rest, "<IMG")) {
            if (fontDepth || marqueeDepth)
                content.pictureInTag = true;
            // A picture used several times is listed once, so it counts once in both the number
            // and the bytes.
            AddOnce(content.pictures, ContentPath(TagAttribute(html, i, TagEnd(html, i), "src=\""), imageFolder));
        } else if (MatchHtmlTag(rest, "<OBJECT")) {
            AddOnce(content.flash, ContentPath(TagAttribute(html, i, TagEnd(html, i), "data=\""), imageFolder));
        } else if (MatchHtmlTag(rest, "<BGSOUND")) {
            // There is one sound per mail: a later BGSOUND with a source replaces an earlier one,
            // while one without a source leaves it alone.
            if (std::string sound = TagAttribute(html, i, TagEnd(html, i), "src=\""); !sound.empty())
                content.sound = ContentPath(std::move(sound), imageFolder);
        }
    }

    const std::string text = MergeKeywords(kMergeBody, kMergePlain, 0, HtmlToText(html), ok, job, ctx);
    // A text that starts with a blank and a line end is taken as an empty body and counts 0 bytes.
    content.textSize = MatchPrefix(text, " \r\n") ? 0 : static_cast<long long>(text.size());
    if (IsDecoratedHtml(html))
        content.htmlSize =
            static_cast<long long>(MergeKeywords(kMergeBody, kMergeHtml, 0, html, ok, job, ctx).size());
    return content;
}

std::string FormatContentSummary(const MobileContent& content)
{
    std::string out;
    Heading(out, "ﾃｷｽﾄ本文"_sjv);
    AppendFormat(out, "<DIV>%lld ﾊﾞｲﾄ</DIV>\r\n"_sj, content.textSize);
    if (content.htmlSize) {
        Heading(out, "HTML本文"_sjv);
        AppendFormat(out, "<DIV>%lld ﾊﾞｲﾄ</DIV>\r\n"_sj, content.htmlSize);
    }
    if (!content.pictures.empty()) {
        Heading(out, "画像ﾌｧｲﾙ"_sjv);
        // Puts the rule between pictures only, not before the first.
        bool first = true;
        for (const std::string& p : content.pictures) {
            if (!first)
                out += "<HR>\r\n";
            first = false;
            out += "<DIV><IMG SRC=\"";
            out += HtmlEscapeValue(false, p);
            out += "\"></DIV>\r\n<DIV>";
            out += HtmlEscapeValue(false, GetFileNameFromPath(p));
            out += "</DIV><DIV>";
            out += SizeText(GetFileSizeOf(p));
            out += "</DIV>\r\n";
        }
    }
    if (!content.flash.empty()) {
        Heading(out, "Flashﾌｧｲﾙ"_sjv);
        FileEntries(out, content.flash);
    }
    if (!content.sound.empty()) {
        Heading(out, "ｻｳﾝﾄﾞﾌｧｲﾙ"_sjv);
        FileEntries(out, {content.sound});
    }
    if (!content.attachments.empty()) {
        Heading(out, "添付ﾌｧｲﾙ"_sjv);
        FileEntries(out, content.attachments);
    }
    const long long total = content.TotalSize();
    out += "<DIV style=\"color : white;background-color : dimgray;\">";
    out += Format("合計 %s"_sj, SizeText(total).c_str());
    out += "</DIV>\r\n";
    return out;
}

std::string FormatMobileLimitReport(const MobileContent& content)
{
    const long long body = content.BodySize();
    const long long total = content.TotalSize();
    const long long pictures = static_cast<long long>(content.pictures.size());
    // The sums are taken once here and compared in several profiles below, so those lines of the
    // report agree with each other.
    const long long media = content.PictureBytes() + content.FlashBytes() + content.SoundBytes();
    const long long attachments = content.AttachmentBytes();
    const long long files = attachments + media;
    const std::string_view totalLabel = "全体ｻｲｽﾞ"_sjv;
    const std::string_view bodyLabel = "本文ｻｲｽﾞ"_sjv;
    const std::string_view countLabel = "画像個数"_sjv;
    const std::string_view bytes = "ﾊﾞｲﾄ"_sjv;
    const std::string_view pieces = "個"_sjv;

    std::string out;
    ProfileHeading(out, "共通項目"_sjv);
    if (content.pictures.empty()) {
        out += "<DIV>OK</DIV>\r\n";
    } else {
        bool bad = false;
        for (const std::string& p : content.pictures)
            if (!IsMobilePictureType(p)) {
                NgLine(out, Format("添付ﾌｧｲﾙ種別:NG %s"_sj, GetFileNameFromPath(p).c_str()));
                bad = true;
            }
        if (!bad)
            out += "<DIV>画像ｧｲﾙ種別:OK (gif/jpeg/swf)</DIV>\r\n"_sjv;
        // A .gif has already passed the check by extension; this second pass looks at the file
        // itself. The OK line can therefore be followed by an NG line for the same picture.
        for (const std::string& p : content.pictures)
            if (CompareTextNoCase(GetExtensionFromPath(p), "gif") == 0 && IsGif87File(p))
                NgLine(out, Format("ﾌｧｲﾙ種別(GIF87a):NG %s"_sj, p.c_str()));
    }

    ProfileHeading(out, "DoCoMo Version 1.0/2.0");
    LimitLine(out, totalLabel, total, 10000, bytes);
    if (pictures)
        LimitLine(out, countLabel, pictures, 10, pieces);

    ProfileHeading(out, "DoCoMo Version 3.0/4.0");
    LimitLine(out, bodyLabel, body, 10000, bytes);
    if (media)
        LimitLine(out, "画像ｻｲｽﾞ"_sjv, media, 90000, bytes);
    if (pictures)
        LimitLine(out, countLabel, pictures, 20, pieces);
    // Depends on the list, not on the bytes, so an attachment of 0 bytes still gets its line.
    if (!content.attachments.empty())
        LimitLine(out, "添付ｻｲｽﾞ"_sjv, attachments, 200000, bytes);

    ProfileHeading(out, "au 10K");
    LimitLine(out, totalLabel, total, 10000, bytes);
    if (pictures)
        LimitLine(out, countLabel, pictures, 10, pieces);

    ProfileHeading(out, "au 100K");
    LimitLine(out, bodyLabel, body, 10000, bytes);
    if (files)
        LimitLine(out, "ﾌｧｲﾙｻｲｽﾞ"_sjv, files, 10000, bytes);
    if (pictures)
        LimitLine(out, countLabel, pictures, 25, pieces);
    LimitLine(out, totalLabel, total, 150000, bytes);
    if (content.pictureInTag)
        NgLine(out, "ﾀｸﾞの中にIMGﾀｸﾞあります"_sjv);

    ProfileHeading(out, "SoftBank");
    LimitLine(out, bodyLabel, body, 30000, bytes);
    LimitLine(out, totalLabel, total, 300000, bytes);
    // Flash and sound are each allowed alone; only having both in one mail gives this line.
    if (!content.flash.empty() && !content.sound.empty())
        NgLine(out, "ﾌｧｲﾙ構成:NG Flashﾌｧｲﾙと音声ﾌｧｲﾙの同時指定"_sjv);
    return out;
}

std::string FormatMobileReportPage(std::string_view body, std::string_view fontFace, int points)
{
    std::string out(kDoctype);
    out += "\r\n<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; charset=shift_jis\">\r\n";
    out += "<STYLE>\r\n<!--\r\n";
    // The size is capped at 10 points: 12 gives 10, 9 stays 9.
    AppendFormat(out, "BODY{FONT-FAMILY=\"%s\"; FONT-SIZE: %dPT;}\r\n", std::string(fontFace).c_str(),
                 std::min(points, 10));
    out += "-->\r\n</STYLE>\r\n</HEAD>\r\n<BODY>\r\n";
    // Goes in as it is, so it must already be finished HTML with its values escaped.
    out += body;
    out += "</BODY></HTML>\r\n";
    return out;
}

std::string WriteMobileReportPage(std::string_view fileName, std::string_view page)
{
    const std::string path = MakeTempFilePath(fileName);
    WriteFileAtomic(path, page);
    return path;
}

std::string WriteMobileSample(int index, std::string_view dataFolder, std::string_view fontFace, bool largeText,
                              FileFailure* failure)
{
    // Any index is brought into 0 to 2, and the file name counts from 1: index 5 is handled as 2
    // and writes sample 3.
    index = std::clamp(index, 0, 2);
    const std::string textFolder = JoinPath(dataFolder, "Text");
    const std::string path = JoinPath(textFolder, Format("携帯ｻﾝﾌﾟﾙ%d.html"_sj, index + 1));
    if (index == 2) {
        const std::string gif = JoinPath(textFolder, "Open.gif");
        // An Open.gif already in the folder is kept. The length comes from sizeof because the data
        // holds zero bytes, where a C string would end.
        if (!FileExists(gif))
            WriteFileAtomic(gif, std::string_view(reinterpret_cast<const char*>(kOpenGif), sizeof kOpenGif));
    }
    // Written as CP932 to match the shift_jis charset that SampleHead declares. On failure the
    // path is noted, an empty string is returned and no control file is written.
    if (!WriteTextToFile(path, SampleBody(index, fontFace, largeText), TextEncoding::Cp932)) {
        NoteFileFailure(failure, path);
        return {};
    }
    CSendJob control;
    // The picture character stands here with a plain '<', unlike in the bodies, because a subject
    // is not HTML.
    control.m_subject = "携帯<EM f977 f6fa 4523 メール>のサンプル"_sj;
    control.m_beta = 1;
    control.m_textCond = 0;
    control.m_priority = 3;
    control.m_keitai = 1;
    WriteBodyControlFile(GetBodyControlPath(path, dataFolder), control);
    return path;
}

// Gives pairs of command id and state. The first six ids get the opposite of `mobile` and the last
// four get `mobile` itself, so with mobile on 6221 is false and 6214 is true. In an edit mode
// other than 2 the list is empty.
std::vector<std::pair<int, bool>> HtmlToolbarStatesForMobile(int editMode, bool mobile)
{
    if (editMode != 2)
        return {};
    std::vector<std::pair<int, bool>> states;
    for (int id : {6221, 6201, 6202, 6203, 6216, 6213})
        states.emplace_back(id, !mobile);
    for (int id : {6214, 6215, 6217, 6218})
        states.emplace_back(id, mobile);
    return states;
}

} // namespace brl
