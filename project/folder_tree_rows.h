// The rows of the folder pane, built without widgets: the root, the projects, the tool rows
// and the folders of an external mail store with the check of their cached list files. The
// main window puts the rows into its tree-list control.
#pragma once

#include "core/colors.h"
#include "project/list_slots.h"
#include "project/project_file.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// Row kinds (hidden column 3). Kinds with bit 0 set only expand or collapse.
enum FolderRowKind : int {
    kFolderRowList = 0,    // a list that the list pane shows (projects, store folders)
    kFolderRowGroup = 1,   // the external-store group
    kFolderRowTool = 3,    // the projects header, the not-send list, the CSV tool
    kFolderRowRoot = 9,
};

// Row ids (hidden column 2).
inline constexpr int kTreeRootId = 40000;
inline constexpr int kTreeProjectsId = 40801;
inline constexpr int kTreeNotSendId = 6532;
inline constexpr int kTreeCsvToolId = 40806;
inline constexpr int kTreeStoreGroupId = 40005;
inline constexpr int kTreeStoreFolderId = 42000;

// Columns of the tree.
inline constexpr int kTreeColName = 0;
inline constexpr int kTreeColCount = 1;
inline constexpr int kTreeColId = 2;
inline constexpr int kTreeColKind = 3;
inline constexpr int kTreeColPath = 4;
inline constexpr int kTreeColStoredCount = 5;
inline constexpr int kTreeColNode = 6;
inline constexpr int kTreeColumnCount = 7;

// Images of the folder image list.
inline constexpr int kImageTreeRoot = 0;
inline constexpr int kImageStoreInbox = 1;
inline constexpr int kImageStoreDeleted = 2;
inline constexpr int kImageStoreOutbox = 3;
inline constexpr int kImageStoreDrafts = 4;
inline constexpr int kImageStoreSent = 5;
inline constexpr int kImageFolderList = 9;
inline constexpr int kImageWindowsMailGroup = 17;
inline constexpr int kImageOutlookExpressGroup = 18;
inline constexpr int kImageMissingFolderList = 21;
inline constexpr int kImageCsvList = 23;
inline constexpr int kImageProjectsHeader = 24;
inline constexpr int kImageNotSendList = 25;
inline constexpr int kImageUnknownProject = 27;
inline constexpr int kImageStoreUserFolder = 30;
inline constexpr int kImageMissingCsvList = 31;
inline constexpr int kImageCsvTool = 34;
inline constexpr int kFolderImageCount = 38;

// The icon resource of each of the 38 fixed images, for the current desktop generation.
const std::array<int, kFolderImageCount>& FolderImageResources();

// One node of the tree: its texts and the values of the hidden columns.
struct FolderTreeNode {
    std::string text;          // column 0
    int image = 0;
    int level = 0;
    bool hasChildren = false;
    int kind = kFolderRowList;
    int id = 0;
    int count = -1;            // the stored count (column 5); column 1 shows it unless -1
    bool countShown = false;   // column 1 shows the count
    std::string path;          // column 4
};

// The folder group table: the expanded state of group rows, kept across rebuilds.
struct FolderGroupRecord {
    int order = 0;
    int state = 0;   // 0 not tracked, 1 collapsed, 2 expanded
    int id = 0;
    std::string name;          // CP932
    std::string description;   // CP932
};

class FolderGroupTable {
public:
    FolderGroupTable();
    std::vector<FolderGroupRecord>& Records() { return m_records; }
    const std::vector<FolderGroupRecord>& Records() const { return m_records; }
    FolderGroupRecord* Find(int id);
    // False for the fixed mail lists and 40004; else whether the group's record says expanded.
    bool IsGroupRowExpanded(int id) const;

private:
    std::vector<FolderGroupRecord> m_records;
};

// Where the external mail store is, and its cached lists.
struct ExternalStoreState {
    std::string storeFolder;     // the store's folder; empty: no store
    std::string cacheFolder;     // <mail folder>/WindowsMail, or "Outlook Express"
    std::string referenceFile;   // edb.chk beside the store
    int kind = 0;                // 1 Windows Mail, 2 Outlook Express
};

// The store folder the desktop names: "<Local AppData>/Microsoft/Windows Mail/Local Folders"
// with "Local AppData" of the user's shell folders in the key store; empty when not known.
std::string FindConfiguredStoreFolder();
// The store to show and import from: the configured one when it is a folder here, else the
// folder chosen on the display page (the setting WindowsMailDir).
std::string ChooseStoreFolder(const std::string& windowsMailDir);

// What the build reads of the main window.
struct FolderTreeInput {
    CListSlotTable* slotTable = nullptr;
    const ProjectTable* projects = nullptr;
    int viewMode = 10;
    int currentSlotPos = 0;            // display order of the current slot; -1 none
    int brelFlag = 0;                  // bit 0x2: show the external store
    int startState = 0;                // 2 after a change of settings version
    std::string mailRoot;              // the data folder's Mail
    std::string storeFolder;           // FindConfiguredStoreFolder() or a test folder
    std::string* windowsMailDir = nullptr;   // the setting WindowsMailDir (updated)
    std::string savedComputerName;     // the setting ComputerName
    std::string computerName;          // this computer's name
    FolderGroupTable* groups = nullptr;
    ExternalStoreState* store = nullptr;
    // Whether the list of a slot is a CSV file (else a folder).
    std::function<bool(const CListSlot& slot)> isCsvSlot;
    // Appends a project's icon file to the image list: its image index, or -1.
    std::function<int(const std::string& iconPath)> appendIcon;
};

struct FolderTreeBuild {
    std::vector<FolderTreeNode> nodes;
    int selectNode = -1;   // the node to select, -1 for the root row
    // Folders left out because CP932 cannot hold their names (paths written as
    // Utf8ToReadableCp932 writes names): project folders and the external store's mail folders.
    std::vector<std::string> unheldProjects;
    std::vector<std::string> unheldMailFolders;
};

// What the user is told of folders left out of the tree (`paths` as FolderTreeBuild holds
// them) that would show as `shownAs` ("プロジェクト", "メールフォルダ"); empty for none.
std::string UnheldFoldersText(std::string_view shownAs, const std::vector<std::string>& paths);

// The nodes of the tree in depth-first order.
FolderTreeBuild BuildFolderTreeNodes(const FolderTreeInput& input);

// The external-store group and its folders appended to `nodes`; with no store nothing is
// added. The folders left out for their names go to `unheld` when given. Returns the index of
// the group node, or -1.
int AddExternalStoreRows(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes,
                         std::vector<std::string>* unheld = nullptr);

// Whether a store folder is an Outlook Express store (it holds Folders.dbx); else it is taken
// as a Windows Mail store.
bool IsOeStoreFolder(const std::string& folder);
// The Outlook Express group and its folders (from the store's Folders.dbx).
int AddOeStoreRows(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes, bool rebuildAll);

// The number of "*.<extension>" entries of the folder that are files, not empty and not hidden.
int CountVisibleFiles(const std::string& folder, std::string_view extension);

// A cached list is stale when either file is missing, or the list file was made no later
// than the reference file was last written (whole seconds).
bool IsListCacheStale(const std::string& listFile, const std::string& referenceFile);

// The image of a project row after a count refresh: -1 when the project's own icon stays;
// else by the list: remote lists by the slot's kind, an existing file 23, an existing folder
// 9, a missing CSV file 31, a missing folder 21.
int ProjectRowImage(const CListSlot& slot, const CProject& project, bool csvSlot);

// The text colour of a row: dark red for the current project, grey for a project whose list
// has not been loaded yet, else 0 (the control's own colour).
ColorRef FolderTreeItemColor(int rowId, bool isCurrentProject, bool listLoaded);

} // namespace brl
