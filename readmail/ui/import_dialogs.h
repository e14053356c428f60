// The imports from other mail programs: CInportServer ("サーバーのインポート") copies checked
// accounts into the server entries, CInportSign ("署名のインポート") checked signatures into the
// three signature slots. "参照(&R)..." adds an .oeaccount file or reads a registry export into
// the key store, after which the list is filled again.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "core/server_entry.h"
#include "readmail/account_import.h"
#include "readmail/csv_contact_import.h"
#include "readmail/sign_import.h"

#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace brl {
class IRecipientList;
}


class CInportServer : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdList = 1003;
    static constexpr int kIdBrowse = 1002;

    // `importKind` 4 reads Windows Mail's .oeaccount files in `storeFolder`, other kinds the
    // Outlook Express accounts of the key store.
    CInportServer(QWidget* parent, int importKind, std::string storeFolder, brl::ServerTable& servers);

    void OnInitDialog();
    void OnOK();
    // A file chosen with "参照(&R)...": an .oeaccount file is listed, a .reg file read.
    void AddChosenFile(const std::string& path);

    QTreeWidget* List() const;
    // Toggles the check of a row as a click on its column 0 does.
    void ToggleRow(int row);
    bool RowChecked(int row) const;

private:
    void ChooseFile();

    int m_kind;
    std::string m_storeFolder;
    brl::ServerTable& m_servers;
    std::vector<brl::ImportableAccount> m_rows;
    std::vector<brl::ImportableAccount> m_chosenFiles;
};

class CInportSign : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdList = 1003;
    static constexpr int kIdPlace = 1001;
    static constexpr int kIdText = 1020;
    static constexpr int kIdBrowse = 1002;

    CInportSign(QWidget* parent, int importKind, std::string mailFolder);

    void OnInitDialog();
    void OnOK();
    void AddChosenFile(const std::string& path);

    QTreeWidget* List() const;
    void ToggleRow(int row);
    const std::vector<brl::SignatureRow>& Rows() const { return m_rows; }

private:
    void ChooseFile();
    void OnItemChanged();
    void OnPlaceChanged(int index);
    void ShowRow(int row);

    int m_kind;
    std::string m_mailFolder;
    std::string m_regFolder;   // where the last registry export came from
    std::vector<brl::SignatureRow> m_rows;
};

class CWinMail : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdFolders = 1001;
    static constexpr int kIdNewName = 1020;

    // `recvFolder` holds one folder per received-mail folder; they are offered in the list.
    CWinMail(QWidget* parent, std::string recvFolder);

    // A new name makes its folder (refused at the folder limit or when it exists); without
    // one the chosen folder is taken. The dialog closes with the folder in Folder().
    void OnOK();
    const std::string& Folder() const { return m_folder; }
    bool FolderCreated() const { return m_created; }

private:
    std::string m_recvFolder;
    std::vector<std::string> m_names;
    std::string m_folder;
    bool m_created = false;
};

class CInport : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdMark = 1001;
    static constexpr int kIdBrowse = 1002;
    static constexpr int kIdList = 1003;
    static constexpr int kIdServer = 1004;
    static constexpr int kIdFile = 1020;
    static constexpr int kIdAddressColumn = 1024;
    static constexpr int kIdNicknameColumn = 1026;
    static constexpr int kIdFirstRowOff = 1283;
    static constexpr int kIdNameColumn = 1284;
    static constexpr int kIdMarkOn = 1286;
    static constexpr int kIdReload = 1415;

    // The checked rows become entries of `list`; `servers` fill the server choice.
    CInport(QWidget* parent, brl::IRecipientList& list, const std::vector<std::string>& servers);

    // Reads the file named in the file field into the preview.
    void Reload();
    void SetFile(const std::string& path);
    QTreeWidget* List() const;
    // Adds the checked rows and reports how many were new.
    void OnOK();
    const brl::CsvImportResult& Result() const { return m_result; }

private:
    void ChooseFile();

    brl::IRecipientList& m_list;
    std::vector<brl::CsvImportRow> m_rows;
    brl::CsvImportResult m_result;
};
