// CErrorCheck: the modeless error list of the send-list checks. It lists failing rows of the
// main list; a click selects the row there, and its buttons select them all, delete the
// selected ones, or stop a domain check.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CButtonST;
class QLabel;
class QTreeWidget;

class CErrorCheck : public brl::IdDialog {
public:
    static constexpr int kIdList = 1003;
    static constexpr int kIdStatus = 1018;
    static constexpr int kIdStop = 6104;
    static constexpr int kIdSelectAll = 1068;
    static constexpr int kIdDeleteSelected = 1069;

    enum Mode { kModeAddresses = 0, kModeCertificates = 1, kModeDomains = 2 };

    // `listId` is the list the check runs on; a domain check starts unfinished, the others
    // are marked finished by their command when done.
    CErrorCheck(QWidget* parent, int mode, int listId);

    int Mode() const { return m_mode; }
    int ListId() const { return m_listId; }

    void AddErrorRow(const std::string& address, const std::string& text, int row, const std::string& file = {});
    void SetStatusText(const std::string& text);
    void SetFinished();
    bool IsFinished() const { return m_finished->load(); }
    // The flag a worker reads as its stop request; it outlives the dialog.
    std::shared_ptr<std::atomic<bool>> FinishedFlag() const { return m_finished; }

    int RowCount() const;
    // The main-list row and the item file of an error row.
    int MainRowOf(int errorRow) const;
    std::string FileOf(int errorRow) const;
    std::string TextOf(int errorRow, int column) const;

    // ---- what the main window lends ----
    // A click on an error row (the main-list row and its item file).
    std::function<void(int mainRow, const std::string& file)> onRowClicked;
    // Selects exactly these main-list rows.
    std::function<void(const std::vector<int>& mainRows)> onSelectAll;
    // Deletes the selected rows of the main list (after the user's OK); empty when that
    // command is not available, which leaves its button disabled.
    std::function<void()> onDeleteSelected;

    void OnStop();
    void OnSelectAll();
    void OnDeleteSelected();
    void OnRowClicked(int errorRow);
    void RefreshButtons();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int m_mode;
    int m_listId;
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    QTreeWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    CButtonST* m_stop = nullptr;
    CButtonST* m_selectAll = nullptr;
    CButtonST* m_delete = nullptr;
};
