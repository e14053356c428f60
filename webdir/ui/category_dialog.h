// CCategory: picks search keywords from a directory's category tree. Single pick: one
// category of the tree; multi pick: categories checked in a list beside the tree. The tree
// comes from the category cache of the data folder, downloaded from the site on a worker.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "webdir/category_cache.h"
#include "webdir/ui/picker_support.h"

#include <atomic>
#include <string>
#include <vector>

class QCheckBox;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class CButtonST;

class CCategory : public brl::IdDialog {
    Q_OBJECT
public:
    CCategory(QWidget* parent, brl::WebPickerContext context);
    ~CCategory() override;

    // Set before DoModal.
    int m_mode = 0;     // 0 single pick, 1 multi pick
    int m_source = 0;   // 0 main directory, 1 second directory, 2 restaurant guide
    // In: the tree path to preselect (top-down names). Out (single pick): the picked path.
    std::vector<std::string> m_pathNames;
    // In: the records chosen before (multi pick). Out: the chosen records.
    std::vector<brl::CatDetInf> m_records;
    // Out (single pick).
    brl::CatDetInf m_chosen;

    void OnInitDialog();
    int DoModal();

    // The commands of the dialog's buttons and lists.
    void OnOk();
    void OnCancel();
    void StartDownload();
    void OnConfirm();
    void OnClearAll();
    void OnShowCounts();
    // Rows of the check list: every selected row takes the opposite of the first one's state.
    void FlipSelectedRows();
    void SetSelectedRows(bool on);
    void OpenRowInTree(int row);

    bool Loading() const { return m_worker.Active(); }
    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidget* CheckList() const { return m_list; }
    const std::vector<brl::TopCategory>& Tops() const { return m_tops; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    bool LoadTree();
    void ApplyLayout();
    void SetIdle(bool idle);
    void OnDownloadEnd(brl::CategoryDownloadResult result);
    void FillCheckList();
    void WriteBackChecks();
    void RewriteTexts();
    brl::CatDetInf* RecordOf(const QTreeWidgetItem* item);
    std::vector<std::string> PathOf(QTreeWidgetItem* item) const;
    void OnTreeSelection();
    void ShowCheckListMenu(const QPoint& pos);

    brl::WebPickerContext m_context;
    std::vector<brl::TopCategory> m_tops;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_showCounts = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    brl::PickerWorker m_worker;
    std::atomic<bool> m_loading{false};
    bool m_refreshing = false;
    bool m_ended = false;
};
