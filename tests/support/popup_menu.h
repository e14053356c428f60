// Choosing an entry of a popup menu the way a user does, by its command number.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace brl::test {

// Runs `show`, which opens a popup menu and returns when the menu closes, and picks the first
// enabled entry whose data is `command` with Return. False when there was none: the menu is
// closed without a choice then.
template <typename Show>
bool ChooseInPopupMenu(int command, Show show)
{
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open) {
            ADD_FAILURE() << "no popup menu";
            return;
        }
        for (QAction* a : open->actions())
            if (a->data().toInt() == command && a->isEnabled()) {
                open->setActiveAction(a);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(open, &press);
                chosen = true;
                return;
            }
        open->close();
    });
    show();
    return chosen;
}

} // namespace brl::test
