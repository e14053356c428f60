// The colour items of the HTML editing menus (text colours 6400-6415, background colours
// 6300-6309): a sample square, with the colour's name for text colours. The compose window and
// the main window draw their owner-drawn colour items with it.
#pragma once

#include "core/colors.h"

#include <QRect>

#include <optional>
#include <string>

class QPainter;

namespace brl {

inline constexpr int kFirstTextColorItem = 6400;
inline constexpr int kFirstBackColorItem = 6300;

struct ColorMenuEntry {
    std::string name;   // CP932; empty for background colours
    ColorRef color = 0;
};
// The entry of a menu item id; none outside the two tables.
std::optional<ColorMenuEntry> ColorMenuEntryOf(int itemId);

} // namespace brl

// Paints item `itemId` into `rect`; false for an id outside the colour tables.
bool DrawColorMenuItem(QPainter& painter, const QRect& rect, int itemId, bool selected);
