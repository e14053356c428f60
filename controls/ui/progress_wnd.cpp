// The progress window: creation, layout, position memory, cancel and message pumping.
#include "controls/ui/progress_wnd.h"

#include "controls/progress_logic.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {
// Shows the progress of long work that runs on the UI thread itself. Create() builds the widgets,
// lays them out and places the window; the work then reports through SetPos() and SetText() and
// calls PeekAndPump() between steps so that input and painting get through. The button, Escape and
// a click caught by the event filter all end in Cancel(), which only sets a flag the work has to
// check. DestroyWindow() stores the position and clears the pointers, and a null m_window makes
// most other methods do nothing.
constexpr size_t kMaxText = 511;

class ProgressWindow : public QWidget {
public:
    explicit ProgressWindow(QWidget* owner)
        : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
    {
        // Closing must only hide the window, as DestroyWindow() deletes it itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, brl::ToQColor(GetThemeFaceColor()));
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
        setCursor(Qt::BusyCursor);
    }
};
} // namespace

CProgressWnd::CProgressWnd() : m_cancelText("ｷｬﾝｾﾙ"_sj) {}

CProgressWnd::CProgressWnd(QWidget* parent, const std::string& title, bool smooth) : CProgressWnd()
{
    m_title = title;
    Create(parent, title, smooth);
}

CProgressWnd::~CProgressWnd()
{
    DestroyWindow();
}

bool CProgressWnd::Create(QWidget* parent, const std::string& title, bool smooth)
{
    // An existing window is kept as it is; the new title and smoothness are ignored.
    if (m_window)
        return true;
    m_title = title;
    QWidget* owner = parent;
    if (!owner) {
        // Without a parent, the first visible top-level window in Qt's list becomes the owner. It
        // may be none, and then m_owner stays null.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow()) {
                owner = w;
                break;
            }
        }
    }
    m_owner = owner;
    auto* window = new ProgressWindow(owner);
    window->setWindowTitle(brl::ToQString(title));
    m_window = window;

    m_text = new QLabel(window);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    brl::SetControlId(m_text, kTextId);

    m_bar = new CMacProgressCtrl(window);
    m_bar->SetSmooth(smooth);
    // Range and step come from the members, so a step set before the window existed, or a range
    // from an earlier window, carries over.
    m_bar->SetRange(m_lower, m_upper);
    m_bar->SetStep(m_step);
    brl::SetControlId(m_bar, kBarId);
    m_bar->SetBkColor(brl::GetColorTone() != 0 ? 0xF5C2A3 : 0x969696);

    m_cancelButton = new QPushButton(brl::ToQString(m_cancelText), window);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();
    brl::SetControlId(m_cancelButton, kCancelId);
    connect(m_cancelButton, &QPushButton::clicked, this, &CProgressWnd::Cancel);

    const QFont dialogFont = brl::MainDialogFont();
    m_text->setFont(dialogFont);
    m_cancelButton->setFont(dialogFont);

    // Layout() fixes the size first because RestorePosition() needs it for centring, and the
    // window is shown only once it is in place.
    Layout();
    window->move(0, 0);
    RestorePosition();
    window->show();
    window->raise();
    return true;
}

void CProgressWnd::Layout()
{
    // The text area is measured in the system message font for the given number of lines.
    QFont messageFont = QApplication::font();
    QFontMetrics fm(messageFont);
    QString probe = QStringLiteral("M");
    // Builds one "M" per line, so the default of 4 lines measures "M\nM\nM\nM".
    for (int i = 1; i < m_lines; ++i)
        probe += QStringLiteral("\nM");
    int textHeight = fm.boundingRect(QRect(0, 0, kWidth, 10000), Qt::AlignLeft, probe).height();
    QRect text(10, 10, kWidth, textHeight);
    m_text->setGeometry(text);
    const int textBottom = text.top() + text.height();
    m_bar->setGeometry(QRect(QPoint(20, textBottom), QPoint(kWidth - 1, textBottom + 15 - 1)));
    // With kWidth 390 the window is 410 wide, the bar runs from x 20 to 389 and the button starts
    // at (410 - 100) / 2 = 155. Downwards, for a text height h, the bar takes h + 10 to h + 25 and
    // the button h + 40 to h + 60, which leaves 5 pixels below it.
    const int clientWidth = kWidth + 20;
    const int clientHeight = textHeight + 30 + 35;
    m_window->setFixedSize(clientWidth, clientHeight);
    m_cancelButton->setGeometry((clientWidth - 100) / 2, clientHeight - 5 - 20, 100, 20);
}

void CProgressWnd::RestorePosition()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int x = -1;
    int y = -1;
    if (m_savePosition) {
        x = brl::GetProfileInt(brl::kProgressProfileSection, brl::kProgressProfileX, -1);
        y = brl::GetProfileInt(brl::kProgressProfileSection, brl::kProgressProfileY, -1);
    }
    // A saved corner is used only while it still fits the primary screen; otherwise the window is
    // centred on the visible owner, or on the screen without one.
    if (!m_savePosition || brl::IsSavedPositionOffScreen(x, y, screenRect.width(), screenRect.height())) {
        QRect area = (m_owner && m_owner->isVisible()) ? brl::FrameOnScreen(m_owner->window()) : screenRect;
        QSize size = brl::FrameOnScreen(m_window).size();
        m_window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        m_window->move(x, y);
    }
}

// Does nothing on a second call, so the destructor can follow an earlier Cancel() or explicit
// call.
void CProgressWnd::DestroyWindow()
{
    if (!m_window)
        return;
    if (m_savePosition) {
        QPoint corner = m_window->pos();
        brl::WriteProfileInt(brl::kProgressProfileSection, brl::kProgressProfileX, corner.x());
        brl::WriteProfileInt(brl::kProgressProfileSection, brl::kProgressProfileY, corner.y());
    }
    if (m_modal) {
        if (m_owner)
            m_owner->setEnabled(true);
        m_modal = false;
    }
    // The members are cleared before the window goes, so code that runs during hide() or the
    // deletion already finds no window. The label, bar and button are its children and are deleted
    // with it.
    QWidget* window = m_window;
    m_window = nullptr;
    m_bar = nullptr;
    m_text = nullptr;
    m_cancelButton = nullptr;
    window->hide();
    delete window;
}

// Returns at once and runs no event loop: modal here means that the owner is disabled until
// DestroyWindow() enables it again.
bool CProgressWnd::GoModal(const std::string& title, bool smooth)
{
    if (!m_window && !Create(m_owner, title, smooth))
        return false;
    if (m_owner)
        m_owner->setEnabled(false);
    // Disabling the owner also disables its children, this window among them. A child that is a
    // window can be enabled again while its parent stays disabled.
    m_window->setEnabled(true);
    m_modal = true;
    return true;
}

bool CProgressWnd::IsVisible() const
{
    return m_window && m_window->isVisible();
}

void CProgressWnd::ShowCancelButton(bool show)
{
    if (m_cancelButton)
        m_cancelButton->setVisible(show);
}

void CProgressWnd::ShowNoActivate()
{
    if (m_window && !m_window->isVisible()) {
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        m_window->show();
    }
}

void CProgressWnd::SetRange(int lower, int upper, int step)
{
    if (!m_window)
        return;
    m_bar->SetRange(lower, upper);
    m_bar->SetStep(step);
    m_lower = lower;
    m_upper = upper;
    m_step = step;
}

int CProgressWnd::SetPos(int pos)
{
    if (!m_window)
        return m_pos;
    // Reporting a position brings a hidden window back without taking the focus. That includes one
    // hidden by Cancel(), so the work should stop reporting once it is cancelled.
    ShowNoActivate();
    m_pos = pos;
    return m_bar->SetPos(pos);
}

int CProgressWnd::OffsetPos(int delta)
{
    return SetPos(m_pos + delta);
}

int CProgressWnd::StepIt()
{
    return SetPos(m_pos + m_step);
}

int CProgressWnd::SetStep(int step)
{
    int old = m_step;
    m_step = step;
    if (m_bar)
        m_bar->SetStep(step);
    return old;
}

// Also resets the cancelled flag, ready for another run. It needs a window, so after a modal
// cancel, which destroys it, Create() has to come first.
void CProgressWnd::Clear()
{
    if (!m_window)
        return;
    m_text->clear();
    m_pos = 0;
    m_bar->SetPos(0);
    m_cancelled = false;
    m_window->update();
}

void CProgressWnd::SetText(const std::string& text)
{
    if (!m_window)
        return;
    m_text->setText(brl::ToQString(std::string_view(text).substr(0, kMaxText)));
}

void CProgressWnd::Cancel()
{
    m_cancelled = true;
    if (m_window)
        m_window->hide();
    // Destroying the modal window enables the owner again, which has to happen before the owner is
    // activated below.
    if (m_modal)
        DestroyWindow();
    if (m_owner) {
        m_owner->window()->raise();
        m_owner->window()->activateWindow();
    }
}

bool CProgressWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so it sees events for every object. Once m_cancelled is
    // set, later events of the same pump cause no second Cancel().
    if (m_pumping && !m_cancelled) {
        if (event->type() == QEvent::KeyPress && m_cancelOnEscape) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Cancel();
                return false;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_modal && m_cancelButton) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The release may be addressed to any widget, so it is compared with the button's
            // rectangle in screen coordinates.
            QPoint global = me->globalPosition().toPoint();
            QRect button(m_cancelButton->mapToGlobal(QPoint(0, 0)), m_cancelButton->size());
            if (button.contains(global))
                Cancel();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CProgressWnd::PeekAndPump(bool cancelOnEscape)
{
    if (m_modal && m_window && !m_window->isActiveWindow())
        m_window->activateWindow();
    // Once cancelled, no more events are processed and each call answers true until Clear() resets
    // the flag.
    if (m_cancelled)
        return true;
    m_cancelOnEscape = cancelOnEscape;
    m_pumping = true;
    qApp->installEventFilter(this);
    // Slots and timers of the whole application can run inside this call, including ones that
    // cancel or destroy this window, so m_cancelled is read afterwards.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
    m_pumping = false;
    return m_cancelled;
}
