// Rules of the list controls that need no screen: the row colours of the colour schemes of
// the drawn list, and where a header column's tool tip applies.
#pragma once

#include "core/colors.h"

#include <cstdint>
#include <optional>

namespace brl {

struct RowColors {
    ColorRef text = 0;
    ColorRef background = 0;
};

// The colours of a row under a scheme (0-3), from its index and its item data; none when the
// row keeps the list's own colours.
std::optional<RowColors> DrawListRowColors(int scheme, int row, std::intptr_t itemData);

// The horizontal span [left, right) of a column's tool, or none when its title fits.
// Columns lie in header coordinates; `clientRight` is the right edge of what the window
// shows. Format 1 aligns the title right, 2 centres it; otherwise it stands 6 pixels from
// the left. A title fits when it stays inside the column less 12 pixels and
// inside the window; else the tool is the column, narrowed by `narrowing` pixels on the
// side where the title is cut (both sides when it is wider than the column), unless the
// column is under 25 pixels wide.
struct TipSpan {
    int left = 0;
    int right = 0;
};
std::optional<TipSpan> HeaderTipSpan(int columnLeft, int columnWidth, int textWidth, int format, int clientRight,
                                     int narrowing);

} // namespace brl
