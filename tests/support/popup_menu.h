// Choosing an entry of a popup menu the way a user does, by its command number.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <vector>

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

// Right-clicks the point `at` of a view's viewport as a user does (press, context menu,
// release). Returns the entries of the popup menu that opened, 0 for a separator, or -1 alone
// when none opened; `choose` is picked when the menu has it enabled, else the menu is closed.
inline std::vector<int> RightClickMenu(QAbstractItemView* view, QPoint at, int choose = 0)
{
    std::vector<int> items = {-1};
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open)
            return;
        items.clear();
        for (QAction* a : open->actions())
            items.push_back(a->isSeparator() ? 0 : a->data().toInt());
        for (QAction* a : open->actions())
            if (choose && a->data().toInt() == choose && a->isEnabled()) {
                open->setActiveAction(a);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(open, &press);
                return;
            }
        open->close();
    });
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    // A click that opened no menu leaves the timer for the next event loop pass.
    QApplication::processEvents();
    return items;
}

} // namespace brl::test
