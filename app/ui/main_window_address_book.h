// The main window's address book: the recipient list 1260 over the vCards and group lists of
// the mail folder's Group folder, the import of the desktop's Contacts folder (command 6624),
// and the trash bin of a folder list (command 6534) with the trash button drawn full or empty.
#pragma once

#include "addrlist/address_book.h"
#include "addrlist/recipient_list.h"
#include "core/contact_record.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class CColorList;
class CLTDust;
class CMain;

namespace brl {

inline constexpr int kCmdShowTrash = 6534;
inline constexpr int kCmdImportWindowsContacts = 6624;
inline constexpr int kTrashButtonId = 6534;
// Icons of the trash button.
inline constexpr int kTrashEmptyIcon = 544;
inline constexpr int kTrashFullIcon = 545;

// List 1260 seen through the recipient-list rows: its columns found through the recipient
// column set, file names looked up through an index so that a load of many entries stays
// linear.
class RecipientListView : public IRecipientList {
public:
    RecipientListView(CMain& window, CColorList& list);

    std::string Folder() const override;
    int RowCount() const override;
    std::string Cell(int row, RecipientColumn column) const override;
    void SetCell(int row, RecipientColumn column, std::string_view text) override;
    void SetImage(int row, int image) override;
    int InsertRecipientRow() override;
    void DeleteAllRows() override;
    void SelectOnly(int row) override;
    void SetTreeCount(int count) override;
    int FindFileRow(std::string_view fileName) const override;

    CColorList& List() { return m_list; }
    int FileColumn() const { return m_fileColumn; }
    // The view takes the rows changed behind it (after a load).
    void SetBulk(bool bulk) { m_bulk = bulk; }

private:
    int ColumnOf(RecipientColumn column) const;
    void RebuildIndex() const;

    CMain& m_window;
    CColorList& m_list;
    int m_fileColumn = -1;
    bool m_bulk = false;
    mutable std::unordered_map<std::string, int> m_fileRows;   // lower-case file name -> row
    mutable int m_indexedRows = -1;
};

class MainWindowAddressBook : public QObject {
    Q_OBJECT
public:
    explicit MainWindowAddressBook(CMain& window);
    ~MainWindowAddressBook() override;

    // After the controls and the lists exist: list 1260's columns and the commands.
    void Attach();

    // ---- the recipient list ----
    RecipientListView* Recipients() const { return m_recipients.get(); }
    // The folder of list 1260 (the mail folder's Group).
    std::string RecipientFolder() const;
    // Adds or updates the row of a vCard record (see brl::ShowContactInRecipientList).
    int ShowContactInRecipientList(const CContactRecord& record);
    // 1-based row of the record's file in list 1260; 0 when there is none.
    int FindRecipientRowByFileName(const CContactRecord& record) const;
    // Fills list 1260 with the vCards of its folder, the progress in bar 1015; a stop request
    // (RequestStop, or the list's stop state) ends the walk after the current file.
    int LoadRecipientList();
    // Appends the group lists of the folder.
    int LoadGroupListRows();
    // Fills list 1260 anew: the vCards, then the group lists, sorted as the list was.
    int ReloadRecipientList();
    // Appends an empty row (icon 7) to list 1260; its index.
    int InsertRecipientRow();
    // In the recipient view the first selected row of 1260 is a group list, or in the trash
    // view the first selected trash row is a deleted one.
    bool IsSelectedItemGroupList() const;
    bool RecipientListHasGroupList() const;
    // "<mark>\t<address>\t<nickname>\r\n" of the n-th (from 0) selected row of 1260 that is
    // not a group list; empty when there is none or its file is gone.
    std::string GetSelectedContactLine(int n) const;
    // The selected rows of 1260 take the mark `change` gives for their current one, written
    // into their vCard or group-list files. Returns the rows changed.
    int MarkSelectedEntries(const std::function<int(int mark)>& change);
    // The member lines of every selected contact row, for the group-list dialog.
    std::vector<GroupMember> SelectedMemberLines() const;
    void RequestStop();
    // The identifier of the first server entry and the identifiers of every entry that has one.
    std::string FirstServerIdent() const;
    std::vector<std::string> ServerIdents() const;
    // The recipient-list entry dialog in add mode; the status line afterwards.
    void OnAddRecipient();
    // Reads the selected mail, vCard and Contacts files of the current list and gives each
    // address found that list 1260 does not show yet a new vCard there. Returns how many
    // were added; tells the user when no file held an address.
    int ExtractAddressesToList();

    // ---- the Contacts folder ----
    // The folder "Contacts" beside the desktop folder; tests point it elsewhere.
    void SetContactsFolder(std::string folder) { m_contactsFolder = std::move(folder); }
    std::string ContactsFolder() const;
    void OnImportWindowsContacts();

    // ---- the trash bin ----
    void OnShowTrash();
    // The dialog is made and run through this; tests drive it.
    using TrashRunner = std::function<void(CLTDust& dialog)>;
    void SetTrashRunner(TrashRunner runner) { m_runTrash = std::move(runner); }
    // Draws the trash button full (a non-zero count) or empty.
    void UpdateTrashButton(int count);
    bool TrashButtonFull() const { return m_trashFull; }
    // Shows a mail or certificate file of the bin in the program's mail web view.
    void OpenTrashItem(const std::string& path);

private:
    CMain& m_window;
    std::unique_ptr<RecipientListView> m_recipients;
    std::string m_contactsFolder;
    TrashRunner m_runTrash;
    bool m_trashFull = false;
};

} // namespace brl
