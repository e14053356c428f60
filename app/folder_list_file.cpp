// list.txt of the mail lists, the list-file paths and the status lines.
#include "app/folder_list_file.h"

#include "core/dates.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"

#include <cstdlib>

namespace brl {

namespace {

// Converts between the rows of a list and the TAB-closed lines of a list file, and derives file
// paths and status texts from a list id. For saving, ListFileLastColumn gives the last column to
// keep, FormatFolderListRows builds the whole text and WriteFolderListRows writes it;
// ReadFolderListRows takes the same layout apart and appends to the list it is given. Both
// directions must agree on withImages, which decides whether field 0 is an image mark or the text
// of column 0. No function here keeps state between calls.
constexpr std::size_t kMaxCellBytes = 259;
constexpr std::size_t kMaxLineBytes = 3119;

// The closing TAB is written for an empty or cut cell too: the reader counts fields by their TABs,
// so a missing one would shift the later columns.
void AppendCell(std::string& out, std::string_view cell)
{
    // A cell that fits is copied whole, then its tabs and line breaks become blanks: no
    // byte of a double-byte character is one of them, so the result is that of the walk below.
    if (cell.size() <= kMaxCellBytes) {
        const std::size_t at = out.size();
        out.append(cell);
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n')
                out[i] = ' ';
        out += '\t';
        return;
    }
    // One pass: the cell is cut before a character that would pass kMaxCellBytes, and line
    // breaks and tabs of single-byte characters become blanks.
    std::size_t i = 0;
    // Only cells over 259 bytes come here, so the walk ends at one of the limit checks. A
    // double-byte character starting at byte 258 fails on 258 + 2 > 259 and the cell ends at 258
    // bytes; a single byte there still fits and gives 259.
    while (i < cell.size()) {
        const char ch = cell[i];
        if (static_cast<unsigned char>(ch) >= 0x80 && IsSjisDoubleByte(cell, i)) {
            if (i + 2 > kMaxCellBytes)
                break;
            out.append(cell.data() + i, 2);
            i += 2;
            continue;
        }
        if (i + 1 > kMaxCellBytes)
            break;
        out += ch == '\t' || ch == '\r' || ch == '\n' ? ' ' : ch;
        ++i;
    }
    out += '\t';
}

// True only strictly below root: root itself fails the length test, and the '/' test keeps
// /mail/store2 from counting as inside /mail/store. root must come without a trailing '/'.
bool InsideMirror(const std::string& path, const std::string& root)
{
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0
        && path[root.size()] == '/';
}

} // namespace

// The result is an inclusive bound: 1 means that columns 0 and 1 are kept. Callers must check for
// -1 before formatting, since FormatRows would still write field 0 of each row.
int ListFileLastColumn(int listId, const MailListColumns& columns)
{
    switch (listId) {
    case kMailBackupListId:
    case kMailExternalListId:
    case kMailTrashListId:
    case kMailSpamListId:
        return columns.flag;
    case kMailDraftsListId:
    case kMailSentListId:
    case kMailHeldListId:
    case kMailRecipientListId:
        return columns.file;
    case kSpamSenderListId:
        return 1;
    default:
        return -1;
    }
}

namespace {

// The list itself, or a copy of its rows made for another thread.
template <class Rows>
std::string FormatRows(const Rows& list, int lastColumn, bool withImages)
{
    // The text is sized once: a list of 100,000 rows is megabytes, and growing it by doubling
    // copies it over and over.
    std::size_t size = 0;
    for (int r = 0, n = list.GetItemCount(); r < n; ++r) {
        // Allows 8 bytes for the image field and 2 for CR LF. The sum is only a reservation, so a
        // longer image number merely makes the string grow.
        size += 8 + 2;
        for (int c = withImages ? 1 : 0; c <= lastColumn; ++c)
            size += std::min(list.GetItemText(r, c).size(), kMaxCellBytes) + 1;
    }
    std::string out;
    out.reserve(size);
    for (int r = 0, n = list.GetItemCount(); r < n; ++r) {
        if (withImages) {
            // The mark takes exactly one byte, so the reader finds the number from the second byte
            // on: a selected row with image 12 starts with F12.
            out += list.IsSelected(r) ? 'F' : ' ';
            out += std::to_string(list.GetImage(r));
            out += '\t';
        } else {
            AppendCell(out, list.GetItemText(r, 0));
        }
        for (int c = 1; c <= lastColumn; ++c)
            AppendCell(out, list.GetItemText(r, c));
        out += "\r\n";
    }
    return out;
}

} // namespace

std::string FormatFolderListRows(const AddressListModel& list, int lastColumn, bool withImages)
{
    return FormatRows(list, lastColumn, withImages);
}

std::string FormatFolderListRows(const ListRowsCopy& rows, int lastColumn, bool withImages)
{
    return FormatRows(rows, lastColumn, withImages);
}

bool WriteFolderListRows(const std::string& path, const AddressListModel& list, int lastColumn, bool withImages)
{
    return WriteFileAtomic(path, FormatFolderListRows(list, lastColumn, withImages));
}

bool ReadFolderListRows(const std::string& path, AddressListModel& list, bool withImages, int* firstSelected)
{
    // Set before the file is read, so a failed read leaves -1 as well.
    if (firstSelected)
        *firstSelected = -1;
    std::string text;
    if (!ReadWholeFile(path, text))
        return false;
    const int columns = list.ColumnCount();
    // The cells are views into text and are valid only while this function runs.
    std::vector<std::string_view> cells(static_cast<std::size_t>(std::max(columns, 1)));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        // A line of 5000 bytes is taken as pieces of 3119 and 1881. The next piece starts at the
        // cut itself, as there is no line feed to step over.
        if (end - pos > kMaxLineBytes) {
            end = pos + kMaxLineBytes;
            next = end;
        }
        std::string_view line(text.data() + pos, end - pos);
        pos = next;
        // Only the fields that a TAB closes count.
        const std::size_t lastTab = line.rfind('\t');
        if (lastTab == std::string_view::npos)
            continue;
        line = line.substr(0, lastTab + 1);
        // Without this, a row with fewer fields would repeat cells of the row before.
        for (auto& cell : cells)
            cell = {};
        int image = 0;
        bool selected = false;
        int field = 0;
        std::size_t start = 0;
        while (start < line.size()) {
            // The line ends with a TAB here, so the search always succeeds and the loop stops
            // exactly at the line's end.
            const std::size_t tab = line.find('\t', start);
            const std::string_view value = line.substr(start, tab - start);
            if (field == 0 && withImages) {
                selected = !value.empty() && value.front() == 'F';
                // atoi needs a terminating zero, which a view into the line does not have, hence
                // the temporary string. A field of one byte or none gives image 0.
                image = value.size() > 1 ? std::atoi(std::string(value.substr(1)).c_str()) : 0;
            } else if (field < columns) {
                // Fields past the list's last column are dropped, so a file with more columns
                // still loads.
                cells[static_cast<std::size_t>(field)] = value;
            }
            ++field;
            start = tab + 1;
        }
        const int row = list.AppendRow(cells, image);
        if (selected) {
            list.SetSelected(row, true);
            if (firstSelected && *firstSelected < 0)
                *firstSelected = row;
        }
    }
    return true;
}

std::string GetFolderListFilePath(int listId, const ListFilePlaces& places)
{
    // This also guards the substr below, which skips the root and one '/'. Root /s, folder /s/a/b
    // and mirror /m give /m/a/b/list.txt; the root folder itself gives the empty text.
    if (listId != kMailExternalListId || places.storeMirror.empty() || !InsideMirror(places.currentStoreFolder, places.storeRoot))
        return {};
    return JoinPath(places.storeMirror, places.currentStoreFolder.substr(places.storeRoot.size() + 1), "list.txt");
}

std::string GetCustomFilePath(int listId, const ListFilePlaces& places)
{
    const std::string custom = "custom.txt";
    auto under = [&](const std::string& folder, const std::string& name) {
        // An unset folder gives the empty text, not a bare file name that would be taken relative
        // to the current folder.
        return folder.empty() ? std::string() : JoinPath(folder, name);
    };
    // Slot ids are settled here and never reach the switch, so a slot not in use gives the empty
    // text without the error box.
    if (CListSlotTable::IsSlotId(listId)) {
        if (!places.slotTable)
            return {};
        for (int i = 0; i < CListSlotTable::kSlotCount; ++i) {
            const CListSlot& slot = (*places.slotTable)[i];
            if (slot.m_controlId == listId && slot.m_inUse)
                return under(slot.m_folderPath, custom);
        }
        return {};
    }
    switch (listId) {
    case kMailTrashListId:
        return under(JoinPath(places.mailRoot, "Dust"), custom);
    case kMailSpamListId:
        return under(JoinPath(places.mailRoot, "Spam"), custom);
    case kMailDraftsListId:
        return under(JoinPath(places.mailRoot, "Ysnd"), custom);
    case kMailSentListId:
        return under(JoinPath(places.mailRoot, "Send"), custom);
    case kMailHeldListId:
        return under(JoinPath(places.mailRoot, "Resv"), custom);
    case kSpamSenderListId:
        return under(places.mailRoot, "cus_spamd.txt");
    case kMailRecipientListId:
        return under(places.mailRoot, "cus_meibo.txt");
    case 1261:
        return under(places.mailRoot, "cus_meibol.txt");
    case kMailBackupListId:
        return under(places.backupRoot, custom);
    case kMailExternalListId:
        return under(places.storeMirror, custom);
    // Without their own cases these two ids would bring up the error box.
    case 1036:
    case 1817:
        return {};
    default:
        ShowMessage("Error1", MB_OK, std::to_string(listId));
        return {};
    }
}

std::string FolderTotalText(std::int64_t total)
{
    return Format("このフォルダの合計　%s"_sj, FormatByteSize(total).c_str());
}

std::string FolderCountText(int listId, int rows, int unread, bool mailView, bool windowsMailStore)
{
    if (rows > 0) {
        // In these cases the unread count is ignored, even when it is above zero.
        if (!mailView || (listId == kMailExternalListId && windowsMailStore))
            return Format("%d 件のアイテムがあります"_sj, rows);
        if (unread > 0)
            return Format("%d 件のメールがあります、%d 件が未読です"_sj, rows, unread);
        return Format("%d 件のメールがあります、全て既読です"_sj, rows);
    }
    switch (listId) {
    case kMailTrashListId:
        return "削除メールがありません"_sj;
    case kMailSpamListId:
        return "迷惑メールがありません"_sj;
    case kMailRecipientListId:
    case kMailSentListId:
    case kMailDraftsListId:
    case kMailExternalListId:
        return "アイテムがありません"_sj;
    // Other lists, among them the backup and held lists, show no text when they have no rows.
    default:
        return {};
    }
}

} // namespace brl
