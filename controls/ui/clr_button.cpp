// The colour button's own face, frames and engraved caption.
#include "controls/ui/clr_button.h"

#include "controls/ui/ui_support.h"
#include "core/sjis.h"
#include "platform/codec.h"

#include <QPainter>

namespace {

// The caption as it is drawn: whole characters within 511 bytes of CP932.
QString Caption(const QString& text)
{
    return brl::ToQString(CopyMbStringLimited(brl::FromQString(text), 512));
}

} // namespace

CClrButton::CClrButton(QWidget* parent) : QPushButton(parent)
{
    // The colour members start at 0, which is black, so the desktop's colours are loaded before
    // the first paint.
    ResetColors();
}

void CClrButton::ResetColors()
{
    using brl::GetSysColor;
    using brl::SysColor;
    // These are copies, so a change of the desktop's colours shows only after another call.
    m_text = GetSysColor(SysColor::ButtonText);
    m_background = GetSysColor(SysColor::ButtonFace);
    m_disabledBackground = GetSysColor(SysColor::ButtonFace);
    m_light = GetSysColor(SysColor::Light3D);
    m_highlight = GetSysColor(SysColor::ButtonHighlight);
    m_shadow = GetSysColor(SysColor::ButtonShadow);
    m_darkShadow = GetSysColor(SysColor::DarkShadow);
    update();
}

// Re-reads the disabled face from the desktop, replacing one given through SetColors3; the four
// edge colours stay as they are.
void CClrButton::SetColors(ColorRef text, ColorRef background)
{
    m_text = text;
    m_background = background;
    m_disabledBackground = brl::GetSysColor(brl::SysColor::ButtonFace);
    update();
}

void CClrButton::SetColors3(ColorRef text, ColorRef background, ColorRef disabledBackground)
{
    m_text = text;
    m_background = background;
    m_disabledBackground = disabledBackground;
    update();
}

void CClrButton::paintEvent(QPaintEvent*)
{
    using brl::ToQColor;
    QPainter painter(this);
    QRect r = rect();
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    const bool focused = hasFocus();
    painter.fillRect(r, ToQColor(enabled ? m_background : m_disabledBackground));

    auto frame = [&](const QRect& f, ColorRef topLeft, ColorRef bottomRight) {
        brl::DrawEdgeLines(painter, f, ToQColor(topLeft), ToQColor(bottomRight));
    };
    if (pressed) {
        frame(r, m_darkShadow, m_darkShadow);
        frame(r.adjusted(1, 1, -1, -1), m_shadow, m_shadow);
    } else {
        // The black ring takes the outermost pixel and pushes the bevel inwards: on an 80x24
        // button the two bevel rings are then 78x22 and 76x20.
        if (focused || isDefault()) {
            frame(r, 0, 0);
            r.adjust(1, 1, -1, -1);
        }
        frame(r, m_highlight, m_darkShadow);
        frame(r.adjusted(1, 1, -1, -1), m_light, m_shadow);
    }

    const QString caption = Caption(text());
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Taken afresh because r may have shrunk, so the caption stays put when the black ring
    // appears.
    const QRect textRect = rect();
    if (!enabled) {
        // The white copy goes down first and the grey one over it, one pixel up and left, leaving
        // a white edge at the lower right.
        painter.setPen(ToQColor(0xFFFFFF));
        painter.drawText(textRect, flags, caption);
        painter.setPen(ToQColor(0x808080));
        painter.drawText(textRect.translated(-1, -1), flags, caption);
    } else {
        painter.setPen(ToQColor(m_text));
        // At rest the caption sits one pixel up and left of centre, so pressing moves it down and
        // right.
        painter.drawText(pressed ? textRect : textRect.translated(-1, -1), flags, caption);
    }

    if (focused) {
        QPen dotted(ToQColor(0));
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so -5 leaves
        // the same 4-pixel margin as on the left and top.
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}
