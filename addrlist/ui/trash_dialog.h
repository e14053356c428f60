// CLTDust, the trash bin of a folder list: the hidden item files of the list's folder, to
// restore, delete for good or empty.
#pragma once

#include "addrlist/trash_bin.h"
#include "addrlist/ui/dialog_support.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

class CMacProgressCtrl;
class QMenu;
class QTreeView;

namespace brl {

// The bin's rows: name, address, deletion date and the hidden file path.
class TrashTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetItems(std::vector<TrashItem> items);
    const std::vector<TrashItem>& Items() const { return m_items; }
    std::vector<TrashItem>& MutableItems() { return m_items; }
    void RemoveRow(int row);
    // After the items were reordered in place.
    void Reordered();
    void SetSortMark(int column, bool ascending);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TrashItem> m_items;
    int m_sortColumn = -1;
    bool m_ascending = true;
};

} // namespace brl

class CLTDust : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdList = 1003;
    static constexpr int kIdProgress = 1015;
    // The commands of the bin's menu.
    static constexpr int kCmdDelete = 1000;
    static constexpr int kCmdRestore = 1001;
    static constexpr int kCmdEmpty = 1002;

    explicit CLTDust(QWidget* parent);

    std::string folder;   // set before the dialog runs
    int restored = 0;     // set once an item was restored: the caller reloads its list
    int itemsLeft = 0;    // the rows left when the dialog closed
    // Opens a mail or certificate file of a double-clicked row in the program's mail view.
    std::function<void(const std::string& path)> openItem;

    // Fills the list from the folder; exec runs it first when it has not run.
    void OnInitDialog();
    int exec() override;
    void done(int result) override;

    QTreeView* List() const { return m_view; }
    brl::TrashTableModel& Model() { return *m_model; }
    int RowCount() const { return static_cast<int>(m_model->Items().size()); }
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);

    // The menu of a right click; null when the list has no rows.
    QMenu* MakeMenu();
    void OnCommand(int command);
    void OnDoubleClick(int row);
    void OnColumnClick(int column);
    int SortState() const { return m_sortState; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void DeleteSelected();
    void RestoreSelected();
    void EmptyBin();
    void LayOutControls();

    QTreeView* m_view = nullptr;
    brl::TrashTableModel* m_model = nullptr;
    CMacProgressCtrl* m_progress = nullptr;
    int m_sortState = 0;
    bool m_initialised = false;
};
