// Item rules of the owner-drawn menus.
#include "controls/menu_items.h"

#include <algorithm>
#include <cctype>

namespace brl {

// Holds independent calculations for menu items: flags, measured text, size, key lookup and popup
// position. They keep no state and work on plain numbers and strings. MeasureText comes before
// MeasureItemXP, because the caller measures the returned text in its font and passes the width
// and height in.
unsigned OwnerDrawnItemFlags(unsigned flags, unsigned long long command)
{
    if (command == 0)
        return MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
    return flags | MF_OWNERDRAW;
}

std::string MeasureText(std::string_view text)
{
    std::string out(text);
    if (const size_t tab = out.find('\t'); tab != std::string::npos)
        out.replace(tab, 1, "nnn");
    return out;
}

MenuItemSize MeasureItemXP(const MenuMeasureInput& in)
{
    if (in.separator)
        return {3, 3};
    MenuItemSize size;
    if (in.menuBar) {
        // MeasureText leaves the "&" in the text, so a fixed 6 pixels are taken off for it here.
        size.width = in.textWidth - (in.hasAmpersand ? 6 : 0);
        size.height = std::max(in.cyMenu, in.iconHeight + 2);
        return size;
    }
    size.width = (in.subMenu ? in.cyMenu : in.cyMenu / 2) + in.iconWidth + in.textWidth + 6;
    // With the default sizes, 19 is not above 15 + 8, so the row is 15 + 7 = 22 high unless the
    // text is taller.
    size.height = in.cyMenu > in.iconHeight + 8 ? in.cyMenu : in.iconHeight + 7;
    size.height = std::max(size.height, in.textHeight);
    return size;
}

int FindMenuKeyItem(const std::vector<std::string>& texts, char key)
{
    const int wanted = std::tolower(static_cast<unsigned char>(key));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        // Stopping one short of the end means a trailing "&" has no key to match and nothing is
        // read past the text.
        for (size_t p = 0; p + 1 < t.size(); ++p) {
            const auto c = static_cast<unsigned char>(t[p]);
            // A Shift-JIS lead byte starts a two-byte character; its trail is never "&".
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                // Together with the loop's own step this passes over both bytes, so a trail byte
                // is not tested as a character of its own.
                ++p;
                continue;
            }
            if (c == '&' && std::tolower(static_cast<unsigned char>(t[p + 1])) == wanted)
                return static_cast<int>(i);
        }
    }
    return -1;
}

PopupPlacement PlacePopupMenu(const MenuRect& button, const MenuRect& workArea, bool vertical, bool rightToLeft,
                              int itemCount, int iconHeight, unsigned flags)
{
    // The right and bottom edges are exclusive, hence high - 1. The lower bound is applied last
    // and wins if the area is empty.
    auto inside = [](int v, int low, int high) { return std::max(low, std::min(v, high - 1)); };
    PopupPlacement place;
    place.flags = flags;
    if (vertical) {
        const bool openLeft = button.left > (workArea.left + workArea.right) / 2;
        if (openLeft) {
            place.x = button.left - 1;
            if (!rightToLeft)
                place.flags |= TPM_RIGHTALIGN;
        } else {
            place.x = button.right - 1;
        }
        place.y = button.top + 1;
    } else {
        const int estimated = itemCount * iconHeight;
        const bool lowerHalf = button.top > (workArea.top + workArea.bottom) / 2;
        // Ten items of 16 need 160 pixels: below a button ending at 900 they would pass a work
        // area ending at 1000, so the menu opens upwards. With bottom alignment, `y` is the menu's
        // lower edge.
        if (lowerHalf && (estimated == 0 || button.bottom + estimated > workArea.bottom)) {
            place.flags |= TPM_BOTTOMALIGN;
            place.y = button.top;
        } else {
            place.y = button.bottom;
        }
        place.x = button.left;
        if (rightToLeft)
            place.flags |= TPM_RIGHTALIGN;
    }
    place.x = inside(place.x, workArea.left, workArea.right);
    place.y = inside(place.y, workArea.top, workArea.bottom);
    return place;
}

} // namespace brl
