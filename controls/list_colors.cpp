// Row colours of the drawn list and the header tip rule.
#include "controls/list_colors.h"

namespace brl {

// Two independent rules that keep no state and answer from their arguments alone. In both, nullopt
// means there is nothing to apply: the row keeps its usual colours, or the column needs no tip.
std::optional<RowColors> DrawListRowColors(int scheme, int row, std::intptr_t itemData)
{
    const bool odd = (row & 1) != 0;
    switch (scheme) {
    case 0:
        if (odd)
            return RowColors{0, 0xF0F0F0};
        break;
    case 1:
        // Item data 1 is the plain row here. Anything other than 1 and 2, including 0, takes the
        // second colour.
        if (itemData == 2)
            return RowColors{0, 0xAFE1FF};
        if (itemData != 1)
            return RowColors{0, 0x52B5FF};
        break;
    case 2:
        if (odd)
            return RowColors{0, 0xFCE7F5};
        break;
    case 3:
        return RowColors{0xC8C8C8, 0x003C00};
    default:
        break;
    }
    return std::nullopt;
}

std::optional<TipSpan> HeaderTipSpan(int columnLeft, int columnWidth, int textWidth, int format, int clientRight,
                                     int narrowing)
{
    int textLeft = columnLeft + 6;
    if (format & 0x1)
        textLeft = columnLeft + columnWidth - 6 - textWidth;
    else if (format & 0x2)
        textLeft = columnLeft + (columnWidth - textWidth) / 2;
    const int textRight = textLeft + textWidth;
    const bool cutByWindow = textLeft < 0 || textRight > clientRight;
    if (textWidth <= columnWidth - 12 && !cutByWindow)
        return std::nullopt;
    TipSpan span{columnLeft, columnLeft + columnWidth};
    if (columnWidth < 25)
        return span;
    const bool wider = textWidth > columnWidth;
    // A left-aligned title of 90 in a column of 100 exceeds 88 but not 100, so only the right edge
    // moves in. A centred one moves both.
    const bool cutLeft = wider || (format & 0x3) != 0 || textLeft < 0;
    const bool cutRight = wider || (format & 0x1) == 0 || textRight > clientRight;
    if (cutLeft)
        span.left += narrowing;
    if (cutRight)
        span.right -= narrowing;
    return span;
}

} // namespace brl
