// The memo pad window: the list of memos (title, date, file), an editor that shows the
// selected memo, and the button that switches the editor between viewing and editing.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CMemoPad : public QWidget {
public:
    static constexpr int kListId = 6610;
    static constexpr int kEditorId = 6612;
    static constexpr int kButtonId = 6609;

    // `memoFolder`: <data folder>/memo.
    explicit CMemoPad(std::string memoFolder, QWidget* parent = nullptr);

    void FillMemoList(const std::string& selectFile);
    // Between viewing and editing; leaving the editing saves into the memo of `row` (a new
    // memo when the row does not exist). A save that fails keeps the editor and its text.
    void ToggleMemoEdit(int row);
    void OnMemoCommand();
    void DeleteSelectedMemo();
    void DeleteAllMemos();
    // Starts editing the selected row's title; ApplyRename ends it.
    void RenameSelectedMemo();
    void ApplyRename(const std::string& title);
    void SortByColumn(int column);
    void ShowMemoMenu(const QPoint& globalPos);

    QTreeWidget* List() const { return m_list; }
    QPlainTextEdit* Editor() const { return m_editor; }
    QPushButton* Button() const { return m_button; }
    bool IsEditing() const;
    // The memo file of a row (column 2), empty when there is none.
    std::string FileOfRow(int row) const;
    int SelectedRow() const;
    // Replaces the menu of the list (tests answer here): the chosen item's index, -1 for none.
    std::function<int(const QStringList& items, const QPoint& at)> menuChooser;

private:
    void OnCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void ShowMemo(int row);
    void SetEditing(bool editing);
    std::string EditorText() const;

    std::string m_folder;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_button = nullptr;
    int m_sortColumn = 0;
    int m_ascending = 0;
    bool m_filling = false;
};
