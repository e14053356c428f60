// The header's tips: measured against the column each time, since columns move and resize.
#include "controls/ui/tool_tip_header_ctrl.h"

#include "controls/list_colors.h"
#include "platform/codec.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QToolTip>

namespace {
constexpr int kNarrowing = 8;
}

CToolTipHeaderCtrl::CToolTipHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void CToolTipHeaderCtrl::CreateTip()
{
    m_active = true;
}

void CToolTipHeaderCtrl::SetColumnTip(int column, const std::string& text, int format)
{
    // The column is not checked here but in ToolRect, so tips may be set before their columns
    // exist; a second call replaces the first.
    m_tips[column] = {brl::ToQString(text), format};
}

QRect CToolTipHeaderCtrl::ToolRect(int column) const
{
    const auto it = m_tips.find(column);
    if (it == m_tips.end() || column < 0 || column >= count())
        return {};
    const int left = sectionViewportPosition(column);
    const int width = sectionSize(column);
    // The part of the header the window shows.
    int clientRight = viewport()->width();
    // Inside a scroll area the visible part can be narrower than the header, so the smaller width
    // is the limit.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parentWidget()))
        clientRight = std::min(clientRight, area->viewport()->width());
    const int textWidth = fontMetrics().horizontalAdvance(it->second.text);
    const auto span = brl::HeaderTipSpan(left, width, textWidth, it->second.format, clientRight, kNarrowing);
    if (!span)
        return {};
    // The span's right end is exclusive, but this QRect constructor takes inclusive corners: left
    // 10 and right 50 cover the pixels 10 to 49.
    return QRect(QPoint(span->left, 0), QPoint(span->right - 1, height() - 1));
}

QString CToolTipHeaderCtrl::TipAt(const QPoint& pos) const
{
    const int column = logicalIndexAt(pos);
    if (column < 0 || !ToolRect(column).contains(pos))
        return {};
    // at() cannot throw here: ToolRect is empty, and so contains no point, for a column without an
    // entry.
    return m_tips.at(column).text;
}

bool CToolTipHeaderCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = m_active ? TipAt(help->pos()) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The request counts as handled even without a tip, so it does not go on to
        // QHeaderView::event.
        return true;
    }
    return QHeaderView::event(event);
}
