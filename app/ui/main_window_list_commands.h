// The main window's commands on list rows: the context menus of the address lists, the send
// box and the two not-send lists; copy and paste through the copy lists; the CSV export;
// select all; the address to the clipboard; and the not-send
// lists' own commands (add, change, delete, the not-send CSV file).
#pragma once

#include <QObject>
#include <QPoint>

#include <string>

class CMain;
class CColorList;
class CNewMenu;

namespace brl {

class AddressListModel;

inline constexpr int kCmdCopyListItems = 33024;
inline constexpr int kCmdPasteListItems = 33025;
inline constexpr int kCmdSelectAllListItems = 33039;
inline constexpr int kCmdCopyAddressToClipboard = 33055;
inline constexpr int kCmdExportListCsv = 1824;
inline constexpr int kCmdExportSendBoxCsv = 1822;
inline constexpr int kCmdAddNotSendAddress = 6623;
inline constexpr int kCmdAddNotSendDomain = 6605;
inline constexpr int kCmdBrowseNotSendCsv = 9006;
inline constexpr int kCmdReloadNotSendCsv = 9011;

// The numbers the context menus return.
enum ListMenuChoice : int {
    kMenuDelete = 1000,
    kMenuModify = 1001,
    kMenuAdd = 1003,
    kMenuOpen = 1004,
    kMenuCopy = 1005,
    kMenuPaste = 1006,
    kMenuUndo = 1008,
    kMenuCertificate = 1010,
    kMenuCheckDomains = 1011,
};

class MainWindowListCommands : public QObject {
public:
    // Registers the commands and the right clicks of the lists; after the controls exist.
    explicit MainWindowListCommands(CMain& window);

    // The menus; each runs the chosen entry itself and returns its number (0 for none).
    int ShowAddressListContextMenu(int listId, const QPoint& globalPos);
    int ShowSendBoxMenu(const QPoint& globalPos);
    int ShowNotSendListMenu(const QPoint& globalPos);
    int ShowNotSendDomainMenu(const QPoint& globalPos);

    // The list item commands work on: the current edit list with exactly one selected row;
    // 0 for the web-search results, on the body and information pages of a project, and
    // when no row or several rows are selected.
    int GetListWithSelection();
    void OnSelectAllListItems();

    void OnCopyListItems();
    void OnPasteListItems();
    void CopyAddressRows();
    void CopyNotSendRows();
    void PasteListItems(int listId);
    void OnCopyAddressesToClipboard();
    void ExportListCsv(int listId);

    void OnAddNotSendAddress();
    void OnAddNotSendDomain();
    void OnNotSendListCommand(int command);
    void OnNotSendDomainCommand(int command);
    // The not-send CSV: options from their controls into the settings, then its rows.
    void LoadNotSendCsv();
    void OnReloadNotSendCsv();
    void OnBrowseNotSendCsv();
    // The not-send CSV options into their controls, then its rows (at start).
    void ShowNotSendCsvOptions();

private:
    void RegisterCommands();
    void AttachMenus();
    CColorList* List(int id) const;
    int EditListId();
    bool SaveNotSendList();
    bool SaveNotSendDomains();
    bool SaveSendBox();
    void AfterNotSendChange();
    int RunMenu(::CNewMenu& menu, const QPoint& globalPos);

    CMain& m_window;
};

} // namespace brl
