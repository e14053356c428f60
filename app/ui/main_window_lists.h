// The main window's lists and projects: the list controls (the 50 address-list slots and
// the send box show the state record's models), the address-list loads, the folder tree
// with its clicks, the switch of the view mode, and the project commands (open, create,
// close, delete, icons, saving the related-information pages).
#pragma once

#include "addrlist/list_loader.h"
#include "app/ui/view_modes.h"
#include "controls/ui/tree_list_ctrl.h"
#include "project/folder_tree_rows.h"
#include "project/project_commands.h"
#include "project/ui/folder_tree.h"
#include "project/ui/project_dialogs.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CColorList;
class CMain;
class QAbstractItemView;
class QWidget;

namespace brl {

inline constexpr int kFolderTreeId = 1086;

// Command ids of the project commands.
inline constexpr int kCmdNewProject = 6528;
inline constexpr int kCmdNewProjectFromFolder = 7004;
inline constexpr int kCmdNewProjectFromCsv = 7005;
inline constexpr int kCmdDeleteProject = 6530;
inline constexpr int kCmdCloseProject = 33066;
inline constexpr int kCmdSetProjectIcon = 6533;
inline constexpr int kCmdDeleteProjectIcon = 6535;
inline constexpr int kCmdSaveAllRelatedInfo = 6068;
inline constexpr int kCmdSaveTabRelatedInfo = 6522;

class MainWindowListEdit;

class MainWindowLists : public QObject, public IViewLists {
public:
    explicit MainWindowLists(CMain& window);
    ~MainWindowLists() override;
    MainWindowLists(const MainWindowLists&) = delete;
    MainWindowLists& operator=(const MainWindowLists&) = delete;

    // The list controls of the window: CColorList over the state's models for the address
    // lists, the send box and the member lists; a plain report list for the mail lists.
    QAbstractItemView* MakeList(QWidget* parent, int id);
    // The 50 slots' lists as the window starts: empty, with the columns of an address list.
    // Their controls come later, each when first shown (see OnSlotListMade).
    void PrepareSlotModels();
    // A slot's control, just made: it takes its folder's colours, its loading bar, and what
    // every part of the window set up on the slots' lists (ForEachSlotList).
    void OnSlotListMade(int id, CColorList* list);
    // Runs `setUp` on each slot's list made so far and on each made later, while `context` lives.
    void ForEachSlotList(QObject* context, std::function<void(int id, CColorList* list)> setUp);
    // After the controls exist: the folder tree, the not-send lists, commands and hooks.
    void AttachToControls();

    // ---- lists ----
    CColorList* ColorList(int id) const;
    // The control of a list only if it is made: a slot's list not yet shown has none, and its
    // model stands for it.
    CColorList* MadeColorList(int id) const;
    // A slot's list reset for its id (a new project's), through its control where it has one.
    void InitSlotList(int index);
    AddressListModel* FindListEntry(int id);
    // The not-send domain list (6604), which has no control.
    const AddressListModel& NotSendDomainList() const { return m_notSendDomains; }
    // The folder pane's images, which the reservation lists show too.
    const FolderImageList& FolderImages() const { return m_images; }
    // The current slot's list and its control (null outside the slots).
    AddressListModel* CurrentAddressList();
    CColorList* CurrentSlotList();
    int SlotIndexOfId(int id) const;
    // The address list shows row `row` in the item editor (name, address, comment); -1 clears it.
    void ShowSelectedItemFields(int listId, int row);

    // IViewLists
    int RowCount(int listId) override;
    int SelectedCount(int listId, int limit) override;
    int FirstSelectedRow(int listId) override;
    int ItemFlags(int listId, int row) override;
    std::string ItemFile(int listId, int row) override;

    // ---- the view ----
    // Shows view mode `mode`; in the project view the current slot's project opens.
    void SetViewMode(int mode, int force);

    // ---- projects ----
    CProject* CurrentProjectLive();
    // A copy of the current project updated from the related-information controls, linked
    // to the live record and its slot; the live record is not changed.
    CProject& GetCurrentProject(CProject& out);
    void ExchangeProjectControls(CProject& record, int page, int show);
    void OpenProject(CProject* record, int force, int option, int keep);
    // Makes the project of `slotId` the current one (list id, slot position and record).
    void MakeSlotCurrent(int slotId);
    // Reads a slot's list again through the loader; false when the slot shows no project or
    // is loading already.
    bool ReloadSlotList(int slotIndex);
    CProject* CreateProject(const std::string& base, const std::string& path, const std::string& list,
                            const std::string& body);
    void OnNewProject();
    void OnNewProjectFromFolder();
    void OnNewProjectFromCsv();
    void OnDeleteProject();
    void OnCloseProject();
    void OnSetProjectIcon();
    void OnDeleteProjectIcon();
    void OnSaveAllRelatedInfo();
    void OnSaveTabRelatedInfo();
    // Writes the project's settings to "Inifile.txt" in `folder`; false, after a message naming
    // the file and the system's reason, when it could not be written (the old file stays).
    bool SaveProjectSettings(CProject& project, const std::string& folder);
    // The folder-tree row the project commands of its menu concern.
    void SetContextListId(int id) { m_contextListId = id; }
    ProjectDialogs& Dialogs() { return m_dialogs; }
    ListLoader& Loader() { return *m_loader; }
    // The item editor and the list-file commands (null before AttachToControls).
    MainWindowListEdit* ListEdit() const { return m_edit.get(); }
    // The send box of the project: send.txt of its folder.
    std::string SendBoxPathOf(const CProject& record) const;
    void LoadSendBox(const CProject& record);

    // ---- the folder tree ----
    CTreeListCtrl* FolderTree() const { return m_tree.data(); }
    // Every used slot's list shows the colours and border of its folder's custom.txt.
    void ShowSlotCustomisations();
    void BuildFolderTree(bool keepGroupState);
    void RefreshFolderTreeCounts();
    void SelectFolderTreeRow(int id);
    void OnFolderTreeSelect(int row);
    // 2 expanded, 1 collapsed or absent.
    int GetTreeRowState(int id) const;
    // With the tree's root expanded, the tracked group rows' expanded states go into the
    // group table (before a rebuild and at the end of a run).
    void StoreGroupStates();
    void ResizeFolderTreeColumns();
    FolderGroupTable& Groups() { return m_groups; }
    ExternalStoreState& Store() { return m_store; }
    // The external store's folder; empty means the one the desktop's key store names.
    void SetStoreFolder(std::string folder) { m_storeFolder = std::move(folder); }

private:
    void RegisterCommands();
    // When another project already uses this list, asks whether to make one more: IDNO shows
    // the other project, IDCANCEL stops; IDYES (also when no other project uses it) goes on.
    int AskAboutSameListProject(const std::string& list);
    // A new project over this list file or folder, named after it, shown with its list.
    void CreateProjectOfList(const std::string& list, const std::string& name);
    // Removes the project of the slot whose deletion the user has confirmed.
    void DeleteProjectOfSlot(int listId);
    void SetHooks();
    void OnLoadEvent(const ListLoadEvent& event);
    void StartLoad(int slotIndex, CProject& record, int option);
    bool IsCsvSlot(const CListSlot& slot) const;
    ProjectContext Context();
    void AfterProjectTableChanged(int selectSlotId);
    void ShowFolderTreeMenu(const QPoint& globalPos);
    void ShowStatus(const std::string& text);
    // Code 8 of message 20345 for a selection made in `list`.
    void PostSelectionStatus(CColorList* list);
    void LoadNotSendLists();
    // Names, once per run, the folders a tree build left out for their names; the message
    // comes after the build, over the window that shows the tree.
    void TellUnheldFolders(const FolderTreeBuild& build);
    // A slot's list takes its folder's colours and border (custom.txt).
    void ShowSlotCustomisation(const CListSlot& slot, CColorList& list);
    // The loading bar and text of a list over it, while its list is read.
    void PlaceLoadingIndicator(int id, CColorList* list);

    CMain& m_window;
    std::unique_ptr<ListLoader> m_loader;
    std::unique_ptr<MainWindowListEdit> m_edit;
    QPointer<CTreeListCtrl> m_tree;
    FolderImageList m_images;
    FolderGroupTable m_groups;
    ExternalStoreState m_store;
    std::string m_storeFolder;
    ProjectDialogs m_dialogs;
    AddressListModel m_notSendDomains;
    CProject m_sendProjectCopy;   // the project a send takes, refreshed from the controls
    int m_contextListId = 0;
    int m_deleteAfterLoad = 0;   // the slot whose confirmed deletion waits for its list read to stop
    bool m_openingProject = false;
    bool m_projectShown = false;   // a project has been shown in the pages since the start
    bool m_buildingTree = false;
    std::set<std::string> m_toldUnheld;   // folders left out of the tree that the user was told of
    struct SlotListSetUp {
        QPointer<QObject> context;
        std::function<void(int id, CColorList* list)> setUp;
    };
    std::vector<SlotListSetUp> m_slotListSetUps;
};

} // namespace brl
