// Windows fitted to the screen's available area as they are shown.
#include "controls/ui/fit_to_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brl {

namespace {

// Marks a window that keeps itself on the screen.
constexpr const char* kPlacesItself = "brlPlacesItself";

// Marks a window shown but not yet framed by the window manager.
constexpr const char* kAwaitsFrame = "brlAwaitsFrame";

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

// A row or column of the dialog's buttons and nothing else.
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
        if (part->spacerItem())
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

QScrollArea* MakeArea(QWidget* window, QWidget* content)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(QString::fromLatin1(kFittedArea));
    area->setFrameShape(QFrame::NoFrame);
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
    auto* content = new QWidget;
    content->setLayout(inner);
    top->insertWidget(first, MakeArea(window, content), 1);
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
        main->takeCentralWidget();
        main->setCentralWidget(MakeArea(window, central));
        return;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) {
        ScrollBoxContent(window, box, room);
        return;
    }
    auto* content = new QWidget;
    if (QLayout* layout = window->layout()) {
        // Installing the layout on the content takes it, and its controls, from the window.
        content->setLayout(layout);
    } else {
        // Controls placed by hand keep their places in a content of the window's size.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->setParent(content);
        content->setMinimumSize(wanted);
    }
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(MakeArea(window, content));
    content->show();
}

// Once the window manager has framed `window`, moves the frame inside the available area
// where it is not; false while the frame is not known yet.
bool KeepFrameOnScreen(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible() || (window->windowFlags() & Qt::FramelessWindowHint))
        return true;
    const QMargins frame = handle->frameMargins();
    if (frame.top() <= 0 || frame.left() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return false;
    QScreen* screen = ScreenOf(window);
    if (!screen)
        return true;
    const QRect available = screen->availableGeometry();
    const QRect outside = window->frameGeometry();
    if (available.contains(outside))
        return true;
    window->move(PlaceInside(outside, available));
    return true;
}

bool IsFittedKind(QWidget* w)
{
    if (!w->isWindow() || qobject_cast<QMenu*>(w))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// Fits each window as it is shown; a window that keeps its own place and size on the screen
// (the main window) is left to itself.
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
    if (own)
        ScrollContent(window, room, wanted);
    if (QLayout* layout = window->layout())
        layout->activate();
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(wanted.boundedTo(room));
    // The window sized down: its frame inside the available area.
    const QPoint at = PlaceInside(QRect(window->pos(), window->size().grownBy(frame)), available);
    if (at != window->pos())
        window->move(at);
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
    const QRect outside(window->pos(), size.grownBy(FrameOf(window)));
    if (available.contains(outside))
        return;
    window->move(PlaceInside(outside, available));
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
