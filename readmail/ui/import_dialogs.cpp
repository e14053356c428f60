// The account and signature import dialogs.
#include "readmail/ui/import_dialogs.h"

#include "controls/ui/button_st.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "readmail/external_import.h"
#include "readmail/reg_import.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Builds the dialogs that bring accounts, signatures and CSV contacts into the program and that
// pick the folder for imported mail. In the account, signature and CSV dialogs a tree list mirrors
// the vector m_rows, so a row number taken from the list is used directly as an index into the
// vector. Choosing a file reads it and then fills list and vector again from scratch, and the OK
// handler passes the rows to an import function in brl. The account and signature lists keep their
// tick in the item data under this role and show it as an icon, while the CSV list uses Qt's own
// check boxes. Text crosses between the widgets and the std::string values through brl::ToQString
// and brl::FromQString.
constexpr int kCheckedRole = Qt::UserRole + 1;

// Only the letters of text are lowered, so tail has to be given in lower case. For "A.REG" and
// ".reg" the comparison starts at index 5 - 4 = 1, and 'R' becomes 'r' by adding 32. A tail longer
// than the text is ruled out first, because the subtraction would wrap around on unsigned sizes.
bool EndsWithNoCase(const std::string& text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != tail[i])
            return false;
    }
    return true;
}

QTreeWidget* MakeList(QWidget* parent, const QStringList& headers)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headers);
    list->setMinimumSize(460, 200);
    return list;
}

// The role holds the real state and the icon only displays it. Both have to change together, so
// ticks should be set through here and not on the item directly.
void SetChecked(QTreeWidgetItem* item, bool checked)
{
    item->setData(0, kCheckedRole, checked);
    item->setIcon(0, brl::LoadIconResource(checked ? 291 : 290, 16));
}

// A null item counts as unchecked, which lets callers pass the result of topLevelItem() for a row
// that does not exist.
bool IsChecked(const QTreeWidgetItem* item)
{
    return item && item->data(0, kCheckedRole).toBool();
}

// The file chosen with "参照(&R)..." (CP932), empty when the user cancelled.
std::string ChooseImportFile(QWidget* parent, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral(u"インポートするファイルを選択してください"),
                                                      QString(), filter);
    return path.isEmpty() ? std::string() : brl::FromQString(path);
}

// A registry export read into the key store; false after telling the user why not.
bool ImportRegistryExport(const std::string& path)
{
    std::string message;
    if (brl::ImportRegFile(path, message))
        return true;
    brl::ShowMessage(message, brl::MB_ICONWARNING);
    return false;
}

} // namespace

// ---- accounts ----------------------------------------------------------------------------------

CInportServer::CInportServer(QWidget* parent, int importKind, std::string storeFolder, brl::ServerTable& servers)
    : IdDialog(parent), m_kind(importKind), m_storeFolder(std::move(storeFolder)), m_servers(servers)
{
    setWindowTitle(QStringLiteral(u"サーバーのインポート"));
    auto* grid = new QGridLayout(this);
    auto* list = Register(kIdList, MakeList(this, {QStringLiteral(u"選択"), QStringLiteral(u"既定"), QStringLiteral(u"名前"),
                                                   QString(), QString()}));
    grid->addWidget(list, 0, 0, 1, 3);
    auto* browse = Register(kIdBrowse, new CXPStyleButtonST(this));
    browse->setText(QStringLiteral(u"参照(&R)..."));
    auto* ok = Register(kIdOk, new CXPStyleButtonST(this));
    ok->setText(QStringLiteral(u"インポート(&I)"));
    ok->setDefault(true);
    grid->addWidget(browse, 1, 0);
    grid->addWidget(ok, 1, 2);
    connect(ok, &QPushButton::clicked, this, &CInportServer::OnOK);
    connect(browse, &QPushButton::clicked, this, &CInportServer::ChooseFile);
    // Only a click in the tick column toggles; a click on another column just selects the row.
    connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item, int column) {
        if (column == 0)
            ToggleRow(list->indexOfTopLevelItem(item));
    });
    ApplyFaceColor();
    // Comes last because it looks up the list by its id and therefore needs the registered
    // control.
    OnInitDialog();
}

QTreeWidget* CInportServer::List() const
{
    return ControlAs<QTreeWidget>(kIdList);
}

// Runs at construction and again after a file was added. It rebuilds everything, so the rows all
// come back ticked, including those the user had cleared before.
void CInportServer::OnInitDialog()
{
    setFont(brl::MainDialogFont());
    QTreeWidget* list = List();
    list->clear();
    list->setColumnWidth(0, 50);
    // Kind 4 takes its accounts from files in the store folder and shows no default column; the
    // other kinds read the registry accounts and do show it.
    list->setColumnWidth(1, m_kind == 4 ? 0 : 80);
    list->setColumnWidth(2, 250);
    list->setColumnHidden(1, m_kind == 4);
    // The key and the file of an account are stored in the row but kept out of the user's sight.
    list->setColumnHidden(3, true);
    list->setColumnHidden(4, true);
    m_rows = m_kind == 4 ? brl::ListOeAccountFiles(m_storeFolder) : brl::ListOeRegistryAccounts();
    // The files picked by hand are kept in their own vector, because m_rows is replaced on each
    // rebuild and they would be lost otherwise. They go behind the listed accounts and before the
    // items are made, which keeps item order and m_rows order equal.
    m_rows.insert(m_rows.end(), m_chosenFiles.begin(), m_chosenFiles.end());
    for (const brl::ImportableAccount& account : m_rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setText(1, account.isDefault ? QStringLiteral(u"○") : QString());
        item->setText(2, brl::ToQString(account.name));
        item->setText(3, brl::ToQString(account.key));
        item->setText(4, brl::ToQString(account.file));
        SetChecked(item, true);
    }
}

void CInportServer::ToggleRow(int row)
{
    if (QTreeWidgetItem* item = List()->topLevelItem(row))
        SetChecked(item, !IsChecked(item));
}

bool CInportServer::RowChecked(int row) const
{
    return IsChecked(List()->topLevelItem(row));
}

// Collects the ticked rows in list order. The dialog closes only when ImportAccounts reports
// success; otherwise it stays open with its ticks unchanged.
void CInportServer::OnOK()
{
    std::vector<brl::ImportableAccount> checked;
    for (int row = 0; row < List()->topLevelItemCount() && row < static_cast<int>(m_rows.size()); ++row)
        if (RowChecked(row))
            checked.push_back(m_rows[static_cast<std::size_t>(row)]);
    if (brl::ImportAccounts(m_servers, checked))
        accept();
}

void CInportServer::ChooseFile()
{
    const std::string path =
        ChooseImportFile(this, QStringLiteral(u"アカウント、レジストリ (*.oeaccount *.reg);;すべてのファイル (*)"));
    if (!path.empty())
        AddChosenFile(path);
}

// A registry export goes into the key store and adds no row of its own; its accounts can show up
// only through the new listing in OnInitDialog. Another file must yield an account name and is
// then remembered in m_chosenFiles. On failure the user gets a message and the list is left as it
// was.
void CInportServer::AddChosenFile(const std::string& path)
{
    if (EndsWithNoCase(path, ".reg")) {
        if (!ImportRegistryExport(path))
            return;
    } else {
        std::string name;
        if (!brl::ReadOeAccountName(path, name)) {
            // The literal is converted to CP932 before the path is appended, since both parts of
            // the message must have the same encoding.
            brl::ShowMessage(brl::Utf8ToCp932("アカウント名の無いファイルです。\n") + path, brl::MB_ICONWARNING);
            return;
        }
        // An account from a file is never marked as default, and the name read from it fills both
        // the name and the key.
        m_chosenFiles.push_back({false, name, name, path});
    }
    OnInitDialog();
}

// ---- signatures --------------------------------------------------------------------------------

CInportSign::CInportSign(QWidget* parent, int importKind, std::string mailFolder)
    : IdDialog(parent), m_kind(importKind), m_mailFolder(std::move(mailFolder))
{
    setWindowTitle(QStringLiteral(u"署名のインポート"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral(u"最大３個インポートできます"), this), 0, 0, 1, 3);
    auto* list = Register(kIdList, MakeList(this, {QStringLiteral(u"選択"), QStringLiteral(u"既定"), QStringLiteral(u"名前"),
                                                   QStringLiteral(u"署名概略")}));
    grid->addWidget(list, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(u"署名内容"), this), 2, 0, 1, 3);
    auto* text = Register(kIdText, new QPlainTextEdit(this));
    text->setReadOnly(true);
    grid->addWidget(text, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral(u"挿入場所"), this), 4, 0);
    auto* place = Register(kIdPlace, new QComboBox(this));
    place->addItems({QStringLiteral(u"署名１"), QStringLiteral(u"署名２"), QStringLiteral(u"署名３")});
    grid->addWidget(place, 4, 1);
    auto* browse = Register(kIdBrowse, new CXPStyleButtonST(this));
    browse->setText(QStringLiteral(u"参照(&R)..."));
    auto* ok = Register(kIdOk, new CXPStyleButtonST(this));
    ok->setText(QStringLiteral(u"インポート(&I)"));
    ok->setDefault(true);
    grid->addWidget(browse, 5, 0);
    grid->addWidget(ok, 5, 2);
    connect(ok, &QPushButton::clicked, this, &CInportSign::OnOK);
    connect(browse, &QPushButton::clicked, this, &CInportSign::ChooseFile);
    connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item, int column) {
        if (column == 0)
            ToggleRow(list->indexOfTopLevelItem(item));
    });
    // Follows keyboard moves as well as clicks, so the text and the place below the list belong to
    // the current row.
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { OnItemChanged(); });
    // activated fires only for a choice made by the user. ShowRow sets the index by code, and with
    // currentIndexChanged that would write back into the row being shown.
    connect(place, &QComboBox::activated, this, &CInportSign::OnPlaceChanged);
    ApplyFaceColor();
    OnInitDialog();
}

QTreeWidget* CInportSign::List() const
{
    return ControlAs<QTreeWidget>(kIdList);
}

// Lists the signatures anew, dropping earlier ticks and places. It runs at construction and after
// a registry export was read, when m_regFolder may have changed the content found.
void CInportSign::OnInitDialog()
{
    setFont(brl::MainDialogFont());
    QTreeWidget* list = List();
    // Clearing the list and setting the current item would otherwise call OnItemChanged while the
    // list and m_rows are out of step. That is why the first row is shown by an explicit
    // ShowRow(0) at the end.
    const QSignalBlocker block(list);
    list->clear();
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 50);
    list->setColumnWidth(2, 150);
    m_rows.clear();
    for (const brl::ImportableSignature& signature : brl::ListRegistrySignatures(m_kind)) {
        const int row = static_cast<int>(m_rows.size());
        // The first three rows start ticked with places 0, 1 and 2, matching the three entries of
        // the place box. With five signatures, rows 3 and 4 start unticked with place -1, meaning
        // none yet.
        brl::SignatureRow r{signature, row < 3, row < 3 ? row : -1};
        std::string text, message;
        // An unreadable signature keeps its row with an empty outline; the reason appears in the
        // text box when the row is shown.
        if (!brl::SignatureContent(signature, m_regFolder, text, message))
            text.clear();
        auto* item = new QTreeWidgetItem(list);
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setText(1, signature.isDefault ? QStringLiteral(u"○") : QString());
        item->setText(2, brl::ToQString(signature.name));
        // simplified() turns line breaks and runs of blanks into single spaces, so a signature of
        // several lines fits in one cell.
        item->setText(3, brl::ToQString(text).simplified());
        SetChecked(item, r.checked);
        m_rows.push_back(std::move(r));
    }
    Control(kIdOk)->setEnabled(!m_rows.empty());
    if (!m_rows.empty()) {
        list->setCurrentItem(list->topLevelItem(0));
        ShowRow(0);
    }
}

// Flips the tick in m_rows first and then copies it to the item. An index of -1 gives no item and
// is ignored.
void CInportSign::ToggleRow(int row)
{
    QTreeWidgetItem* item = List()->topLevelItem(row);
    if (!item || row >= static_cast<int>(m_rows.size()))
        return;
    brl::SignatureRow& r = m_rows[static_cast<std::size_t>(row)];
    r.checked = !r.checked;
    // A place is looked for only when the row has none. Clearing a tick leaves the place alone, so
    // ticking the row again brings back the same one.
    if (r.checked && r.place < 0)
        r.place = brl::FirstFreePlace(m_rows);
    SetChecked(item, r.checked);
    // The place may just have been assigned, so the box below must be refreshed if it is showing
    // this row.
    if (List()->currentItem() == item)
        ShowRow(row);
}

void CInportSign::ShowRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    const brl::SignatureRow& r = m_rows[static_cast<std::size_t>(row)];
    std::string text, message;
    // On failure the message takes the place of the signature text, so the user sees why there is
    // no content.
    if (!brl::SignatureContent(r.signature, m_regFolder, text, message))
        text = message;
    ControlAs<QPlainTextEdit>(kIdText)->setPlainText(brl::ToQString(text));
    // A place of -1 leaves the combo box without a selection.
    ControlAs<QComboBox>(kIdPlace)->setCurrentIndex(r.place);
}

void CInportSign::OnItemChanged()
{
    // Without a current item the index is -1, which ShowRow ignores.
    ShowRow(List()->indexOfTopLevelItem(List()->currentItem()));
}

// Stores the chosen place in the current row only. It does not tick the row, and it leaves the
// places of the other rows alone.
void CInportSign::OnPlaceChanged(int index)
{
    const int row = List()->indexOfTopLevelItem(List()->currentItem());
    if (row >= 0 && row < static_cast<int>(m_rows.size()))
        m_rows[static_cast<std::size_t>(row)].place = index;
}

// Passes all rows, unticked ones too, with their checked flag and place. The dialog stays open
// when the import reports failure.
void CInportSign::OnOK()
{
    if (brl::ImportSignatures(m_rows, m_mailFolder, m_regFolder))
        accept();
}

void CInportSign::ChooseFile()
{
    const std::string path = ChooseImportFile(this, QStringLiteral(u"レジストリ (*.reg);;すべてのファイル (*)"));
    if (!path.empty())
        AddChosenFile(path);
}

void CInportSign::AddChosenFile(const std::string& path)
{
    if (!ImportRegistryExport(path))
        return;
    // Set only after the export was read, and before the rebuild, because OnInitDialog passes this
    // folder to SignatureContent. It also goes to ImportSignatures later.
    m_regFolder = brl::ParentPath(path);
    OnInitDialog();
}

// ---- target folder of a mail import ------------------------------------------------------------

CWinMail::CWinMail(QWidget* parent, std::string recvFolder) : IdDialog(parent), m_recvFolder(std::move(recvFolder))
{
    setWindowTitle(QStringLiteral(u"外部ﾒｰﾗｰからのｲﾝﾎﾟｰﾄ"));
    setFont(brl::MainDialogFont());
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral(u"既存のフォルダ"), this), 0, 0);
    auto* folders = Register(kIdFolders, new QComboBox(this));
    brl::ListDirectory(m_recvFolder, m_names, brl::ListFilter::FoldersOnly);
    // Sorted before the box is filled, because OnOK uses the index of the box as an index into
    // m_names.
    std::sort(m_names.begin(), m_names.end());
    for (const std::string& name : m_names)
        folders->addItem(brl::ToQString(name));
    grid->addWidget(folders, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral(u"新しいフォルダ"), this), 1, 0);
    grid->addWidget(Register(kIdNewName, new QLineEdit(this)), 1, 1);
    auto* ok = Register(kIdOk, new CXPStyleButtonST(this));
    ok->setText(QStringLiteral(u"OK"));
    ok->setDefault(true);
    grid->addWidget(ok, 2, 1);
    connect(ok, &QPushButton::clicked, this, &CWinMail::OnOK);
    ApplyFaceColor();
}

// A typed name wins over the folder selected in the box. A name of blanks only is trimmed to
// nothing and falls through to the selection.
void CWinMail::OnOK()
{
    const std::string name = brl::FromQString(ControlAs<QLineEdit>(kIdNewName)->text().trimmed());
    if (!name.empty()) {
        std::string path;
        // If the folder cannot be created the dialog stays open, and m_folder and m_created are
        // not touched.
        if (!brl::CreateImportTargetFolder(m_recvFolder, name, static_cast<int>(m_names.size()), path))
            return;
        m_folder = path;
        m_created = true;
        accept();
        return;
    }
    const int index = ControlAs<QComboBox>(kIdFolders)->currentIndex();
    // The index is -1 when there are no existing folders; the dialog then waits for a new name.
    if (index < 0 || index >= static_cast<int>(m_names.size()))
        return;
    m_folder = brl::JoinPath(m_recvFolder, m_names[static_cast<std::size_t>(index)]);
    accept();
}

// ---- a CSV file into the address book ---------------------------------------------------------

CInport::CInport(QWidget* parent, brl::IRecipientList& list, const std::vector<std::string>& servers)
    : IdDialog(parent), m_list(list)
{
    setWindowTitle(QStringLiteral(u"名簿(CSVファイル)のｲﾝﾎﾟｰﾄ"));
    setFont(brl::MainDialogFont());
    auto* grid = new QGridLayout(this);
    grid->addWidget(Register(kIdFile, new QLineEdit(this)), 0, 0, 1, 4);
    auto* browse = Register(kIdBrowse, new CXPStyleButtonST(this));
    browse->setText(QStringLiteral(u"参照(&R)..."));
    grid->addWidget(browse, 0, 4);
    auto* reload = Register(kIdReload, new CXPStyleButtonST(this));
    reload->setText(QStringLiteral(u"再読み込み(&A)"));
    grid->addWidget(reload, 0, 5);

    auto* list1003 = Register(kIdList, MakeList(this, {QStringLiteral(u"名前(表示名)"),
                                                       QStringLiteral(u"メールアドレス（電子メール アドレス）"),
                                                       QStringLiteral(u"宛先名（ニックネーム）")}));
    grid->addWidget(list1003, 1, 0, 1, 6);
    // The column of each field in the file, from 1; every change reads the preview again.
    const std::pair<int, int> columns[] = {{kIdNameColumn, 1}, {kIdAddressColumn, 2}, {kIdNicknameColumn, 3}};
    int at = 0;
    for (const auto& [id, value] : columns) {
        auto* spin = Register(id, new QSpinBox(this));
        spin->setRange(0, 99);
        spin->setValue(value);
        // Each box spans two grid columns, so the three start at 0, 2 and 4 and fill the six
        // columns of the list above.
        grid->addWidget(spin, 2, at++ * 2, 1, 2);
        // Connected after setValue, so the starting values 1, 2 and 3 do not set off a reload
        // while later controls are still missing.
        connect(spin, &QSpinBox::valueChanged, this, &CInport::Reload);
    }
    auto* firstRow = Register(kIdFirstRowOff, new QCheckBox(QStringLiteral(u"CSVファイルの先頭行を無効にする(&T)"), this));
    grid->addWidget(firstRow, 3, 0, 1, 6);
    connect(firstRow, &QCheckBox::toggled, this, &CInport::Reload);
    grid->addWidget(Register(kIdMarkOn, new QCheckBox(QStringLiteral(u"マーク付加(&M)"), this)), 4, 0, 1, 2);
    auto* mark = Register(kIdMark, new QComboBox(this));
    for (int n = 1; n <= 8; ++n)
        mark->addItem(QString::number(n));
    grid->addWidget(mark, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral(u"送信サーバー選択"), this), 5, 0, 1, 2);
    auto* server = Register(kIdServer, new QComboBox(this));
    for (const std::string& name : servers)
        server->addItem(brl::ToQString(name));
    grid->addWidget(server, 5, 2, 1, 2);
    auto* ok = Register(kIdOk, new CXPStyleButtonST(this));
    ok->setText(QStringLiteral(u"インポート(&I)"));
    ok->setDefault(true);
    grid->addWidget(ok, 6, 5);
    connect(ok, &QPushButton::clicked, this, &CInport::OnOK);
    connect(browse, &QPushButton::clicked, this, &CInport::ChooseFile);
    connect(reload, &QPushButton::clicked, this, &CInport::Reload);
    ApplyFaceColor();
}

QTreeWidget* CInport::List() const
{
    return ControlAs<QTreeWidget>(kIdList);
}

// Puts the path in the field first, since Reload takes it from there and not from a parameter.
void CInport::SetFile(const std::string& path)
{
    ControlAs<QLineEdit>(kIdFile)->setText(brl::ToQString(path));
    Reload();
}

void CInport::ChooseFile()
{
    const QString filter = QStringLiteral("csv file(*.csv);;all files(*.*)");
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral(u"CSVﾌｧｲﾙを選択してください"), QString(), filter);
    if (!path.isEmpty())
        SetFile(brl::FromQString(path));
}

// Reads the file again with the current columns and first-row setting, discarding ticks changed by
// hand. A path typed into the field has no effect until this runs, through the reload button or a
// changed setting.
void CInport::Reload()
{
    QTreeWidget* list = List();
    list->clear();
    // Cleared together with the list before anything can return early, so an empty path leaves no
    // rows from the previous file to import.
    m_rows.clear();
    const std::string path = brl::FromQString(ControlAs<QLineEdit>(kIdFile)->text());
    if (path.empty())
        return;
    brl::CsvImportColumns columns;
    columns.name = ControlAs<QSpinBox>(kIdNameColumn)->value();
    columns.address = ControlAs<QSpinBox>(kIdAddressColumn)->value();
    columns.nickname = ControlAs<QSpinBox>(kIdNicknameColumn)->value();
    std::string message;
    if (!brl::ReadCsvImportRows(path, columns, ControlAs<QCheckBox>(kIdFirstRowOff)->isChecked(), m_rows, message)) {
        brl::ShowMessage(message, brl::MB_ICONWARNING);
        return;
    }
    for (const brl::CsvImportRow& row : m_rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(0, brl::ToQString(row.name));
        item->setText(1, brl::ToQString(row.address));
        item->setText(2, brl::ToQString(row.nickname));
    }
}

// Imports the rows of the last Reload without reading the file again. The dialog closes after the
// report, whatever the result says.
void CInport::OnOK()
{
    QTreeWidget* list = List();
    // Ticks changed by the user live only in the list items until here, so they are copied into
    // m_rows before the import.
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(m_rows.size()); ++i)
        m_rows[static_cast<std::size_t>(i)].checked = list->topLevelItem(i)->checkState(0) == Qt::Checked;
    // The mark is the box index plus one: the entry "3" has index 2 and gives 3. 0 is passed when
    // the mark option is off.
    const int mark = ControlAs<QCheckBox>(kIdMarkOn)->isChecked() ? ControlAs<QComboBox>(kIdMark)->currentIndex() + 1 : 0;
    const std::string server = brl::FromQString(ControlAs<QComboBox>(kIdServer)->currentText());
    m_result = brl::ImportCsvRowsAsContacts(m_rows, m_list, mark, server);
    brl::ShowMessage(brl::CsvImportReport(m_result), brl::MB_ICONINFORMATION);
    accept();
}
