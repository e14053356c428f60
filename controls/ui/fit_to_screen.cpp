// Windows fitted to the screen's available area as they are shown.
#include "controls/ui/fit_to_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace brl {

namespace {

// Marks a window that keeps itself on the screen.
constexpr const char* kPlacesItself = "brlPlacesItself";

// Marks a window shown but not yet framed by the window manager.
constexpr const char* kAwaitsFrame = "brlAwaitsFrame";

// Marks a window the keeper sized down to the screen's room.
constexpr const char* kSizedDown = "brlSizedDown";

// The scrolled area this file puts a window's content in.
constexpr const char* kFittedArea = "brl_fitted_area";

// The frame the window manager puts around `window`; before the window is framed, what a
// window manager's title bar and borders usually take.
QMargins FrameOf(QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(4, 30, 4, 4);
    return frame;
}

QScreen* ScreenOf(QWidget* window)
{
    if (QScreen* screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

bool IsCommandButton(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    return button && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w);
}

// A row or column of the dialog's buttons, with at most the check boxes that go with them
// (delete the files too, beside the delete buttons).
bool IsButtonRow(QLayoutItem* item)
{
    if (QWidget* w = item->widget())
        return qobject_cast<QDialogButtonBox*>(w) || IsCommandButton(w);
    QLayout* layout = item->layout();
    if (!layout)
        return false;
    bool any = false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* part = layout->itemAt(i);
        if (part->spacerItem() || qobject_cast<QCheckBox*>(part->widget()) || qobject_cast<QRadioButton*>(part->widget()))
            continue;
        if (!IsButtonRow(part))
            return false;
        any = true;
    }
    return any;
}

// A part of the dialog that holds some of its buttons directly (a column of a list and the
// buttons under it).
bool HoldsButtons(QLayoutItem* item)
{
    if (IsButtonRow(item))
        return true;
    QLayout* layout = item->layout();
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget(); w && (IsCommandButton(w) || qobject_cast<QDialogButtonBox*>(w)))
            return true;
    return false;
}

// A widget to hold the window's content. It is the window's child from the start: controls moved
// into it stay in their window, so that they keep their place in its Tab chain.
QWidget* MakeContent(QWidget* window)
{
    return new QWidget(window);
}

QScrollArea* MakeArea(QWidget* window, QWidget* content)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(QString::fromLatin1(kFittedArea));
    area->setFrameShape(QFrame::NoFrame);
    // Only the controls take the focus, as they did in the window itself.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // The content keeps the window's own background.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

// Moves the parts of a box layout that are not its button rows into a scrolled area in their
// place; the button rows stay where they are, in sight.
bool ScrollBoxContent(QWidget* window, QBoxLayout* top, const QSize& room)
{
    const bool vertical = top->direction() == QBoxLayout::TopToBottom || top->direction() == QBoxLayout::BottomToTop;
    const auto keep = [&](QLayoutItem* item) {
        if (vertical)
            return IsButtonRow(item);
        // Beside the content: a column that holds buttons stays when it fits.
        return HoldsButtons(item) && item->minimumSize().height() <= room.height();
    };
    auto* inner = new QBoxLayout(top->direction());
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(top->spacing());
    int first = -1;
    for (int i = 0; i < top->count();) {
        QLayoutItem* item = top->itemAt(i);
        if (keep(item)) {
            ++i;
            continue;
        }
        const int stretch = top->stretch(i);
        if (first < 0)
            first = i;
        top->takeAt(i);
        if (QLayout* sub = item->layout()) {
            inner->addLayout(sub, stretch);
        } else if (QWidget* w = item->widget()) {
            inner->addWidget(w, stretch, item->alignment());
            delete item;
        } else {
            inner->addItem(item);
        }
    }
    if (first < 0) {
        delete inner;
        return false;
    }
    QWidget* content = MakeContent(window);
    content->setLayout(inner);
    top->insertWidget(first, MakeArea(window, content), 1);
    return true;
}

// Moves a grid's rows into a scrolled area, all but its last rows that hold nothing but buttons
// across the whole grid: those stay under the area, in sight.
bool ScrollGridContent(QWidget* window, QGridLayout* grid)
{
    std::vector<bool> buttonsOnly(static_cast<std::size_t>(grid->rowCount()), true);
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        if (!IsButtonRow(grid->itemAt(i)) || rows != 1 || columns != grid->columnCount())
            for (int r = row; r < row + rows; ++r)
                buttonsOnly[static_cast<std::size_t>(r)] = false;
    }
    int kept = grid->rowCount();
    while (kept > 1 && buttonsOnly[static_cast<std::size_t>(kept - 1)])
        --kept;
    if (kept == grid->rowCount())
        return false;
    std::vector<std::pair<int, QLayoutItem*>> below;
    for (int i = grid->count() - 1; i >= 0; --i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        if (row >= kept)
            below.emplace_back(row, grid->takeAt(i));
    }
    std::sort(below.begin(), below.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const QMargins margins = grid->contentsMargins();
    const int spacing = grid->verticalSpacing();
    grid->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    QWidget* content = MakeContent(window);
    // Installing the layout on the content takes it, and its controls, from the window.
    content->setLayout(grid);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, margins.bottom());
    outer->setSpacing(spacing);
    outer->addWidget(MakeArea(window, content), 1);
    for (const auto& [row, item] : below) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(margins.left(), 0, margins.right(), 0);
        if (QLayout* sub = item->layout()) {
            line->addLayout(sub);
        } else {
            line->addWidget(item->widget(), 0, item->alignment());
            delete item;
        }
        outer->addLayout(line);
    }
    return true;
}

// Puts the content of `window` into a scrolled area, once; controls placed by hand keep the
// room the window wanted.
void ScrollContent(QWidget* window, const QSize& room, const QSize& wanted)
{
    if (window->findChild<QScrollArea*>(QString::fromLatin1(kFittedArea), Qt::FindDirectChildrenOnly))
        return;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* central = main->centralWidget();
        if (!central || qobject_cast<QScrollArea*>(central))
            return;
        // Taken from the window for a moment, the central widget keeps the order of its
        // controls' Tab chain but not the focus.
        main->takeCentralWidget();
        main->setCentralWidget(MakeArea(window, central));
        return;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) {
        ScrollBoxContent(window, box, room);
        return;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(window->layout()); grid && ScrollGridContent(window, grid))
        return;
    QWidget* content = MakeContent(window);
    if (QLayout* layout = window->layout()) {
        // Installing the layout on the content takes it, and its controls, from the window.
        content->setLayout(layout);
    } else {
        // Controls placed by hand keep their places in a content of the window's size.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child != content)
                child->setParent(content);
        content->setMinimumSize(wanted);
    }
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(MakeArea(window, content));
    content->show();
}

// Whether the program placed `window`, or Qt, which centres a dialog on its parent with a guess
// of the frame: its frame may stick out of the screen. A window the window manager places it
// places on the screen.
bool PlacedByProgram(const QWidget* window)
{
    return qobject_cast<const QDialog*>(window) || window->testAttribute(Qt::WA_Moved);
}

// Once the window manager has framed `window`, moves the frame of a window the program placed
// inside the available area where it is not; false while the frame or the place is not known yet.
bool KeepFrameOnScreen(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible() || (window->windowFlags() & Qt::FramelessWindowHint) ||
        !PlacedByProgram(window))
        return true;
    const QMargins frame = handle->frameMargins();
    if (frame.top() <= 0 || frame.left() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return false;
    // Just framed, a window stands for a moment at the corner of the frame the manager put
    // around it, the screen's 0,0, before it is told its place; one the keeper sized to the
    // screen's room may stand there for good.
    if (window->geometry().topLeft() == QPoint(0, 0) && !window->property(kSizedDown).toBool())
        return false;
    QScreen* screen = ScreenOf(window);
    if (!screen)
        return true;
    const QRect available = screen->availableGeometry();
    const QRect outside = FrameOnScreen(window);
    if (available.contains(outside))
        return true;
    MoveFrameTo(window, PlaceInside(outside, available));
    return true;
}

// Qt hands the window manager the base size of a window scaled as any other size, the unset one
// (-1,-1) too: at a fractional scale factor -2,-2, beside a size step of 2. A manager that
// counts the window's size from that base without a sign (fluxbox) makes the window 65534
// pixels square, never shows it and the program's memory runs out. No base is a base of 0.
void GiveBaseSize(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    const QSize base = handle->baseSize();
    if (base.width() < 0 || base.height() < 0)
        handle->setBaseSize(base.expandedTo(QSize(0, 0)));
}

bool IsFittedKind(QWidget* w)
{
    if (!w->isWindow() || qobject_cast<QMenu*>(w))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// Fits each window as it is shown; a window that keeps its own place and size on the screen
// (the main window) is left to itself, but for the sizes the window manager is told.
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees every event of the program, those of the web view's own objects
        // among them; those come from a library built without type information, so nothing
        // is asked of an object before its event is one looked at here.
        const QEvent::Type type = event->type();
        if (m_busy || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize &&
                       type != QEvent::Paint && type != QEvent::WindowActivate))
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // Every window's sizes reach the manager as it maps the window, after its show event.
        if (type == QEvent::Show && w->isWindow())
            GiveBaseSize(w);
        if (type == QEvent::Show && IsFittedKind(w) && !w->property(kPlacesItself).toBool()) {
            m_busy = true;
            FitWindowToScreen(w);
            // Until the window manager has framed it, where the frame falls is a guess.
            w->setProperty(kAwaitsFrame, true);
            m_busy = false;
        } else if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint ||
                    type == QEvent::WindowActivate) &&
                   w->isWindow() && w->property(kAwaitsFrame).toBool()) {
            // The frame may come without the window moving: the first paint or activation
            // after it looks too.
            m_busy = true;
            if (KeepFrameOnScreen(w))
                w->setProperty(kAwaitsFrame, false);
            m_busy = false;
        }
        return false;
    }

private:
    bool m_busy = false;
};

} // namespace

QPoint PlaceInside(const QRect& outside, const QRect& available)
{
    return {std::clamp(outside.left(), available.left(), std::max(available.left(), available.right() + 1 - outside.width())),
            std::clamp(outside.top(), available.top(), std::max(available.top(), available.bottom() + 1 - outside.height()))};
}

QSize OnSizeSteps(const QWidget* window, QSize size, bool down)
{
    const qreal factor = window->devicePixelRatio();
    const int step = qRound(factor);
    if (factor == std::floor(factor) || step <= 1)
        return size;
    // Device pixels that are a whole number of steps lie on the manager's steps whether it
    // counts them from the least size (itself such a size) or from the base Qt names.
    const auto onStep = [&](int length) {
        while (length > 0 && qRound(length * factor) % step != 0)
            length += down ? -1 : 1;
        return length;
    };
    return {onStep(size.width()), onStep(size.height())};
}

QRect FrameOnScreen(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!window->isWindow() || !handle || (window->windowFlags() & Qt::FramelessWindowHint))
        return window->frameGeometry();
    const QMargins frame = handle->frameMargins();
    // Before the manager has framed it, Qt may take a frame from a geometry not yet set.
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return window->geometry();
    return window->geometry().marginsAdded(frame);
}

void MoveFrameTo(QWidget* window, const QPoint& at)
{
    const QPoint by = at - FrameOnScreen(window).topLeft();
    if (!by.isNull())
        window->move(window->pos() + by);
}

QRect RoomOnScreen(QWidget* window)
{
    QScreen* screen = ScreenOf(window);
    if (!screen)
        return {};
    return screen->availableGeometry().marginsRemoved(FrameOf(window));
}

void FitWindowToScreen(QWidget* window)
{
    QScreen* screen = ScreenOf(window);
    if (!screen || !IsFittedKind(window))
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    const QSize room = RoomOnScreen(window).size();
    if (room.width() <= 0 || room.height() <= 0)
        return;
    QSize wanted = window->size();
    if (QLayout* layout = window->layout(); layout && layout->sizeConstraint() != QLayout::SetNoConstraint)
        wanted = wanted.expandedTo(layout->totalMinimumSize());
    wanted = wanted.expandedTo(window->minimumSize());
    // A window that fits is left where Qt and the window manager put it (on the screen).
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return;
    // Qt's own boxes and pickers arrange their content themselves.
    const bool own = !window->inherits("QMessageBox") && !window->inherits("QFileDialog") &&
                     !window->inherits("QColorDialog") && !window->inherits("QFontDialog") &&
                     !window->inherits("QInputDialog") && !window->inherits("QProgressDialog");
    if (own) {
        // The control that has the focus keeps it, as it would in the window unscrolled.
        const QPointer<QWidget> focus = window->focusWidget();
        ScrollContent(window, room, wanted);
        // Shown now, not when the layout gets round to it: a focus inside a hidden area would
        // pass to the first control in sight when the window is activated.
        if (auto* area = window->findChild<QScrollArea*>(QString::fromLatin1(kFittedArea), Qt::FindDirectChildrenOnly);
            area && window->isVisible())
            area->show();
        if (focus && focus->window() == window)
            focus->setFocus(Qt::OtherFocusReason);
        else if (!focus && window->focusWidget())
            // Moving the controls gave one the focus: Qt picks it when the window is activated.
            window->focusWidget()->clearFocus();
    }
    if (QLayout* layout = window->layout())
        layout->activate();
    // Content that scrolls down loses the width of the bar beside it: the window takes that
    // width where the screen has it, so that nothing at the content's right edge (a 保存 beside
    // a list) is cut off or scrolls across.
    if (own && wanted.height() > room.height())
        wanted.rwidth() += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(wanted.boundedTo(room));
    window->setProperty(kSizedDown, true);
    // The window sized down: its frame inside the available area.
    MoveFrameTo(window, PlaceInside(QRect(FrameOnScreen(window).topLeft(), window->size().grownBy(frame)), available));
}

void RefitShownWindowToScreen(QWidget* window)
{
    FitWindowToScreen(window);
    QScreen* screen = ScreenOf(window);
    if (!screen || !window->isVisible() || !IsFittedKind(window))
        return;
    const QRect available = screen->availableGeometry();
    // The size the window is growing to may not have reached it yet.
    const QSize size = window->size().expandedTo(window->minimumSize());
    const QRect outside(FrameOnScreen(window).topLeft(), size.grownBy(FrameOf(window)));
    if (available.contains(outside))
        return;
    MoveFrameTo(window, PlaceInside(outside, available));
}

void LeaveWindowToItself(QWidget* window)
{
    window->setProperty(kPlacesItself, true);
}

void KeepWindowsOnScreen()
{
    static QPointer<ScreenKeeper> keeper;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace brl
