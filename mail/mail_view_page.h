// The look of a shown mail: page head with the user's font, the header table in the colours of
// the list that shows the mail, and the view page "Tempn%x.htm" that frames a body.
#pragma once

#include "core/colors.h"
#include "core/mail_records.h"

#include <functional>
#include <string>

// Entry flags read by the renderers only.
inline constexpr std::uint32_t kMailForPrinting = 0x2;
inline constexpr std::uint32_t kMailNoHeaderTable = 0x80000;

namespace brl {

// What the renderers take from the main window. The window installs it at start and after a
// font or colour change; a worker reads a copy.
struct DisplayLook {
    int fontHeight = -13;       // the body font's height (negative: character height)
    std::string fontFace;       // its face name
    int bpFlag = 0;             // BpFlag: 0x400 no header table, 0x10000 mailto links
    int currentListId = 0;      // the list a list id of 0 stands for
    // The background and text colours of a list; false when there is no such list.
    std::function<bool(int listId, ColorRef& back, ColorRef& text)> listColors;
};
void SetDisplayLook(DisplayLook look);
DisplayLook CurrentDisplayLook();

} // namespace brl

// The body font size in points: |font height| - 3.
int GetBodyFontPoints();
// "#rrggbb" of the list's text colour; black when there is no such list.
std::string GetListTextColorHtml(int listId);
// The list's background: mode 0 "#f2f2f2" and mode 1 "silver" for a white list; mode 1 moves
// other colours 35 toward the middle; mode 2 (and mode 0 on a coloured list) the plain colour.
std::string GetListBackColorHtml(int listId, int mode);
// The mail's header table (Date when printing, To, Cc, From, Subject), or empty.
std::string BuildMailHeaderTable(int listId, const CMailEntry& entry, bool framed);
std::string BuildHtmlPageHeadSized(const CMailEntry& entry, int size, const std::string& face);
std::string BuildHtmlPageHead(const CMailEntry& entry, const std::string& face);
// Writes body into a new "Tempn%x.htm" page of the temporary folder and returns its path. With
// a highlight line n (not -1) the line after the n-th line feed is marked.
std::string WriteMailViewPage(int listId, const std::string& body, const CMailEntry& entry, int highlightLine);
// The page text WriteMailViewPage writes.
std::string BuildMailViewPage(int listId, const std::string& body, const CMailEntry& entry, int highlightLine);
