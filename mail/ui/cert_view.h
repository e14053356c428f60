// The certificate window "証明書": who the certificate is issued to and by, its validity, and
// the list of its fields (serial number, key, key usages, e-mail name, fingerprints ...).
#pragma once

#include "platform/cert_details.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

class CCertView : public QDialog {
public:
    CCertView(QWidget* parent, const X509* cert);

    const brl::CertificateDetails& Details() const { return m_details; }
    // The summary above the list and the field list (caption, value).
    QLabel* Summary() const { return m_summary; }
    QTreeWidget* Fields() const { return m_fields; }
    // The value of the field row `caption` (CP932); empty when the list has no such row.
    std::string FieldValue(const std::string& caption) const;

private:
    brl::CertificateDetails m_details;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_fields = nullptr;
};
