// The 50 list slots of the main window: which project (or mail folder) each shows, and
// the lookups by control id, display order and folder path.
#pragma once

#include "project/list_custom.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {
struct ProjectTable;

// Sort order of list names in the folder tree: ASCII letters without regard to case
// (double-byte characters compared as they are), then byte order.
bool ListNameLess(std::string_view a, std::string_view b);
}

// One list slot. The list control that shows it is built on top of this record.
struct CListSlot {
    int m_controlId = 0;         // 21000 + position in the table, fixed
    int m_inUse = 0;
    std::string m_displayName;   // project or mail-folder name shown in the tree
    std::string m_folderPath;    // <data folder>/Project/<name> for a project
    int m_serverIndex = 255;     // mail-server entry of a mail folder; 255 none
    int m_isProject = 0;
    int m_slotKind = 0;          // 0 project
    int m_folderDepth = 0;
    int m_hasSubfolders = 0;
    int m_slotOrder = 0;         // display order: projects 0, 1, 2 ... in name order
    int m_projectIndex = -1;     // project record shown (0-49)
    int m_loadState = 0;         // address-list loader state; 0 after a full refresh
    int m_ftpFolderOption = 0;   // bit 0 of the setting FtpFol
    std::string m_listItem;      // kept beside the sort settings (project key ListItem)
    brl::CListCustom m_custom;   // the settings of custom.txt
};

class CListSlotTable {
public:
    static constexpr int kSlotCount = 50;
    static constexpr int kFirstId = 21000;

    CListSlotTable();

    CListSlot& operator[](int index) { return m_slots[index]; }
    const CListSlot& operator[](int index) const { return m_slots[index]; }
    static bool IsSlotId(int id) { return id >= kFirstId && id < kFirstId + kSlotCount; }

    int CountProjectSlots() const;
    int CountUsedSlots() const;
    CListSlot* FindFreeListSlot();
    // The used slot whose display order is `order`.
    CListSlot* FindListSlotById(int order);
    // For a slot id: the used slot with that id, else the first slot of the table. Other
    // ids are the main window's fixed lists: null here.
    CListSlot* FindListSlot(int id);
    // The used slot showing `path` (compared without regard to ASCII case).
    CListSlot* FindListSlotByPath(std::string_view path);
    // The project slot at depth 0 of the mail-server entry `index`.
    CListSlot* FindProjectSlotByServer(int index);
    // The project slot shown as `name` (without regard to ASCII case).
    CListSlot* FindProjectSlotByName(std::string_view name);
    int IndexOf(const CListSlot* slot) const;

    // Rebuilds the project slots from the project records: projects in name order get
    // the display orders 0, 1, 2 ...; a project keeps its slot while its folder path is
    // unchanged; new projects take free slots. With no project at all the default project
    // (kDefaultProjectName) is created (folder and record 0) and
    // projects.m_defaultProjectCreated is set. Returns the indexes of the slots that were
    // new, whose controls still have to be prepared as address lists. `projectFolder` is
    // <data folder>/Project; `ftpFol` the general setting of that name.
    std::vector<int> RefreshProjectSlots(brl::ProjectTable& projects, const std::string& projectFolder, int ftpFol);

    // Gives the sub-folders of `root`/`sub` (or `root` when `sub` is empty), in name order
    // and recursively, slots of their own, numbering them from `counter` on. Kinds 0 and 1
    // get a twin under `dustFolder`. Returns true when the folder held a sub-folder.
    bool ScanMailFolders(const std::string& root, const std::string& sub, int kind, int server, int depth,
                         int& counter, const std::string& dustFolder);

private:
    std::array<CListSlot, kSlotCount> m_slots;
};

// Writes the slot's custom.txt into its folder; nothing for a slot without a folder.
bool SaveListCustomisation(const CListSlot& slot);
// Reads custom.txt into the slot: `path` empty means the slot's folder; a folder means
// its custom.txt; anything else is the file itself.
bool LoadListCustomisation(const std::string& path, CListSlot& slot);

// Renames a list's folder; an existing folder at `newPath` is never replaced. Returns 1
// when the folder was renamed, else 0; equal paths naming a folder give 0 without any change.
int RenameProjectFolder(const std::string& oldPath, const std::string& newPath);
// The same for a received-mail folder under `mailRoot`/Recv, moving its trash twin under
// `mailRoot`/Dust along (a failure of that second move is ignored).
int RenameMailFolder(const std::string& oldPath, const std::string& newPath, const std::string& mailRoot);

// The number of comment columns of a CSV address list, from its first record (a quoted cell
// over line breaks included) by the one reader of lists (CountCommentColumns); 0 when the
// file cannot be read.
int CountCsvColumns(const std::string& path, char separator);
