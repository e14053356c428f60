// Mail accounts of another mail program copied into the 50 server entries: Windows Mail's
// .oeaccount files and Outlook Express accounts of the key store (from an imported registry
// export), with the first-start fill of entry 0 and the import of checked accounts.
#pragma once

#include "core/server_entry.h"

#include <functional>
#include <string>
#include <vector>

namespace brl {

inline constexpr const char* kOeAccountsKey = "Software\\Microsoft\\Internet Account Manager\\Accounts";

// The lines of an .oeaccount file as CP932 text: UTF-16LE (with or without its byte-order
// mark) is decoded, other files are taken as they are; the first line (the XML declaration)
// is left out.
std::vector<std::string> ReadOeAccountLines(const std::string& path);

// The account name (the last "<Account_Name" element); empty when none.
bool ReadOeAccountName(const std::string& path, std::string& name);
// The account's elements into the entry, after POP3 port 110 and SMTP port 25.
bool ReadOeAccountFile(const std::string& path, CServerEntry& entry);

// One account the import offers.
struct ImportableAccount {
    bool isDefault = false;   // the default Outlook Express account
    std::string name;
    std::string key;          // the Outlook Express account key; the name for a file
    std::string file;         // the .oeaccount file; empty for a key-store account
};

// The .oeaccount files of a Windows Mail folder, in name order, those with a name only.
std::vector<ImportableAccount> ListOeAccountFiles(const std::string& folder);
// The key store's Outlook Express accounts of "Connection Type" 3.
std::vector<ImportableAccount> ListOeRegistryAccounts();

// The fields an imported account replaces, set to their defaults.
void ResetImportedServer(CServerEntry& entry);
// The values of an Outlook Express account key into the entry; false when the key is missing.
bool ReadOeRegistryAccount(const std::string& key, CServerEntry& entry);

// The import of the checked accounts into the server table, asking through ShowMessage.
// Returns true when the dialog may close. When it stops early the entries it wrote get back
// what they held before, and the others stay as they are.
bool ImportAccounts(ServerTable& servers, const std::vector<ImportableAccount>& checked);

// The first start's fill of entry 0: Windows Mail (importKind 4) from the first .oeaccount
// file of `storeFolder`, else the default Outlook Express account of the key store. Missing
// sources leave the entry alone.
void ImportMailAccounts(ServerTable& servers, int importKind, const std::string& storeFolder);

} // namespace brl
