// The pop-up choice list: per-line records, its own line painting, owner messages.
#include "controls/ui/list_box_ebx.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Turns the text format bits of a line into Qt alignment. Where bits conflict, centre wins over
// right and vertical centre over bottom; with none of them set the text goes to the top left.
Qt::Alignment AlignmentOf(int format)
{
    Qt::Alignment align = Qt::AlignLeft;
    if (format & brl::kDtCenter)
        align = Qt::AlignHCenter;
    else if (format & brl::kDtRight)
        align = Qt::AlignRight;
    // Lines are single lines: vertical placement follows the format, top by default.
    if (format & brl::kDtVCenter)
        return align | Qt::AlignVCenter;
    if (format & brl::kDtBottom)
        return align | Qt::AlignBottom;
    return align | Qt::AlignTop;
}

// Paints a line from its text in the item and its colours and format in the list's record for the
// same row.
class LineDelegate : public QStyledItemDelegate {
public:
    explicit LineDelegate(CListBoxEBX* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width comes from the standard measurement, but the height is the list's own, so that
        // SetLineHeight decides it and not the style.
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_list->LineHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CListBoxEBX::LineRecord* record = m_list->GetRecord(index.row());
        if (!record)
            return;
        const bool selected = option.state & QStyle::State_Selected;
        // The default marker is resolved at each painting and not when the line is added, so such
        // lines follow a change of the system colours after a mere repaint.
        ColorRef background = record->background == brl::kSystemDefaultColor
                                  ? brl::GetSysColor(brl::SysColor::Window) : record->background;
        ColorRef text = record->text == brl::kSystemDefaultColor
                            ? brl::GetSysColor(brl::SysColor::WindowText) : record->text;
        // Selection overrides the line's own colours too, so a coloured line looks like any other
        // while it is selected.
        if (selected) {
            background = brl::GetSysColor(brl::SysColor::Highlight);
            text = 0xFFFFFF;
        }
        painter->save();
        painter->fillRect(option.rect, brl::ToQColor(background));
        painter->setPen(brl::ToQColor(text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(2, 2, -2, -2), AlignmentOf(record->format) | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    CListBoxEBX* m_list;
};

} // namespace

CListBoxEBX::CListBoxEBX(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new LineDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

CListBoxEBX::~CListBoxEBX()
{
    hide();
    // The list is emptied before the message goes out, so an owner that looks at it while handling
    // the message finds no lines. Connections still work here, as QObject drops them later in its
    // own destructor.
    DeleteAllItems();
    emit ownerMessage(brl::kListBoxEscape, 0);
}

// Inserts the item and its record at the same position; row i and m_records[i] must keep
// describing the same line, since the lookups rely on it. A position equal to count() appends; one
// outside 0 to count() is refused with -1, not moved to the end.
int CListBoxEBX::InsertItem(const std::string& text, int position, const LineRecord& record)
{
    if (position < 0 || position > count())
        return -1;
    insertItem(position, brl::ToQString(text));
    m_records.insert(m_records.begin() + position, record);
    return position;
}

int CListBoxEBX::AddItem(const std::string& text, const LineRecord& record)
{
    return InsertItem(text, count(), record);
}

// Checks an index for the other methods: -1 stands for the current line, and the result is -1 if
// there is no such line or no current one. With three lines, 2 stays 2, while 3 and -2 both give
// -1.
int CListBoxEBX::Resolve(int index) const
{
    if (index == -1)
        index = currentRow();
    return index >= 0 && index < count() ? index : -1;
}

int CListBoxEBX::DeleteItem(int index)
{
    const int row = Resolve(index);
    if (row < 0)
        return 0;
    // takeItem hands the item over to the caller, so it must be deleted here. Its record goes
    // next, to keep the rows in step.
    delete takeItem(row);
    m_records.erase(m_records.begin() + row);
    return 1;
}

void CListBoxEBX::DeleteAllItems()
{
    clear();
    m_records.clear();
}

// Shared body of the setters below: finds the line, lets apply change one field of its record, and
// repaints just that line. Returns 1, or 0 if there is no such line. As apply is a plain function
// pointer, the setters' lambdas cannot capture and get the new value as an argument.
int CListBoxEBX::Update(int index, void (*apply)(LineRecord&, int), int value)
{
    const int row = Resolve(index);
    if (row < 0)
        return 0;
    apply(m_records[static_cast<std::size_t>(row)], value);
    viewport()->update(visualItemRect(item(row)));
    return 1;
}

int CListBoxEBX::SetItemBkColor(int index, ColorRef color)
{
    return Update(index, [](LineRecord& r, int v) { r.background = static_cast<ColorRef>(v); }, static_cast<int>(color));
}

int CListBoxEBX::SetItemTextColor(int index, ColorRef color)
{
    return Update(index, [](LineRecord& r, int v) { r.text = static_cast<ColorRef>(v); }, static_cast<int>(color));
}

int CListBoxEBX::SetItemFormat(int index, int format)
{
    return Update(index, [](LineRecord& r, int v) { r.format = v; }, format);
}

int CListBoxEBX::SetItemValue5(int index, int value)
{
    return Update(index, [](LineRecord& r, int v) { r.value5 = v; }, value);
}

int CListBoxEBX::SetItemValue6(int index, int value)
{
    return Update(index, [](LineRecord& r, int v) { r.value6 = v; }, value);
}

bool CListBoxEBX::IsItem(int index) const
{
    return Resolve(index) >= 0;
}

// The pointer leads into m_records, so adding or deleting lines can invalidate it; use it at once,
// as the delegate does.
const CListBoxEBX::LineRecord* CListBoxEBX::GetRecord(int index) const
{
    const int row = Resolve(index);
    return row < 0 ? nullptr : &m_records[static_cast<std::size_t>(row)];
}

std::string CListBoxEBX::GetItemText(int index) const
{
    const int row = Resolve(index);
    return row < 0 ? std::string() : brl::FromQString(item(row)->text());
}

void CListBoxEBX::SetLineHeight(int height)
{
    m_fixedHeight = height;
    // The views ask for size hints during layout, so the new height needs a fresh one to take
    // effect.
    doItemsLayout();
}

int CListBoxEBX::LineHeight() const
{
    // A fixed height of zero or less means the font's height. The 6 extra pixels apply either way:
    // a fixed 20 gives lines of 26, of which the delegate's 2 pixel margins leave 22 for the text.
    return (m_fixedHeight > 0 ? m_fixedHeight : fontMetrics().height()) + 6;
}

void CListBoxEBX::Post(int code, int value)
{
    // The message leaves from the event loop, after the current handler has returned, so the owner
    // may react freely, even by deleting the list. With this as the context, a message still
    // waiting is dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [this, code, value] { emit ownerMessage(code, value); });
}

void CListBoxEBX::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Sent directly and before hiding, so the owner gets the row while the list is still
        // shown; the row is -1 without a current line. Escape, by contrast, leaves the hiding to
        // the owner.
        emit ownerMessage(brl::kListBoxEnter, currentRow());
        hide();
        return;
    case Qt::Key_Escape:
        emit ownerMessage(brl::kListBoxEscape, 0);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        QListWidget::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Any other key closes the list, and a printable one is passed on by its first UTF-16 unit:
    // typing "a" posts 97. Keys without text, such as Home, just close it.
    hide();
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint())
        Post(brl::kListBoxChar, text.at(0).unicode());
}

void CListBoxEBX::mousePressEvent(QMouseEvent* event)
{
    // Sent before the base class handles the click, so the current row is still the old one at
    // this moment.
    if (event->button() == Qt::LeftButton)
        emit ownerMessage(brl::kListBoxPress, 0);
    QListWidget::mousePressEvent(event);
}

void CListBoxEBX::mouseReleaseEvent(QMouseEvent* event)
{
    // Here the base class goes first and the message is posted, so the owner hears of it after the
    // click is fully handled. It carries 0 and not the row.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Post(brl::kListBoxRelease, 0);
}

void CListBoxEBX::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    hide();
}

void CListBoxEBX::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    // The delegate reads system colours while painting, so a repaint is enough; no record has to
    // change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        viewport()->update();
}
