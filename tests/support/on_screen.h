// Whether the user sees a control: shown, inside its window, its text given the room it needs,
// and not covered by another control of the window.
#pragma once

#include "controls/ui/ui_support.h"

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

namespace brl::test {

// What keeps the user from seeing `w` whole; empty when it is seen.
inline std::string WhyNotSeen(QWidget* w)
{
    if (!w)
        return "there is no such control";
    if (!w->isVisible())
        return "hidden";
    if (w->width() <= 0 || w->height() <= 0)
        return "of no size";
    QWidget* top = w->window();
    const QRect inTop(w->mapTo(top, QPoint(0, 0)), w->size());
    if (!top->rect().contains(inTop))
        return "outside its window";
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() < needed)
            return "too low for its text (" + std::to_string(label->height()) + " < " + std::to_string(needed) + ")";
        if (!label->wordWrap() && label->width() < label->sizeHint().width())
            return "too narrow for its text";
    }
    // What the window holds at the control's corners and middle is the control.
    const QRect r = inTop.adjusted(1, 1, -1, -1);
    for (const QPoint at : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        QWidget* hit = top->childAt(at);
        if (hit != w && !w->isAncestorOf(hit))
            return "covered by " + (hit ? hit->metaObject()->className() + std::string(" ") +
                                              std::to_string(GetControlId(hit))
                                        : std::string("nothing"));
    }
    return {};
}

} // namespace brl::test
