// Small helpers shared by the widgets: control ids, colours of the desktop, the
// substitutes of the Windows font names, and the private message codes.
#pragma once

#include "core/colors.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QPainter;
class QRect;
class QWidget;

namespace brl {

// Private messages that controls send to their owners keep their numbers.
inline constexpr int kWmUser = 0x400;

// The numeric id of a control (its dialog item id); 0 when none was given.
void SetControlId(QWidget* widget, int id);
int GetControlId(const QWidget* widget);
// Gives `widget` its id and hands it back, so that a dialog builds a control in one expression.
template <typename T>
T* WithControlId(T* widget, int id)
{
    SetControlId(widget, id);
    return widget;
}
// The descendant of `parent` carrying `id`, or null.
QWidget* FindControlById(QWidget* parent, int id);

// 0x00BBGGRR to and from QColor.
QColor ToQColor(ColorRef color);
ColorRef FromQColor(const QColor& color);

// Colours of the desktop, named after the Windows system colours the controls were drawn with.
enum class SysColor {
    ButtonFace, ButtonText, ButtonShadow, ButtonHighlight, Light3D, DarkShadow, Highlight, HighlightText,
    Window, WindowText, GrayText, ActiveCaption, CaptionText,
};
ColorRef GetSysColor(SysColor which);

// A frame line pair on the rectangle's own edge pixels: top and left in one colour, bottom
// and right in the other (a raised or sunken edge).
void DrawEdgeLines(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// Lets GetThemeFaceColor answer the desktop's button face.
void InstallDesktopColorSource();

// The width `control` needs to show its whole text on one line in its own font (a check box's
// or radio button's mark included); 0 for a control without text or one that wraps it.
int TextWidthNeeded(const QWidget* control);

// Maps the Windows font names the settings carry ("メイリオ", "ＭＳ ゴシック" ...) to the
// Japanese fonts of the system. Safe to call more than once.
void InstallFontSubstitutions();

// A font from the values of a Windows font record: height (negative: character height in
// pixels, positive: cell height), weight (100-900), italic and face (CP932).
QFont MakeFontFromRecord(int height, int weight, bool italic, const std::string& face);

// The font of a font record as the program's windows use it: the faces the settings start
// with, at the height they start with, are the Windows desktop's own font, so on this desktop
// they stand for the font the desktop gives every program (a KDE or GNOME user's choice);
// any other record is the font the user chose.
QFont MakeUiFontFromRecord(int height, int weight, bool italic, const std::string& face);
// `font` with its size multiplied by `factor` (a size given in points stays in points).
QFont ScaledFont(QFont font, double factor);

// The main window's dialog font, given to the texts of the progress window and other
// windows that follow the main window. The application font until the main window sets it.
void SetMainDialogFont(const QFont& font);
QFont MainDialogFont();

} // namespace brl
