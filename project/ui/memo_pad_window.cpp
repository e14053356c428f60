// The memo pad window.
#include "project/ui/memo_pad_window.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "project/memo_pad.h"

#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

using namespace brl;

// Lists the memo files of a folder and views or edits the chosen one. The editor's read-only flag
// is the editing state, and the hidden column 2 holds the path that ties a row to its file.
// ToggleMemoEdit and OnCurrentRowChanged save through SaveMemo and then have FillMemoList read the
// folder again, so row numbers and item pointers do not outlive a refill. While m_filling is set,
// the list's change handlers ignore what the code itself does to the list.
CMemoPad::CMemoPad(std::string memoFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(std::move(memoFolder))
{
    setWindowTitle(ToQString("メモ帳"_sj));
    resize(480, 420);
    m_list = new QTreeWidget(this);
    SetControlId(m_list, kListId);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({ToQString("題名"_sj), ToQString("日付"_sj), ToQString("ﾌｧｲﾙ名"_sj)});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 150);
    m_list->setColumnHidden(2, true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, QColor(0xFF, 0xE1, 0xAF));
    m_list->setPalette(palette);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_editor = new QPlainTextEdit(this);
    SetControlId(m_editor, kEditorId);
    m_editor->setReadOnly(true);
    m_button = new QPushButton(ToQString("メモる"_sj), this);
    SetControlId(m_button, kButtonId);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 2);
    layout->addWidget(m_editor, 3);
    layout->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, [this] { OnMemoCommand(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { OnCurrentRowChanged(current, previous); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ToggleMemoEdit(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMemoMenu(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Only column 0 holds the title, and changes made while the list is being filled are no
        // renames by the user.
        if (m_filling || column != 0)
            return;
        const std::string title = FromQString(item->text(0));
        ApplyRename(title);
    });
    FillMemoList({});
}

bool CMemoPad::IsEditing() const
{
    return !m_editor->isReadOnly();
}

std::string CMemoPad::FileOfRow(int row) const
{
    // topLevelItem gives null for a row past the end, so a row that is too large yields an empty
    // path just as -1 does.
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    return item ? FromQString(item->text(2)) : std::string();
}

int CMemoPad::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

std::string CMemoPad::EditorText() const
{
    std::string text = FromQString(m_editor->toPlainText());
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // The reverse of ShowMemo: the editor's "a\nb" goes to the file as "a\r\nb". The reserve
        // above is just an estimate of one line break per 16 bytes; the string grows when there
        // are more.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void CMemoPad::FillMemoList(const std::string& selectFile)
{
    // clear() and setCurrentItem() report a change of the current row. Without the flag
    // OnCurrentRowChanged would act on a half-built list and could start a second refill.
    m_filling = true;
    m_list->clear();
    std::vector<MemoRow> rows = ListMemos(m_folder, std::time(nullptr));
    SortMemoRows(rows, m_sortColumn, m_ascending != 0);
    QTreeWidgetItem* selected = nullptr;
    for (const MemoRow& row : rows) {
        auto* item = new QTreeWidgetItem({ToQString(row.title), ToQString(row.date), ToQString(row.path)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->addTopLevelItem(item);
        if (row.path == selectFile)
            selected = item;
    }
    // With no match, as for an empty selectFile, the last row in the present sort order is chosen.
    if (!selected && m_list->topLevelItemCount() > 0)
        selected = m_list->topLevelItem(m_list->topLevelItemCount() - 1);
    if (selected) {
        m_list->setCurrentItem(selected);
        m_list->scrollToItem(selected);
    }
    m_filling = false;
    // The row change was silenced above, so the memo is shown from here. During editing the editor
    // keeps what is being typed.
    if (!IsEditing())
        ShowMemo(SelectedRow());
}

void CMemoPad::SetEditing(bool editing)
{
    m_editor->setReadOnly(!editing);
    m_button->setText(editing ? ToQString("メモ保存"_sj) : ToQString("メモる"_sj));
}

void CMemoPad::ShowMemo(int row)
{
    const std::string file = FileOfRow(row);
    std::string text;
    if (!file.empty() && ReadMemoText(file, text))
        // The editor works in LF; the files keep CR LF.
        m_editor->setPlainText(ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else
        m_editor->clear();
    // Loading a text is no edit: the modified flag later decides whether there is anything to
    // save.
    m_editor->document()->setModified(false);
}

void CMemoPad::ToggleMemoEdit(int row)
{
    if (!IsEditing()) {
        SetEditing(true);
        m_editor->setFocus();
        m_editor->document()->setModified(false);
        return;
    }
    // Editing ends before the save, because the FillMemoList below shows the memo only while the
    // editor is read-only. An unmodified text leaves without touching a file.
    SetEditing(false);
    if (!m_editor->document()->isModified())
        return;
    // Row -1 gives an empty path, which stands for a new memo.
    std::string file = FileOfRow(row);
    if (!SaveMemo(m_folder, EditorText(), file, false)) {
        // What was typed stays in the editor for another try; the message said why.
        SetEditing(true);
        return;
    }
    m_editor->document()->setModified(false);
    FillMemoList(file);
}

void CMemoPad::OnMemoCommand()
{
    if (!IsEditing()) {
        // Deselecting under m_filling keeps this from counting as a move to another memo. With
        // nothing selected, the next press of the button passes row -1 to ToggleMemoEdit, and the
        // text is saved as a new memo.
        m_filling = true;
        m_editor->clear();
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
        m_filling = false;
        ToggleMemoEdit(-1);
        return;
    }
    ToggleMemoEdit(SelectedRow());
}

void CMemoPad::OnCurrentRowChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (m_filling)
        return;
    if (IsEditing()) {
        // What is being typed is saved before another memo shows: into the memo it was
        // opened from, or as a new memo.
        const std::string selectFile = current ? FromQString(current->text(2)) : std::string();
        // The path of the memo to show was copied first, because FillMemoList deletes the items,
        // `current` among them. Editing is switched off here so that the refill may load that memo
        // into the editor.
        SetEditing(false);
        if (m_editor->document()->isModified()) {
            // The text belongs to the row that was left, so its path comes from `previous` and not
            // from the selection; no previous row means a new memo.
            std::string file = previous ? FromQString(previous->text(2)) : std::string();
            if (!SaveMemo(m_folder, EditorText(), file, false)) {
                // The memo being typed stays chosen and in the editor for another try.
                m_filling = true;
                m_list->setCurrentItem(previous);
                m_filling = false;
                SetEditing(true);
                return;
            }
        }
        m_editor->document()->setModified(false);
        FillMemoList(selectFile);
        return;
    }
    ShowMemo(current ? m_list->indexOfTopLevelItem(current) : -1);
}

void CMemoPad::SortByColumn(int column)
{
    m_sortColumn = column;
    // Each click flips the direction, whichever column it hits: from the initial 0 the first click
    // sorts ascending, the second descending.
    m_ascending = m_ascending ? 0 : 1;
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The selected memo is passed by path, as its row number changes with the order.
    FillMemoList(FileOfRow(SelectedRow()));
}

void CMemoPad::ShowMemoMenu(const QPoint& globalPos)
{
    if (m_list->topLevelItemCount() == 0)
        return;
    const bool selected = SelectedRow() >= 0;
    QStringList items;
    if (selected)
        items << ToQString("このメモを変更する"_sj) << ToQString("このメモの題名を変更する"_sj) << ToQString("このメモを削除する"_sj);
    items << ToQString("全てのメモを削除する"_sj);
    int chosen = -1;
    if (menuChooser) {
        chosen = menuChooser(items, globalPos);
    } else {
        QMenu menu(this);
        for (int i = 0; i < items.size(); ++i) {
            if (selected && i == 3)
                menu.addSeparator();
            menu.addAction(items[i])->setData(i);
        }
        if (QAction* action = menu.exec(globalPos))
            chosen = action->data().toInt();
    }
    if (chosen < 0)
        return;
    // Without a selection the menu holds just the entry that deletes all memos, at index 0. It is
    // moved to 3, its index in the full menu, or the switch would take it for the edit command.
    if (!selected)
        chosen = 3;
    switch (chosen) {
    case 0:
        if (!IsEditing())
            ToggleMemoEdit(SelectedRow());
        break;
    case 1: RenameSelectedMemo(); break;
    case 2: DeleteSelectedMemo(); break;
    default: DeleteAllMemos(); break;
    }
}

void CMemoPad::RenameSelectedMemo()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // This only opens the edit field in the row; the typed title arrives later through
    // itemChanged, which calls ApplyRename.
    m_list->editItem(m_list->topLevelItem(row), 0);
}

void CMemoPad::ApplyRename(const std::string& title)
{
    const std::string file = FileOfRow(SelectedRow());
    if (file.empty())
        return;
    // The refill is queued because this runs inside itemChanged: clearing the list at once would
    // delete the item whose change is still being reported. The lambda keeps its own copy of the
    // path for that later run.
    RenameMemo(file, title);
    // The list shows what the file now holds.
    QMetaObject::invokeMethod(this, [this, file] { FillMemoList(file); }, Qt::QueuedConnection);
}

void CMemoPad::DeleteSelectedMemo()
{
    // Not during editing, since the editor is cleared below and the typed text would be lost.
    if (IsEditing() || SelectedRow() < 0)
        return;
    if (ShowMessage("選択しているメモを削除しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    // The list allows an extended selection, so several memos may go after the one question.
    for (QTreeWidgetItem* item : m_list->selectedItems())
        RemoveFile(FromQString(item->text(2)));
    m_editor->clear();
    FillMemoList({});
}

void CMemoPad::DeleteAllMemos()
{
    if (m_list->topLevelItemCount() == 0)
        return;
    if (ShowMessage("全てのメモを削除しますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    // The rows stay in place until the refill, so the row numbers hold while the files are
    // removed.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        RemoveFile(FileOfRow(row));
    m_editor->clear();
    FillMemoList({});
}
