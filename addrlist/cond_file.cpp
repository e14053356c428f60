// cond.txt: reading, writing and the generated condition script.
#include "addrlist/cond_file.h"

#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <cerrno>
#include <cstdio>

namespace brl {

namespace {

// Loads and saves the condition grid and generates the nested script from it. Reading stops at the
// separator line, so the script stored below it is never parsed; it is built again from the cells
// at each save. The same script builder serves the whole file and the script-only output, which
// keeps both in step. Lines are addressed by group and row, so their order in the file doesn't
// matter.
constexpr std::string_view kSeparatorLine = "----------";

constexpr std::string_view kOperatorTexts[] = {" == ", " != ", " >= ", " <= ", " >  ", " <  "};

// Reads "%d %d %d %d %d" at the start of the line; false when fewer than five numbers.
bool ReadFiveNumbers(const std::string& line, int (&v)[5])
{
    return std::sscanf(line.c_str(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5;
}

} // namespace

std::string CondFilePath(std::string_view dataFolder, std::string_view projectName)
{
    return JoinPath(dataFolder, "Project", projectName, "cond.txt");
}

void ListConditionFile::ClearCells()
{
    for (auto& c : cells)
        c = CondCell{};
}

ListConditionFile::ReadStatus ListConditionFile::ReadCondFile(bool showMessage)
{
    // Clearing comes before the file check, so a missing file leaves blank cells, while the two
    // flags keep their former values.
    ClearCells();
    LineReader reader;
    if (path.empty() || !FileExists(path) || !reader.Open(path))
        return ReadStatus::Missing;

    bool broken = false;
    std::string line;
    if (!reader.NextLine(line, LineReader::kNoLimit)) {
        broken = true;
    } else {
        CutAtLineBreakMb(line);
        if (MatchPrefixNoCase(line, "Flag=")) {
            // Both start from the present flags, so a header with one number, such as "Flag=1",
            // changes wildcards and leaves caseSensitive alone.
            int w = wildcards;
            int c = caseSensitive;
            const int got = std::sscanf(line.c_str() + 5, "%d %d", &w, &c);
            if (got >= 1)
                wildcards = w;
            if (got >= 2)
                caseSensitive = c;
        } else if (!MatchPrefixNoCase(line, "Name=")) {
            broken = true;
        }
    }
    while (!broken && reader.NextLine(line, LineReader::kNoLimit)) {
        CutAtLineBreakMb(line);
        // The length test is needed because a prefix match alone would also accept a longer line
        // that starts with the dashes.
        if (line.size() == kSeparatorLine.size() && MatchPrefixNoCase(line, kSeparatorLine))
            break;
        int v[5];
        // The range check must precede Cell(), which doesn't check: group 5, row 0 would index
        // element 25 of 25.
        if (!ReadFiveNumbers(line, v) || v[0] < 0 || v[0] >= kGroups || v[1] < 0 || v[1] >= kRows) {
            broken = true;
            break;
        }
        CondCell& cell = Cell(v[0], v[1]);
        cell.enabled = v[2];
        cell.field = v[3];
        cell.op = v[4];
        // The value is everything after the fifth blank.
        std::size_t pos = 0;
        // Blanks are counted so that the value keeps its own: in "0 1 1 2 0 a b" the fifth blank
        // is at offset 9, pos ends at 10 and the value is "a b".
        for (int blanks = 0; blanks < 5 && pos != std::string::npos; ++blanks) {
            pos = line.find(' ', pos);
            if (pos != std::string::npos)
                ++pos;
        }
        cell.value = pos == std::string::npos ? std::string() : line.substr(pos);
    }
    if (broken) {
        if (showMessage)
            ShowMessage("条件ファイルが壊れています。"_sj, MB_ICONQUESTION);
        return ReadStatus::Broken;
    }
    return ReadStatus::Ok;
}

std::string ListConditionFile::BuildCondIfLine(int group, int row) const
{
    const CondCell& cell = Cell(group, row);
    std::string line = "#IF ";
    if (cell.field <= 0)
        line += "<NAME>";
    else if (cell.field == 1)
        line += "<MAIL>";
    else
        line += Format("<COMMENT%d>", cell.field - 1);
    // The reader accepts any operator number, so one outside the table falls back to "==" here.
    const int op = cell.op >= 0 && cell.op <= 5 ? cell.op : 0;
    line += kOperatorTexts[op];
    // Only the two equality operators quote the value; the ordering ones write it bare.
    if (op <= 1) {
        line += '"';
        line += cell.value;
        line += '"';
    } else {
        line += cell.value;
    }
    return line;
}

std::string ListConditionFile::BuildScript() const
{
    std::string script;
    for (int g = 0; g < kGroups; ++g) {
        // Counts enabled rows, not row numbers, so gaps add no depth: with rows 0 and 3 enabled
        // the "#IF" lines have 0 and 1 TABs, "#SendMail" has 2, and the "#END" lines have 1 and 0.
        int k = 0;
        for (int r = 0; r < kRows; ++r) {
            if (!Cell(g, r).enabled)
                continue;
            script.append(static_cast<std::size_t>(k), '\t');
            script += BuildCondIfLine(g, r);
            script += "\r\n";
            ++k;
        }
        // A group without conditions must write nothing, or its "#SendMail" would stand outside
        // any "#IF" and apply to every recipient.
        if (k == 0)
            continue;
        script.append(static_cast<std::size_t>(k), '\t');
        script += "#SendMail\r\n";
        for (int m = k - 1; m >= 0; --m) {
            script.append(static_cast<std::size_t>(m), '\t');
            script += "#END\r\n";
        }
    }
    return script;
}

std::string ListConditionFile::BuildFileText() const
{
    std::string text = Format("Flag=%d %d\r\n", wildcards, caseSensitive);
    for (int g = 0; g < kGroups; ++g)
        for (int r = 0; r < kRows; ++r) {
            // Disabled cells are written too, so their field, operator and value survive a save
            // and reload.
            const CondCell& c = Cell(g, r);
            AppendFormat(text, "%d %d %d %d %d %s\r\n", g, r, c.enabled, c.field, c.op, c.value.c_str());
        }
    text += kSeparatorLine;
    text += "\r\n";
    text += BuildScript();
    return text;
}

int ListConditionFile::WriteCondFile(int full, std::string_view scriptPath, bool showMessage) const
{
    const std::string target = full ? path : std::string(scriptPath);
    if (target.empty()) {
        if (showMessage)
            ShowMessage("保存するファイルを指定してください。"_sj, MB_ICONQUESTION);
        return 0;
    }
    if (!WriteFileAtomic(target, full ? BuildFileText() : BuildScript())) {
        if (showMessage)
            ShowMessage(SaveFailureText("ファイルのオープンに失敗しました。"_sj, target, errno), MB_ICONQUESTION);
        return 0;
    }
    return 1;
}

} // namespace brl
