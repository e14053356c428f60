// CMerge, the merge settings of the current project: up to ten CSV files or folders whose
// rows are added to the address list and up to ten whose addresses are taken out of it,
// each side with a switch that leaves its entries listed but unused.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <functional>
#include <string>
#include <vector>

class CProject;
class QListWidget;
class QMenu;

namespace brl {

class AddressListModel;

class CMerge : public IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdAddedList = 1003;
    static constexpr int kIdRemovalList = 1004;
    static constexpr int kIdBrowseAdded = 1361;
    static constexpr int kIdBrowseRemoval = 1009;
    static constexpr int kIdAddedOff = 1363;
    static constexpr int kIdRemovalOff = 1362;
    static constexpr int kIdAddedGroup = 1332;
    static constexpr int kIdRemovalGroup = 1333;
    static constexpr int kMenuDelete = 1000;

    explicit CMerge(QWidget* parent);

    // Set by the caller before the dialog runs: the current list and the project's record,
    // which "OK" changes.
    AddressListModel* list = nullptr;
    CProject* project = nullptr;
    // Picks a CSV file (`csv`) or a folder, starting at `start`; empty when cancelled. Tests
    // replace the system's dialogs.
    std::function<std::string(bool csv, const std::string& start)> choosePath;

    // Fills the lists from the project; exec runs it first when it has not run.
    void OnInitDialog();
    int exec() override;

    std::vector<std::string> Entries(int listId) const;
    void OnBrowse(int listId);
    // The right-click menu of a list: "削除する" removes its selected entries.
    QMenu* MakeMenu(int listId);
    void RemoveSelected(int listId);
    void OnOk();

private:
    bool IsCsv() const;
    QListWidget* ListOf(int listId) const;
    void UpdateBrowseButtons();

    bool m_initialised = false;
};

} // namespace brl
