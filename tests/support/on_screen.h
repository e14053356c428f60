// Whether the user sees a control: shown, inside its window, its text given the room it needs,
// and not covered by another control of the window; and a message box read whole and answered.
#pragma once

#include "controls/ui/static_controls.h"
#include "platform/codec.h"
#include "controls/ui/ui_support.h"

#include <QApplication>
#include <QFontMetrics>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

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
    if (auto* caption = qobject_cast<CSeparator*>(w)) {
        const QString text = ToQString(caption->GetText());
        if (caption->width() < caption->fontMetrics().horizontalAdvance(text))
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

// Whether the user works `w`: a button, check box, field, list, tab or slider.
inline bool IsUserControl(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
           || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w)
           || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractSlider*>(w);
}

// A control of a window and the part of it the window shows, in screen coordinates.
struct ShownControl {
    QWidget* widget;
    QRect shown;
};

// The controls of `window` the user sees (IsUserControl), each by the part of it the window
// shows (a control scrolled half out of a scroll area counts by its shown part).
inline std::vector<ShownControl> ShownControlsOf(QWidget* window)
{
    std::vector<ShownControl> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || !IsUserControl(w))
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (!shown.isEmpty())
            controls.push_back({w, QRect(w->mapToGlobal(shown.topLeft()), shown.size())});
    }
    return controls;
}

// A control named for a failure's message: its class, id and text.
inline std::string NamedControl(QWidget* w)
{
    std::string named = std::string(w->metaObject()->className()) + " " + std::to_string(GetControlId(w));
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
        named += " \"" + button->text().toStdString() + "\"";
    return named;
}

// The controls of `window` the user sees that lie under `over` (a screen rectangle, such as
// another window's frame), each named; empty when none.
inline std::string ControlsCoveredBy(const QRect& over, QWidget* window)
{
    std::string covered;
    int count = 0;
    const std::vector<ShownControl> controls = ShownControlsOf(window);
    for (const ShownControl& c : controls)
        if (over.intersects(c.shown)) {
            ++count;
            covered += " " + NamedControl(c.widget);
        }
    return count ? std::to_string(count) + " of " + std::to_string(controls.size()) + " controls:" + covered : std::string();
}

// What keeps the user from reading a message box whole and answering it: its words (the label,
// or the field a long text scrolls in) and its buttons seen and on the screen.
inline std::string WhyBoxNotSeen(QMessageBox& box)
{
    std::vector<QWidget*> parts;
    if (auto* field = box.findChild<QPlainTextEdit*>())
        parts.push_back(field);
    else
        parts.push_back(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    for (QAbstractButton* button : box.buttons())
        parts.push_back(button);
    const QRect screen = box.screen()->geometry();
    for (QWidget* part : parts) {
        if (std::string why = WhyNotSeen(part); !why.empty())
            return why;
        if (!screen.contains(QRect(part->mapToGlobal(QPoint(0, 0)), part->size())))
            return std::string(part->metaObject()->className()) + " off the screen";
    }
    return {};
}

// Answers the next message box for which `wanted` holds (any, when none is given) once it is
// up on the window's thread, after `look` has seen it.
inline void AnswerTheBoxWhenUp(QObject* context, std::function<void(QMessageBox&)> look,
                               std::function<bool(const QMessageBox&)> wanted = {})
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look, wanted] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || (wanted && !wanted(*box)))
            return;
        poll->stop();
        poll->deleteLater();
        look(*box);
        box->accept();
    });
    poll->start(0);
}

} // namespace brl::test
