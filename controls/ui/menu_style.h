// The menu style: measures and paints the items of owner-drawn menus and menu bars in the
// current menu theme (XP or Office 2003 look), with the menu font and the derived metrics.
#pragma once

#include <QFont>
#include <QProxyStyle>

#include <functional>

class QMenu;
class QPainter;

namespace brl {

// The menu font: the main window's list font once the window set it, else the desktop's.
void SetMenuFont(const QFont& font);
QFont GetMenuFont();

// SM_CYMENU and SM_CXMENUCHECK of the menu font.
struct MenuMetrics {
    int cyMenu = 19;
    int cxMenuCheck = 13;
};
MenuMetrics GetMenuMetrics();

// Lets the menu colour rules read the desktop palette and Qt's contrast setting.
void InstallMenuColorSource();

// The items of `menu` are measured at `itemSize` and painted by `paint` (its owner draws
// them, as the mark menu's coloured symbols); for as long as the menu lives.
using OwnerItemPainter = std::function<void(QPainter* painter, const QRect& rect, int command, bool selected)>;
void SetOwnerDrawnItems(QMenu* menu, QSize itemSize, OwnerItemPainter paint);

// The one menu style every CNewMenu and CNewDialog menu bar uses.
class CMenuStyle : public QProxyStyle {
public:
    CMenuStyle();

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};
CMenuStyle* MenuStyle();

} // namespace brl
