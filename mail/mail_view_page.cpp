// The look of a shown mail: page head, header table and the framed view page.
#include "mail/mail_view_page.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/display_pages.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace brl {
namespace {

// Guards g_look; it is held only while the look is swapped or copied, never while a page is built.
std::mutex g_lookMutex;
DisplayLook g_look;

std::string ColorHtml(ColorRef c)
{
    return Format("#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
}

// Asks the look's callback for a list's two colours; false when no callback is set or it declines.
// Callers then put their default back, as the callback may have written to the references before
// declining.
bool ListColors(const DisplayLook& look, int listId, ColorRef& back, ColorRef& text)
{
    // List id 0 stands for the list the look names as current.
    if (listId == 0)
        listId = look.currentListId;
    return look.listColors && look.listColors(listId, back, text);
}

// The first `limit` bytes of a header text, never cutting a double-byte character.
std::string HeadOf(std::string_view text, std::size_t limit)
{
    // A double-byte character that starts below the limit is taken whole, so the result can be one
    // byte longer: with limit 100 and a pair starting at offset 99, `i` ends at 101.
    std::size_t i = 0;
    while (i < text.size() && i < limit)
        i += IsSjisDoubleByte(text, i) ? 2 : 1;
    return std::string(text.substr(0, std::min(i, text.size())));
}

} // namespace

void SetDisplayLook(DisplayLook look)
{
    std::lock_guard lock(g_lookMutex);
    g_look = std::move(look);
}

// Returns a copy, so callers read it and run its callback with the lock released; a callback that
// itself asks for the current look does not deadlock.
DisplayLook CurrentDisplayLook()
{
    std::lock_guard lock(g_lookMutex);
    return g_look;
}

} // namespace brl

using namespace brl;

int GetBodyFontPoints()
{
    // The sign of the font height is dropped before the 3 comes off: -12 and 12 both give 9.
    return std::abs(CurrentDisplayLook().fontHeight) - 3;
}

std::string GetListTextColorHtml(int listId)
{
    ColorRef back = 0xFFFFFF, text = 0;
    if (!ListColors(CurrentDisplayLook(), listId, back, text))
        text = 0;
    return ColorHtml(text);
}

// Mode 0 is the page behind the framed mail, mode 1 the border, mode 2 the page without a frame. A
// white list colour is replaced in modes 0 and 1, since the white mail cell and its border would
// not show against it; mode 2 keeps the list's own colour.
std::string GetListBackColorHtml(int listId, int mode)
{
    ColorRef back = 0xFFFFFF, text = 0;
    if (!ListColors(CurrentDisplayLook(), listId, back, text))
        back = 0xFFFFFF;
    // The mask ignores the top byte of the colour, which ColorHtml does not print either.
    if (mode != 2 && (back & 0xFFFFFF) == 0xFFFFFF)
        return mode == 0 ? "#f2f2f2" : "silver";
    if (mode == 1)
        back = AdjustColor35(back);
    return ColorHtml(back);
}

// Returns the header table as HTML, or an empty string when there is nothing to show. `framed`
// wraps it in a bordered table of its own; BuildMailViewPage passes false because it puts the
// result into a cell of its page table.
std::string BuildMailHeaderTable(int listId, const CMailEntry& entry, bool framed)
{
    const DisplayLook look = CurrentDisplayLook();
    const bool printing = entry.m_flags & kMailForPrinting;
    if (entry.m_flags & kMailNoHeaderTable)
        return {};
    // Printing overrides this look flag, but not kMailNoHeaderTable above.
    if (!printing && (look.bpFlag & 0x400))
        return {};
    // The date does not count here: a mail with nothing but a date gets no table.
    if (entry.m_fromName.empty() && entry.m_fromAddress.empty() && entry.m_toLine.empty() && entry.m_ccLine.empty() &&
        entry.m_subject.empty() && entry.m_smimeNotice.empty())
        return {};

    const std::string border = GetListBackColorHtml(listId, 1);
    const std::string back = GetListBackColorHtml(listId, 0);
    const std::string text = GetListTextColorHtml(listId);
    const int points = GetBodyFontPoints();
    // Points into the local copy `look`, which therefore has to live as long as `face` is used.
    const char* face = look.fontFace.c_str();

    std::string out;
    if (framed)
        AppendFormat(out,
                     "\r\n<table width=100%% bgcolor=%s><tbody><tr><td style=\"border-width : thin thin thin thin;"
                     "border-style : solid solid solid solid;border-color : %s %s %s %s;padding-top : 5px;"
                     "padding-left : 5px;padding-right : 5px;padding-bottom : 5px;font-size : %dpt;font-family : %s;\">\r\n",
                     back.c_str(), border.c_str(), border.c_str(), border.c_str(), border.c_str(), points, face);
    AppendFormat(out, "<TABLE border=0 style=\"color : %s;\"><TBODY>\r\n", text.c_str());
    // `value` goes in as finished HTML, so plain text has to pass through EscapeLineToHtml before
    // it gets here.
    auto row = [&](const char* label, const std::string& value) {
        AppendFormat(out, "<TR style=\"font-family : %s; font-size : %dpt;\">", face, points);
        AppendFormat(out, "<TD align=right><I>%s</I>: </TD><TD>%s</TD></TR>\r\n", label, value.c_str());
    };
    if (printing) {
        AppendFormat(out, "<TR style=\"font-family : %s; font-size : %dpt;\">", face, points);
        AppendFormat(out, "<TD align=right><I>Date</I>: </div></TD><TD>%s</TD></TR>\r\n", entry.m_date.c_str());
    }
    // The text is shortened before it is escaped; the other way round the cut could fall inside an
    // entity such as "&lt;".
    if (MatchPrefix(entry.m_toLine, "To: "))
        row("To", EscapeLineToHtml(HeadOf(std::string_view(entry.m_toLine).substr(4), 100), false));
    // The first four bytes are dropped as the "Cc: " label without a check; the min keeps substr
    // from throwing on a shorter line.
    if (!entry.m_ccLine.empty())
        row("Cc", EscapeLineToHtml(HeadOf(std::string_view(entry.m_ccLine).substr(std::min<std::size_t>(4, entry.m_ccLine.size())), 100), false));
    if (!entry.m_fromName.empty() || !entry.m_fromAddress.empty()) {
        std::string from = EscapeLineToHtml(entry.m_fromName, false) + "&lt;" +
                           EscapeLineToHtml(entry.m_fromAddress, false) + "&gt;";
        if (!entry.m_date.empty())
            from += "\x81\x40\x81\x40\x81\x40<I>Date</I>: " + entry.m_date;
        row("From", from);
    }
    if (!entry.m_subject.empty())
        row("Subject", EscapeLineToHtml(entry.m_subject, false));
    // What the check of the mail's encryption and signature found; a warning stands out.
    for (std::size_t at = 0; at < entry.m_smimeNotice.size();) {
        // Each line of the notice gets a row of its own. A closing line feed adds no empty row:
        // for "a\nb\n" `at` ends at 4, the size, after two rows.
        std::size_t end = entry.m_smimeNotice.find('\n', at);
        if (end == std::string::npos)
            end = entry.m_smimeNotice.size();
        const std::string line = EscapeLineToHtml(std::string_view(entry.m_smimeNotice).substr(at, end - at), false);
        row("S/MIME", entry.m_smimeWarning ? "<B style=\"color : #c00000;\">" + line + "</B>" : line);
        at = end + 1;
    }
    out += "</TBODY></TABLE>";
    if (entry.m_flags & kMailReceiptRequested)
        AppendFormat(out,
                     "<div style=\"font-family : %s; font-size : %dpt;color : %s;\" align=right><B>%s</B></div>\r\n",
                     face, points, text.c_str(),
                     "開封確認が要求されています。(このソフトは開封確認を送信しません)"_sj);
    if (framed)
        out += "</td></tr></tbody></table><br>\r\n";
    return out;
}

std::string BuildHtmlPageHeadSized(const CMailEntry& entry, int size, const std::string& face)
{
    std::string out = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
                      "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n";
    if (entry.m_flags & kMailForPrinting)
        out += "<TITLE>Brelvane Mailer メール印刷</TITLE>\r\n"_sj;
    out += "<STYLE>\r\n";
    // BuildHtmlPageHead takes 3 off the body size before calling, so the two cancel out: 9 points
    // go in as 6 and come out as 9. A direct caller has to pass its size 3 lower too.
    const int pt = size + 3;
    const char* f = face.c_str();
    AppendFormat(out,
                 "<!--\r\nBODY{\r\nfont-size : %dpt; font-family : \"%s\";}\r\nTABLE{ font-size : %dpt; font-family : "
                 "\"%s\";}\r\nTEXTAREA{ font-size : %dpt; font-family : \"%s\";}\r\nDIV{ color : black;}\r\n-->\r\n"
                 "</STYLE></HEAD>\r\n",
                 pt, f, pt, f, pt, f);
    return out;
}

std::string BuildHtmlPageHead(const CMailEntry& entry, const std::string& face)
{
    return BuildHtmlPageHeadSized(entry, GetBodyFontPoints() - 3, face);
}

// Builds the whole page: head, then either a bare body in the list's colours or a table with the
// mail header above a white cell, then the text. `body` must already be HTML, as it is inserted
// unescaped. `highlightLine` counts its lines from 0; a negative value marks none.
std::string BuildMailViewPage(int listId, const std::string& body, const CMailEntry& entry, int highlightLine)
{
    const DisplayLook look = CurrentDisplayLook();
    const bool printing = entry.m_flags & kMailForPrinting;
    const int points = GetBodyFontPoints();
    const char* face = look.fontFace.c_str();
    std::string out = BuildHtmlPageHead(entry, look.fontFace);
    // The same flags make BuildMailHeaderTable return nothing, so the frame is left out with the
    // table. When printing the frame stays in any case.
    const bool bare = !printing && ((look.bpFlag & 0x400) || (entry.m_flags & kMailNoHeaderTable));
    if (bare) {
        AppendFormat(out, "<BODY style=\"font-family : %s; font-size : %dpt;\" bgcolor=%s text=%s topmargin=15>\r\n", face,
                     points, GetListBackColorHtml(listId, 2).c_str(), GetListTextColorHtml(listId).c_str());
    } else {
        const std::string border = GetListBackColorHtml(listId, 1);
        AppendFormat(out, "<BODY bgcolor=%s text=%s topmargin=5>\r\n", GetListBackColorHtml(listId, 0).c_str(),
                     GetListTextColorHtml(listId).c_str());
        // Appended directly, so a single '%' is right here; text given to AppendFormat needs "%%".
        out += "<table cellspacing=0 cellpadding=0 width=100%>\r\n<tr><td>\r\n";
        out += BuildMailHeaderTable(listId, entry, false);
        out += "</td></tr>\r\n";
        AppendFormat(out,
                     "<tr bgcolor=#ffffff><td style=\"font-family : %s; font-size : %dpt; border-width : thin thin thin "
                     "thin;\tborder-style : solid solid solid solid;border-color : %s %s %s %s;\tpadding-top : 5px;"
                     "padding-left : 5px;padding-right : 5px;padding-bottom : 5px;color : black;\">\r\n",
                     face, points, border.c_str(), border.c_str(), border.c_str(), border.c_str());
    }
    // Offset of the line to mark; npos means the body goes in whole, also when it has fewer lines
    // than asked for.
    std::size_t cut = std::string::npos;
    if (highlightLine != -1 && highlightLine >= 0) {
        std::size_t pos = 0;
        int seen = 0;
        while (seen < highlightLine && (pos = body.find('\n', pos)) != std::string::npos) {
            ++pos;
            ++seen;
        }
        if (seen == highlightLine && pos != std::string::npos)
            cut = pos;
    }
    if (cut == std::string::npos) {
        out += body;
    } else {
        out.append(body, 0, cut);
        const std::string_view rest = std::string_view(body).substr(cut);
        const std::size_t end = rest.find('\n');
        // A text line that ends in a line feed is wrapped in a coloured paragraph. A line that
        // opens with "<div" is not, since a block inside <p> would end the paragraph early.
        if (end != std::string_view::npos && !MatchPrefixNoCase(rest, "<div")) {
            std::size_t lineEnd = end;
            // The CR stays with its LF outside the paragraph.
            if (lineEnd > 0 && rest[lineEnd - 1] == '\r')
                --lineEnd;
            out += "<p style=\"background-color : #551a8b;color : #ffffff;\">";
            out.append(rest.substr(0, lineEnd));
            out += "</p>";
            // Here the first "<div" from the cut on is given the colours instead: its opening tag
            // is replaced, attributes included, so its own closing tag still matches.
            out.append(rest.substr(lineEnd));
        } else if (const std::size_t div = rest.find("<div"); div != std::string_view::npos) {
            const std::size_t gt = rest.find('>', div);
            out.append(rest.substr(0, div));
            out += "<div style=\"background-color : #551a8b;color : #ffffff;\">";
            if (gt != std::string_view::npos)
                out.append(rest.substr(gt + 1));
        } else {
            out.append(rest);
        }
    }
    // Closes the cell and table that only the framed branch opened.
    if (!bare)
        out += "</td></tr>\r\n</table>\r\n";
    out += "</BODY></HTML>\r\n";
    return out;
}

// Writes the page to a temporary file and returns its path, also when the write failed and
// TellViewFileFailure was called.
std::string WriteMailViewPage(int listId, const std::string& body, const CMailEntry& entry, int highlightLine)
{
    static std::atomic<unsigned> counter{0};
    // The mask leaves sixteen names used in turn, Tempn1 to Tempnf and then Tempn0, so the
    // seventeenth page overwrites the first. The atomic counter gives calls on different threads
    // successive names.
    const std::string path = MakeTempFilePath(Format("Tempn%x.htm", (counter.fetch_add(1) + 1) & 0xF));
    if (!WriteScratchFile(path, BuildMailViewPage(listId, body, entry, highlightLine)))
        TellViewFileFailure(ParentPath(path), errno);
    return path;
}
