// The list slot table: project slots in name order and the lookups over them.
#include "project/list_slots.h"

#include "core/csv_records.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "project/project_file.h"

#include <algorithm>

namespace brl {

namespace {

// Keeps a fixed table of list slots in step with the project records and the folders on disk.
// RefreshProjectSlots and ScanMailFolders look a folder's slot up by path, take a free one if
// there is none, and fill it in. A slot is taken once m_inUse is set, and the lookups hand out
// pointers into the table itself, not copies. The free functions load and save a slot's settings,
// rename folders and count the columns of a CSV list.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1: ASCII letters folded, the trail byte of a double-byte character taken as it is.
int CompareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        // A trail byte can have the value of an ASCII letter, so folding it would make different
        // characters equal. For 0x83 0x41 and 0x83 0x61 the lead bytes tie, then the second bytes
        // are compared unfolded and the result is -1.
        const bool doubleA = IsSjisDoubleByte(a, i);
        const bool doubleB = IsSjisDoubleByte(b, i);
        const auto ca = static_cast<unsigned char>(doubleA ? a[i] : FoldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(doubleB ? b[i] : FoldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (doubleA && doubleB && i + 1 < a.size() && i + 1 < b.size()) {
            ++i;
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
        }
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareTextNoCase(a, b) == 0;
}

void SortListNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ListNameLess(a, b); });
    // Dropping equal neighbours is enough, because ListNameLess puts names with the same bytes
    // side by side. "ABC" and "abc" both stay.
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

} // namespace

bool ListNameLess(std::string_view a, std::string_view b)
{
    const int folded = CompareFolded(a, b);
    // Byte order settles a tie, so "ABC" comes before "abc" whatever order they arrived in.
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace brl

using namespace brl;

CListSlotTable::CListSlotTable()
{
    // FindListSlot gets the index back by subtracting kFirstId (21007 is slot 7), so ids must
    // follow the positions.
    for (int i = 0; i < kSlotCount; ++i)
        m_slots[i].m_controlId = kFirstId + i;
}

int CListSlotTable::CountProjectSlots() const
{
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(),
                                          [](const CListSlot& s) { return s.m_inUse && s.m_slotKind == 0; }));
}

int CListSlotTable::CountUsedSlots() const
{
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const CListSlot& s) { return s.m_inUse; }));
}

CListSlot* CListSlotTable::FindFreeListSlot()
{
    for (CListSlot& slot : m_slots)
        if (!slot.m_inUse)
            return &slot;
    return nullptr;
}

CListSlot* CListSlotTable::FindListSlotById(int order)
{
    for (CListSlot& slot : m_slots)
        if (slot.m_inUse && slot.m_slotOrder == order)
            return &slot;
    return nullptr;
}

CListSlot* CListSlotTable::FindListSlot(int id)
{
    if (!IsSlotId(id))
        return nullptr;
    CListSlot& slot = m_slots[id - kFirstId];
    // The id of an unused slot gives the first slot, whether that one is in use or not, so callers
    // get null only for ids outside 21000 to 21049.
    return slot.m_inUse ? &slot : &m_slots[0];
}

CListSlot* CListSlotTable::FindListSlotByPath(std::string_view path)
{
    for (CListSlot& slot : m_slots)
        if (slot.m_inUse && EqualsNoCase(slot.m_folderPath, path))
            return &slot;
    return nullptr;
}

CListSlot* CListSlotTable::FindProjectSlotByServer(int index)
{
    for (CListSlot& slot : m_slots)
        if (slot.m_inUse && slot.m_folderDepth == 0 && slot.m_serverIndex == index)
            return &slot;
    return nullptr;
}

CListSlot* CListSlotTable::FindProjectSlotByName(std::string_view name)
{
    for (CListSlot& slot : m_slots)
        if (slot.m_inUse && slot.m_isProject && EqualsNoCase(slot.m_displayName, name))
            return &slot;
    return nullptr;
}

// The pointer must lie inside the table: null or a copy of a slot gives -1.
int CListSlotTable::IndexOf(const CListSlot* slot) const
{
    if (!slot || slot < m_slots.data() || slot >= m_slots.data() + kSlotCount)
        return -1;
    return static_cast<int>(slot - m_slots.data());
}

std::vector<int> CListSlotTable::RefreshProjectSlots(ProjectTable& projects, const std::string& projectFolder,
                                                     int ftpFol)
{
    for (CListSlot& slot : m_slots)
        slot.m_loadState = 0;

    std::vector<std::string> names;
    for (const CProject& record : projects.m_projects)
        if (!record.m_name.empty())
            names.push_back(record.m_name);
    // No record has a name here, so record 0 can take the default project without displacing
    // another.
    if (names.empty()) {
        const std::string name(kDefaultProjectName);
        CreateDirectories(JoinPath(projectFolder, name));
        projects.m_projects[0].m_name = name;
        projects.m_defaultProjectCreated = true;
        names.push_back(name);
    }
    SortListNames(names);

    std::vector<int> created;
    for (std::size_t order = 0; order < names.size(); ++order) {
        const std::string& name = names[order];
        const std::string path = JoinPath(projectFolder, name);
        // Looked up by path and not by position, so a project that moves in the name order keeps
        // its slot and its settings in memory; only m_slotOrder changes.
        CListSlot* slot = FindListSlotByPath(path);
        if (!slot) {
            slot = FindFreeListSlot();
            // With the table full, the remaining names in the order get no slot.
            if (!slot)
                break;
            created.push_back(IndexOf(slot));
            // The folder's own settings, not those of the slot's last user: they are written
            // back to the folder at the end of the run.
            slot->m_custom = brl::CListCustom();
            LoadListCustomFile(path, slot->m_custom);
        }
        slot->m_displayName = name;
        slot->m_folderPath = path;
        slot->m_inUse = 1;
        slot->m_isProject = 1;
        slot->m_slotKind = 0;
        slot->m_slotOrder = static_cast<int>(order);
        slot->m_folderDepth = 0;
        slot->m_serverIndex = 255;
        slot->m_hasSubfolders = 0;
        // Links both ways: the record points to its slot and the slot holds the record's index. If
        // several records share a name, only the first is linked.
        for (int i = 0; i < kProjectCount; ++i) {
            CProject& record = projects.m_projects[i];
            if (record.m_name == name) {
                record.m_listSlot = slot;
                slot->m_projectIndex = i;
                break;
            }
        }
        slot->m_ftpFolderOption = ftpFol & 1;
    }
    return created;
}

// Numbers a folder before its sub-folders, and those before its next sibling. With `counter` at 3
// and folders A (holding A1) and B, A gets 3, A1 gets 4 and B gets 5. The whole recursion shares
// `counter`, and numbering stops at kSlotCount.
bool CListSlotTable::ScanMailFolders(const std::string& root, const std::string& sub, int kind, int server,
                                     int depth, int& counter, const std::string& dustFolder)
{
    const std::string folder = sub.empty() ? root : JoinPath(root, sub);
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FoldersOnly);
    SortListNames(names);
    for (const std::string& name : names) {
        if (counter >= kSlotCount)
            break;
        const std::string path = JoinPath(folder, name);
        CListSlot* slot = FindListSlotByPath(path);
        if (!slot)
            slot = FindFreeListSlot();
        if (!slot)
            break;
        slot->m_displayName = name;
        slot->m_folderPath = path;
        slot->m_inUse = 1;
        slot->m_slotOrder = counter++;
        slot->m_serverIndex = server;
        slot->m_slotKind = kind;
        slot->m_folderDepth = depth;
        const std::string relative = sub.empty() ? name : JoinPath(sub, name);
        if (kind == 0 || kind == 1) {
            // The twin keeps the path relative to `root`: `sub` "A" and name "B" give A/B under
            // `dustFolder`. RenameMailFolder relies on the same layout.
            const std::string twin = JoinPath(dustFolder, relative);
            if (!IsDirectory(twin))
                CreateDirectories(twin);
        }
        slot->m_hasSubfolders = ScanMailFolders(root, relative, kind, server, depth + 1, counter, dustFolder) ? 1 : 0;
    }
    // Tells what the folder holds, so it is true even if its sub-folders found no slot.
    return !names.empty();
}

bool SaveListCustomisation(const CListSlot& slot)
{
    if (slot.m_folderPath.empty())
        return false;
    // The file name is joined here because CustomFilePathOf takes a path that is no folder as the
    // file. Given just a folder that has vanished, it would have the settings written to a file of
    // the folder's name.
    return SaveListCustomFile(JoinPath(slot.m_folderPath, "custom.txt"), slot.m_custom);
}

bool LoadListCustomisation(const std::string& path, CListSlot& slot)
{
    return LoadListCustomFile(path.empty() ? slot.m_folderPath : path, slot.m_custom);
}

int RenameProjectFolder(const std::string& oldPath, const std::string& newPath)
{
    if (oldPath == newPath && IsDirectory(newPath))
        return 0;
    // Never over an existing folder (an empty one would silently be replaced), and an
    // existing folder at the new path is no success when the rename itself failed.
    return RenameFileNoReplace(oldPath, newPath) && IsDirectory(newPath) ? 1 : 0;
}

int RenameMailFolder(const std::string& oldPath, const std::string& newPath, const std::string& mailRoot)
{
    if (oldPath == newPath && IsDirectory(newPath))
        return 0;
    if (!RenameFileNoReplace(oldPath, newPath))
        return 0;
    const std::string recv = JoinPath(mailRoot, "Recv") + "/";
    // The slash ending `recv` keeps out a sibling such as Recv2, and the size tests keep out Recv/
    // itself. Renaming Recv/A to Recv/B also moves Dust/A to Dust/B; if either path lies
    // elsewhere, the trash is left alone.
    if (oldPath.size() > recv.size() && newPath.size() > recv.size()
        && MatchPrefixNoCase(oldPath, recv) && MatchPrefixNoCase(newPath, recv)) {
        const std::string dust = JoinPath(mailRoot, "Dust");
        RenameFileNoReplace(JoinPath(dust, oldPath.substr(recv.size())), JoinPath(dust, newPath.substr(recv.size())));
    }
    return IsDirectory(newPath) ? 1 : 0;
}

namespace {
// The start of a list read for its first record: as much as the loader takes of a record.
constexpr std::size_t kFirstRecordBytes = 64 * 1024;
} // namespace

int CountCsvColumns(const std::string& path, char separator)
{
    std::string head;
    // Only the first 65536 bytes are asked for, so a long list costs no more than a short one.
    if (path.empty() || !ReadFileRange(path, 0, kFirstRecordBytes, head))
        return 0;
    return CountCommentColumns(FirstCsvRecord(head, separator), separator);
}
