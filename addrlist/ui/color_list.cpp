// The list control of the main window's lists and its table adapter over the list model.
#include "addrlist/ui/color_list.h"

#include "controls/ui/ui_support.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <numeric>

// Shows an AddressListModel in a tree view: the list holds cells, images, widths, sort state and
// selection flags, AddressListTableModel reports them to Qt, and CColorList adds colours, sorting,
// dragging and notifications. A change to the rows goes through a begin and end pair of the table
// with the list changed in between, because Qt must hear of it before and after. The selection
// lives twice, in the view and as flags in the list, and the two are kept in step in both
// directions. The counters m_rebuilding and m_settingSelection mark changes made by the code
// itself, so that they are not reported as the user's. While the list's LoadState is not idle, its
// rows are left unread here.
void GetDefaultListColors(int listId, ColorRef& background, ColorRef& text)
{
    using brl::MakeRgb;
    background = MakeRgb(255, 255, 255);
    text = MakeRgb(0, 0, 0);
    switch (listId) {
    case brl::kTrashListId:
        background = MakeRgb(235, 235, 235);
        break;
    case brl::kSpamListId:
    case brl::kSpamSendersListId:
        background = MakeRgb(180, 180, 180);
        break;
    case brl::kDraftsListId:
        background = MakeRgb(255, 255, 231);
        break;
    case brl::kSentListId:
        background = MakeRgb(217, 210, 191);
        break;
    case brl::kHeldListId:
        background = MakeRgb(255, 255, 240);
        break;
    case brl::kRecipientBookListId:
        background = MakeRgb(250, 239, 222);
        break;
    case brl::kGroupListsListId:
        background = brl::LightenListColor(MakeRgb(250, 239, 222));
        if (background == 0)
            background = MakeRgb(255, 255, 255);
        break;
    case brl::kBackupFoldersListId:
        background = MakeRgb(100, 100, 100);
        text = MakeRgb(250, 250, 250);
        break;
    case brl::kExternalStoreListId:
        text = MakeRgb(20, 20, 20);
        break;
    default:
        break;
    }
}

namespace brl {

namespace {

bool IsSlotId(int id)
{
    return id >= kFirstSlotListId && id <= kLastSlotListId;
}

// Mail lists that carry the stored-mail columns and their colours.
bool IsFixedMailListId(int id)
{
    switch (id) {
    case kTrashListId:
    case kSpamListId:
    case kDraftsListId:
    case kSentListId:
    case kHeldListId:
    case kBackupFoldersListId:
    case kExternalStoreListId:
    case 43000:
        return true;
    default:
        return false;
    }
}

// ---- sort keys -----------------------------------------------------------------------

// Folds ASCII capitals of single-byte characters; double-byte characters stay as they are,
// so a trail byte that looks like a letter is never changed.
void AppendFolded(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSjisDoubleByte(text, i)) {
            out.push_back(text[i]);
            out.push_back(text[i + 1]);
            ++i;
            continue;
        }
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
}

// Drops one opening quote at most, so that a quoted name sorts beside the same name without
// quotes. A closing quote stays in the key.
std::string_view WithoutLeadingQuote(std::string_view text)
{
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    return text;
}

// "%02d:%02d %02d/%02d/%04d" (hour, minute, month, day, year) as one comparable number;
// any other text (the "CSV File" rows) sorts first.
std::int64_t NotSendDateKey(std::string_view text)
{
    // The five numbers are taken in the order they stand in the text, whatever separates them.
    // "09:05 03/14/2024" gives 9, 5, 3, 14 and 2024, and the key 202403140905, in which a later
    // moment is always the larger number.
    int v[5] = {0, 0, 0, 0, 0};
    int n = 0;
    bool inNumber = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (!inNumber) {
                // A sixth number means the text is no date, and the row gets -1, below the key of
                // any real date.
                if (n == 5)
                    return -1;
                inNumber = true;
                ++n;
            }
            v[n - 1] = v[n - 1] * 10 + (c - '0');
            // The cap stops a long run of digits before it can overflow the int.
            if (v[n - 1] > 99999)
                return -1;
        } else {
            inNumber = false;
        }
    }
    if (n != 5)
        return -1;
    const std::int64_t year = v[4], month = v[2], day = v[3], hour = v[0], minute = v[1];
    return (((year * 100 + month) * 100 + day) * 100 + hour) * 100 + minute;
}

} // namespace

ColorRef LightenListColor(ColorRef color)
{
    // Half way towards white: visible on white and on the pale list backgrounds alike.
    auto up = [](int c) { return c + (255 - c) / 2; };
    ColorRef lighter = MakeRgb(up(RedOf(color)), up(GreenOf(color)), up(BlueOf(color)));
    // Halving leaves a colour unchanged when each channel is 254 or 255, as 254 + 1 / 2 is still
    // 254. Such a colour is darkened instead, so the result differs from the input: white becomes
    // (239, 239, 239).
    if (lighter == color)
        lighter = MakeRgb(std::max(RedOf(color) - 16, 0), std::max(GreenOf(color) - 16, 0),
                          std::max(BlueOf(color) - 16, 0));
    return lighter;
}

// The whole cell must equal the mark. No value means no known mark: ColorsOf then keeps the text
// colour it has, and a selected row falls back to the standard selection drawing unless it is the
// marked row.
std::optional<ColorRef> MailMarkColor(std::string_view mark)
{
    struct Entry {
        std::string_view mark;
        ColorRef color;
    };
    static const Entry kMarks[] = {
        {"★"_sjv, MakeRgb(255, 132, 0)}, {"▲"_sjv, MakeRgb(0, 0, 128)},
        {"＃"_sjv, MakeRgb(0, 128, 0)},  {"》"_sjv, MakeRgb(0, 0, 255)},
        {"￥"_sjv, MakeRgb(132, 66, 67)}, {"＠"_sjv, MakeRgb(128, 128, 128)},
        {"♪"_sjv, MakeRgb(128, 128, 0)}, {"℡"_sjv, MakeRgb(128, 0, 128)},
    };
    for (const auto& e : kMarks)
        if (mark == e.mark)
            return e.color;
    return std::nullopt;
}

std::optional<ColorRef> MailGlyphColor(std::string_view cell)
{
    if (cell == "∧"_sjv || cell == "∨"_sjv)
        return MakeRgb(220, 20, 60);
    if (cell == "◎"_sjv || cell == "○"_sjv)
        return MakeRgb(0, 0, 255);
    if (cell == "→"_sjv || cell == "⇒"_sjv)
        return MakeRgb(204, 102, 0);
    if (cell == "↑"_sjv || cell == "↓"_sjv || cell == "⇔"_sjv)
        return MakeRgb(33, 36, 195);
    return std::nullopt;
}

std::optional<ColorRef> WebSearchStateColor(int stateImage)
{
    static const ColorRef kColors[] = {
        MakeRgb(33, 36, 195),  MakeRgb(255, 132, 0), MakeRgb(132, 66, 67),  MakeRgb(255, 20, 20),
        MakeRgb(255, 0, 255),  MakeRgb(33, 33, 33),  MakeRgb(133, 133, 133), MakeRgb(100, 100, 100),
    };
    // State images count from 1, the table from 0: image 1 takes the first colour and image 8 the
    // last. Image 0 or a number above 8 has no colour of its own.
    if (stateImage < 1 || stateImage > 8)
        return std::nullopt;
    return kColors[stateImage - 1];
}

std::optional<ColorRef> ValidityCellColor(std::string_view cell)
{
    if (MatchPrefix(cell, "無効"_sjv))
        return MakeRgb(139, 0, 0);
    if (MatchPrefix(cell, "有効"_sjv))
        return MakeRgb(0, 100, 0);
    return std::nullopt;
}

// order[i] is the old number of the row that goes to place i: {2, 0, 1} puts the old third row
// first. The order must name each row once, since a repeated number would duplicate one row and
// lose another; this is not checked. An order of the wrong length leaves the list untouched.
void ReorderListRows(AddressListModel& list, const std::vector<int>& order)
{
    const int rows = list.GetItemCount();
    const int columns = list.ColumnCount();
    if (static_cast<int>(order.size()) != rows)
        return;
    // The rows are copied into a scratch list in the new order and back, one packed
    // allocation per row each way; the cells are never split into separate strings.
    AddressListModel scratch;
    for (int c = 0; c < columns; ++c)
        scratch.AddColumn(list.Column(c).caption, list.Column(c).width, list.Column(c).align);
    scratch.Reserve(rows);
    // One buffer of views serves all the rows. The views point into the list being read, which is
    // why rows go by way of a second list and are not shifted within one.
    std::vector<std::string_view> cells(static_cast<std::size_t>(columns));
    auto copyRow = [&](const AddressListModel& from, int row, AddressListModel& to) {
        for (int c = 0; c < columns; ++c)
            cells[static_cast<std::size_t>(c)] = from.GetItemText(row, c);
        int added = to.AppendRow(cells, from.GetImage(row));
        to.SetSelected(added, from.IsSelected(row));
    };
    for (int i = 0; i < rows; ++i)
        copyRow(list, order[static_cast<std::size_t>(i)], scratch);
    // Emptying and refilling is no edit by the user, so the Changed value from before is put back
    // at the end.
    const int changed = list.Changed;
    list.DeleteAllItems();
    list.Reserve(rows);
    for (int i = 0; i < rows; ++i)
        copyRow(scratch, i, list);
    list.Changed = changed;
}

// Builds one key per row up front, sorts the row numbers by those keys and then moves the rows.
// The result maps each new place to the old row, which SortList uses to find the focused row
// again. With fewer than two rows or a column out of range, the rows stay put and the result is 0,
// 1, 2 and so on.
std::vector<int> SortListRows(AddressListModel& list, int column, bool ascending, bool byDomain)
{
    const int rows = list.GetItemCount();
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    if (rows < 2 || column < 0 || column >= list.ColumnCount())
        return order;
    std::vector<std::int64_t> numbers;
    std::vector<std::string> texts;
    // Two columns do not sort by their text: column 0 of a slot list goes by the row's image
    // number, and column 2 of the not-send list by its date key.
    const bool byImage = column == 0 && IsSlotId(list.ListId);
    const bool byDate = list.ListId == kNotSendListId && column == 2;
    if (byImage || byDate) {
        numbers.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            numbers[static_cast<std::size_t>(r)] =
                byImage ? list.GetImage(r) : NotSendDateKey(list.GetItemText(r, column));
    } else {
        texts.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::string_view text = WithoutLeadingQuote(list.GetItemText(r, column));
            std::string& key = texts[static_cast<std::size_t>(r)];
            if (byDomain) {
                std::size_t at = FindSjisByte(text, '@');
                std::string_view domain = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
                key.reserve(domain.size() + 1 + text.size());
                AppendFolded(key, domain);
                key.push_back('\0');
            } else {
                key.reserve(text.size());
            }
            AppendFolded(key, text);
        }
    }
    auto less = [&](int a, int b) {
        // At least two rows are left at this point, so an empty `numbers` means that the text keys
        // were filled instead.
        if (!numbers.empty())
            return numbers[static_cast<std::size_t>(a)] < numbers[static_cast<std::size_t>(b)];
        const std::string& x = texts[static_cast<std::size_t>(a)];
        const std::string& y = texts[static_cast<std::size_t>(b)];
        return std::string_view(x).compare(y) < 0;   // bytes compared unsigned
    };
    if (ascending)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    ReorderListRows(list, order);
    return order;
}

// ---- AddressListTableModel ------------------------------------------------------------

AddressListTableModel::AddressListTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The list may have been given another observer since, and that one must not be cut off. The same
// test guards the old list in SetList.
AddressListTableModel::~AddressListTableModel()
{
    if (m_list && m_list->Observer() == this)
        m_list->SetObserver(nullptr);
}

void AddressListTableModel::SetList(AddressListModel* list)
{
    beginResetModel();
    if (m_list && m_list->Observer() == this)
        m_list->SetObserver(nullptr);
    m_list = list;
    if (m_list)
        m_list->SetObserver(this);
    // The counts are taken inside the reset and kept. A list that is still loading counts as empty
    // here, until a later Reload, EndReset or RowsAppended reads it when idle.
    m_rows = Readable() ? m_list->GetItemCount() : 0;
    m_columns = m_list ? m_list->ColumnCount() : 0;
    endResetModel();
}

void AddressListTableModel::SetImageProvider(std::function<QIcon(int image)> provider)
{
    m_imageProvider = std::move(provider);
}

bool AddressListTableModel::Readable() const
{
    return m_list && m_list->LoadState.load() == kLoadIdle;
}

int AddressListTableModel::rowCount(const QModelIndex& parent) const
{
    // Answers from the kept count and not from the list, because Qt requires the row count to
    // change only between a begin and an end call, while the list may already hold more or fewer
    // rows.
    return parent.isValid() ? 0 : m_rows;
}

int AddressListTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant AddressListTableModel::data(const QModelIndex& index, int role) const
{
    // An index made earlier can outlive its row, as the list may have shrunk before the table was
    // told; such a cell reads as empty.
    if (!index.isValid() || !Readable() || index.row() >= m_list->GetItemCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return ToQString(m_list->GetItemText(row, column));
    case Qt::DecorationRole:
        if (column == 0 && m_imageProvider && IsSlotId(m_list->ListId))
            return m_imageProvider(m_list->GetImage(row));
        return {};
    case Qt::TextAlignmentRole:
        if (column < m_list->ColumnCount()) {
            int align = m_list->Column(column).align;
            if (align == 1)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            if (align == 2)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        }
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant AddressListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !m_list || section < 0 || section >= m_list->ColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return ToQString(m_list->Column(section).caption);
    if (role == Qt::TextAlignmentRole) {
        int align = m_list->Column(section).align;
        if (align == 1)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (align == 2)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

Qt::ItemFlags AddressListTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void AddressListTableModel::Reload()
{
    beginResetModel();
    m_rows = Readable() ? m_list->GetItemCount() : 0;
    m_columns = m_list ? m_list->ColumnCount() : 0;
    endResetModel();
}

// Opens the bracket for changes to rows or columns: the caller alters the list after this call,
// and EndReset then reads the new counts from it. Reload is for a list that has already changed.
void AddressListTableModel::BeginReset()
{
    beginResetModel();
}

void AddressListTableModel::EndReset()
{
    m_rows = Readable() ? m_list->GetItemCount() : 0;
    m_columns = m_list ? m_list->ColumnCount() : 0;
    endResetModel();
}

// Reports what the list gained since the last count: with 100 rows known and 150 present, rows 100
// to 149 are announced. Fewer rows than before cannot be an append, so the whole table is reset.
// During a load nothing is reported, and the next call after it catches up.
void AddressListTableModel::RowsAppended()
{
    if (!Readable())
        return;
    const int now = m_list->GetItemCount();
    if (now == m_rows)
        return;
    if (now < m_rows) {
        Reload();
        return;
    }
    beginInsertRows(QModelIndex(), m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}

// The list must insert its row between this call and EndInsert, which reads the count back from
// the list. The clamp keeps the announced place within the rows Qt knows of.
void AddressListTableModel::BeginInsert(int row)
{
    row = std::clamp(row, 0, m_rows);
    beginInsertRows(QModelIndex(), row, row);
}

void AddressListTableModel::EndInsert()
{
    m_rows = Readable() ? m_list->GetItemCount() : 0;
    endInsertRows();
}

void AddressListTableModel::BeginRemove(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
}

void AddressListTableModel::EndRemove()
{
    m_rows = Readable() ? m_list->GetItemCount() : 0;
    endRemoveRows();
}

void AddressListTableModel::ListDestroyed()
{
    // Model signals belong to the thread the table lives in. From another thread the pointer alone
    // is dropped: data() then answers with empty values, while the kept counts stay and
    // listDestroyed is not sent.
    if (QThread::currentThread() != thread()) {
        m_list = nullptr;
        return;
    }
    beginResetModel();
    m_list = nullptr;
    m_rows = 0;
    m_columns = 0;
    endResetModel();
    emit listDestroyed();
}

// `removed` is indexed by the row numbers from before the removal, so its length must match the
// kept count; otherwise a full reset replaces the fine steps. For flags 0, 1, 1, 0, 1 it reports
// row 4, then rows 1 to 2, and the count goes from 5 to 4 to 2.
void AddressListTableModel::RowsRemoved(const std::vector<bool>& removed)
{
    if (QThread::currentThread() != thread() || !Readable())
        return;
    if (static_cast<int>(removed.size()) != m_rows) {
        Reload();
        return;
    }
    // Each run of removed rows from the last one, so that the rows before a run keep their
    // numbers while it is reported.
    int row = m_rows - 1;
    while (row >= 0) {
        if (!removed[static_cast<std::size_t>(row)]) {
            --row;
            continue;
        }
        const int last = row;
        while (row > 0 && removed[static_cast<std::size_t>(row - 1)])
            --row;
        beginRemoveRows(QModelIndex(), row, last);
        // The count drops between the two calls for each run, so that rowCount fits what Qt has
        // been told so far, even though the list itself has already lost all the rows.
        m_rows -= last - row + 1;
        endRemoveRows();
        --row;
    }
}

void AddressListTableModel::CellChanged(int row, int column)
{
    QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void AddressListTableModel::RowChanged(int row)
{
    if (m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

void AddressListTableModel::HeaderChanged()
{
    if (m_columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

} // namespace brl

// ---- drawing ---------------------------------------------------------------------------

// Gives each cell the colours the list computes, including the selected rows drawn in their
// own colours (the marked row, rows with a known mark).
class ColorListDelegate : public QStyledItemDelegate {
public:
    explicit ColorListDelegate(CColorList* list) : QStyledItemDelegate(list), m_owner(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        CColorList::CellColors colors = m_owner->ColorsOf(index.row(), index.column(), selected);
        // Without colours of its own, a selected cell is left to the style, which draws the usual
        // highlight.
        if (selected && !colors.custom)
            return;
        // With the selected state still set, the style would paint its highlight instead of the
        // brush set below.
        if (selected)
            option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = QBrush(brl::ToQColor(colors.background));
        option->palette.setColor(QPalette::Text, brl::ToQColor(colors.text));
    }

private:
    CColorList* m_owner;
};

// ---- CColorList ------------------------------------------------------------------------

CColorList::CColorList(QWidget* parent) : QTreeView(parent)
{
    m_table.SetList(m_list);
    setModel(&m_table);
    setItemDelegate(new ColorListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);   // no client edge
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Uniform rows: the view never measures rows, so 100,000 rows scroll as fast as ten.
    setUniformRowHeights(true);
    header()->setSectionsClickable(true);
    header()->setHighlightSections(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Undoes the increment made in rowsAboutToBeRemoved. The two must stay paired: if the counter
    // stayed above zero, selections made by the user would no longer reach the list's flags.
    connect(&m_table, &QAbstractItemModel::rowsRemoved, this, [this] { --m_settingSelection; });
    // The control falls back to its own list when the one it shows goes first.
    connect(&m_table, &brl::AddressListTableModel::listDestroyed, this, [this] { AttachList(nullptr); });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        SortByColumnClick(section, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    // Gives the list its starting columns, colours and sort mark before anything else is attached.
    InitForList(0);
}

CColorList::~CColorList() = default;

// Null stands for the control's own list, so m_list is never null afterwards. The reset in SetList
// comes first, since widths and selection can be applied only once the table has the new columns
// and rows. An attached list is not owned, and its rows, columns and selection flags are shown as
// they are.
void CColorList::AttachList(brl::AddressListModel* list)
{
    m_list = list ? list : &m_ownList;
    ++m_rebuilding;
    m_table.SetList(m_list);
    ApplyColumnWidths();
    SyncSelectionFromList();
    --m_rebuilding;
}

void CColorList::ShowListAsItStands(brl::AddressListModel* list)
{
    AttachList(list);
    ColorRef bk = 0, text = 0;
    GetDefaultListColors(m_list->ListId, bk, text);
    SetListColors(bk, text);
    ShowSortMark();
}

bool CColorList::IsMailList() const
{
    return brl::IsFixedMailListId(m_list->ListId) || m_list->ListId == brl::kRecipientBookListId;
}

// Sets the current list up anew for `id`, whereas ShowListAsItStands takes a list with its
// contents. The remembered marked and clicked rows are dropped, as their numbers would point at
// unrelated rows. Widths and sort mark follow EndReset, when the header has the new columns.
void CColorList::InitForList(int id)
{
    ++m_rebuilding;
    m_table.BeginReset();
    m_list->InitForList(id);
    BuildFixedColumns(id);
    m_table.EndReset();
    ColorRef bk = 0, text = 0;
    GetDefaultListColors(id, bk, text);
    SetListColors(bk, text);
    m_markedRow = -1;
    m_clickedRow = -1;
    ApplyColumnWidths();
    ShowSortMark();
    --m_rebuilding;
}

// Works on the list directly without telling the table, so it has to run between BeginReset and
// EndReset, as it does in InitForList. An id without a case keeps the columns the list set up for
// itself. A column of width 0 can still hold text for the code, but ApplyColumnWidths hides it.
void CColorList::BuildFixedColumns(int id)
{
    brl::AddressListModel& l = *m_list;
    auto reset = [&] {
        l.ClearColumns();
        l.DeleteAllItems();
        l.Changed = 0;
    };
    switch (id) {
    case brl::kRecipientPickListId:
    case brl::kRecipientPick2ListId:
        reset();
        l.AddColumn("メールアドレス"_sj, 150);
        l.AddColumn("宛先名"_sj, 150);
        l.AddColumn({}, 0);
        l.AddColumn({}, 0);
        break;
    case brl::kSpamSendersListId:
        reset();
        l.AddColumn("登録迷惑メール発信元アドレス"_sj, 190, 2);
        break;
    case brl::kGroupListsListId:
        reset();
        l.AddColumn({}, 28);
        l.AddColumn("M", 28);
        l.AddColumn("宛先名"_sj, 100);
        l.AddColumn("メールアドレス"_sj, 100);
        break;
    case brl::kCsvToolFilesListId:
        reset();
        l.AddColumn("M", 25);
        l.AddColumn("送信先名"_sj, 250);
        l.AddColumn("メールアドレス"_sj, 250);
        l.AddColumn("ファイル名"_sj, 350);
        break;
    case brl::kCsvToolCondListId:
        reset();
        l.AddColumn("ファイル名"_sj, 250);
        l.AddColumn("件数"_sj, 50, 1);
        l.AddColumn("条件"_sj, 50);
        break;
    default:
        break;
    }
}

void CColorList::InitAddressList(int id, int isCsv, int comments)
{
    ++m_rebuilding;
    m_table.BeginReset();
    m_list->InitAddressList(id, isCsv, comments);
    m_table.EndReset();
    ApplyColumnWidths();
    ShowSortMark();
    --m_rebuilding;
}

void CColorList::SetupAddressColumns(int id, int isCsv, int comments)
{
    ++m_rebuilding;
    m_table.BeginReset();
    m_list->SetupAddressColumns(id, isCsv, comments);
    m_table.EndReset();
    ApplyColumnWidths();
    --m_rebuilding;
}

void CColorList::SetupSendBoxColumns(int k)
{
    ++m_rebuilding;
    m_table.BeginReset();
    m_list->SetupSendBoxColumns(k);
    m_table.EndReset();
    ApplyColumnWidths();
    ShowSortMark();
    WidenAddressColumn();
    --m_rebuilding;
}

void CColorList::WidenAddressColumn()
{
    // The address column takes what is left of the window.
    ++m_rebuilding;
    if (m_list->ColumnCount() >= 2) {
        // In a window 600 wide with a first column of 150, the second is widened to 450. It is
        // never narrowed, and the list's stored width is not touched, so the next
        // ApplyColumnWidths sets the old width again.
        int rest = viewport()->width() - columnWidth(0);
        if (rest > columnWidth(1))
            setColumnWidth(1, rest);
    }
    --m_rebuilding;
}

void CColorList::ApplyColumnWidths()
{
    for (int c = 0; c < m_list->ColumnCount(); ++c) {
        const int width = m_list->Column(c).width;
        // Hiding stands for width 0. It is set for each column in both directions, so that a
        // column hidden for the previous list reappears when the new one gives it a width.
        setColumnHidden(c, width <= 0);
        if (width > 0)
            setColumnWidth(c, width);
    }
}

// Shares the room right of the first four columns among the `n` comment columns that follow. With
// a view 805 wide and 400 used, 400 is left after the margin of 5, and four columns get 100 each.
// The widths go to the list as well, so a later ApplyColumnWidths keeps them.
void CColorList::FitCommentColumns(int n, bool force)
{
    if (n < 0 || 3 + n >= m_list->ColumnCount())
        return;
    int used = 0;
    for (int c = 0; c < 4; ++c)
        used += isColumnHidden(c) ? 0 : columnWidth(c);
    const int rest = viewport()->width() - used - 5;
    // With no room left the widths stay as they are, unless `force` is set; then each share is 0
    // and the comment columns are hidden.
    if (rest <= 0 && !force)
        return;
    const int each = n > 0 ? std::max(rest, 0) / n : 0;
    for (int c = 4; c < 4 + n; ++c) {
        m_list->SetColumnWidth(c, each);
        setColumnHidden(c, each <= 0);
        if (each > 0)
            setColumnWidth(c, each);
    }
    // The three columns behind the comments are hidden too, as far as they exist: for n = 4 these
    // are columns 8 to 10.
    for (int c = 4 + n; c <= 6 + n && c < m_list->ColumnCount(); ++c) {
        m_list->SetColumnWidth(c, 0);
        setColumnHidden(c, true);
    }
}

void CColorList::SetMarkColumnShown(bool on)
{
    // The mode is recorded even when the list has no second column yet, so the setting is not
    // lost.
    m_list->ShowAllMode = on ? 1 : 0;
    if (m_list->ColumnCount() < 2)
        return;
    m_list->SetColumnWidth(1, on ? 30 : 0);
    setColumnHidden(1, !on);
    if (on)
        setColumnWidth(1, 30);
}

int CColorList::AppendRow(const std::vector<std::string_view>& cells, int image)
{
    return InsertRow(m_list->GetItemCount(), cells, image);
}

int CColorList::InsertRow(int row, const std::vector<std::string_view>& cells, int image)
{
    // A negative row or one past the end means append. The place is settled before BeginInsert,
    // because the table must announce the very row the list then fills.
    const int at = (row < 0 || row >= m_list->GetItemCount()) ? m_list->GetItemCount() : row;
    m_table.BeginInsert(at);
    int added = m_list->InsertRow(at, cells, image);
    m_table.EndInsert();
    return added;
}

void CColorList::SetItemText(int row, int column, std::string_view text)
{
    m_list->SetItemText(row, column, text);
    m_table.CellChanged(row, column);
}

void CColorList::SetItemInt(int row, int column, int value)
{
    m_list->SetItemInt(row, column, value);
    m_table.CellChanged(row, column);
}

void CColorList::DeleteItem(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    // The removal is announced while the row still exists, and the range must be valid for Qt,
    // hence the check above. The announcement also reaches rowsAboutToBeRemoved, which keeps the
    // vanishing selection from being written to the list's flags.
    m_table.BeginRemove(row, row);
    m_list->DeleteItem(row);
    m_table.EndRemove();
}

void CColorList::RemoveItemUnmarked(int row)
{
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    m_table.BeginRemove(row, row);
    m_list->RemoveItemUnmarked(row);
    m_table.EndRemove();
}

void CColorList::DeleteAllItems()
{
    m_table.BeginReset();
    m_list->DeleteAllItems();
    m_table.EndReset();
}

void CColorList::RefreshFromList()
{
    ++m_rebuilding;
    m_table.Reload();
    ApplyColumnWidths();
    SyncSelectionFromList();
    ShowSortMark();
    --m_rebuilding;
}

// Copies the list's flags into the view. Neighbouring selected rows are joined into one range, so
// a selection of thousands of rows stays cheap: rows 2, 3, 4 and 7 become the ranges 2 to 4 and 7
// to 7.
void CColorList::SyncSelectionFromList()
{
    if (m_list->LoadState.load() != brl::kLoadIdle)
        return;
    QItemSelection selection;
    // The list can hold rows the table has not announced yet; an index exists only for those that
    // both know.
    const int rows = std::min(m_list->GetItemCount(), m_table.rowCount());
    const int lastColumn = std::max(m_table.columnCount() - 1, 0);
    int runStart = -1;
    // The loop runs one step past the last row, where nothing is selected, so a run reaching the
    // end is closed as well.
    for (int r = 0; r <= rows; ++r) {
        const bool sel = r < rows && m_list->IsSelected(r);
        if (sel && runStart < 0)
            runStart = r;
        if (!sel && runStart >= 0) {
            selection.select(m_table.index(runStart, 0), m_table.index(r - 1, lastColumn));
            runStart = -1;
        }
    }
    ++m_settingSelection;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --m_settingSelection;
}

// Sets the flags first and copies them to the view, so both agree. A row out of range leaves
// nothing selected. NoUpdate moves the current cell without changing the selection just made.
void CColorList::SelectOnly(int row)
{
    m_list->SelectNone();
    if (row >= 0 && row < m_list->GetItemCount())
        m_list->SetSelected(row, true);
    SyncSelectionFromList();
    if (row >= 0 && row < m_table.rowCount()) {
        ++m_settingSelection;
        selectionModel()->setCurrentIndex(m_table.index(row, 0), QItemSelectionModel::NoUpdate);
        --m_settingSelection;
        scrollTo(m_table.index(row, 0));
    }
}

void CColorList::SetRowSelected(int row, bool selected)
{
    if (row < 0 || row >= m_list->GetItemCount() || row >= m_table.rowCount())
        return;
    m_list->SetSelected(row, selected);
    const QModelIndex first = m_table.index(row, 0);
    ++m_settingSelection;
    // The flag was written above, so the counter is raised to keep selectionChanged from writing
    // it again and from announcing a choice by the user.
    selectionModel()->select(QItemSelection(first, m_table.index(row, std::max(m_table.columnCount() - 1, 0))),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                 | QItemSelectionModel::Rows);
    --m_settingSelection;
    if (selected)
        scrollTo(first);
}

// Reads the flags in the list, not the view's selection, and gives the rows in ascending order.
// During a load the answer is empty, so callers treat it as no selection.
std::vector<int> CColorList::SelectedRows() const
{
    std::vector<int> rows;
    if (m_list->LoadState.load() != brl::kLoadIdle)
        return rows;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->IsSelected(r))
            rows.push_back(r);
    return rows;
}

void CColorList::SortByColumnClick(int column, bool shiftHeld)
{
    const int id = m_list->ListId;
    if (id == brl::kRecipientBookListId || id == brl::kGroupListsListId)
        return;
    if (m_list->LoadState.load() != brl::kLoadIdle)
        return;
    emit deferredAction(brl::kCodeCloseErrorList, 0);
    // A click on the sorted column reverses it; another column starts ascending. Shift matters on
    // column 3 of a slot list alone, where it sorts by domain.
    const bool ascending = column == m_list->SortColumn ? !m_list->SortAscending : true;
    const bool byDomain = shiftHeld && column == 3 && brl::IsSlotId(id);
    SortList(column, ascending, byDomain);
}

void CColorList::SortList(int column, bool ascending, bool byDomain)
{
    if (column < 0 || column >= m_list->ColumnCount() || m_list->LoadState.load() != brl::kLoadIdle)
        return;
    const QModelIndex current = currentIndex();
    // Taken before the reset, which clears the view's current cell. Without a current cell the
    // first selected row is followed instead.
    const int focusRow = current.isValid() ? current.row() : m_list->FirstSelectedRow();
    ++m_rebuilding;
    m_table.BeginReset();
    // A sorter set from outside replaces the built-in one and is not told of `byDomain`. It has to
    // move the rows itself and return the same kind of map, from new place to old row, or the
    // focused row is lost below.
    const std::vector<int> order =
        m_rowSorter ? m_rowSorter(*m_list, column, ascending) : brl::SortListRows(*m_list, column, ascending, byDomain);
    m_list->SortColumn = column;
    m_list->SortAscending = ascending ? 1 : 0;
    m_table.EndReset();
    ApplyColumnWidths();
    SyncSelectionFromList();
    ShowSortMark();
    // The row the user was on stays in view at its new place.
    if (focusRow >= 0) {
        // The place where the old number stands in the map is the row's new number: with {2, 0,
        // 1}, old row 0 is now row 1.
        auto it = std::find(order.begin(), order.end(), focusRow);
        if (it != order.end()) {
            const QModelIndex moved = m_table.index(static_cast<int>(it - order.begin()), 0);
            ++m_settingSelection;
            selectionModel()->setCurrentIndex(moved, QItemSelectionModel::NoUpdate);
            --m_settingSelection;
            scrollTo(moved);
        }
    }
    --m_rebuilding;
}

void CColorList::ShowSortMark()
{
    QHeaderView* head = header();
    const int column = m_list->SortColumn;
    if (m_list->ListId == brl::kSendBoxListId || column < 0 || column >= m_list->ColumnCount()) {
        head->setSortIndicatorShown(false);
        return;
    }
    head->setSortIndicatorShown(true);
    head->setSortIndicator(column, m_list->SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CColorList::SetListColors(ColorRef background, ColorRef text)
{
    m_background = background;
    m_text = text;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, brl::ToQColor(background));
    pal.setColor(QPalette::Window, brl::ToQColor(background));
    pal.setColor(QPalette::Text, brl::ToQColor(text));
    setPalette(pal);
    viewport()->update();
}

// Works in layers, each overriding the one before: the list's colours, stripes or the sorted
// column, the mark or glyph, the validity text, and last the found cell or the selection. `custom`
// tells ColorListDelegate to draw these colours even for a selected cell.
CColorList::CellColors CColorList::ColorsOf(int row, int column, bool selected) const
{
    CellColors colors;
    colors.text = m_text;
    colors.background = m_background;
    if (m_list->LoadState.load() != brl::kLoadIdle || row < 0 || row >= m_list->GetItemCount())
        return colors;

    // Stripes lighten rows 0, 2, 4 and so on. While they are on, the sorted column is not
    // lightened, as the two would be hard to tell apart.
    if (m_striped) {
        if (row % 2 == 0)
            colors.background = brl::LightenListColor(m_background);
    } else if (m_sortHighlight && column == m_list->SortColumn) {
        colors.background = brl::LightenListColor(m_background);
    }

    std::optional<ColorRef> markColor;
    if (m_markColumn >= 0) {
        std::string_view mark = m_list->GetItemText(row, m_markColumn);
        // This sign takes over the mark of the first row. If that row holds no known mark either,
        // the text keeps the list's colour.
        if (mark == "ｍ"_sjv)
            mark = m_list->GetItemText(0, m_markColumn);
        markColor = brl::MailMarkColor(mark);
        if (markColor)
            colors.text = *markColor;
    } else if (IsMailList()) {
        // Here the cell's own text decides, so a glyph colours one cell, whereas a mark above
        // colours the whole row.
        if (auto glyph = brl::MailGlyphColor(m_list->GetItemText(row, column)))
            colors.text = *glyph;
    } else if (m_list->ListId == brl::kWebSearchListId) {
        if (auto state = brl::WebSearchStateColor(m_list->GetImage(row)))
            colors.text = *state;
    }
    if (m_displayKind == 4) {
        if (auto validity = brl::ValidityCellColor(m_list->GetItemText(row, column)))
            colors.text = *validity;
    }

    // The found cell is tested before the selection and returns at once, so it stands out whether
    // or not its row is selected or marked.
    if (row == m_foundRow && column == m_foundColumn) {
        colors.custom = true;
        colors.text = brl::MakeRgb(255, 255, 255);
        colors.background = brl::MakeRgb(85, 26, 139);
        return colors;
    }
    if (selected) {
        if (row == m_markedRow) {
            colors.custom = true;
            colors.text = brl::MakeRgb(255, 255, 255);
            colors.background = brl::MakeRgb(85, 26, 139);
        } else if (markColor) {
            colors.custom = true;
            colors.text = brl::MakeRgb(255, 255, 255);
            colors.background = *markColor;
        }
    }
    return colors;
}

// A text set on the list goes first. Otherwise a slot list whose source is neither a folder nor a
// file gets a notice that the list is invalid; an empty but existing source gets no text.
std::string CColorList::EffectiveEmptyText() const
{
    if (!m_list->EmptyText.empty())
        return m_list->EmptyText;
    if (brl::IsSlotId(m_list->ListId) && m_listSource) {
        const std::string file = m_listSource();
        if (!brl::IsDirectory(file) && !brl::FileExists(file))
            return "名簿が無効です"_sj;
    }
    return {};
}

void CColorList::SetDragExporter(
    std::function<std::vector<std::string>(const std::vector<int>&, const std::string&)> exporter,
    std::string dragFolder)
{
    m_dragExporter = std::move(exporter);
    m_dragFolder = std::move(dragFolder);
}

int CColorList::RowAtPoint(const QPoint& point) const
{
    if (!viewport()->rect().contains(point))
        return -1;
    // The column does not matter, so x is fixed at 1: a point to the right of the last column
    // still hits its row. Below the last row the index is invalid and its row is -1, the same
    // answer as outside the view.
    return indexAt(QPoint(1, point.y())).row();
}

// Gathers the reasons why a selection change is not the user's: a rebuild, a selection set by
// code, the guard set from outside, or a load in progress. The first two are counters, so nested
// calls do not lift the block too early.
bool CColorList::NotificationsBlocked() const
{
    return m_rebuilding > 0 || m_settingSelection > 0 || (m_guard && m_guard()) ||
           m_list->LoadState.load() != brl::kLoadIdle;
}

void CColorList::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // The table's count is used, not the list's, so the notice matches the rows actually drawn.
    if (m_table.rowCount() != 0)
        return;
    const std::string text = EffectiveEmptyText();
    if (text.empty())
        return;
    QPainter painter(viewport());
    painter.setPen(brl::ToQColor(m_text));
    painter.setFont(font());
    QRect area = viewport()->rect().adjusted(4, 13, -4, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral(u" \n") + brl::ToQString(text));
}

void CColorList::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    emit listFocused(m_list->ListId);
}

void CColorList::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the selection is already up to date when rowClicked is heard.
    // A click below the rows is reported as row -1.
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && m_rebuilding == 0 && !(m_guard && m_guard()))
        emit rowClicked(m_list->ListId, RowAtPoint(event->position().toPoint()));
}

void CColorList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || m_rebuilding > 0)
        return;
    std::vector<int> rows = SelectedRows();
    if (!rows.empty())
        emit rowsDoubleClicked(m_list->ListId, std::move(rows));
}

void CColorList::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_rebuilding > 0)
        return;
    const int id = m_list->ListId;
    const bool itemMenu = brl::IsSlotId(id) || id == brl::kTrashListId || id == brl::kSpamListId ||
                          id == brl::kBackupFoldersListId || id == brl::kExternalStoreListId;
    if (itemMenu)
        emit itemMenuRequested(id, event->globalPos());
    else
        emit listMenuRequested(id, event->globalPos());
}

// Returns null when this list offers no dragging, the guard is up or nothing is selected, and
// startDrag then does nothing. Otherwise the caller owns the result until it hands it to the
// QDrag.
QMimeData* CColorList::MakeDragData()
{
    const int id = m_list->ListId;
    const bool draggable = brl::IsSlotId(id) || id == brl::kTrashListId || id == brl::kSpamListId ||
                           id == brl::kBackupFoldersListId || id == brl::kExternalStoreListId ||
                           id == brl::kDraftsListId || id == brl::kSentListId || id == brl::kHeldListId;
    if (!draggable || (m_guard && m_guard()))
        return nullptr;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return nullptr;
    // The main window's drop targets read the source list; other programs get the mails.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(brl::kListRowsMimeType), QByteArray::number(id));
    if (m_dragExporter && !m_dragFolder.empty()) {
        // The files are written before the drag begins, because the receiving program is given
        // paths that must exist when it opens them.
        brl::CreateDirectories(m_dragFolder);
        QList<QUrl> urls;
        for (const auto& f : m_dragExporter(rows, m_dragFolder))
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(brl::ToSystemPath(f))));
        mime->setUrls(urls);
    }
    return mime;
}

void CColorList::EndDrag()
{
    // The exported mails were only there for the drop.
    std::vector<std::string> names;
    // Every ".eml" file in the folder goes, including any left from an earlier drag, so the drag
    // folder must not be one that holds mails to be kept. The folder itself stays.
    if (!m_dragFolder.empty() && brl::ListDirectory(m_dragFolder, names, brl::ListFilter::FilesOnly, "*.eml"))
        for (const auto& name : names)
            brl::RemoveFile(brl::JoinPath(m_dragFolder, name));
}

void CColorList::startDrag(Qt::DropActions)
{
    QMimeData* mime = MakeDragData();
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Copy is the only action offered, whatever the view passes in, so a drop never asks for the
    // source rows to be removed. exec returns when the drag is over, which is why the files can be
    // cleared after it.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    EndDrag();
}

// The rows carry their selection flags along when they leave the list: the selection the
// view drops with them is not written back (until the model's rowsRemoved).
void CColorList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    ++m_settingSelection;
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}


// Runs in two parts: the change is first written to the list's flags, unless code made the
// selection, and then announced if nothing blocks it. The flags come first because receivers of
// the signals read the selection from the list.
void CColorList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (m_list->LoadState.load() != brl::kLoadIdle)
        return;
    const int rows = m_list->GetItemCount();
    if (m_settingSelection == 0) {
        // The model keeps the selection: the send box fill, the editing commands and the
        // send loop read it there.
        for (const QItemSelectionRange& range : deselected)
            for (int r = range.top(); r <= range.bottom() && r < rows; ++r)
                m_list->SetSelected(r, selectionModel()->isRowSelected(r, QModelIndex()));
        for (const QItemSelectionRange& range : selected)
            for (int r = range.top(); r <= range.bottom() && r < rows; ++r)
                m_list->SetSelected(r, true);
    }
    // A change that only takes rows out of the selection updates the flags above but is not
    // announced.
    if (NotificationsBlocked() || selected.isEmpty())
        return;
    // The current row stands for the selection when it is selected itself; otherwise the top of
    // the first newly selected range is used.
    int row = currentIndex().isValid() && m_list->IsSelected(currentIndex().row()) ? currentIndex().row()
                                                                                  : selected.first().top();
    const int id = m_list->ListId;
    // While Shift is held, the selection may still be growing, so the update is only noted as
    // pending, and neither itemChanged nor the count is sent. The pane refresh below goes out in
    // both cases.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        m_updatePending = true;
    } else {
        m_updatePending = false;
        emit deferredAction(brl::kCodeShowSelectionCount, 0);
        // The web search list sends a second deferred action with value 3 in place of itemChanged;
        // the two pick lists send neither.
        if (id == brl::kWebSearchListId)
            emit deferredAction(brl::kCodeShowSelectionCount, 3);
        else if (id != brl::kRecipientPickListId && id != brl::kRecipientPick2ListId)
            emit itemChanged(id, row);
        m_clickedRow = row;
    }
    emit listPaneRefresh(id);
}
