// The certificate selection dialog "デジタル署名の選択": the certificates of the personal
// store with their issuer, purpose, friendly name and expiry; OK returns the chosen one. A
// button imports a PKCS#12 or PEM file into the store.
#pragma once

#include "platform/cert_store.h"

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;
class QTreeWidget;

// Asks for a key password in a small modal dialog (the text never shows).
brl::KeyPasswordPrompt MakeKeyPasswordDialogPrompt(QWidget* parent);

class CDSignSel : public QDialog {
public:
    // Control ids of the dialog.
    static constexpr int kIdList = 1003;
    static constexpr int kIdCaptionText = 1018;

    explicit CDSignSel(QWidget* parent = nullptr, std::string storeFolder = brl::MyStoreFolder());

    std::string m_text;   // shown above the list
    // Chooses the file to import; a file dialog when empty (tests give their own).
    std::function<std::string(QWidget* parent)> chooseImportFile;
    // Asks for a PKCS#12 password; the password dialog when empty.
    brl::KeyPasswordPrompt passwordPrompt;

    // Fills the list from the store and shows the caption text.
    void OnInitDialog();
    // The import button: the chosen file goes into the store and the list is filled again;
    // a failure shows its message.
    void OnImport();
    // Returns the chosen certificate (nothing chosen: stays open).
    void OnOK();

    QTreeWidget* List() const { return m_list; }
    // The chosen certificate after OK: its subject as the project stores it and its display name.
    const std::string& ChosenSubject() const { return m_subject; }
    const std::string& ChosenDisplayName() const { return m_displayName; }

private:
    void Fill();

    std::string m_storeFolder;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_import = nullptr;
    std::string m_subject;
    std::string m_displayName;
    std::vector<std::string> m_subjects;
    std::vector<std::string> m_displayNames;
};
