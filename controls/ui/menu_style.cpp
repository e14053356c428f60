// The menu style: the XP measure, DrawItemXP (theme 3) and DrawItem2003 (theme 11) over Qt's
// menus and menu bars; the themes that are never current keep the base style's look.
#include "controls/ui/menu_style.h"

#include "controls/menu_colors.h"
#include "controls/menu_items.h"
#include "controls/menu_themes.h"
#include "controls/ui/menu_icons.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QStyleOptionMenuItem>

#include <map>
#include <optional>

namespace brl {

namespace {

// Measures and paints Qt's popup menus and menu bars itself when the current theme asks for it,
// and otherwise leaves them to the base style. Qt enters through the CMenuStyle overrides;
// drawControl gathers an item's option and menu record with ReadItem and passes the result to
// DrawItemXP or DrawItem2003, which choose the colours and share DrawPopupItem for popup rows.
// Menus registered with SetOwnerDrawnItems bring their own size and painter. The menu font and
// that registry are function-local statics, and InstallMenuColorSource supplies the system colours
// the painters ask for.
std::optional<QFont>& MenuFontSlot()
{
    static std::optional<QFont> font;
    return font;
}

QColor Q(ColorRef c) { return ToQColor(c); }
ColorRef Sys(MenuSysColor c) { return GetMenuSysColor(c); }

bool OwnDrawing()
{
    // Without a current theme, or with one of another drawing kind, the base style paints.
    const CMenuTheme* theme = CurrentMenuTheme();
    return theme && (theme->Draw() == MenuDrawKind::XP || theme->Draw() == MenuDrawKind::Office2003);
}

bool OwnMeasure()
{
    // Measuring is decided apart from drawing, so a theme can take one and leave the other to the
    // base style.
    const CMenuTheme* theme = CurrentMenuTheme();
    return theme && theme->Measure() == MenuMeasureKind::XP;
}

// What one item needs for painting, read from Qt's option and the menu's record.
struct ItemPaint {
    QRect rect;
    bool bar = false;
    bool separator = false;
    bool selected = false;
    bool open = false;      // a menu-bar item whose popup is open
    bool grayed = false;
    bool checked = false;
    bool radio = false;
    bool isDefault = false;
    QString text;
    // Borrowed from the menu's record for the length of one paint, not owned.
    const CNewMenuIcons* icons = nullptr;
    // Index of the normal image; the painters add 1 for the shaded and 2 for the disabled one. A
    // negative index means no icon.
    int iconIndex = -1;
    // These sizes hold when the widget has no CNewMenu; ReadItem replaces them otherwise.
    int iconWidth = 16;
    int iconHeight = 15;
    const CNewMenu* menu = nullptr;
    int barOffset = 0;      // the bar's left edge in its window, for the brush
};

// One size and one paint callback serve the whole menu; the callback tells the rows apart by the
// value it is given.
struct OwnerDrawn {
    QSize size;
    OwnerItemPainter paint;
};

std::map<const QWidget*, OwnerDrawn>& OwnerDrawnMenus()
{
    // Keyed by widget address. The entry must go when the menu is destroyed, or a later widget at
    // the same address would inherit it.
    static std::map<const QWidget*, OwnerDrawn> menus;
    return menus;
}

const OwnerDrawn* FindOwnerDrawn(const QWidget* widget)
{
    // The pointer handed out stays valid while other menus are added or removed, since map nodes
    // do not move; it ends with its own entry.
    auto it = OwnerDrawnMenus().find(widget);
    return it == OwnerDrawnMenus().end() ? nullptr : &it->second;
}

ItemPaint ReadItem(const QStyleOptionMenuItem* opt, const QWidget* widget, bool bar)
{
    ItemPaint item;
    item.rect = opt->rect;
    item.bar = bar;
    item.separator = opt->menuItemType == QStyleOptionMenuItem::Separator;
    item.selected = opt->state & QStyle::State_Selected;
    item.grayed = !(opt->state & QStyle::State_Enabled);
    // The checked flag counts only for a checkable item.
    item.checked = opt->checkType != QStyleOptionMenuItem::NotCheckable && opt->checked;
    item.radio = opt->checkType == QStyleOptionMenuItem::Exclusive;
    item.isDefault = opt->menuItemType == QStyleOptionMenuItem::DefaultItem;
    item.text = opt->text;
    const CNewMenu* menu = CNewMenu::FromWidget(widget);
    item.menu = menu;
    if (menu) {
        item.iconWidth = menu->IconWidth();
        item.iconHeight = menu->IconHeight();
        // The style option does not name its action, so the action is looked up by the centre of
        // the item's rectangle. It gives access to the record that holds the icon.
        QAction* action = nullptr;
        if (auto* popup = qobject_cast<const QMenu*>(widget))
            action = popup->actionAt(opt->rect.center());
        else if (auto* menuBar = qobject_cast<const QMenuBar*>(widget))
            action = menuBar->actionAt(opt->rect.center());
        if (const CNewMenuItemData* record = menu->FindRecord(action)) {
            item.icons = record->m_icons;
            item.iconIndex = record->m_iconIndex;
        }
    }
    if (bar) {
        // An item under the mouse is merely selected; it counts as open when it is also pressed or
        // the menu reports an open popup. The painters draw the two states differently.
        item.open = item.selected && ((opt->state & QStyle::State_Sunken) || (menu && menu->OpenPopupCount() > 0));
        if (widget && widget->window())
            item.barOffset = widget->mapTo(widget->window(), QPoint(0, 0)).x();
    }
    return item;
}

void Fill(QPainter* p, const QRect& r, ColorRef c)
{
    p->fillRect(r, Q(c));
}

void Frame(QPainter* p, const QRect& r, ColorRef c)
{
    p->save();
    p->setPen(Q(c));
    p->setBrush(Qt::NoBrush);
    // An outline drawn with a thin pen covers one pixel more than the rectangle's width and
    // height, so it is shrunk by one to stay inside r.
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->restore();
}

void Gradient(QPainter* p, const QRect& r, ColorRef from, ColorRef to, bool horizontal)
{
    // QRect::right() and bottom() name the last pixel, not the edge, hence the + 1 to span the
    // full width or height.
    QLinearGradient g(r.topLeft(), horizontal ? QPointF(r.right() + 1, r.top()) : QPointF(r.left(), r.bottom() + 1));
    g.setColorAt(0, Q(from));
    g.setColorAt(1, Q(to));
    p->fillRect(r, g);
}

// The menu-bar brush laid from the window's left edge, so that bar and items continue it.
void FillWithBarBrush(QPainter* p, const QRect& r, const MenuBarBrush& brush, int barOffset)
{
    // Kinds 8 and 10 are gradients, other kinds a flat colour. The gradient starts at -barOffset:
    // for a bar 30 pixels into its window, pixel 0 shows the colour 30 pixels into the gradient.
    // Past the gradient width the second colour goes on.
    if (brush.kind == 8 || brush.kind == 10) {
        QLinearGradient g(QPointF(-barOffset, 0), QPointF(-barOffset + kMenuBarGradientWidth, 0));
        g.setColorAt(0, Q(brush.color));
        g.setColorAt(1, Q(brush.second));
        g.setSpread(QGradient::PadSpread);
        p->fillRect(r, g);
    } else {
        Fill(p, r, brush.color);
    }
}

// The 4-pixel shadow right of an open menu-bar item.
void BarShadow(QPainter* p, const QRect& item, ColorRef menuColor)
{
    // Column 0 is the rightmost pixel. The four columns fill the strip that the callers leave free
    // by drawing the open item 4 pixels narrower.
    for (int column = 0; column < 4; ++column) {
        const int x = item.right() - column;
        for (int row = 0; row < item.height(); ++row) {
            p->setPen(Q(Darken(BarShadowDarkening(column, row), menuColor)));
            p->drawPoint(x, item.top() + row);
        }
    }
}

void DrawCheckGlyph(QPainter* p, const QRect& cell, bool radio, ColorRef colour)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(cell).adjusted(2, 2, -2, -2);
    if (radio) {
        // In a 20 x 20 cell the inner square is 16, which gives a dot 6.4 pixels across.
        const double d = std::min(r.width(), r.height()) / 2.5;
        p->setPen(Qt::NoPen);
        p->setBrush(Q(colour));
        p->drawEllipse(r.center(), d / 2, d / 2);
    } else {
        // For the same 16-pixel square the tick is 9.6 wide and its pen 1.92; the lower limit of
        // 1.5 keeps it visible in small cells.
        const double s = std::min(r.width(), r.height()) * 0.6;
        const QPointF c = r.center();
        QPainterPath path;
        path.moveTo(c.x() - s / 2, c.y());
        path.lineTo(c.x() - s / 8, c.y() + s / 3);
        path.lineTo(c.x() + s / 2, c.y() - s / 3);
        p->setPen(QPen(Q(colour), std::max(1.5, s / 5), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
    }
    p->restore();
}

QPixmap Silhouette(const QPixmap& source, ColorRef colour)
{
    // Replaces the colour of every pixel and keeps its alpha, so the icon's shape, soft edges
    // included, comes out in one colour.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor c = Q(colour);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(line[x]));
    }
    return QPixmap::fromImage(image);
}

// The fields have no defaults, so a painter must set selection, pen, both check colours and text
// before it calls DrawPopupItem. DrawItem2003 leaves column unset, because it paints the icon
// column as a gradient.
struct PopupColours {
    ColorRef light, column, selection, pen, checkSelected, checkNormal, text;
};

void DrawPopupText(QPainter* p, const ItemPaint& item, const QRect& textRect, const PopupColours& c)
{
    if (item.text.isEmpty())
        return;
    // "Save\tCtrl+S" is split at the first tab: "Save" goes to the left edge and "Ctrl+S" to the
    // right edge of the same rectangle. Without a tab the whole text is the label.
    const qsizetype tab = item.text.indexOf(u'\t');
    const QString label = tab < 0 ? item.text : item.text.left(tab);
    const QString accelerator = tab < 0 ? QString() : item.text.mid(tab + 1);
    QFont font = GetMenuFont();
    if (item.isDefault)
        font.setWeight(QFont::Bold);
    p->save();
    p->setFont(font);
    p->setPen(Q(c.text));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p->drawText(textRect, flags | Qt::AlignLeft, label);
    if (!accelerator.isEmpty())
        p->drawText(textRect, flags | Qt::AlignRight, accelerator);
    p->restore();
}

void DrawPopupIconOrCheck(QPainter* p, const ItemPaint& item, const QRect& column, const PopupColours& c, bool office2003)
{
    // A 24 x 22 column leaves a check cell of 21 x 20, so the cell's frame stays clear of the
    // column's edges.
    const QRect cell = column.adjusted(1, 1, -2, -1);
    auto checkCell = [&] {
        Fill(p, cell, item.selected ? c.checkSelected : c.checkNormal);
        Frame(p, cell, c.pen);
    };
    // An item with an icon shows its checked state by the framed cell behind the icon; the tick or
    // dot is drawn only for items without one.
    if (item.icons && item.iconIndex >= 0) {
        const QPixmap normal = item.icons->Image(item.iconIndex);
        if (item.checked)
            checkCell();
        // Centres a picture narrower than the icon width; a wider one starts at the 3-pixel margin
        // instead of moving left of it.
        const int x = column.left() + 3 + std::max(0, (item.iconWidth - normal.width()) / 2);
        const int y = column.top() + (column.height() - normal.height()) / 2;
        // Grayed is tested first, so a disabled item keeps its disabled image even while selected.
        if (item.grayed) {
            p->drawPixmap(x, y, item.icons->Image(item.iconIndex + 2));
        } else if (item.selected && !item.checked && !office2003) {
            // The XP look lifts the selected icon: a one-colour shadow one pixel down and right,
            // then the icon one pixel up and left. The shadow must come first to lie beneath.
            p->drawPixmap(x + 1, y + 1, Silhouette(normal, Dim70(c.selection)));
            p->drawPixmap(x - 1, y - 1, normal);
        } else if (item.selected) {
            p->drawPixmap(x, y, normal);
        } else {
            p->drawPixmap(x, y, item.icons->Image(item.iconIndex + 1));
        }
        return;
    }
    if (!item.checked)
        return;
    checkCell();
    DrawCheckGlyph(p, cell, item.radio, item.grayed ? Sys(MenuSysColor::GrayText) : Sys(MenuSysColor::MenuText));
}

ColorRef ItemTextColour(const ItemPaint& item)
{
    // Grayed takes precedence over the high-contrast choice, which concerns unselected popup items
    // alone.
    if (item.grayed)
        return Sys(MenuSysColor::GrayText);
    if (!item.bar && !item.selected && IsMenuHighContrast())
        return Sys(MenuSysColor::WindowText);
    return Sys(MenuSysColor::MenuText);
}

void DrawBarText(QPainter* p, const ItemPaint& item, const QRect& r)
{
    QFont font = GetMenuFont();
    p->save();
    p->setFont(font);
    p->setPen(Q(ItemTextColour(item)));
    p->drawText(r.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, item.text);
    p->restore();
}

// The pen of an open menu-bar item: the menu colour darkened by 128.
ColorRef OpenBarPen()
{
    return IsMenuHighContrast() ? Sys(MenuSysColor::BtnText) : Darken(128, GetMenuColor());
}

// The icon column of a popup item and the part right of it.
QRect IconColumn(const ItemPaint& item)
{
    // The 8 extra pixels are margins around the icon: an icon width of 16 makes a 24-pixel column.
    return QRect(item.rect.left(), item.rect.top(), item.iconWidth + 8, item.rect.height());
}

QRect RightOfColumn(const ItemPaint& item, const QRect& column)
{
    // For an item covering 0 to 199 with a column covering 0 to 23, this starts at 24 and is 176
    // wide, so the two parts meet without gap or overlap.
    return QRect(column.right() + 1, item.rect.top(), item.rect.right() - column.right(), item.rect.height());
}

// A popup item over its painted background: separator line, selection, texts, icon or check.
void DrawPopupItem(QPainter* p, const ItemPaint& item, const QRect& column, const PopupColours& c, bool office2003)
{
    const QRect r = item.rect;
    const QRect textRect = RightOfColumn(item, column).adjusted(4, 0, -15, 0);
    // Returns before the selection is painted, so a separator shows no highlight.
    if (item.separator) {
        p->setPen(Q(Sys(MenuSysColor::GrayText)));
        const int y = r.top() + r.height() / 2;
        p->drawLine(textRect.left(), y, r.right(), y);
        return;
    }
    if (item.selected) {
        // The selection covers the icon column as well, so text and icon have to be drawn after
        // it.
        Fill(p, r, c.selection);
        Frame(p, r, c.pen);
    }
    DrawPopupText(p, item, textRect, c);
    DrawPopupIconOrCheck(p, item, column, c, office2003);
}

void DrawItemXP(QPainter* p, const ItemPaint& item)
{
    const ColorRef window = Sys(MenuSysColor::Window);
    const ColorRef menuColour = item.menu ? item.menu->MenuColor() : GetMenuColor();
    PopupColours c;
    c.light = MixColors86(window, menuColour);
    c.column = MixColors86(menuColour, window);
    c.selection = GetSelectionColor();
    c.pen = IsMenuHighContrast() ? Sys(MenuSysColor::BtnText) : Sys(MenuSysColor::Highlight);
    // On a display with few colours both mixes may end up as the same colour and the icon column
    // would vanish; the unmixed colours are used then.
    if (NearestColor(c.light) == NearestColor(c.column)) {
        c.light = window;
        c.column = menuColour;
    }
    c.text = ItemTextColour(item);
    const QRect r = item.rect;
    if (item.bar) {
        const bool hot = item.selected && !item.open;
        // Among bar items this matters for an open one, which is filled with the column colour
        // instead of the selection.
        if (!hot)
            c.selection = c.column;
        // The full rectangle is filled first, because the shadow and the narrower inner part go on
        // top and leave 4 pixels at the right.
        Fill(p, r, menuColour);
        const QRect inner = r.adjusted(0, 0, -4, 0);
        if (item.open) {
            c.pen = OpenBarPen();
            BarShadow(p, r, menuColour);
        }
        if (item.selected) {
            Fill(p, inner, c.selection);
            Frame(p, inner, c.pen);
        }
        DrawBarText(p, item, inner);
        return;
    }
    const QRect column = IconColumn(item);
    Fill(p, column, c.column);
    Fill(p, RightOfColumn(item, column), c.light);
    // Both check colours build on the colour they lie over, so they can be mixed only once
    // selection and column are final.
    c.checkSelected = MixColors86(c.selection, Sys(MenuSysColor::Highlight));
    c.checkNormal = MixColors86(c.column, Sys(MenuSysColor::Highlight));
    DrawPopupItem(p, item, column, c, false);
}

void DrawItem2003(QPainter* p, const ItemPaint& item)
{
    const ColorRef window = Darken(10, Sys(MenuSysColor::Window));
    const ColorRef base = Get2003BaseColor();
    PopupColours c;
    // Bar items follow the colour of their own menu, while popup items use the plain menu colour
    // whatever their menu holds.
    const ColorRef menuColour = item.bar && item.menu ? item.menu->MenuColor() : GetPlainMenuColor();
    c.light = MixColors86(window, menuColour);
    // The icon column runs from light to base; if the display shows both alike, the window colour
    // keeps the gradient visible.
    if (NearestColor(c.light) == NearestColor(base))
        c.light = window;
    c.selection = 0xC2EEFF;
    c.checkSelected = 0x3E80FE;
    c.checkNormal = 0x6FC0FF;
    const int theme = CurrentMenuThemeId();
    // Without visual styles, themes 8 and 9 replace the fixed colours above by ones derived from
    // the system's selection and highlight.
    if ((theme == 8 || theme == 9) && !IsVisualStylesActive()) {
        c.selection = GetSelectionColor();
        c.checkSelected = c.checkNormal = MixColors86(c.selection, Sys(MenuSysColor::Highlight));
    }
    c.pen = IsMenuHighContrast() ? Sys(MenuSysColor::BtnText) : Sys(MenuSysColor::Highlight);
    c.text = ItemTextColour(item);
    const QRect r = item.rect;
    if (item.bar) {
        const bool hot = item.selected && !item.open;
        if (!item.selected) {
            // An idle item repeats the bar's own brush with the same offset, so it does not stand
            // out from the bar. Kind 0 means the menu has no brush.
            if (item.menu && item.menu->BackgroundBrush().kind != 0)
                FillWithBarBrush(p, r, item.menu->BackgroundBrush(), item.barOffset);
            else
                Fill(p, r, c.light);
        } else if (item.open) {
            // The brush goes under the whole item first, so that the 4 pixels beside the inner
            // part continue the bar. The fallback of kind 2 is painted flat in the light colour.
            FillWithBarBrush(p, r, item.menu ? item.menu->BackgroundBrush() : MenuBarBrush{2, c.light, 0}, item.barOffset);
            const QRect inner = r.adjusted(0, 0, -4, 0);
            Gradient(p, inner, window, base, false);
            BarShadow(p, r, menuColour);
            Frame(p, inner, OpenBarPen());
        } else if (hot) {
            Gradient(p, r, window, c.selection, false);
            Frame(p, r, c.pen);
        }
        DrawBarText(p, item, r.adjusted(0, 0, -4, 0));
        return;
    }
    const QRect column = IconColumn(item);
    // Runs from left to right, unlike the bar items' gradients, which run from top to bottom.
    Gradient(p, column, c.light, base, true);
    Fill(p, RightOfColumn(item, column), c.light);
    DrawPopupItem(p, item, column, c, true);
}

} // namespace

void SetMenuFont(const QFont& font)
{
    // Stores the font for later measuring and painting; this call itself neither resizes nor
    // repaints a menu.
    MenuFontSlot() = font;
}

QFont GetMenuFont()
{
    // Until a font has been set, the one the application uses for QMenu applies, and it is read
    // anew on each call.
    if (MenuFontSlot())
        return *MenuFontSlot();
    return QApplication::font("QMenu");
}

MenuMetrics GetMenuMetrics()
{
    // As the desktop sizes them for its menu font: the menu row six pixels above the font's
    // line height, the check mark as wide as that line height.
    const int height = QFontMetrics(GetMenuFont()).height();
    // A font line height of 17 gives a 23-pixel menu row and a 17-pixel check mark.
    return {height + 6, height};
}

void InstallMenuColorSource()
{
    // The function is stored and reads the colours when asked, so a changed palette takes effect
    // without installing it again.
    SetMenuSysColorSource([](MenuSysColor which) -> ColorRef {
        const QPalette palette = QApplication::palette();
        switch (which) {
        case MenuSysColor::BtnFace: return GetSysColor(SysColor::ButtonFace);
        case MenuSysColor::BtnShadow: return GetSysColor(SysColor::ButtonShadow);
        case MenuSysColor::BtnHighlight: return GetSysColor(SysColor::ButtonHighlight);
        case MenuSysColor::BtnText: return GetSysColor(SysColor::ButtonText);
        case MenuSysColor::WindowFrame: return GetSysColor(SysColor::DarkShadow);
        case MenuSysColor::Window: return GetSysColor(SysColor::Window);
        case MenuSysColor::WindowText: return GetSysColor(SysColor::WindowText);
        case MenuSysColor::Highlight: return GetSysColor(SysColor::Highlight);
        case MenuSysColor::HighlightText: return GetSysColor(SysColor::HighlightText);
        case MenuSysColor::GrayText: return GetSysColor(SysColor::GrayText);
        case MenuSysColor::ActiveCaption: return GetSysColor(SysColor::ActiveCaption);
        case MenuSysColor::CaptionText: return GetSysColor(SysColor::CaptionText);
        // Popup background and text are taken as a pair from the window colours, which keeps them
        // readable together.
        case MenuSysColor::Menu: return GetSysColor(SysColor::Window);
        case MenuSysColor::MenuBar: return FromQColor(palette.color(QPalette::Window));
        case MenuSysColor::MenuText: return GetSysColor(SysColor::WindowText);
        case MenuSysColor::Light3d: return FromQColor(palette.color(QPalette::Midlight));
        }
        return 0;
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
    // Unlike the colours, the contrast setting is read once here, so a change needs another call.
    SetMenuHighContrast(QGuiApplication::styleHints()->accessibility()->contrastPreference()
                        == Qt::ContrastPreference::HighContrast);
#else
    // Qt of this version reports no contrast setting.
    SetMenuHighContrast(false);
#endif
}

CMenuStyle::CMenuStyle() = default;

CMenuStyle* MenuStyle()
{
    // Made on first use and shared from then on. The application object owns it, so it must exist
    // before the first call, and the pointer must not be used after it is gone.
    static CMenuStyle* style = [] {
        auto* s = new CMenuStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

void SetOwnerDrawnItems(QMenu* menu, QSize itemSize, OwnerItemPainter paint)
{
    // A second call for the same menu replaces its size and painter.
    OwnerDrawnMenus()[menu] = OwnerDrawn{itemSize, std::move(paint)};
    // When destroyed is emitted the QMenu part is already gone, so the pointer serves only as a
    // key. After repeated registration the further erasures find no entry and do nothing.
    QObject::connect(menu, &QObject::destroyed, [menu] { OwnerDrawnMenus().erase(menu); });
}

QSize CMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    // The cast gives null for an option of another type, so opt must be tested before use.
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Comes before the theme test, so the owner's size holds under any theme. Separators are left
    // to the normal measure.
    if (const OwnerDrawn* owner = FindOwnerDrawn(widget);
        owner && type == CT_MenuItem && opt && opt->menuItemType != QStyleOptionMenuItem::Separator)
        return owner->size;
    if (!opt || !OwnMeasure() || (type != CT_MenuItem && type != CT_MenuBarItem))
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const MenuMetrics metrics = GetMenuMetrics();
    const QFontMetrics fm(GetMenuFont());
    MenuMeasureInput in;
    in.menuBar = type == CT_MenuBarItem;
    in.separator = opt->menuItemType == QStyleOptionMenuItem::Separator;
    in.subMenu = opt->menuItemType == QStyleOptionMenuItem::SubMenu;
    in.hasAmpersand = opt->text.contains(u'&');
    const qsizetype tab = opt->text.indexOf(u'\t');
    in.textWidth = fm.horizontalAdvance(ToQString(MeasureText(FromQString(opt->text))));
    in.textHeight = fm.height();
    in.cyMenu = metrics.cyMenu;
    if (const CNewMenu* menu = CNewMenu::FromWidget(widget)) {
        in.iconWidth = menu->IconWidth();
        in.iconHeight = menu->IconHeight();
    }
    MenuItemSize item = MeasureItemXP(in);
    // Separators skip the check-mark widening that other items receive below.
    if (in.separator)
        return {item.width, item.height};
    // The desktop widens every owner-drawn item by the check-mark room.
    item.width += in.menuBar ? metrics.cxMenuCheck : metrics.cxMenuCheck - 1;
    // The popup adds the widest accelerator text to every item itself.
    if (!in.menuBar && tab >= 0 && widget)
        item.width -= widget->fontMetrics().horizontalAdvance(opt->text.mid(tab + 1));
    // With a 17-pixel check mark a popup item has grown by 16 and a bar item by 17; a popup item
    // with an accelerator has lost that text's width again.
    return {item.width, item.height};
}

void CMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (!OwnDrawing())
        return QProxyStyle::drawControl(element, option, painter, widget);
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const CNewMenu* menu = CNewMenu::FromWidget(widget);
    switch (element) {
    case CE_MenuItem:
    case CE_MenuBarItem: {
        // Leaves the switch for the base style's drawing at the end of the function.
        if (!opt)
            break;
        // The owner identifies a row by the integer kept in its action's data. Separators and rows
        // whose action is not found go on to the theme's painting below.
        if (const OwnerDrawn* owner = FindOwnerDrawn(widget); owner && element == CE_MenuItem) {
            const auto* popup = qobject_cast<const QMenu*>(widget);
            const QAction* action = popup ? popup->actionAt(opt->rect.center()) : nullptr;
            if (action && !action->isSeparator()) {
                // Saving and restoring keeps pens, fonts and hints set by the owner from leaking
                // into the next item.
                painter->save();
                owner->paint(painter, opt->rect, action->data().toInt(), opt->state & QStyle::State_Selected);
                painter->restore();
                return;
            }
        }
        const ItemPaint item = ReadItem(opt, widget, element == CE_MenuBarItem);
        painter->save();
        // The theme is not null here and is one of two drawing kinds, as OwnDrawing has checked
        // both; the other branch is therefore the 2003 look.
        if (CurrentMenuTheme()->Draw() == MenuDrawKind::XP)
            DrawItemXP(painter, item);
        else
            DrawItem2003(painter, item);
        painter->restore();
        return;
    }
    case CE_MenuEmptyArea:
        painter->fillRect(option->rect, ToQColor(menu ? menu->MenuColor() : GetMenuColor()));
        return;
    case CE_MenuBarEmptyArea: {
        // The menu's own brush goes before the general one. If both are of kind 0, the base style
        // paints the area.
        const MenuBarBrush brush = menu && menu->BackgroundBrush().kind ? menu->BackgroundBrush() : GetMenuBarBrush();
        // The same offset as in ReadItem, so that the gradient runs on unbroken between the items
        // and the empty area.
        const int offset = widget && widget->window() ? widget->mapTo(widget->window(), QPoint(0, 0)).x() : 0;
        if (brush.kind == 0)
            break;
        FillWithBarBrush(painter, option->rect, brush, offset);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (!OwnDrawing())
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const CNewMenu* menu = CNewMenu::FromWidget(widget);
    switch (element) {
    case PE_PanelMenu:
        painter->fillRect(option->rect, ToQColor(menu ? menu->MenuColor() : GetMenuColor()));
        return;
    case PE_FrameMenu:
        // The frame is one pixel wide, the same as the panel width pixelMetric reports when the
        // theme measures for itself.
        Frame(painter, option->rect, GetMenuSysColor(MenuSysColor::BtnShadow));
        return;
    case PE_PanelMenuBar: {
        const MenuBarBrush brush = menu && menu->BackgroundBrush().kind ? menu->BackgroundBrush() : GetMenuBarBrush();
        if (brush.kind == 0)
            break;
        const int offset = widget && widget->window() ? widget->mapTo(widget->window(), QPoint(0, 0)).x() : 0;
        // Lays the same brush under the whole bar, from the same origin as the items and the empty
        // area.
        FillWithBarBrush(painter, option->rect, brush, offset);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int CMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Tied to measuring, not drawing: MeasureItemXP's sizes already hold the spacing, and extra
    // margins from the base style would come on top of them.
    if (OwnMeasure()) {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuBarItemSpacing:
        case PM_MenuBarHMargin:
        case PM_MenuBarVMargin:
        case PM_MenuBarPanelWidth:
            return 0;
        case PM_MenuVMargin:
        case PM_MenuPanelWidth:
            return 1;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int CMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // Grayed items take the selection like any other.
    if (hint == SH_Menu_AllowActiveAndDisabled)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace brl
