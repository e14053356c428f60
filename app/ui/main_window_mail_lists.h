// The main window's mail lists: the trash, the spam list, the backup list and the external
// store's list shown over list models, the external store's folders with their list.txt, the
// status lines, the selection shown in the content pane with the read mark after a delay,
// the reloads of a folder's mails on a worker and the rebuild of a list.
#pragma once

#include "app/folder_list_file.h"
#include "app/list_file_writer.h"
#include "app/mail_folder_import.h"
#include "app/mail_list_rows.h"
#include "project/list_custom.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CColorList;
class CMain;
class CProgressWnd;

namespace brl {

inline constexpr int kCmdRebuildMailList = 32894;

class MainWindowMailLists : public QObject {
    Q_OBJECT
public:
    explicit MainWindowMailLists(CMain& window);
    ~MainWindowMailLists() override;

    // After the controls, the lists and the content pane exist: columns, images, hooks and
    // the rebuild command.
    void Attach();

    // ---- rows ----
    CColorList* MailList(int listId) const;
    const MailListColumns* Columns(int listId) const;
    // The full path of the file behind a row; empty for no such row or list.
    // An Outlook Express row's message is extracted into the mirror folder when first asked for.
    std::string GetListItemText(int listId, int row);
    std::uint32_t GetItemFlags(int listId, int row) const;
    int InsertMailRow(const CMailEntry& entry, int listId, bool sorted);

    // ---- row states (the mail item menu) ----
    // The selected rows of the current list read or unread (1018, 1028); in the trash its
    // mails only. Returns the rows changed.
    int SetSelectedRowsRead(bool read);
    // Mark 1-8 on the selected rows (20010-20017), 0 clears it (1042).
    int SetSelectedRowsMark(int mark);
    // The mark of the selected rows advanced by one, 8 wrapping to none; refused with a
    // message while the mark column is hidden.
    int AdvanceSelectedRowsMark();
    // The row that shows `path` takes the reply state of an answer of `composeKind`.
    bool SetReplyStateOfMail(const std::string& path, int composeKind);

    // ---- list files ----
    std::string GetFolderListFilePath(int listId) const;
    std::string GetCustomFilePath(int listId) const;
    // Writes list.txt and custom.txt of a list loaded from its list file or changed since: the
    // rows are copied at once, the text is made from the copy and the files written on the
    // list-file thread (list.txt first, custom.txt once list.txt is written); a failure is
    // told on the UI thread.
    void WriteFolderListFile(int listId);
    // Returns once the list files asked for are written: whoever reads, removes or writes a
    // list file or custom.txt outside WriteFolderListFile calls it first.
    void WaitForListFiles() { m_listFiles.Wait(); }
    // Loads custom.txt and list.txt; 1 when list.txt was read.
    int ReadFolderListFile(int listId);
    // custom.txt of the external store's list (the project slots save their own).
    void SaveAllListCustomisations();
    // The settings of custom.txt that a fixed mail list holds; null for other lists.
    CListCustom* ListCustomisation(int listId);
    void SetListSortMark(int listId, int columnCount, int sortColumn, int direction);

    // ---- the view ----
    // After the view mode changed: the status lines, and in mode 14 the list's selection
    // shown in the content pane.
    void AfterViewMode(int mode);
    void UpdateFolderStatus();
    void SelectionToPreview(int listId, int row);
    void PreviewItem(const std::string& path, std::uint32_t flags);
    // The mail or item last shown from a list (empty when none).
    std::string RememberedPath(int listId) const;
    void OnFolderListLoaded(int listId);
    // Timer 1: the mail shown from the list is marked read (its file renamed).
    void MarkShownMailRead(int listId);
    // The row of the mail the list shows gets `bit` (kMailHasHtml, kMailHasAttachment) set or
    // cleared in its state and file name (MarkDisplayedRowHtml, SetDisplayedRowAttachmentMark).
    void SetDisplayedRowFlag(int listId, std::uint32_t bit, bool on);

    // ---- the external store ----
    // A store folder chosen in the folder tree: its list.txt when it has one, else its mails.
    void ShowStoreFolder(const std::string& folder);
    const std::string& CurrentStoreFolder() const { return m_storeFolder; }
    // Whether a store folder is its store's drafts folder ("下書き..." in Outlook Express,
    // "Draft..." in Windows Mail, letter case counting).
    bool IsExternalDraftsFolder(const std::string& folder) const;
    // Lists an Outlook Express folder from its .dbx file into list 42000; false when the file
    // could not be mapped or is damaged (the list is then empty and the user told why).
    bool ListOeFolderMessages(const std::string& folder);
    // Extracts the message of an Outlook Express row into the folder's mirror folder; the new
    // file's path, empty when it cannot be read.
    std::string OpenOeMessage(int row);

    // ---- imports and rebuild ----
    // Reads a folder's mails into a list on a worker while the window stays live; false when
    // the folder cannot be read or the user cancelled.
    bool ImportEmlFiles(const std::string& folder, int listId, int type);
    // Refills a list from its folders; list id 0 refills every list but the external store's,
    // 40005 every folder of the external store, 40003 lists the backup years (list 1166).
    void RebuildMailLists(int reason, int listId);
    void RebuildCurrentList();
    // Asks first, then rebuilds every list.
    void OnRebuildMailLists();
    // The reader of held, sent and draft item files: their deleted items reach the trash
    // only with it.
    void SetItemFileReader(ItemFileReader reader) { m_readItem = std::move(reader); }

    // ---- the held (1038), draft (1033) and sent (1034) lists ----
    static bool IsOutboxList(int listId);
    // Refills the list from its folder, selects the remembered row again and removes the item
    // folders no item owns.
    void LoadOutboxFolder(int listId);
    // Shows one item: a new row (append) or the row of the same file updated.
    int InsertOutboxRow(int listId, const CMailItem& item, bool append);
    // An item deleted from the held, draft or sent list (`sourceListId`) listed in the trash.
    int InsertTrashItemRow(const CMailItem& item, int sourceListId);
    // The sender's name and address of a row of a mail list: from its sender columns when the
    // list shows the address column, else from the row's mail file. False when neither gives one.
    bool GetRowSenderNameAddress(int listId, int row, std::string& name, std::string& address) const;
    // The item behind a row in the content pane, a draft in the draft editor (1600). With
    // `highlightLine` (not -1) that line of the item's text is marked.
    void PreviewOutboxItem(const std::string& path, int highlightLine = -1);
    // Deletes the attachment copies of the list's folders that no item names.
    void ReconcileOutboxAttachments(int listId);
    // How the rows' file column names their files.
    const MailRowContext& RowContext() const { return m_rowContext; }
    bool Busy() const { return m_busy.load() != kBusyIdle; }
    // The progress window of a running rebuild (null otherwise).
    CProgressWnd* Progress() const { return m_progress.get(); }

private:
    struct ListState {
        MailListColumns columns;
        CListCustom custom;
        bool loadedFromFile = false;
        std::string rememberedPath;
    };
    ListState* StateOf(int listId);
    const ListState* StateOf(int listId) const;
    MailRowEnv RowEnv() const;
    ListFilePlaces Places() const;
    void SetupList(int listId, int kind);
    void SetupMadeList(CColorList& list, int listId, int kind);
    std::set<int> m_notMade;   // lists set up once made, not made yet
    std::vector<int> SortRows(int listId, AddressListModel& list, int column, bool ascending);
    // Runs the jobs on a worker, one after another, showing progress; false when one could
    // not search its folder or the user cancelled.
    bool RunImports(int listId, std::vector<MailImportJob> jobs, int total,
                    std::vector<DeletedFilesJob> deleted = {});
    // Applies `change` to the entry of a row and renames its file to the new state (the
    // state characters `mask` selects); a file without a state block keeps its name and
    // the row alone changes. False when the rename failed.
    bool ChangeRowState(int listId, int row, std::uint32_t mask, const std::function<void(CMailEntry&)>& change);
    // The selected held items, or the selected items and address-book entries of the trash,
    // take the mark `change` gives for their current one, written into their files. Returns
    // the rows changed.
    int MarkSelectedItems(const std::function<int(int mark)>& change);
    // Runs `change` on every selected mail row of the current list.
    int ChangeSelectedRows(std::uint32_t mask, const std::function<void(CMailEntry&)>& change);
    void AttachRowStateCommands();
    void SetControlText(int id, const std::string& text);
    void ShowControl(int id, bool shown);
    void SetStoreTreeCount(int count);
    int RowOfPath(int listId, const std::string& path) const;
    // The row of the mail the list shows, read into `entry`; -1 when there is none.
    int ShownRowEntry(int listId, CMailEntry& entry);
    // The entry's file and state written back into that row, which stays the shown mail's.
    void UpdateShownRow(int listId, int row, const CMailEntry& entry);
    // The passes of a rebuild of all lists that no single list id reaches: the project lists
    // read from a folder, reloaded by the address-list loader.
    void ReloadFolderSourcedSlots();
    // Every folder of the external store read again, each into its own list file.
    void RebuildStoreFolders();
    // The year folders of the backup root (2006 and later) into list 1166; their mails counted.
    int ListBackupYears();
    // The mirror folder of a store folder ("<mirror>/<relative path>"); empty outside the store.
    std::string OeMirrorFolder(const std::string& folder) const;

    CMain& m_window;
    std::map<int, ListState> m_lists;
    MailRowContext m_rowContext;
    std::string m_storeFolder;
    std::atomic<int> m_busy{kBusyIdle};
    std::unique_ptr<CProgressWnd> m_progress;
    ItemFileReader m_readItem;
    std::uint8_t m_oeSeqNo = 0;
    // Off while a rebuild shows its list: a missing file then raises no question.
    bool m_askMismatch = true;
    // Last member: destroyed first, it waits for the list files still being written.
    ListFileWriter m_listFiles;
};

} // namespace brl
