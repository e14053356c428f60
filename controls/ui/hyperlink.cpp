// Colours, fitting, hover and opening of the link static.
#include "controls/ui/hyperlink.h"

#include "controls/ui/desktop_open.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

// A label that acts as a link. Hover changes and the setters for colour, underline and visited
// state change fields, and ApplyLook then turns these into font and palette. PositionWindow fits
// the control to its text while automatic sizing is on. A left release inside the label emits
// clicked and then hands the target to the desktop, whose answer comes back through callbacks and
// decides the visited state.
CHyperLink::CHyperLink(QWidget* parent, const std::string& text, const std::string& target)
    : QLabel(parent),
      m_linkColour(brl::MakeRgb(0, 0, 238)),
      m_visitedColour(brl::MakeRgb(85, 26, 139)),
      m_hoverColour(brl::GetSysColor(brl::SysColor::Highlight)),
      m_target(target)
{
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    setText(brl::ToQString(text));
    if (m_target.empty())
        m_target = text;
    if (text.empty())
        setText(brl::ToQString(m_target));
    setCursor(Qt::PointingHandCursor);
    setToolTip(brl::ToQString(m_target));
    ApplyLook();
    PositionWindow();
}

void CHyperLink::ApplyLook()
{
    QFont f = font();
    f.setUnderline(m_underline);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, brl::ToQColor(CurrentColour()));
    setPalette(pal);
    update();
}

ColorRef CHyperLink::CurrentColour() const
{
    // Hover wins over visited, so a visited link still lights up under the mouse.
    if (m_over)
        return m_hoverColour;
    return m_visited ? m_visitedColour : m_linkColour;
}

void CHyperLink::SetURL(const std::string& target)
{
    m_target = target;
    PositionWindow();
    setToolTip(brl::ToQString(target));
}

void CHyperLink::SetUnderline(bool underline)
{
    m_underline = underline;
    ApplyLook();
}

void CHyperLink::SetColours(ColorRef link, ColorRef visited, long long hover)
{
    m_linkColour = link;
    m_visitedColour = visited;
    // Any negative value picks the highlight colour, looked up now and kept until the next call.
    m_hoverColour = hover < 0 ? brl::GetSysColor(brl::SysColor::Highlight) : static_cast<ColorRef>(hover);
    ApplyLook();
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    ApplyLook();
}

void CHyperLink::SetAutoSize(bool autoSize)
{
    m_adjustSize = autoSize;
    PositionWindow();
}

void CHyperLink::SetLinkCursor(std::optional<QCursor> cursor)
{
    setCursor(cursor ? *cursor : QCursor(Qt::PointingHandCursor));
}

void CHyperLink::PositionWindow()
{
    if (!m_adjustSize)
        return;
    QRect r = geometry();
    QSize extent = fontMetrics().size(Qt::TextSingleLine, text());
    const Qt::Alignment a = alignment();
    if (a & Qt::AlignVCenter) {
        // A box 40 high with text 16 high moves its top down 12 and keeps its centre; a second
        // call then finds dy 0, so repeated fitting does not drift.
        int dy = (r.height() - extent.height()) / 2;
        r.setTop(r.top() + dy);
        r.setHeight(extent.height());
    } else {
        r.setHeight(extent.height());
    }
    if (a & Qt::AlignHCenter) {
        int dx = (r.width() - extent.width()) / 2;
        r.setLeft(r.left() + dx);
        r.setWidth(extent.width());
    } else if (a & Qt::AlignRight) {
        // The right edge stays: x 10 and width 100 give right() 109, so text 30 wide starts at 80.
        r.setLeft(r.right() + 1 - extent.width());
    }
    setGeometry(r);
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (!m_over) {
        m_over = true;
        ApplyLook();
    }
}

void CHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (m_over) {
        m_over = false;
        ApplyLook();
    }
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // While a button is held Qt keeps sending moves from outside the label, so hover is worked out
    // from the position.
    bool inside = rect().contains(event->position().toPoint());
    if (inside != m_over) {
        m_over = inside;
        ApplyLook();
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Dragging off the label before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        OpenTarget();
    }
}

void CHyperLink::OpenTarget()
{
    const QUrl url = QUrl::fromUserInput(brl::ToQString(m_target));
    // Should the label be gone when a callback runs, this pointer reads null and the state change
    // is skipped.
    const QPointer<CHyperLink> self(this);
    const auto visited = [self](bool opened) {
        if (self) {
            self->m_visited = opened;
            self->ApplyLook();
        }
    };
    // An opener still at work has most likely put a browser in front with the page: the link
    // looks visited until the opener says otherwise.
    brl::OpenUrlWithDesktopThen(
        url,
        [visited, url](brl::DesktopOpenResult result) {
            // A failure also takes back the visited look given while the opener was still at work.
            // The message needs only the captured address and the result, so it appears even if
            // the label is gone.
            const bool opened = result == brl::DesktopOpenResult::Opened;
            visited(opened);
            if (opened)
                return;
            QApplication::beep();
            brl::ShowMessage(brl::DesktopOpenFailureText(url, result), brl::MB_ICONWARNING);
        },
        [visited] { visited(true); });
}
