// The owner of a top-level window as the window system knows it: a window that belongs to a
// modal window is not blocked by it, and the window manager keeps it above that window.
#pragma once

class QWindow;

namespace brl {

// Makes `owner` (or nothing) the owner of `window` without unmapping it: Qt then lets the
// window take input while `owner` runs modal, and on X the window's WM_TRANSIENT_FOR names
// `owner`, so that the window manager keeps `window` above it. Called again after `window` is
// shown, since showing a plain window clears that hint.
void SetWindowOwner(QWindow* window, QWindow* owner);

} // namespace brl
