// The certificate selection dialog.
#include "mail/ui/dsign_sel.h"

#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Lets the user pick a certificate from a store folder, or import one into it first, asking for a
// key password through the prompt made here. The constructor only builds the widgets; the caption
// and the rows come with OnInitDialog, whose Fill reads the store again, as it does after each
// successful import. Fill keeps the subjects and display names in step with the rows, and OnOK
// uses the row number to take the result from them before it accepts the dialog.
brl::KeyPasswordPrompt MakeKeyPasswordDialogPrompt(QWidget* parent)
{
    // The parent is captured as a bare pointer, so the prompt must not be called after that widget
    // is gone.
    return [parent](const std::string& fileName, bool retry) -> std::optional<std::string> {
        const QString label = (retry ? QStringLiteral(u"パスワードが違います。\n") : QString()) +
                              QStringLiteral(u"秘密キーのパスワードを入力してください:\n") + brl::ToQString(fileName);
        bool ok = false;
        const QString text = QInputDialog::getText(parent, QStringLiteral(u"パスワードの入力"), label,
                                                   QLineEdit::Password, QString(), &ok);
        // Cancel gives nullopt, which stays distinct from an empty password confirmed with OK.
        if (!ok)
            return std::nullopt;
        // The password is handed on as UTF-8, not as CP932 like the program's other texts.
        return text.toStdString();
    };
}

CDSignSel::CDSignSel(QWidget* parent, std::string storeFolder) : QDialog(parent), m_storeFolder(std::move(storeFolder))
{
    setWindowTitle(QStringLiteral(u"デジタル署名の選択"));
    resize(620, 260);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(this);
    // OnInitDialog finds the label by this object name, so the two must stay the same.
    caption->setObjectName(QStringLiteral("1018"));
    top->addWidget(caption, 1);
    m_import = new QPushButton(QStringLiteral(u"インポート(&I)..."), this);
    top->addWidget(m_import);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral(u"OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral(u"キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    top->addWidget(buttons);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1003"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral(u"発行先"), QStringLiteral(u"発行者"), QStringLiteral(u"目的"),
                             QStringLiteral(u"ﾌﾚﾝﾄﾞﾘｰ名"), QStringLiteral(u"有効期限")});
    const int widths[] = {120, 120, 120, 100, 100};
    for (int c = 0; c < 5; ++c)
        m_list->header()->resizeSection(c, widths[c]);
    layout->addWidget(m_list, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, [this] { OnImport(); });
    // A double click takes the same path as OK, with its check of the selection.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

void CDSignSel::OnInitDialog()
{
    if (auto* caption = findChild<QLabel*>(QStringLiteral("1018")))
        caption->setText(brl::ToQString(m_text));
    Fill();
}

// Row i of the list belongs to m_subjects[i] and m_displayNames[i]. All three are cleared and
// filled together; sorting the widget or skipping an entry in only one of them would make OnOK
// return another certificate.
void CDSignSel::Fill()
{
    m_list->clear();
    m_subjects.clear();
    m_displayNames.clear();
    for (const brl::StoredCertificate& entry : brl::CertStore(m_storeFolder).List()) {
        // Borrowed from the entry, so it is used only within this pass; what is needed later is
        // stored as strings.
        X509* cert = entry.cert.get();
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, brl::ToQString(brl::CertDisplayName(cert)));
        item->setText(1, brl::ToQString(brl::CertIssuerDisplayName(cert)));
        item->setText(2, brl::ToQString(brl::CertPurposeText(cert)));
        item->setText(3, entry.friendlyName.empty() ? QStringLiteral(u"<なし>") : brl::ToQString(entry.friendlyName));
        item->setText(4, QString::fromStdString(brl::CertExpiryText(cert)));
        m_subjects.push_back(brl::CertSubjectString(cert));
        m_displayNames.push_back(brl::CertDisplayName(cert));
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void CDSignSel::OnImport()
{
    std::string path;
    // A chooseImportFile that is set replaces the file dialog. Either way an empty path means
    // nothing was chosen, and the list stays as it is.
    if (chooseImportFile) {
        path = chooseImportFile(this);
    } else {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral(u"証明書のインポート"), QString(),
            QStringLiteral(u"証明書と秘密キー (*.p12 *.pfx *.pem *.crt *.cer);;すべてのファイル (*)"));
        path = brl::FromQString(file);
    }
    if (path.empty())
        return;
    const brl::KeyPasswordPrompt prompt = passwordPrompt ? passwordPrompt : MakeKeyPasswordDialogPrompt(this);
    std::string error;
    if (!brl::CertStore(m_storeFolder).ImportFile(path, prompt, error)) {
        brl::ShowMessage(error, brl::MB_ICONWARNING);
        return;
    }
    Fill();
    // Fill has just made the first row current; this moves to the last one, index 2 of three rows.
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
}

void CDSignSel::OnOK()
{
    QTreeWidgetItem* current = m_list->currentItem();
    // A row can be current without being selected, so both are required. With no such row the
    // index is -1, and the message depends on whether the list is empty (import first) or not
    // (choose a row); the dialog stays open.
    const int row = current && current->isSelected() ? m_list->indexOfTopLevelItem(current) : -1;
    if (row < 0 || row >= static_cast<int>(m_subjects.size())) {
        brl::ShowMessage(m_list->topLevelItemCount() == 0
                             ? "選択できる証明書がありません。\n「インポート」で秘密キー付きの証明書を取り込んでから選択してください。"_sj
                             : "一覧から証明書を選択してください。"_sj,
                         brl::MB_ICONINFORMATION);
        return;
    }
    m_subject = m_subjects[static_cast<std::size_t>(row)];
    m_displayName = m_displayNames[static_cast<std::size_t>(row)];
    accept();
}
