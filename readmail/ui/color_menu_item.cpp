// The owner-drawn colour items of the HTML editing menus.
#include "readmail/ui/color_menu_item.h"

#include "controls/menu_colors.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QPainter>

namespace brl {

namespace {

struct TextColor {
    // CP932 text, shown as it is, with its leading blank.
    const char* name;
    // Red is in the low byte and blue in the high one: 赤 is 0x0000FF, 青 is 0xFF0000.
    ColorRef color;
};

// The position is the link to the menu: entry n belongs to item 6400 + n, so moving an entry
// changes the colour behind a menu item.
const TextColor kTextColors[] = {
    {" 黒"_sj, 0x000000},   {" 茶"_sj, 0x2A2AA5},     {" 緑"_sj, 0x008000},   {" ｵﾘｰﾌﾞ"_sj, 0x008080},
    {" 紺"_sj, 0x800000},   {" 紫"_sj, 0x000000},     {" 青緑"_sj, 0x800080}, {" 灰"_sj, 0x808080},
    {" 銀"_sj, 0xC0C0C0},   {" 赤"_sj, 0x0000FF},     {" 黄緑"_sj, 0x2FFFAD}, {" 黄"_sj, 0x00FFFF},
    {" 青"_sj, 0xFF0000},   {" 赤紫"_sj, 0x8B008B},   {" 水色"_sj, 0xFACECD}, {" 白"_sj, 0xFFFFFF},
};

// Entry n belongs to item 6300 + n.
const ColorRef kBackColors[] = {0xFCE7F5, 0xDFF1CC, 0xFEEBD7, 0x7FDBFE, 0xC6E1F9,
                                0x88E5C7, 0xFFCBCB, 0xEBEBEB, 0xF0FFFF, 0xFFFFFF};

QColor Qc(ColorRef c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

} // namespace

// Tries both tables by distance from their first id. 6403 gives text entry 3, " ｵﾘｰﾌﾞ"; 6302 is
// -98 for the text table and 2 for the background table, so 0xFEEBD7. Background entries come
// without a name.
std::optional<ColorMenuEntry> ColorMenuEntryOf(int itemId)
{
    const int text = itemId - kFirstTextColorItem;
    if (text >= 0 && text < static_cast<int>(std::size(kTextColors)))
        return ColorMenuEntry{kTextColors[text].name, kTextColors[text].color};
    const int back = itemId - kFirstBackColorItem;
    if (back >= 0 && back < static_cast<int>(std::size(kBackColors)))
        return ColorMenuEntry{{}, kBackColors[back]};
    return std::nullopt;
}

} // namespace brl

// An unknown id returns before the painter is touched, so the caller can still draw the item
// itself.
bool DrawColorMenuItem(QPainter& painter, const QRect& rect, int itemId, bool selected)
{
    using namespace brl;
    const std::optional<ColorMenuEntry> entry = ColorMenuEntryOf(itemId);
    if (!entry)
        return false;
    // Background ids end at 6309, so once an entry was found this one comparison tells the tables
    // apart.
    const bool textColor = itemId >= kFirstTextColorItem;
    // Paired with restore() at the end, so the caller gets its font and pen back.
    painter.save();
    painter.setFont(MainDialogFont());
    const QString square = QStringLiteral(u"■");
    const QRect line = rect.adjusted(0, 1, 0, 0);
    if (selected) {
        painter.fillRect(rect, Qc(entry->color));
        painter.setPen(Qt::black);
        // An outline reaches one pixel beyond its rectangle's size, hence one less in width and
        // height.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawText(line.adjusted(textColor ? 10 : 15, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, square);
        if (textColor)
            painter.drawText(line.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, ToQString(entry->name));
    } else if (textColor) {
        painter.fillRect(rect, Qc(GetMenuSysColor(MenuSysColor::Menu)));
        painter.setPen(Qc(entry->color));
        painter.drawText(line.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, square);
        painter.setPen(Qt::black);
        painter.drawText(line.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, ToQString(entry->name));
    } else {
        // On this grey even the white entry 0xFFFFFF stays visible.
        painter.fillRect(rect, Qc(0xB4B4B4));
        painter.setPen(Qc(entry->color));
        painter.drawText(line.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, square);
    }
    painter.restore();
    return true;
}
