// The trash bin of a folder list.
#include "addrlist/ui/trash_dialog.h"

#include "controls/ui/mac_progress_ctrl.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QResizeEvent>
#include <QTreeView>

#include <algorithm>

namespace brl {

namespace {

// Lists the deleted items of a folder and lets the user delete them for good, restore them or
// empty the bin. TrashTableModel owns the items; CLTDust loads them once before it shows, works on
// the files by path and drops a row only after the file operation has succeeded. Sorting changes
// the model's vector directly, so the model has to be told afterwards and the selection set again.
// The caller learns the outcome from restored and itemsLeft.
const char16_t* const kCaptions[] = {u"名前", u"メールアドレス", u"削除日付", u""};

// Looks at the text after the last dot of the base name, so a dot in a folder name does not count:
// "a.b.EML" gives "EML" and matches. A name without a dot gives an empty extension and does not
// match.
bool OpensInMailView(const std::string& path)
{
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
    return CompareTextNoCase(ext, "eml") == 0 || CompareTextNoCase(ext, "cer") == 0;
}

} // namespace

void TrashTableModel::SetItems(std::vector<TrashItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void TrashTableModel::RemoveRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    // Qt requires this call before the vector changes and endRemoveRows after it, so that the view
    // can move its selection and indexes along with the rows.
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}

// The items are already in their new order when this runs, so the selection stays on row numbers
// and not on items. There must be at least one row, or the last index would be invalid;
// OnColumnClick sees to that.
void TrashTableModel::Reordered()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TrashTableModel::SetSortMark(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    // The whole header is refreshed because the mark may leave one column and appear on another.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TrashTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell of this flat table, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int TrashTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TrashTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const TrashItem& item = m_items[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case kTrashName: return ToQString(item.name);
    case kTrashAddress: return ToQString(item.address);
    case kTrashDate: return ToQString(item.date);
    default: return ToQString(item.path);
    }
}

QVariant TrashTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4)
        return {};
    QString caption = QString::fromUtf16(kCaptions[section]);
    // The mark points down for ascending and up for descending order.
    if (section == m_sortColumn)
        caption += m_ascending ? QStringLiteral(u"▼") : QStringLiteral(u"▲");
    return caption;
}

} // namespace brl

using brl::TrashItem;

CLTDust::CLTDust(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"こみ箱"));
    ApplyFaceColor();
    if (parent)
        setFont(parent->font());
    m_model = new brl::TrashTableModel(this);
    m_view = Register(kIdList, new QTreeView(this));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->header()->setSectionsClickable(true);
    m_view->header()->setStretchLastSection(false);
    m_view->setColumnWidth(0, 150);
    m_view->setColumnWidth(1, 250);
    // The path column stays in the model but is not shown; its caption is empty.
    m_view->setColumnHidden(3, true);
    m_progress = Register(kIdProgress, new CMacProgressCtrl(this));
    m_progress->hide();
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = MakeMenu();
        if (!menu)
            return;
        // The chosen action belongs to the menu, so its id has to be read before the menu is
        // deleted.
        if (QAction* chosen = menu->exec(m_view->viewport()->mapToGlobal(pos)))
            OnCommand(chosen->data().toInt());
        delete menu;
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        OnDoubleClick(index.row());
    });
    connect(m_view->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    resize(560, 360);
}

void CLTDust::LayOutControls()
{
    const int w = width(), h = height();
    m_view->setGeometry(5, 5, std::max(w - 10, 10), std::max(h - 35, 10));
    // The date column gets what the first two, 150 and 250 wide, leave over, less 20 pixels. At
    // the initial width of 560 the view is 550 wide and the column 130; it does not go below 30.
    m_view->setColumnWidth(2, std::max(m_view->width() - 420, 30));
    m_progress->setGeometry(5, h - 23, 300, 18);
}

void CLTDust::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    LayOutControls();
}

void CLTDust::OnInitDialog()
{
    m_initialised = true;
    // The dialog is not on screen yet and may have had no resize event, so the controls are placed
    // by hand before the progress bar is used.
    LayOutControls();
    m_progress->SetPos(0);
    m_progress->show();
    m_model->SetItems(brl::ListTrash(folder, [this](int percent) {
        m_progress->SetPos(percent);
        // The listing runs on the user interface thread, so events are handled here to let the bar
        // repaint. User input is held back, so no click can act on a list that is still loading.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }));
    m_progress->SetPos(100);
    m_progress->hide();
}

int CLTDust::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return IdDialog::exec();
}

// OK, Cancel and closing the window all end in done, so the count is taken here, however the
// dialog is left.
void CLTDust::done(int result)
{
    itemsLeft = RowCount();
    IdDialog::done(result);
}

std::vector<int> CLTDust::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model does not promise an order, and the callers rely on ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CLTDust::SelectRows(const std::vector<int>& rows)
{
    QItemSelectionModel* selection = m_view->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QMenu* CLTDust::MakeMenu()
{
    // An empty bin has no menu at all. With items but no selection, only the command that clears
    // the bin is offered.
    if (RowCount() == 0)
        return nullptr;
    auto* menu = new QMenu(this);
    auto add = [menu](const QString& text, int id) { menu->addAction(text)->setData(id); };
    if (!SelectedRows().empty()) {
        add(QStringLiteral(u"このアイテムを完全削除する"), kCmdDelete);
        add(QStringLiteral(u"このアイテムを戻す"), kCmdRestore);
        menu->addSeparator();
    }
    add(QStringLiteral(u"ごみ箱をクリア(全項目削除)する"), kCmdEmpty);
    return menu;
}

void CLTDust::OnCommand(int command)
{
    switch (command) {
    case kCmdDelete: DeleteSelected(); break;
    case kCmdRestore: RestoreSelected(); break;
    case kCmdEmpty: EmptyBin(); break;
    default: break;
    }
}

// A file that cannot be deleted or un-hidden keeps its row: the bin never hides a file that
// is still hidden on disk.
void CLTDust::DeleteSelected()
{
    const std::vector<int> rows = SelectedRows();
    // Goes from the highest row down, because removing a row shifts those below it. With rows 2
    // and 5 selected, taking 5 first leaves 2 where it was.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (brl::DeleteTrashItem(m_model->Items()[static_cast<std::size_t>(*it)].path))
            m_model->RemoveRow(*it);
}

void CLTDust::RestoreSelected()
{
    const std::vector<int> rows = SelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (brl::RestoreTrashItem(m_model->Items()[static_cast<std::size_t>(*it)].path)) {
            m_model->RemoveRow(*it);
            // Set by the first item that is restored and not cleared here, so one success is
            // enough even if others fail.
            restored = 1;
        }
    }
}

void CLTDust::EmptyBin()
{
    // Counts down for the same reason, and rows whose file could not be removed simply stay.
    for (int row = RowCount() - 1; row >= 0; --row)
        if (brl::EmptyTrashItem(m_model->Items()[static_cast<std::size_t>(row)].path))
            m_model->RemoveRow(row);
}

void CLTDust::OnDoubleClick(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    const std::string& path = m_model->Items()[static_cast<std::size_t>(row)].path;
    // Other file types do nothing on a double click, nor does anything happen while openItem is
    // unset.
    if (brl::OpensInMailView(path) && openItem)
        openItem(path);
}

void CLTDust::OnColumnClick(int column)
{
    // The hidden path column is no sort key. An empty table is left alone, which also keeps the
    // index range in Reordered valid.
    if (column < 0 || column > brl::kTrashDate || RowCount() == 0)
        return;
    // Row numbers lose their meaning in the sort, so the item is remembered by its path. Only the
    // topmost is kept: with rows 2 and 4 selected, the item of row 2 is selected afterwards.
    const std::vector<int> selected = SelectedRows();
    const std::string selectedPath =
        selected.empty() ? std::string() : m_model->Items()[static_cast<std::size_t>(selected.front())].path;
    m_sortState = brl::NextTrashSortState(m_sortState, column);
    // The lowest bit of the sort state holds the direction; a set bit means ascending.
    const bool ascending = (m_sortState & 1) != 0;
    // Sorts the vector without any signal to the view, so Reordered has to follow at once.
    brl::SortTrashItems(m_model->MutableItems(), column, ascending);
    m_model->Reordered();
    m_model->SetSortMark(column, ascending);
    if (selectedPath.empty())
        return;
    const auto& items = m_model->Items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const TrashItem& i) { return i.path == selectedPath; });
    if (it == items.end())
        return;
    const int row = static_cast<int>(it - items.begin());
    SelectRows({row});
    m_view->scrollTo(m_model->index(row, 0));
}
