// Whether a window shows every text whole and every control on the screen: each label,
// button, check box, radio button, group title, tab and column header has the width its text
// needs in its own font, a label's lines and a list's rows the height their glyphs need, no
// control is cut off by the widget it sits in, and the window and
// its controls lie inside the screen's available area (a control inside a scrolled area
// counts as seen when the area is: the user scrolls to it).
#pragma once

#include "controls/ui/fit_to_screen.h"
#include "controls/ui/ui_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brl::test {

// A control named for a failure message: its class, its id and its text.
inline std::string Named(const QWidget* w, const QString& text = {})
{
    std::string said = w->metaObject()->className();
    if (const int id = GetControlId(w))
        said += " " + std::to_string(id);
    if (!text.isEmpty())
        said += " \"" + text.simplified().toStdString() + "\"";
    return said;
}

// A control's text as drawn: the mnemonic marks taken out.
inline QString DrawnText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The width the longest line of `text` takes in `metrics`.
inline int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : DrawnText(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The dark pixels of `image` inside `area`: the text a picture of black on white shows there.
inline int DarkPixelsIn(const QImage& image, const QRect& area)
{
    int dark = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            dark += qGray(image.pixel(x, y)) < 160;
    return dark;
}

// The glyphs of `text`, its lines one under another in `metrics`, drawn with the vertical part
// of `align` into a box `height` pixels high: how many pixels of them lie above the box and
// below it (both 0: whole). A line's glyphs, not its line box, decide: the box of a line in a
// Japanese font is much taller than the glyphs Qt centres in it.
inline std::pair<int, int> GlyphsOutside(const QFontMetrics& metrics, const QString& text, Qt::Alignment align,
                                         int height)
{
    const QStringList lines = DrawnText(text).split(QLatin1Char('\n'));
    const int pitch = metrics.lineSpacing();
    const int block = metrics.height() + static_cast<int>(lines.size() - 1) * pitch;
    const int top = align & Qt::AlignBottom ? height - block : align & Qt::AlignVCenter ? (height - block) / 2 : 0;
    int above = 0;
    int below = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QRect glyphs = metrics.tightBoundingRect(lines[i]).translated(0, top + i * pitch + metrics.ascent());
        above = std::max(above, -glyphs.top());
        below = std::max(below, glyphs.bottom() + 1 - height);
    }
    return {above, below};
}

// What of its text a control cannot show: empty when it shows all of it. A pixel is left to
// the rounding of text widths at a fractional scale.
inline std::string CutText(QWidget* w)
{
    const auto cut = [&](const QString& text, int needs, int has) {
        return Named(w, text) + ": its text needs " + std::to_string(needs) + " px, it has " + std::to_string(has);
    };
    const QFontMetrics metrics = w->fontMetrics();
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || (label->pixmap().isNull() == false))
            return {};
        if (label->wordWrap()) {
            const int needs = label->heightForWidth(label->width());
            return label->height() < needs ? Named(w, label->text()) + ": its text needs " + std::to_string(needs) +
                                                 " px of height, it has " + std::to_string(label->height())
                                           : std::string();
        }
        const bool plain = label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text());
        const int needs = plain ? TextWidth(metrics, label->text()) + 2 * label->margin() + 2 * label->frameWidth()
                                : label->sizeHint().width();
        if (label->width() + 1 < needs)
            return cut(label->text(), needs, label->width());
        // Its lines one under another, each seen whole in the label's height.
        if (!plain)
            return {};
        // The text is set in the label's contents less its margin; what of it reaches over
        // the frame and the margin is still drawn, what reaches past the label is not.
        const QRect box = label->contentsRect().adjusted(0, label->margin(), 0, -label->margin());
        const auto [above, below] = GlyphsOutside(metrics, label->text(), label->alignment(), box.height());
        const int lost = std::max(0, above - box.top()) + std::max(0, below - (label->height() - 1 - box.bottom()));
        return lost > 1 ? Named(w, label->text()) + ": its lines need " + std::to_string(label->height() + lost) +
                              " px of height, it has " + std::to_string(label->height())
                        : std::string();
    }
    // Each row of a list of lines shows its text whole in the row's height.
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            if (list->item(i)->isHidden() || !row.intersects(list->viewport()->rect()))
                continue;
            const auto [above, below] = GlyphsOutside(metrics, list->item(i)->text(), Qt::AlignVCenter, row.height());
            if (above + below > 1)
                return Named(w, list->item(i)->text()) + ": the row's text needs " +
                       std::to_string(row.height() + above + below) + " px of height, it has " +
                       std::to_string(row.height());
        }
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        int needs = TextWidth(metrics, button->text());
        if (qobject_cast<QCheckBox*>(w))
            needs += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        else if (qobject_cast<QRadioButton*>(w))
            needs += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                     style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
        else
            needs += 4;
        if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return button->width() + 1 < needs ? cut(button->text(), needs, button->width()) : std::string();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return {};
        int needs = TextWidth(metrics, group->title()) + 12;
        if (group->isCheckable())
            needs += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
        return group->width() + 1 < needs ? cut(group->title(), needs, group->width()) : std::string();
    }
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty())
                continue;
            const int needs = TextWidth(metrics, bar->tabText(i)) + (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 3) + 4;
            const QRect tab = bar->tabRect(i);
            const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
                                  bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
            const int has = vertical ? tab.height() : tab.width();
            if (has + 1 < needs)
                return Named(w, bar->tabText(i)) + ": the tab's text needs " + std::to_string(needs) + " px, it has " +
                       std::to_string(has);
            if (!bar->rect().contains(tab))
                return Named(w, bar->tabText(i)) + ": the tab lies outside its bar";
        }
        return {};
    }
    if (auto* header = qobject_cast<QHeaderView*>(w)) {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return {};
        const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, w);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            const int needs = TextWidth(metrics, text) + 2 * margin;
            if (header->sectionSize(i) + 1 < needs)
                return Named(w, text) + ": the column's header needs " + std::to_string(needs) + " px, it has " +
                       std::to_string(header->sectionSize(i));
        }
    }
    return {};
}

// Whether the user meets `w` as a control of its own (Qt's inner parts of a control are
// checked through the control).
inline bool IsControl(QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QScrollBar*>(w))
        return false;
    // The edit inside a combo box or a spin box, a scroll area's bars and header.
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p))
            return false;
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) ||
           qobject_cast<QTabBar*>(w) || qobject_cast<QHeaderView*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractScrollArea*>(w);
}

// The part of `w` (in its window's coordinates) that the widgets it sits in leave seen; the
// part up to the inside of a scrolled area, whose own place is checked by itself.
inline QRect SeenPart(QWidget* w, bool& scrolled)
{
    QWidget* top = w->window();
    QRect seen(w->mapTo(top, QPoint(0, 0)), w->size());
    scrolled = false;
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p) {
            scrolled = true;
            return seen;
        }
        seen &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return seen & top->rect();
}

// The text a control shows, for naming it.
inline QString ShownText(const QWidget* w)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return {};
}

// The part of `w` (in its parent's coordinates) where its text is drawn: a label's or a
// button's text from its aligned side, a group's title; empty for a control without text.
inline QRect TextArea(QWidget* w)
{
    const QString text = ShownText(w);
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return {};
    if (auto* label = qobject_cast<QLabel*>(w); label && (label->wordWrap() || !label->pixmap().isNull()))
        return label->wordWrap() ? w->geometry() : QRect();
    if (qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(w);
        option.text = text;
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title = w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
        return title.translated(w->pos());
    }
    const int width = std::min(w->width(), TextWidth(w->fontMetrics(), text));
    QRect area = w->geometry();
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* label = qobject_cast<QLabel*>(w))
        align = label->alignment();
    else if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w))
        align = Qt::AlignCenter;
    // The band of the line's glyphs: the rest of the control's height is empty.
    const int lines = static_cast<int>(DrawnText(text).count(QLatin1Char('\n'))) + 1;
    const int tall = std::min(area.height(), lines * w->fontMetrics().height());
    if (align & Qt::AlignTop)
        area.setHeight(tall);
    else if (align & Qt::AlignBottom)
        area.setTop(area.bottom() + 1 - tall);
    else
        area = QRect(area.left(), area.top() + (area.height() - tall) / 2, area.width(), tall);
    // A check box's or radio button's text comes after its mark.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        QStyle* style = w->style();
        const int mark = style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                         style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
        area.setLeft(area.left() + mark);
        area.setWidth(std::min(area.width(), width));
    } else if (align & Qt::AlignRight) {
        area.setLeft(area.right() + 1 - width);
    } else if (align & Qt::AlignHCenter) {
        area = QRect(area.left() + (area.width() - width) / 2, area.top(), width, area.height());
    } else {
        area.setWidth(width);
    }
    return area;
}

// Controls that overlap the text of another control beside them (in either order: the one
// drawn later hides the text, the one drawn first has the text written over it). A group box
// beside the controls it frames counts by its title only.
inline std::vector<std::string> WhatCoversText(QWidget* window, const std::string& where)
{
    std::vector<std::string> faults;
    for (QWidget* parent : window->findChildren<QWidget*>()) {
        if (!parent->isVisible())
            continue;
        std::vector<QWidget*> controls;
        for (QObject* child : parent->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->isVisible() && IsControl(w))
                controls.push_back(w);
        for (QWidget* under : controls) {
            const QRect text = TextArea(under);
            if (text.isEmpty())
                continue;
            for (QWidget* over : controls) {
                if (over == under)
                    continue;
                const QRect covers = qobject_cast<QGroupBox*>(over) ? TextArea(over) : over->geometry();
                if (const QRect both = covers & text; both.width() > 1 && both.height() > 1)
                    faults.push_back(where + Named(under, ShownText(under)) + ": its text meets " +
                                     Named(over, ShownText(over)) + " (" + std::to_string(both.width()) + "x" +
                                     std::to_string(both.height()) + " px)");
            }
        }
    }
    return faults;
}

// Everything in `window` as it is shown now that is not seen whole: cut texts, controls cut off
// by what they sit in, the window or a control out of the screen's available area, and a
// window larger than that area. Each fault a line naming the window and the control.
inline std::vector<std::string> WhatIsNotWhole(QWidget* window)
{
    std::vector<std::string> faults;
    const std::string where = "[" + window->windowTitle().toStdString() + " (" + window->metaObject()->className() + ")] ";
    QScreen* screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect frame = FrameOnScreen(window);
    if (frame.width() > available.width() || frame.height() > available.height())
        faults.push_back(where + "the window (" + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                         ") is larger than the screen (" + std::to_string(available.width()) + "x" +
                         std::to_string(available.height()) + ")");
    else if (!available.contains(frame))
        faults.push_back(where + "the window is not wholly on the screen (its frame " + std::to_string(frame.x()) + "," +
                         std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                         std::to_string(frame.height()) + ", the screen's room " + std::to_string(available.x()) + "," +
                         std::to_string(available.y()) + " " + std::to_string(available.width()) + "x" +
                         std::to_string(available.height()) + ")");
    for (std::string& fault : WhatCoversText(window, where))
        faults.push_back(std::move(fault));
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0 || !IsControl(w))
            continue;
        if (std::string why = CutText(w); !why.empty())
            faults.push_back(where + why);
        bool scrolled = false;
        const QRect full(w->mapTo(window, QPoint(0, 0)), w->size());
        const QRect seen = SeenPart(w, scrolled);
        if (!scrolled && seen != full)
            faults.push_back(where + Named(w, qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                : qobject_cast<QLabel*>(w)        ? qobject_cast<QLabel*>(w)->text()
                                                                                  : QString()) +
                             ": cut off by what it sits in (" + std::to_string(seen.width()) + "x" +
                             std::to_string(seen.height()) + " of " + std::to_string(full.width()) + "x" +
                             std::to_string(full.height()) + " seen)");
        else if (!scrolled && !available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
            faults.push_back(where + Named(w) + ": off the screen");
    }
    return faults;
}

} // namespace brl::test
