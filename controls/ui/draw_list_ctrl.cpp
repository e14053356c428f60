// The drawn list: row colours through its delegate, the empty-list text over the viewport.
#include "controls/ui/draw_list_ctrl.h"

#include "controls/list_colors.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Paints a flat list whose row colours are worked out at draw time rather than stored in the
// items. The owner fills the rows and attaches a number to each; the delegate reads that number
// back through GetItemData, together with the list's scheme, when Qt asks how a cell looks. With
// no rows, paintEvent writes a notice in the area PlaceholderRect gives.
constexpr int kDataRole = Qt::UserRole + 1;

class SchemeDelegate : public QStyledItemDelegate {
public:
    explicit SchemeDelegate(CCDrawListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const std::intptr_t data = m_list->GetItemData(index.row());
        // No colours returned leaves the style's own look. The scheme is read afresh here, so a
        // changed m_colorScheme shows only as rows are repainted.
        if (const auto colors = brl::DrawListRowColors(m_list->m_colorScheme, index.row(), data)) {
            option->backgroundBrush = QBrush(brl::ToQColor(colors->background));
            option->palette.setColor(QPalette::Text, brl::ToQColor(colors->text));
        }
    }

private:
    CCDrawListCtrl* m_list;
};

} // namespace

CCDrawListCtrl::CCDrawListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemDelegate(new SchemeDelegate(this));
}

int CCDrawListCtrl::InsertItem(int row, const std::string& text)
{
    // With 3 rows, -1 becomes 0 and 10 becomes 3, an append; the caller gets the clamped row back.
    row = std::clamp(row, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem(QStringList{brl::ToQString(text)});
    insertTopLevelItem(row, item);
    return row;
}

void CCDrawListCtrl::SetItemText(int row, int column, const std::string& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, brl::ToQString(text));
}

void CCDrawListCtrl::SetItemData(int row, std::intptr_t data)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t CCDrawListCtrl::GetItemData(int row) const
{
    // A missing row and a row not yet given data both read as 0.
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? static_cast<std::intptr_t>(item->data(0, kDataRole).toLongLong()) : 0;
}

QRect CCDrawListCtrl::PlaceholderRect() const
{
    // 13 pixels below the header (3 below the top edge without one, then 10 more).
    int base = 0;
    if (!header()->isHidden())
        base = header()->mapTo(this, QPoint(0, header()->height())).y();
    // A header ending at y 25 puts the text at 38; a list only 30 high would leave -8, so the
    // height stops at 0.
    return QRect(0, base + 13, width(), std::max(height() - base - 13, 0));
}

void CCDrawListCtrl::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() != 0)
        return;
    QPainter painter(viewport());
    painter.setFont(brl::MainDialogFont());
    painter.setPen(palette().color(QPalette::Text));
    // The painter counts from the viewport's corner, PlaceholderRect from the list's: with the
    // viewport at y 25, 38 becomes 13.
    const QRect place = PlaceholderRect().translated(-viewport()->mapTo(this, QPoint(0, 0)));
    painter.drawText(place, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     brl::ToQString("表示ﾃﾞｰﾀがありません。"_sj));
}
