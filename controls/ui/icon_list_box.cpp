// Measuring and painting of the icon list box.
#include "controls/ui/icon_list_box.h"

#include "platform/codec.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kIndent = 13;
} // namespace

class IconListDelegate : public QStyledItemDelegate {
public:
    explicit IconListDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(10, CIconListBox::kLineHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int data = index.data(kDataRole).toInt();
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = m_list->isEnabled();
        QRect r = option.rect;
        p->fillRect(r, selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base));
        int imageX = r.left() + 2;
        int textX = r.left() + (m_list->m_images ? 24 : 4);
        if (data == 0) {
            imageX += kIndent;
            textX += kIndent;
        }
        if (m_list->m_images && data != -1 && data >= 0 && data < m_list->m_images->size()) {
            QPixmap pm = (*m_list->m_images)[data].pixmap(16, 16);
            p->drawPixmap(imageX, r.top() + (r.height() - 16) / 2, pm);
        }
        QColor text = !enabled  ? option.palette.color(QPalette::Disabled, QPalette::Text)
                      : selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text);
        p->setPen(text);
        QRect tr(textX, r.top(), r.right() - textX, r.height());
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        if (m_list->m_tabStops)
            flags |= Qt::TextExpandTabs;
        p->drawText(tr, flags, index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(text, 1, Qt::DotLine);
            p->setPen(pen);
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

private:
    CIconListBox* m_list;
};

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new IconListDelegate(this));
    setUniformItemSizes(true);
}

int CIconListBox::InsertString(int index, const std::string& text, int image)
{
    if (index < 0 || index > count())
        index = count();
    auto* item = new QListWidgetItem(brl::ToQString(text));
    item->setData(kDataRole, image);
    insertItem(index, item);
    return index;
}

void CIconListBox::SetItemImage(int index, int image)
{
    if (QListWidgetItem* it = item(index)) {
        it->setData(kDataRole, image);
        viewport()->update();
    }
}

int CIconListBox::GetItemData(int index) const
{
    QListWidgetItem* it = item(index);
    return it ? it->data(kDataRole).toInt() : -1;
}
