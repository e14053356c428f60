/*
 * Finds the Outlook Express stores of the registry's identities and turns a store's Folders.dbx
 * into a flat folder list that path lookups search. ReadOeFolderList fills that list through
 * ReadFolders, which links the index records into a tree, and SortAndFlatten, which writes the
 * tree out with parents before children. The lookups further down open no index themselves, so
 * they answer from whichever store was read last and find nothing before a first read. The two
 * lists, the scanned mark and the remembered arguments are process-wide state without a lock, and
 * ResetOeStore clears them together.
 */
#include "mail/oe_store.h"

#include "core/registry.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "mail/dbx_file.h"

#include <algorithm>
#include <map>
#include <memory>

namespace brl {
namespace {

bool g_identitiesScanned = false;
std::string g_lastStore, g_lastKey;
bool g_anyRead = false;

// A node is owned by its parent's children, or by the top-level list. The parent pointer only
// refers back, and it stays valid while the lists grow because each node has its own heap
// allocation.
struct OeFolderNode {
    std::uint32_t id = 0;
    bool special = false;
    std::uint32_t order = 0;
    OeFolderRecord record;
    std::vector<std::unique_ptr<OeFolderNode>> children;
    OeFolderNode* parent = nullptr;
};

using NodeList = std::vector<std::unique_ptr<OeFolderNode>>;

// Special folders come first, then the others, each group by its order number; the stable sort
// leaves equal numbers in index order. Records are moved out, so the tree is spent afterwards.
// Every path must be built before this runs.
void SortAndFlatten(NodeList& nodes, std::vector<OeFolderRecord>& out)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        if (a->special != b->special)
            return a->special;
        return a->order < b->order;
    });
    for (auto& node : nodes) {
        out.push_back(std::move(node->record));
        SortAndFlatten(node->children, out);
    }
}

bool AllDigits(std::string_view text)
{
    // all_of is true for an empty range, so the empty text has to be refused separately.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JoinNonEmpty(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

// A name read from the store names a folder of ours: it must be one plain component.
bool MakeSafeName(std::string& name, bool allowEmpty)
{
    MakeValidFileNameMb(name);
    // Tested after the cleaning, on the text that will be kept: either name would lead to the
    // folder itself or its parent instead of a new component.
    if (name == "." || name == "..")
        return false;
    return allowEmpty || !name.empty();
}

void ReadFolders(const std::string& storeFolder, std::vector<OeFolderRecord>& out)
{
    DbxMappedFile file;
    if (!file.Open(JoinPath(storeFolder, "Folders.dbx")))
        return;
    const std::uint32_t root = file.Word(kDbxFolderRootAt);
    const std::uint32_t count = file.Word(kDbxFolderCountAt);
    // An index without a root or without entries gives an empty list and no error, just like a
    // file that does not open. Damage is reported by DbxException alone.
    if (!root || !count)
        return;
    DbxIndexTree tree(file, root, count);
    NodeList topLevel;
    std::map<std::uint32_t, OeFolderNode*> byId;
    for (std::uint32_t i = 0; i < tree.Count(); ++i) {
        const DbxFolderInfo info(file, tree.ValueAt(i));
        const std::uint32_t id = info.IntegerAt(0);
        const std::uint32_t parentId = info.IntegerAt(1);
        std::string dbxName = info.TextAt(3);
        std::string name = info.TextAt(2);
        const std::string accountKey = info.TextAt(5);

        std::uint32_t order = info.IntegerAt(9);
        // A top-level record takes its rank from the account key: a key starting with LocalStore
        // gives 1, and "00000004" gives 4. An all-zero key gives 0, so that record counts as not
        // special.
        if (parentId == 0) {
            if (accountKey.compare(0, 10, "LocalStore") == 0)
                order = 1;
            else if (AllDigits(accountKey))
                order = static_cast<std::uint32_t>(std::strtoul(accountKey.c_str(), nullptr, 10));
        }
        const bool special = order != 0;
        // Folders without a number of their own keep their position in the index.
        if (!special)
            order = i;

        // Only records already kept are in byId. A record whose parent id is not there gets no
        // parent and is placed at the top level.
        const auto found = byId.find(parentId);
        OeFolderNode* parent = found == byId.end() ? nullptr : found->second;
        if (info.IntegerAt(10) == 0)
            continue;
        // Only a top-level folder may lack a name, while the .dbx name may be empty at any depth.
        // A record skipped here also stays out of byId.
        if (!MakeSafeName(name, parent == nullptr) || !MakeSafeName(dbxName, true))
            continue;

        auto node = std::make_unique<OeFolderNode>();
        node->id = id;
        node->special = special;
        node->order = order;
        node->parent = parent;
        OeFolderRecord& r = node->record;
        r.name = name;
        r.dbxFile = dbxName;
        r.storeFolder = storeFolder;
        if (parent) {
            const OeFolderRecord& p = parent->record;
            // The top-level name is left out of parentPath. With Local > Inbox > Work > 2004,
            // Inbox has an empty parentPath, Work has "Inbox" and 2004 has "Inbox/Work".
            if (parent->parent)
                r.parentPath = p.parentPath.empty() ? p.name : p.parentPath + "/" + p.name;
            r.topName = parent->parent ? p.topName : p.name;
            r.depth = p.depth + 1;
            r.kind = special && order >= 1 && order <= 5 ? static_cast<int>(order) : 6;
        }
        r.fullPath = JoinNonEmpty({r.topName, r.parentPath, r.name});
        r.flag = info.IntegerAt(10) == 1 || info.IntegerAt(11) == 47 || info.IntegerAt(18) != 0;
        // Taken before the move below, which leaves `node` empty.
        OeFolderNode* raw = node.get();
        (parent ? parent->children : topLevel).push_back(std::move(node));
        byId[id] = raw;
    }
    file.Close();
    SortAndFlatten(topLevel, out);
}

} // namespace

std::string OeFolderRecord::RelativePath() const
{
    return parentPath.empty() ? name : parentPath + "/" + name;
}

std::vector<OeIdentityRecord>& OeIdentityList()
{
    static std::vector<OeIdentityRecord> list;
    return list;
}

std::vector<OeFolderRecord>& OeFolderList()
{
    static std::vector<OeFolderRecord> list;
    return list;
}

bool OeIdentitiesScanned()
{
    return g_identitiesScanned;
}

void ScanOeIdentities()
{
    std::vector<OeIdentityRecord>& list = OeIdentityList();
    list.clear();
    // Set before the registry is opened, so a failed scan counts too and ReadOeFolderList does not
    // repeat it.
    g_identitiesScanned = true;
    std::vector<std::string> identities;
    std::string defaultId;
    {
        CRegKey2 key;
        if (key.Open(HKEY_CURRENT_USER, "Identities") != 0)
            return;
        for (int i = 0;; ++i) {
            std::string name = key.EnumSubKey(i);
            if (name.empty())
                break;
            identities.push_back(std::move(name));
        }
        key.QueryStringValue("Default User ID", defaultId);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& identity : identities) {
            // Pass 0 lets only the default identity through and pass 1 only the others. Without a
            // default id, pass 0 takes none and pass 1 takes all.
            if ((identity == defaultId) != (pass == 0))
                continue;
            std::string userName;
            {
                CRegKey2 key;
                if (key.Open(HKEY_CURRENT_USER, "Identities\\" + identity) != 0)
                    continue;
                key.QueryStringValue("Username", userName);
            }
            if (userName.empty())
                continue;
            const std::string oeKey = "Identities\\" + identity + "\\Software\\Microsoft\\Outlook Express";
            std::vector<std::string> versions;
            {
                CRegKey2 key;
                if (key.Open(HKEY_CURRENT_USER, oeKey) != 0)
                    continue;
                for (int i = 0;; ++i) {
                    std::string name = key.EnumSubKey(i);
                    if (name.empty())
                        break;
                    versions.push_back(std::move(name));
                }
            }
            for (const std::string& version : versions) {
                std::string store;
                CRegKey2 key;
                if (key.Open(HKEY_CURRENT_USER, oeKey + "\\" + version) == 0) {
                    key.QueryStringValue("Store Root", store);
                    store.resize(WithoutTrailingSeparators(store).size());
                }
                if (store.empty())
                    continue;
                // The identity is compared as well, so two identities that share a store folder
                // each keep a record.
                if (!list.empty() && list.back().identityKey == identity
                    && CompareTextNoCase(list.back().storeFolder, store) == 0)
                    continue;
                if (FileExists(JoinPath(store, "Folders.dbx")))
                    list.push_back({identity, userName, version, store});
            }
        }
    }
}

void ReadOeFolderList(const std::string& storeFolder, const std::string& keyText, std::string* error)
{
    const std::string store = storeFolder.empty() ? "_" : storeFolder;
    const std::string key = keyText.empty() ? "_" : keyText;
    if (g_anyRead && store == g_lastStore && key == g_lastKey)
        return;
    // Remembered before reading, so a damaged file is not read again: the same call then returns
    // at once, with `error` untouched. `keyText` only takes part in this comparison.
    g_anyRead = true;
    g_lastStore = store;
    g_lastKey = key;
    std::vector<OeFolderRecord>& list = OeFolderList();
    list.clear();
    if (!g_identitiesScanned)
        ScanOeIdentities();
    if (storeFolder.empty())
        return;
    try {
        ReadFolders(storeFolder, list);
    } catch (const DbxException& e) {
        list.clear();
        if (error)
            *error = e.Text();
    }
}

void ResetOeStore()
{
    OeIdentityList().clear();
    OeFolderList().clear();
    g_identitiesScanned = false;
    g_anyRead = false;
    g_lastStore.clear();
    g_lastKey.clear();
}

std::string FindOeFolderNameByPath(std::string_view relativePath)
{
    // Top-level folders are passed over, and the first match in list order wins, under whichever
    // top-level folder it lies.
    for (const OeFolderRecord& record : OeFolderList())
        if (record.depth > 0 && CompareTextNoCase(record.RelativePath(), relativePath) == 0)
            return record.dbxFile;
    // The tree names the five special folders in Japanese; a store made in another language
    // names them its own way, and they are found by their kind.
    static const char* const kSpecial[] = {"受信トレイ"_sj, "送信トレイ"_sj, "送信済みアイテム"_sj,
                                           "削除済みアイテム"_sj, "下書き"_sj};
    for (int kind = 1; kind <= 5; ++kind)
        if (relativePath == kSpecial[kind - 1])
            for (const OeFolderRecord& record : OeFolderList())
                if (record.depth == 1 && record.kind == kind)
                    return record.dbxFile;
    return {};
}

std::string GetExternalStorePath(const std::string& storeRoot, const std::string& treePath)
{
    std::string_view rel(treePath);
    // The '/' after the root must be there: with root "/mail", "/mail/Inbox" becomes "Inbox" but
    // "/mail2/Inbox" stays whole. The size test keeps the index in range.
    if (rel.size() > storeRoot.size() && rel.compare(0, storeRoot.size(), storeRoot) == 0 && rel[storeRoot.size()] == '/')
        rel.remove_prefix(storeRoot.size() + 1);
    return JoinPath(storeRoot, FindOeFolderNameByPath(rel));
}

std::string GetOeUserFolderName(int index)
{
    int seen = 0;
    // `seen` advances only for records that pass both tests, so index 0 is the first user folder.
    // The count runs on across all top-level folders.
    for (const OeFolderRecord& record : OeFolderList())
        if (record.depth == 1 && record.kind == 6 && seen++ == index)
            return record.name;
    return {};
}

std::vector<std::string> OeSubfolderNames(std::string_view relativePath)
{
    std::vector<std::string> names;
    // Records at depth 1 have an empty parentPath, so without the depth test an empty
    // `relativePath` would return them.
    for (const OeFolderRecord& record : OeFolderList())
        if (record.depth > 1 && CompareTextNoCase(record.parentPath, relativePath) == 0)
            names.push_back(record.name);
    return names;
}

} // namespace brl
