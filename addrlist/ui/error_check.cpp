// The error list of the send-list checks.
#include "addrlist/ui/error_check.h"

#include "controls/ui/button_st.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using brl::ToQString;

namespace {

// Shows the problems found by a check of the send list and passes the user's actions back to the
// owner through callbacks. AddErrorRow stores the main list's row number and a file in hidden
// columns, and the click and select-all handlers read them back from there. The flag behind
// m_finished tells whether the check is still running; together with the row count and the delete
// callback it decides which buttons RefreshButtons enables. The window is modeless and closing
// only hides it.
constexpr int kColAddress = 0;
constexpr int kColText = 1;
constexpr int kColRow = 2;
constexpr int kColFile = 3;

} // namespace

CErrorCheck::CErrorCheck(QWidget* parent, int mode, int listId) : IdDialog(parent), m_mode(mode), m_listId(listId)
{
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (parent)
        setFont(parent->font());
    ApplyFaceColor();
    setWindowTitle(ToQString(mode == kModeCertificates ? "証明書未検出アイテム"_sj
                             : mode == kModeDomains    ? "ドメイン未検出アイテム"_sj
                                                       : "エラーメール一覧"_sj));

    m_list = Register(kIdList, new QTreeWidget(this));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({ToQString("ﾒｰﾙｱﾄﾞﾚｽ"_sj), ToQString("ｴﾗｰ内容"_sj), QString(), QString()});
    m_list->setColumnWidth(kColAddress, 200);
    m_list->setColumnHidden(kColRow, true);
    m_list->setColumnHidden(kColFile, true);
    // The last column is hidden, so the error text column takes the spare width instead.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kColText, QHeaderView::Stretch);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnRowClicked(m_list->indexOfTopLevelItem(item)); });

    m_status = Register(kIdStatus, new QLabel(ToQString("クリックで名簿アイテムを選択します"_sj), this));
    m_status->setAutoFillBackground(true);

    const auto button = [this](int id, const char* caption) {
        auto* b = Register(id, new CButtonST(this));
        b->SetCaption(ToQString(caption));
        return b;
    };
    m_stop = button(kIdStop, "検査中止(&C)"_sj);
    m_selectAll = button(kIdSelectAll, "全て選択(&A)"_sj);
    m_delete = button(kIdDeleteSelected, "選択項目を削除(&D)"_sj);
    m_stop->setVisible(mode == kModeDomains);
    connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteSelected(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_selectAll);
    buttons->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(480, 320);

    // Only the domain check starts as running and can be stopped; in the other modes the list
    // counts as finished from the start.
    if (mode != kModeDomains)
        m_finished->store(true);
    RefreshButtons();
}

void CErrorCheck::AddErrorRow(const std::string& address, const std::string& text, int row, const std::string& file)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(kColAddress, ToQString(address));
    item->setText(kColText, ToQString(text));
    item->setText(kColRow, QString::number(row));
    // The file is kept as raw bytes under UserRole, so FileOf returns it without any text
    // conversion. TextOf gives an empty string for this column.
    item->setData(kColFile, Qt::UserRole, QByteArray::fromStdString(file));
    RefreshButtons();
}

void CErrorCheck::SetStatusText(const std::string& text)
{
    m_status->setText(ToQString(text));
}

void CErrorCheck::SetFinished()
{
    m_finished->store(true);
    RefreshButtons();
}

int CErrorCheck::RowCount() const
{
    return m_list->topLevelItemCount();
}

// Gives the row number passed to AddErrorRow, or -1 when there is no such error row.
int CErrorCheck::MainRowOf(int errorRow) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(errorRow);
    return item ? item->text(kColRow).toInt() : -1;
}

std::string CErrorCheck::FileOf(int errorRow) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(errorRow);
    return item ? item->data(kColFile, Qt::UserRole).toByteArray().toStdString() : std::string();
}

std::string CErrorCheck::TextOf(int errorRow, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(errorRow);
    return item ? brl::FromQString(item->text(column)) : std::string();
}

// Has to run again whenever the finished flag, the number of rows or the delete callback changes,
// since the buttons do not follow these by themselves.
void CErrorCheck::RefreshButtons()
{
    const bool finished = IsFinished();
    m_selectAll->setEnabled(finished && RowCount() > 0);
    m_stop->setEnabled(!finished);
    m_delete->setEnabled(finished && onDeleteSelected != nullptr);
}

// Only sets the flag and updates the buttons; rows already listed stay, and selecting them all
// becomes possible.
void CErrorCheck::OnStop()
{
    m_finished->store(true);
    RefreshButtons();
}

void CErrorCheck::OnRowClicked(int errorRow)
{
    if (errorRow >= 0 && errorRow < RowCount() && onRowClicked)
        onRowClicked(MainRowOf(errorRow), FileOf(errorRow));
}

void CErrorCheck::OnSelectAll()
{
    std::vector<int> rows;
    // Rows are passed in the order of the error list, so a main row with two errors appears twice.
    for (int i = 0, n = RowCount(); i < n; ++i)
        rows.push_back(MainRowOf(i));
    if (onSelectAll)
        onSelectAll(rows);
    brl::ShowMessage(brl::Format("メイン画面の項目 %d 件選択しました。"_sj, RowCount()));
}

// The callback gets no row numbers: what is deleted is the selection in the send list, not the
// rows highlighted here.
void CErrorCheck::OnDeleteSelected()
{
    if (!onDeleteSelected)
        return;
    if (brl::ShowMessage("送信名簿の選択している項目を全て削除します。"_sj, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION)
        == brl::IDOK)
        onDeleteSelected();
}

void CErrorCheck::closeEvent(QCloseEvent* event)
{
    // Closing also ends a running check. Ignoring the event after hide keeps the object and its
    // rows, so the owner can show the window again.
    m_finished->store(true);
    RefreshButtons();
    hide();
    event->ignore();
}
