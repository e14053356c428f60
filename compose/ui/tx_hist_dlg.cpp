// The body history editor.
#include "compose/ui/tx_hist_dlg.h"

#include "compose/body_files.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace {

// Edits a list of body file paths whose working copy is the tree widget itself: each row keeps its
// path in Qt::UserRole, and the other methods read it back from there. Removing and moving change
// only the rows, and a removal may also put the path in m_filesToDelete. Nothing on disk changes
// until OnOK, which writes the rows in their order and then deletes the marked files. Methods that
// change many rows block the list's signals, since a selection change would otherwise refresh the
// preview in the middle of the work.
QString SysPath(const std::string& path)
{
    return QString::fromStdString(brl::ToSystemPath(path));
}

QPushButton* Button(QDialog* parent, int id, const char* text, const char* tip)
{
    auto* b = brl::WithControlId(new QPushButton(brl::ToQString(text), parent), id);
    b->setToolTip(brl::ToQString(tip));
    return b;
}

} // namespace

CTxHist::CTxHist(QWidget* parent, std::vector<std::string> entries, std::string dataFolder)
    : QDialog(parent), m_dataFolder(std::move(dataFolder))
{
    setWindowTitle(brl::ToQString("メール本文リストの編集(ダブルクリックでファイルを開きます)"_sjv));
    auto* removeInvalid = Button(this, kIdRemoveInvalid, "無効を削除"_sj, "無効なアイテムを削除します"_sj);
    auto* removeSelected = Button(this, kIdRemoveSelected, "選択を削除"_sj, "選択しているアイテムを削除します"_sj);
    m_deleteFiles = new QCheckBox(brl::ToQString("ﾌｧｲﾙも削除"_sjv), this);
    auto* up = Button(this, kIdUp, "↑"_sj, "選択しているアイテムの順番を一つ上げます"_sj);
    auto* down = Button(this, kIdDown, "↓"_sj, "選択しているアイテムの順番を一つ下げます"_sj);
    auto* ok = Button(this, 1, "OK(&O)"_sj, "変更をセーブして終了します"_sj);
    ok->setDefault(true);

    m_list = brl::WithControlId(new QTreeWidget(this), kIdList);
    m_list->setColumnCount(1);
    m_list->header()->hide();
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview = brl::WithControlId(new QPlainTextEdit(this), kIdPreview);
    m_preview->setReadOnly(true);
    m_preview->setToolTip(brl::ToQString("選択しているアイテムの内容を表示します"_sjv));

    auto* top = new QHBoxLayout;
    top->addWidget(removeInvalid);
    top->addWidget(removeSelected);
    top->addWidget(m_deleteFiles);
    top->addStretch(1);
    top->addWidget(up);
    top->addWidget(down);
    top->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_preview, 1);
    resize(600, 480);

    connect(removeInvalid, &QPushButton::clicked, this, [this] { RemoveInvalid(); });
    connect(removeSelected, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(down, &QPushButton::clicked, this, [this] { MoveDown(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        OnOK();
        accept();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ChooseRow(m_list->indexOfTopLevelItem(item)); });
    // A change of the selection shows the first selected row; none selected, nothing.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const std::vector<int> selected = SelectedRows();
        // -2 and not -1: ShowPreview(-1) would select row 0 again, so the user could never clear
        // the selection.
        ShowPreview(selected.empty() ? -2 : selected.front());
    });

    for (const std::string& entry : entries) {
        // An empty entry ends the list; entries after it are not taken in.
        if (entry.empty())
            break;
        if (!brl::IsDirectory(entry))
            AddRow(entry);
    }
    // Start on the first row whose file exists, so that the preview has something to show.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const std::string path = brl::FromQString(m_list->topLevelItem(i)->data(0, Qt::UserRole).toString());
        if (brl::FileExists(path)) {
            m_list->topLevelItem(i)->setSelected(true);
            m_list->setCurrentItem(m_list->topLevelItem(i));
            m_list->scrollToItem(m_list->topLevelItem(i));
            break;
        }
    }
    // Also covers a list in which no file exists: row 0 is then selected. An empty list gives an
    // empty preview.
    ShowPreview(-1);
}

// Adds the path as a new last row. The UserRole copy is the one read back later; the icon is set
// only for a file that exists.
void CTxHist::AddRow(const std::string& path)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, brl::ToQString(path));
    item->setData(0, Qt::UserRole, brl::ToQString(path));
    const QFileInfo info(SysPath(path));
    if (info.exists())
        item->setIcon(0, QFileIconProvider().icon(info));
}

std::vector<std::string> CTxHist::Rows() const
{
    std::vector<std::string> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        rows.push_back(brl::FromQString(m_list->topLevelItem(i)->data(0, Qt::UserRole).toString()));
    return rows;
}

// Selected rows in ascending order, because the list is walked from the top. Callers rely on it:
// front() is the topmost row, back() the lowest, and a reverse walk takes rows out from the
// bottom.
std::vector<int> CTxHist::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            rows.push_back(i);
    return rows;
}

void CTxHist::ShowPreview(int row)
{
    if (row == -1) {
        const std::vector<int> selected = SelectedRows();
        if (!selected.empty()) {
            row = selected.front();
        } else if (m_list->topLevelItemCount() > 0) {
            row = 0;
            // Without the block, selecting the row would call ShowPreview again through
            // itemSelectionChanged.
            const QSignalBlocker block(m_list);
            m_list->topLevelItem(0)->setSelected(true);
            m_list->scrollToItem(m_list->topLevelItem(0));
        }
    }
    // Stays empty for a row outside the list, which clears the preview.
    std::string text;
    brl::TextFileReading reading;
    if (row >= 0 && row < m_list->topLevelItemCount()) {
        const std::string path = brl::FromQString(m_list->topLevelItem(row)->data(0, Qt::UserRole).toString());
        // A stored mail goes through m_readMailText when that is set; otherwise it is read like
        // any other body file.
        if (MatchPrefixNoCase(GetExtensionFromPath(path), "eml") == 3 && m_readMailText)
            text = m_readMailText(path);
        else if (brl::FileExists(path) && brl::ReadWholeFile(path, text))
            text = brl::ReadBodyFileText(path, std::move(text), reading);
    }
    m_preview->setPlainText(brl::ToQString(text));
}

void CTxHist::RemoveInvalid()
{
    const QSignalBlocker block(m_list);
    // From the bottom up, so that taking a row out does not shift the rows still to be checked. A
    // folder counts as invalid too. Only the row goes; no file is marked for deletion here.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        const std::string path = brl::FromQString(m_list->topLevelItem(i)->data(0, Qt::UserRole).toString());
        if (!brl::FileExists(path) || brl::IsDirectory(path))
            delete m_list->takeTopLevelItem(i);
    }
    ShowPreview(-1);
}

void CTxHist::RemoveSelected()
{
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    {
        const QSignalBlocker block(m_list);
        // Last row first, so that the remaining indices stay right: with rows 1 and 3 selected,
        // taking 3 leaves row 1 where it was.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            QTreeWidgetItem* item = m_list->takeTopLevelItem(*it);
            // The box counts at the moment of removal. The path is only remembered here and the
            // file stays until OnOK.
            if (m_deleteFiles->isChecked())
                m_filesToDelete.push_back(brl::FromQString(item->data(0, Qt::UserRole).toString()));
            // takeTopLevelItem gives up ownership, so the item must be deleted here, after its
            // path has been read.
            delete item;
        }
        m_list->clearSelection();
        const int left = m_list->topLevelItemCount();
        if (left > 0) {
            // Selects the row that moved into the place of the first removed one, or the last row
            // when there is none. With rows 3 and 4 of five removed, three are left and min(3, 2)
            // selects row 2.
            QTreeWidgetItem* next = m_list->topLevelItem(std::min(selected.front(), left - 1));
            next->setSelected(true);
            m_list->setCurrentItem(next);
            m_list->scrollToItem(next);
        }
    }
    // Runs after the blocker's scope has ended; the signals were held back, so the preview has to
    // be refreshed by hand.
    ShowPreview(-1);
}

// Moves the selected rows, as one block in their old order, to just before row `target`, which is
// counted in the list as it stands before the move. Selected rows that were apart end up next to
// each other.
void CTxHist::MoveSelectedRows(int target)
{
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    const QSignalBlocker block(m_list);
    std::vector<QTreeWidgetItem*> moved;
    int before = 0;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        // Walking backwards and inserting at the front keeps the original order. The items belong
        // to no list until they are inserted again below.
        moved.insert(moved.begin(), m_list->takeTopLevelItem(*it));
        if (*it < target)
            ++before;
    }
    // Selected rows above the target have left the list, so the target slides up by their number.
    // With rows 1 and 2 of six moved down, target 4 less 2 gives 2, and the order becomes 0, 3, 1,
    // 2, 4, 5.
    const int at = std::clamp(target - before, 0, m_list->topLevelItemCount());
    for (std::size_t i = 0; i < moved.size(); ++i)
        m_list->insertTopLevelItem(at + static_cast<int>(i), moved[i]);
    m_list->clearSelection();
    // NoUpdate moves only the current item; the selection is set row by row below. The first
    // selected item is the same as before the move, so the preview needs no refresh.
    m_list->setCurrentItem(moved.front(), 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : moved)
        item->setSelected(true);
    m_list->scrollToItem(moved.front());
}

void CTxHist::MoveUp()
{
    const std::vector<int> selected = SelectedRows();
    // A block whose first row is already at the top stays put, even if other selected rows could
    // still close up to it.
    if (selected.empty() || selected.front() == 0)
        return;
    MoveSelectedRows(selected.front() - 1);
}

void CTxHist::MoveDown()
{
    const std::vector<int> selected = SelectedRows();
    if (selected.empty() || selected.back() == m_list->topLevelItemCount() - 1)
        return;
    // The block goes in before the row that followed the row after it.
    MoveSelectedRows(selected.back() + 2);
}

void CTxHist::ChooseRow(int row)
{
    // Also turns away the -1 that indexOfTopLevelItem gives for an item that is not a top-level
    // row.
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    // The choice is stored before accept(), so that it is there for the caller once the dialog has
    // ended.
    m_chosenRow = row;
    m_chosenPath = brl::FromQString(m_list->topLevelItem(row)->data(0, Qt::UserRole).toString());
    OnOK();
    accept();
}

// Saves the history first, then deletes the marked files. The result tells only about the history;
// failed deletions are reported in their own message.
bool CTxHist::OnOK()
{
    const std::vector<std::string> rows = Rows();
    const bool written = brl::WriteBodyHistory(m_dataFolder, rows);
    if (!written) {
        // Read at once, before another call can overwrite errno.
        const int error = errno;
        const std::string path = brl::BodyHistoryPath(m_dataFolder);
        brl::ShowMessage(brl::SaveFailureText(path + "\nメール本文リストを保存できませんでした"_sj, path, error),
                         brl::MB_OK | brl::MB_ICONSTOP);
    }
    std::string failed;
    for (const std::string& path : m_filesToDelete) {
        // A file that is already gone is no failure, so a path marked twice is deleted once and
        // not reported.
        if (brl::FileExists(path) && !brl::RemoveFile(path))
            failed += path + "\n";
    }
    if (!failed.empty())
        brl::ShowMessage("次の本文ファイルを削除できませんでした\n"_sj + failed, brl::MB_OK | brl::MB_ICONSTOP);
    // Forgets all the marks, failed ones included, so a second call does not try them again.
    m_filesToDelete.clear();
    return written;
}
