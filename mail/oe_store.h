// The Outlook Express store as the key store and a store folder describe it: the identities
// with their store folders, and the folder list of one store's Folders.dbx, flattened in the
// order the folder tree shows it. Both lists live for the whole process (main thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brl {

struct OeIdentityRecord {
    std::string identityKey;
    std::string userName;
    std::string versionKey;
    std::string storeFolder;
};

struct OeFolderRecord {
    std::string name;          // a valid file name (the mirror folder is named after it)
    std::string parentPath;    // the ancestors below the top-level folder, joined with '/'
    std::string topName;       // the top-level folder's name
    std::string fullPath;      // top-level name, parent path and name joined with '/'
    std::string dbxFile;       // the folder's .dbx file name
    std::string storeFolder;
    int depth = 0;             // 0 for a top-level folder
    int kind = 0;              // 0 top-level, 1-5 the special folders, 6 others
    bool flag = false;

    // The path below the top-level folder: what the folder tree and the mirror folder use.
    std::string RelativePath() const;
};

std::vector<OeIdentityRecord>& OeIdentityList();
std::vector<OeFolderRecord>& OeFolderList();

// The identities of the key store: the default identity's records first, one record for the
// versions of an identity that share a store folder, only stores that hold a Folders.dbx.
void ScanOeIdentities();
bool OeIdentitiesScanned();

// Fills OeFolderList from "Folders.dbx" in `storeFolder`; a second call with the same two
// texts reads nothing. A damaged file leaves the list empty and gives the reader's English
// text in `error` (when given).
void ReadOeFolderList(const std::string& storeFolder, const std::string& keyText, std::string* error = nullptr);
// Forgets the lists and the remembered arguments (a new store, tests).
void ResetOeStore();

// The .dbx file name of the folder whose path below its top-level folder is `relativePath`
// (ASCII letters compared without case); empty when none.
std::string FindOeFolderNameByPath(std::string_view relativePath);
// The .dbx file of a folder-tree path below `storeRoot`: the root joined with the folder's
// .dbx name (the name part empty when no folder matches).
std::string GetExternalStorePath(const std::string& storeRoot, const std::string& treePath);

// The name of the i-th user folder directly below a top-level folder; empty past the last.
std::string GetOeUserFolderName(int index);
// The names of the folders directly below the folder at `relativePath`, in list order.
std::vector<std::string> OeSubfolderNames(std::string_view relativePath);

} // namespace brl
