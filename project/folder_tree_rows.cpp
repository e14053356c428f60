// The rows of the folder pane.
#include "project/folder_tree_rows.h"

#include "core/file_helpers.h"
#include "core/registry.h"
#include "core/sjis.h"
#include "mail/oe_store.h"
#include "platform/msgbox.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <tuple>

namespace brl {

namespace {

// A row of the tree that is not a mail folder: it shows no count.
FolderTreeNode FixedRow(std::string text, int image, int level, bool hasChildren, int kind, int id)
{
    FolderTreeNode node;
    node.text = std::move(text);
    node.image = image;
    node.level = level;
    node.hasChildren = hasChildren;
    node.kind = kind;
    node.id = id;
    return node;
}

// Two empty names count as equal, so a caller for whom empty means unknown has to test for that
// first, as AddExternalStoreRows does with the saved computer name.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareTextNoCase(a, b) == 0;
}

// The standard folders of a Windows Mail store, in the order the tree shows them.
struct StandardFolder {
    // The folder's name on disk, which also names its cache folder; `shown` is only the text of
    // the row.
    const char* name;
    const char* shown;
    int image;
};

const StandardFolder kStandardFolders[] = {
    {"Inbox", "受信トレイ"_sj, kImageStoreInbox},
    {"Deleted Items", "ごみ箱"_sj, kImageStoreDeleted},
    {"Sent Items", "送信済みアイテム"_sj, kImageStoreSent},
    {"Outbox", "送信トレイ"_sj, kImageStoreOutbox},
    {"Drafts", "下書き"_sj, kImageStoreDrafts},
};

// The junk folder is named here but not in kStandardFolders, so it gets no row at all: the loop
// over the standard folders does not add it, and this test keeps it out of the user folders.
bool IsStandardOrJunkFolder(std::string_view name)
{
    for (const char* n : {"Inbox", "Drafts", "Outbox", "Deleted Items", "Junk E-mail", "迷惑メールトレイ"_sj, "Sent Items"})
        if (EqualsNoCase(name, n))
            return true;
    return false;
}

// A failed listing is not told apart from a folder without subfolders; callers just get the names
// that were collected.
std::vector<std::string> Subfolders(const std::string& folder)
{
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FoldersOnly);
    return names;
}

// Notes in `unheld` (when given) the subfolders of `folder` that Subfolders leaves out for
// their names.
void NoteUnheldSubfolders(const std::string& folder, std::vector<std::string>* unheld)
{
    if (!unheld)
        return;
    for (const std::string& name : UnrepresentableNames(folder, ListFilter::FoldersOnly))
        unheld->push_back(JoinPath(folder, name));
}

// The walk over one store: the rebuild-all decision and the cache checks.
class StoreWalk {
public:
    // input.store must not be null, since it is dereferenced at once; AddExternalStoreRows returns
    // early without one. The store state and the nodes are held by reference, so both must outlive
    // the walk, and cacheFolder and referenceFile must be filled in before the first folder is
    // added.
    StoreWalk(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes, bool rebuildAll,
              std::vector<std::string>* unheld)
        : m_store(*input.store), m_nodes(nodes), m_rebuildAll(rebuildAll), m_unheld(unheld)
    {
    }

    bool RebuildAll() const { return m_rebuildAll; }
    // The marker file forces lists to be dropped for as long as it exists. It is looked up afresh
    // for each folder, so it may be removed only when the walk is over; taken away earlier,
    // subfolders still to come could keep their old lists.
    bool VerupPresent() const { return FileExists(JoinPath(m_store.cacheFolder, "verup")); }

    // A top-level folder's cache: created when missing; else dropped, with the view's
    // settings, when everything is rebuilt or the cache is older than the store.
    void CheckTopCache(const std::string& rel)
    {
        const std::string cache = JoinPath(m_store.cacheFolder, rel);
        // A cache folder made just now holds no list, so there is nothing to date or drop, and the
        // rebuild flag is left as it is.
        if (!IsDirectory(cache)) {
            CreateDirectories(cache);
            return;
        }
        // Once set, the flag holds for the remaining top folders too, and RebuildAll passes it on
        // to the caller, who then removes the marker.
        if (VerupPresent())
            m_rebuildAll = true;
        const std::string list = JoinPath(cache, "list.txt");
        if (m_rebuildAll || IsListCacheStale(list, m_store.referenceFile)) {
            RemoveFile(list);
            RemoveFile(JoinPath(m_store.cacheFolder, "custom.txt"));
        }
    }

    bool HasSubfolders(const std::string& rel) const
    {
        return !Subfolders(JoinPath(m_store.storeFolder, rel)).empty();
    }

    // Adds the rows depth first: a folder's row is followed at once by those of its own subfolders
    // one level deeper. With B and C inside `rel`, D inside B and a level of 3, the rows are B at
    // 3, D at 4 and C at 3. The recursion ends at folders without subfolders.
    void AddSubfolderRows(const std::string& rel, int level)
    {
        std::vector<std::string> names = Subfolders(JoinPath(m_store.storeFolder, rel));
        // The sort ignores letter case and is stable, so names that compare equal keep the order
        // of the listing.
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; });
        for (const std::string& name : names) {
            const std::string childRel = JoinPath(rel, name);
            const std::string cache = JoinPath(m_store.cacheFolder, childRel);
            if (!IsDirectory(cache)) {
                CreateDirectories(cache);
            } else {
                const std::string list = JoinPath(cache, "list.txt");
                if (VerupPresent() || IsListCacheStale(list, m_store.referenceFile))
                    RemoveFile(list);
            }
            const std::string path = JoinPath(m_store.storeFolder, childRel);
            const bool children = HasSubfolders(childRel);
            AddFolderRow(name, kImageStoreUserFolder, level, children, path);
            if (children)
                AddSubfolderRows(childRel, level + 1);
        }
    }

    // Level 2 lies directly below the group row at level 1, hence the 3 for the subfolders. The
    // row itself is added before them, as the order of the nodes is the order of display.
    void AddTopFolder(const std::string& name, const std::string& shown, int image)
    {
        const std::string path = JoinPath(m_store.storeFolder, name);
        const bool children = HasSubfolders(name);
        AddFolderRow(shown, image, 2, children, path);
        CheckTopCache(name);
        if (children)
            AddSubfolderRows(name, 3);
    }

private:
    // A mail folder's row, showing the count of its mails.
    void AddFolderRow(const std::string& text, int image, int level, bool children, const std::string& path)
    {
        // Each row reports the unheld folders directly inside it. The store folder itself has no
        // row of this kind, so AddExternalStoreRows notes its unheld subfolders separately.
        NoteUnheldSubfolders(path, m_unheld);
        m_nodes.push_back({.text = text,
                           .image = image,
                           .level = level,
                           .hasChildren = children,
                           .kind = kFolderRowList,
                           .id = kTreeStoreFolderId,
                           .count = CountVisibleFiles(path, "eml"),
                           .countShown = true,
                           .path = path});
    }

    ExternalStoreState& m_store;
    std::vector<FolderTreeNode>& m_nodes;
    bool m_rebuildAll;
    std::vector<std::string>* m_unheld;
};


// The folders of an Outlook Express store come from its Folders.dbx; each folder's cache is
// checked against the folder's own .dbx file.
class OeStoreWalk {
public:
    OeStoreWalk(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes, bool rebuildAll)
        : m_store(*input.store), m_nodes(nodes), m_rebuildAll(rebuildAll)
    {
    }

    // The joined path serves as the folder's key and need not be a directory: the children come
    // from the folder list, and GetExternalStorePath leads from the path to the file that dates
    // the cache.
    void AddTopFolder(const std::string& name, int image)
    {
        const std::string path = JoinPath(m_store.storeFolder, name);
        const bool children = !OeSubfolderNames(name).empty();
        AddRow(name, image, 2, children, path);
        const std::string cache = JoinPath(m_store.cacheFolder, name);
        if (!IsDirectory(cache)) {
            CreateDirectories(cache);
        } else {
            if (FileExists(JoinPath(m_store.cacheFolder, "verup")))
                m_rebuildAll = true;
            const std::string list = JoinPath(cache, "list.txt");
            if (m_rebuildAll || IsListCacheStale(list, GetExternalStorePath(m_store.storeFolder, path))) {
                RemoveFile(list);
                RemoveFile(JoinPath(cache, "custom.txt"));
            }
        }
        if (children)
            AddSubfolderRows(name, 3);
    }

    bool RebuildAll() const { return m_rebuildAll; }

private:
    void AddSubfolderRows(const std::string& rel, int level)
    {
        // The subfolders keep the order in which OeSubfolderNames gives them, whereas StoreWalk
        // sorts its names.
        for (const std::string& name : OeSubfolderNames(rel)) {
            const std::string childRel = JoinPath(rel, name);
            const std::string path = JoinPath(m_store.storeFolder, childRel);
            const std::string cache = JoinPath(m_store.cacheFolder, childRel);
            if (!IsDirectory(cache)) {
                CreateDirectories(cache);
            } else {
                const std::string list = JoinPath(cache, "list.txt");
                if (FileExists(JoinPath(m_store.cacheFolder, "verup"))
                    || IsListCacheStale(list, GetExternalStorePath(m_store.storeFolder, path)))
                    RemoveFile(list);
            }
            const bool children = !OeSubfolderNames(childRel).empty();
            AddRow(name, kImageFolderList, level, children, path);
            if (children)
                AddSubfolderRows(childRel, level + 1);
        }
    }

    // No mails are counted for this kind of store: the count is -1 and countShown is false, unlike
    // in the rows of StoreWalk.
    void AddRow(const std::string& text, int image, int level, bool children, const std::string& path)
    {
        m_nodes.push_back({.text = text,
                           .image = image,
                           .level = level,
                           .hasChildren = children,
                           .kind = kFolderRowList,
                           .id = kTreeStoreFolderId,
                           .count = -1,
                           .countShown = false,
                           .path = path});
    }

    ExternalStoreState& m_store;
    std::vector<FolderTreeNode>& m_nodes;
    bool m_rebuildAll;
};

} // namespace

const std::array<int, kFolderImageCount>& FolderImageResources()
{
    // The position in the array is the image index and the value its resource id, so an entry
    // inserted in the middle would shift the images after it. An id can occur twice, as 142 does
    // at 8 and 27, so an index cannot be worked back from an id.
    static const std::array<int, kFolderImageCount> resources = {
        128,                                                   // root
        614, 531, 612, 615, 613,                               // store standard folders
        218, 424, 142, 263, 296, 350, 382, 399, 158, 346, 157, // 6-16
        490, 487, 492, 494, 495, 496,                          // 17-22
        373, 498, 396, 211, 142, 364,                          // 23-28
        649, 610, 684, 358, 667, 514, 706, 707, 708,           // 29-37
    };
    return resources;
}

FolderGroupTable::FolderGroupTable()
{
    // The external store starts expanded; the other groups are the mail lists, which the
    // tree never shows as rows.
    m_records = {
        {0, 2, kTreeStoreGroupId, "Windows メール"_sj, "Windows メールのフォルダ"_sj},
        {1, 0, 1030, "ごみ箱"_sj, ""},
        {2, 0, 1031, "迷惑メール"_sj, ""},
        {3, 0, 1033, "下書き"_sj, ""},
        {4, 0, 1034, "送信済み"_sj, ""},
        {5, 0, 1038, "保留"_sj, ""},
        {6, 0, 1260, "宛先リスト"_sj, ""},
        {7, 0, 40004, "", ""},
        {8, 0, kTreeRootId, "", ""},
        {9, 0, kTreeProjectsId, "", ""},
        {10, 0, kTreeNotSendId, "", ""},
        {11, 0, kTreeCsvToolId, "", ""},
    };
}

// The pointer leads into the table itself, so a change made through it stays; it is null for an id
// without a record.
FolderGroupRecord* FolderGroupTable::Find(int id)
{
    for (FolderGroupRecord& record : m_records)
        if (record.id == id)
            return &record;
    return nullptr;
}

// The ids in the switch are reported collapsed whatever their record says. For the others state 2
// means expanded: the store group starts at 2 and gives true, and once BuildFolderTreeNodes has
// set it to 1 it gives false. An id without a record gives false as well.
bool FolderGroupTable::IsGroupRowExpanded(int id) const
{
    switch (id) {
    case 1030: case 1031: case 1033: case 1034: case 1038: case 1260: case 40004:
        return false;
    default:
        break;
    }
    for (const FolderGroupRecord& record : m_records)
        if (record.id == id)
            return record.state == 2;
    return false;
}

// An empty result means that the key or its value could not be read, or that the value was empty.
// A path that is returned need not exist, which is why ChooseStoreFolder tests it.
std::string FindConfiguredStoreFolder()
{
    CRegKey2 key;
    if (key.Open(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders") != 0)
        return {};
    std::string localAppData;
    if (key.QueryStringValue("Local AppData", localAppData) != 0 || localAppData.empty())
        return {};
    return JoinPath(localAppData, "Microsoft", "Windows Mail", "Local Folders");
}

// The path from the registry wins only when it is a directory at present. Otherwise the given
// folder is returned untested, and AddExternalStoreRows checks whatever folder it receives.
std::string ChooseStoreFolder(const std::string& windowsMailDir)
{
    const std::string configured = FindConfiguredStoreFolder();
    return !configured.empty() && IsDirectory(configured) ? configured : windowsMailDir;
}

// Of five matching files, one of them hidden and another of zero bytes, three are counted. A
// folder that cannot be listed counts as 0. The extension is passed without its dot, since the
// pattern adds it.
int CountVisibleFiles(const std::string& folder, std::string_view extension)
{
    std::vector<std::string> names;
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, "*." + std::string(extension)))
        return 0;
    const auto hidden = ReadHiddenNames(folder);
    int count = 0;
    for (const std::string& name : names)
        if (!hidden.count(name) && GetFileSize(JoinPath(folder, name)) > 0)
            ++count;
    return count;
}

// Sets the creation of the list against the last change of the store and leans towards rebuilding:
// a missing file, a time that cannot be read or two equal times make the cache stale. With the
// store changed at 100, a list made at 101 is kept and one made at 100 is not.
bool IsListCacheStale(const std::string& listFile, const std::string& referenceFile)
{
    if (!FileExists(listFile) || !FileExists(referenceFile))
        return true;
    const std::int64_t made = GetCreationTime(listFile);
    const std::int64_t changed = GetModifiedTime(referenceFile);
    if (made < 0 || changed < 0)
        return true;
    return !(made > changed);
}

bool IsOeStoreFolder(const std::string& folder)
{
    return !folder.empty() && FileExists(JoinPath(folder, "Folders.dbx"));
}

// Fills in the store state, then adds the group row and the folders below it, and returns the
// index of the group row. The order matters: the identities are scanned before the first one's key
// is taken, and the folder list is read before the walk asks for names.
int AddOeStoreRows(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes, bool rebuildAll)
{
    ExternalStoreState& store = *input.store;
    store.cacheFolder = JoinPath(input.mailRoot, "Outlook Express");
    CreateDirectories(store.cacheFolder);
    store.referenceFile = JoinPath(store.storeFolder, "Folders.dbx");
    store.kind = 2;
    // The chosen store is read whether or not the key store names identities: without an
    // imported registry it counts as the default identity's store.
    ScanOeIdentities();
    // With no identity found the key stays empty, because front() must not be called on an empty
    // list.
    const std::string key = OeIdentityList().empty() ? std::string() : OeIdentityList().front().identityKey;
    std::string error;
    ReadOeFolderList(store.storeFolder, key, &error);
    // A read error is shown but does not end the build: the group row and the five fixed folders
    // are still added.
    if (!error.empty())
        ShowMessage(Format("Outlook Express のデータを読めませんでした。\n%s\n%s"_sj, store.referenceFile.c_str(),
                           error.c_str()),
                    MB_ICONWARNING);

    const int groupNode = static_cast<int>(nodes.size());
    nodes.push_back(FixedRow("Outlook Express", kImageOutlookExpressGroup, 1, true, kFolderRowGroup, kTreeStoreGroupId));
    nodes.back().path = store.storeFolder;
    OeStoreWalk walk(input, nodes, rebuildAll);
    // One text serves here both to look a folder up and to show it, where StandardFolder needs
    // two.
    const std::pair<const char*, int> fixed[] = {
        {"受信トレイ"_sj, kImageStoreInbox},       {"送信トレイ"_sj, kImageStoreOutbox},
        {"送信済みアイテム"_sj, kImageStoreSent}, {"削除済みアイテム"_sj, kImageStoreDeleted},
        {"下書き"_sj, kImageStoreDrafts},
    };
    for (const auto& [name, image] : fixed)
        walk.AddTopFolder(name, image);
    // User folders are numbered from 0, and the first empty name ends the list.
    for (int i = 0;; ++i) {
        const std::string name = GetOeUserFolderName(i);
        if (name.empty())
            break;
        walk.AddTopFolder(name, kImageFolderList);
    }
    // Asked only after the last folder, because the walk itself can turn the flag on when it meets
    // the marker.
    if (walk.RebuildAll())
        RemoveFile(JoinPath(store.cacheFolder, "verup"));
    return groupNode;
}

// Returns the index of the group row, or -1 when there is no store to show. The rows are appended
// to `nodes`, so what is already there keeps its index.
int AddExternalStoreRows(const FolderTreeInput& input, std::vector<FolderTreeNode>& nodes,
                         std::vector<std::string>* unheld)
{
    if (!input.store)
        return -1;
    ExternalStoreState& store = *input.store;
    // An empty saved name has its own test so that it forces a rebuild even when the present
    // computer name is empty too.
    bool rebuildAll = input.startState != 0 || input.savedComputerName.empty()
        || !EqualsNoCase(input.savedComputerName, input.computerName);

    const std::string folder = input.storeFolder;
    // The state is reset so that nothing of a store shown earlier stays behind.
    if (folder.empty() || !IsDirectory(folder)) {
        store = ExternalStoreState{};
        return -1;
    }
    if (input.windowsMailDir) {
        // Compared before the new folder is stored: afterwards the two would always be equal, and
        // a change of store would no longer force a rebuild.
        if (!EqualsNoCase(folder, *input.windowsMailDir))
            rebuildAll = true;
        *input.windowsMailDir = folder;
    }
    store.storeFolder = folder;
    // An Outlook Express store leaves here with only storeFolder set; its own function fills in
    // the cache folder, the reference file and the kind.
    if (IsOeStoreFolder(folder))
        return AddOeStoreRows(input, nodes, rebuildAll);
    store.cacheFolder = JoinPath(input.mailRoot, "WindowsMail");
    CreateDirectories(store.cacheFolder);
    // This one file dates all the lists of the store, so a change to it makes every older list
    // stale, while an Outlook Express folder is dated by a file of its own.
    store.referenceFile = JoinPath(GetFolderFromPath(folder), "edb.chk");
    store.kind = 1;

    std::string groupName = "Windows メール"_sj;
    if (input.groups)
        if (FolderGroupRecord* record = input.groups->Find(kTreeStoreGroupId); record && !record->name.empty())
            groupName = record->name;
    const int groupNode = static_cast<int>(nodes.size());
    nodes.push_back(FixedRow(groupName, kImageWindowsMailGroup, 1, true, kFolderRowGroup, kTreeStoreGroupId));
    nodes.back().path = folder;

    StoreWalk walk(input, nodes, rebuildAll, unheld);
    for (const StandardFolder& standard : kStandardFolders)
        walk.AddTopFolder(standard.name, standard.shown, standard.image);
    NoteUnheldSubfolders(folder, unheld);
    for (const std::string& name : Subfolders(folder))
        if (!IsStandardOrJunkFolder(name))
            walk.AddTopFolder(name, name, kImageStoreUserFolder);
    if (walk.RebuildAll())
        RemoveFile(JoinPath(store.cacheFolder, "verup"));
    return groupNode;
}

// Lays out the pane as a flat list in display order: the root, the project heading with its
// project rows, the two tools and, when bit 0x2 of brelFlag is set, the mail store. Nesting is
// told by `level` alone, so the parent of a row is the nearest earlier row with a smaller level.
// selectNode is an index into this list.
FolderTreeBuild BuildFolderTreeNodes(const FolderTreeInput& input)
{
    FolderTreeBuild build;
    std::vector<FolderTreeNode>& nodes = build.nodes;

    nodes.push_back(FixedRow("ブレルベーンメーラー２"_sj, kImageTreeRoot, 0, true, kFolderRowRoot, kTreeRootId));
    nodes.push_back(FixedRow("プロジェクト"_sj, kImageProjectsHeader, 1, true, kFolderRowTool, kTreeProjectsId));

    if (input.projects)
        build.unheldProjects = input.projects->m_unheldFolders;
    // Stands in when a project's own icon cannot be appended: such a row repeats the image of the
    // project row before it, or takes this one if it is the first.
    int previousImage = kImageMissingFolderList;
    if (input.slotTable && input.projects) {
        for (int position = 0; position < CListSlotTable::kSlotCount; ++position) {
            CListSlot* slot = input.slotTable->FindListSlotById(position);
            if (!slot || !slot->m_isProject)
                continue;
            const bool csv = input.isCsvSlot ? input.isCsvSlot(*slot) : true;
            FolderTreeNode node;
            node.text = slot->m_displayName;
            const std::string icon = JoinPath(slot->m_folderPath, "main.ico");
            if (FileExists(icon)) {
                const int appended = input.appendIcon ? input.appendIcon(icon) : -1;
                node.image = appended >= 0 ? appended : previousImage;
            } else {
                node.image = csv ? kImageCsvList : kImageFolderList;
            }
            previousImage = node.image;
            // Depth 0 gives level 2, directly below the project heading at level 1.
            node.level = slot->m_folderDepth + 2;
            node.hasChildren = slot->m_hasSubfolders != 0;
            node.kind = kFolderRowList;
            node.id = slot->m_controlId;
            // Only a project that is not a CSV list gets a count, and only when m_file is a
            // directory. The index is checked against kProjectCount before it is used on the
            // array.
            const int index = slot->m_projectIndex;
            if (!csv && index >= 0 && index < kProjectCount) {
                const std::string& file = input.projects->m_projects[index].m_file;
                if (IsDirectory(file)) {
                    std::vector<std::string> names;
                    ListDirectory(file, names, ListFilter::FilesOnly);
                    node.count = static_cast<int>(names.size());
                }
            }
            // Taken before the push, the size is the index this row is about to get.
            if (input.viewMode == 10 && position == input.currentSlotPos)
                build.selectNode = static_cast<int>(nodes.size());
            nodes.push_back(std::move(node));
        }
    }

    // The tool rows; each is selected while its view mode is on.
    const std::tuple<std::string, int, int, int> tools[] = {
        {"不送信リスト"_sj, kImageNotSendList, kTreeNotSendId, 11},
        {"名簿結合・分割"_sj, kImageCsvTool, kTreeCsvToolId, 12},
    };
    for (const auto& [text, image, id, mode] : tools) {
        if (input.viewMode == mode)
            build.selectNode = static_cast<int>(nodes.size());
        nodes.push_back(FixedRow(text, image, 1, false, kFolderRowTool, id));
    }

    if (input.brelFlag & 0x2) {
        const int group = AddExternalStoreRows(input, nodes, &build.unheldMailFolders);
        if (input.viewMode == 14 && group >= 0)
            build.selectNode = static_cast<int>(nodes.size()) - 1;
    }

    // Runs after the rows are built and changes only the group table: with state 1,
    // IsGroupRowExpanded reports the store group as collapsed.
    if (input.startState == 2 && input.groups)
        for (FolderGroupRecord& record : input.groups->Records())
            if (record.id == kTreeStoreGroupId)
                record.state = 1;
    return build;
}

// No paths give an empty text, so a caller can tell that there is nothing to report. Otherwise
// each path follows the explanation on a line of its own.
std::string UnheldFoldersText(std::string_view shownAs, const std::vector<std::string>& paths)
{
    if (paths.empty())
        return {};
    // A string_view need not end in a zero byte, which %s relies on, hence the temporary string;
    // it lives until Format has returned.
    std::string text = Format("次のフォルダは、名前にこのプログラムで扱えない文字があるため、%sとして表示していません。"
                              "フォルダの名前を変えると表示されます(扱えない文字は [U+文字の番号] で示しています)。\n"_sj,
                              std::string(shownAs).c_str());
    for (const std::string& path : paths)
        text += "\n" + path;
    return text;
}

// -1 tells the caller that the folder has an icon of its own and no fixed image applies. After
// that a set m_ftpDir picks the image by list kind without a look at m_file. Otherwise m_file
// decides: a file gives the CSV image, a directory the folder image, and neither gives one of the
// two missing images.
int ProjectRowImage(const CListSlot& slot, const CProject& project, bool csvSlot)
{
    if (FileExists(JoinPath(slot.m_folderPath, "main.ico")))
        return -1;
    if (project.m_ftpDir)
        return csvSlot ? kImageCsvList : kImageFolderList;
    if (FileExists(project.m_file) && !IsDirectory(project.m_file))
        return kImageCsvList;
    if (IsDirectory(project.m_file))
        return kImageFolderList;
    return csvSlot ? kImageMissingCsvList : kImageMissingFolderList;
}

// Rows that are not list slots get 0, which is black. Being current outranks not being loaded, so
// the current project is dark red even before its list is loaded, while other unloaded projects
// are grey.
ColorRef FolderTreeItemColor(int rowId, bool isCurrentProject, bool listLoaded)
{
    if (!CListSlotTable::IsSlotId(rowId))
        return 0;
    if (isCurrentProject)
        return MakeRgb(0x89, 0, 0);
    if (!listLoaded)
        return 0x898989;
    return 0;
}

} // namespace brl
