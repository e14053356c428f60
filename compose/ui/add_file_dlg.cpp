// The attachment list dialog.
#include "compose/ui/add_file_dlg.h"

#include "compose/body_tools.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lets the user edit a mail's attachment list as rows of a tree widget. OnInitDialog splits
// m_attachments into rows, adding and deleting change only those rows, and OnOK joins them back,
// so a cancelled dialog leaves the string untouched. Each row keeps its path as item data, which
// Paths and OpenRow read instead of the visible text. Paths are converted to the system form for
// Qt's file classes and back again when a chooser returns them.
QString SysPath(const std::string& path)
{
    return QString::fromStdString(brl::ToSystemPath(path));
}

std::string FromSys(const QString& path)
{
    return brl::FromSystemPath(path.toStdString());
}

} // namespace

CAddFile::CAddFile(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(brl::ToQString("添付ﾌｧｲﾙ(ﾀﾞﾌﾞﾙｸﾘｯｸで内容を確認できます)"_sjv));
    m_list = brl::WithControlId(new QTreeWidget(this), kIdList);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({brl::ToQString("ファイル名"_sjv), brl::ToQString("パス"_sjv)});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_add = brl::WithControlId(new QPushButton(brl::ToQString("追加(&A)..."_sjv), this), kIdAdd);
    m_delete = brl::WithControlId(new QPushButton(brl::ToQString("削除(&D)"_sjv), this), kIdDelete);
    m_ok = brl::WithControlId(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = brl::WithControlId(new QPushButton(brl::ToQString("キャンセル"_sjv), this), 2);
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(560, 300);

    // The keyboard is read at the moment of the click: holding Shift chooses a folder, a plain
    // click chooses files.
    connect(m_add, &QPushButton::clicked, this,
            [this] { OnAdd(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenRow(m_list->indexOfTopLevelItem(item)); });

    // The choosers are set here as replaceable members. Cancelling gives an empty list or string,
    // which OnAdd treats as nothing to add.
    m_chooseFiles = [this] {
        std::vector<std::string> chosen;
        const QStringList files = QFileDialog::getOpenFileNames(
            this, brl::ToQString("メールへの添付ファイルの選択"_sjv), QString(), QStringLiteral("all files(*.*) (*)"),
            nullptr, QFileDialog::HideNameFilterDetails);
        for (const QString& f : files)
            chosen.push_back(FromSys(f));
        return chosen;
    };
    m_chooseFolder = [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, brl::ToQString("添付ファイルがあるフォルダを指定する"_sjv));
        return folder.isEmpty() ? std::string() : FromSys(folder);
    };
}

void CAddFile::AddRow(const std::string& path)
{
    const QFileInfo info(SysPath(path));
    auto* item = new QTreeWidgetItem(m_list);
    // The first column shows the part after the last slash, or the whole path when there is none.
    const std::size_t slash = path.find_last_of('/');
    item->setText(0, brl::ToQString(slash == std::string::npos ? path : path.substr(slash + 1)));
    item->setText(1, brl::ToQString(path));
    item->setData(0, Qt::UserRole, brl::ToQString(path));
    // A file that does not exist is still listed; the empty QFileInfo asks the provider for an
    // icon without reference to the path.
    item->setIcon(0, QFileIconProvider().icon(info.exists() ? info : QFileInfo()));
}

std::vector<std::string> CAddFile::Paths() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        paths.push_back(brl::FromQString(m_list->topLevelItem(i)->data(0, Qt::UserRole).toString()));
    return paths;
}

void CAddFile::OnInitDialog()
{
    m_list->clear();
    for (const std::string& path : brl::SplitAttachmentField(m_attachments))
        AddRow(path);
    UpdateButtons();
    // In this mode the row count tells whether anything was added. No new row, as after a
    // cancelled chooser or in a read-only dialog, ends in reject; otherwise OnOK stores the result
    // at once.
    if (m_addAtOnce) {
        const int before = m_list->topLevelItemCount();
        OnAdd(false);
        if (m_list->topLevelItemCount() == before)
            reject();
        else
            OnOK();
    }
}

int CAddFile::DoModal()
{
    OnInitDialog();
    // OnInitDialog has already accepted or rejected the dialog, so its result is returned without
    // starting the modal loop, which would show the window.
    if (m_addAtOnce)
        return result();
    return exec();
}

// Has to run after each change to the rows, since both buttons depend on the row count.
void CAddFile::UpdateButtons()
{
    const int rows = m_list->topLevelItemCount();
    m_delete->setEnabled(!m_readOnly && rows > 0);
    m_add->setEnabled(!m_readOnly && rows < kMaxRowsForAdd);
}

void CAddFile::OnAdd(bool folder)
{
    // The limit decides whether an add may start, not how much it brings: with 9 rows listed, a
    // folder of 20 files still gives 29 rows.
    if (m_readOnly || m_list->topLevelItemCount() >= kMaxRowsForAdd)
        return;
    if (folder) {
        const std::string chosen = m_chooseFolder ? m_chooseFolder() : std::string();
        if (!chosen.empty()) {
            QDir dir(SysPath(chosen));
            // Lists the files directly in the folder, hidden ones included and sorted by name;
            // subfolders are not entered.
            QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QString& name : names)
                AddRow(FromSys(dir.filePath(name)));
        }
    } else if (m_chooseFiles) {
        for (const std::string& path : m_chooseFiles())
            AddRow(path);
    }
    UpdateButtons();
}

void CAddFile::OnDelete()
{
    if (m_readOnly)
        return;
    const int rows = m_list->topLevelItemCount();
    if (rows == 0)
        return;
    int top = -1;
    // A single row is deleted even when it is not selected. Taking an item out of the tree passes
    // its ownership to the caller, hence the delete.
    if (rows == 1) {
        top = 0;
        delete m_list->takeTopLevelItem(0);
    } else {
        // Going from the bottom up keeps the indexes of unvisited rows valid and leaves the
        // smallest deleted index in top. With rows 0 to 4 and 1 and 3 selected, 3 goes first, then
        // 1, and top ends as 1.
        for (int i = rows - 1; i >= 0; --i) {
            if (m_list->topLevelItem(i)->isSelected()) {
                delete m_list->takeTopLevelItem(i);
                top = i;
            }
        }
        if (top < 0) {
            brl::ShowMessage("削除するファイルを選択して下さい"_sj, brl::MB_OK | brl::MB_ICONQUESTION);
            return;
        }
    }
    const int left = m_list->topLevelItemCount();
    if (left > 0) {
        m_list->clearSelection();
        // Selects the row that moved into the gap, or the new last row when the end was deleted:
        // deleting row 2 of 3 gives min(2, 1) = 1.
        QTreeWidgetItem* next = m_list->topLevelItem(std::min(top, left - 1));
        next->setSelected(true);
        m_list->setCurrentItem(next);
    }
    UpdateButtons();
}

void CAddFile::OpenRow(int row)
{
    // Also stops the -1 that indexOfTopLevelItem returns for an item it does not find.
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    const std::string path = brl::FromQString(m_list->topLevelItem(row)->data(0, Qt::UserRole).toString());
    const std::string failure = "現在この添付ファイルは有効でないか、関連付けされていません"_sj;
    const QUrl url = QUrl::fromLocalFile(SysPath(path));
    // A missing file is reported here, without asking the desktop to open it.
    if (!brl::FileExists(path))
        brl::ShowMessage(brl::DesktopOpenFailureText(url, brl::DesktopOpenResult::NotFound, failure),
                         brl::MB_OK | brl::MB_ICONQUESTION);
    else
        brl::OpenUrlWithDesktop(url, failure, brl::MB_OK | brl::MB_ICONQUESTION);
}

void CAddFile::OnOK()
{
    // The string is stored before accept() so that it is ready for whoever reacts to the dialog's
    // acceptance.
    m_attachments = brl::JoinAttachmentField(Paths());
    accept();
}
