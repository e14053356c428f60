// CTxHist: the editor of the body history. It lists the body files of the history, shows
// the content of the selected one, removes missing or selected entries (with their files
// when asked), moves the selected entries up or down as a block, and on OK writes
// texthist.txt in row order and deletes the files marked for deletion. A double click
// chooses the clicked body and ends the dialog as with OK.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CTxHist : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdList = 1003;
    static constexpr int kIdPreview = 1020;
    static constexpr int kIdRemoveInvalid = 1024;
    static constexpr int kIdRemoveSelected = 1025;
    static constexpr int kIdUp = 1023;
    static constexpr int kIdDown = 1026;

    // `entries`: the body combo's entries in order (folders are left out); `dataFolder`
    // holds texthist.txt.
    CTxHist(QWidget* parent, std::vector<std::string> entries, std::string dataFolder);

    // The text of a stored mail for the preview (the parser's reading); without it the file
    // is shown whole.
    std::function<std::string(const std::string& path)> m_readMailText;

    // The row and path of a double click; -1 and empty otherwise.
    int m_chosenRow = -1;
    std::string m_chosenPath;

    void RemoveInvalid();
    void RemoveSelected();
    void MoveUp();
    void MoveDown();
    void ChooseRow(int row);
    // Row `row` in the preview; -1: the selected row, or row 0 selected when none is; any
    // other row outside the list empties it.
    void ShowPreview(int row);
    // Writes the history and deletes the marked files; false (and reported) when the
    // history could not be written.
    bool OnOK();

    QTreeWidget* List() const { return m_list; }
    QPlainTextEdit* Preview() const { return m_preview; }
    QCheckBox* DeleteFilesBox() const { return m_deleteFiles; }
    std::vector<std::string> Rows() const;
    const std::vector<std::string>& FilesToDelete() const { return m_filesToDelete; }

private:
    void AddRow(const std::string& path);
    void MoveSelectedRows(int target);
    std::vector<int> SelectedRows() const;

    std::string m_dataFolder;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QCheckBox* m_deleteFiles = nullptr;
    std::vector<std::string> m_filesToDelete;
};
