// The image button: its layout and painting.
#include "controls/ui/sx_button.h"

#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <utility>

// Keeps the image already scaled to its requested size and works out where image and caption stand
// afresh at each paint, so a resize of the button needs no extra work. The setters store a value
// and call update(); paintEvent then asks ImageRect and TextRect, which both branch on the same
// layout flag. Setting the gap or margin turns that flag on and setting a position turns it off,
// so the last such call decides for image and caption together.
CSXButton::CSXButton(QWidget* parent)
    : QPushButton(parent),
      m_textColor(brl::GetSysColor(brl::SysColor::ButtonText)),
      m_disabledTextColor(brl::GetSysColor(brl::SysColor::GrayText))
{
}

int CSXButton::SetIcon(int iconId, int width, int height)
{
    return SetIcon(brl::LoadIconResource(iconId, std::max(width, height)), width, height);
}

int CSXButton::SetIcon(const QIcon& icon, int width, int height)
{
    // The old image goes first, so a failed call leaves the button without one and the automatic
    // layout then starts the caption at the margin.
    m_image = QPixmap();
    m_imageSize = QSize();
    const QPixmap pixmap = icon.pixmap(QSize(width, height));
    if (pixmap.isNull())
        return 0;
    // An icon may deliver a smaller pixmap than asked for, so it is stretched to exactly the size
    // that the layout reckons with.
    m_image = pixmap.scaled(width, height);
    m_imageSize = QSize(width, height);
    update();
    return 1;
}

int CSXButton::SetBitmap(const QPixmap& bitmap, int width, int height)
{
    m_image = QPixmap();
    m_imageSize = QSize();
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return 0;
    m_image = bitmap.scaled(width, height);
    m_imageSize = QSize(width, height);
    update();
    return 1;
}

template <typename T>
T CSXButton::ReplaceLayoutValue(T& field, T value, bool automatic)
{
    T previous = std::exchange(field, value);
    m_autoLayout = automatic;
    update();
    return previous;
}

int CSXButton::SetImageGap(int gap)
{
    return ReplaceLayoutValue(m_gap, gap, true);
}

int CSXButton::SetMargin(int margin)
{
    return ReplaceLayoutValue(m_margin, margin, true);
}

QPoint CSXButton::SetImagePos(QPoint pos)
{
    return ReplaceLayoutValue(m_imagePos, pos, false);
}

QPoint CSXButton::SetTextPos(QPoint pos)
{
    return ReplaceLayoutValue(m_textPos, pos, false);
}

void CSXButton::SetTextColors(ColorRef normal, ColorRef disabled)
{
    m_textColor = normal;
    m_disabledTextColor = disabled;
    update();
}

void CSXButton::SetLinkedWindow(QWidget* window)
{
    // Emitted before m_linked changes, so a directly connected slot still finds the former link in
    // place.
    emit ownerMessage(brl::kWmUser + 1, brl::GetControlId(this));
    m_linked = window;
    update();
}

QPoint CSXButton::GivenPlace(QPoint pos, QSize size) const
{
    // For a 100 pixel wide button and a 32 pixel wide image, x = -1 gives (100 - 32) / 2 = 34,
    // while x = 5 stays 5.
    return {pos.x() == -1 ? (width() - size.width()) / 2 : pos.x(),
            pos.y() == -1 ? (height() - size.height()) / 2 : pos.y()};
}

QRect CSXButton::ImageRect() const
{
    if (m_image.isNull())
        return {};
    const QSize size = m_imageSize;
    if (m_autoLayout)
        return {QPoint(m_margin, (height() - size.height()) / 2), size};
    return {GivenPlace(m_imagePos, size), size};
}

QRect CSXButton::TextRect() const
{
    const QSize size = fontMetrics().size(Qt::TextSingleLine, text());
    if (m_autoLayout) {
        // With the default margin 8 and gap 4, a 32 pixel wide image puts the caption at 8 + 32 +
        // 4 = 44; without an image it starts at 8.
        const int x = m_image.isNull() ? m_margin : m_margin + m_imageSize.width() + m_gap;
        return {QPoint(x, (height() - size.height()) / 2), size};
    }
    return {GivenPlace(m_textPos, size), size};
}

void CSXButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style is to draw the face alone; image and caption follow below at the places of this
    // class's own layout.
    option.text.clear();
    option.icon = QIcon();
    if (m_linked)
        option.rect.adjust(1, 1, -1, -1);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const bool enabled = isEnabled();
    if (!m_image.isNull()) {
        const QPixmap shown = enabled ? m_image
                                      : style()->generatedIconPixmap(QIcon::Disabled, m_image, &option);
        painter.drawPixmap(ImageRect().topLeft(), shown);
    }
    painter.setPen(brl::ToQColor(enabled ? m_textColor : m_disabledTextColor));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
