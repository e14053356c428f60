// The memo pad's files.
#include "project/memo_pad.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brl {

namespace {

// Keeps each memo as one text file with its title and date in header lines, and builds the memo
// list from those headers. ListMemos turns a folder listing into MemoRow values through
// ReadMemoRow, and SortMemoRows orders them. The path in a row identifies the memo when its text
// is read, saved or renamed. SaveMemo puts the headers in front of the text and ReadMemoText takes
// them off again, so both must agree on the layout. Nothing is held in memory between calls.
constexpr int kTitleLimit = 260;              // 259 bytes and the terminator
constexpr std::size_t kHeaderReadBytes = 4096;   // enough for two header lines of a memo

// The line starting at `pos` (without its line end) and the offset after its line end.
std::string_view LineAt(std::string_view text, std::size_t pos, std::size_t& next)
{
    // For "Name:a\r\nb" and pos 0 the '\n' is at 7, so next becomes 8 and the line is "Name:a"
    // once its '\r' is cut. Without a '\n', next is text.size(), which ends the callers' loops.
    std::size_t end = text.find('\n', pos);
    next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool IsHeaderLine(std::string_view line, std::string_view key)
{
    return MatchPrefixNoCase(line, key) != 0;
}

// Right after a failed write or removal of `file`, while errno still tells why.
void ShowMemoFailure(const std::string& file)
{
    // Copied before anything else runs, because building the text may call functions that
    // overwrite errno.
    const int error = errno;
    ShowMessage(SaveFailureText(Format("メモの保存に失敗しました: %s"_sj, file.c_str()), file, error), MB_ICONQUESTION);
}

} // namespace

std::string UntitledMemoTitle()
{
    return "--------------";
}

std::string MemoFolderOf(const std::string& dataFolder)
{
    return JoinPath(dataFolder, "memo");
}

std::string FormatMemoDate(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    // tm_mon counts from 0, hence the + 1. The zero padding lets the byte comparison of
    // SortMemoRows follow time order within a year.
    return Format("%02d月%02d日 %02d時%02d分%02d秒"_sj, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string MemoTitleFromText(std::string_view text)
{
    std::size_t next = 0;
    std::string_view line = LineAt(text, 0, next);
    if (IsHeaderLine(line, "Name:"))
        line.remove_prefix(5);
    return CopyMbStringLimited(line, kTitleLimit);
}

MemoRow ReadMemoRow(const std::string& path, std::time_t now)
{
    // The row starts with the fallback title, so a file that cannot be read still gives a usable
    // row with its path.
    MemoRow row{UntitledMemoTitle(), {}, path};
    bool dated = false;
    std::string head;
    if (ReadFileRange(path, 0, kHeaderReadBytes, head)) {
        std::size_t pos = 0;
        // The two headers may stand in either order, and a first line that is neither does not
        // stop the second from being checked.
        for (int n = 0; n < 2 && pos < head.size(); ++n) {
            std::size_t next = 0;
            const std::string_view line = LineAt(head, pos, next);
            if (IsHeaderLine(line, "Name:"))
                row.title = CopyMbStringLimited(line.substr(5), kTitleLimit);
            else if (IsHeaderLine(line, "Date:")) {
                row.date = std::string(line.substr(5));
                dated = true;
            }
            pos = next;
        }
    }
    // Tests the flag and not the string: a "Date:" line with nothing after it keeps its empty
    // date.
    if (!dated)
        row.date = FormatMemoDate(now);
    return row;
}

std::vector<MemoRow> ListMemos(const std::string& folder, std::time_t now)
{
    std::vector<std::string> names;
    std::vector<MemoRow> rows;
    // A folder that cannot be listed gives the same empty result as one without memos.
    if (!ListDirectory(folder, names, ListFilter::FilesOnly, "memo*.txt"))
        return rows;
    for (const std::string& name : names)
        rows.push_back(ReadMemoRow(JoinPath(folder, name), now));
    return rows;
}

void SortMemoRows(std::vector<MemoRow>& rows, int column, bool ascending)
{
    // Returns a reference so that comparisons copy no strings; a column other than 0 or 1 means
    // the path.
    auto key = [column](const MemoRow& r) -> const std::string& {
        return column == 0 ? r.title : column == 1 ? r.date : r.path;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const MemoRow& a, const MemoRow& b) {
        int c = std::strcmp(key(a).c_str(), key(b).c_str());
        if (c == 0 && column != 2)
            c = std::strcmp(a.path.c_str(), b.path.c_str());
        // Equal rows must give false in both directions, as std::stable_sort requires. Descending
        // also reverses the path tie-break: two memos titled "A" in memo000.txt and memo002.txt
        // then list memo002.txt first.
        return ascending ? c < 0 : c > 0;
    });
}

bool ReadMemoText(const std::string& path, std::string& text)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    // Cleared only after a successful read, so a failure leaves the caller's text as it was.
    text.clear();
    std::size_t pos = 0;
    // Three lines are checked, not two: a new memo whose typed text starts with "Name:" is stored
    // as "Name:", "Date:" and that typed line.
    for (int n = 0; n < 3 && pos < bytes.size(); ++n) {
        std::size_t next = 0;
        const std::string_view line = LineAt(bytes, pos, next);
        if (!IsHeaderLine(line, "Name:") && !IsHeaderLine(line, "Date:"))
            text.append(bytes, pos, next - pos);
        pos = next;
    }
    // Here pos may equal bytes.size(), which append accepts and which adds nothing.
    text.append(bytes, pos, std::string::npos);
    return true;
}

bool SaveMemo(const std::string& folder, const std::string& text, std::string& file, bool quiet, std::time_t now)
{
    if (!IsDirectory(folder) && !CreateDirectories(folder)) {
        if (!quiet)
            ShowMessage(Format("ディレクトリ(%s)の作成に失敗しました: %s"_sj, folder.c_str(), GetLastErrorText().c_str()),
                        MB_ICONQUESTION);
        return false;
    }
    // Nothing to store and no file to remove both count as success. After a deletion `file` keeps
    // its path, so later text saved with it goes to that path again.
    if (text.empty()) {
        if (file.empty() || !FileExists(file) || RemoveFile(file))
            return true;
        if (!quiet)
            ShowMemoFailure(file);
        return false;
    }
    std::string title;
    std::string date;
    if (!file.empty()) {
        // Title and date are read back from disk, so editing the text changes neither.
        const MemoRow row = ReadMemoRow(file, now);
        title = row.title;
        date = row.date;
    } else {
        // Takes the lowest free number: with memo000.txt and memo002.txt present the new memo
        // becomes memo001.txt.
        for (int n = 0; n < kMemoFileCount && file.empty(); ++n) {
            const std::string candidate = JoinPath(folder, Format("memo%03d.txt", n));
            if (!PathExists(candidate))
                file = candidate;
        }
        if (file.empty()) {
            // Every number is taken: a memo is never written over another.
            if (!quiet)
                ShowMessage(Format("メモの保存に失敗しました: %s"_sj, JoinPath(folder, "memo999.txt").c_str()),
                            MB_ICONQUESTION);
            return false;
        }
        title = MemoTitleFromText(text);
        date = FormatMemoDate(now);
    }
    const std::string bytes = "Name:" + title + "\r\n" + "Date:" + date + "\r\n" + text;
    if (!WriteFileAtomic(file, bytes)) {
        if (!quiet)
            ShowMemoFailure(file);
        return false;
    }
    return true;
}

bool RenameMemo(const std::string& path, const std::string& title)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    std::size_t next = 0;
    const std::string_view first = LineAt(bytes, 0, next);
    const std::string line = "Name:" + CopyMbStringLimited(title, kTitleLimit) + "\r\n";
    // `first` and `next` refer to `bytes`, which must stay unchanged until here. With
    // "Name:Old\r\nDate:x\r\nhi" next is 10, so the "Date:" line and the text follow the new title
    // untouched.
    std::string out = IsHeaderLine(first, "Name:") ? line + bytes.substr(next) : line + bytes;
    if (WriteFileAtomic(path, out))
        return true;
    ShowMemoFailure(path);
    return false;
}

} // namespace brl
