// Filling a mail list from the stored mails of one folder, the test that a mail is listed
// already, the marks of mails addressed to the user, and the plan of a mail-list rebuild.
// Runs on any thread: it touches only the list model it is given and the files.
#pragma once

#include "addrlist/address_list_model.h"
#include "app/mail_list_rows.h"
#include "core/server_entry.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CListSlotTable;

namespace brl {

// The busy state of the main window's long operations.
enum BusyState : int { kBusyIdle = 0, kBusyRunning = 1, kBusyCancel = 2 };

// One import of a folder's "*.eml" files into a list.
struct MailImportJob {
    std::string folder;
    int listId = 0;
    // 0 empties the list first; any other value appends (-1: without the wrap-up).
    int type = 0;
    // Mails of the external store: marked when addressed to the user.
    bool external = false;
    // The list takes part in backups: its hidden files are deleted ones and are skipped.
    bool skipHidden = false;
    MailListColumns columns;
    MailRowEnv env;
    const ServerTable* servers = nullptr;
    // Set to kBusyCancel by the UI to stop between two files.
    std::atomic<int>* busy = nullptr;
    // After each file: the number done and the total, and the status text.
    std::function<void(int done, int total, const std::string& text)> progress;
};

struct MailImportResult {
    bool searched = false;      // the folder could be listed
    bool cancelled = false;
    int added = 0;
    int hiddenSkipped = 0;
    int emptySkipped = 0;
    int unreadable = 0;
};

// Adds a row for every readable, non-empty "*.eml" file of the folder that the list does not
// hold yet (IsMailNotInList), in name order, at the end of the list. The mail files stay
// where and as they are.
MailImportResult ImportEmlFiles(const MailImportJob& job, AddressListModel& list);

// The identity titles of a list's rows, for IsMailNotInList.
class ListedMails {
public:
    void AddPath(std::string_view path);
    void Clear() { m_titles.clear(); }
    // False when a row holds the same mail.
    bool IsMailNotInList(std::string_view path) const;

private:
    std::unordered_set<std::string> m_titles;
};

// The addresses of the server entries that mark mails as addressed to the user (identity set
// and flag 0x20), lower-cased.
std::unordered_set<std::string> OwnAddresses(const ServerTable& servers);
// Sets flag 0x2000 when an address of the To line, 0x4000 when one of the Cc line, is one of
// `own`.
void MarkMailAddressedToMe(CMailEntry& entry, const std::unordered_set<std::string>& own);

// Reads an item header file (a held, sent or draft item) into an item; false when it cannot.
using ItemFileReader = std::function<bool(const std::string& path, CMailItem& item)>;

// The deleted (hidden) files of one folder listed in the trash.
struct DeletedFilesJob {
    std::string folder;
    // The list the folder belongs to: 42000 takes mails, 1260 vCards and group lists, every
    // other list item header files ("*.txt").
    int listId = 0;
    MailListColumns trashColumns;
    MailRowEnv env;
    // Item header files are listed only with a reader.
    ItemFileReader readItem;
    std::atomic<int>* busy = nullptr;
};

// Adds a trash row for every hidden file of the folder that its list takes, at its sorted
// place; returns the rows added.
int AddDeletedFilesToTrash(const DeletedFilesJob& job, AddressListModel& trash);

// The number of "*.<extension>" files of a folder; 0 when it cannot be listed.
int CountFilesByExtension(const std::string& folder, std::string_view extension);

// The folders whose mails refill the trash (1030) or the spam list (1031): the subfolders of
// the mail root's Dust or Spam, one per received-mail folder, in name order.
std::vector<std::string> MailListRebuildFolders(int listId, const std::string& mailRoot);

} // namespace brl
