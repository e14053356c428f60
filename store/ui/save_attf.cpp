// The attachment-save dialog.
#include "store/ui/save_attf.h"

#include "controls/ui/button_st.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "core/file_helpers.h"
#include "mail/ui/attachment_open.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/attachment_files.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

using namespace brl;

namespace {

// Lists the attachment paths of one entry as rows and lets the user open, copy, drag out or import
// the files behind the selected ones. The constructor only builds and wires the widgets;
// OnInitDialog fills them, so Entry and importVcard must be set before it runs. Each row carries
// its full path as role data, which RowPath gives to the button handlers and mimeData reads for a
// drag. Handlers find their widgets by the ids assigned in the constructor.
constexpr int kPathRole = Qt::UserRole;

// Captions here are Shift-JIS literals, while QString reads a plain char string as UTF-8, so they
// have to be converted before a widget shows them.
QString Q(std::string_view cp932)
{
    return ToQString(std::string(cp932));
}

} // namespace

// Qt calls this when a drag starts. For an empty selection the null result makes Qt start no drag
// at all; otherwise the returned object belongs to the caller.
QMimeData* AttachmentTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    QList<QUrl> urls;
    for (const QTreeWidgetItem* item : items) {
        const std::string path = FromQString(item->data(0, kPathRole).toString());
        // The place the files are dropped on may read them after the dialog has closed.
        KeepOpenedFile(path);
        // The row holds the path in the program's own encoding. ToSystemPath gives the name used
        // on disk, and a URL built from the unconverted path would miss files with Japanese names.
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))));
    }
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

CSaveAttf::CSaveAttf(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Q("添付ファイルの保存"_sj));
    auto* grid = new QGridLayout(this);
    m_list = new AttachmentTree(this);
    SetControlId(m_list, kIdList);
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setDragEnabled(true);
    // The list is only a source of drags and takes no drops, and a drop elsewhere is proposed as a
    // copy.
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setDefaultDropAction(Qt::CopyAction);
    // Nothing reads the path from this hidden column; RowPath and mimeData use the role data of
    // column 0.
    m_list->setColumnHidden(1, true);
    m_list->setIconSize(QSize(16, 16));
    // The list spans grid rows 0 to 5 beside the buttons and hints; the save location starts below
    // it at row 6.
    grid->addWidget(m_list, 0, 0, 6, 1);

    auto button = [this](int id, std::string_view caption) {
        auto* b = new CXPStyleButtonST(this);
        b->setText(Q(caption));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the
        // folder field would then click one of them.
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };
    auto* open = button(kIdOpen, "開く(&O)"_sjv);
    auto* save = button(kIdSave, "保存(&S)"_sjv);
    auto* cancel = button(kIdCancel, "ｷｬﾝｾﾙ"_sjv);
    auto* selectAll = button(kIdSelectAll, "全て選択(&A)"_sjv);
    auto* browse = button(kIdBrowse, "参照(&R)..."_sjv);
    browse->SetIconResourceSized(263, 16);
    auto* vcards = button(kIdImportVcards, "vCardを宛先リストにインポートする(&V)"_sjv);
    // Hidden and left out of the grid, but still wired to reject and reachable by its id.
    cancel->hide();
    grid->addWidget(open, 0, 1);
    grid->addWidget(save, 1, 1);
    grid->addWidget(selectAll, 2, 1);
    grid->addWidget(new QLabel(Q("ダブルクリックでも開けます"_sj), this), 3, 1);
    grid->addWidget(new QLabel(Q("リスト内から\nドラッグ＆ドロップできます"_sj), this), 4, 1);
    grid->addWidget(new QLabel(Q("保存場所"_sj), this), 6, 0, 1, 2);
    auto* folder = new QLineEdit(this);
    SetControlId(folder, kIdFolder);
    grid->addWidget(folder, 7, 0);
    grid->addWidget(browse, 7, 1);
    grid->addWidget(vcards, 8, 0, 1, 2);

    connect(open, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(save, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(vcards, &QPushButton::clicked, this, [this] { OnImportVcards(); });
    // The item of the signal is ignored: OnOpen takes the first selected row, which a plain
    // double-click has just made the clicked one.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpen(); });
    resize(420, 300);
}

QWidget* CSaveAttf::Control(int id) const
{
    return FindControlById(const_cast<CSaveAttf*>(this), id);
}

// A row out of range has no item and gives an empty path.
std::string CSaveAttf::RowPath(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? FromQString(item->data(0, kPathRole).toString()) : std::string();
}

// Walks the rows from the top, so the result is in list order and its front is the topmost
// selected row; OnOpen relies on that.
std::vector<int> CSaveAttf::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->isSelected())
            rows.push_back(r);
    return rows;
}

// Clears the list and the vCard flag first, so a second call starts afresh. A null Entry counts as
// a blank attachment field.
void CSaveAttf::OnInitDialog()
{
    setFont(MainDialogFont());
    m_list->clear();
    m_hasVcard = false;
    QFileIconProvider icons;
    for (const std::string& path : AttachmentRows(Entry ? Entry->m_attachments : std::string())) {
        const QString system = QString::fromStdString(ToSystemPath(path));
        auto* item = new QTreeWidgetItem({ToQString(GetFileNameFromPath(path)), ToQString(path)});
        item->setData(0, kPathRole, ToQString(path));
        // An attachment missing from disk keeps its row and gets the stock icon, as does a file
        // for which the provider has none.
        QIcon icon = QFileInfo::exists(system) ? icons.icon(QFileInfo(system)) : QIcon();
        item->setIcon(0, icon.isNull() ? LoadIconResource(211, 16) : icon);
        m_list->addTopLevelItem(item);
        m_hasVcard = m_hasVcard || IsVcardAttachment(path);
    }
    // A lone attachment is selected at once, so the buttons work without a click in the list.
    if (m_list->topLevelItemCount() == 1)
        m_list->topLevelItem(0)->setSelected(true);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (auto* folder = qobject_cast<QLineEdit*>(Control(kIdFolder)))
        folder->setText(desktop);
    QWidget* vcards = Control(kIdImportVcards);
    // The button needs both a vCard among the rows and a callback to hand it to.
    vcards->setVisible(m_hasVcard && importVcard);
    vcards->setEnabled(m_hasVcard && importVcard);
    Control(kIdOpen)->setFocus();
}

// Opens one file even when several rows are selected. Without a selection it does nothing, where
// saving and importing show a message.
void CSaveAttf::OnOpen()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    OpenAttachmentFile(RowPath(rows.front()));
}

void CSaveAttf::OnOK()
{
    const std::string folder = FromQString(qobject_cast<QLineEdit*>(Control(kIdFolder))->text());
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessage("項目を選択してください"_sj, MB_ICONWARNING);
        return;
    }
    for (int row : rows) {
        const std::string path = RowPath(row);
        // A file that has gone from disk is passed over and does not hold up the others.
        if (!FileExists(path))
            continue;
        // A false result ends the loop and leaves the dialog open. If the second of three files
        // fails, the first copy stays in the folder and the third is not tried.
        if (!SaveAttachmentCopy(path, JoinPath(folder, GetFileNameFromPath(path))))
            return;
    }
    accept();
}

void CSaveAttf::OnSelectAll()
{
    m_list->selectAll();
}

void CSaveAttf::OnBrowse()
{
    auto* edit = qobject_cast<QLineEdit*>(Control(kIdFolder));
    const std::string start = FromQString(edit->text());
    std::string chosen;
    if (browseFolder) {
        chosen = browseFolder(start);
    } else {
        const QString picked = QFileDialog::getExistingDirectory(
            parentWidget(), Q("添付ファイルを存するフォルダを指定する"_sj), edit->text(), QFileDialog::ShowDirsOnly);
        chosen = FromQString(picked);
    }
    // An empty result means the browser was cancelled, and the folder already in the field stays.
    if (!chosen.empty())
        edit->setText(ToQString(chosen));
}

void CSaveAttf::OnImportVcards()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        ShowMessage("項目を選択してください"_sj, MB_ICONWARNING);
        return;
    }
    // seen counts the selected vCards that exist, written those the callback accepted. With a
    // missing file, a picture and one refused vCard selected, seen is 1 and written 0: the missing
    // file gets its own message and the final one reports 0.
    int seen = 0, written = 0;
    for (int row : rows) {
        const std::string path = RowPath(row);
        if (!FileExists(path)) {
            ShowMessage("このファイルは今は存在しません"_sj, MB_ICONWARNING);
            continue;
        }
        if (!IsVcardAttachment(path))
            continue;
        ++seen;
        // Calling an empty std::function throws, so it is tested first.
        if (importVcard && importVcard(path))
            ++written;
    }
    if (seen == 0)
        ShowMessage("有効なvCardファイルは存在しませんでした"_sj, MB_ICONWARNING);
    else
        ShowMessage(Format("%d 件インポートしました"_sj, written), MB_ICONINFORMATION);
    accept();
}
