// The rows of the held, draft and sent lists and the texts of item and recipient rows.
#include "app/outbox_items.h"

#include "addrlist/address_book.h"
#include "addrlist/address_list_model.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "store/data_folders.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace brl {
namespace {

// Turns the item files of the held, draft and sent folders into list rows and clears those folders
// of what no item owns. ReadOutboxItems lists a folder and parses its files on several threads;
// InsertOutboxRow puts one such item into a list, by update or append. The clean-up functions
// delete whatever the caller's set of titles or paths does not cover, so that set has to be
// complete before they run. Cells are filled through a helper that ignores column indexes outside
// the row, so a column given as -1 is simply left out.
void Put(std::vector<std::string>& cells, int column, std::string text)
{
    if (column >= 0 && column < static_cast<int>(cells.size()))
        cells[static_cast<std::size_t>(column)] = std::move(text);
}

// InsertOutboxRow compares this text with the file cells to find an item's row, so a list has to
// be filled and updated with the same kind of context.
std::string FileText(const std::string& path, int listId, const MailRowEnv& env)
{
    return env.rowContext ? MakeRowFileText(path, listId, *env.rowContext) : path;
}

// Every file of `folder` (matching `pattern`) that `keep` does not name.
int DeleteUnkept(const std::string& folder, const char* pattern, const std::set<std::string>& keep)
{
    std::vector<std::string> names;
    if (folder.empty() || !ListDirectory(folder, names, ListFilter::FilesOnly, pattern))
        return 0;
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        // The lookup compares the exact joined path, so `keep` must hold paths spelled with the
        // same folder text; another spelling of the same file would not protect it. Only removals
        // that succeed are counted.
        if (!keep.count(path) && RemoveFile(path))
            ++removed;
    }
    return removed;
}

} // namespace

std::string OutboxFolderOf(int listId, const DataFolderPaths& paths)
{
    switch (listId) {
    case kMailHeldListId: return paths.m_resvFolder;
    case kMailDraftsListId: return paths.m_ysndFolder;
    case kMailSentListId: return paths.m_sendFolder;
    default: return {};
    }
}

int OutboxItemIcon(int listId, char letter)
{
    if (listId == kMailHeldListId)
        return letter == 'N' ? 25 : 24;
    if (listId == kMailDraftsListId)
        return letter == 'N' ? 9 : 10;
    switch (letter) {
    case 'N': return 15;
    case 'R': return 12;
    case 'A': return 13;
    case 'T': return 14;
    case 'S': return 16;
    case 'F': return 22;
    case 'U': return 23;
    case 'I': return 24;
    default: return 0;
    }
}

int InsertOutboxRow(AddressListModel& list, const MailListColumns& c, const CMailItem& item, int listId, bool append,
                    const MailRowEnv& env)
{
    const std::string name = GetFileNameFromPath(item.m_filePath);
    const int icon = OutboxItemIcon(listId, name.empty() ? '\0' : name.front());
    if (item.m_date.empty())
        return -1;
    const std::string fileText = FileText(item.m_filePath, listId, env);
    int row = -1;
    // The first row with the same file text wins and ends the loop. Without a file column nothing
    // can match, and the item is appended.
    if (!append && c.file >= 0)
        for (int r = 0, n = list.GetItemCount(); r < n && row < 0; ++r)
            if (list.GetItemText(r, c.file) == fileText)
                row = r;

    // Sized to the larger of the two counts, so an update covers each column of the list and cells
    // without a new value blank out what the row showed before.
    std::vector<std::string> cells(static_cast<std::size_t>(std::max(c.count, list.ColumnCount())));
    std::string extra;
    // Attachments take precedence: an HTML item that has some shows "A", not "H".
    if (!item.m_attachments.empty())
        extra = "A";
    else if (IsHtml4Doctype(item.m_body))
        extra = "H";
    Put(cells, c.extra, extra);
    Put(cells, c.mark, item.m_mark > 0 ? GetMarkSymbol(item.m_mark) : std::string());
    Put(cells, c.to, item.m_to);
    Put(cells, c.fromName, item.m_from);
    Put(cells, c.subject, item.m_subject);
    Put(cells, c.date, item.m_date);
    Put(cells, c.server, item.m_server);
    // The reader has just had the file's bytes: no second look at the file per row.
    const std::int64_t size = item.m_fileSize >= 0 ? item.m_fileSize : GetFileSize(item.m_filePath);
    Put(cells, c.size, std::to_string(size < 0 ? 0 : size));
    Put(cells, c.file, fileText);
    if (row < 0) {
        // The views point into `cells`, which has to stay alive and unchanged until the row is
        // appended.
        const std::vector<std::string_view> views(cells.begin(), cells.end());
        row = list.AppendRow(views, icon);
    } else {
        list.SetImage(row, icon);
        for (int column = 0; column < static_cast<int>(cells.size()); ++column)
            if (column != c.image)
                list.SetItemText(row, column, cells[static_cast<std::size_t>(column)]);
    }
    if (c.image >= 0)
        list.SetItemText(row, c.image, "");
    return row;
}

int OutboxReadThreads()
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

std::vector<CMailItem> ReadOutboxItems(const std::string& folder, const ItemFileReader& read, bool withDeleted)
{
    std::vector<std::string> names;
    if (folder.empty() || !read || !ListDirectory(folder, names, ListFilter::FilesOnly, "*.txt"))
        return {};
    const std::unordered_set<std::string> hidden = ReadHiddenNames(folder);
    // Filtering comes before the result arrays are sized, so skipped files are never opened and
    // one index means the same file in `names`, `slots` and `ok`.
    std::erase_if(names, [&](const std::string& name) {
        return name == "custom.txt" || name == "list.txt" || (!withDeleted && hidden.count(name));
    });
    // A few files are read at once: after a restart each read waits for the disk, and a disk
    // answers several requests nearly as fast as one. The items keep the names' order.
    std::vector<CMailItem> slots(names.size());
    // Chars, not vector<bool>: its packed bits would make threads that set neighbouring flags
    // write to the same memory.
    std::vector<char> ok(names.size(), 0);
    std::atomic<std::size_t> next{0};
    constexpr std::size_t kChunk = 32;
    auto work = [&] {
        // Each fetch_add claims 32 indexes for one thread, so no file is read twice. With 70 names
        // the claims start at 0, 32 and 64, the last covering 64 to 69; later claims start at 96
        // or above and end the loop.
        for (std::size_t from; (from = next.fetch_add(kChunk)) < names.size();)
            for (std::size_t i = from; i < std::min(from + kChunk, names.size()); ++i) {
                slots[i].m_filePath = JoinPath(folder, names[i]);
                ok[i] = read(slots[i].m_filePath, slots[i]) ? 1 : 0;
            }
    };
    // 70 names allow at most 70 / 32 + 1 = 3 threads. Below 32 names no helper starts, and the
    // calling thread does all the reading.
    const int threads = std::min<int>(OutboxReadThreads(), static_cast<int>(names.size() / kChunk) + 1);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    // The helpers use `slots`, `ok` and `next` by reference, so they must have finished before the
    // results are moved out.
    for (std::thread& helper : helpers)
        helper.join();

    std::vector<CMailItem> items;
    items.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ok[i])
            items.push_back(std::move(slots[i]));
    return items;
}

int RemoveOrphanItemFolders(const std::string& folder, const std::set<std::string>& rowTitles, const std::string& root)
{
    std::vector<std::string> names;
    if (folder.empty() || !ListDirectory(folder, names, ListFilter::FoldersOnly))
        return 0;
    int removed = 0;
    for (const std::string& name : names) {
        // The attachment folder belongs to the folder itself, not to an item.
        if (name == "Attf" || rowTitles.count(name) || PathExists(JoinPath(folder, name + ".txt")))
            continue;
        if (RemoveDirectoryTree(JoinPath(folder, name), root))
            ++removed;
    }
    return removed;
}

int ReconcileOutboxAttachments(int listId, const DataFolderPaths& paths, const std::set<std::string>& keep)
{
    switch (listId) {
    case 0: return DeleteUnkept(paths.m_dohoAttf, "*", keep);
    case kMailDraftsListId:
        // In the item folder itself only "*.eml" files are candidates, which keeps the "*.txt"
        // items beside them out of reach.
        return DeleteUnkept(paths.m_ysndAttf, "*", keep) + DeleteUnkept(paths.m_ysndFolder, "*.eml", keep);
    case kMailHeldListId:
        return DeleteUnkept(paths.m_resvAttf, "*", keep) + DeleteUnkept(paths.m_resvFolder, "*.eml", keep);
    default: return 0;
    }
}

bool WriteEntryMark(const std::string& path, std::uint32_t flags, int mark)
{
    // The kinds are tested in this order, and flags with none of the tested bits fall through to
    // the vCard branch; 0x200000 itself is not checked.
    if (flags & 0x430000)
        return SetMailItemMark(path, mark);
    CContactRecord record;
    record.m_path = path;
    if (flags & 0x100000) {
        if (!ReadGroupListFile(record, nullptr))
            return false;
        // The header is one lower than the mark: mark 0 is stored as -1, mark 3 as 2.
        record.m_mark = mark - 1;
        return RewriteGroupListHeader(record);
    }
    // The file is rebuilt from the record below, so a card that was not read or is flagged foreign
    // is refused before anything is written.
    if (!ReadVcardFile(record) || record.m_foreign)
        return false;
    record.m_mark = mark;
    return WriteFileAtomic(path, BuildVcardText(record));
}

bool IsExistingTxtFile(std::string_view path)
{
    if (path.empty() || !FileExists(path))
        return false;
    const std::string extension = GetExtensionFromPath(path);
    return MatchPrefixNoCase(extension, "txt") == 3;
}

std::string SwapNameOrder(std::string_view text)
{
    if (text.empty())
        return {};
    // Counted over the whole text first, because a full stop separates only when it is the sole
    // one of these signs: "taro.yamada" has one and is split there, "a.b@c" has two and is not.
    // Double-byte characters are stepped over whole, since a Shift_JIS trail byte can equal '@'
    // (0x40).
    int stopsAndAts = 0;
    for (std::size_t i = 0; i < text.size(); i += IsSjisDoubleByte(text, i) ? 2 : 1)
        if (text[i] == '.' || text[i] == '@')
            ++stopsAndAts;
    std::size_t sep = std::string_view::npos;
    std::size_t sepLength = 1;
    for (std::size_t i = 0; i < text.size() && sep == std::string_view::npos;) {
        if (IsSjisDoubleByte(text, i)) {
            // 0x81 0x40 is the ideographic space in Shift_JIS; both bytes belong to the separator.
            if (static_cast<unsigned char>(text[i]) == 0x81 && text[i + 1] == 0x40) {
                sep = i;
                sepLength = 2;
            }
            i += 2;
            continue;
        }
        if (text[i] == ' ' || text[i] == ',' || (text[i] == '.' && stopsAndAts == 1))
            sep = i;
        ++i;
    }
    if (sep == std::string_view::npos)
        return std::string(text);
    const bool quoted = text.front() == '"';
    // A quoted text has its separator at index 1 or later, so the length cannot go below zero. For
    // "Yamada, Taro" in quotes the comma is at 7: `before` is Yamada, `after` is cut at the
    // closing quote, and the result is Taro,Yamada.
    std::string_view before = text.substr(quoted ? 1 : 0, sep - (quoted ? 1 : 0));
    std::string_view after = text.substr(sep + sepLength);
    if (quoted) {
        std::size_t close = after.find('"');
        if (close != std::string_view::npos)
            after = after.substr(0, close);
    }
    std::string out;
    out.reserve(text.size());
    // Each ASCII blank of the tail is dropped, not just leading ones: "A B C" becomes "BC A".
    // Going byte by byte splits no character, as 0x20 is not a Shift_JIS trail byte.
    for (char ch : after)
        if (ch != ' ')
            out += ch;
    out.append(text.substr(sep, sepLength));
    out.append(before);
    return out;
}

std::string MakeEmptyString(std::string_view)
{
    return {};
}

std::string MakeEmptyStringEx(std::string_view, int, int)
{
    return {};
}

} // namespace brl
