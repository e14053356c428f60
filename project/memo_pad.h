// The memo pad's files: memo000.txt ... memo999.txt in the data folder's "memo", each a
// "Name:" line with the title, a "Date:" line and the text as typed.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kMemoFileCount = 1000;

// The title shown for a memo without a "Name:" line.
std::string UntitledMemoTitle();

// One row of the memo list.
struct MemoRow {
    std::string title;
    std::string date;
    std::string path;
};

// <dataFolder>/memo
std::string MemoFolderOf(const std::string& dataFolder);
// "%02d月%02d日 %02d時%02d分%02d秒" of `when` in local time.
std::string FormatMemoDate(std::time_t when);
// The title of a new memo: its first line, after "Name:" when the text begins with one,
// at most 259 bytes.
std::string MemoTitleFromText(std::string_view text);

// Title and date of a memo file, read from its first two lines only; a missing line gives
// UntitledMemoTitle() or the date of `now`.
MemoRow ReadMemoRow(const std::string& path, std::time_t now);
// The rows of every memo*.txt of the folder, in the order of the folder's listing.
std::vector<MemoRow> ListMemos(const std::string& folder, std::time_t now);
// Sorts by column 0 (title), 1 (date) or 2 (path) in byte order; equal titles or dates
// go by path. `ascending` false sorts descending.
void SortMemoRows(std::vector<MemoRow>& rows, int column, bool ascending);

// The text shown for a memo file: the whole file without the "Name:" and "Date:" lines
// among its first three lines. False when the file cannot be read.
bool ReadMemoText(const std::string& path, std::string& text);

// Saves a memo; returns true when the memo is on disk as asked (or was deleted).
//  - empty text with `file` set deletes that memo;
//  - `file` set: the memo keeps its title and date;
//  - `file` empty: a new memo at the first free number, titled from its text, dated now;
//    `file` receives its path.
// A folder that cannot be made, a file that cannot be written or removed (with the file and
// the system's reason) or all 1,000 numbers in use show their message unless `quiet`.
bool SaveMemo(const std::string& folder, const std::string& text, std::string& file, bool quiet,
              std::time_t now = std::time(nullptr));

// Gives the memo a new title: its "Name:" line is replaced, or put before the first line.
// A file that cannot be written shows the memo's failure message and stays as it was.
bool RenameMemo(const std::string& path, const std::string& title);

} // namespace brl
