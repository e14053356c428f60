// Painting of the separator, the gradient caption and the transparent static.
#include "controls/ui/static_controls.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// A one-pixel rectangle outline: top and left in one colour, bottom and right in the other.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // The first two lines stop a pixel short, so the top right and bottom left corners take the
    // second colour. For a 10 x 4 rectangle at the origin the top line covers x 0 to 8 and the
    // left line y 0 to 2.
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

} // namespace

CSeparator::CSeparator(QWidget* parent, unsigned style) : QWidget(parent), m_style(style) {}

void CSeparator::SetText(const std::string& text)
{
    m_text = brl::ToQString(text);
    update();
}

std::string CSeparator::GetText() const
{
    return brl::FromQString(m_text);
}

void CSeparator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonShadow));
    const QColor light = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonHighlight));
    if (IsVertical()) {
        // A vertical separator is a 4 pixel wide box around the middle and shows no caption, even
        // if a text is set.
        Draw3dRect(p, QRect(width() / 2 - 1, 0, 4, height()), shadow, light);
        return;
    }
    // The box is 4 pixels high and centred: in a control 20 high it covers y 8 to 11.
    Draw3dRect(p, QRect(0, height() / 2 - 2, width(), 4), shadow, light);
    if (m_text.isEmpty())
        return;
    const unsigned type = m_style & SS_TYPEMASK;
    QString caption;
    int align;
    if (type == SS_CENTER) {
        // The added spaces widen the area cleared below, which leaves a gap between the caption
        // and the line on each side where the line goes on.
        caption = QStringLiteral(" ") + m_text + QStringLiteral(" ");
        align = Qt::AlignHCenter;
    } else if (type == SS_RIGHT) {
        caption = QStringLiteral(" ") + m_text;
        align = Qt::AlignRight;
    } else {
        caption = m_text + QStringLiteral(" ");
        align = Qt::AlignLeft;
    }
    // Measuring and drawing need the same flags: with mnemonics on, "&" is not drawn as a
    // character, and a different setting would clear an area of the wrong width.
    const int mnemonic = (m_style & SS_NOPREFIX) ? 0 : int(Qt::TextShowMnemonic);
    QRect textRect = p.fontMetrics().boundingRect(rect(), align | Qt::AlignVCenter | mnemonic, caption);
    // The caption hides the line behind it.
    p.fillRect(textRect, brl::ToQColor(GetThemeFaceColor()));
    p.setPen(m_redCaption ? brl::ToQColor(0x2A2AA5) : QColor(Qt::black));
    p.drawText(rect(), align | Qt::AlignVCenter | mnemonic, caption);
}

CGradientStatic::CGradientStatic(QWidget* parent)
    : QWidget(parent),
      m_start(brl::GetSysColor(brl::SysColor::ActiveCaption)),
      m_end(brl::GetSysColor(brl::SysColor::ButtonFace)),
      m_textColor(brl::GetSysColor(brl::SysColor::CaptionText))
{
}

void CGradientStatic::SetText(const std::string& text)
{
    m_text = brl::ToQString(text);
    update();
}

std::string CGradientStatic::GetText() const
{
    return brl::FromQString(m_text);
}

// The text colour counts only while the gradient is on; without it paintEvent() uses the system's
// button text colour.
void CGradientStatic::SetColors(ColorRef start, ColorRef end, ColorRef text)
{
    m_start = start;
    m_end = end;
    m_textColor = text;
    update();
}

void CGradientStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor textColor;
    if (m_gradient) {
        // Leaves the last column and row out of the gradient, so a 100 x 20 control is filled over
        // 99 x 19.
        QRect fill = rect().adjusted(0, 0, -1, -1);
        // Both points lie on the top edge, so the colour changes only from left to right.
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, brl::ToQColor(m_start));
        g.setColorAt(1, brl::ToQColor(m_end));
        p.fillRect(fill, g);
        textColor = brl::ToQColor(m_textColor);
    } else {
        textColor = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonText));
    }
    if (m_font)
        p.setFont(*m_font);
    p.setPen(textColor);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | (m_centered ? Qt::AlignHCenter : Qt::AlignRight);
    QRect r = rect();
    if (!m_centered)
        r.setLeft(r.left() + m_leftMargin);
    p.drawText(r, flags, m_text);
}

CTransparentStatic::CTransparentStatic(QWidget* parent) : QLabel(parent)
{
    // Neither the palette's nor the system's background is painted, so what the parent has drawn
    // stays visible behind the text.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}
