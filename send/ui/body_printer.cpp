// Drawing a body onto a printer's pages.
#include "send/ui/body_printer.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>
#include <map>
#include <unordered_map>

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

// Whether every ideograph of the font keeps its own code point in a PDF's text. Qt's PDF
// writer names each glyph by the lowest code point the font maps to it, so a font that gives
// a radical (U+2E80-U+2FDF) the glyph of its ideograph writes "本⽂" for "本文" and the
// body can no longer be searched for its words.
bool KeepsIdeographsInPdfText(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return true;
    constexpr char16_t kFirst = 0x2E80, kIdeographs = 0x3400, kLast = 0x9FFF;
    QString range;
    range.reserve(kLast - kFirst + 1);
    for (char32_t c = kFirst; c <= kLast; ++c)
        range.append(QChar(static_cast<char16_t>(c)));
    const QList<quint32> glyphs = raw.glyphIndexesForString(range);
    std::unordered_map<quint32, char32_t> firstOwner;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const char32_t c = kFirst + static_cast<char32_t>(i);
        if (glyphs[i] == 0)
            continue;
        const auto [at, added] = firstOwner.emplace(glyphs[i], c);
        if (!added && c >= kIdeographs)
            return false;
    }
    return true;
}

// The font to print with: `font` when its PDF text reads back as written, else the same
// size and style in a Japanese face that keeps ideographs apart (the IPA fonts map no
// radicals at all); `font` itself when the system has none.
QFont PrintableFont(const QFont& font)
{
    static std::map<QString, QString> chosen;
    const QString family = QFontInfo(font).family();
    auto it = chosen.find(family);
    if (it == chosen.end()) {
        QString choice = family;
        if (!KeepsIdeographsInPdfText(font)) {
            const bool serif = family.contains(u"Serif", Qt::CaseInsensitive) ||
                               family.contains(u"Mincho", Qt::CaseInsensitive);
            const QStringList faces = serif ? QStringList{QStringLiteral("IPAMincho"), QStringLiteral("IPAGothic")}
                                            : QStringList{QStringLiteral("IPAGothic"), QStringLiteral("IPAMincho")};
            for (const QString& face : faces) {
                QFont candidate(font);
                candidate.setFamilies({face});
                if (QFontDatabase::hasFamily(face) && KeepsIdeographsInPdfText(candidate)) {
                    choice = face;
                    break;
                }
            }
        }
        it = chosen.emplace(family, choice).first;
    }
    if (it->second == family)
        return font;
    QFont printable(font);
    printable.setFamilies({it->second});
    return printable;
}

QFont BodyFontOf(const QFont& textFont)
{
    QFont font(textFont);
    const int pixels = textFont.pixelSize() > 0 ? textFont.pixelSize() : static_cast<int>(textFont.pointSizeF() * 4 / 3);
    font.setPointSize(std::max(pixels * 3 / 4, 1));
    return PrintableFont(font);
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
    return PrintableFont(font);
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
