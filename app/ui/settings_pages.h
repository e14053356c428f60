// The settings pages besides the server page: display, signatures, security, remote
// address-list site, S/MIME, and the two pages the page list leaves out (operation
// customisation and web-directory search), plus the start-up login dialog.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "app/ui/settings_dialog.h"
#include "core/text_encoding.h"

#include <QFont>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace brl {

// Registers every page maker of the dialog's list with the settings dialog.
void RegisterSettingsPages();

} // namespace brl

// "表示カスタマイズ": the three fonts, the colour tone and the display options.
class CBasic3 : public CSettingsPage {
public:
    static constexpr int kIdMailFont = 1053;
    static constexpr int kIdListFont = 1054;
    static constexpr int kIdWindowFont = 1055;
    static constexpr int kIdAllFonts = 1328;
    static constexpr int kIdHtmlView = 1706;
    static constexpr int kIdAllRows = 1709;
    static constexpr int kIdStoreFolder = 1707;
    static constexpr int kIdTownFolder = 1710;
    static constexpr int kIdStorePath = 1711;
    static constexpr int kIdStoreBrowse = 1712;
    static constexpr int kIdToneNormal = 1162;
    static constexpr int kIdToneLight = 1163;
    static constexpr int kIdToneBlue = 1164;

    // The font dialog: the chosen font, or nothing on Cancel. Tests replace it.
    using FontChooser = std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)>;
    static void SetFontChooser(FontChooser chooser);

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;

    void OnFontButton(int which);   // 0 mail body, 1 lists, 2 whole window
    void OnAllFonts();

private:
    void ShowPreview(int which);
    void UpdateStoreOption();
};

// "署名": the three signatures, their names, and quoted text in signatures.
class CFormat : public CSettingsPage {
public:
    static constexpr int kIdName[3] = {1103, 1104, 1108};
    static constexpr int kIdText[3] = {1102, 1105, 1109};
    static constexpr int kIdCopy[3] = {1132, 1133, 1134};
    static constexpr int kIdDefault[3] = {1059, 1061, 1062};
    static constexpr int kIdQuotes = 1700;
    static constexpr int kIdReadingNotice = 1701;   // how the signature files were read
    static constexpr int kNameBytes = 48;

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;
    void OnCopy(int which);

private:
    // How each file was read: OK writes it back the same way.
    std::array<brl::TextFileReading, 3> m_readings;
};

// "セキュリティ": the start-up password.
class CSecurity : public CSettingsPage {
public:
    static constexpr int kIdAsk = 1700;
    static constexpr int kIdScramble = 1701;
    static constexpr int kIdLabel = 1018;
    static constexpr int kIdPassword = 1020;

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;

private:
    void UpdatePasswordControls();
};

// "リモート環境": the FTP site of remote address lists.
class CSetRemote : public CSettingsPage {
public:
    static constexpr int kIdHost = 1376;
    static constexpr int kIdAccount = 1062;
    static constexpr int kIdPassword = 1063;
    static constexpr int kIdFolder = 1379;

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;
};

// "電子署名、暗号化": the S/MIME options ("DSign").
class CSetDSign : public CSettingsPage {
public:
    static constexpr int kIdAttachCert = 1700;
    static constexpr int kIdEncryptSelf = 1701;
    static constexpr int kIdPolicy[3] = {1366, 1367, 1061};
    static constexpr int kIdAlgorithm = 1001;

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;
};

// "操作カスタマイズ": option bits of BpFlag. Not in the page list.
class CMailDet : public CSettingsPage {
public:
    // The controls and the bit each shows; OK writes only these bits.
    struct Option {
        int id;
        unsigned bit;
        bool inverted;   // checked while the bit is clear
    };
    static const Option kOptions[];

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    void OnOK() override;
};

// The web-directory search options. Not in the page list; its base addresses live in the
// profile section "WebSearch".
class CSetITown : public CSettingsPage {
public:
    static constexpr int kIdFlags[6] = {1700, 1701, 1702, 1703, 1704, 1705};
    static constexpr int kFlagBits[6] = {0x40, 0x20, 0x80, 0x100, 0x200, 0x400};
    static constexpr int kIdInterval = 1297;
    static constexpr int kIdProxy = 1020;
    static constexpr int kIdBase = 1800;   // the five base-address fields follow in order

    using CSettingsPage::CSettingsPage;
    void OnInitDialog() override;
    // Stores what is valid; a field that cannot be stored keeps its old value and is named
    // in a message.
    void OnOK() override;
};

// The start-up login: OK closes only when the typed password is the stored one.
class CLogin : public brl::IdDialog {
public:
    static constexpr int kIdPrompt = 1018;
    static constexpr int kIdPassword = 1020;
    static constexpr int kIdError = 1075;

    // `expected` is the stored start-up password (a record, or an older plain value).
    CLogin(QWidget* parent, std::string expected);
    void accept() override;

private:
    std::string m_expected;
};
