// The program's own help window and the page that keeps it inside the help.
#include "addrlist/ui/help_window.h"

#include "core/help_pages.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/window_owner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeySequence>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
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
// treated as a mail's link is (asked for, or refused), and script never runs.
class HelpWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (HelpFolderHolds(url) || url.toString() == u"about:blank")
            return true;
        if (type == NavigationTypeLinkClicked || isMainFrame)
            OpenMailLink(url);
        return false;
    }
    // The help pages open no windows of their own.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The size the window opens at; less where the screen has less room.
constexpr QSize kHelpSize(900, 700);
// Beside a dialog there is room for the window when this much of it fits there.
constexpr QSize kLeastHelpSize(480, 360);
// Between the window and the dialog's buttons.
constexpr int kGap = 8;

// The dialog's own buttons (OK, キャンセル, ヘルプ and the like: those on the dialog itself or
// in its button box, not those of its pages) in screen coordinates.
QRect ButtonsOf(QWidget* dialog)
{
    QRect all;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        QWidget* holder = button->parentWidget();
        if (button->isVisible() && (holder == dialog || qobject_cast<QDialogButtonBox*>(holder)))
            all |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }
    return all;
}

// The part of `room` a window of at most `wanted` takes, as near the dialog's top left corner
// as the room lets it be.
QRect TakeRoom(const QRect& room, QSize wanted, const QRect& dialog)
{
    const QSize size = wanted.boundedTo(room.size());
    const int x = std::clamp(dialog.left(), room.left(), room.right() + 1 - size.width());
    const int y = std::clamp(dialog.top(), room.top(), room.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

// Where the window goes (its frame, in screen coordinates) for a dialog whose frame is
// `dialog` and whose buttons lie in `buttons`: beside the dialog where the screen has room,
// else over the part of the dialog away from its buttons.
QRect PlaceForDialog(const QRect& dialog, const QRect& buttons, const QRect& screen, QSize wanted)
{
    auto area = [&](const QRect& room) {
        const QSize size = wanted.boundedTo(room.size());
        return room.width() >= kLeastHelpSize.width() && room.height() >= kLeastHelpSize.height()
                   ? size.width() * size.height()
                   : 0;
    };
    auto best = [&](std::initializer_list<QRect> rooms) {
        QRect chosen;
        int most = 0;
        for (const QRect& room : rooms)
            if (const int a = area(room); a > most) {
                most = a;
                chosen = room;
            }
        return chosen;
    };
    const QRect beside = best({
        QRect(QPoint(dialog.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(dialog.left() - 1, screen.bottom())),
        QRect(QPoint(screen.left(), dialog.bottom() + 1), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), dialog.top() - 1)),
    });
    if (!beside.isNull())
        return TakeRoom(beside, wanted, dialog);
    if (buttons.isEmpty())
        return TakeRoom(screen, wanted, dialog);
    const QRect away = best({
        QRect(QPoint(buttons.right() + 1 + kGap, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(buttons.left() - 1 - kGap, screen.bottom())),
        QRect(QPoint(screen.left(), buttons.bottom() + 1 + kGap), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), buttons.top() - 1 - kGap)),
    });
    return TakeRoom(away.isNull() ? screen : away, wanted, dialog);
}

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
    PrepareWindowForWebViews(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    // The mail views' profile: no script, nothing from the network, local files only from
    // the data and program folders, where the help lives.
    m_view->setPage(new HelpWebPage(MailWebProfile(), m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);
    resize(900, 700);
    // A browser's keys for going back and forward.
    const auto onKeys = [this](std::initializer_list<QKeySequence> keys, QWebEnginePage::WebAction action) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, m_view, [this, action] { m_view->triggerPageAction(action); });
    };
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}, QWebEnginePage::Back);
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Right)}, QWebEnginePage::Forward);
}

void HelpWindow::PlaceFor(QWidget* dialog)
{
    const bool beside = dialog && dialog->isVisible();
    // Our frame will be what the window manager gave the dialog (or the window help is opened
    // from).
    QMargins margins;
    if (QWidget* framed = beside ? dialog : QApplication::activeWindow()) {
        const QRect frame = framed->frameGeometry();
        const QRect inner = framed->geometry();
        margins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    }
    QScreen* screen = beside && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (const std::optional<QRect> place = SavedPlace()) {
        setGeometry(OntoScreens(place->marginsAdded(margins), available).marginsRemoved(margins));
    } else if (beside) {
        const QRect place = PlaceForDialog(dialog->frameGeometry(), ButtonsOf(dialog), available, kHelpSize.grownBy(margins));
        setGeometry(place.marginsRemoved(margins));
    }
    m_placed = geometry();
}

void HelpWindow::hideEvent(QHideEvent* event)
{
    // A window the user moved or sized comes back where the user put it, also in the next run
    // (the profile keeps it). A window manager may shift a window by its frame when it maps
    // it; that is no move of the user's.
    const QRect now = geometry();
    const QPoint shift = now.topLeft() - m_placed.topLeft();
    if (!event->spontaneous() && (now.size() != m_placed.size() || shift.manhattanLength() > kUserMoveLeast)) {
        SavePlace(now);
        m_placed = now;
    }
    QWidget::hideEvent(event);
}

void HelpWindow::BelongTo(QWidget* owner)
{
    if (owner == m_owner)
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
    SetWindowOwner(windowHandle(), owner ? owner->window()->windowHandle() : nullptr);
    if (isVisible())
        raise();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog closes: the window goes to the innermost modal window still open (a message
    // box's parent need not be the dialog it came from), or stands on its own when none is left,
    // instead of waiting behind a modal window it does not belong to.
    if (watched == m_owner && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget* next = QApplication::activeModalWidget();
        if (next != watched && next && next->isVisible()) {
            BelongTo(next);
        } else {
            // The closing window may still count as modal while it hides: asked once it is gone.
            QTimer::singleShot(0, this, [this, closed = QPointer<QObject>(watched)] {
                if (m_owner == closed || !m_owner)
                    BelongTo(QApplication::activeModalWidget());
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

HelpWindow* HelpWindow::ShowPage(const std::string& path)
{
    if (!TheWindow())
        TheWindow() = new HelpWindow;
    HelpWindow* window = TheWindow().data();
    // A window without an owner would wait behind a running modal dialog for it to close.
    QWidget* dialog = QApplication::activeModalWidget();
    if (!window->isVisible())
        window->PlaceFor(dialog);
    window->BelongTo(dialog);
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
