// The window a message box belongs to: the window that asks. A window other than the main
// window names itself around the code that may ask, so that its questions come up over it and
// the main window is not raised over it for them.
#pragma once

class QWidget;

namespace brl {

// While it lives, the boxes of the window's thread belong to `window` (innermost first); a
// modal window opened meanwhile takes them while it runs. Made and ended on the window's
// thread only.
class MessageOwner {
public:
    explicit MessageOwner(QWidget* window);
    ~MessageOwner();
    MessageOwner(const MessageOwner&) = delete;
    MessageOwner& operator=(const MessageOwner&) = delete;
};

// The window that a box asked now belongs to: the window named last, unless a modal window
// opened after it runs; else the modal window that runs; else, for a box the window's thread
// asks (`byWindowThread`: the code of a click or a key, which the window with the keyboard
// took), the program's window that has the keyboard; else `fallback`. A worker's box goes
// over no window but a named or a modal one and `fallback`, however the user moved on. A
// window that is not shown owns no box; nothing at all gives nullptr. Called on the window's
// thread.
QWidget* MessageBoxOwner(QWidget* fallback, bool byWindowThread);

} // namespace brl
