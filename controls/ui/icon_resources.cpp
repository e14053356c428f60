// Icons drawn with QPainter: each resource number maps to a small pictogram and colour.
#include "controls/ui/icon_resources.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>

namespace brl {

namespace {

// Pictograms that DrawShape can paint. Most differ by design, but some share a case there and vary
// in a detail or just in colour: Picture and Image are painted by the same code, so the table's
// colour is what tells them apart. A new enumerator needs a case in DrawShape as well as an entry
// in IconTable, or its icon stays transparent.
enum class Shape {
    ArrowRight, ArrowLeft, ArrowUp, ArrowDown, Gear, Question, PageNew, Page, Floppy, FloppyPen, Reload,
    Folder, Grid, Trash, Pencil, Clip, Envelope, Clock, Eye, Stop, Check, Magnifier, Copy, Smile, Picture,
    Letter, Log, Lock, Certificate, Calendar, People, Send, Bold, Italic, Underline, Link, Image, Palette,
    Flag, Info, Play,
};

// One table row. The colour is written as 0xRRGGBB with no alpha byte; DrawShape reads it through
// QColor::fromRgb, which ignores alpha and gives an opaque colour. The text is read for
// Shape::Letter alone, so a Letter row without it would paint nothing, while other shapes can
// leave it null.
struct IconDesign {
    Shape shape;
    QRgb color;
    const char16_t* text = nullptr;
};

// Looks up designs by resource number. The table is a function-local static, built on the first
// call and shared after that, so the iterator DrawIcon takes from one call can be compared with
// the end taken from another. A number that is not listed is no error: DrawIcon paints a coloured
// block for it.
const QHash<int, IconDesign>& IconTable()
{
    static const QHash<int, IconDesign> table{
        {163, {Shape::ArrowRight, 0x2E6AC5}}, {164, {Shape::ArrowLeft, 0x2E6AC5}},
        {173, {Shape::Gear, 0x606060}}, {286, {Shape::Question, 0x2E6AC5}},
        {138, {Shape::Letter, 0xD06000, u"H"}}, {186, {Shape::Info, 0x2E6AC5}},
        {558, {Shape::PageNew, 0x3A8A3A}}, {555, {Shape::Floppy, 0x2E6AC5}}, {556, {Shape::FloppyPen, 0x2E6AC5}},
        {557, {Shape::Reload, 0x3A8A3A}}, {350, {Shape::Folder, 0xD0A020}}, {373, {Shape::Grid, 0x3A8A3A}},
        {544, {Shape::Trash, 0x707070}}, {545, {Shape::Trash, 0xD06000}}, {598, {Shape::Reload, 0x7050A0}}, {546, {Shape::Copy, 0x2E6AC5}},
        {651, {Shape::Play, 0x3A8A3A}}, {560, {Shape::PageNew, 0x2E6AC5}}, {561, {Shape::Floppy, 0x3A8A3A}},
        {562, {Shape::FloppyPen, 0x3A8A3A}}, {563, {Shape::Stop, 0xC03030}}, {564, {Shape::Flag, 0xD06000}},
        {473, {Shape::Pencil, 0xD06000}}, {156, {Shape::Clip, 0x606060}}, {376, {Shape::Page, 0x2E6AC5}},
        {136, {Shape::Clip, 0x2E6AC5}}, {685, {Shape::Smile, 0xE0A000}}, {703, {Shape::Picture, 0xE07000}},
        {686, {Shape::Eye, 0xE0A000}}, {687, {Shape::Letter, 0x7050A0, u"<>"}}, {705, {Shape::Letter, 0x3A8A3A, u"if"}},
        {566, {Shape::Send, 0x2E6AC5}}, {618, {Shape::Send, 0x3A8A3A}}, {572, {Shape::Calendar, 0x7050A0}},
        {571, {Shape::Clock, 0xD06000}}, {575, {Shape::Log, 0x606060}}, {574, {Shape::Eye, 0x2E6AC5}},
        {570, {Shape::Check, 0x3A8A3A}}, {383, {Shape::ArrowRight, 0x3A8A3A}}, {382, {Shape::ArrowLeft, 0xC03030}},
        {510, {Shape::Stop, 0xC03030}}, {509, {Shape::Trash, 0xC03030}}, {604, {Shape::Copy, 0x606060}},
        {648, {Shape::Check, 0xD06000}}, {370, {Shape::Log, 0x2E6AC5}}, {590, {Shape::Folder, 0x2E6AC5}},
        {587, {Shape::Grid, 0x2E6AC5}}, {568, {Shape::Check, 0x2E6AC5}}, {158, {Shape::Check, 0x909090}},
        {593, {Shape::Floppy, 0xD06000}}, {215, {Shape::Magnifier, 0x2E6AC5}}, {588, {Shape::Page, 0x7050A0}},
        {608, {Shape::Copy, 0x3A8A3A}}, {514, {Shape::Play, 0x3A8A3A}}, {207, {Shape::ArrowUp, 0x606060}},
        {343, {Shape::ArrowUp, 0x2E6AC5}}, {342, {Shape::ArrowDown, 0x2E6AC5}}, {466, {Shape::ArrowDown, 0x606060}},
        {644, {Shape::Picture, 0x2E6AC5}}, {536, {Shape::Clip, 0x2E6AC5}}, {659, {Shape::Certificate, 0x3A8A3A}},
        {288, {Shape::Lock, 0xD0A020}}, {660, {Shape::Certificate, 0xC03030}},
        {550, {Shape::People, 0x2E6AC5}}, {552, {Shape::Page, 0x3A8A3A}}, {551, {Shape::Send, 0xD06000}},
        {553, {Shape::Info, 0x7050A0}},
        {640, {Shape::Letter, 0x303030, u"T"}}, {599, {Shape::Bold, 0x303030}}, {600, {Shape::Italic, 0x303030}},
        {601, {Shape::Underline, 0x303030}}, {603, {Shape::Letter, 0xC03030, u"A"}},
        {602, {Shape::Palette, 0xD06000}}, {636, {Shape::Letter, 0x303030, u"≡"}},
        {605, {Shape::Link, 0x2E6AC5}}, {637, {Shape::Letter, 0x303030, u"⇤"}}, {638, {Shape::Letter, 0x303030, u"≡"}},
        {639, {Shape::Letter, 0x303030, u"⇥"}}, {641, {Shape::Image, 0x3A8A3A}}, {688, {Shape::Letter, 0x303030, u"―"}},
        {642, {Shape::Letter, 0x303030, u"•"}}, {690, {Shape::Smile, 0xE0A000}}, {689, {Shape::Letter, 0x303030, u"1."}},
        {694, {Shape::Picture, 0xE07000}}, {700, {Shape::Letter, 0x2E6AC5, u"<>"}},
        {142, {Shape::Envelope, 0x909090}}, {140, {Shape::Envelope, 0xD06000}}, {157, {Shape::Envelope, 0x2E6AC5}},
        {211, {Shape::Page, 0x909090}}, {372, {Shape::Grid, 0x3A8A3A}}, {217, {Shape::Picture, 0x3A8A3A}},
        {419, {Shape::Page, 0x7050A0}}, {492, {Shape::Letter, 0x2E6AC5, u"W"}}, {495, {Shape::Certificate, 0x7050A0}},
        {596, {Shape::Envelope, 0x3A8A3A}},
    };
    return table;
}

// A factor of 150 divides the brightness by 1.5, so a colour with value 150 comes out at 100 with
// the same hue.
QColor Darker(const QColor& c) { return c.darker(150); }

// Paints a pictogram into the square from (0, 0) to (s, s). Coordinates are fractions of s, so one
// design serves every size. The pen and brush set before the switch are the defaults, a darker
// outline round a fill in the icon's colour, and a case overrides them where it differs. Painter
// state is not restored at the end, so the painter should be one that draws nothing else
// afterwards, as in DrawIcon.
void DrawShape(QPainter& p, const IconDesign& icon, double s)
{
    QColor c = QColor::fromRgb(icon.color);
    // The outline grows with the icon but stays at least a pixel wide: 1 at size 16, 2 at size 32.
    // The other strokes below use the same pattern with their own divisor and minimum.
    QPen pen(Darker(c), std::max(1.0, s / 16.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(c);
    // R takes a left, top, width and height, not two corners; P takes a point. At s = 16, R(0.1,
    // 0.1, 0.8, 0.8) is a 12.8 pixel square starting at 1.6.
    auto R = [s](double x, double y, double w, double h) { return QRectF(x * s, y * s, w * s, h * s); };
    auto P = [s](double x, double y) { return QPointF(x * s, y * s); };
    switch (icon.shape) {
    case Shape::ArrowRight:
    case Shape::ArrowLeft:
    case Shape::ArrowUp:
    case Shape::ArrowDown: {
        // The four arrows share this right-pointing outline, which is then turned about the centre
        // of the square.
        QPolygonF arrow{P(0.1, 0.38), P(0.5, 0.38), P(0.5, 0.15), P(0.9, 0.5), P(0.5, 0.85), P(0.5, 0.62),
                        P(0.1, 0.62)};
        // QTransform applies the operation added last first: the centre moves to the origin, the
        // arrow turns, and the centre moves back. With y pointing down, positive angles turn
        // clockwise, so 90 degrees takes the tip from (0.9, 0.5) to (0.5, 0.9), which points down.
        // Swapping the two translations would turn the arrow out of the square.
        QTransform t;
        t.translate(s / 2, s / 2);
        int angle = icon.shape == Shape::ArrowLeft ? 180 : icon.shape == Shape::ArrowUp ? 270
                    : icon.shape == Shape::ArrowDown ? 90 : 0;
        t.rotate(angle);
        t.translate(-s / 2, -s / 2);
        p.drawPolygon(t.map(arrow));
        break;
    }
    case Shape::Gear: {
        QPainterPath path;
        // Eight small circles at 45 degree steps make the teeth. Their centres lie 0.36 from the
        // middle with a radius of 0.1, so they reach 0.46 and stand out 0.12 beyond the 0.34 disc
        // added after them.
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            QPointF c0(s / 2 + std::cos(a) * s * 0.36, s / 2 + std::sin(a) * s * 0.36);
            path.addEllipse(c0, s * 0.1, s * 0.1);
        }
        path.addEllipse(P(0.5, 0.5), s * 0.34, s * 0.34);
        p.drawPath(path.simplified());
        p.setBrush(Qt::white);
        // The hole is a white disc painted over the body, so it has to come after the path; it is
        // not transparent.
        p.drawEllipse(P(0.5, 0.5), s * 0.13, s * 0.13);
        break;
    }
    case Shape::Question:
    case Shape::Info:
    case Shape::Letter:
    case Shape::Bold:
    case Shape::Italic:
    case Shape::Underline: {
        // Question and Info are white characters on a filled disc. The other text shapes have no
        // disc and take the icon's colour for the character itself.
        bool round = icon.shape == Shape::Question || icon.shape == Shape::Info;
        if (round)
            p.drawEllipse(R(0.08, 0.08, 0.84, 0.84));
        QString text = icon.shape == Shape::Question ? QStringLiteral("?")
                       : icon.shape == Shape::Info   ? QStringLiteral("i")
                       : icon.shape == Shape::Bold   ? QStringLiteral("B")
                       : icon.shape == Shape::Italic ? QStringLiteral("I")
                       : icon.shape == Shape::Underline ? QStringLiteral("U")
                                                        : QString::fromUtf16(icon.text);
        QFont f(QStringLiteral("DejaVu Sans"));
        // Two-character texts such as "<>" get a smaller font so that they fit the width. At size
        // 16 a single character is 11 pixels high (11.52 cut down) and a pair is 8.
        f.setPixelSize(static_cast<int>(s * (text.size() > 1 ? 0.5 : 0.72)));
        // Italic is the one shape left in normal weight; the rest are bold so that they stay
        // legible at small sizes.
        f.setBold(icon.shape != Shape::Italic);
        f.setItalic(icon.shape == Shape::Italic);
        f.setUnderline(icon.shape == Shape::Underline);
        p.setFont(f);
        // drawText colours its glyphs with the pen, so the outline pen has to be replaced here,
        // after the disc has used it.
        p.setPen(round ? QColor(Qt::white) : c);
        p.drawText(R(0, 0, 1, 1), Qt::AlignCenter, text);
        break;
    }
    case Shape::Page:
    case Shape::PageNew:
    case Shape::Log: {
        p.setBrush(Qt::white);
        QPolygonF page{P(0.2, 0.06), P(0.62, 0.06), P(0.82, 0.26), P(0.82, 0.94), P(0.2, 0.94)};
        p.drawPolygon(page);
        // The sheet's border has been drawn with the darker pen by now; the text lines on it use
        // the plain icon colour.
        p.setPen(QPen(c, std::max(1.0, s / 16.0)));
        for (double y : {0.4, 0.55, 0.7})
            p.drawLine(P(0.3, y), P(0.72, y));
        // The badge with the plus sign has a fixed green, whatever the colour of the page. It
        // covers the lower right corner and the ends of the text lines, so it is painted last.
        if (icon.shape == Shape::PageNew) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3A8A3A));
            p.drawEllipse(R(0.5, 0.5, 0.48, 0.48));
            p.setPen(QPen(Qt::white, std::max(1.5, s / 10.0)));
            p.drawLine(P(0.74, 0.58), P(0.74, 0.9));
            p.drawLine(P(0.58, 0.74), P(0.9, 0.74));
        }
        break;
    }
    case Shape::Floppy:
    case Shape::FloppyPen:
        p.drawRoundedRect(R(0.1, 0.1, 0.8, 0.8), s * 0.08, s * 0.08);
        p.setBrush(Qt::white);
        p.drawRect(R(0.28, 0.1, 0.44, 0.3));
        p.drawRect(R(0.24, 0.56, 0.52, 0.34));
        if (icon.shape == Shape::FloppyPen) {
            // The pen stroke has its own fixed colour, so the two FloppyPen icons in the table
            // differ in the disk and not in the stroke.
            p.setPen(QPen(QColor(0xD06000), std::max(2.0, s / 8.0)));
            p.drawLine(P(0.55, 0.95), P(0.95, 0.55));
        }
        break;
    case Shape::Reload: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, std::max(1.5, s / 8.0)));
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. This
        // one starts at 30 degrees and runs 290, to 320, which leaves a 70 degree gap on the
        // right. The triangle painted below sits at the 30 degree end as the arrow head.
        p.drawArc(R(0.18, 0.18, 0.64, 0.64), 30 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF{P(0.62, 0.08), P(0.92, 0.3), P(0.6, 0.42)});
        break;
    }
    case Shape::Folder:
        p.drawPolygon(QPolygonF{P(0.06, 0.22), P(0.4, 0.22), P(0.48, 0.32), P(0.94, 0.32), P(0.94, 0.86),
                                P(0.06, 0.86)});
        // The lighter front panel is painted over the lower part of the folder, leaving the tab
        // and a strip of the darker back in view.
        p.setBrush(c.lighter(130));
        p.drawRect(R(0.06, 0.42, 0.88, 0.44));
        break;
    case Shape::Grid:
        p.setBrush(Qt::white);
        p.drawRect(R(0.08, 0.14, 0.84, 0.72));
        p.setBrush(c);
        p.drawRect(R(0.08, 0.14, 0.84, 0.2));
        // Grid lines stay one pixel wide at every size, unlike the scaled strokes of the other
        // shapes.
        p.setPen(QPen(c, 1));
        p.drawLine(P(0.36, 0.14), P(0.36, 0.86));
        p.drawLine(P(0.64, 0.14), P(0.64, 0.86));
        p.drawLine(P(0.08, 0.6), P(0.92, 0.6));
        break;
    case Shape::Trash:
        p.drawRect(R(0.22, 0.28, 0.56, 0.64));
        p.drawRect(R(0.12, 0.16, 0.76, 0.1));
        p.drawRect(R(0.4, 0.06, 0.2, 0.1));
        break;
    case Shape::Pencil:
        p.drawPolygon(QPolygonF{P(0.12, 0.88), P(0.18, 0.66), P(0.7, 0.14), P(0.86, 0.3), P(0.34, 0.82)});
        break;
    case Shape::Clip:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, std::max(1.5, s / 10.0)));
        p.drawRoundedRect(R(0.3, 0.08, 0.36, 0.84), s * 0.18, s * 0.18);
        p.drawLine(P(0.48, 0.3), P(0.48, 0.7));
        break;
    case Shape::Envelope:
    case Shape::Send:
        // Both shapes are an envelope with a flap. Send tints the paper with a light form of its
        // colour and adds an arrow head over the lower right corner, where Envelope stays white
        // and shows its colour through the darkened outline.
        p.setBrush(icon.shape == Shape::Send ? c.lighter(160) : QColor(Qt::white));
        p.drawRect(R(0.06, 0.22, 0.88, 0.58));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{P(0.06, 0.22), P(0.5, 0.56), P(0.94, 0.22)});
        if (icon.shape == Shape::Send) {
            p.setBrush(c);
            p.drawPolygon(QPolygonF{P(0.56, 0.62), P(0.98, 0.78), P(0.56, 0.96)});
        }
        break;
    case Shape::Clock:
        p.setBrush(Qt::white);
        p.drawEllipse(R(0.08, 0.08, 0.84, 0.84));
        p.setPen(QPen(c, std::max(1.5, s / 10.0)));
        p.drawLine(P(0.5, 0.5), P(0.5, 0.22));
        p.drawLine(P(0.5, 0.5), P(0.72, 0.6));
        break;
    case Shape::Eye:
        p.setBrush(Qt::white);
        p.drawEllipse(R(0.06, 0.26, 0.88, 0.48));
        p.setBrush(c);
        p.drawEllipse(R(0.36, 0.32, 0.28, 0.36));
        break;
    case Shape::Stop:
        p.drawPolygon(QPolygonF{P(0.32, 0.06), P(0.68, 0.06), P(0.94, 0.32), P(0.94, 0.68), P(0.68, 0.94),
                                P(0.32, 0.94), P(0.06, 0.68), P(0.06, 0.32)});
        p.setPen(QPen(Qt::white, std::max(1.5, s / 9.0)));
        p.drawLine(P(0.32, 0.32), P(0.68, 0.68));
        p.drawLine(P(0.68, 0.32), P(0.32, 0.68));
        break;
    case Shape::Check:
        p.setBrush(Qt::NoBrush);
        // The caps and joins are named because a newly made QPen falls back to square caps and
        // bevelled joins; the round ones set at the top belong to the pen it replaces.
        p.setPen(QPen(c, std::max(2.0, s / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{P(0.14, 0.52), P(0.4, 0.78), P(0.88, 0.22)});
        break;
    case Shape::Magnifier:
        p.setBrush(Qt::white);
        p.setPen(QPen(c, std::max(1.5, s / 9.0)));
        p.drawEllipse(R(0.1, 0.1, 0.5, 0.5));
        p.setPen(QPen(c, std::max(2.0, s / 6.0), Qt::SolidLine, Qt::RoundCap));
        // The handle starts just outside the lens: the rim, centred on 0.35 with a radius of 0.25,
        // crosses the diagonal at about 0.53.
        p.drawLine(P(0.56, 0.56), P(0.88, 0.88));
        break;
    case Shape::Copy:
        p.setBrush(Qt::white);
        p.drawRect(R(0.1, 0.08, 0.52, 0.62));
        // The second sheet is painted later and filled, so it hides the corner of the first and
        // reads as lying in front.
        p.setBrush(c.lighter(170));
        p.drawRect(R(0.38, 0.3, 0.52, 0.62));
        break;
    case Shape::Smile:
        p.drawEllipse(R(0.08, 0.08, 0.84, 0.84));
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawEllipse(R(0.32, 0.3, 0.1, 0.14));
        p.drawEllipse(R(0.58, 0.3, 0.1, 0.14));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, std::max(1.0, s / 14.0)));
        // From 200 degrees counterclockwise through 140 to 340 is the lower part of the ellipse,
        // which gives the upturned mouth.
        p.drawArc(R(0.28, 0.34, 0.44, 0.38), 200 * 16, 140 * 16);
        break;
    case Shape::Picture:
    case Shape::Image:
        p.setBrush(QColor(0xDDEEFF));
        p.drawRect(R(0.06, 0.14, 0.88, 0.72));
        p.setBrush(c);
        p.drawPolygon(QPolygonF{P(0.1, 0.82), P(0.4, 0.44), P(0.6, 0.66), P(0.72, 0.54), P(0.9, 0.82)});
        p.setBrush(QColor(0xE0C000));
        p.drawEllipse(R(0.64, 0.22, 0.16, 0.16));
        break;
    case Shape::Lock:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Darker(c), std::max(1.5, s / 9.0)));
        p.drawArc(R(0.28, 0.08, 0.44, 0.5), 0, 180 * 16);
        // The shackle used a thicker pen. Going back to the shared one keeps the body's outline as
        // thin as in the other shapes.
        p.setPen(pen);
        p.setBrush(c);
        p.drawRect(R(0.18, 0.4, 0.64, 0.5));
        break;
    case Shape::Certificate:
        p.setBrush(Qt::white);
        p.drawRect(R(0.08, 0.12, 0.84, 0.6));
        p.setBrush(c);
        p.drawEllipse(R(0.56, 0.52, 0.32, 0.32));
        p.drawPolygon(QPolygonF{P(0.6, 0.78), P(0.6, 0.98), P(0.72, 0.9), P(0.84, 0.98), P(0.84, 0.78)});
        break;
    case Shape::Calendar:
        p.setBrush(Qt::white);
        p.drawRect(R(0.1, 0.16, 0.8, 0.76));
        p.setBrush(c);
        p.drawRect(R(0.1, 0.16, 0.8, 0.2));
        p.setPen(QPen(c, 1));
        // Three columns by two rows of single points, one pixel each at every size because of the
        // pen width of 1.
        for (double x : {0.3, 0.5, 0.7})
            for (double y : {0.52, 0.72})
                p.drawPoint(P(x, y));
        break;
    case Shape::People:
        p.drawEllipse(R(0.14, 0.1, 0.3, 0.3));
        // Half an ellipse closed by a straight line makes the shoulders. Both figures end at the
        // same height, 0.44 + 0.3 and 0.46 + 0.28, each 0.74, so they stand on one line. The
        // lighter figure is painted second and overlaps the first.
        p.drawChord(R(0.04, 0.44, 0.5, 0.6), 0, 180 * 16);
        p.setBrush(c.lighter(140));
        p.drawEllipse(R(0.56, 0.14, 0.28, 0.28));
        p.drawChord(R(0.46, 0.46, 0.48, 0.56), 0, 180 * 16);
        break;
    case Shape::Link:
        // Without a fill, both outlines remain visible where the two links overlap, between 0.44
        // and 0.56.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, std::max(1.5, s / 9.0)));
        p.drawRoundedRect(R(0.06, 0.36, 0.5, 0.28), s * 0.14, s * 0.14);
        p.drawRoundedRect(R(0.44, 0.36, 0.5, 0.28), s * 0.14, s * 0.14);
        break;
    case Shape::Palette:
        // The board and its three paint spots have fixed colours; the table's colour shows just in
        // the outline.
        p.setBrush(QColor(0xF0E0C0));
        p.drawEllipse(R(0.06, 0.12, 0.88, 0.76));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC03030));
        p.drawEllipse(R(0.24, 0.28, 0.16, 0.16));
        p.setBrush(QColor(0x3A8A3A));
        p.drawEllipse(R(0.46, 0.22, 0.16, 0.16));
        p.setBrush(QColor(0x2E6AC5));
        p.drawEllipse(R(0.64, 0.36, 0.16, 0.16));
        break;
    case Shape::Flag:
        p.drawPolygon(QPolygonF{P(0.22, 0.1), P(0.86, 0.3), P(0.22, 0.52)});
        p.setPen(QPen(Darker(c), std::max(1.5, s / 10.0)));
        // The pole follows the cloth so that it covers the cloth's left edge.
        p.drawLine(P(0.22, 0.08), P(0.22, 0.94));
        break;
    case Shape::Play:
        p.drawPolygon(QPolygonF{P(0.22, 0.1), P(0.86, 0.5), P(0.22, 0.9)});
        break;
    }
}

// Paints the built-in icon for a number on a new square pixmap. It does not look for a PNG;
// LoadIconPixmap does that first and comes here when there is none to use.
QPixmap DrawIcon(int id, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it must be cleared before shapes that leave part of
    // the square uncovered are painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto it = IconTable().constFind(id);
    if (it != IconTable().constEnd()) {
        DrawShape(p, *it, size);
    } else {
        // An unknown number still gets a distinct mark, so a button never looks empty.
        IconDesign icon{Shape::Letter, QColor::fromHsv((id * 47) % 360, 140, 170).rgb(), nullptr};
        // The colour follows from the number, so an unlisted icon looks the same on every run: 10
        // gives 470 % 360, a hue of 110. Multiplying by 47 sets neighbouring numbers 47 degrees
        // apart. The design made above just carries this colour; its shape is not painted.
        p.setBrush(QColor::fromRgb(icon.color));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(size * 0.12, size * 0.12, size * 0.76, size * 0.76), size * 0.15, size * 0.15);
    }
    return pm;
}

} // namespace

// Loads or paints at once, with no cache, so each call checks the disk again. Callers that may not
// need the picture go through LoadIconResource instead.
QPixmap LoadIconPixmap(int id, int size)
{
    std::string file = JoinPath(ProgramFolder(), "icons", std::to_string(id) + ".png");
    if (FileExists(file)) {
        // A file that exists but cannot be read as an image gives a null pixmap and falls through
        // to the drawn icon. A good one is scaled with its proportions kept, so a 64 x 32 picture
        // asked for at 16 comes back as 16 x 8, not as a square.
        QPixmap pm(ToQString(ToSystemPath(file)));
        if (!pm.isNull())
            return pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return DrawIcon(id, size);
}

namespace {

// An icon drawn the first time it is shown: a window makes hundreds of buttons, menus and tabs
// whose icons most of its views never show, and drawing each one cost the window's start.
// Until then it answers for its size as the drawn icon would.
class DrawnWhenShown : public QIconEngine {
public:
    DrawnWhenShown(int id, int size) : m_id(id), m_size(size) {}

    // The copy takes m_drawn along, so an icon that is already drawn is not drawn again for its
    // clone.
    QIconEngine* clone() const override { return new DrawnWhenShown(*this); }
    QString key() const override { return QStringLiteral("brl-drawn-when-shown"); }
    // Answered without drawing. Asking the real icon would load it and undo the delay.
    bool isNull() override { return false; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }
    // Reports the size that would really be shown, without drawing. The icon shrinks to fit but is
    // not enlarged: with a 32 pixel icon, a request for 16 x 16 gives 16 x 16, and one for 48 x 48
    // gives 32 x 32.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QSize drawn(m_size, m_size);
        return drawn.width() <= size.width() && drawn.height() <= size.height()
            ? drawn
            : drawn.scaled(size, Qt::KeepAspectRatio);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size arrives in device pixels, while QIcon::pixmap expects device-independent ones
        // and multiplies by the ratio itself. A request for 32 x 32 at scale 2 is therefore passed
        // on as 16 x 16 at ratio 2; without the division it would be scaled twice. A scale of zero
        // or less skips the division.
        return Drawn().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }

private:
    // The one place where the picture is made; paint, pixmap and scaledPixmap all come through
    // here. The PNG is looked up at the first showing and not when the icon is created, so a file
    // added in between is used and a later change is not.
    const QIcon& Drawn()
    {
        if (m_drawn.isNull())
            m_drawn = QIcon(LoadIconPixmap(m_id, m_size));
        return m_drawn;
    }

    int m_id;
    int m_size;
    // Null until the first showing, which is how Drawn knows that it still has to load.
    QIcon m_drawn;
};

} // namespace

// Returns at once for a positive size; finding the PNG or painting waits until the icon is shown.
QIcon LoadIconResource(int id, int size)
{
    // The delayed engine reports itself as not null and answers with its size, which makes no
    // sense without a positive one. Such a request is resolved immediately instead.
    if (size <= 0)
        return QIcon(LoadIconPixmap(id, size));
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DrawnWhenShown(id, size));
}

QPixmap TreeStateGlyph(int stateImage)
{
    // 3 lies inside the range but has no glyph, so it is refused together with the numbers outside
    // 1 to 5.
    if (stateImage < 1 || stateImage > 5 || stateImage == 3)
        return {};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (stateImage <= 2) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::white);
        // Painted without antialiasing so that the one-pixel lines stay sharp. The outline runs
        // from 3 to 12 in both directions, since drawRect with a one-pixel pen covers one pixel
        // more than the given size.
        p.drawRect(3, 3, 9, 9);
        p.setPen(QColor(0x20, 0x20, 0x20));
        // The horizontal bar serves both states: alone it is the minus of 2, and the vertical bar
        // added for 1 turns it into a plus.
        p.drawLine(5, 7, 10, 7);
        if (stateImage == 1)
            p.drawLine(7, 5, 7, 10);
    } else {
        // A round dot needs smoothing, unlike the box. States 4 and 5 share its place and size,
        // centred on (8, 8), and differ in colour.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(stateImage == 4 ? QColor(0x3A8A3A) : QColor(0xD06000));
        p.drawEllipse(QRectF(5, 5, 6, 6));
    }
    return pm;
}

} // namespace brl
