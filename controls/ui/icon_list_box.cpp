// Measuring and painting of the icon list box.
#include "controls/ui/icon_list_box.h"

#include "platform/codec.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kIndent = 13;

// Where a line's text starts: after the image room, and the indent of image 0.
int TextStart(bool images, int data)
{
    return (images ? 24 : 4) + (data == 0 ? kIndent : 0);
}
} // namespace

class IconListDelegate : public QStyledItemDelegate {
public:
    explicit IconListDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(10, m_list->LineHeight());
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int data = index.data(kDataRole).toInt();
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = m_list->isEnabled();
        QRect r = option.rect;
        p->fillRect(r, selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base));
        const int imageX = r.left() + 2 + (data == 0 ? kIndent : 0);
        const int textX = r.left() + TextStart(m_list->m_images != nullptr, data);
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

int CIconListBox::LineHeight() const
{
    // The glyphs of every line's text, from its baseline; the line box of a Japanese font is
    // far taller than they are, so a line lower than the box still shows them whole.
    const QFontMetricsF metrics(font());
    QRectF glyphs;
    for (int i = 0; i < count(); ++i)
        glyphs |= metrics.tightBoundingRect(item(i)->text());
    if (glyphs.isEmpty())
        return kLineHeight;
    // The text is centred on the line by its line box, as the delegate draws it, its baseline
    // on a whole pixel.
    const auto whole = [&](int h) {
        const qreal baseline = std::round((h - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent());
        return baseline + glyphs.top() >= 0 && baseline + glyphs.bottom() <= h;
    };
    int height = kLineHeight;
    while (!whole(height) && height < metrics.height() + glyphs.height())
        ++height;
    return height;
}

int CIconListBox::WidthNeeded() const
{
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        const QString text = item(i)->text();
        const int advance = m_tabStops ? metrics.size(Qt::TextExpandTabs, text).width() : metrics.horizontalAdvance(text);
        widest = std::max(widest, TextStart(m_images != nullptr, item(i)->data(kDataRole).toInt()) + advance);
    }
    // A pixel beside the text, as a list box draws it, and the frame on both sides.
    return widest + 2 + 2 * frameWidth();
}
