// The certificate window.
#include "mail/ui/cert_view.h"

#include "platform/codec.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using brl::ToQString;

// Shows one certificate in a dialog: a summary, a list of its fields and a pane with the whole
// value of the chosen row. The constructor turns the certificate into m_details once, and all the
// text shown is built from that copy, so the window itself keeps no pointer to the certificate.
// FieldValue reads back from the list widget rather than from m_details, so it returns what the
// rows show.
CCertView::CCertView(QWidget* parent, const X509* cert) : QDialog(parent), m_details(brl::DescribeCertificate(cert))
{
    setWindowTitle(QStringLiteral(u"証明書"));
    resize(560, 520);
    auto* layout = new QVBoxLayout(this);

    QString summary = QStringLiteral(u"証明書の情報\n\n発行先: ") + ToQString(m_details.issuedTo) +
                      QStringLiteral(u"\n発行者: ") + ToQString(m_details.issuedBy) +
                      QStringLiteral(u"\n有効期間 ") + ToQString(m_details.validFrom) + QStringLiteral(u" から ") +
                      ToQString(m_details.validTo);
    if (!m_details.timeValid)
        summary += QStringLiteral(u"\n\nこの証明書は有効期間外です。");
    m_summary = new QLabel(summary, this);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    m_fields = new QTreeWidget(this);
    m_fields->setRootIsDecorated(false);
    m_fields->setHeaderLabels({QStringLiteral(u"フィールド"), QStringLiteral(u"値")});
    m_fields->header()->resizeSection(0, 150);
    // Each item is created with the tree as its parent, which adds it as a row and hands its
    // ownership to the tree.
    for (const auto& [caption, value] : m_details.Rows())
        new QTreeWidgetItem(m_fields, {ToQString(caption), ToQString(value)});
    layout->addWidget(m_fields, 2);

    // The whole value of the chosen row, where a long one can be read and copied.
    auto* value = new QPlainTextEdit(this);
    value->setReadOnly(true);
    layout->addWidget(value, 1);
    // The pane is the context object, so the connection ends with it. The item is null when no row
    // is current, and the pane is then emptied.
    connect(m_fields, &QTreeWidget::currentItemChanged, value, [value](QTreeWidgetItem* item) {
        value->setPlainText(item ? item->text(1) : QString());
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// The caption must match column 0 exactly, after conversion from CP932; the first matching row
// wins. An empty result can also mean a row whose value is empty.
std::string CCertView::FieldValue(const std::string& caption) const
{
    const QString wanted = ToQString(caption);
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i)
        if (m_fields->topLevelItem(i)->text(0) == wanted)
            return brl::FromQString(m_fields->topLevelItem(i)->text(1));
    return {};
}
