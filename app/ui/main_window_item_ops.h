// The main window's operations on the selected rows of its lists: deleting mails and items
// (to the trash or for good), copying and moving stored mails between folders, rows dragged
// onto the folder tree, and files or mail text dropped on the lists.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CColorList;
class CMailEntry;
class CMain;
struct CListSlot;

namespace brl {

// Commands: the delete command of the item menu and the button bar, and the folders of the
// item menu's copy submenu (63000 + slot position).
inline constexpr int kCmdDeleteMailItems = 1017;
inline constexpr int kCmdCopyToFolderFirst = 63000;
inline constexpr int kCmdCopyToFolderLast = 63049;

class MainWindowItemOps : public QObject {
public:
    explicit MainWindowItemOps(CMain& window);
    ~MainWindowItemOps() override;

    // After the lists exist: commands, the drop message and the drop targets.
    void Attach();

    // ---- deletion ----
    // Deletes the selected rows of the current list (see the list kinds in the source).
    void DeleteSelectedItems(bool focusListAfter);
    void DeleteSelectedWithFocus() { DeleteSelectedItems(true); }
    void DeleteOutboxItems();
    // Rows of the external store leave its list; the files stay in the store.
    void DeleteExternalRows();
    // One row of a project's list with its file; true when the row went.
    bool DeleteMailRow(int listId, int row, bool forGood);
    // Moves one mail to the trash (or hides it where it is) and lists it there.
    bool MoveMailToTrash(const std::string& path, CMailEntry& entry);
    // Deletes one mail file; false, after telling the user once per command, when the file
    // is gone and the list no longer matches the folder.
    bool DeleteMailFile(const std::string& path);
    bool DeleteItemFolder(const std::string& itemHeaderPath);
    void ReselectListRow(int listId, int row);
    // True for a slot whose folder keeps deleted files in place.
    bool IsSlotBackupTarget(const CListSlot* slot) const;

    // ---- drags and drops ----
    // The tree row a drag of rows of `sourceListId` would drop on, 0 for none; `dropKind`
    // gets 2 (copy).
    int HitTestFolderDrop(int sourceListId, const QPoint& globalPos, int& dropKind);
    // The tree row, or the recipient and spam-sender lists, under the point.
    int FindDropTarget(int sourceListId, const QPoint& globalPos, int& dropKind);
    // Rows of `source` dropped on `target` (message 20343).
    int OnFolderDrop(int target, int source);
    // The selected rows' names and addresses join the not-send list; the number added.
    int AddSelectionToNotSendList(int listId);
    // A file (isText false) or mail text dropped on the list `targetId`; 1 when handled.
    int OnListDrop(const std::string& item, bool isText, int targetId);
    // Rows of `source` dropped on the project or folder row of the list slot `target`: mails
    // are copied into its folder (address cards by name), addresses join a CSV list.
    void CopyDroppedItemsToFolder(int source, int target);
    // Rows dropped on a project row are handed over to this (CopyDroppedItemsToFolder unless
    // replaced).
    using DroppedItemsCopier = std::function<void(int source, int target)>;
    void SetDroppedItemsCopier(DroppedItemsCopier copier) { m_copyDropped = std::move(copier); }

    // The keys held for a command (Shift deletes for good or moves, Ctrl copies a drop);
    // tests give their own.
    void SetModifierSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }

    // ---- copy and move ----
    // Copies (mode 1) or moves (mode 0) the selected mails of `source` into `folder`, the
    // folder of the list `target`. Returns the number of mails handled.
    int CopyOrMoveMails(int source, int target, const std::string& folder, int mode);
    // The folders the item menu offers for a copy: command id and caption.
    std::vector<std::pair<int, std::string>> CopyTargets() const;
    // After a folder of list `listId` was renamed from `oldFolder`: the stored paths of its
    // rows and of the trash and spam rows that point into it.
    void RebaseListPathsAfterRename(int listId, const std::string& oldFolder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CColorList* List(int id) const;
    std::string RowFile(int listId, int row) const;
    void FillEntryFromRow(int listId, int row, CMailEntry& entry) const;
    Qt::KeyboardModifiers Modifiers() const;
    // An item header file with its own mail file and item folder; `flags` its trash kind.
    bool DeleteTrashedItem(const std::string& headerPath, unsigned flags);
    // One held, sent or draft item written as a mail into `folder` and listed in `target`;
    // moved: the item and its row go. False when nothing was written.
    bool CopyOutboxItem(int source, int row, const std::string& header, int target, const std::string& folder,
                        bool copy);
    void OnCopyToFolderCommand(int command);
    int SwitchProjectList(const std::string& file);
    int DropOnCsvList(const std::string& file, bool temporary);
    int DropOnFolderList(const std::string& folder, const std::string& file, bool isText);
    int DropOnNotSendList(const std::string& file);
    void SaveNotSendList();
    void ShowProgress(bool shown);
    void WatchDrops(QWidget* list);

    CMain& m_window;
    DroppedItemsCopier m_copyDropped;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    bool m_mismatchShown = false;
    std::uint8_t m_seqNo = 0;
};

} // namespace brl
