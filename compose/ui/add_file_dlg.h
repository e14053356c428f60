// CAddFile: the attachment list of a body. It shows the "|"-joined paths of the attachment
// field as rows with the files' icons, adds files or every file of a folder (while fewer
// than ten rows are listed), deletes rows, opens a file on a double click, and gives the
// rows back joined with "|".
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class CAddFile : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdList = 1422;
    static constexpr int kIdAdd = 1008;
    static constexpr int kIdDelete = 1017;
    static constexpr int kMaxRowsForAdd = 10;

    explicit CAddFile(QWidget* parent = nullptr);

    // In: the paths joined by "|"; out after OK: the rows' paths joined by "|".
    std::string m_attachments;
    // 1: Add opens at the start and the dialog closes after it.
    int m_addAtOnce = 0;
    // 1: nothing can be added or deleted and the result is not taken over.
    int m_readOnly = 0;

    // The file and folder choosers (tests replace them); empty answers cancel.
    std::function<std::vector<std::string>()> m_chooseFiles;
    std::function<std::string()> m_chooseFolder;

    // Fills the rows from m_attachments; DoModal runs it before the modal loop.
    void OnInitDialog();
    int DoModal();

    // Add: with `folder` every file of a chosen folder, else the chosen files.
    void OnAdd(bool folder);
    void OnDelete();
    void OpenRow(int row);
    void OnOK();
    void UpdateButtons();

    QTreeWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }
    std::vector<std::string> Paths() const;

private:
    void AddRow(const std::string& path);

    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
};
