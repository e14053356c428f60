// The recipient confirmation dialog.
#include "send/ui/to_confirm_dlg.h"

#include "core/base64.h"
#include "platform/codec.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brl {

// Shows one address field as rows the user can delete, and turns what is left back into field
// text. The field is split into pairs that fill the list; the button and the context menu delete
// through the same method, which sets a flag, and accepting joins the rows again only when that
// flag is set. In between the list widget alone holds the rows, so they are read back from its
// columns, name first.
std::vector<std::pair<std::string, std::string>> SplitAddressField(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int n = 0;; ++n) {
        std::string address, name;
        if (GetAddressListEntry(text, &address, &name, n).empty())
            break;
        rows.emplace_back(std::move(name), std::move(address));
    }
    return rows;
}

std::string JoinAddressRows(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string out;
    for (const auto& [name, address] : rows) {
        if (!out.empty())
            out += ',';
        // A name holding a separator goes in quotes, so that it stays one entry.
        std::string shown = name;
        // A search by single bytes cannot hit half a character: CP932 second bytes start at 0x40,
        // above all three of these. Quotes inside the name are dropped before the outer pair goes
        // on, so A "B", C becomes "A B, C".
        if (shown.find_first_of(",;\"") != std::string::npos) {
            std::erase(shown, '"');
            shown = '"' + shown + '"';
        }
        out += FormatNameAndAddress(shown, address);
    }
    return out;
}

} // namespace brl

using namespace brl;

CToConfirm::CToConfirm(std::string text, const std::string& label, QWidget* parent)
    : IdDialog(parent), m_text(std::move(text))
{
    setWindowTitle(QStringLiteral(u"メールアドレスの確認"));
    ApplyFaceColor();
    resize(480, 320);
    auto* labelView = Register(kIdLabel, new QLabel(ToQString(label), this));
    m_list = Register(kIdList, new QTreeWidget(this));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral(u"名前"), QStringLiteral(u"ﾒｰﾙｱﾄﾞﾚｽ")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d0d0d0; border-right: 1px solid #d0d0d0; }"));
    m_list->header()->resizeSection(0, 150);
    // Context menu events of the list arrive at its viewport, so the filter sits there and not on
    // the list.
    m_list->viewport()->installEventFilter(this);
    auto* hint = Register(kIdHint, new QLabel(QStringLiteral(u"右クリックで削除できます"), this));
    auto* remove = Register(kIdDelete, new QPushButton(QStringLiteral(u"削除(&D)"), this));
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = Register(1, buttons->addButton(QStringLiteral(u"OK(&O)"), QDialogButtonBox::AcceptRole));
    Register(2, buttons->addButton(QStringLiteral(u"ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelView);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    row->addWidget(hint);
    row->addStretch();
    row->addWidget(remove);
    layout->addLayout(row);
    layout->addWidget(buttons);

    for (const auto& [name, address] : SplitAddressField(m_text))
        new QTreeWidgetItem(m_list, {ToQString(name), ToQString(address)});
    // A field without entries can only be cancelled. Deleting the last row later leaves OK
    // enabled, and accepting then gives an empty text.
    if (m_list->topLevelItemCount() == 0) {
        remove->setEnabled(false);
        ok->setEnabled(false);
    }
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CToConfirm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CToConfirm::reject);
}

void CToConfirm::DeleteSelected(bool selectNext)
{
    int lowest = -1;
    // From the bottom up, so that a removal does not shift the rows still to visit; `lowest` ends
    // as the topmost row removed.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (!m_list->topLevelItem(i)->isSelected())
            continue;
        // takeTopLevelItem hands over the item, so it must be deleted here.
        delete m_list->takeTopLevelItem(i);
        lowest = i;
        m_changed = true;
    }
    if (selectNext && lowest >= 0 && m_list->topLevelItemCount() > 0) {
        // With rows 1 and 3 of five deleted, `lowest` is 1 and the former row 2 is picked; with
        // the last of three deleted, min(2, 1) picks the new last row.
        const int row = std::min(lowest, m_list->topLevelItemCount() - 1);
        m_list->clearSelection();
        m_list->setCurrentItem(m_list->topLevelItem(row));
        m_list->topLevelItem(row)->setSelected(true);
    }
}

void CToConfirm::ShowMenu(const QPoint& globalPos)
{
    if (m_list->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral(u"選択中のメールアドレスを削除する(&D)"));
    // exec gives null for a dismissed menu, which deletes nothing.
    if (menu.exec(globalPos) == remove)
        DeleteSelected(false);
}

bool CToConfirm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        ShowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return IdDialog::eventFilter(watched, event);
}

void CToConfirm::accept()
{
    // Joining may change quotes and separators, so an untouched field skips it. m_text is set
    // before the base call ends the dialog.
    if (m_changed) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_list->topLevelItem(i);
            rows.emplace_back(FromQString(item->text(0)), FromQString(item->text(1)));
        }
        m_text = JoinAddressRows(rows);
    }
    IdDialog::accept();
}
