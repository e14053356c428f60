// Import of a folder's stored mails into a mail list.
#include "app/mail_folder_import.h"

#include "addrlist/address_book.h"
#include "core/base64.h"
#include "core/file_helpers.h"
#include "core/mail_state_names.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_store_ops.h"

#include <algorithm>

namespace brl {

namespace {

// Turns the files of one folder into rows of a mail list or of the trash. ImportEmlFiles drops
// empty, unreadable and already listed mails, and hidden ones when asked, and appends the rest.
// AddDeletedFilesToTrash takes the hidden files only and reads each by the kind of list the folder
// belongs to. ListedMails holds the identity titles for the duplicate test, so the rows present
// must be added to it before the first file is tested. Both loops look at the busy state between
// files, and a cancel keeps the rows added so far.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

bool AnyAddressIn(std::string_view line, const std::unordered_set<std::string>& own)
{
    // The first four characters are the field name, as in "To: ", so a line of four or fewer holds
    // no address.
    if (line.size() <= 4)
        return false;
    for (const std::string& item : SplitAddressList(line.substr(4))) {
        std::string address, name;
        SplitNameAndAddress(item, address, name);
        if (!address.empty() && own.count(Lower(address)))
            return true;
    }
    return false;
}

} // namespace

void ListedMails::AddPath(std::string_view path)
{
    const std::string title = GetFileTitleFromPath(path);
    const std::string_view identity = MailIdentityTitle(title);
    if (!identity.empty())
        m_titles.emplace(identity);
}

bool ListedMails::IsMailNotInList(std::string_view path) const
{
    const std::string title = GetFileTitleFromPath(path);
    const std::string_view identity = MailIdentityTitle(title);
    // A file whose name yields no identity counts as not listed, in line with AddPath, which
    // records nothing for it.
    return identity.empty() || !m_titles.count(std::string(identity));
}

std::unordered_set<std::string> OwnAddresses(const ServerTable& servers)
{
    // The set holds lower-cased text because AnyAddressIn lowers each address before the lookup;
    // entries that share an address collapse into one.
    std::unordered_set<std::string> own;
    for (const CServerEntry& server : servers)
        if (!server.m_srvIdent.empty() && (server.m_srvFlag & CServerEntry::kOwnAddress) && !server.m_srvMail.empty())
            own.insert(Lower(server.m_srvMail));
    return own;
}

void MarkMailAddressedToMe(CMailEntry& entry, const std::unordered_set<std::string>& own)
{
    // Without own addresses nothing can match, so the address lists are not split.
    if (own.empty())
        return;
    if (AnyAddressIn(entry.m_toLine, own))
        entry.m_flags |= kMailToMe;
    if (AnyAddressIn(entry.m_ccLine, own))
        entry.m_flags |= kMailCcMe;
}

int CountFilesByExtension(const std::string& folder, std::string_view extension)
{
    std::vector<std::string> names;
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, "*." + std::string(extension)))
        return 0;
    return static_cast<int>(names.size());
}

MailImportResult ImportEmlFiles(const MailImportJob& job, AddressListModel& list)
{
    MailImportResult result;
    std::vector<std::string> names;
    // A folder that cannot be listed returns before the list is emptied, so the old rows stay and
    // searched remains false.
    if (!ListDirectory(job.folder, names, ListFilter::FilesOnly, "*.eml"))
        return result;
    result.searched = true;
    if (job.type == 0)
        list.DeleteAllItems();
    ListedMails listed;
    // With type 0 there are no rows left to read. Otherwise the file cells are turned back into
    // paths, which needs the file column and the row context.
    if (job.columns.file >= 0 && job.env.rowContext)
        for (int r = 0, n = list.GetItemCount(); r < n; ++r)
            listed.AddPath(ResolveRowFilePath(std::string(list.GetItemText(r, job.columns.file)), job.listId,
                                              *job.env.rowContext));
    const std::unordered_set<std::string> hidden = job.skipHidden ? ReadHiddenNames(job.folder)
                                                                  : std::unordered_set<std::string>();
    const std::unordered_set<std::string> own =
        job.external && job.servers ? OwnAddresses(*job.servers) : std::unordered_set<std::string>();
    const std::string displayName = GetFolderDisplayName(job.listId);
    list.Reserve(list.GetItemCount() + static_cast<int>(names.size()));
    const int total = static_cast<int>(names.size());
    for (int k = 0; k < total; ++k) {
        if (job.busy && job.busy->load() == kBusyCancel) {
            result.cancelled = true;
            break;
        }
        const std::string& name = names[static_cast<std::size_t>(k)];
        // Called before the file is looked at, so k + 1 is the number of the file in work, and
        // files skipped below count too: three files give 1/3, 2/3 and 3/3.
        if (job.progress)
            job.progress(k + 1, total, Format("%s(%d/%d) を処理中..."_sj, displayName.c_str(), k + 1, total));
        if (hidden.count(name)) {
            ++result.hiddenSkipped;
            continue;
        }
        CMailEntry entry;
        entry.m_filePath = JoinPath(job.folder, name);
        const std::int64_t size = GetFileSize(entry.m_filePath);
        // Size 0 is an empty file; a negative size counts as unreadable without a parse.
        if (size == 0) {
            ++result.emptySkipped;
            continue;
        }
        if (size < 0 || !ParseMailEntryFileFull(entry)) {
            ++result.unreadable;
            continue;
        }
        // Has to come before InsertMailRow, which writes the flags into the row.
        if (job.external)
            MarkMailAddressedToMe(entry, own);
        // Duplicates raise no counter, so the counts need not add up to the total.
        if (!listed.IsMailNotInList(entry.m_filePath))
            continue;
        // Recorded at once, so that a second file of the same mail in this folder is skipped as
        // well.
        listed.AddPath(entry.m_filePath);
        InsertMailRow(list, job.columns, entry, job.listId, false, job.env);
        ++result.added;
    }
    return result;
}

int AddDeletedFilesToTrash(const DeletedFilesJob& job, AddressListModel& trash)
{
    const std::unordered_set<std::string> hidden = ReadHiddenNames(job.folder);
    if (hidden.empty())
        return 0;
    std::vector<std::string> names;
    if (!ListDirectory(job.folder, names, ListFilter::FilesOnly))
        return 0;
    int added = 0;
    for (const std::string& name : names) {
        if (job.busy && job.busy->load() == kBusyCancel)
            break;
        if (!hidden.count(name))
            continue;
        const std::string path = JoinPath(job.folder, name);
        const std::string extension = GetExtensionFromPath(name);
        if (job.listId == kMailExternalListId) {
            if (extension != "eml")
                continue;
            CMailEntry entry;
            entry.m_filePath = path;
            if (!ParseMailEntryFileFull(entry))
                continue;
            InsertMailRow(trash, job.trashColumns, entry, kMailTrashListId, true, job.env);
            ++added;
        } else if (job.listId == kMailRecipientListId) {
            CContactRecord card;
            card.m_path = path;
            CMailItem item;
            item.m_filePath = path;
            // 0 is a group list, 1 a vCard, 2 a foreign vCard; InsertItemRow turns them into
            // images 7, 6 and 8.
            int kind = 0;
            if (CompareTextNoCase(extension, "txt") == 0) {
                if (!ReadGroupListFile(card, nullptr))
                    continue;
                item.m_subject = GetFileTitleFromPath(path);
                item.m_from = "---";
                item.m_to = "---";
                item.m_mark = card.m_mark + 1;
            } else if (MatchPrefixNoCase(extension, "vcf") == 3) {
                if (!ReadVcardFile(card))
                    continue;
                item.m_subject = card.m_displayName;
                // InsertItemRow splits this text into name and address again, so a name that needs
                // quotes must have them here.
                item.m_from = FormatNameAndAddress(QuoteNameIfNeeded(card.m_recipientName), card.m_mailAddress);
                item.m_to = card.m_mailAddress;
                item.m_mark = card.m_mark;
                kind = card.m_foreign ? 2 : 1;
            } else {
                continue;
            }
            item.m_date = card.m_date;
            InsertItemRow(trash, job.trashColumns, item, kMailRecipientListId, kind, job.env);
            ++added;
        } else {
            // Calling an empty std::function would throw, hence the test of the reader.
            if (extension != "txt" || !job.readItem)
                continue;
            CMailItem item;
            if (!job.readItem(path, item))
                continue;
            // Set after the read, so that the row names this file whatever the reader left in the
            // item.
            item.m_filePath = path;
            InsertItemRow(trash, job.trashColumns, item, job.listId, 0, job.env);
            ++added;
        }
    }
    return added;
}

std::vector<std::string> MailListRebuildFolders(int listId, const std::string& mailRoot)
{
    const std::string root = JoinPath(mailRoot, listId == kMailSpamListId ? "Spam" : "Dust");
    std::vector<std::string> names;
    ListDirectory(root, names, ListFilter::FoldersOnly);
    std::vector<std::string> folders;
    for (const std::string& name : names)
        if (name != "Attf")
            folders.push_back(JoinPath(root, name));
    return folders;
}

} // namespace brl
