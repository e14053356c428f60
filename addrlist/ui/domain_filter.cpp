// "ドメインフィルター" of the CSV tool.
#include "addrlist/ui/domain_filter.h"

#include "addrlist/csv_tool.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brl {

// Edits the list of mail domains that the CSV tool selects or excludes. The constructor loads the
// mode and the domains from the data folder; after that the list widget itself is the working
// copy, changed by AddDomain and DeleteSelected. Nothing reaches the disk until OnOK collects the
// items and saves them. Switching the mode does not reload the list, so the domains on screen are
// saved under whichever mode is chosen at that time.
CDomainFilter::CDomainFilter(QWidget* parent, std::string dataFolder)
    : IdDialog(parent), m_dataFolder(std::move(dataFolder))
{
    setWindowTitle(QStringLiteral(u"ドメインフィルター"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Register(1018, new QLabel(QStringLiteral(u"フィルタリングするドメイン名を指定してください"), this)));
    layout->addWidget(Register(1019, new QLabel(QStringLiteral(u"ドメイン名はメールアドレスの@より後ろの部分です (例: taro@example.co.jp なら example.co.jp)"), this)));
    auto* modes = new QHBoxLayout;
    m_select = Register(1059, new QRadioButton(QStringLiteral(u"選択する(&S)"), this));
    m_exclude = Register(1061, new QRadioButton(QStringLiteral(u"除外する(&V)"), this));
    modes->addWidget(m_select);
    modes->addWidget(m_exclude);
    layout->addLayout(modes);
    m_list = Register(1003, new QListWidget(this));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);
    auto* add = new QHBoxLayout;
    m_edit = Register(1020, new QLineEdit(this));
    auto* addButton = Register(1068, new QPushButton(QStringLiteral(u"追加(&A)"), this));
    add->addWidget(m_edit, 1);
    add->addWidget(addButton);
    layout->addLayout(add);
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"キャンセル"), this));
    cancel->setVisible(false);
    layout->addWidget(ok, 0, Qt::AlignRight);

    const CsvDomainFilter filter = LoadCsvDomainFilter(m_dataFolder);
    (filter.exclude ? m_exclude : m_select)->setChecked(true);
    for (const std::string& d : filter.domains)
        m_list->addItem(ToQString(d));
    m_edit->setFocus();

    connect(addButton, &QPushButton::clicked, this, [this] { AddDomain(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The position is relative to the viewport of the list, hence the mapping through it.
    // Dismissing the menu makes exec return null, which never equals del, so nothing is deleted.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_list->selectedItems().isEmpty())
            return;
        QMenu menu(this);
        QAction* del = menu.addAction(QStringLiteral(u"削除する"));
        if (menu.exec(m_list->viewport()->mapToGlobal(pos)) == del)
            DeleteSelected();
    });
}

// The text is added as typed, without a check for duplicates, and stays in the edit box; empty
// text is ignored.
void CDomainFilter::AddDomain()
{
    if (!m_edit->text().isEmpty())
        m_list->addItem(m_edit->text());
}

void CDomainFilter::DeleteSelected()
{
    // selectedItems returns a list of its own, so the loop is not disturbed when deleting an item
    // takes it out of the widget.
    for (QListWidgetItem* item : m_list->selectedItems())
        delete item;
}

void CDomainFilter::OnOK()
{
    CsvDomainFilter filter;
    filter.exclude = m_exclude->isChecked();
    for (int i = 0; i < m_list->count(); ++i)
        filter.domains.push_back(FromQString(m_list->item(i)->text()));
    FileFailure failure;
    // On failure the dialog stays open with the list intact, so the user can try again.
    if (!SaveCsvDomainFilter(m_dataFolder, filter, &failure)) {
        ShowMessage(SaveFailureText("ドメインリストを保存できませんでした。"_sj, failure), MB_ICONWARNING);
        return;
    }
    accept();
}

} // namespace brl
