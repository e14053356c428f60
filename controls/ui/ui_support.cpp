// Control ids, desktop colours and font substitutes.
#include "controls/ui/ui_support.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>

namespace brl {

namespace {
// The id is kept as a dynamic property, so a widget of any class can carry one.
constexpr const char* kIdProperty = "brlControlId";
}

void SetControlId(QWidget* widget, int id)
{
    if (widget)
        widget->setProperty(kIdProperty, id);
}

int GetControlId(const QWidget* widget)
{
    if (!widget)
        return 0;
    QVariant v = widget->property(kIdProperty);
    // A widget without an id reads as 0, so 0 cannot be told apart from "no id".
    return v.isValid() ? v.toInt() : 0;
}

// Searches the descendants level by level; the parent's own id is not compared. If an id occurs
// twice, the shallower widget wins, and within one parent the earlier child.
QWidget* FindControlById(QWidget* parent, int id)
{
    if (!parent)
        return nullptr;
    // Breadth first: direct children (the usual case) are found at once.
    std::deque<QWidget*> queue{parent};
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.pop_front();
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            // children() also lists objects that are not widgets, such as layouts.
            if (!cw)
                continue;
            if (GetControlId(cw) == id)
                return cw;
            queue.push_back(cw);
        }
    }
    return nullptr;
}

namespace {
// Being local to the function, the slot is built on first use and does not depend on the
// initialisation order of other static objects. Empty means that no dialog font was set.
std::optional<QFont>& DialogFontSlot()
{
    static std::optional<QFont> font;
    return font;
}
} // namespace

void SetMainDialogFont(const QFont& font)
{
    DialogFontSlot() = font;
}

QFont MainDialogFont()
{
    // Until SetMainDialogFont is called, each call returns the application font of that moment.
    return DialogFontSlot().value_or(QApplication::font());
}

QColor ToQColor(ColorRef color)
{
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

ColorRef FromQColor(const QColor& color)
{
    return MakeRgb(color.red(), color.green(), color.blue());
}

ColorRef GetSysColor(SysColor which)
{
    // Read afresh at each call, so a changed palette shows in the next result; a caller that
    // stores the colour, as CSXButton does, keeps the old one.
    QPalette p = QApplication::palette();
    switch (which) {
    case SysColor::ButtonFace: return FromQColor(p.color(QPalette::Button));
    case SysColor::ButtonText: return FromQColor(p.color(QPalette::ButtonText));
    case SysColor::ButtonShadow: return FromQColor(p.color(QPalette::Mid));
    case SysColor::ButtonHighlight: return FromQColor(p.color(QPalette::Light));
    case SysColor::Light3D: return FromQColor(p.color(QPalette::Midlight));
    case SysColor::DarkShadow: return FromQColor(p.color(QPalette::Shadow));
    case SysColor::Highlight: return FromQColor(p.color(QPalette::Highlight));
    case SysColor::HighlightText: return FromQColor(p.color(QPalette::HighlightedText));
    case SysColor::Window: return FromQColor(p.color(QPalette::Base));
    case SysColor::WindowText: return FromQColor(p.color(QPalette::Text));
    case SysColor::GrayText: return FromQColor(p.color(QPalette::Disabled, QPalette::Text));
    case SysColor::ActiveCaption: return FromQColor(p.color(QPalette::Highlight));
    case SysColor::CaptionText: return FromQColor(p.color(QPalette::HighlightedText));
    }
    return 0;
}

// The bottom and right lines come second, so the bottom-left and top-right corners take the
// bottomRight colour. Swapping the two colours turns a raised edge into a sunken one. The painter
// keeps the last pen afterwards.
void DrawEdgeLines(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

void InstallDesktopColorSource()
{
    // A function is handed over instead of a colour, so the palette can be read at the time of
    // asking.
    SetButtonFaceColorSource([] { return GetSysColor(SysColor::ButtonFace); });
}

void InstallFontSubstitutions()
{
    // MakeFontFromRecord comes through here for each font, so the flag keeps the lists from being
    // built again.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The order matters: Qt tries the substitutes from first to last.
    const QStringList gothic{QStringLiteral(u"Noto Sans CJK JP"), QStringLiteral(u"IPAGothic"),
                             QStringLiteral(u"VL Gothic")};
    const QStringList mono{QStringLiteral(u"Noto Sans Mono CJK JP"), QStringLiteral(u"IPAGothic"),
                           QStringLiteral(u"Noto Sans CJK JP")};
    // Substitution goes by family name, so each spelling of a face needs its own entry.
    const QStringList proportional{
        QStringLiteral(u"メイリオ"), QStringLiteral(u"Meiryo"), QStringLiteral(u"Meiryo UI"),
        QStringLiteral(u"MS UI Gothic"), QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral(u"MS PGothic"),
        QStringLiteral(u"HGSｺﾞｼｯｸE"), QStringLiteral(u"HGSゴシックE"), QStringLiteral(u"ＭＳ ＵＩ ゴシック"),
    };
    const QStringList fixed{QStringLiteral(u"ＭＳ ゴシック"), QStringLiteral(u"MS Gothic"),
                            QStringLiteral(u"ＭＳ 明朝"), QStringLiteral(u"MS Mincho")};
    for (const QString& name : proportional)
        QFont::insertSubstitutions(name, gothic);
    for (const QString& name : fixed)
        QFont::insertSubstitutions(name, mono);
}

QFont MakeFontFromRecord(int height, int weight, bool italic, const std::string& face)
{
    InstallFontSubstitutions();
    QFont font(ToQString(face));
    // A negative height is the character height; a positive one the cell height, which
    // includes the line gap of the face (about 1.45 em for the Japanese faces).
    int pixels = height < 0 ? -height : static_cast<int>(std::lround(height / 1.45));
    // Height -12 gives 12 pixels and height 16 gives 16 / 1.45 = 11.03, rounded to 11. Height 0
    // comes out as 0, which is no valid pixel size, so 12 is used.
    font.setPixelSize(pixels > 0 ? pixels : 12);
    // The Windows fonts the values were chosen for have no faces lighter than regular,
    // so a requested thin weight showed as regular there.
    QFont::Weight w = QFont::Normal;
    // Tested from the heaviest down: 700 becomes Bold, 500 Medium, and 400 or 300 stay Normal.
    if (weight >= 800)
        w = QFont::ExtraBold;
    else if (weight >= 600)
        w = QFont::Bold;
    else if (weight >= 500)
        w = QFont::Medium;
    font.setWeight(w);
    font.setItalic(italic);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Returns the width in pixels that the control's text asks for. The result is 0 when the text
// makes no demand: it is empty, the label wraps, or the control is of a kind not handled here.
int TextWidthNeeded(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text().isEmpty() || label->wordWrap() ? 0 : label->sizeHint().width();
    // Check boxes and radio buttons are QAbstractButtons too, so they must be caught before the
    // general branch; their size hint includes the indicator, which a plain text width would leave
    // out.
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return static_cast<const QAbstractButton*>(control)->text().isEmpty() ? 0 : control->sizeHint().width();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QString text = button->text();
        // A doubled ampersand stands for a visible one, so it is swapped for a placeholder before
        // the single ones, which only mark the shortcut letter, are removed.
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        return text.isEmpty() ? 0 : button->fontMetrics().horizontalAdvance(text) + 8;
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title().isEmpty() ? 0 : group->fontMetrics().horizontalAdvance(group->title()) + 16;
    return 0;
}

// For the desktop faces at height -12 or -13 the application font is returned with its own size
// and weight, and only the italic flag is taken from the record. "MS UI Gothic" at -12 takes that
// path; at -16 it goes to MakeFontFromRecord.
QFont MakeUiFontFromRecord(int height, int weight, bool italic, const std::string& face)
{
    const bool desktopFace = face == "MS UI Gothic" || face == "メイリオ"_sj || face == "HGSｺﾞｼｯｸE"_sj;
    if (!desktopFace || (height != -12 && height != -13))
        return MakeFontFromRecord(height, weight, italic, face);
    QFont font = QApplication::font();
    font.setItalic(italic);
    return font;
}

QFont ScaledFont(QFont font, double factor)
{
    // A QFont is sized in points or in pixels, and the unit not in use reads as -1, so the font is
    // scaled in its own unit. 12 pixels by 1.25 give 15, and the pixel size does not fall below 1.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    return font;
}

} // namespace brl
