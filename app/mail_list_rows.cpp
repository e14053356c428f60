// Mail-list rows over the address-list model.
#include "app/mail_list_rows.h"

#include "addrlist/address_book.h"
#include "core/dates.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/stored_mail.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>

namespace brl {

namespace {

// Builds, sorts, updates and reads back the rows of mail lists, and fills mail entries from stored
// files. SetupMailListColumns must run first: it lays out the list and returns the column indexes
// that the other functions use, where a negative index is a column the list lacks. An entry goes
// through FillMailRowCells to its cells and image, and InsertMailRow appends them or places them
// by the list's sort state, which SortMailListRows sets. RowToMailEntry goes the other way, with
// the flags kept as decimal text in a column of width 0.
int Align(int format)
{
    return format == kColumnRight ? 1 : format == kColumnCenter ? 2 : 0;
}

void Put(std::vector<std::string>& cells, int column, std::string text)
{
    // Text for a column the list lacks is dropped here, so callers need not test each index.
    if (column >= 0 && column < static_cast<int>(cells.size()))
        cells[static_cast<std::size_t>(column)] = std::move(text);
}

std::string_view SkipBlanks(std::string_view text)
{
    // Returns a part of the same text without a copy, which FillMailRowCells needs for its views.
    // Tabs are kept.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The file's last-write time as the trash shows it; empty when the file cannot be read.
std::string FormatWriteTime(const std::string& path)
{
    const std::int64_t seconds = GetModifiedTime(path);
    if (seconds < 0)
        return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // The month in std::tm counts from 0 and the year from 1900, hence the two additions.
    return Format("%02d:%02d %02d/%02d/%04d", local.tm_hour, local.tm_min, local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
}

std::string FileCell(const std::string& path, int listId, const MailRowEnv& env)
{
    // With a row context the cell holds a text made for this list, which has to be resolved again
    // before it serves as a path; without one it is the path itself.
    return env.rowContext ? MakeRowFileText(path, listId, *env.rowContext) : path;
}

// The trash names a file's folder: below the external store's mirror its relative path,
// else the folder's own name.
std::string FolderCell(const std::string& path, const std::string& mirror)
{
    const std::string folder = GetFolderFromPath(path);
    // With the mirror "/m/Ext", a file "/m/Ext/A/B/1.eml" shows "A/B". The separator test keeps
    // "/m/Ext2" out, and a file directly in the mirror shows the mirror's own name.
    if (!mirror.empty() && folder.size() > mirror.size() && folder.compare(0, mirror.size(), mirror) == 0
        && folder[mirror.size()] == '/')
        return folder.substr(mirror.size() + 1);
    return GetFileNameFromPath(folder);
}

// A sort key: numbers for the image, size and date columns, bytes for the rest.
struct SortKey {
    bool numeric = false;
    std::int64_t number = 0;
    // Points into the cell it was made from, so a key must not outlive or outlast a move of its
    // row.
    std::string_view text;
};

bool KeyLess(const SortKey& a, const SortKey& b)
{
    // Looks at one side only: both keys must come from the same column, which makes them of one
    // kind.
    if (a.numeric)
        return a.number < b.number;
    return a.text < b.text;
}

// Images, sizes and dates sort by number, other cells byte by byte.
bool SortsByNumber(const MailListColumns& columns, int column)
{
    // Must name the same columns as KeyOf. SortMailListRows reads only the number when this is
    // true, and a text column listed here would give 0 for each row and stay unsorted.
    return column == columns.image || column == columns.size || columns.IsDateColumn(column);
}

SortKey KeyOf(const MailListColumns& columns, int column, std::string_view cell, int image)
{
    SortKey key;
    // Callers pass a column of 0 or more, so a column the list lacks, with its negative index,
    // does not match here.
    if (column == columns.image) {
        key.numeric = true;
        key.number = image;
    } else if (column == columns.size) {
        key.numeric = true;
        // The copy supplies the closing zero that strtoll needs and a view does not promise. A
        // cell without digits sorts as 0.
        key.number = std::strtoll(std::string(cell).c_str(), nullptr, 10);
    } else if (columns.IsDateColumn(column)) {
        key.numeric = true;
        key.number = DisplayDateToMinutes(cell);
    } else {
        key.text = cell;
    }
    return key;
}

bool IsSlotList(int listId)
{
    return listId >= kFirstSlotListId && listId <= kLastSlotListId;
}

// The image of a file row in a project list slot.
int SlotFileImage(const CMailEntry& entry, bool certificateDialogs)
{
    // The kind wins over the file's extension, so such an entry gets image 28 even when it is an
    // "eml" file.
    if (entry.m_kind >= 1 && entry.m_kind <= 4)
        return 28;
    const std::string extension = GetExtensionFromPath(entry.m_filePath);
    if (extension == "eml") {
        // The signs for S/MIME mails appear only with certificate dialogs; without them these
        // mails fall through to the tests of the file name.
        if (certificateDialogs) {
            const bool smime = entry.m_flags & kMailSmime;
            const bool enveloped = entry.m_flags & kMailEnveloped;
            if (smime && enveloped)
                return 36;
            if (smime)
                return 33;
            if (enveloped)
                return 35;
        }
        if (!HasMailStateSuffix(entry.m_filePath))
            return 5;
        return IsScrambledMailFile(entry.m_filePath) ? 30 : 31;
    }
    // The result is compared with the length of the prefix, so longer extensions that begin with
    // "cer" match too.
    if (MatchPrefixNoCase(extension, "cer") == 3)
        return 34;
    if (MatchPrefixNoCase(extension, "vcf") == 3)
        return 8;
    if (MatchPrefixNoCase(extension, "contact") == 7)
        return 32;
    return 5;
}

int InsertSlotMailRow(AddressListModel& list, const CMailEntry& entry, const MailRowEnv& env)
{
    static constexpr const char* kKindLetters[] = {"", "N", "U", "C", "M"};
    // At least eight cells are made, even for a list with fewer columns.
    std::vector<std::string> cells(static_cast<std::size_t>(std::max(list.ColumnCount(), 8)));
    // The range test guards the index into the letters; a kind outside 1 to 4 leaves the cell
    // empty.
    Put(cells, SlotMailColumns::kKind, entry.m_kind >= 1 && entry.m_kind <= 4 ? kKindLetters[entry.m_kind] : "");
    Put(cells, SlotMailColumns::kFromName, entry.m_fromName);
    Put(cells, SlotMailColumns::kFromAddress, entry.m_fromAddress);
    Put(cells, SlotMailColumns::kSubject, entry.m_subject);
    Put(cells, SlotMailColumns::kDate, entry.m_date);
    Put(cells, SlotMailColumns::kFile, entry.m_filePath);
    Put(cells, SlotMailColumns::kFlags, std::to_string(entry.m_flags));
    // Made after the last Put, because Put replaces the strings and would leave earlier views
    // dangling.
    std::vector<std::string_view> views(cells.begin(), cells.end());
    const int row = list.AppendRow(views, SlotFileImage(entry, env.certificateDialogs));
    list.Changed = 1;
    return row;
}

} // namespace

MailListColumns SetupMailListColumns(AddressListModel& list, const ColumnSet& set, int kind)
{
    list.ClearColumns();
    list.DeleteAllItems();
    // Sets the global column indexes read below. They are shared by the lists, so they are copied
    // into the result at once and a later setup for another list does not disturb this one.
    BindColumnIndexes(set);
    for (const ColumnDefinition& d : set)
        if (!d.caption.empty() && d.shown)
            list.AddColumn(d.caption, d.width, Align(d.format));
    MailListColumns c;
    c.kind = kind;
    if (kind == kTrashColumns) {
        c.image = g_trashColKind;
        c.reply = g_trashColReply;
        c.mark = g_trashColMark;
        c.date = g_trashColDeletedDate;
        c.receivedDate = g_trashColReceivedDate;
        c.fromAddress = g_trashColFromAddress;
        c.fromName = g_trashColFromName;
        c.to = g_trashColTo;
        c.subject = g_trashColSubject;
        c.size = g_trashColSize;
        c.mailer = g_trashColMailer;
        c.folder = g_trashColFolder;
    } else if (kind == kReceivedMailColumns) {
        c.image = g_recvColState;
        c.reply = g_recvColReply;
        c.mark = g_recvColMark;
        c.date = g_recvColSentDate;
        c.fromAddress = g_recvColFromAddress;
        c.fromName = g_recvColFromName;
        c.subject = g_recvColSubject;
        c.size = g_recvColSize;
        c.receivedDate = g_recvColReceivedDate;
        c.to = g_recvColTo;
        c.mailer = g_recvColMailer;
    } else if (kind == kOutboxColumns) {
        c.image = g_outColKind;
        c.extra = g_outColExtra;
        c.mark = g_outColMark;
        c.to = g_outColTo;
        c.fromName = g_outColFromName;
        c.subject = g_outColSubject;
        c.date = g_outColSaved;
        c.server = g_outColServer;
        c.size = g_outColSize;
    }
    // The index is taken before the column is added. With nine shown columns the file column is 9,
    // the flag column 10 and the count 11; an outbox has no flag column and ends with a count of
    // 10.
    c.file = list.ColumnCount();
    list.AddColumn("ﾌｧｲﾙ名"_sj, 0);
    if (kind == kTrashColumns || kind == kReceivedMailColumns) {
        c.flag = list.ColumnCount();
        list.AddColumn("Flag", 0);
    }
    c.count = list.ColumnCount();
    // Comes last, so that the new and still empty list starts as unchanged.
    list.Changed = 0;
    return c;
}

int GetMailRowImage(const CMailEntry& entry, bool certificateDialogs)
{
    const std::uint32_t f = entry.m_flags;
    const bool smime = f & kMailSmime;
    const bool enveloped = f & kMailEnveloped;
    // The order of the tests is the order of precedence. With certificate dialogs an S/MIME mail
    // shows 36 or 33 before anything else counts; without them it goes on to the tests below.
    if (certificateDialogs) {
        if (smime && enveloped)
            return 36;
        if (smime)
            return 33;
    }
    if (f & 0x400)
        return 26;
    if (enveloped)
        return 35;
    // Read and unread mails rank their signs differently: with both an attachment and HTML, a read
    // mail shows 2 for the attachment and an unread one 4 for the HTML.
    if (f & kMailRead) {
        if (smime && certificateDialogs)
            return 33;
        if (f & kMailHasAttachment)
            return 2;
        if (f & kMailHasHtml)
            return 3;
        return 0;
    }
    if (f & kMailHasHtml)
        return 4;
    if (f & kMailHasAttachment)
        return 1;
    return 5;
}

void FillMailRowCells(const CMailEntry& entry, int listId, const MailListColumns& c, const MailRowEnv& env, int& image,
                      MailRowCells& out)
{
    const std::size_t count = static_cast<std::size_t>(std::max(c.count, 0));
    // The views are reset for each row, while the owned strings only grow in number and are reused
    // from row to row. They get their full count before the first cell is made, since a later
    // resize could move the strings that views point to.
    out.views.assign(count, std::string_view());
    if (out.owned.size() < count)
        out.owned.resize(count);
    // A cell is the entry's own text where it is shown as it is; only the others are made.
    auto view = [&](int column, std::string_view text) {
        // The text must belong to the entry, not to a temporary: the views are valid only as long
        // as the entry is unchanged and the same buffers are not filled again.
        if (column >= 0 && column < static_cast<int>(count))
            out.views[static_cast<std::size_t>(column)] = text;
    };
    auto make = [&](int column, std::string text) {
        if (column >= 0 && column < static_cast<int>(count)) {
            std::string& cell = out.owned[static_cast<std::size_t>(column)];
            cell = std::move(text);
            out.views[static_cast<std::size_t>(column)] = cell;
        }
    };
    image = GetMailRowImage(entry, env.certificateDialogs);
    make(c.reply, FormatReplyCell(entry));
    make(c.mark, FormatMarkCell(entry));
    view(c.receivedDate, entry.m_receivedDate);
    view(c.subject, entry.m_subject);
    make(c.size, std::to_string(entry.m_size));
    // Skips the four characters of "To: " and further blanks, so "To:  Ann" shows "Ann"; a line
    // with nothing after the field name shows an empty cell.
    view(c.to, entry.m_toLine.size() <= 4 ? std::string_view() : SkipBlanks(std::string_view(entry.m_toLine).substr(4)));
    view(c.mailer, entry.m_mailer);
    view(c.fromAddress, entry.m_fromAddress);
    if (c.IsTrash()) {
        // In the trash this column shows when the file was last written, not the date of the mail.
        make(c.date, FormatWriteTime(entry.m_filePath));
        view(c.fromName, entry.m_fromName);
        make(c.folder, FolderCell(entry.m_filePath, env.externalMirror));
    } else {
        // An entry with neither sender nor date has nothing to show here, so the file's creation
        // time stands in.
        if (entry.m_fromAddress.empty() && entry.m_date.empty())
            make(c.date, FormatFileCreationTime(entry.m_filePath));
        else
            view(c.date, entry.m_date);
        // In a list without an address column the address takes the place of a missing name, or
        // the sender would not be seen at all.
        view(c.fromName, c.fromAddress < 0 && entry.m_fromName.empty() ? entry.m_fromAddress : entry.m_fromName);
    }
    if (env.rowContext)
        make(c.file, MakeRowFileText(entry.m_filePath, listId, *env.rowContext));
    else
        view(c.file, entry.m_filePath);
    // Decimal text that MailRowFlags reads back: 0x2000 is stored as "8192".
    make(c.flag, std::to_string(entry.m_flags));
}

std::vector<std::string> MakeMailRowCells(const CMailEntry& entry, int listId, const MailListColumns& c,
                                          const MailRowEnv& env, int& image)
{
    MailRowCells cells;
    FillMailRowCells(entry, listId, c, env, image, cells);
    // Copies the texts, because the views point into the entry and into local buffers that end
    // with this call.
    return std::vector<std::string>(cells.views.begin(), cells.views.end());
}

namespace {

int SortedInsertPosition(const AddressListModel& list, const MailListColumns& columns,
                         const std::vector<std::string_view>& cells, int image)
{
    const int rows = list.GetItemCount();
    const int column = list.SortColumn;
    // Without a valid sort column the row goes to the end.
    if (column < 0 || column >= static_cast<int>(cells.size()))
        return rows;
    const SortKey mine = KeyOf(columns, column, cells[static_cast<std::size_t>(column)], image);
    const bool ascending = list.SortAscending != 0;
    for (int r = 0; r < rows; ++r) {
        const SortKey key = KeyOf(columns, column, list.GetItemText(r, column), list.GetImage(r));
        // The rows must already be in the list's order. A new 20 in ascending 10, 20, 20, 30 lands
        // at index 3, after its equals; in descending 30, 20, 20, 10 it lands at index 1, before
        // them.
        if (ascending ? KeyLess(mine, key) : !KeyLess(mine, key))
            return r;
    }
    return rows;
}

} // namespace

int FindSortedInsertPosition(const AddressListModel& list, const MailListColumns& columns,
                             const std::vector<std::string>& cells, int image)
{
    return SortedInsertPosition(list, columns, std::vector<std::string_view>(cells.begin(), cells.end()), image);
}

int InsertMailRow(AddressListModel& list, const MailListColumns& columns, const CMailEntry& entry, int listId,
                  bool sorted, const MailRowEnv& env, MailRowCells& scratch)
{
    // Slot lists have fixed columns of their own, so the column indexes, the sorted wish and the
    // scratch buffers are not used, and the row is appended.
    if (IsSlotList(listId))
        return InsertSlotMailRow(list, entry, env);
    int image = 0;
    FillMailRowCells(entry, listId, columns, env, image, scratch);
    const int row = sorted ? list.InsertRow(SortedInsertPosition(list, columns, scratch.views, image), scratch.views, image)
                           : list.AppendRow(scratch.views, image);
    list.Changed = 1;
    return row;
}

int InsertMailRow(AddressListModel& list, const MailListColumns& columns, const CMailEntry& entry, int listId,
                  bool sorted, const MailRowEnv& env)
{
    // Makes new buffers for one row. A caller with many rows can pass its own to the other
    // overload and have them reused.
    MailRowCells scratch;
    return InsertMailRow(list, columns, entry, listId, sorted, env, scratch);
}

std::vector<int> SortMailListRows(AddressListModel& list, const MailListColumns& columns, int column, bool ascending)
{
    const int rows = list.GetItemCount();
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    // An invalid column changes neither the rows nor the sort state and returns the order 0, 1, 2
    // and so on.
    if (column < 0 || column >= list.ColumnCount())
        return order;
    if (SortsByNumber(columns, column)) {
        // Numbers (dates, sizes, images) sort as pairs of 16 bytes, the row's index breaking
        // ties the way a stable sort would: half the memory of the general keys, on the path
        // of every folder shown by date.
        struct NumberKey {
            std::int64_t number;
            int row;
        };
        std::vector<NumberKey> keys(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            keys[static_cast<std::size_t>(r)] = {KeyOf(columns, column, list.GetItemText(r, column), list.GetImage(r)).number, r};
        // Descending turns only the numbers round, not the tie-break: sizes 5, 7, 5 give the order
        // 0, 2, 1 ascending and 1, 0, 2 descending.
        std::sort(keys.begin(), keys.end(), [ascending](const NumberKey& x, const NumberKey& y) {
            if (x.number != y.number)
                return ascending ? x.number < y.number : y.number < x.number;
            return x.row < y.row;
        });
        for (int r = 0; r < rows; ++r)
            order[static_cast<std::size_t>(r)] = keys[static_cast<std::size_t>(r)].row;
    } else {
        std::vector<SortKey> keys(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            keys[static_cast<std::size_t>(r)] = KeyOf(columns, column, list.GetItemText(r, column), list.GetImage(r));
        // Keys stay at their old row index and only the indexes in order move. Descending swaps
        // the two sides; negating the result would call equal keys less than each other, which the
        // sort does not allow.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const SortKey& x = keys[static_cast<std::size_t>(a)];
            const SortKey& y = keys[static_cast<std::size_t>(b)];
            return ascending ? KeyLess(x, y) : KeyLess(y, x);
        });
    }   // the text keys point into rows that are about to move: gone before they do
    list.ReorderRows(order);
    // Kept in the list because SortedInsertPosition places later rows by it.
    list.SortColumn = column;
    list.SortAscending = ascending ? 1 : 0;
    // Each element is the old index of the row that now stands at that place, so a caller can
    // carry over its own row numbers.
    return order;
}

int InsertItemRow(AddressListModel& trash, const MailListColumns& c, const CMailItem& item, int sourceListId,
                  int recipientKind, const MailRowEnv& env)
{
    const std::string name = GetFileNameFromPath(item.m_filePath);
    // The first letter of the file name picks the image below; an empty name gets the default.
    const char letter = name.empty() ? '\0' : name.front();
    // Image 14, no flags and an empty folder remain for a source list not named below.
    int image = 14;
    std::uint32_t flags = 0;
    std::string folder;
    switch (sourceListId) {
    case kMailDraftsListId:
        image = letter == 'N' ? 9 : 10;
        flags = 0x10000;
        folder = "下書き"_sj;
        break;
    case kMailSentListId:
        switch (letter) {
        case 'R': image = 12; break;
        case 'A': image = 13; break;
        case 'N': image = 15; break;
        case 'S': image = 16; break;
        case 'F': image = 22; break;
        case 'U': image = 23; break;
        default: image = 14; break;
        }
        // The flag records the list the item came from, as the row itself now stands in the trash:
        // 0x400000 is stored as "4194304".
        flags = 0x400000;
        folder = "送信済み"_sj;
        break;
    case kMailHeldListId:
        image = letter == 'N' ? 25 : 24;
        flags = 0x20000;
        folder = "未送信"_sj;
        break;
    case kMailRecipientListId:
        // A group list, kind 0, gets image 7 and flag 0x100000; both kinds of vCard share flag
        // 0x200000 and differ in the image.
        image = recipientKind == 1 ? 6 : recipientKind == 2 ? 8 : 7;
        flags = recipientKind == 0 ? 0x100000 : 0x200000;
        folder = "宛先リスト"_sj;
        break;
    default:
        break;
    }
    std::string address, displayName;
    // Takes apart what AddDeletedFilesToTrash joined for a vCard.
    SplitNameAndAddress(item.m_from, address, displayName);
    std::vector<std::string> cells(static_cast<std::size_t>(c.count));
    Put(cells, c.mark, item.m_mark > 0 ? GetMarkSymbol(item.m_mark) : std::string());
    // The file's write time fills the date column; the item's own date goes to the column for
    // received dates.
    Put(cells, c.date, FormatWriteTime(item.m_filePath));
    Put(cells, c.receivedDate, item.m_date);
    Put(cells, c.fromAddress, address);
    Put(cells, c.fromName, displayName);
    Put(cells, c.subject, item.m_subject);
    Put(cells, c.to, item.m_to);
    const std::int64_t size = GetFileSize(item.m_filePath);
    // A file whose size cannot be read shows 0 instead of a negative number.
    Put(cells, c.size, std::to_string(size < 0 ? 0 : size));
    Put(cells, c.folder, folder);
    Put(cells, c.file, FileCell(item.m_filePath, kMailTrashListId, env));
    Put(cells, c.flag, std::to_string(flags));
    const std::vector<std::string_view> views(cells.begin(), cells.end());
    // The place is found from the finished cells and the image, since either may hold the sort
    // key.
    trash.InsertRow(FindSortedInsertPosition(trash, c, cells, image), views, image);
    trash.Changed = 1;
    return 0;
}

void RowToMailEntry(CMailEntry& entry, const AddressListModel& list, const MailListColumns& c, int row,
                    const std::string& filePath)
{
    // A column the list lacks reads as empty text.
    auto cell = [&](int column) { return std::string(column >= 0 ? list.GetItemText(row, column) : ""); };
    // Fields without a column keep what the caller had in the entry; the Cc line has none and is
    // not touched.
    if (c.reply >= 0)
        entry.m_replyState = ReplyStateFromSymbol(cell(c.reply));
    if (c.mark >= 0) {
        entry.m_markText = cell(c.mark);
        entry.m_mark = MarkFromSymbol(entry.m_markText);
    }
    // For a trash row this is the write time that FillMailRowCells put there, not the date of the
    // mail.
    if (c.date >= 0)
        entry.m_date = cell(c.date);
    if (c.receivedDate >= 0)
        entry.m_receivedDate = cell(c.receivedDate);
    if (c.fromAddress >= 0)
        entry.m_fromAddress = cell(c.fromAddress);
    if (c.fromName >= 0)
        entry.m_fromName = cell(c.fromName);
    // The field name is put back because readers of this line skip its first four characters.
    if (c.to >= 0)
        entry.m_toLine = "To: " + cell(c.to);
    entry.m_subject = cell(c.subject);
    if (c.size >= 0)
        entry.m_size = std::strtoll(cell(c.size).c_str(), nullptr, 10);
    if (c.mailer >= 0)
        entry.m_mailer = cell(c.mailer);
    // The path comes from the caller, since the file cell may hold a text that is not a full path.
    entry.m_filePath = filePath;
    entry.m_flags = MailRowFlags(list, c, row);
}

void UpdateMailRowState(AddressListModel& list, const MailListColumns& c, int row, const CMailEntry& entry, int listId,
                        const MailRowEnv& env)
{
    // A row number that no longer fits the list is ignored.
    if (row < 0 || row >= list.GetItemCount())
        return;
    list.SetImage(row, GetMailRowImage(entry, env.certificateDialogs));
    if (c.reply >= 0)
        list.SetItemText(row, c.reply, FormatReplyCell(entry));
    if (c.mark >= 0)
        list.SetItemText(row, c.mark, FormatMarkCell(entry));
    // The file name can carry the state, so the file cell is written along with the mark and the
    // flags. The row keeps its place even when the list is sorted by a column changed here.
    if (c.file >= 0)
        list.SetItemText(row, c.file, FileCell(entry.m_filePath, listId, env));
    if (c.flag >= 0)
        list.SetItemText(row, c.flag, std::to_string(entry.m_flags));
    list.Changed = 1;
}

int ReplyStateOfComposeKind(int composeKind)
{
    // The two number ranges overlap with different meanings: compose kind 10 gives state 5, while
    // compose kind 5 gives state 6. Kinds not listed give 0.
    switch (composeKind) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 9: return 4;
    case 10: return 5;
    case 5: return 6;
    default: return 0;
    }
}

std::uint32_t MailRowFlags(const AddressListModel& list, const MailListColumns& columns, int row)
{
    // A result of 0 can mean no flags, no flag column or no such row.
    if (columns.flag < 0 || row < 0 || row >= list.GetItemCount())
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(std::string(list.GetItemText(row, columns.flag)).c_str(), nullptr, 10));
}

namespace {

bool ParseEntry(CMailEntry& entry, int flags, const std::string& attachmentFolder)
{
    const std::int64_t size = GetFileSize(entry.m_filePath);
    // Leaves the entry untouched when the file's size cannot be read.
    if (size < 0)
        return false;
    entry.m_size = size;
    // A copy, because the parser fills the entry that holds the path; path and size are put back
    // after it.
    const std::string path = entry.m_filePath;
    StoredMailRequest request;
    request.flags = flags;
    request.mailPath = path;
    request.attachmentFolder = attachmentFolder;
    std::string output;
    const bool ok = ParseStoredMail(request, entry, output);
    entry.m_filePath = path;
    entry.m_size = size;
    // The state a stored mail's name carries wins over what the parse guessed.
    if (HasMailStateSuffix(path)) {
        // Reply state and mark are replaced even when the name gives 0 for them, and this happens
        // after a failed parse too.
        int reply = 0, mark = 0;
        entry.m_flags = DecodeItemFileNameFlags(GetFileNameFromPath(path), entry.m_flags, &reply, &mark);
        entry.m_replyState = reply;
        entry.m_mark = mark;
    }
    return ok;
}

} // namespace

bool ParseMailEntryFile(CMailEntry& entry, const std::string& attachmentFolder)
{
    return ParseEntry(entry, kParseRawText, attachmentFolder);
}

bool ParseMailEntryFileFull(CMailEntry& entry)
{
    // The header pass: a list row needs the header only, and the state the name keeps.
    return ParseEntry(entry, kParseRawText | kParseHeaderOnly, GetAttachmentFolder());
}

bool ParseMailEntryText(CMailEntry& entry, const std::string& text, const std::string& attachmentFolder)
{
    // The reading of a text in memory is a window's: one that shows nothing serves.
    StoredMailWindow noWindow;
    StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = text;
    request.attachmentFolder = attachmentFolder;
    request.window = &noWindow;
    // Tells the parser that the path holds the mail's text. It is taken off again below whatever
    // the result, so that it does not stay in the entry's flags.
    entry.m_flags |= kMailPathIsText;
    std::string output;
    const bool ok = ParseStoredMail(request, entry, output);
    entry.m_flags &= ~kMailPathIsText;
    return ok;
}


void FillRecordFromVcard(CMailEntry& entry)
{
    CContactRecord card;
    card.m_path = entry.m_filePath;
    // Without a readable card that has an address the entry stays as it was.
    if (!ReadVcardFile(card) || card.m_mailAddress.empty())
        return;
    entry.m_fromAddress = card.m_mailAddress;
    // The first name that is not empty wins, in this order; when all are empty the entry keeps its
    // former name.
    for (const std::string* name : {&card.m_recipientName, &card.m_displayName, &card.m_familyName, &card.m_givenName})
        if (!name->empty()) {
            entry.m_fromName = *name;
            break;
        }
    entry.m_subject = GetFileNameFromPath(entry.m_filePath);
    entry.m_date = FormatWriteTime(entry.m_filePath);
}

void MarkSortedColumn(AddressListModel& list, int columnCount, int sortColumn, bool ascending)
{
    const std::string down = "▼"_sj;
    const std::string up = "▲"_sj;
    for (int c = 0; c < columnCount && c < list.ColumnCount(); ++c) {
        std::string caption = list.Column(c).caption;
        // Old marks are cut off first, otherwise each call would add another. "Size▲" sorted
        // ascending becomes "Size▼".
        for (const std::string* mark : {&down, &up})
            if (caption.size() >= mark->size() && caption.compare(caption.size() - mark->size(), mark->size(), *mark) == 0)
                caption.resize(caption.size() - mark->size());
        // A sort column outside the range, such as -1, only clears the marks.
        if (c == sortColumn)
            caption += ascending ? down : up;
        list.SetColumnCaption(c, caption);
    }
}

} // namespace brl
