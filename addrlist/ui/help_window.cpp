// The program's own help window and the page that keeps it inside the help.
#include "addrlist/ui/help_window.h"

#include "controls/ui/fit_to_screen.h"
#include "core/help_pages.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/window_owner.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace brl {

namespace {

QPointer<HelpWindow>& TheWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

bool UnderAny(const QString& path, const std::vector<QString>& roots)
{
    for (const QString& root : roots)
        if (!root.isEmpty() && (path == root || path.startsWith(root + u'/')))
            return true;
    return false;
}

QString Canonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The help pages hand links and frames to each other; anything else they point to is
// treated as a mail's link is (asked for, or refused), and script never runs. A help view
// opens no windows of its own.
WebViewRules HelpRules()
{
    WebViewRules rules;
    rules.allows = MailWebAllows;
    rules.navigate = [](const QUrl& url, bool linkClicked, bool mainFrame) {
        if (HelpFolderHolds(url) || url.toString() == u"about:blank")
            return true;
        if (linkClicked || mainFrame)
            OpenMailLink(url);
        return false;
    };
    return rules;
}

// The most the window takes of the room beside its dialog: as tall as the screen, no wider
// than a page reads well.
constexpr QSize kMostHelpSize(960, 4000);

// Whether the user works `w`: a button, a field, a list, a tab, a slider, or any other control
// that takes the focus; not the frames and pages that hold them (their controls count).
bool IsControl(QWidget* w)
{
    if (qobject_cast<QTabWidget*>(w) || qobject_cast<QStackedWidget*>(w) || qobject_cast<QGroupBox*>(w)
        || qobject_cast<QScrollArea*>(w) || qobject_cast<QDialogButtonBox*>(w))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
           || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QTabBar*>(w)
           || qobject_cast<QAbstractSlider*>(w) || w->focusPolicy() != Qt::NoFocus;
}

// A push or tool button: help never lies over one, whatever room it has.
bool IsButton(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w);
}

} // namespace

HelpKeepClear HelpKeepClearOf(const std::vector<QWidget*>& windows)
{
    HelpKeepClear clear;
    for (QWidget* window : windows) {
        if (!window || !window->isVisible())
            continue;
        clear.dialog |= FrameOnScreen(window);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isWindow() || w->window() != window || !w->isVisible() || !IsControl(w))
                continue;
            // The part of the control its window shows (a control scrolled half out of a
            // scroll area counts by its shown part).
            const QRect shown = w->visibleRegion().boundingRect();
            if (shown.isEmpty())
                continue;
            const QRect global(w->mapToGlobal(shown.topLeft()), shown.size());
            clear.controls.push_back(global);
            // The dialog reaches at least as far as its controls, also while the window system
            // has yet to report the size it was given.
            clear.dialog |= global;
            if (IsButton(w))
                clear.buttons.push_back(global);
        }
    }
    return clear;
}

namespace {

bool Meets(const QRect& frame, const std::vector<QRect>& rects)
{
    return std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return frame.intersects(r); });
}

// The part of `room` a window of at most `most` takes, as near the dialog's top left corner
// as the room lets it be.
QRect TakeRoom(const QRect& room, QSize most, const QRect& dialog)
{
    const QSize size = most.boundedTo(room.size());
    const int x = std::clamp(dialog.left(), room.left(), room.right() + 1 - size.width());
    const int y = std::clamp(dialog.top(), room.top(), room.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

bool Holds(const QRect& room, QSize least)
{
    return room.width() >= least.width() && room.height() >= least.height();
}

// The rectangles of `screen` at least `least` in size that meet none of `blocks` (each kept
// `kHelpGap` away), every largest one among them.
std::vector<QRect> FreeRooms(const QRect& screen, const std::vector<QRect>& blocks, QSize least)
{
    std::vector<QRect> grown;
    for (const QRect& b : blocks)
        if (const QRect g = b.adjusted(-kHelpGap, -kHelpGap, kHelpGap, kHelpGap).intersected(screen); !g.isEmpty())
            grown.push_back(g);
    std::vector<int> tops{screen.top()};
    std::vector<int> bottoms{screen.bottom()};
    for (const QRect& g : grown) {
        tops.push_back(g.bottom() + 1);
        bottoms.push_back(g.top() - 1);
    }
    std::vector<QRect> rooms;
    for (const int top : tops)
        for (const int bottom : bottoms) {
            if (bottom - top + 1 < least.height())
                continue;
            // What blocks the band from `top` to `bottom`, left to right.
            std::vector<std::pair<int, int>> blocked;
            for (const QRect& g : grown)
                if (g.bottom() >= top && g.top() <= bottom)
                    blocked.emplace_back(g.left(), g.right());
            std::sort(blocked.begin(), blocked.end());
            int left = screen.left();
            const auto room = [&](int right) {
                if (right - left + 1 >= least.width())
                    rooms.emplace_back(QPoint(left, top), QPoint(right, bottom));
            };
            for (const auto& [from, to] : blocked) {
                room(from - 1);
                left = std::max(left, to + 1);
            }
            room(screen.right());
        }
    return rooms;
}

long long Area(const QRect& r)
{
    return 1LL * r.width() * r.height();
}

int CountMet(const QRect& place, const std::vector<QRect>& rects)
{
    return static_cast<int>(std::count_if(rects.begin(), rects.end(), [&](const QRect& r) { return place.intersects(r); }));
}

// Where a window of `size` lies over the fewest buttons, then the fewest other controls, on a
// screen whose every place of that size meets a button (a window that fills the screen, a
// small screen at a large scale). A place that covers fewest has its edges beside a button's
// or at the screen's; those are tried.
QRect OverFewestButtons(const HelpKeepClear& clear, const QRect& screen, QSize size)
{
    std::vector<int> lefts{screen.left(), screen.right() + 1 - size.width()};
    std::vector<int> tops{screen.top(), screen.bottom() + 1 - size.height()};
    for (const QRect& b : clear.buttons)
        for (const int gap : {0, kHelpGap}) {
            lefts.push_back(b.right() + 1 + gap);
            lefts.push_back(b.left() - gap - size.width());
            tops.push_back(b.bottom() + 1 + gap);
            tops.push_back(b.top() - gap - size.height());
        }
    QRect chosen;
    std::pair<int, int> fewest;
    for (const int left : lefts)
        for (const int top : tops) {
            const QRect place(QPoint(std::clamp(left, screen.left(), screen.right() + 1 - size.width()),
                                     std::clamp(top, screen.top(), screen.bottom() + 1 - size.height())),
                              size);
            const std::pair<int, int> covered(CountMet(place, clear.buttons), CountMet(place, clear.controls));
            if (chosen.isNull() || covered < fewest) {
                chosen = place;
                fewest = covered;
            }
        }
    return chosen;
}

} // namespace

QRect PlaceHelpBeside(const HelpKeepClear& clear, const QRect& screen, QSize most)
{
    const QSize least = kLeastHelpSize.boundedTo(most).boundedTo(screen.size());
    const QRect& dialog = clear.dialog;
    // Beside the dialog, where the screen has the most room.
    QRect chosen;
    for (const QRect& room : {QRect(QPoint(dialog.right() + 1, screen.top()), screen.bottomRight()),
                              QRect(screen.topLeft(), QPoint(dialog.left() - 1, screen.bottom())),
                              QRect(QPoint(screen.left(), dialog.bottom() + 1), screen.bottomRight()),
                              QRect(screen.topLeft(), QPoint(screen.right(), dialog.top() - 1))}) {
        const QRect clipped = room.intersected(screen);
        if (Holds(clipped, least) && Area(TakeRoom(clipped, most, dialog)) > Area(chosen))
            chosen = TakeRoom(clipped, most, dialog);
    }
    if (!chosen.isNull())
        return chosen;
    // Over the dialog where it has no controls.
    for (const QRect& room : FreeRooms(screen, clear.controls, least))
        if (Area(TakeRoom(room, most, dialog)) > Area(chosen))
            chosen = TakeRoom(room, most, dialog);
    if (!chosen.isNull())
        return chosen;
    // Clear of the buttons, over the fewest other controls, in a corner of its room.
    int fewest = 0;
    for (const QRect& room : FreeRooms(screen, clear.buttons, least))
        for (const QSize size : {most.boundedTo(room.size()), least})
            for (const QPoint corner : {room.topLeft(), QPoint(room.right() + 1 - size.width(), room.top()),
                                        QPoint(room.left(), room.bottom() + 1 - size.height()),
                                        room.bottomRight() - QPoint(size.width() - 1, size.height() - 1)}) {
                const QRect place(corner, size);
                const int covered = CountMet(place, clear.controls);
                if (chosen.isNull() || covered < fewest || (covered == fewest && Area(place) > Area(chosen))) {
                    chosen = place;
                    fewest = covered;
                }
            }
    return chosen.isNull() ? OverFewestButtons(clear, screen, least) : chosen;
}

bool HelpCovers(const QRect& frame, const HelpKeepClear& clear)
{
    return Meets(frame, clear.controls);
}

namespace {

// The size and place the user gave the window last (without its frame), kept in the profile
// from one run to the next; nothing when none was kept.
std::optional<QRect> SavedPlace()
{
    const QRect place(GetProfileInt(kHelpProfileSection, kHelpProfileLeft, 0), GetProfileInt(kHelpProfileSection, kHelpProfileTop, 0),
                      GetProfileInt(kHelpProfileSection, kHelpProfileWidth, 0),
                      GetProfileInt(kHelpProfileSection, kHelpProfileHeight, 0));
    if (place.width() <= 0 || place.height() <= 0)
        return std::nullopt;
    return place;
}

void SavePlace(const QRect& place)
{
    WriteProfileInt(kHelpProfileSection, kHelpProfileLeft, place.x());
    WriteProfileInt(kHelpProfileSection, kHelpProfileTop, place.y());
    WriteProfileInt(kHelpProfileSection, kHelpProfileWidth, place.width());
    WriteProfileInt(kHelpProfileSection, kHelpProfileHeight, place.height());
}

// A frame the screens now attached show whole stays; one that lies (partly) off them, left
// from another screen layout, is brought onto the screen holding most of it (`fallback`, the
// free area of the screen help is opened on, when none holds any), no larger than that
// screen's free area.
QRect OntoScreens(const QRect& frame, const QRect& fallback)
{
    QRegion shown;
    QRect onto = fallback;
    long long most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        shown += area;
        const QRect common = area.intersected(frame);
        if (const long long size = 1LL * common.width() * common.height(); !common.isEmpty() && size > most) {
            most = size;
            onto = area;
        }
    }
    if (QRegion(frame).subtracted(shown).isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(onto.size());
    const int x = std::clamp(frame.left(), onto.left(), onto.right() + 1 - size.width());
    const int y = std::clamp(frame.top(), onto.top(), onto.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

// The window manager's frame around `window` (none without one, or without a window).
QMargins FrameMargins(QWidget* window)
{
    if (!window)
        return {};
    const QRect frame = FrameOnScreen(window);
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// The frame a window manager gave the help window last in this run; none before.
QMargins& KnownHelpFrame()
{
    static QMargins margins;
    return margins;
}

// Draws a window whole whenever the screen shows more of it. Under a window manager on X, a
// dialog that help lay over was seen to go on showing help's page where help uncovered it
// (moved, shrunk or closed). It lives with the window, so that it also acts once help is gone.
class RedrawOnExpose : public QObject {
public:
    static void Watch(QWidget* window)
    {
        QWindow* native = window->windowHandle();
        if (native && !window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
            native->installEventFilter(new RedrawOnExpose(window));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            m_window->update();
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr QLatin1StringView kName{"brl-redraw-on-expose"};
    explicit RedrawOnExpose(QWidget* window) : QObject(window), m_window(window) { setObjectName(kName); }
    QWidget* m_window;
};

} // namespace

bool HelpFolderHolds(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString program = ToQString(ProgramFolder());
    std::vector<QString> roots;
    for (const char* name : {"help", "helpit", "help.htm", "helpit.htm"})
        roots.push_back(program + u'/' + QLatin1String(name));
    if (const std::string user = GetUserHelpFolder(); !user.empty())
        roots.push_back(ToQString(user));
    std::vector<QString> canonicalRoots;
    for (QString& root : roots) {
        root = QDir::cleanPath(root);
        canonicalRoots.push_back(Canonical(root));
    }
    // As named (so that "../" cannot climb out) and as the file system resolves it (so that a
    // link inside the folder cannot lead out of it).
    const QString path = QDir::cleanPath(url.toLocalFile());
    return UnderAny(path, roots) && UnderAny(Canonical(path), canonicalRoots);
}

HelpWindow::HelpWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of a dialog's kind, so that Qt names its owner to the window manager before
    // the window is mapped, and the window manager puts it above the dialog it is opened from
    // from the start; with a frame a page window has.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(u"Brelvane Mailer ヘルプ"));
    // Help sizes and places itself beside its dialog, on the screen, by rules of its own.
    brl::LeaveWindowToItself(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The mail views' profile: no script, nothing from the network, local files only from
    // the data and program folders, where the help lives.
    m_view = new WebView(WebViewKind::Help, HelpRules(), this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);
    resize(900, 700);
    // A browser's keys for going back and forward.
    const auto onKeys = [this](std::initializer_list<QKeySequence> keys, WebAction action) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, m_view, [this, action] { m_view->Trigger(action); });
    };
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}, WebAction::Back);
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Right)}, WebAction::Forward);
}

void HelpWindow::PlaceFor(const std::vector<QWidget*>& windows, bool usersPlaceStays)
{
    QWidget* dialog = windows.empty() ? nullptr : windows.front();
    const bool beside = dialog && dialog->isVisible();
    // The frame the window manager gave help last; before it ever framed help, that of the
    // window help is asked from stands for it until help is framed (PutFrame).
    const QMargins margins = KnownHelpFrame().isNull() ? FrameMargins(beside ? dialog : QApplication::activeWindow())
                                                       : KnownHelpFrame();
    QScreen* screen = beside && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const HelpKeepClear clear = HelpKeepClearOf(windows);
    m_frame.reset();
    // The user's own size and place come back, unless the place would lie over the controls of
    // the dialog help is asked for: then the window keeps the user's size (as the room lets it)
    // and goes beside the dialog; the place the user gave stays kept for the next time.
    if (const std::optional<QRect> saved = SavedPlace()) {
        const QRect frame = OntoScreens(saved->marginsAdded(margins), available);
        if (!beside || usersPlaceStays || !HelpCovers(frame, clear))
            setGeometry(frame.marginsRemoved(margins));
        else
            PutFrame(PlaceHelpBeside(clear, available, frame.size()), margins);
    } else if (beside) {
        PutFrame(PlaceHelpBeside(clear, available, kMostHelpSize), margins);
    }
    m_placed = geometry();
}

void HelpWindow::KeepOffControlsOf(const std::vector<QWidget*>& windows)
{
    const HelpKeepClear clear = HelpKeepClearOf(windows);
    if (clear.controls.empty() || !HelpCovers(FrameOnScreen(this), clear))
        return;
    KeepUsersPlace();
    QScreen* screen = windows.front()->screen() ? windows.front()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    PutFrame(PlaceHelpBeside(clear, available, FrameOnScreen(this).size()), FrameMargins(this));
    m_placed = geometry();
}

void HelpWindow::PutFrame(const QRect& frame, const QMargins& margins)
{
    setGeometry(frame.marginsRemoved(margins));
    m_frame = frame;
    FitFrame();
}

void HelpWindow::FitFrame()
{
    // Framed by a window manager (none frames it when none runs): the frame it chose is known
    // only now. One of another size than guessed (a dialog without a resize handle, a tool
    // window's thin title) would leave help off the screen or over the controls it was
    // placed clear of; the frame goes where it was placed.
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (!m_frame || margins.isNull())
        return;
    KnownHelpFrame() = margins;
    const QRect client = m_frame->marginsRemoved(margins);
    m_frame.reset();
    if (geometry() != client) {
        setGeometry(client);
        m_placed = client;
    }
}

void HelpWindow::KeepUsersPlace()
{
    // A window the user moved or sized comes back where the user put it, also in the next run
    // (the profile keeps it). The window system changes a window a little by itself: a window
    // manager may shift it by its frame when it maps it, and at a fractional scale the size it
    // hands back is the one asked for rounded to the screen's pixels, a pixel off. Neither is
    // the user's: kept, such a place would come back in place of help's own, over controls
    // the window it is asked from has there by then.
    const QRect now = geometry();
    const QPoint shift = now.topLeft() - m_placed.topLeft();
    const QSize sized = now.size() - m_placed.size();
    if (std::max(std::abs(sized.width()), std::abs(sized.height())) > kUserSizeLeast
        || shift.manhattanLength() > kUserMoveLeast) {
        SavePlace(now);
        m_placed = now;
    }
}

void HelpWindow::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        KeepUsersPlace();
    QWidget::hideEvent(event);
}

void HelpWindow::BelongTo(QWidget* owner)
{
    // Owner and hint are compared as the window system holds them: an owner that was deleted
    // leaves the pointer empty while the hint still names its window, and an owner whose native
    // window was made again is no longer the window help was given.
    QWindow* ownerWindow = owner ? owner->window()->windowHandle() : nullptr;
    if (owner && owner == m_owner && windowHandle() && windowHandle()->transientParent() == ownerWindow)
        return;
    if (m_owner)
        m_owner->removeEventFilter(this);
    m_owner = owner;
    if (owner) {
        owner->installEventFilter(this);
        RedrawOnExpose::Watch(owner);
    }
    // The window stays a window of its own and is never handed to another parent: a window
    // given a new parent is unmapped and mapped again at once, and a window manager that is
    // slow to see the first may lose the second, leaving the window unseen. Only its owner
    // changes, which keeps the modal window from blocking it and keeps it above that window.
    winId();
    SetWindowOwner(windowHandle(), ownerWindow);
    if (isVisible())
        raise();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move))
        FitFrame();
    // A modal window comes up while help is open without a modal owner (asked from the main
    // window or a modeless one, or its dialog closed): help goes to it, as help asked from it
    // would, instead of lying blocked over it where neither its page nor the window manager's
    // close takes anything, and moves off its controls (its help button among them). A message
    // box over help's own dialog leaves help with that dialog: the box is answered first.
    if (watched == windowHandle() && event->type() == QEvent::WindowBlocked && !(m_owner && m_owner->isVisible() && m_owner->isModal())) {
        // Asked once the modal window is shown, where its controls lie.
        QTimer::singleShot(0, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !isVisible() || (m_owner && m_owner->isVisible() && m_owner->isModal()))
                return;
            BelongTo(modal);
            KeepOffControlsOf({modal});
        });
    }
    // The dialog closes: the window goes to the innermost modal window still open (a message
    // box's parent need not be the dialog it came from), or stands on its own when none is left,
    // instead of waiting behind a modal window it does not belong to. It moves off the
    // controls of the window it goes to when it lies over them.
    if (watched == m_owner && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget* next = QApplication::activeModalWidget();
        if (next != watched && next && next->isVisible()) {
            BelongTo(next);
            KeepOffControlsOf({next});
        } else {
            // The closing window may still count as modal while it hides: asked once it is gone.
            QTimer::singleShot(0, this, [this, closed = QPointer<QObject>(watched)] {
                if (m_owner == closed || !m_owner) {
                    BelongTo(QApplication::activeModalWidget());
                    if (m_owner && isVisible())
                        KeepOffControlsOf({m_owner.data()});
                }
            });
        }
    }
    // The window it belongs to comes to the front (the window manager activates it once the
    // message box over it is answered): the window stays in front of it, as the window manager
    // keeps it whenever it knew the owner in time.
    if (watched == m_owner && event->type() == QEvent::WindowActivate && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

HelpWindow* HelpWindow::Instance()
{
    return TheWindow().data();
}

HelpWindow* HelpWindow::ShowPage(const std::string& path, QWidget* from)
{
    if (!TheWindow())
        TheWindow() = new HelpWindow;
    HelpWindow* window = TheWindow().data();
    // A window without an owner would wait behind a running modal dialog for it to close.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* asked = from ? from->window() : nullptr;
    if (!asked || !asked->isVisible() || asked == window)
        asked = modal;
    // Help keeps clear of the window it is asked from, modal or not, and of a modal window that
    // came up over it meanwhile. The main window (a window of no other) is kept clear of as a
    // dialog is where help picks its own place; the place the user gave help, and help already
    // open, stay as they are, since the main window is where the user lays out the others.
    const bool mainWindow = asked && !asked->parentWidget() && !asked->isModal();
    std::vector<QWidget*> windows;
    if (asked)
        windows.push_back(asked);
    if (modal && modal != asked && modal->isVisible())
        windows.push_back(modal);
    if (!window->isVisible())
        window->PlaceFor(windows, mainWindow);
    else if (!windows.empty() && !mainWindow)
        window->KeepOffControlsOf(windows);
    // Asked from the main window, help belongs to none: the main window can come in front of it.
    window->BelongTo(modal ? modal : mainWindow ? nullptr : asked);
    // The window manager's frame is known once it framed the window (FitFrame).
    window->winId();
    window->windowHandle()->installEventFilter(window);
    window->m_pageFile = path;
    window->m_view->load(QUrl::fromLocalFile(ToQString(path)));
    window->show();
    // Shown with no owner, Qt names the whole program as its owner: the hint is taken back, so
    // that the program's other windows can come in front of it.
    SetWindowOwner(window->windowHandle(), window->windowHandle()->transientParent());
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace brl
