// Stored mails of a folder as rows of a project's address list.
#include "app/slot_folder_import.h"

#include "addrlist/address_list_model.h"
#include "addrlist/csv_loader.h"
#include "app/mail_folder_import.h"
#include "app/mail_list_rows.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "platform/fs.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <array>
#include <unordered_set>
#include <vector>

namespace brl {

// Turns the .eml files of a folder into rows of a project's address list, or into a set of
// addresses whose rows are dropped or marked. ImportSlotEmlFiles drives the work: it parses a file
// into an entry and, when the project asks for keyed values, ExtractKeywordValues renders the body
// and hands it to the line scanner, whose finds replace the entry's address, name and subject. The
// duplicate and removal checks after that see the replaced address. Counts gather in the result,
// from which UnreadableMailFilesMessage makes its notice.
bool ExtractKeywordValuesFromText(std::string_view text, const CProject& project, std::string& address,
                                  std::string& name, std::string& third)
{
    const std::array<std::string_view, 3> keys = {project.m_keySrcM, project.m_keySrcN, project.m_keySrcJ};
    std::array<std::string, 3> values;
    std::array<bool, 3> reading = {false, false, false};
    auto allSet = [&] { return !values[0].empty() && !values[1].empty() && !values[2].empty(); };
    std::size_t start = 0;
    while (start < text.size() && !allSet()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        // The first key that matches wins, in the order M, N, J, and is cut off the line. With the
        // key "Name:" the line "Name: Abc" leaves " Abc", which the next loop stores and the
        // trimming at the end turns into "Abc".
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (const std::size_t n = MatchPrefix(line, keys[k])) {
                reading[k] = true;
                line.remove_prefix(n);
                break;
            }
        }
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!reading[k])
                continue;
            values[k].append(line);
            // A key alone on its line keeps reading until a line gives it something.
            if (!values[k].empty())
                reading[k] = false;
        }
    }
    bool found = false;
    std::array<std::string*, 3> outputs = {&address, &name, &third};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        TrimSpaces(values[k]);
        // A key that was not met, or whose value was only spaces, keeps the caller's output; in
        // the import that is the value parsed from the mail itself.
        if (values[k].empty())
            continue;
        *outputs[k] = values[k];
        found = true;
    }
    return found;
}

bool ExtractKeywordValues(const CProject& project, const std::string& mailPath, std::string& address,
                          std::string& name, std::string& third)
{
    // Only the text is read: the mail's files go with this reading.
    ViewAttachmentFolder files;
    const std::string text = RenderStoredMailBody(mailPath, false, files.Path());
    if (text.empty())
        return false;
    return ExtractKeywordValuesFromText(text, project, address, name, third);
}

std::string UnreadableMailFilesMessage(const SlotMailImportResult& result)
{
    if (result.unreadable <= 1)
        return Format("読み込めないメールファイルがあります: %s"_sj, result.firstUnreadable.c_str());
    // The first file is named, so only the others are counted: 3 unreadable files give the name
    // and "ほか 2 件".
    return Format("読み込めないメールファイルがあります: %s ほか %d 件"_sj, result.firstUnreadable.c_str(),
                  result.unreadable - 1);
}

bool ImportSlotEmlFiles(const std::string& folder, AddressListModel& list, const CProject& project, int mode,
                        int& hiddenCount, SlotMailImportResult* result)
{
    std::vector<std::string> names;
    if (!IsDirectory(folder) || !ListDirectory(folder, names, ListFilter::FilesOnly, "*.eml"))
        return false;
    SlotMailImportResult local;
    // The caller's counts are added to, not cleared, so one result can run over several folders
    // and still name the first bad file of them all.
    SlotMailImportResult& counts = result ? *result : local;
    const std::unordered_set<std::string> hidden = ReadHiddenNames(folder);
    const int listId = kFirstSlotListId + (list.ProjectIndex >= 0 ? list.ProjectIndex : 0);
    const bool keepsExcluded = list.ShowAllMode != 0;

    ListedMails listed;
    std::unordered_set<std::string> addresses;
    for (int r = 0, n = list.GetItemCount(); r < n; ++r) {
        listed.AddPath(list.GetItemText(r, SlotMailColumns::kFile));
        addresses.emplace(list.GetItemText(r, SlotMailColumns::kFromAddress));
    }
    std::unordered_set<std::string> removals;
    const MailRowEnv env;
    list.Reserve(list.GetItemCount() + static_cast<int>(names.size()));

    for (const std::string& fileName : names) {
        // Leaves the loop, not the function: rows already added stay, and in mode 2 the addresses
        // gathered so far still take their rows away below.
        if (list.LoadState.load() == kLoadStopRequested)
            break;
        // Tested before the file is opened, so in mode 2 a hidden mail takes no rows away either.
        if (hidden.count(fileName)) {
            ++hiddenCount;
            continue;
        }
        CMailEntry entry;
        entry.m_filePath = JoinPath(folder, fileName);
        // Long paths are read as any other: only Windows stopped at 260 bytes.
        if (GetFileSize(entry.m_filePath) <= 0 || !ParseMailEntryFileFull(entry) || entry.m_fromAddress.empty()) {
            if (counts.unreadable++ == 0)
                counts.firstUnreadable = fileName;
            continue;
        }
        bool extracted = false;
        // The double negative reads: extract when the sender list is empty or names this sender.
        // The test sees the mail's real sender, since the call may overwrite that address.
        if (project.m_keySrc &&
            (project.m_keySrcS.empty() || !IsNotInCommaList(project.m_keySrcS, entry.m_fromAddress)))
            extracted = ExtractKeywordValues(project, entry.m_filePath, entry.m_fromAddress, entry.m_fromName,
                                             entry.m_subject);
        if (mode == kReadRemovalMerge) {
            removals.insert(entry.m_fromAddress);
            continue;
        }
        // The set also grows with the rows added here, so of three new mails from one address the
        // first gets a plain row and the other two are skipped, or become kind 2 rows in show-all
        // mode.
        if (project.m_uniq && addresses.count(entry.m_fromAddress)) {
            if (!keepsExcluded)
                continue;
            entry.m_kind = 2;
        }
        if (!listed.IsMailNotInList(entry.m_filePath))
            continue;
        listed.AddPath(entry.m_filePath);
        addresses.insert(entry.m_fromAddress);
        const int row = InsertMailRow(list, MailListColumns(), entry, listId, false, env);
        if (extracted)
            list.SetItemText(row, SlotMailColumns::kKind, mode == kReadAddedMerge ? kMarkExtractedAdded
                                                                                  : kMarkExtractedBase);
        else if (mode == kReadAddedMerge)
            list.SetItemText(row, SlotMailColumns::kKind, kMarkAddedMerge);
        ++counts.added;
    }

    if (!removals.empty()) {
        // One flag per row, applied in a single RemoveRows after the scan: deleting inside the
        // loop would shift the later rows under the index.
        std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()), false);
        bool any = false;
        for (int r = 0, n = list.GetItemCount(); r < n; ++r) {
            if (!removals.count(std::string(list.GetItemText(r, SlotMailColumns::kFromAddress))))
                continue;
            ++counts.removed;
            if (keepsExcluded) {
                list.MarkExcluded(r, kMarkRemovalMerge);
            } else {
                remove[static_cast<std::size_t>(r)] = true;
                any = true;
            }
        }
        if (any)
            list.RemoveRows(remove);
    }
    return true;
}

} // namespace brl
