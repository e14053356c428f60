// The display pages of stored mail.
#include "mail/display_pages.h"

#include "core/address_scan.h"
#include "core/dates.h"
#include "core/sjis.h"
#include "mail/active_content.h"
#include "mail/mail_view_page.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/http_download.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

namespace brl {
namespace {

// Each thread has its own pointer, so a stop reaches only the rendering on the thread that
// registered it. The counter is borrowed: it must live until another pointer, or null, is set on
// that same thread.
thread_local const std::atomic<int>* t_stopState = nullptr;

// In bytes of source, so the page loop does not load the atomic for each character.
constexpr std::size_t kStopCheckStride = 4096;


// A local path as the target of a link: the page is read as Shift_JIS, so its characters stay
// as they are; only what would end or redirect a URL is escaped.
std::string FileUrl(std::string_view path)
{
    std::string out = "file://";
    if (path.empty() || path.front() != '/')
        out += '/';
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSjisDoubleByte(path, i)) {
            out.append(path.substr(i, 2));
            ++i;
            continue;
        }
        switch (path[i]) {
        // Escaped as well, or a file name that happens to contain %20 would be decoded to a blank
        // by the reader of the link: "a%20b" becomes "a%2520b".
        case '%': out += "%25"; break;
        case '#': out += "%23"; break;
        case '?': out += "%3F"; break;
        case '"': out += "%22"; break;
        case '<': out += "%3C"; break;
        case '>': out += "%3E"; break;
        default: out += path[i];
        }
    }
    return out;
}

// The local file of a part: where it was saved, else its name (the saved inline image).
const std::string& LocalFileOf(const SubHeader& part)
{
    return part.SavedPath.empty() ? part.Name : part.SavedPath;
}

// The address of a part's file for an image attribute, not yet HTML-escaped; callers do that. Page
// export is recognised by the flags being exactly kParseSavePage, so any further flag turns it off
// here. In an export the link is relative: folder "page" and saved file "/tmp/x/a.png" give
// "page/a.png".
std::string ImageTarget(const CMailParseState& state, const SubHeader& part)
{
    if (state.Flags == kParseSavePage)
        return state.AttachmentFolderRelative + "/" + std::string(FileNamePartMb(LocalFileOf(part)));
    return LocalFileOf(part);
}

// The end of a quoted attribute value that starts at `from`: the position of its closing quote
// (or of the end).
std::size_t QuoteEnd(std::string_view html, std::size_t from)
{
    // With no closing quote this is the size of the page, which is why callers that step over the
    // quote clamp the result + 1.
    const std::size_t q = html.find('"', from);
    return q == std::string_view::npos ? html.size() : q;
}

// Page export: a remote image saved into the attachment folder under the URL's file name, which
// must be a plain file name there (no "..", nothing a file name cannot hold).
bool SaveRemoteImage(std::string_view url, const CMailParseState& state, std::string& name)
{
    name = std::string(FileNamePartMb(url));
    // These tests must come before the join below, which puts `name` into a path as it is. On
    // false the caller keeps the remote address, and `name` may already be filled.
    if (name.empty() || name == "." || name == ".." || state.AttachmentFolder.empty())
        return false;
    // Looked at by characters: the second byte of 表 or ポ is no '\\' or '|'.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSjisDoubleByte(name, i))
            ++i;
        else if (SafeFileNameChar(name[i]) != name[i])
            return false;
    }
    return DownloadUrlToFile(std::string(url), JoinPath(state.AttachmentFolder, name));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Fits both text and attribute values in double quotes; a single quote is left alone, so an
// attribute must not be written with those. Apply it once per text: "a&b" gives "a&amp;b", and a
// second pass would give "a&amp;amp;b".
void AppendHtmlEscaped(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        switch (text[i]) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += text[i];
        }
    }
}

void SetDisplayStopState(const std::atomic<int>* state)
{
    t_stopState = state;
}

bool DisplayStopRequested()
{
    // Only the value 2 stops the work. Without a registered state nothing does.
    return t_stopState && t_stopState->load() == 2;
}

// Compares, for each anchor that starts with the pattern below, the host in its href with the host
// its visible text shows. An anchor that leads to host A while its text shows an address on host B
// makes the result false; the first such pair ends the search.
bool DisplayLinksAgree(std::string_view raw)
{
    std::string page;
    page.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Line breaks are removed and runs of blanks reduced to one before the search, so that a
        // tag folded across two lines still matches the pattern. "<A", blank, CR LF, blank, "href"
        // becomes "<A href". A lone LF stays.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (raw[i] == ' ' && !page.empty() && page.back() == ' ')
            continue;
        page += raw[i];
    }
    const std::string_view text = page;
    constexpr std::string_view kHref = "<A href=\"http://";
    std::size_t pos = 0;
    while ((pos = FindTextNoCase(text, kHref, pos)) != std::string_view::npos) {
        pos += kHref.size();
        std::size_t end = text.find_first_of("\">", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view hrefHost = text.substr(pos, end - pos);
        const std::size_t tagEnd = text.find('>', pos);
        // A tag that is not closed has no visible text, so there is nothing left to compare.
        if (tagEnd == std::string_view::npos)
            break;
        std::size_t close = FindTextNoCase(text, "</a", tagEnd + 1);
        if (close == std::string_view::npos)
            close = text.size();
        // The anchor's text without its inner tags.
        std::string shown;
        // Dropping the inner tags joins an address that is broken up by markup such as <b>, so it
        // is compared as the reader sees it.
        bool inTag = false;
        for (std::size_t i = tagEnd + 1; i < close; ++i) {
            if (text[i] == '<')
                inTag = true;
            else if (text[i] == '>')
                inTag = false;
            else if (!inTag)
                shown += text[i];
        }
        std::string_view textHost;
        // A view into `shown`, valid only within this round of the loop. The 7 steps over the
        // scheme that was searched for.
        if (const std::size_t at = FindTextNoCase(shown, "http://", 0); at != std::string_view::npos)
            textHost = std::string_view(shown).substr(at + 7);
        // Text such as "click here" shows no host and so cannot disagree. Both sides are cut at
        // the first slash, so different paths on one host are accepted.
        if (!hrefHost.empty() && !textHost.empty()) {
            hrefHost = hrefHost.substr(0, hrefHost.find('/'));
            textHost = textHost.substr(0, textHost.find('/'));
            if (hrefHost != textHost)
                return false;
        }
        // Goes on from the closing tag, so the text just examined is not searched again.
        pos = close;
    }
    return true;
}

// Hands the stored-mail code its conversions as callbacks. Text goes through the variant that can
// be stopped, and the links are asked for with an empty file name, so they are only returned and
// not written to disk.
void InstallDisplayPages()
{
    StoredMailDisplay display;
    display.textToHtml = [](const std::string& text, CMailParseState& state) {
        return TextToDisplayHtmlWithProgress(text, state);
    };
    display.cleanHtml = [](const std::string& html, CMailParseState& state) {
        return CleanHtmlForDisplay(0, html, state);
    };
    display.attachmentLinks = [](CMailParseState& state) { return WriteAttachmentLinks(state, std::string()); };
    display.linksAgree = [](const std::string& page) { return DisplayLinksAgree(page); };
    SetStoredMailDisplay(std::move(display));
}

} // namespace brl

using namespace brl;

// At each position it tries, in this order, a double-byte character, a mail address, a URL, and
// last a single character to escape. Whatever matches is consumed whole, so the inside of a link
// is not scanned again.
std::string EscapeLineToHtml(std::string_view line, bool blanks)
{
    // Addresses become links only when this bit of the display settings is on; URLs are linked
    // either way.
    const bool mailto = CurrentDisplayLook().bpFlag & 0x10000;
    std::string out;
    out.reserve(line.size() + line.size() / 8);
    for (std::size_t i = 0; i < line.size();) {
        // Must come before the scans: the second byte of a pair can equal an ASCII letter, and a
        // scan started there could find an address or a scheme that is not in the text.
        if (IsSjisDoubleByte(line, i)) {
            out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        const std::string_view rest = line.substr(i);
        if (mailto) {
            // The scanner's length only answers yes or no. How far the link reaches is decided by
            // IsAddressDelimiter.
            if (const int length = ScanMailAddress(rest); length > 0) {
                std::size_t end = 0;
                while (end < rest.size() && !IsAddressDelimiter(rest, end))
                    ++end;
                const std::string_view address = rest.substr(0, end);
                out += "<A href=\"mailto:";
                AppendHtmlEscaped(out, address);
                out += "\">";
                AppendHtmlEscaped(out, address);
                out += "</A>";
                i += end;
                continue;
            }
        }
        // Stays 0 when no scheme matches; the character then falls through to the switch. Web and
        // file addresses end at different delimiters, hence the two loops.
        std::size_t end = 0;
        if (MatchPrefixNoCase(rest, "http://") || MatchPrefixNoCase(rest, "https://")) {
            while (end < rest.size() && !IsUrlDelimiter(rest, end))
                ++end;
        } else if (MatchPrefixNoCase(rest, "file://") || MatchPrefixNoCase(rest, "file:\\\\")) {
            while (end < rest.size() && !IsLinkTextDelimiter(rest, end))
                ++end;
        }
        if (end > 0) {
            const std::string_view url = rest.substr(0, end);
            out += "<A href=\"";
            AppendHtmlEscaped(out, url);
            out += "\" target=\"blank\">";
            AppendHtmlEscaped(out, url);
            out += "</A>";
            i += end;
            continue;
        }
        switch (line[i]) {
        case '\n': out += "<br>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ':
            // HTML folds a run of blanks into one, so indents and columns survive only as &nbsp;.
            // Without `blanks` a space takes the default branch.
            if (blanks) {
                out += "&nbsp;";
                break;
            }
            [[fallthrough]];
        default: out += line[i];
        }
        ++i;
    }
    return out;
}

namespace {

std::string TextToHtmlLines(std::string_view text, bool stoppable, std::size_t limit)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A stop throws away what has been built, so the caller gets an empty string and not half
        // a page.
        if (stoppable && DisplayStopRequested())
            return {};
        // Tested between lines only, so no <div> is left open.
        if (out.size() > limit)
            break;
        std::size_t end = text.find('\n', pos);
        // Taken before a CR is cut off below, so the next round starts behind the whole line end.
        // A final LF ends the last line and does not add an empty one.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        // `end > pos` keeps an empty line from looking at the byte before it. Only a CR directly
        // at the line's end goes: "a\r\n" gives "a".
        if (end > pos && text[end - 1] == '\r')
            --end;
        const std::string_view line = text.substr(pos, end - pos);
        // An empty <div> would have no height, so a blank line needs a <br> to be seen.
        if (line.empty())
            out += "<br>\n";
        else {
            out += line.front() == '>' ? "<div style=\"color : #808080;\">" : "<div>";
            out += EscapeLineToHtml(line, true);
            out += "</div>\n";
        }
        pos = next;
    }
    return out;
}

} // namespace

std::string TextToDisplayHtml(std::string_view text)
{
    // npos is the largest size there is, so the limit cannot take effect, and the thread's stop
    // state is not consulted.
    return TextToHtmlLines(text, false, std::string::npos);
}

// The parse state takes no part in the conversion; a stop arrives through SetDisplayStopState.
std::string TextToDisplayHtmlWithProgress(std::string_view text, CMailParseState&)
{
    return TextToHtmlLines(text, true, 3 * text.size());
}

// Builds one line for each part that was saved, with name and size, and returns the same markup it
// writes to `file` when a name is given. The rule is put in front of the first link only, so a
// mail without saved parts yields an empty string.
std::string WriteAttachmentLinks(const CMailParseState& state, const std::string& file)
{
    std::string out;
    if (!(state.Flags & kParseNoAttachmentLinks)) {
        const bool relative = (state.Flags & kParseRelativeLinks) || state.Flags == kParseSavePage;
        for (const auto& part : state.Parts) {
            if (part->SavedPath.empty())
                continue;
            if (out.empty())
                out += "<hr>";
            const std::string_view name = FileNamePartMb(part->SavedPath);
            const std::string target = relative ? state.AttachmentFolderRelative + "/" + std::string(name)
                                                : part->SavedPath;
            // A relative link must stay without a scheme to be resolved against the page; only the
            // full path is made into a file URL.
            std::string link = relative ? target : FileUrl(target);
            std::string shownName;
            AppendHtmlEscaped(shownName, name);
            // Two layers: FileUrl takes care of characters with a meaning in a URL, this step of
            // those with a meaning in HTML. "a#1&2.txt" passes as "a%231&2.txt" and ends as
            // "a%231&amp;2.txt".
            std::string href;
            AppendHtmlEscaped(href, link);
            AppendFormat(out, "<div><a href=\"%s\" target=blank>%s</a>(%s)</div>\r\n", href.c_str(), shownName.c_str(),
                         FormatFileSizeText(part->SavedPath).c_str());
        }
    }
    // Written even when there are no links, so the file does not keep those of an earlier mail.
    if (!file.empty())
        WriteScratchFile(file, out);
    return out;
}

// Rewrites a mail's HTML in one pass from left to right. `inTag` tells whether `i` stands between
// tags or inside one: between tags, elements are dropped and the header table and attachment links
// inserted; inside, image addresses are turned to local files. Each branch that handles something
// moves `i` past it and continues; what no branch claims is copied. A stop request gives an empty
// string.
std::string CleanHtmlForDisplay(int listId, std::string_view mailHtml, CMailParseState& state)
{
    // The page is shown with scripts off already; the mail's own markup is made inert as
    // well, so that no setting of a view can bring its active parts back.
    const std::string safeHtml = DropActiveContent(mailHtml);
    // All positions and views below refer to this filtered copy, so `safeHtml` must not be changed
    // while the loop runs.
    const std::string_view html = safeHtml;
    static const std::string kPrintTitle = "<TITLE>Brelvane Mailer メール印刷</TITLE>\n"_sj;
    const int flags = state.Flags;
    const bool stoppable = flags & kParseWindowUpdate;
    // Built only where it is inserted, and `headerDone` keeps that to one place. Without an entry,
    // or with the flag set, it is an empty string.
    auto header = [&] {
        return state.Entry && !(flags & kParseNoHeaderBlock) ? BuildMailHeaderTable(listId, *state.Entry, true)
                                                             : std::string();
    };
    std::string out;
    out.reserve(html.size() + 2048);
    bool headerDone = false;
    bool bodySeen = false;
    bool inBodyTag = false;
    bool inTag = false;
    std::size_t i = 0;
    std::size_t nextCheck = 0;
    while (i < html.size()) {
        if (stoppable && i >= nextCheck) {
            if (DisplayStopRequested())
                return {};
            // Counted from the current position, since one step can jump much further than the
            // stride, for instance over a long style block.
            nextCheck = i + kStopCheckStride;
        }
        const std::string_view rest = html.substr(i);
        if (!inTag) {
            if (rest.front() != '<') {
                const std::size_t n = IsSjisDoubleByte(html, i) ? 2 : 1;
                out.append(rest.substr(0, n));
                i += n;
                continue;
            }
            // A page whose content starts without a <body> gets the header in front of its first
            // such element. A <body> that comes after that adds no second one.
            if (!bodySeen && !headerDone &&
                (MatchPrefixNoCase(rest, "<p>") || MatchPrefixNoCase(rest, "<div") || MatchPrefixNoCase(rest, "<table") ||
                 MatchPrefixNoCase(rest, "<font"))) {
                out += header();
                headerDone = true;
            }
            if (!bodySeen && !headerDone && MatchPrefixNoCase(rest, "<body")) {
                bodySeen = true;
                // The header has to wait for the '>' of this tag; inserted now, it would land
                // among the attributes of <body>.
                inBodyTag = true;
            }
            // The links go in front of the closing tag, which the code further down then copies as
            // usual.
            if (MatchPrefixNoCase(rest, "</body>"))
                out += WriteAttachmentLinks(state, std::string());
            bool dropped = false;
            for (std::string_view element : {"style", "script", "title"}) {
                if (!MatchPrefixNoCase(rest.substr(1), element))
                    continue;
                // The element goes together with its content: "<style>p{}</style>x" continues at
                // the x. When the closing tag is missing, the rest of the page is dropped.
                const std::string closing = "</" + std::string(element);
                const std::size_t close = FindTextNoCase(html, closing, i + 1);
                const std::size_t gt = close == std::string_view::npos ? std::string_view::npos : html.find('>', close);
                i = gt == std::string_view::npos ? html.size() : gt + 1;
                // A mail marked for printing gets the program's own title in the place of its own.
                if (element == "title" && state.Entry && (state.Entry->m_flags & kMailForPrinting))
                    out += kPrintTitle;
                dropped = true;
                break;
            }
            if (dropped)
                continue;
            // Has no closing tag, so only the tag itself is skipped. Left in, it could declare
            // another character set for the page or make it load a different one.
            if (MatchPrefixNoCase(rest, "<meta")) {
                const std::size_t gt = html.find('>', i);
                i = gt == std::string_view::npos ? html.size() : gt + 1;
                continue;
            }
            out += '<';
            inTag = true;
            ++i;
            const std::string_view tag = html.substr(i);
            if (MatchPrefixNoCase(tag, "a href=\"file:")) {
                // 13 is the length of the text just matched. Only the last part of the mail's path
                // is kept and joined to the attachment folder, so the mail does not choose the
                // folder the link opens. The name is cut to 520 bytes, but `i` still moves behind
                // the real closing quote; the rest of the tag is copied by the following rounds.
                const std::size_t start = i + 13;
                const std::size_t end = std::min(QuoteEnd(html, start), start + 520);
                const std::string_view target = html.substr(start, end - start);
                std::string link = state.AttachmentFolder + "/" + std::string(FileNamePartMb(target));
                out += "a href=\"";
                AppendHtmlEscaped(out, FileUrl(link));
                out += '"';
                i = std::min(QuoteEnd(html, start) + 1, html.size());
            }
            continue;
        }
        if (rest.front() == '>') {
            out += '>';
            inTag = false;
            ++i;
            // The end of the <body> tag, the place the header was waiting for.
            if (inBodyTag) {
                inBodyTag = false;
                out += header();
                headerDone = true;
            }
            continue;
        }
        if (MatchPrefixNoCase(rest, "src=\"http:")) {
            // Steps over src=" so that the address starts with its scheme. An image the mail
            // brought along as a part is shown from its local file instead of the net; without a
            // match the attribute goes on to the checks below.
            const std::size_t start = i + 5;
            const std::size_t end = QuoteEnd(html, start);
            const std::string_view url = html.substr(start, std::min<std::size_t>(end - start, 260));
            const std::string_view file = FileNamePartMb(url);
            const SubHeader* found = nullptr;
            for (const auto& part : state.Parts) {
                const std::string_view name = FileNamePartMb(part->Name);
                // An empty name would match each address. The part's name need only begin the file
                // name in the address, so "logo.gif?v=2" finds the part "logo.gif".
                if (!name.empty() && MatchPrefixNoCase(file, name)) {
                    found = part.get();
                    break;
                }
            }
            if (found) {
                out += "src=\"";
                AppendHtmlEscaped(out, ImageTarget(state, *found));
                out += '"';
                i = std::min(end + 1, html.size());
                continue;
            }
        }
        if (flags == kParseSavePage) {
            std::size_t attributeLength = 0;
            if (MatchPrefixNoCase(rest, "src=\"http:"))
                attributeLength = 3;
            else if (MatchPrefixNoCase(rest, "background=\"http:"))
                attributeLength = 10;
            if (attributeLength) {
                // The 2 stands for the equals sign and the quote: 3 + 2 = 5 for src, 10 + 2 = 12
                // for background. When the address is longer than 260 bytes or cannot be saved,
                // nothing is skipped and the attribute is copied with its remote address.
                const std::size_t start = i + attributeLength + 2;
                const std::size_t end = QuoteEnd(html, start);
                std::string name;
                if (end - start <= 260 && SaveRemoteImage(html.substr(start, end - start), state, name)) {
                    out.append(rest.substr(0, attributeLength));
                    out += "=\"";
                    AppendHtmlEscaped(out, state.AttachmentFolderRelative + "/" + name);
                    out += '"';
                    i = std::min(end + 1, html.size());
                    continue;
                }
            }
        }
        // Length of the matched text up to and including "cid:", so 0 also means that no such
        // reference stands here. src="cid: has 9 characters.
        std::size_t cidAt = 0;
        bool quoted = true;
        std::string_view attribute;
        if (MatchPrefixNoCase(rest, "background=cid:")) {
            cidAt = 15, quoted = false, attribute = "background=";
        } else if (MatchPrefixNoCase(rest, "background=\"cid:")) {
            cidAt = 16, attribute = "background=";
        } else if (MatchPrefixNoCase(rest, "src=\"cid:")) {
            cidAt = 9, attribute = "src=";
        }
        if (cidAt) {
            const std::string_view id = rest.substr(cidAt);
            const SubHeader* found = nullptr;
            // `id` runs on to the end of the page, hence a prefix test and not a comparison. Parts
            // without an id are left out because an empty prefix matches everything, those without
            // a file because there would be nothing to show.
            for (const auto& part : state.Parts)
                if (!LocalFileOf(*part).empty() && !part->ContentId.empty() && MatchPrefix(id, part->ContentId)) {
                    found = part.get();
                    break;
                }
            if (found) {
                out += attribute;
                // Quotes are written even when the mail had none, as the local path may contain
                // blanks.
                out += '"';
                AppendHtmlEscaped(out, ImageTarget(state, *found));
                out += '"';
                std::size_t end;
                if (quoted) {
                    end = QuoteEnd(html, i + cidAt);
                    i = std::min(end + 1, html.size());
                } else {
                    // An unquoted value ends at a blank or at '>'. That character is not skipped:
                    // the next round needs the '>' to leave the tag.
                    end = i + cidAt;
                    while (end < html.size() && !IsBlank(html[end]) && html[end] != '>')
                        ++end;
                    i = end;
                }
                continue;
            }
        }
        // A pair is copied whole, because its second byte can equal a letter such as 's' or 'b'
        // and start a false match for src or background.
        const std::size_t n = IsSjisDoubleByte(html, i) ? 2 : 1;
        out.append(rest.substr(0, n));
        i += n;
    }
    return out;
}

// Returns 0 when a link disagrees with its text and 1 otherwise; a page that cannot be read also
// counts as 1.
int CheckLinkMismatch(const std::string& displayPath)
{
    std::string page;
    if (!ReadWholeFile(displayPath, page))
        return 1;
    return DisplayLinksAgree(page) ? 1 : 0;
}

// Parses the mail with the caller's flags and returns what WriteMailViewPage gives for it, or an
// empty string when the parse fails.
std::string GetStoredMailText(const std::string& mailPath, int flags, const std::string& attachmentFolder)
{
    brl::StoredMailRequest request;
    request.flags = flags;
    request.mailPath = mailPath;
    request.attachmentFolder = attachmentFolder;
    CMailEntry entry;
    std::string text;
    if (!brl::ParseStoredMail(request, entry, text))
        return {};
    return WriteMailViewPage(0, text, entry, -1);
}

std::string RenderStoredMailPage(const std::string& mailPath, const std::string& attachmentFolder)
{
    brl::StoredMailRequest request;
    // Fixed here and not left to the caller as in GetStoredMailText. The second flag is the one
    // that makes WriteAttachmentLinks return nothing.
    request.flags = kParseHtml | kParseNoAttachmentLinks;
    request.mailPath = mailPath;
    request.attachmentFolder = attachmentFolder;
    CMailEntry entry;
    std::string text;
    if (!brl::ParseStoredMail(request, entry, text))
        return {};
    return BuildMailViewPage(0, text, entry, -1);
}

namespace {

// `notice` goes into the page as markup without escaping, so it has to be fixed text like that of
// the two callers below. The page uses the user's font and list colours, at three points below the
// body size.
void WritePlaceholder(const std::string& path, std::string_view notice)
{
    const DisplayLook look = CurrentDisplayLook();
    // There is no mail behind this page, so the head is built from an empty entry.
    std::string page = BuildHtmlPageHeadSized(CMailEntry(), GetBodyFontPoints() - 3, look.fontFace);
    AppendFormat(page, "<BODY bgcolor=%s text=%s>\n", GetListBackColorHtml(0, 2).c_str(),
                 GetListTextColorHtml(0).c_str());
    page += "<center>";
    page += notice;
    page += "<br>\n</BODY></HTML>\n";
    WriteScratchFile(path, page);
}

} // namespace

void WriteNoItemSelectedPage(const std::string& path)
{
    WritePlaceholder(path, "アイテムが選択されていません"_sjv);
}

void WriteNothingToShowPage(const std::string& path)
{
    WritePlaceholder(path, "表示する項目がありません"_sjv);
}
