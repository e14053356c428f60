// Control tips: size from the lines, placement beside the control, etched frame and text.
#include "controls/ui/mfec_tool_tip.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QPainter>

#include <algorithm>

namespace {
// Keeps the tips of a window's controls in a list and shows one of them at a time as a child
// widget laid over that window. A point leads to a control id, the id to a list entry, and the
// entry's lines to a size and a place; painting then looks the entry up again by the shown id.
// Sizing and painting share the line height, so a tip must be placed before it is painted. Erasing
// clears the size and therefore comes before the placement of the next tip.
constexpr int kNormalLineHeight = 14;
constexpr int kShortLineHeight = 12;   // when the window is shorter than the tip
} // namespace

CMFECToolTip::CMFECToolTip(QWidget* parent) : QWidget(parent)
{
    // Without this the tip would take the mouse events meant for the controls it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

CMFECToolTip::~CMFECToolTip() = default;

const ToolTipInfo* CMFECToolTip::Find(int controlId) const
{
    for (const ToolTipInfo& info : m_tools)
        if (info.controlId == controlId)
            return &info;
    return nullptr;
}

int CMFECToolTip::AddTool(int controlId, const std::vector<std::string>& lines, ColorRef background, ColorRef text)
{
    // A second tip for the same id is kept but not shown, as Find returns the first match;
    // RemoveTool drops them all.
    m_tools.push_back({controlId, lines, text, background});
    return 1;
}

int CMFECToolTip::RemoveTool(int controlId)
{
    if (m_shownId == controlId)
        Erase();
    std::erase_if(m_tools, [controlId](const ToolTipInfo& info) { return info.controlId == controlId; });
    return 1;
}

void CMFECToolTip::CalculateSize(const std::vector<std::string>& lines)
{
    m_lineCount = static_cast<int>(lines.size());
    m_longest = 0;
    for (const std::string& line : lines)
        m_longest = std::max(m_longest, static_cast<int>(line.size()));
    // Lines advance by one pixel less than the line height: three lines of 14 give 3 * 13 + 12 =
    // 51.
    m_height = m_lineCount * (m_lineHeight - 1) + 12;
    // The length is in CP932 bytes, so a double-byte character counts twice; 20 bytes give 10 +
    // 150 = 160.
    m_width = 10 + static_cast<int>(m_longest * 7.5);
}

bool CMFECToolTip::CalculateRect(int controlId, QRect& rect)
{
    QWidget* host = parentWidget();
    const ToolTipInfo* info = Find(controlId);
    QWidget* control = host ? brl::FindControlById(host, controlId) : nullptr;
    if (!info || !control)
        return false;
    m_lineHeight = kNormalLineHeight;
    CalculateSize(info->lines);
    const QRect c(control->mapTo(host, QPoint(0, 0)), control->size());
    const int hostHeight = host->height();
    const int hostWidth = host->width();
    int top = 0;
    if (c.center().y() + m_height < hostHeight) {
        top = c.y() + c.height();
    } else {
        if (hostHeight < m_height) {
            m_lineHeight = kShortLineHeight;
            m_height = m_lineCount * (m_lineHeight - 1) + 12;
            m_width = m_longest * 7 + 10;
        }
        top = hostHeight - 1 - m_height;
    }
    const int centre = c.x() + c.width() / 2;
    int left = centre;
    // A tip that would cross the right edge ends at the control's centre instead. With centre 250,
    // width 160 and a window 300 wide, left becomes 90; without room there either, it is 1.
    if (left + m_width > hostWidth)
        left = centre - m_width >= 0 ? centre - m_width : 1;
    rect = QRect(left, top, m_width, m_height);
    return true;
}

void CMFECToolTip::ShowTip(int controlId)
{
    if (controlId != 0 && controlId == m_shownId)
        return;
    // Listeners run before the old tip goes, and also for an id that has no tip.
    emit tipChanged(controlId);
    Erase();
    QRect rect;
    if (!CalculateRect(controlId, rect))
        return;
    m_shownId = controlId;
    setGeometry(rect);
    raise();
    show();
    repaint();
}

void CMFECToolTip::ShowTipAtPoint(const QPoint& point)
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // The direct child of the window under the point, looking through the tip itself.
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || w->isHidden() || !w->geometry().contains(point))
            continue;
        // The first child hit ends the search, even when it has no id.
        if (const int id = brl::GetControlId(w))
            ShowTip(id);
        return;
    }
}

void CMFECToolTip::Erase()
{
    m_shownId = 0;
    m_height = 0;
    m_width = 0;
    if (isHidden())
        return;
    // Read before hiding; it is in the parent's coordinates, as the parent's repaint needs.
    const QRect rect = geometry();
    hide();
    if (QWidget* host = parentWidget())
        host->repaint(rect);
}

void CMFECToolTip::paintEvent(QPaintEvent*)
{
    const ToolTipInfo* info = Find(m_shownId);
    if (!info)
        return;
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, brl::ToQColor(info->backgroundColor));
    // An etched frame: a sunken line with a raised one inside it.
    const QColor shadow = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonShadow));
    const QColor light = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonHighlight));
    brl::DrawEdgeLines(painter, r, shadow, light);
    brl::DrawEdgeLines(painter, r.adjusted(1, 1, -1, -1), light, shadow);
    painter.setFont(brl::MainDialogFont());
    painter.setPen(brl::ToQColor(info->textColor));
    const int ascent = painter.fontMetrics().ascent();
    int y = 5;
    for (const std::string& line : info->lines) {
        painter.drawText(8, y + ascent, brl::ToQString(line));
        y += m_lineHeight - 1;
    }
}
