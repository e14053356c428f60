// The trash bin of a folder list.
#include "addrlist/trash_bin.h"

#include "addrlist/address_book.h"
#include "addrlist/contact_rows.h"
#include "core/dates.h"
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/smime_crypt.h"
#include "mail/stored_mail.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <algorithm>
#include <ctime>

namespace brl {

namespace {

// Finds the hidden files of a folder that stand for mails, contacts or certificates, and deletes,
// restores or sorts them. ListTrash runs FillTrashList once per extension; that keeps the names
// found in ReadHiddenNames and lets ReadTrashItem pick the parser by extension. A file is in the
// bin by its hidden mark, not by its place, so restoring clears the mark and moves nothing. The
// items are plain copies, so a list filled earlier does not follow a later delete or restore.
std::string Title(const std::string& path)
{
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool ReadTrashItem(const std::string& path, std::string_view extension, TrashItem& item)
{
    // The reset clears what an earlier call left in a reused item. After a false return the item
    // may be partly filled and is not to be used.
    item = TrashItem{};
    item.path = path;
    if (CompareTextNoCase(extension, "eml") == 0) {
        StoredMailRequest request;
        request.flags = kParseHeaderOnly;
        request.mailPath = path;
        CMailEntry entry;
        std::string unused;
        if (!ParseStoredMail(request, entry, unused))
            return false;
        item.name = entry.m_fromName;
        item.address = entry.m_fromAddress;
    } else if (CompareTextNoCase(extension, "vcf") == 0) {
        CContactRecord record;
        record.m_path = path;
        if (!ReadVcardFile(record) || record.m_mailAddress.empty())
            return false;
        item.name = record.m_displayName;
        item.address = record.m_mailAddress;
    } else if (CompareTextNoCase(extension, "contact") == 0) {
        std::string text;
        if (!ReadWholeFile(path, text))
            return false;
        item.address = GetContactXmlAddress(text, 0);
        if (item.address.empty())
            return false;
        item.name = Title(path);
    } else if (CompareTextNoCase(extension, "cer") == 0) {
        std::string bytes;
        if (!ReadWholeFile(path, bytes))
            return false;
        item.address = GetCertificateNames(bytes, item.name);
        if (item.address.empty())
            return false;
    } else {
        return false;
    }
    item.date = FormatContactDate(static_cast<std::time_t>(GetModifiedTime(path)));
    return true;
}

void FillTrashList(const std::string& folder, std::string_view extension, std::vector<TrashItem>& items,
                   const std::function<void(int)>& progress)
{
    std::vector<std::string> names;
    const std::string pattern = "*." + std::string(extension);
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, pattern))
        return;
    const auto hidden = ReadHiddenNames(folder);
    if (progress)
        progress(0);
    int done = 0;
    for (const std::string& name : names) {
        // Progress counts the names that match the pattern, hidden or not: with three names it
        // reports 33, 66 and 100. ListTrash passes the same callback for each extension, so its
        // caller can see the range run through several times.
        if (progress)
            progress(++done * 100 / static_cast<int>(names.size()));
        if (!hidden.count(name))
            continue;
        TrashItem item;
        if (ReadTrashItem(JoinPath(folder, name), extension, item))
            items.push_back(std::move(item));
    }
    if (progress)
        progress(100);
}

std::vector<TrashItem> ListTrash(const std::string& folder, const std::function<void(int)>& progress)
{
    std::vector<TrashItem> items;
    if (!IsDirectory(folder))
        return items;
    for (std::string_view extension : {"eml", "vcf", "contact", "cer"})
        FillTrashList(folder, extension, items, progress);
    return items;
}

bool DeleteTrashItem(const std::string& path)
{
    return FileExists(path) && RemoveFile(path);
}

bool RestoreTrashItem(const std::string& path)
{
    return FileExists(path) && SetHidden(path, false);
}

bool EmptyTrashItem(const std::string& path)
{
    return !PathExists(path) || RemoveFile(path);
}

void SortTrashItems(std::vector<TrashItem>& items, int column, bool ascending)
{
    auto key = [column](const TrashItem& item) -> const std::string& {
        return column == kTrashName ? item.name : column == kTrashAddress ? item.address : item.date;
    };
    std::stable_sort(items.begin(), items.end(), [&](const TrashItem& a, const TrashItem& b) {
        int c = 0;
        if (column == kTrashDate) {
            // The date text starts with the hour, so comparing it as text would order by time of
            // day; the minutes order by the moment itself.
            const int ma = DisplayDateToMinutes(a.date), mb = DisplayDateToMinutes(b.date);
            c = ma < mb ? -1 : ma > mb ? 1 : 0;
        } else {
            c = CompareTextNoCase(key(a), key(b));
        }
        // Descending tests for greater instead of negating less, so equal items compare false both
        // ways and keep their order.
        return ascending ? c < 0 : c > 0;
    });
}

int NextTrashSortState(int state, int column)
{
    const int recordedColumn = state >> 16;
    // From column 1 ascending (0x10001), a click on column 1 gives 0x10000, descending; a click on
    // column 2 then gives 0x20000, still descending.
    const int ascending = column == recordedColumn ? !(state & 1) : (state & 1);
    return (column << 16) | ascending;
}

} // namespace brl
