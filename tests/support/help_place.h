// Help asked for from a window as the user asks for it, on a real X server, and what of that
// window help then lies over: its buttons at all, its other controls where the screen had
// room for a readable help clear of them.
#pragma once

#include "addrlist/ui/help_window.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/ui_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/on_screen.h"
#include "tests/support/x_display.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace brl::test {

// A push or tool button; check boxes and radio buttons are not.
inline bool IsPushOrToolButton(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w);
}

// The shown button of `window` that asks for help: captioned ヘルプ or ﾍﾙﾌﾟ, or carrying one
// of the program's help ids; nullptr when it has none.
inline QAbstractButton* HelpButtonOf(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->window() != window || !button->isVisible() || !button->isEnabled() || !IsPushOrToolButton(button))
            continue;
        const QString caption = button->text().remove(u'&');
        const int id = GetControlId(button);
        if (caption.startsWith(u"ヘルプ") || caption.startsWith(u"ﾍﾙﾌﾟ") || id == 1053 || id == 1167 || id == 57670)
            return button;
    }
    return nullptr;
}

// Whether `screen` holds a place for help (its least readable size, `kHelpGap` away from each
// of `blocks`) that meets none of `blocks`. A largest free rectangle has its left edge at the
// screen's or just right of a block, and its top edge likewise; those corners are tried.
inline bool ScreenHasRoomClearOf(const QRect& screen, const std::vector<QRect>& blocks)
{
    const QSize least = kLeastHelpSize.boundedTo(screen.size());
    std::vector<QRect> grown;
    std::vector<int> lefts{screen.left()};
    std::vector<int> tops{screen.top()};
    for (const QRect& b : blocks) {
        grown.push_back(b.adjusted(-kHelpGap, -kHelpGap, kHelpGap, kHelpGap));
        lefts.push_back(grown.back().right() + 1);
        tops.push_back(grown.back().bottom() + 1);
    }
    for (const int left : lefts)
        for (const int top : tops) {
            const QRect place(QPoint(left, top), least);
            if (!screen.contains(place))
                continue;
            bool clear = true;
            for (const QRect& g : grown)
                clear = clear && !g.intersects(place);
            if (clear)
                return true;
        }
    return false;
}

// The fewest of `rects` that a place of help's least size on `screen` meets, found by trying
// places in steps of 4 px.
inline int FewestAnyPlaceMeets(const QRect& screen, const std::vector<QRect>& rects)
{
    const QSize least = kLeastHelpSize.boundedTo(screen.size());
    int fewest = static_cast<int>(rects.size());
    for (int y = screen.top(); y + least.height() <= screen.bottom() + 1; y += 4)
        for (int x = screen.left(); x + least.width() <= screen.right() + 1; x += 4) {
            const QRect place(QPoint(x, y), least);
            int met = 0;
            for (const QRect& r : rects)
                met += place.intersects(r);
            fewest = std::min(fewest, met);
        }
    return fewest;
}

// What help's frame lies over that it should not: where the screen had room for help clear
// of every control of `window`, any control; else, where it had room clear of the buttons, any
// button; else more buttons than a place of help's least size must meet. And help off the
// screen, or too small to read a page in. Empty when none of these.
inline std::string WhatHelpCovers(HelpWindow* help, QWidget* window)
{
    const QRect frame = FrameOnScreen(help);
    const QRect screen = window->screen()->availableGeometry();
    const std::vector<ShownControl> controls = ShownControlsOf(window);
    std::vector<QRect> all;
    std::vector<QRect> buttons;
    for (const ShownControl& c : controls) {
        all.push_back(c.shown);
        if (IsPushOrToolButton(c.widget))
            buttons.push_back(c.shown);
    }
    const bool room = ScreenHasRoomClearOf(screen, all);
    const bool roomClearOfButtons = room || ScreenHasRoomClearOf(screen, buttons);
    std::string named;
    int count = 0;
    int buttonsCovered = 0;
    for (const ShownControl& c : controls)
        if (frame.intersects(c.shown) && (room || IsPushOrToolButton(c.widget))) {
            ++count;
            buttonsCovered += IsPushOrToolButton(c.widget);
            named += " " + NamedControl(c.widget);
        }
    std::string covered;
    if (room && count)
        covered = std::to_string(count) + " of " + std::to_string(controls.size()) + " controls:" + named;
    else if (roomClearOfButtons && buttonsCovered)
        covered = std::to_string(buttonsCovered) + " buttons, where the screen had room clear of them:" + named;
    else if (const int fewest = roomClearOfButtons ? 0 : FewestAnyPlaceMeets(screen, buttons); buttonsCovered > fewest)
        covered = std::to_string(buttonsCovered) + " buttons, where a place meeting " + std::to_string(fewest) + " was free:" + named;
    if (!help->screen()->geometry().contains(frame))
        covered += " off the screen";
    if (help->width() < 320 || help->height() < 240)
        covered += " too small to read";
    if (!covered.empty())
        covered += " (help " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " + std::to_string(frame.width()) +
                   "x" + std::to_string(frame.height()) + ", window " + std::to_string(FrameOnScreen(window).x()) + "," +
                   std::to_string(FrameOnScreen(window).y()) + " " + std::to_string(FrameOnScreen(window).width()) + "x" +
                   std::to_string(FrameOnScreen(window).height()) + ")";
    return covered;
}

// Clicks `button` of `window` as the user does, once the window is shown and framed, waits
// until help is up as the user sees it, and says what it covers that it should not
// (WhatHelpCovers); help is closed again.
inline std::string HelpOver(QWidget* window, QAbstractButton* button)
{
    if (!WaitFor([&] { return ShownAndFramed(window); }, kHangMs))
        return "the window is not shown";
    QTest::mouseClick(button, Qt::LeftButton);
    if (!WaitFor([] { return HelpWindow::Instance() && ShownAndFramed(HelpWindow::Instance()); }, kHangMs))
        return "no help";
    HelpWindow* help = HelpWindow::Instance();
    const std::string covered = WhatHelpCovers(help, window);
    help->close();
    if (!WaitFor([] { return HelpWindow::Instance() == nullptr; }))
        return covered + " help does not close";
    return covered;
}

} // namespace brl::test
