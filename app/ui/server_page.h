// The mail-server page of the settings dialog: the list of registered servers and the
// tabs that edit the selected entry (identity, SMTP server with its authentication,
// POP3 server). It works directly on the main window's 50 server entries; the dialog
// puts them back on Cancel.
#pragma once

#include "app/ui/settings_dialog.h"
#include "core/server_entry.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CSetMail : public CSettingsPage {
public:
    // Control ids.
    static constexpr int kIdList = 1003;
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdNew = 20002;
    static constexpr int kIdSave = 1390;
    static constexpr int kIdChange = 20003;
    static constexpr int kIdDeleteOne = 1017;
    static constexpr int kIdDeleteAll = 1018;
    // "ﾒｰﾙ" tab
    static constexpr int kIdIdent = 1029;
    static constexpr int kIdName = 1028;
    static constexpr int kIdMail = 1025;
    static constexpr int kIdReply = 20001;
    static constexpr int kIdFromText = 1255;
    // "送信ｻｰﾊﾞｰ" tab
    static constexpr int kIdSmtpServer = 1065;
    static constexpr int kIdSmtpPort = 1216;
    static constexpr int kIdNeedsAuth = 1250;
    static constexpr int kIdAuthGroup = 1252;
    static constexpr int kIdPopBeforeSmtp = 1253;
    static constexpr int kIdSmtpAuth = 1254;
    static constexpr int kIdUsePopSettings = 1249;
    static constexpr int kIdAuthNote = 1061;
    static constexpr int kIdAuthServer = 1069;
    static constexpr int kIdAuthAccount = 1067;
    static constexpr int kIdAuthPassword = 1066;
    static constexpr int kIdAuthPort = 1217;
    static constexpr int kIdSmtpSecurity = 1380;  // "接続の暗号化": items in brl::ConnectionSecurity order
    static constexpr int kIdAuthSecurity = 1384;  // the same for the authentication server
    // "受信ｻｰﾊﾞｰ" tab
    static constexpr int kIdPopServer = 1064;
    static constexpr int kIdPopAccount = 1062;
    static constexpr int kIdPopPassword = 1063;
    static constexpr int kIdPopPort = 1215;
    static constexpr int kIdPopSecurity = 1382;
    // Options that carry their values without being shown.
    static constexpr int kIdNoSignature = 1157;
    static constexpr int kIdUseSignature = 1159;
    static constexpr int kIdSignatureCombo = 1001;
    static constexpr int kIdSignatureText = 1259;
    static constexpr int kIdMark = 1160;
    static constexpr int kIdReplyInfo = 1161;
    static constexpr int kIdStandardFolder = 1335;
    static constexpr int kIdExternalFolder = 1336;
    static constexpr int kIdStandardFolderPath = 1337;
    static constexpr int kIdFolder = 1338;
    static constexpr int kIdFolderRelative = 1341;
    static constexpr int kIdDeleteOnReceipt = 1271;
    static constexpr int kIdKeepOnServer = 1072;
    static constexpr int kIdKeepDays = 1073;
    static constexpr int kIdDeleteWithTrash = 1279;
    static constexpr int kIdDays = 1023;

    // The public web-mail provider whose hosts get their fixed ports and authentication.
    static constexpr const char* kProviderPopHost = "pop.gmail.com";
    static constexpr const char* kProviderSmtpHost = "smtp.gmail.com";

    CSetMail(brl::SettingsContext& context, QWidget* parent);
    ~CSetMail() override;

    void OnInitDialog() override;
    // Saves the entry shown, as the save button does but without the empty-identifier message.
    void OnOK() override;

    // The commands of the page's buttons and context menu.
    void OnNew();
    void OnSave();
    void OnChange();
    void OnDeleteSelected();
    void OnDeleteAll();
    bool IsNewEntryMode() const { return m_newEntry; }

private:
    CServerEntry* Entries() { return m_context.m_state.m_servers.data(); }
    int SelectedRow() const;
    int RowCount() const;
    int FirstFreeEntry() const;
    void FillList();
    void SelectRow(int row);
    void ShowSelectedEntry();
    void StartNewEntry();
    // false when nothing was saved.
    bool SaveEntry(bool fromButton);
    void UpdateAuthControls();
    void UpdateEnabledStates();
    void ShowSignatureText();
    void ShowFromText();
    void OnContextMenu(const QPoint& pos);
    void OnItemChanged(QTreeWidgetItem* item, int column);

    QTreeWidget* m_list = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_hiddenOptions = nullptr;
    CSignatureSet m_signatures;
    bool m_newEntry = false;
    bool m_busy = true;     // until the list has been filled
    bool m_filling = false;
};
