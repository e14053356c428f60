// The program's icons by resource number. A PNG "<number>.png" in the program folder's
// "icons" folder is used when present; otherwise a simple icon is drawn at run time.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace brl {

// The icon at size x size pixels (16 for buttons, 32 for large buttons and the main tab).
QIcon LoadIconResource(int id, int size = 16);
QPixmap LoadIconPixmap(int id, int size = 16);

// The glyph of a tree-list state image (1 collapsed, 2 expanded, 3 leaf, 4 and 5 leaf
// with a merge mark) at 16 x 16 pixels; a null pixmap for an image without a glyph.
QPixmap TreeStateGlyph(int stateImage);

} // namespace brl
