// The property sheet of a mail-list row (its mail, the addresses it names, its header and
// its route) and, in folder mode, the information page of a folder-tree row.
#pragma once

#include "core/mail_records.h"
#include "store/folder_info.h"
#include "store/item_properties.h"

#include <QDialog>

#include <functional>
#include <string>

class QTabWidget;
class QTreeWidget;

class CPropery : public QDialog {
public:
    // A non-zero `folderMode` shows only the folder information page.
    explicit CPropery(int folderMode, QWidget* parent = nullptr);
    ~CPropery() override;

    std::string KindText;
    std::string FilePath;
    CMailItem* Item = nullptr;     // not owned
    CMailEntry* Entry = nullptr;   // not owned
    // A vCard or group list of the recipient list (the opener reads it).
    brl::AddressBookRow AddressBook;
    int ListId = 0;
    int TabIndex = 0;
    int WebFolderMode = 0;
    // Folder mode: what the information text is made of (the opener fills it).
    brl::FolderInfoInput FolderInfo;
    // The attachment-save dialog on an entry holding the attachment paths; the button is
    // disabled while none is given.
    std::function<void(CMailEntry& entry)> saveAttachments;

    // Builds the pages; run before exec(). An item sheet opens on the page that was shown
    // when the last one closed.
    void OnInitDialog();
    QTabWidget* Tabs() const { return m_tabs; }
    // The text of an edit or label of a page, by its id (empty when there is none).
    QString PageText(int page, int id) const;
    QWidget* PageControl(int page, int id) const;
    // "ﾌｧｲﾙ": the file handed to the desktop; a scrambled mail as an unscrambled copy.
    void OnOpenFile();
    void OnAttachments();
    // The related-address page: sort by a column, copy the selected rows.
    void OnColumnClick(int column);
    void CopySelectedAddresses();
    QTreeWidget* AddressList() const { return m_addresses; }

    // The page index the next item sheet opens on.
    static int StartPage();

private:
    void BuildMailPage();
    void BuildAddressPage();
    void AddTextPage(const QString& title, const std::string& text);

    int m_folderMode = 0;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_addresses = nullptr;
    int m_sortOrder = 1;
};
