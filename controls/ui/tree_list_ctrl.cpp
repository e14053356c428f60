// Rows, painting, clicks and keys of the tree-list control.
#include "controls/ui/tree_list_ctrl.h"

#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// These roles are set on column 0 of a row's item. The header item uses Qt::UserRole too, there
// for the column's alignment format; the two do not clash because they sit on different items.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
// Side of the state glyph and the icon, and also the indentation per level. Painting, GlyphRect
// and the mouse handling all reckon with it, so a change here moves them together.
constexpr int kGlyph = 16;

} // namespace

// Paints each cell itself, so that column 0 can hold indentation, glyph, icon and text, and the
// selection can change its look with the list's focus. It works from the item data that InsertRow
// stored and from the list's images and colour source.
class TreeListDelegate : public QStyledItemDelegate {
public:
    explicit TreeListDelegate(CTreeListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const bool focus = m_list->hasFocus();
        // Stays invalid for an unselected row, which skips the fill below and leaves the view's
        // own background showing.
        QColor background;
        QColor text;
        if (selected) {
            background = focus ? option.palette.color(QPalette::Highlight)
                               : brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonFace));
            text = focus ? option.palette.color(QPalette::HighlightedText) : brl::ToQColor(0x898989);
        } else {
            // The source is asked for column 0 whatever cell is painted, so a row's texts share
            // one colour.
            text = m_list->m_itemColor ? brl::ToQColor(m_list->m_itemColor(index.row(), 0))
                                       : option.palette.color(QPalette::Text);
        }
        if (background.isValid())
            p->fillRect(option.rect, background);
        QRect r = option.rect;
        if (index.column() == 0) {
            int level = index.data(kLevelRole).toInt();
            int state = index.data(kStateRole).toInt();
            // At level 2 the glyph starts 32 pixels into the cell, the icon at 48 and the text at
            // 66. The steps are taken even when glyph or image is absent, so rows of one level
            // stay aligned.
            r.setLeft(r.left() + kGlyph * level);
            QPixmap glyph = brl::TreeStateGlyph(state);
            if (!glyph.isNull())
                p->drawPixmap(r.left(), r.top() + (r.height() - kGlyph) / 2, glyph);
            r.setLeft(r.left() + kGlyph);
            int image = index.data(kImageRole).toInt();
            if (image >= 0 && image < m_list->m_images.size()) {
                QPixmap pm = m_list->m_images[image].pixmap(kGlyph, kGlyph);
                p->drawPixmap(r.left(), r.top() + (r.height() - kGlyph) / 2, pm);
            }
            r.setLeft(r.left() + kGlyph + 2);
        } else {
            r.adjust(4, 0, -4, 0);
        }
        int align = index.data(Qt::TextAlignmentRole).toInt();
        // A cell that was given no alignment, such as one beyond the node's cells, reads as 0.
        if (align == 0)
            align = Qt::AlignLeft;
        p->setPen(text);
        p->setFont(option.font);
        QString s = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width());
        p->drawText(r, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, s);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width(), std::max(s.height(), kGlyph + 2));
    }

private:
    CTreeListCtrl* m_list;
};

// m_nodes receives this control as its TreeListRows, the interface through which it reaches the
// rows. Every row is a top-level item, so Qt's own indentation and branch marks are switched off
// and the delegate shows the depth instead.
CTreeListCtrl::CTreeListCtrl(QWidget* parent) : QTreeWidget(parent), m_nodes(*this)
{
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setItemDelegate(new TreeListDelegate(this));
    // QTreeWidget starts out with one column; without this the first InsertColumn would make a
    // second.
    setColumnCount(0);
    header()->setStretchLastSection(false);
}

int CTreeListCtrl::InsertColumn(int column, const std::string& caption, int format, int width)
{
    int count = columnCount();
    // A negative or too large index appends, and the return value tells the caller the place
    // really used.
    if (column < 0 || column > count)
        column = count;
    setColumnCount(count + 1);
    QTreeWidgetItem* head = headerItem();
    for (int c = count; c > column; --c) {
        head->setText(c, head->text(c - 1));
        setColumnWidth(c, columnWidth(c - 1));
    }
    head->setText(column, brl::ToQString(caption));
    // InsertRow reads this when it makes a row, so columns must be set up before the rows that are
    // to follow their alignment.
    head->setData(column, Qt::UserRole, format);
    setColumnWidth(column, width);
    return column;
}

int CTreeListCtrl::AddItem(const std::string& text, int userValue, int level, bool hasChildren)
{
    return m_nodes.AddItem(text, userValue, level, hasChildren);
}

int CTreeListCtrl::AddNode(int, const std::string& text, int userValue, int level, bool hasChildren)
{
    return m_nodes.AddNode(text, userValue, level, hasChildren);
}

void CTreeListCtrl::DeleteAllItems()
{
    m_nodes.DeleteAllItems();
}

int CTreeListCtrl::Expand(int node, bool expandAll, int& row)
{
    return m_nodes.Expand(node, expandAll, row);
}

void CTreeListCtrl::Collapse(int node, int row)
{
    m_nodes.Collapse(node, row);
}

int CTreeListCtrl::RowNode(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kNodeRole).toInt() : -1;
}

void CTreeListCtrl::InsertRow(int row, int node, int stateImage)
{
    const brl::TreeListNode* n = m_nodes.Node(node);
    if (!n)
        return;
    // The item is filled before it enters the tree, so the view is not notified of each single
    // value.
    auto* item = new QTreeWidgetItem;
    item->setData(0, kNodeRole, node);
    item->setData(0, kStateRole, stateImage);
    item->setData(0, kLevelRole, n->level);
    item->setData(0, kImageRole, n->userValue);
    QTreeWidgetItem* head = headerItem();
    for (int c = 0; c < columnCount() && c < static_cast<int>(n->cells.size()); ++c) {
        item->setText(c, brl::ToQString(n->cells[c]));
        int format = head->data(c, Qt::UserRole).toInt();
        // Format 1 gives right, 2 centred and any other value left. It is stored as an int because
        // the delegate reads it back with toInt().
        item->setData(c, Qt::TextAlignmentRole,
                      format == 1 ? int(Qt::AlignRight) : format == 2 ? int(Qt::AlignHCenter) : int(Qt::AlignLeft));
    }
    insertTopLevelItem(row, item);
}

void CTreeListCtrl::DeleteRow(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    // Selection and current item are cleared before the removal; otherwise Qt would pick a
    // neighbouring row as the new current one and select it.
    item->setSelected(false);
    if (currentItem() == item)
        setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    // takeTopLevelItem hands over ownership, so the item has to be deleted here.
    delete takeTopLevelItem(row);
}

void CTreeListCtrl::SetRowStateImage(int row, int image)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setData(0, kStateRole, image);
}

int CTreeListCtrl::GetRowStateImage(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kStateRole).toInt() : 0;
}

void CTreeListCtrl::SetRowText(int row, int column, const std::string& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, brl::ToQString(text));
}

int CTreeListCtrl::SelectedRow() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first());
}

// Also makes the row the current one, so keyboard movement goes on from it. A row that does not
// exist leaves the selection as it was.
void CTreeListCtrl::SelectRow(int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::string CTreeListCtrl::GetItemTextString(int row, int column) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? brl::FromQString(item->text(column)) : std::string();
}

int CTreeListCtrl::GetItemInt(int row, int column) const
{
    return brl::CellToInt(GetItemTextString(row, column));
}

// Repeats the delegate's arithmetic for the glyph and must change with it. The section position
// already includes horizontal scrolling, so the result is in viewport coordinates.
QRect CTreeListCtrl::GlyphRect(int row) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return {};
    QRect cell = visualItemRect(item);
    int left = header()->sectionViewportPosition(0) + kGlyph * item->data(0, kLevelRole).toInt();
    return QRect(left, cell.top(), kGlyph, cell.height());
}

void CTreeListCtrl::mousePressEvent(QMouseEvent* event)
{
    // Read before the base class handles the press, which may move the selection to the row under
    // the mouse; the value kept is thus the row selected beforehand.
    if (event->button() == Qt::RightButton)
        m_rowAtRightClick = SelectedRow();
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    int row = item ? indexOfTopLevelItem(item) : -1;
    if (row >= 0) {
        int x = pos.x() - header()->sectionViewportPosition(0);
        int level = item->data(0, kLevelRole).toInt();
        // At level 1 this is 32: a press at x = 20 toggles the node, one at x = 5 does nothing,
        // and one at x = 40 is reported as a click. The base class has by then already handled the
        // press in all three cases.
        int iconLeft = kGlyph * level + kGlyph;
        if (x < iconLeft) {
            // Left of the icon: the glyph zone opens or closes the node, the indentation does nothing.
            if (x > kGlyph * level)
                m_nodes.ToggleRow(row);
            return;
        }
    }
    emit parentMessage(kClickMessage, row, 0);
}

// The nodes get the first say; a key that HandleKey does not take falls through to the '*' test
// and then to QTreeWidget.
void CTreeListCtrl::keyPressEvent(QKeyEvent* event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    std::optional<brl::TreeListKey> key;
    switch (event->key()) {
    case Qt::Key_Left: key = brl::TreeListKey::Left; break;
    case Qt::Key_Right: key = brl::TreeListKey::Right; break;
    // Plus and minus act on nodes from the keypad alone; on the main keys they go on to the base
    // class as ordinary typing.
    case Qt::Key_Plus:
        if (keypad)
            key = brl::TreeListKey::Add;
        break;
    case Qt::Key_Minus:
        if (keypad)
            key = brl::TreeListKey::Subtract;
        break;
    default: break;
    }
    if (key && m_nodes.HandleKey(*key)) {
        event->accept();
        return;
    }
    // Tested by the typed text, not the key code, so the star works from the keypad and the main
    // keys alike.
    if (event->text() == QStringLiteral("*")) {
        m_nodes.HandleChar('*');
        // Qt's own '*' opens child items, which this flat list has none of.
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
