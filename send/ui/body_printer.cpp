// Drawing a body onto a printer's pages.
#include "send/ui/body_printer.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace brl {

namespace {

// The x positions of the header's labels and values and of the body lines, in device units.
constexpr int kLeft = 200;
constexpr int kValueLeft = 700;
constexpr int kRight = 10000;
constexpr int kTop = 50;
constexpr int kDrawFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextDontClip | Qt::TextSingleLine;

void DrawLine(QPainter& painter, int left, int right, int y, int height, const std::string& text)
{
    if (!text.empty())
        painter.drawText(QRect(left, y, right - left, height), kDrawFlags, ToQString(text));
}

QFont BodyFontOf(const QFont& textFont)
{
    QFont font(textFont);
    const int pixels = textFont.pixelSize() > 0 ? textFont.pixelSize() : static_cast<int>(textFont.pointSizeF() * 4 / 3);
    font.setPointSize(std::max(pixels * 3 / 4, 1));
    return font;
}

} // namespace

QFont PrintHeaderFont()
{
    InstallFontSubstitutions();
    QFont font(QStringLiteral(u"ＭＳ ゴシック"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    font.setWeight(QFont::DemiBold);
    font.setItalic(true);
    return font;
}

BodyPrintResult PrintBodyText(QPrinter& printer, const BodyPrintJob& job, int* pages)
{
    printer.setDocName(ToQString(job.documentName));
    QPainter painter;
    if (!painter.begin(&printer))
        return BodyPrintResult::StartFailed;

    // The header block.
    painter.setFont(PrintHeaderFont());
    const QFontMetrics headerMetrics(painter.font(), &printer);
    const int headerHeight = std::max(headerMetrics.height() + headerMetrics.leading(), 1);
    const std::vector<PrintHeaderLine> header = BuildPrintHeader(job.header, job.now);
    int k = 0;
    for (const PrintHeaderLine& line : header) {
        ++k;
        const int y = kTop + k * headerHeight;
        if (line.labelled) {
            DrawLine(painter, kLeft, kValueLeft, y, headerHeight, line.label);
            DrawLine(painter, kValueLeft, kRight, y, headerHeight, line.text);
        } else {
            DrawLine(painter, kLeft, kRight, y, headerHeight, line.text);
        }
    }
    const int headerBlock = 50 + headerHeight * k;

    // The body font and the layout of the page.
    painter.setFont(BodyFontOf(job.textFont));
    const QFontMetrics metrics(painter.font(), &printer);
    int lineHeight = metrics.height() + std::max(metrics.leading(), 0);
    if (lineHeight <= 0)
        lineHeight = 100;
    int charWidth = metrics.averageCharWidth() + std::max(metrics.leading(), 0);
    if (charWidth <= 0)
        charWidth = 100;
    const int pageHeight = static_cast<int>(printer.heightMM() * printer.logicalDpiY() / 25.4);
    const int pageWidth = static_cast<int>(printer.widthMM() * printer.logicalDpiX() / 25.4);
    const int charsPerLine = PrintCharsPerLine(pageWidth, charWidth);
    const int linesPerPage = PrintLinesPerPage(pageHeight, lineHeight);
    const std::vector<std::string> lines = SplitPrintLines(WrapPrintText(job.text, charsPerLine));

    std::size_t next = 0;
    int page = 1;
    int onPage = FirstPageBodyLines(linesPerPage, lineHeight, headerBlock);
    int offset = headerBlock;
    for (;;) {
        for (int i = 0; i < onPage && next < lines.size(); ++i, ++next)
            DrawLine(painter, kLeft, kRight, kTop + offset + (i + 1) * lineHeight, lineHeight, lines[next]);
        if (next >= lines.size() || !printer.newPage())
            break;
        ++page;
        onPage = linesPerPage;
        offset = 0;
    }
    painter.end();
    if (pages)
        *pages = page;
    return BodyPrintResult::Printed;
}

} // namespace brl
