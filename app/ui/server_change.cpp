// The server rotation dialog.
#include "app/ui/server_change.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <cstdlib>

namespace {

// Lets the user choose which registered servers take part in the sending rotation, in what order
// and with how many mails each. The dialog works on copies held in parallel arrays, indexed by the
// order of the named servers: position 0 means outside the rotation, 1 and up give the place in
// it. The buttons change these arrays and Refill builds the rotation list from them again. The
// server table itself is written only in accept, so cancelling leaves it as it was.
QTreeWidget* MakeList(QWidget* parent, const QStringList& columns, bool multi)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setColumnCount(columns.size());
    list->setHeaderLabels(columns);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

CServerChange::CServerChange(QWidget* parent, brl::ServerTable& servers) : IdDialog(parent), m_servers(servers)
{
    setWindowTitle(QStringLiteral(u"サーバー巡回"));
    setFont(brl::MainDialogFont());
    ApplyFaceColor();

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral(u"登録サーバー"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral(u"巡回サーバー"), this), 0, 2);
    m_serverList = Register(kIdServers, MakeList(this, {QStringLiteral(u"名前"), QStringLiteral(u"サーバー名")}, true));
    m_rotationList = Register(kIdRotation, MakeList(this, {QStringLiteral(u"名前"), QStringLiteral(u"送信件数")}, false));
    grid->addWidget(m_serverList, 1, 0, 4, 1);
    grid->addWidget(m_rotationList, 1, 2, 4, 1);
    auto button = [this](int id, const char16_t* text) {
        auto* b = Register(id, new QPushButton(QString::fromUtf16(text), this));
        // Push buttons in a dialog are auto-default otherwise, and Enter would press the focused
        // one instead of OK.
        b->setAutoDefault(false);
        return b;
    };
    auto* add = button(kIdAdd, u"⇒");
    auto* up = button(kIdUp, u"Up");
    auto* down = button(kIdDown, u"Down");
    auto* del = button(kIdDel, u"Del");
    grid->addWidget(add, 1, 1);
    grid->addWidget(up, 1, 3);
    grid->addWidget(down, 2, 3);
    grid->addWidget(del, 3, 3);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral(u"送信件数"), this));
    auto* count = Register(kIdCount, new QLineEdit(this));
    // Digits only: a typo must not become 0, which means "unlimited".
    count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,9}")), count));
    countRow->addWidget(count);
    countRow->addWidget(button(kIdSet, u"設定"));
    grid->addLayout(countRow, 5, 2);
    auto* note = new QLabel(QStringLiteral(u"送信件数に0を指定するとエラーが発生するまで無制限に送信します。"), this);
    note->setWordWrap(true);
    grid->addWidget(note, 6, 0, 1, 4);
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK"), this));
    ok->setDefault(true);
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"キャンセル"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 7, 0, 1, 4);

    connect(add, &QPushButton::clicked, this, &CServerChange::OnAdd);
    connect(up, &QPushButton::clicked, this, &CServerChange::OnUp);
    connect(down, &QPushButton::clicked, this, &CServerChange::OnDown);
    connect(del, &QPushButton::clicked, this, &CServerChange::OnDel);
    connect(ControlAs<QPushButton>(kIdSet), &QPushButton::clicked, this, &CServerChange::OnSet);
    connect(ok, &QPushButton::clicked, this, &CServerChange::accept);
    connect(cancel, &QPushButton::clicked, this, &CServerChange::reject);
    connect(m_rotationList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnRotationClicked(m_rotationList->indexOfTopLevelItem(item)); });

    for (int i = 0; i < brl::kServerCount; ++i) {
        const CServerEntry& e = m_servers[i];
        if (e.m_srvIdent.empty())
            continue;
        m_serverList->addTopLevelItem(
            new QTreeWidgetItem(QStringList{brl::ToQString(e.m_srvIdent), brl::ToQString(e.m_svrSmtpName)}));
        // Entries without a name are skipped, so a row of the server list is not a table index.
        // With only entries 0 and 2 named, row 1 maps to m_entry[1] = 2.
        m_entry[m_registered] = i;
        m_position[m_registered] = e.m_serverChange;
        m_count[m_registered] = e.m_serverChangeCount;
        ++m_registered;
    }
    Refill();
    UpdateButtons();
}

// Looks for the entry at position 1, then 2, and so on, and stops at the first position nobody
// holds. The positions therefore have to run from 1 without gaps or duplicates, which OnAdd, OnDel
// and Move each preserve.
void CServerChange::Refill()
{
    m_rotationList->clear();
    for (int p = 1;; ++p) {
        int entry = -1;
        for (int i = 0; i < m_registered && entry < 0; ++i)
            if (m_position[i] == p)
                entry = i;
        if (entry < 0)
            break;
        auto* item = new QTreeWidgetItem(
            QStringList{brl::ToQString(m_servers[m_entry[entry]].m_srvIdent), QString::number(m_count[entry])});
        // The row carries its index into the arrays, so the button handlers can get from a row
        // back to its entry.
        item->setData(0, Qt::UserRole, entry);
        m_rotationList->addTopLevelItem(item);
        // Position p sits in row p - 1. The flags are not reset here, which is why OnDel and Move
        // clear them before marking a row.
        if (m_selectAfterRefill[p - 1])
            m_rotationList->setCurrentItem(item);
    }
}

// Needed after each change of the row count; Move leaves the count alone and does without it.
// Moving takes at least two rows.
void CServerChange::UpdateButtons()
{
    const int rows = m_rotationList->topLevelItemCount();
    Control(kIdAdd)->setEnabled(m_serverList->topLevelItemCount() > 0);
    Control(kIdUp)->setEnabled(rows > 1);
    Control(kIdDown)->setEnabled(rows > 1);
    Control(kIdDel)->setEnabled(rows > 0);
    Control(kIdSet)->setEnabled(rows > 0);
}

void CServerChange::OnAdd()
{
    // New entries go behind the existing rows, in server list order. With two rows present, two
    // newly selected servers get positions 3 and 4; a selected server already in the rotation
    // keeps its place.
    int next = m_rotationList->topLevelItemCount();
    for (int i = 0; i < m_registered; ++i)
        if (m_serverList->topLevelItem(i)->isSelected() && m_position[i] == 0)
            m_position[i] = ++next;
    Refill();
    UpdateButtons();
}

void CServerChange::OnDel()
{
    const int row = m_rotationList->indexOfTopLevelItem(m_rotationList->currentItem());
    if (row < 0)
        return;
    m_selectAfterRefill.fill(false);
    QTreeWidgetItem* item = m_rotationList->topLevelItem(row);
    m_position[item->data(0, Qt::UserRole).toInt()] = 0;
    // Marks the row as gone, so the renumbering below passes over it while it is still in the
    // list.
    item->setData(0, Qt::UserRole, -1);
    // The row above the deleted one becomes current, or the new first row when the first was
    // deleted.
    m_selectAfterRefill[row > 0 ? row - 1 : 0] = true;
    // Closes the gap that would end Refill early: deleting B from A, B, C at 1, 2, 3 leaves A at 1
    // and C at 2.
    int position = 0;
    for (int r = 0; r < m_rotationList->topLevelItemCount(); ++r) {
        const int entry = m_rotationList->topLevelItem(r)->data(0, Qt::UserRole).toInt();
        if (entry >= 0)
            m_position[entry] = ++position;
    }
    // Row numbers have shifted, so the row being edited is forgotten; OnSet then does nothing
    // until a row is clicked again.
    m_editRow = -1;
    Refill();
    UpdateButtons();
}

// Swaps the places of the current row and its neighbour, `delta` being -1 for up and 1 for down.
// The mail count belongs to the entry and moves with it.
void CServerChange::Move(int delta)
{
    const int row = m_rotationList->indexOfTopLevelItem(m_rotationList->currentItem());
    if (row < 0)
        return;
    const int other = row + delta;
    if (other < 0 || other >= m_rotationList->topLevelItemCount()) {
        brl::ShowMessage("この操作はできません"_sj, brl::MB_ICONWARNING);
        return;
    }
    const int a = m_rotationList->topLevelItem(row)->data(0, Qt::UserRole).toInt();
    const int b = m_rotationList->topLevelItem(other)->data(0, Qt::UserRole).toInt();
    std::swap(m_position[a], m_position[b]);
    m_selectAfterRefill.fill(false);
    m_selectAfterRefill[other] = true;
    m_editRow = -1;
    Refill();
}

void CServerChange::OnUp()
{
    Move(-1);
}

void CServerChange::OnDown()
{
    Move(1);
}

void CServerChange::OnRotationClicked(int row)
{
    QTreeWidgetItem* item = m_rotationList->topLevelItem(row);
    if (!item)
        return;
    m_editRow = row;
    ControlAs<QLineEdit>(kIdCount)->setText(item->text(1));
}

void CServerChange::OnSet()
{
    QTreeWidgetItem* item = m_rotationList->topLevelItem(m_editRow);
    auto* edit = ControlAs<QLineEdit>(kIdCount);
    // An empty field fails the validator too, so the count is left alone. What passes has at most
    // nine digits and fits an int.
    if (!item || !edit->hasAcceptableInput())
        return;
    const int entry = item->data(0, Qt::UserRole).toInt();
    m_count[entry] = edit->text().toInt();
    // Only the text of this row changes, so no refill is needed and the selection stays.
    item->setText(1, QString::number(m_count[entry]));
}

void CServerChange::accept()
{
    // Servers outside the rotation are written as well, so that a removed one gets its position 0
    // into the table.
    for (int i = 0; i < m_registered; ++i) {
        m_servers[m_entry[i]].m_serverChange = m_position[i];
        m_servers[m_entry[i]].m_serverChangeCount = m_count[i];
    }
    IdDialog::accept();
}
