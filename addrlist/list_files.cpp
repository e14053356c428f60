// send.txt, nsend.txt, domain.txt and the not-send CSV file.
#include "addrlist/list_files.h"

#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/own_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cerrno>
#include <ctime>
#include <unordered_set>
#include <vector>

namespace brl {

std::string SendBoxPath(std::string_view dataFolder, std::string_view projectName)
{
    return JoinPath(dataFolder, "Project", projectName, "send.txt");
}

std::string NotSendListPath(std::string_view dataFolder)
{
    return JoinPath(dataFolder, "nsend.txt");
}

std::string NotSendDomainPath(std::string_view dataFolder)
{
    return JoinPath(dataFolder, "domain.txt");
}

std::string FormatListFileText(const AddressListModel& list)
{
    return FormatListFileText(list, {});
}

// `skip` may be shorter than the list; rows past its end are written. With three rows and {false,
// true}, rows 0 and 2 come out.
std::string FormatListFileText(const AddressListModel& list, const std::vector<bool>& skip)
{
    std::string out;
    const int columns = list.ColumnCount();
    const bool notSend = list.ListId == kNotSendListId;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (static_cast<std::size_t>(r) < skip.size() && skip[static_cast<std::size_t>(r)])
            continue;
        // Rows that LoadNotSendCsv took from the CSV file are not stored in the list's own file.
        // The list id is tested first because in another list column 2 may hold the same text as
        // ordinary data.
        if (notSend && list.GetItemText(r, 2) == kCsvFileMark)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (c)
                out += ',';
            AppendCsvField(out, list.GetItemText(r, c), ',');
        }
        out += "\r\n";
    }
    return out;
}

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

// `pos` is a byte offset that the caller starts at 0 and passes back unchanged until the result is
// false. The cells are copies, while `raw` is a view into `bytes`.
bool NextListFileRow(std::string_view bytes, std::size_t& pos, std::vector<std::string>& cells,
                     std::string_view* raw)
{
    const std::size_t n = bytes.size();
    // Passes over the break that ended the previous row as well as blank lines, so an empty line
    // never becomes a row.
    while (pos < n && IsLineEnd(bytes[pos]))
        ++pos;
    if (pos >= n)
        return false;
    // The row is the record the lists' one reader finds there: a quoted cell keeps its line
    // breaks, and a quote that encloses no cell (an older row's) keeps the row to its line.
    CsvLineCursor cursor(bytes.substr(pos), ',');
    std::string_view text, withBreak;
    cursor.Next(text, withBreak);
    std::vector<std::string_view> fields;
    SplitCsvFields(text, ',', fields);
    cells.clear();
    std::string scratch;
    for (const std::string_view f : fields)
        cells.emplace_back(DecodeCsvField(f, scratch));
    // Only the row's text is counted; its line break is left for the skip at the start of the next
    // call.
    pos += text.size();
    if (raw)
        *raw = text;
    return true;
}

namespace {

// Fits each row to the list's width: with 5 columns, a row of 3 cells gets two empty ones at the
// end, and the sixth cell of a longer row is dropped.
void FillList(AddressListModel& list, std::string_view bytes)
{
    const std::size_t columns = static_cast<std::size_t>(list.ColumnCount());
    std::vector<std::string> fields;
    std::vector<std::string_view> cells;
    std::size_t pos = 0;
    while (NextListFileRow(bytes, pos, fields)) {
        cells.assign(columns, std::string_view());
        // These are views into `fields`, which the next NextListFileRow call overwrites, so the
        // row has to be appended within the same round.
        for (std::size_t f = 0; f < fields.size() && f < columns; ++f)
            cells[f] = fields[f];
        list.AppendRow(cells);
    }
}

} // namespace

// The list is emptied before the file is read, so a failed read leaves it empty and not with its
// former rows.
bool ReadListFile(AddressListModel& list, const std::string& path)
{
    list.DeleteAllItems();
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    FillList(list, bytes);
    return true;
}

bool ReadSendBoxText(const std::string& path, std::string& bytes)
{
    // A row is some tens of bytes, rarely some hundreds: a million rows of 256 bytes still load.
    static constexpr OwnFileKind kSendBox{std::uint64_t{256} << 20, false, "送信BOXのファイル"_sjv,
                                          "送信BOXは空で開きます。"_sjv};
    // Any outcome other than Read counts as a failure, upon which ReadSendBoxFile leaves the list
    // empty.
    return ReadOwnFile(path, kSendBox, bytes) == OwnFileRead::Read;
}

bool ReadSendBoxFile(AddressListModel& list, const std::string& path)
{
    list.DeleteAllItems();
    std::string bytes;
    if (!ReadSendBoxText(path, bytes))
        return false;
    FillList(list, bytes);
    return true;
}

std::string WriteListFile(const AddressListModel& list, const std::string& path)
{
    if (WriteFileAtomic(path, FormatListFileText(list)))
        return {};
    // errno must be read directly after the failed write; another call placed in between could
    // overwrite it.
    return ListFileSaveErrorText(path, errno);
}

std::string ListFileSaveErrorText(const std::string& path, int err)
{
    return SaveFailureText("ファイルの保存に失敗しました。"_sj, path, err);
}

// `error` is set only when saving, and then to an empty text on success. A failed load shows in
// the return value alone and leaves `error` as it was.
bool ReadWriteListFile(bool load, AddressListModel& list, const std::string& path, std::string* error)
{
    if (load)
        return ReadListFile(list, path);
    std::string message = WriteListFile(list, path);
    if (error)
        *error = message;
    return message.empty();
}

std::string FormatRegistrationTime(std::int64_t secondsSinceEpoch)
{
    std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The order is hour:minute month/day/year in local time. tm_mon counts from 0 and tm_year from
    // 1900, so 0 prints as 01 and 100 as 2000.
    return Format("%02d:%02d %02d/%02d/%04d", tm.tm_hour, tm.tm_min, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900);
}

// Row -1 appends; any other row has its name and address replaced and keeps its date, and
// `fromCsv` then has no effect. For a CSV row the mark stands in the date column, and that text is
// all by which FormatListFileText and RemoveNotSendCsvRows recognize it.
int AddNotSendEntry(int row, AddressListModel& list, std::string_view name, std::string_view address,
                    bool fromCsv)
{
    if (row == -1) {
        std::string date = fromCsv ? std::string(kCsvFileMark) : FormatRegistrationTime(std::time(nullptr));
        list.AppendRow({name, address, date, {}, {}});
        return 1;
    }
    list.SetItemText(row, 0, name);
    list.SetItemText(row, 1, address);
    return 1;
}

// Duplicates are dropped within this one file only; rows already in the list are not compared. A
// second load therefore adds its rows again unless RemoveNotSendCsvRows has run before it.
int LoadNotSendCsv(AddressListModel& notSendList, const NotSendCsvOptions& options)
{
    std::string bytes;
    if (options.path.empty() || !ReadWholeFile(options.path, bytes) || bytes.empty())
        return 0;
    const char sep = options.tabSeparated ? '\t' : ',';
    std::unordered_set<std::string> taken;
    int added = 0;
    CsvLineCursor cursor(bytes, sep);
    std::string_view text, raw;
    std::string field;
    std::vector<std::string_view> fields;
    for (int lineIndex = 0; cursor.Next(text, raw); ++lineIndex) {
        if (lineIndex == 0 && options.headerRow)
            continue;
        field.clear();
        SplitCsvFields(text, sep, fields);
        // A column that is negative or past the end of a short line yields an empty cell, and the
        // line is then skipped like a blank one.
        const std::string_view cell =
            options.column >= 0 && static_cast<std::size_t>(options.column) < fields.size() ? fields[static_cast<std::size_t>(options.column)]
                                                                                               : std::string_view();
        // Goes byte by byte but steps over double-byte pairs whole, because a second byte can have
        // the value of an ASCII letter. A cell with two kanji followed by "a@b" leaves "a@b".
        for (std::size_t i = 0; i < cell.size(); ++i) {
            if (IsSjisDoubleByte(cell, i)) {
                ++i;   // both bytes of a double-byte character are left out
                continue;
            }
            field += cell[i];
        }
        // The comparison is made on the stripped text and is case-sensitive: "a@b" and "A@b" are
        // both added.
        if (field.empty() || !taken.insert(field).second)
            continue;
        AddNotSendEntry(-1, notSendList, {}, field, true);
        ++added;
    }
    return added;
}

// The marks are gathered for the whole list before anything is removed, so row numbers do not
// shift during the scan.
void RemoveNotSendCsvRows(AddressListModel& notSendList)
{
    std::vector<bool> remove(static_cast<std::size_t>(notSendList.GetItemCount()), false);
    for (int r = 0; r < notSendList.GetItemCount(); ++r)
        remove[static_cast<std::size_t>(r)] = notSendList.GetItemText(r, 2) == kCsvFileMark;
    notSendList.RemoveRows(remove);
}

} // namespace brl
