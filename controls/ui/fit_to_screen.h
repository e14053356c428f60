// Keeps every window of the program inside the screen it opens on: a window is never larger
// than the screen's available area, and a dialog whose content does not fit scrolls that
// content while its button row (OK, キャンセル, ヘルプ) stays in sight.
#pragma once

#include <QRect>

class QWidget;

namespace brl {

// Watches every top-level window the application shows from now on and fits it to its screen
// as it is shown; every one, those that place themselves too, names the window manager a
// base size it can count from. Safe to call more than once.
void KeepWindowsOnScreen();

// Leaves `window` out of the watch: it keeps its own size and place on the screen.
void LeaveWindowToItself(QWidget* window);

// The frame the window manager puts around `window` as it stands now, in the screen's
// coordinates: the window's rectangle and the frame its native window has now. A widget's own
// frameGeometry() keeps the frame Qt knew at the window's last move or resize, which may be
// one from before the manager framed it (as wide as nothing, or less), so it may place a window
// that stands on the screen out of it. The widget's own rectangle for a window not yet framed.
QRect FrameOnScreen(const QWidget* window);

// Moves `window` so that the frame the window manager puts around it (FrameOnScreen) stands at
// `at`. QWidget::move() counts a window's place by the frame Qt knew at its last move or resize.
void MoveFrameTo(QWidget* window, const QPoint& at);

// The part of the screen's available area that `window`'s own rectangle may take: the area
// less the window manager's frame (or a usual frame before the window is framed).
QRect RoomOnScreen(QWidget* window);

// Where a frame of `outside`'s size and place goes to lie inside `available`: moved no
// further than it must, its top-left corner kept on the area where it is larger.
QPoint PlaceInside(const QRect& outside, const QRect& available);

// `size` moved onto the steps in which the window manager sizes `window`: at a fractional
// scale factor Qt asks it for steps of whole device pixels (the factor rounded) counted from the
// least size, and a size between two steps is changed by the manager once the window shows
// (laid out and painted again). The nearest step not above `size` (`down`), else not below it;
// `size` itself at a whole factor.
QSize OnSizeSteps(const QWidget* window, QSize size, bool down);

// Fits `window` to the available area of its screen now: the content of a window that does
// not fit goes into a scrolled area (once), the window is sized down and moved inside.
void FitWindowToScreen(QWidget* window);

// Fits a shown `window` whose content has grown (a page that asks for more room) as
// FitWindowToScreen does, and moves it back inside the available area where it grew out of it.
void RefitShownWindowToScreen(QWidget* window);

} // namespace brl
