#include "platform/ui/window_owner.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace brl {

void SetWindowOwner(QWindow* window, QWindow* owner)
{
    if (!window)
        return;
    window->setTransientParent(owner);
    // Qt writes the hint only when it maps a window of a dialog's type, and a window given a
    // new parent is unmapped and mapped again at once, which a slow window manager can lose.
    // The property is written here instead, on the window as it stands.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window->handle())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (owner && owner->handle()) {
        const auto ownerId = static_cast<xcb_window_t>(owner->winId());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
    } else {
        xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(connection);
}

} // namespace brl
