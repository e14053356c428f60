// Item rules of the owner-drawn menus that need no screen: the menu flags, the measured text of
// an item, the XP measure of an item from its text size, and the menu-key match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Menu flags and type bits, with their Windows values (callers pass them as such).
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_BITMAP = 0x0004;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_OWNERDRAW = 0x0100;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
inline constexpr unsigned MF_DEFAULT = 0x1000;
inline constexpr unsigned MFT_RADIOCHECK = 0x0200;
inline constexpr unsigned MFT_RIGHTORDER = 0x2000;
inline constexpr unsigned MFT_RIGHTJUSTIFY = 0x4000;
// Tracking flags and the menu-key answer.
inline constexpr unsigned TPM_LEFTALIGN = 0x0000;
inline constexpr unsigned TPM_RIGHTBUTTON = 0x0002;
inline constexpr unsigned TPM_RIGHTALIGN = 0x0008;
inline constexpr unsigned TPM_BOTTOMALIGN = 0x0020;
inline constexpr unsigned TPM_RETURNCMD = 0x0100;
inline constexpr int MNC_EXECUTE = 2;

// The flags an appended or inserted item gets: a command id of 0 is a separator whatever the
// flags said (only MF_BYPOSITION is kept), every item is owner-drawn.
unsigned OwnerDrawnItemFlags(unsigned flags, unsigned long long command);

// The text the measure takes: its tab counted as the width of "nnn".
std::string MeasureText(std::string_view text);

// What the XP measure needs of one item; text sizes are of MeasureText in the menu font.
struct MenuMeasureInput {
    bool separator = false;
    bool menuBar = false;
    bool subMenu = false;
    bool hasAmpersand = false;
    int textWidth = 0;
    int textHeight = 0;
    int iconWidth = 16;
    int iconHeight = 15;
    int cyMenu = 19;   // SM_CYMENU
};
struct MenuItemSize {
    int width = 0;
    int height = 0;
};
MenuItemSize MeasureItemXP(const MenuMeasureInput& in);

// The position of the first item whose text holds "&" and `key` (ASCII letters compared without
// case), or -1; the menu runs that item.
int FindMenuKeyItem(const std::vector<std::string>& texts, char key);

// Where a popup opens next to a tool-bar button, inside the work area of the button's screen.
// Rectangles are screen pixels with exclusive right and bottom edges.
struct MenuRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct PopupPlacement {
    int x = 0;
    int y = 0;
    unsigned flags = 0;   // the caller's flags with TPM_RIGHTALIGN / TPM_BOTTOMALIGN as placed
};
// A vertical bar opens the menu beside the button, towards the work area's wider side; a
// horizontal one below it, or above it when the button is in the lower half and the menu
// (item count × icon height, unknown when 0) would not fit below. Right-to-left windows
// mirror the horizontal alignment.
PopupPlacement PlacePopupMenu(const MenuRect& button, const MenuRect& workArea, bool vertical, bool rightToLeft,
                              int itemCount, int iconHeight, unsigned flags);

} // namespace brl
