// CSaveAttf: "添付ファイルの保存", the attachments of one mail or item: open them, save copies
// into a folder, drag them out as files, and import attached vCards into the address book.
#pragma once

#include "core/mail_records.h"

#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <string>

class QMimeData;

namespace brl {

// The attachment list: a drag offers the selected rows' files.
class AttachmentTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // The file URLs of the given rows (the drag's data).
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

} // namespace brl

class CSaveAttf : public QDialog {
public:
    static constexpr int kIdList = 1422;
    static constexpr int kIdOpen = 32817;
    static constexpr int kIdSave = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdSelectAll = 1068;
    static constexpr int kIdBrowse = 1002;
    static constexpr int kIdImportVcards = 1003;
    static constexpr int kIdFolder = 1020;

    explicit CSaveAttf(QWidget* parent = nullptr);

    // The record whose attachment field is shown; owned by the caller, set before OnInitDialog.
    CMailEntry* Entry = nullptr;
    // Writes one vCard file as a new address-book entry; true when it was written. The vCard
    // button is hidden while none is given.
    std::function<bool(const std::string& vcardPath)> importVcard;
    // The folder browser; returns the chosen folder, empty when cancelled. QFileDialog when unset.
    std::function<std::string(const std::string& start)> browseFolder;

    // Fills the list (last attachment first), the save location (the desktop folder) and
    // the buttons.
    void OnInitDialog();
    // Opens the first selected row's file with the desktop; files the desktop would run are
    // refused with a message.
    void OnOpen();
    // Copies the selected files into the save location; closes when all were copied.
    void OnOK();
    void OnSelectAll();
    void OnBrowse();
    void OnImportVcards();

    brl::AttachmentTree* List() const { return m_list; }
    QWidget* Control(int id) const;
    // The full path of a row.
    std::string RowPath(int row) const;

private:
    std::vector<int> SelectedRows() const;

    brl::AttachmentTree* m_list = nullptr;
    bool m_hasVcard = false;
};
