// Page layout, wrapping and header texts of a printed body.
#include "send/body_print.h"

#include "core/sjis.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cstdio>

namespace brl {

// Turns page metrics into a character grid, fits the body to it and builds the header block
// printed above it. Both grid sizes are rounded to the largest multiple of 5 strictly below what
// fits, with a floor: 80 characters give 75, 81 give 80. The wrapped text is meant to be split
// into lines afterwards, and the header's height reduces the body lines of the first page.
int PrintCharsPerLine(int pageWidth, int charWidth)
{
    const int n = (pageWidth - 300) / std::max(charWidth, 1);
    return std::max((((n < 11) ? 14 : n + 4) / 5) * 5 - 5, 5);
}

int PrintLinesPerPage(int pageHeight, int lineHeight)
{
    // A page with room for 60 lines gives 64 / 5 = 12, so 55; room for 5 or fewer gives 0, which
    // the floor raises to 1.
    return std::max((((pageHeight - 100) / std::max(lineHeight, 1) + 4) / 5) * 5 - 5, 1);
}

std::string WrapPrintText(std::string_view text, int charsPerLine)
{
    std::string out;
    out.reserve(text.size() + text.size() / std::max(charsPerLine, 1) * 2 + 2);
    int column = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            i += 2;
            continue;
        }
        if (text[i] == '\n') {
            out += '\n';
            column = 0;
            ++i;
            continue;
        }
        // A lead byte with nothing after it counts as one column, which keeps the index inside the
        // text.
        const int width = IsSjisDoubleByte(text, i) && i + 1 < text.size() ? 2 : 1;
        // The test is >=, so a line holds at most charsPerLine - 1 columns: with 10, nine
        // single-byte or four double-byte characters. Requiring column > 0 places a character even
        // when the limit is too small for it, instead of emitting an empty line first.
        if (column > 0 && column + width >= charsPerLine) {
            out += "\r\n";
            column = 0;
        }
        out.append(text.substr(i, static_cast<std::size_t>(width)));
        column += width;
        i += static_cast<std::size_t>(width);
    }
    return out;
}

std::vector<std::string> SplitPrintLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSjisDoubleByte(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            const char other = text[i] == '\r' ? '\n' : '\r';
            // Only the opposite character completes a pair, so two LFs in a row still give an
            // empty line between them.
            i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
            start = i;
            continue;
        }
        ++i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string FormatPrintTitle(const std::tm& now)
{
    char date[64];
    // tm counts years from 1900 and months from 0. The %2d fields pad with a space, not a zero.
    std::snprintf(date, sizeof date, "%4d年%2d月%d日 "_sj, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    char time[32];
    std::snprintf(time, sizeof time, "%2d時%2d分"_sj, now.tm_hour, now.tm_min);
    return std::string("　　　　　ブレルベーンﾒｰﾗｰ　本文印刷   　　             "_sj) + date + time;
}

std::vector<PrintHeaderLine> BuildPrintHeader(const BodyPrintHeader& header, const std::tm& now)
{
    std::vector<PrintHeaderLine> lines;
    lines.push_back({"", FormatPrintTitle(now), false});
    lines.push_back({"", "", false});
    lines.push_back({"ﾌｧｲﾙ名: "_sj, header.fileName, true});
    // Without this test an empty list would still count as one field and print a label with no
    // name.
    if (!header.attachments.empty()) {
        const int count = CountPipeSeparators(header.attachments) + 1;
        for (int n = 0; n < count; ++n)
            lines.push_back({n == 0 ? std::string("添付ﾌｧｲﾙ"_sj) : std::string(), GetPipeField(header.attachments, n), true});
    }
    lines.push_back({"Subject: ", header.subject, true});
    std::string rule;
    for (int n = 0; n < 53; ++n)
        rule += "＿"_sj;
    lines.push_back({"", rule, false});
    lines.push_back({"", "", false});
    return lines;
}

int FirstPageBodyLines(int linesPerPage, int lineHeight, int headerHeight)
{
    const int lh = std::max(lineHeight, 1);
    // Rounds up, since a partly covered line is lost to the body: a header of 250 units with lines
    // of 40 takes 7, leaving 48 of 55.
    const int taken = (std::max(headerHeight, 0) + lh - 1) / lh;
    return std::max(linesPerPage - taken, 1);
}

} // namespace brl
