// Drawing a body onto a printer's pages.
#include "send/ui/body_printer.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "send/print_symbol_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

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

// Every character of CP932, the user-defined area aside (no font draws it).
const std::vector<char32_t>& Cp932Characters()
{
    static const std::vector<char32_t> characters = [] {
        std::vector<char32_t> all;
        const auto take = [&all](std::string_view bytes) {
            const std::u16string c = Cp932ToUtf16(bytes);
            if (c.size() == 1 && c[0] >= 0x20 && c[0] != 0x7F && (c[0] < 0xD800 || c[0] > 0xF8FF) && c[0] != 0xFFFD)
                all.push_back(c[0]);
        };
        for (int b = 0x20; b <= 0xDF; ++b)
            take(std::string(1, static_cast<char>(b)));
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail)
                if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F)
                    take(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return characters;
}

// The characters of CP932 that `raw` draws with a glyph it also gives a lower code point. Qt's
// PDF writer names each glyph by the lowest code point the font maps to it, so the text of
// such a character reads back as the other one ("～" as "〜", "￥" as "¥").
std::vector<SharedGlyph> SharedGlyphsOf(const QRawFont& raw)
{
    QString all;
    std::vector<char32_t> codes;
    for (char32_t c = 1; c <= 0xFFFD; ++c)
        if (c < 0xD800 || c > 0xDFFF) {
            all.append(QChar(static_cast<char16_t>(c)));
            codes.push_back(c);
        }
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    if (static_cast<std::size_t>(glyphs.size()) != codes.size())
        return {};
    std::unordered_map<quint32, char32_t> lowest;
    std::unordered_map<char32_t, quint32> glyphOf;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (glyphs[i] != 0) {
            lowest.emplace(glyphs[i], codes[i]);
            glyphOf.emplace(codes[i], glyphs[i]);
        }
    std::vector<SharedGlyph> shared;
    for (char32_t c : Cp932Characters())
        if (const auto it = glyphOf.find(c); it != glyphOf.end() && lowest[it->second] != c && it->second <= 0xFFFF)
            shared.push_back({c, static_cast<std::uint16_t>(it->second)});
    return shared;
}

// `font` with a font of its own glyphs for its shared-glyph characters in front (the rest
// falls through to `font`): the PDF's text then carries each character as it was printed.
// `font` itself when it shares none or its glyphs cannot be copied.
QFont WithOwnGlyphs(const QFont& font)
{
    static std::map<QString, QString> made;
    const QString family = QFontInfo(font).family();
    auto it = made.find(family);
    if (it == made.end()) {
        QString front;
        const QRawFont raw = QRawFont::fromFont(font);
        const std::vector<SharedGlyph> shared = raw.isValid() ? SharedGlyphsOf(raw) : std::vector<SharedGlyph>{};
        if (!shared.empty()) {
            SfntTables tables;
            for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "OS/2", "post", "cvt ", "fpgm", "prep", "gasp"})
                if (const QByteArray table = raw.fontTable(tag); !table.isEmpty())
                    tables[tag] = table.toStdString();
            const std::string name = "Brelvane Print Glyphs " + std::to_string(made.size() + 1);
            const std::string bytes = BuildSharedGlyphFont(tables, shared, name);
            const int id = bytes.empty() ? -1 : QFontDatabase::addApplicationFontFromData(QByteArray::fromStdString(bytes));
            if (id >= 0)
                front = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        it = made.emplace(family, front).first;
    }
    if (it->second.isEmpty())
        return font;
    QFont withGlyphs(font);
    withGlyphs.setFamilies({it->second, family});
    return withGlyphs;
}

QFont BodyFontOf(const QFont& textFont)
{
    QFont font(textFont);
    const int pixels = textFont.pixelSize() > 0 ? textFont.pixelSize() : static_cast<int>(textFont.pointSizeF() * 4 / 3);
    font.setPointSize(std::max(pixels * 3 / 4, 1));
    return WithOwnGlyphs(PrintableFont(font));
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
    return WithOwnGlyphs(PrintableFont(font));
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
