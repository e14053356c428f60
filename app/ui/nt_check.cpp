// The result window of the send-information check.
#include "app/ui/nt_check.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fills a flat four-column tree with check results, one row for each AddRow call, in the order
// they arrive. Rows are later looked up by index. The NG state is held as an icon for the user and
// as a boolean under Qt::UserRole, and IsNgRow reads the boolean, not the result text.
constexpr int kColMark = 0;
constexpr int kColProject = 1;
constexpr int kColItem = 2;
constexpr int kColResult = 3;

} // namespace

CNTCheck::CNTCheck(QWidget* parent, bool reservationTitle, bool projectColumn) : IdDialog(parent)
{
    setModal(false);
    if (parent)
        setFont(parent->font());
    setWindowTitle(brl::ToQString(reservationTitle ? "タイマー予約の確認"_sj : "送信情報の確認"_sj));
    m_list = Register(kIdList, new QTreeWidget(this));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString(), brl::ToQString("ﾌﾟﾛｼﾞｪｸﾄ名"_sj), brl::ToQString("ﾁｪｯｸ項目"_sj),
                             brl::ToQString("結果"_sj)});
    m_list->setColumnWidth(kColMark, 22);
    m_list->setColumnWidth(kColProject, 120);
    // The column is hidden, not removed, so the other column indexes stay valid and TextOf can
    // still read the project name.
    m_list->setColumnHidden(kColProject, !projectColumn);
    m_list->setColumnWidth(kColResult, 50);
    // With the last section's stretch off, the result column starts at its 50 pixels and the item
    // column takes the spare width.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kColItem, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(520, 340);
}

void CNTCheck::AddRow(const std::string& project, const std::string& item, const std::string& result)
{
    auto* row = new QTreeWidgetItem(m_list);
    // "ng" and "Ng" count as well; any other text, even an empty one, gets the apply icon.
    const bool ng = QString::fromLatin1(result.c_str()).compare(QStringLiteral("NG"), Qt::CaseInsensitive) == 0;
    row->setIcon(kColMark, style()->standardIcon(ng ? QStyle::SP_MessageBoxCritical : QStyle::SP_DialogApplyButton));
    row->setData(kColMark, Qt::UserRole, ng);
    row->setText(kColProject, brl::ToQString(project));
    row->setText(kColItem, brl::ToQString(item));
    row->setText(kColResult, brl::ToQString(result));
    row->setTextAlignment(kColResult, Qt::AlignCenter);
    m_list->scrollToItem(row);
}

int CNTCheck::RowCount() const
{
    return m_list->topLevelItemCount();
}

std::string CNTCheck::TextOf(int row, int column) const
{
    // topLevelItem gives null for an index out of range, which becomes an empty string here.
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? brl::FromQString(item->text(column)) : std::string();
}

bool CNTCheck::IsNgRow(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->data(kColMark, Qt::UserRole).toBool();
}
