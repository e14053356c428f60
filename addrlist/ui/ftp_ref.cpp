// "FTP参照": the browser of the remote-list FTP server.
#include "addrlist/ui/ftp_ref.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace brl {

namespace {

// The entry list takes files dropped from the desktop.
class DropList : public QTreeWidget {
public:
    // The upload callback runs once for each dropped local file, on the thread that delivers the
    // drop, so an upload finishes before the next file is taken.
    explicit DropList(QWidget* parent, std::function<void(const std::string&)> upload)
        : QTreeWidget(parent), m_upload(std::move(upload))
    {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    // The base view judges a drag by its model's own MIME types, so both this handler and
    // dragEnterEvent accept URLs themselves; accepting the enter alone would not keep the drop
    // allowed over the rows.
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        // The URLs are copied out first, because an upload relists the folder and rebuilds this
        // tree while the loop is still running. The base handler is not called, so the tree
        // inserts no rows of its own.
        const QList<QUrl> urls = event->mimeData()->urls();
        event->acceptProposedAction();
        for (const QUrl& url : urls) {
            if (url.isLocalFile())
                m_upload(FromQString(url.toLocalFile()));
        }
    }

private:
    std::function<void(const std::string&)> m_upload;
};

// Looks at the first three characters after the last dot, without regard to case: "list.csv" and
// "list.csv2" both count, "list.csv.bak" does not, and a shorter extension such as "a.cs" fails
// the length test.
bool IsCsvName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot - 1 < 3)
        return false;
    std::string ext = name.substr(dot + 1, 3);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == "CSV";
}

} // namespace

CFtpRef::CFtpRef(QWidget* parent, FtpRemoteAccess access) : IdDialog(parent), m_access(std::move(access))
{
    setWindowTitle(QStringLiteral(u"FTP参照"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_path = Register(1355, new QLabel(this));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(m_path, 1);
    auto* up = Register(1023, new QPushButton(QStringLiteral(u"↑"), this));
    auto* down = Register(32817, new QPushButton(QStringLiteral(u"↓"), this));
    top->addWidget(up);
    top->addWidget(down);
    layout->addLayout(top);

    m_list = Register(1003, new DropList(this, [this](const std::string& path) { UploadFile(path); }));
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral(u"名前"), QStringLiteral(u"更新日時"), QStringLiteral(u"ｻｲｽﾞ(ﾊﾞｲﾄ)"),
                             QStringLiteral(u"種類")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnWidth(1, 180);
    m_list->setColumnWidth(2, 100);
    m_list->setColumnWidth(3, 100);
    m_list->header()->setSectionsClickable(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    m_filter = Register(1001, new QComboBox(this));
    m_filter->addItems({QStringLiteral(u"CSVﾌｧｲﾙ(*.CSV)"), QStringLiteral(u"ﾌｫﾙﾀﾞ(*.)"), QStringLiteral(u"全て(*.*)")});
    bottom->addWidget(m_filter, 1);
    m_choose = Register(1, new QPushButton(QStringLiteral(u"選択(&O)"), this));
    m_choose->setDefault(true);
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"キャンセル"), this));
    // The button is left out of the layout as well as hidden; a click raised on it from code still
    // rejects the dialog.
    cancel->setVisible(false);
    bottom->addWidget(m_choose);
    layout->addLayout(bottom);
    resize(640, 420);
    // The other three columns take 180 + 100 + 100 = 380 of the 640 pixels; the name column gets
    // max(120, 240) = 240, which leaves 20 over.
    m_list->setColumnWidth(0, std::max(120, 640 - 400));

    connect(up, &QPushButton::clicked, this, [this] { GoUp(); });
    connect(down, &QPushButton::clicked, this, [this] { GoDown(); });
    connect(m_choose, &QPushButton::clicked, this, [this] { Choose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDoubleClick(m_list->indexOfTopLevelItem(item)); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    // The signal comes from a user's choice and not from setCurrentIndex, so OnInitDialog can
    // preset the filter without listing twice. Choosing the same entry again lists the folder
    // anew.
    connect(m_filter, &QComboBox::activated, this, [this](int) {
        if (m_initialised)
            ListFolder(CurrentFolder, {}, true);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int selected = static_cast<int>(m_list->selectedItems().size());
        if (selected == 0)
            return;
        QMenu menu(this);
        QAction* del = menu.addAction(selected > 1 ? QStringLiteral(u"項目を削除する...") : QStringLiteral(u"項目を削除する"));
        // A dismissed menu returns null, which differs from the action, so nothing is deleted
        // then. The position comes in viewport coordinates and is mapped from there.
        if (menu.exec(m_list->viewport()->mapToGlobal(pos)) == del)
            DeleteSelected();
    });
}

CFtpRef::~CFtpRef() = default;

// May be called before exec: the flag makes the second call return at once, so the settings are
// read and the folder is listed a single time. FileMode, BrowseMode and LocalFolder must be set by
// then.
void CFtpRef::OnInitDialog()
{
    if (m_initialised)
        return;
    // Browsing shows all files, choosing a file shows the CSV files, and choosing a folder shows
    // folders alone. The numbers are positions in the filter box, which ListFolder tests too, so
    // the order of its items must stay.
    m_filter->setCurrentIndex(BrowseMode ? 2 : FileMode ? 0 : 1);
    m_choose->setEnabled(!BrowseMode);
    const FtpRemoteSettings settings = m_access.settings ? m_access.settings() : FtpRemoteSettings{};
    CurrentFolder = settings.folder;
    m_initialised = true;
    ListFolder(CurrentFolder, {}, true);
}

int CFtpRef::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

QString CFtpRef::PathText() const
{
    return m_path->text();
}

// A non-null session counts as connected and is reused without a test. On failure the reason stays
// in the path label, which doubles as the status line, and the caller just stops.
bool CFtpRef::Connect()
{
    if (m_session)
        return true;
    const FtpRemoteSettings settings = m_access.settings ? m_access.settings() : FtpRemoteSettings{};
    // The prefix is added for the label alone; ConnectRemote gets the access object and not this
    // text.
    m_path->setText(ToQString(Format("FTP接続中(%s)"_sj,
                                     (settings.host.rfind("ftp://", 0) == 0 ? settings.host : "ftp://" + settings.host).c_str())));
    std::string url;
    switch (ConnectRemote(m_access, m_session, url)) {
    case FtpConnectResult::kOk: return true;
    case FtpConnectResult::kNotFtp: m_path->setText(QStringLiteral(u"接続先はFTPではありません")); break;
    case FtpConnectResult::kInvalidUrl: m_path->setText(QStringLiteral(u"URLが不正です")); break;
    case FtpConnectResult::kFailed: m_path->setText(QStringLiteral(u"FTP 接続に失敗しました")); break;
    }
    // Whatever a failed attempt left behind is dropped, or the next call would take it for a
    // working connection.
    m_session.reset();
    return false;
}

// Replaces entries and rows with those of `folder`, then selects the entry named `select` if the
// filter lets it through. When no connection is made, the old rows and CurrentFolder stay as they
// were.
void CFtpRef::ListFolder(const std::string& folder, const std::string& select, bool progress)
{
    if (!Connect()) {
        if (progress && m_path->text().isEmpty())
            m_path->setText(QStringLiteral(u"FTP 接続に失敗しました"));
        return;
    }
    // Callers may pass CurrentFolder itself as `folder`. The assignment is then harmless, but
    // clearing CurrentFolder further down empties `folder` too, which is why the second listing
    // asks for the root by an empty path.
    CurrentFolder = folder;
    m_list->clear();
    m_entries.clear();
    if (progress)
        m_path->setText(QStringLiteral(u"FTP ﾌｫﾙﾀﾞ設定中...."));
    std::vector<FtpEntry> listed;
    FtpStatus status = m_session->List(folder, listed);
    if (status == FtpStatus::kNotFound) {
        // A folder that cannot be entered leaves the listing at the server's root.
        CurrentFolder.clear();
        status = m_session->List({}, listed);
    }
    if (progress)
        m_path->setText(QStringLiteral(u"ﾌｧｲﾙ一覧の表示処理中です..."));
    if (status != FtpStatus::kOk) {
        // Dropping the session makes the next action connect afresh. The list stays empty, since
        // it was cleared before the request.
        m_session.reset();
        m_path->setText(QStringLiteral(u"FTP 接続に失敗しました"));
        return;
    }
    const int filter = m_filter->currentIndex();
    for (FtpEntry& e : listed) {
        // Folders pass every filter. With filter 0 a CSV file stays and "a.txt" is skipped; with 1
        // both are skipped; with 2 both stay.
        if (!e.isFolder && (IsCsvName(e.name) ? filter == 1 : filter != 2))
            continue;
        m_entries.push_back(std::move(e));
    }
    // The new entries stand in the order the server gave, so no column may show a sort arrow.
    m_sortColumn = -1;
    m_list->header()->setSortIndicatorShown(false);
    Fill(select);
    m_path->setText(ToQString("/" + CurrentFolder));
}

// Rebuilds the rows from m_entries in the same order, so that a row number is also an index into
// m_entries. The other methods rely on this; whatever reorders or removes entries must keep the
// rows in step.
void CFtpRef::Fill(const std::string& select)
{
    m_list->clear();
    static const QMimeDatabase mime;
    QTreeWidgetItem* selected = nullptr;
    for (const FtpEntry& e : m_entries) {
        auto* item = new QTreeWidgetItem(m_list);
        const QString name = ToQString(e.name);
        item->setText(0, name);
        item->setText(1, ToQString(FtpEntryTimeText(e)));
        item->setText(2, e.isFolder ? QStringLiteral(u"<フォルダ>") : QString::number(e.size < 0 ? 0 : e.size));
        // The kind is found from the name's extension alone, as the file lies on the server and
        // cannot be opened to look at its content.
        item->setText(3, e.isFolder ? mime.mimeTypeForName(QStringLiteral("inode/directory")).comment()
                                    : mime.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment());
        item->setData(0, Qt::UserRole, e.isFolder ? 0 : -1);
        if (!select.empty() && e.name == select)
            selected = item;
    }
    if (selected) {
        m_list->setCurrentItem(selected);
        m_list->scrollToItem(selected);
    }
}

bool CFtpRef::RowIsFolder(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) && m_entries[static_cast<std::size_t>(row)].isFolder;
}

// At the root the bare name is used, without a leading slash: "" and "a.csv" give "a.csv", "data"
// and "a.csv" give "data/a.csv".
std::string CFtpRef::RemotePath(const std::string& name) const
{
    return CurrentFolder.empty() ? name : CurrentFolder + "/" + name;
}

void CFtpRef::SortBy(int column)
{
    m_sortColumn = column;
    // The direction flips with each call, whichever column is clicked; it starts as false, so the
    // first click sorts downwards.
    m_sortDescending = !m_sortDescending;
    const bool down = m_sortDescending;
    std::stable_sort(m_entries.begin(), m_entries.end(), [&](const FtpEntry& a, const FtpEntry& b) {
        auto less = [&](const FtpEntry& x, const FtpEntry& y) {
            switch (column) {
            case 0:
                if (x.isFolder != y.isFolder)
                    return x.isFolder;
                return x.name < y.name;
            // A folder counts as -1 and so sorts below an empty file: upwards the order is folder,
            // 0, 500, downwards 500, 0, folder.
            case 2: return (x.isFolder ? -1 : x.size) < (y.isFolder ? -1 : y.size);
            case 1: return FtpEntryTimeText(x) < FtpEntryTimeText(y);
            default: return x.name < y.name;
            }
        };
        // Descending swaps the arguments instead of negating the result, which keeps the ordering
        // strict for equal entries, as the sort requires, and leaves them in their former order.
        return down ? less(b, a) : less(a, b);
    });
    // The rows are made anew to follow the sorted entries, which drops the selection.
    Fill({});
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CFtpRef::GoUp()
{
    ListFolder(FtpParentFolder(CurrentFolder), {}, true);
}

void CFtpRef::GoDown()
{
    // Of several selected rows the lowest folder on screen wins, and files are passed over: with
    // folders at 1 and 4 and a file at 6, row 4 is entered. Without a selected folder nothing
    // happens.
    int row = -1;
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const int r = m_list->indexOfTopLevelItem(item);
        if (RowIsFolder(r))
            row = std::max(row, r);
    }
    if (row >= 0)
        ListFolder(RemotePath(m_entries[static_cast<std::size_t>(row)].name), {}, true);
}

void CFtpRef::OnDoubleClick(int row)
{
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    if (RowIsFolder(row)) {
        ListFolder(RemotePath(m_entries[static_cast<std::size_t>(row)].name), {}, true);
    } else if (FileMode && !BrowseMode) {
        // Choose reads the selection, so the clicked row is made current first. In folder or
        // browse mode a double click on a file does nothing.
        m_list->setCurrentItem(m_list->topLevelItem(row));
        Choose();
    }
}

// Takes the lowest selected row and closes with OK even if nothing fits; callers must test Result
// for being empty.
void CFtpRef::Choose()
{
    Result.clear();
    int row = -1;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        row = std::max(row, m_list->indexOfTopLevelItem(item));
    if (row >= 0) {
        const FtpEntry& e = m_entries[static_cast<std::size_t>(row)];
        // The entry's kind must match the mode: with FileMode 1 a file gives false != true and is
        // taken, while a folder gives true != true and leaves Result empty.
        if (e.isFolder != (FileMode != 0))
            Result = LocalFolder + "/" + e.name;
    }
    accept();
}

void CFtpRef::DeleteSelected()
{
    if (!Connect())
        return;
    std::vector<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.push_back(m_list->indexOfTopLevelItem(item));
    // Sorting through reverse iterators puts the highest row first. Removing rows 4, 3, 1 in that
    // order leaves the numbers still to come valid, while 1 first would shift the others.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        const FtpEntry& e = m_entries[static_cast<std::size_t>(row)];
        // The path is built before the erase, after which `e` no longer refers to this entry.
        const std::string path = RemotePath(e.name);
        const FtpStatus status = e.isFolder ? m_session->RemoveFolder(path) : m_session->DeleteFile(path);
        if (status == FtpStatus::kOk) {
            delete m_list->takeTopLevelItem(row);
            m_entries.erase(m_entries.begin() + row);
            m_path->setText(QStringLiteral(u"削除しました"));
        } else {
            // A failed entry keeps its row and the loop goes on, so the label ends up telling the
            // outcome of the last entry tried.
            m_path->setText(QStringLiteral(u"削除に失敗しました"));
        }
    }
}

void CFtpRef::UploadFile(const std::string& localPath)
{
    if (localPath.empty())
        return;
    // Folders are turned away before any connection is made.
    if (IsDirectory(localPath)) {
        ShowMessage("フォルダはアップロードできません。"_sj, MB_ICONQUESTION, localPath);
        return;
    }
    if (!Connect())
        return;
    const std::size_t slash = localPath.rfind('/');
    const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    m_path->setText(ToQString(Format("%s をｺﾋﾟｰ中..."_sj, name.c_str())));
    // The file goes into the folder now shown, under its local name without the path; that name
    // also decides between text and binary transfer.
    const FtpStatus status = m_session->Upload(localPath, RemotePath(name), IsTextTransferFile(name));
    if (status == FtpStatus::kLocalFile) {
        ShowMessage(Format("ファイルを読み込めません。\n%s"_sj, localPath.c_str()), MB_ICONWARNING);
        return;
    }
    if (status != FtpStatus::kOk) {
        m_path->setText(ToQString(Format("%s をｺﾋﾟｰできませんでした"_sj, name.c_str())));
        return;
    }
    // Listing again shows the server's own size and time for the file and selects it, unless the
    // filter hides it, as the CSV filter does with "a.txt".
    ListFolder(CurrentFolder, name, true);
}

} // namespace brl
