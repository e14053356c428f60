// The layout of a printed body: characters per line and lines per page from the page metrics,
// the wrapping of the body that never splits a double-byte character, the printed lines, and
// the texts of the header block. Texts are CP932; sizes are device units.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// n = (page width - 300) / character width; ((n < 11 ? 14 : n + 4) / 5) x 5 - 5, at least 5.
int PrintCharsPerLine(int pageWidth, int charWidth);
// (((page height - 100) / line height + 4) / 5) x 5 - 5, at least 1.
int PrintLinesPerPage(int pageHeight, int lineHeight);

// The text with CR LF inserted before a character that would reach `charsPerLine` columns
// (a double-byte character counts 2 and is never split); a CR LF of the text starts a new line.
std::string WrapPrintText(std::string_view text, int charsPerLine);

// The lines of a wrapped text: a line ends at CR or LF (a CR LF or LF CR pair counts once) or at
// the end of the text. No line follows a final line break.
std::vector<std::string> SplitPrintLines(std::string_view text);

// The first header line with the local time `now`.
std::string FormatPrintTitle(const std::tm& now);

// What the header block shows.
struct BodyPrintHeader {
    std::string fileName;      // the body combo's text
    std::string attachments;   // "|"-joined
    std::string subject;
};

// One header line: a label (x 200 to 700) and a value (x 700 on), or a text from x 200.
struct PrintHeaderLine {
    std::string label;
    std::string text;
    bool labelled = false;
};

// The header block: title, empty line, file name, the attachment lines, subject, the rule of
// 53 full-width low lines and an empty line.
std::vector<PrintHeaderLine> BuildPrintHeader(const BodyPrintHeader& header, const std::tm& now);

// The body lines the first page holds below a header block `headerHeight` units high, when every
// later page holds `linesPerPage`: the block's space comes off the first page's lines, so that
// no line runs below the printable area (at least one line, so that printing always advances).
int FirstPageBodyLines(int linesPerPage, int lineHeight, int headerHeight);

} // namespace brl
