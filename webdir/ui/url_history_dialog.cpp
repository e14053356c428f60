// The address history editor and its ID and password entry.
#include "webdir/ui/url_history_dialog.h"

#include "controls/ui/button_st.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

using namespace brl;

namespace {

// Edits a copy of the address table: rows can be reordered, deleted and given an ID or password,
// and the table changes only on OK. OnInitDialog copies each used table row into m_rows and gives
// its list item the index of that copy, so the item can move freely while its full data stays put.
// The list shows only whether an ID or password is set. OnOk then rewrites the table in the order
// of the list. A small entry dialog supplies the ID or password text.
constexpr int kRowRole = Qt::UserRole;
enum ListColumn { kIconColumn, kNameColumn, kIdColumn, kPassColumn, kUrlColumn, kFirstColumn, kNumberColumn };

} // namespace

// ---- CIdPass ----

CIdPass::CIdPass(QWidget* parent, int mode, const std::string& value, const std::string& url)
    : IdDialog(parent), m_mode(mode)
{
    setWindowTitle(ToQString("ID、パスワードの登録"_sj));
    auto* title = Register(1018, new QLabel(ToQString(mode == 0 ? "IDの登録"_sj : "パスワードの登録"_sj), this));
    auto* id = Register(1020, new QLineEdit(this));
    auto* password = Register(1023, new QLineEdit(this));
    password->setEchoMode(QLineEdit::Password);
    // Both fields exist under their own ids, but one of them is hidden and m_edit points to the
    // one in use, from which OnOk reads.
    m_edit = mode == 0 ? id : password;
    (mode == 0 ? password : id)->hide();
    m_edit->setMinimumWidth(330);
    m_edit->setText(ToQString(value));
    auto* urlLabel = new QLabel(ToQString("登録URL:"_sj), this);
    auto* address = Register(1019, new QLabel(ToQString(url), this));
    auto* hint = new QLabel(ToQString("タブは\\t、エンターは\\rと記入します"_sj), this);
    m_enter = new QCheckBox(ToQString("&Enterキーを追加"_sj), this);
    auto* ok = Register(1, new CButtonST(this));
    ok->SetCaption(ToQString("OK"));
    connect(ok, &QPushButton::clicked, this, &CIdPass::OnOk);
    auto* cancel = Register(2, new CButtonST(this));
    cancel->SetCaption(ToQString("キャンセル"_sj));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each row as wide as its texts need in the dialog's font.
    auto* top = new QVBoxLayout(this);
    top->addWidget(title);
    top->addWidget(m_edit);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(urlLabel);
    urlRow->addWidget(address, 1);
    top->addLayout(urlRow);
    top->addWidget(hint);
    top->addWidget(m_enter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (CButtonST* b : {ok, cancel}) {
        b->setMinimumSize(std::max(80, TextWidthNeeded(b)), 28);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    // The dialog keeps to the size its layout asks for, so a long address widens it and the user
    // cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

int CIdPass::DoModal()
{
    ApplyFaceColor();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CIdPass::OnOk()
{
    // The result is set only on OK. With the box checked, "abc" becomes the five characters abc\r,
    // with a backslash and a letter and not a control character.
    m_result = FromQString(m_edit->text());
    // The Enter key is written as "\r" in the text, as the note above says.
    if (m_enter->isChecked())
        m_result += "\\r";
    accept();
}

// ---- CTHist ----

CTHist::CTHist(QWidget* parent, CWebTabTable& table) : IdDialog(parent), m_table(table)
{
    setWindowTitle(ToQString("URL入力履歴編集"_sj));
    m_list = Register(1035, new QTreeWidget(this));
    m_list->setColumnCount(7);
    m_list->setHeaderLabels({QString(), "Name", "ID", "Pass", QString(), QString(), QString()});
    // The address and the last two columns are hidden; the user sees the icon, name, ID and
    // password columns.
    for (int c = kUrlColumn; c <= kNumberColumn; ++c)
        m_list->setColumnHidden(c, true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows can be dragged to a new place inside the list. OnOk reads the order from the list
    // itself, so a drag needs no further handling.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setAutoScroll(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CTHist::ShowRowMenu);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenRow(m_list->indexOfTopLevelItem(item)); });

    struct Button {
        int id;
        int icon;
        const char* caption;
        const char* tip;
        std::function<void()> action;
    };
    // An icon of 0 means no icon, and an empty action leaves the button unconnected.
    const Button buttons[] = {
        {1, 206, "OK", "変更をセーブして終了します"_sj, [this] { OnOk(); }},
        {2, 0, "キャンセル"_sj, "変更を無効にして終了します"_sj, [this] { reject(); }},
        {1017, 433, "", "選択しているアイテムを削除します"_sj, [this] { DeleteSelected(); }},
        {1026, 434, "", "選択しているアイテムの順番を一つ上げます"_sj, [this] { MoveSelected(-1); }},
        {1023, 438, "", "選択しているアイテムの順番を一つ下げます"_sj, [this] { MoveSelected(1); }},
        {1288, 439, "(&I)", "選択しているURLにIDを設定します"_sj, [this] { EditAccount(0); }},
        {1289, 446, "(&P)", "選択しているURLにパスワードを設定します"_sj, [this] { EditAccount(1); }},
        {1290, 0, "", "選択しているアイテムをタブに追加します"_sj, {}},
    };
    for (const Button& b : buttons) {
        auto* button = Register(b.id, new CButtonST(this));
        button->SetCaption(ToQString(b.caption));
        if (b.icon)
            button->SetIconResource(b.icon);
        button->setToolTip(ToQString(b.tip));
        // connect keeps its own copy of the action, so the table may end with the constructor.
        if (b.action)
            connect(button, &QPushButton::clicked, this, b.action);
    }
    // The program has no tab bar to add to.
    Control(1290)->hide();
    m_list->setToolTip(ToQString("URLの一覧です、ダブルクリックでジャンプします、右クリックで操作メニューが出ます"_sj));
    m_open = [](const std::string& url) { OpenUrlWithDesktop(QUrl(ToQString(url))); };
    // On cancel the function returns false and leaves out untouched, which EditAccount takes as no
    // change.
    m_accountEntry = [this](int mode, const std::string& value, const std::string& url, std::string& out) {
        CIdPass entry(this, mode, value, url);
        if (entry.DoModal() != IDOK)
            return false;
        out = entry.m_result;
        return true;
    };
    resize(520, 360);
}

int CTHist::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QTreeWidgetItem* CTHist::AddRow(const Row& row, int at)
{
    auto* item = new QTreeWidgetItem();
    item->setText(kNameColumn, ToQString(row.texts[CWebTabTable::kName]));
    // The list shows three stars for a stored value of any length and nothing for an empty one;
    // the real text stays in m_rows.
    item->setText(kIdColumn, row.texts[CWebTabTable::kAccount].empty() ? QString() : QStringLiteral("***"));
    item->setText(kPassColumn, row.texts[CWebTabTable::kPassword].empty() ? QString() : QStringLiteral("***"));
    item->setText(kUrlColumn, ToQString(row.texts[CWebTabTable::kAddress]));
    // Items can be dragged but do not accept drops, so a row lands between others and never
    // becomes a child, which OnOk would not see as it walks the top level.
    item->setFlags((item->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    m_rows.push_back(row);
    // The index points to the copy just appended. Entries of m_rows are not removed while the
    // dialog is in use, so deleting or moving items leaves the other indexes valid.
    item->setData(0, kRowRole, static_cast<int>(m_rows.size() - 1));
    if (at < 0)
        m_list->addTopLevelItem(item);
    else
        m_list->insertTopLevelItem(at, item);
    return item;
}

CTHist::Row CTHist::RowOf(const QTreeWidgetItem* item) const
{
    const int index = item->data(0, kRowRole).toInt();
    // The result is a copy, so changing it does not change the stored row; an index out of range
    // gives an empty row.
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[index] : Row{};
}

void CTHist::OnInitDialog()
{
    ApplyFaceColor();
    m_list->clear();
    // The copies are cleared along with the items, so the indexes start from 0 again.
    m_rows.clear();
    for (int r = 0; r < CWebTabTable::kRows; ++r) {
        // A row without an address counts as unused. If table rows 0 and 2 are filled, they become
        // list rows 0 and 1, and OK writes them back without the gap.
        if (m_table.m_texts[CWebTabTable::kAddress][r].empty())
            continue;
        Row row;
        for (int c = 0; c < CWebTabTable::kTextColumns; ++c)
            row.texts[c] = m_table.m_texts[c][r];
        for (int n = 0; n < 3; ++n)
            row.numbers[n] = m_table.m_numbers[n][r];
        AddRow(row);
    }
}

void CTHist::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    const int w = width(), h = height();
    m_list->setGeometry(10, 65, w - 25, h - 120);
    int x = 10;
    // The hidden button 1290 still takes its place, so x ends at 10 + 6 * 65 = 400.
    for (int id : {1017, 1026, 1023, 1288, 1289, 1290}) {
        Control(id)->setGeometry(x, 20, 60, 36);
        x += 65;
    }
    // OK and キャンセル at the right, each as wide as its text needs in the dialog's font.
    const int cancelWidth = std::max(80, TextWidthNeeded(Control(2)));
    const int okWidth = std::max(75, TextWidthNeeded(Control(1)));
    Control(2)->setGeometry(w - 10 - cancelWidth, 20, cancelWidth, 30);
    Control(1)->setGeometry(w - 15 - cancelWidth - okWidth, 20, okWidth, 30);
    // This keeps the right-hand buttons clear of the left ones: at the least widths 400 + 10 + 75
    // + 5 + 80 + 10 = 580, which is more than the 520 set in the constructor, so the dialog grows
    // to it.
    setMinimumWidth(x + 10 + okWidth + 5 + cancelWidth + 10);
}

void CTHist::OnOk()
{
    // The whole table is emptied first so that rows beyond the new count do not survive. Nothing
    // is lost, as m_rows holds full copies.
    for (int r = 0; r < CWebTabTable::kRows; ++r)
        m_table.ClearRow(r);
    int out = 0;
    // The list order becomes the table order, and out stops at the table's capacity.
    for (int i = 0; i < m_list->topLevelItemCount() && out < CWebTabTable::kRows; ++i, ++out) {
        const Row row = RowOf(m_list->topLevelItem(i));
        for (int c = 0; c < CWebTabTable::kTextColumns; ++c)
            m_table.m_texts[c][out] = row.texts[c];
        for (int n = 0; n < 3; ++n)
            m_table.m_numbers[n][out] = row.numbers[n];
    }
    m_table.m_count = out;
    accept();
}

void CTHist::DeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage("削除するアイテムを選択して下さい"_sj, MB_ICONINFORMATION);
        return;
    }
    // The whole selection is checked before anything is deleted, so one fixed row refuses the
    // command and leaves the others in place.
    for (QTreeWidgetItem* item : selected)
        if (RowOf(item).numbers[0] == kFixedRow) {
            ShowMessage("このアイテムは削除できません"_sj, MB_ICONINFORMATION);
            return;
        }
    // Deleting an item also takes it out of the tree. Its entry in m_rows stays behind unused.
    for (QTreeWidgetItem* item : selected)
        delete item;
}

void CTHist::MoveSelected(int step)
{
    // Only the current row moves, even if several are selected, and it must itself be selected.
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int from = m_list->indexOfTopLevelItem(item);
    const int to = from + step;
    if (to < 0 || to >= m_list->topLevelItemCount())
        return;
    // Taking the item out does not delete it. The target index counts without it, so moving row 2
    // down by one inserts it at 3, just after its former neighbour. The selection is lost on the
    // way and is set again below.
    m_list->takeTopLevelItem(from);
    m_list->insertTopLevelItem(to, item);
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
}

void CTHist::EditAccount(int mode)
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int index = item->data(0, kRowRole).toInt();
    // This reference stays valid only while m_rows does not grow, so no row may be added while the
    // entry dialog is open.
    Row& row = m_rows[index];
    const int column = mode == 0 ? CWebTabTable::kAccount : CWebTabTable::kPassword;
    std::string value;
    if (!m_accountEntry(mode, row.texts[column], row.texts[CWebTabTable::kAddress], value))
        return;
    // The change goes to the copy, so cancelling the dialog still discards it. An empty value
    // removes the ID or password and its stars.
    row.texts[column] = value;
    item->setText(mode == 0 ? kIdColumn : kPassColumn, value.empty() ? QString() : QStringLiteral("***"));
}

void CTHist::OpenRow(int row)
{
    // An index outside the list, such as -1, gives no item and nothing is opened.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row); item && m_open)
        m_open(RowOf(item).texts[CWebTabTable::kAddress]);
}

void CTHist::ShowRowMenu(const QPoint& pos)
{
    // There is no menu over the empty area. The commands work on the current row and the
    // selection, which the right click has already moved to the row under the pointer.
    if (!m_list->itemAt(pos))
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(ToQString("このアイテムを削除する"_sj));
    QAction* id = menu.addAction(ToQString("このアイテムのID設定を変更する"_sj));
    QAction* password = menu.addAction(ToQString("このアイテムのパスワード設定を変更する"_sj));
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    // Closing the menu without a choice gives null, which matches none of the actions.
    if (chosen == remove)
        DeleteSelected();
    else if (chosen == id)
        EditAccount(0);
    else if (chosen == password)
        EditAccount(1);
}

// ---- CCity ----

CCity::CCity(QWidget* parent) : QDialog(parent) {}

CCity::~CCity() = default;
