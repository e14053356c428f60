// The conditions of a project's conditional extraction and their file cond.txt: five OR
// groups of five AND conditions, the flags, and the generated condition script.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brl {

struct CondCell {
    int enabled = 0;
    int field = 0;      // 0 name, 1 mail address, n >= 2 comment n-1
    int op = 0;         // 0 ==, 1 !=, 2 >=, 3 <=, 4 >, 5 <
    std::string value;  // without enclosing double quotes; empty means no value
};

// The data side of the conditional-extraction dialog: the reader and writer of cond.txt.
class ListConditionFile {
public:
    static constexpr int kGroups = 5;
    static constexpr int kRows = 5;
    static constexpr int kCells = kGroups * kRows;

    enum class ReadStatus { Ok, Missing, Broken };

    std::array<CondCell, kCells> cells;
    int wildcards = 0;       // Flag=<wildcards> <case>
    int caseSensitive = 1;
    std::string path;        // the project's cond.txt (CP932)

    CondCell& Cell(int group, int row) { return cells[static_cast<std::size_t>(group * kRows + row)]; }
    const CondCell& Cell(int group, int row) const { return cells[static_cast<std::size_t>(group * kRows + row)]; }

    void ClearCells();

    // Loads the cells and flags from `path`: Missing (nothing read) when the path is empty or
    // the file is missing; Broken when the first line is not "Flag=" / "Name=" or a cell
    // line is malformed or names a group or row outside 0-4 (the cells read so far stay).
    // With `showMessage` a broken file shows "条件ファイルが壊れています。".
    ReadStatus ReadCondFile(bool showMessage = true);

    // full = 1: the whole file to `path`; full = 0: the script alone to `scriptPath`.
    // Written atomically. Returns 1 on success, 0 on failure (with a message when
    // `showMessage`: an empty path "保存するファイルを指定してください。", a failed write
    // "ファイルのオープンに失敗しました。").
    int WriteCondFile(int full, std::string_view scriptPath = {}, bool showMessage = true) const;

    // One "#IF" line of the script for a cell, without indentation and line end.
    std::string BuildCondIfLine(int group, int row) const;
    // The condition script: per group with enabled cells, nested "#IF" lines, "#SendMail"
    // and the closing "#END" lines, each ending with CR LF.
    std::string BuildScript() const;
    // The whole file: header, 25 cell lines, "----------" and the script.
    std::string BuildFileText() const;
};

// Path of a project's cond.txt: "<data>/Project/<project>/cond.txt".
std::string CondFilePath(std::string_view dataFolder, std::string_view projectName);

} // namespace brl
