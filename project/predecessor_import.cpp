// Reading brelvane.ini of the predecessor product and making its projects.
#include "project/predecessor_import.h"

#include "core/plain_name.h"
#include "core/sjis.h"
#include "core/text_lines.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cstdlib>

namespace brl {

namespace {

// Fields read as numbers; the others are texts.
constexpr bool kNumberField[PredecessorRecord::kFields] = {
    true, true, false, false, false, false, false, false, false, false, true,
    true, true, false, false, true, false, false, true, false, false, false,
};

constexpr std::size_t kLineLimit = 519;   // the predecessor's line buffer
constexpr int kTextLimit = 260;           // 259 bytes and the terminator

// strtol needs a terminated string, hence the copy. It reads leading digits and stops at the first
// other character, so "12px" gives 12 and an empty field 0.
int ParseDecimal(std::string_view text)
{
    const std::string s(text);
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

} // namespace

// Walks the line once, one field per turn, and stops after kFields fields or at the end of the
// line. Fields the line does not reach keep their defaults, empty text or 0. Because pos may equal
// line.size(), a comma at the very end is still followed by one empty field.
PredecessorRecord ParsePredecessorLine(std::string_view line)
{
    PredecessorRecord record;
    std::size_t pos = 0;
    for (int field = 0; field < PredecessorRecord::kFields && pos <= line.size(); ++field) {
        std::size_t start = pos;
        bool quoted = false;
        std::size_t end = pos;
        while (end < line.size()) {
            const char c = line[end];
            // A two-byte character is stepped over whole, so its second byte is never compared
            // with the quote or the comma. Should that step pass the end of the line, the std::min
            // below keeps the length within it.
            if (IsSjisDoubleByte(line, end)) {
                end += 2;
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                break;
            ++end;
        }
        std::string_view value = line.substr(start, std::min(end, line.size()) - start);
        if (!value.empty() && value.front() == '"')
            value.remove_prefix(1);
        // Only a field followed by a comma loses its closing quote. In "a,b","c" the first field
        // becomes a,b while the last one becomes c" with its quote kept.
        if (end < line.size() && !value.empty() && value.back() == '"')
            value.remove_suffix(1);
        // A field fills just one of the two arrays; the other keeps its default at that index, so
        // text[1] is always empty.
        if (kNumberField[field]) {
            record.number[field] = ParseDecimal(value);
        } else {
            std::string text(value);
            // Done after the splitting, so a quote restored from a TAB cannot hide a comma.
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (IsSjisDoubleByte(text, i))
                    ++i;
                else if (text[i] == '\t')
                    text[i] = '"';
            }
            record.text[field] = CopyMbStringLimited(text, kTextLimit);
        }
        if (end >= line.size())
            break;
        pos = end + 1;
    }
    return record;
}

bool IsPlainFolderName(std::string_view name)
{
    // Both tests must pass, because the name is joined to a folder path: field 16 to the Project
    // folder, field 17 to the icon folder.
    return IsValidProjectName(name) && IsPlainName(name);
}

std::string PredecessorImportResult::Report() const
{
    std::string list;
    for (const std::string& name : names)
        list += name + "\n";
    std::string text = Format("%d 個のプロジェクトをインポートしました\n%s"_sj, count, list.c_str());
    // The second part appears only when lines were refused, for example "3, 7". Lines skipped for
    // a missing list are not mentioned.
    if (!refusedLines.empty()) {
        std::string lines;
        for (int n : refusedLines)
            AppendFormat(lines, lines.empty() ? "%d" : ", %d", n);
        text += Format("\n次の行はプロジェクト名またはアイコン名が正しくないため取り込みませんでした: %s"_sj,
                       lines.c_str());
    }
    return text;
}

PredecessorImportResult ImportPredecessorProjects(ProjectContext& ctx, const std::string& iniPath,
                                                  const PredecessorImportHooks& hooks)
{
    PredecessorImportResult result;
    // An ini file that cannot be read gives an empty result with count 0 and no message from here.
    std::string bytes;
    if (!ReadWholeFile(iniPath, bytes))
        return result;
    const std::string iconFolder = JoinPath(ParentPath(iniPath), "Icon");
    std::size_t pos = 0;
    int lineNumber = 0;
    brl::LineBreakFinder breaks;
    while (pos < bytes.size()) {
        std::size_t end = breaks.Next(bytes, pos);
        if (end == std::string::npos)
            end = bytes.size();
        // A longer line is read as far as the predecessor read it; its rest is no line of its own.
        std::string_view line = std::string_view(bytes).substr(pos, std::min(end - pos, kLineLimit));
        pos = end;
        // At most one '\r' and then one '\n' are taken, so "\r\n" ends a single line and does not
        // add an empty one to the count.
        if (pos < bytes.size() && bytes[pos] == '\r')
            ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
        // Counted before the empty-line test, so that the reported numbers match the lines of the
        // file.
        ++lineNumber;
        if (line.empty())
            continue;

        const PredecessorRecord record = ParsePredecessorLine(line);
        // Comes before the name test: a line whose list is gone is passed over silently, even if
        // its name would be refused.
        if (record.ListPath().empty() || !PathExists(record.ListPath()))
            continue;
        if (!IsPlainFolderName(record.ProjectName())
            || (!record.IconName().empty() && !IsPlainFolderName(record.IconName()))) {
            result.refusedLines.push_back(lineNumber);
            continue;
        }
        // Tested anew for each line, since every import can use up a slot; no later line could
        // succeed, so the loop ends.
        if (ctx.slotTable.CountUsedSlots() >= kProjectCount) {
            ShowMessage("プロジェクトの最大数を超えました。これ以上プロジェクトを追加できません。"_sj, MB_ICONINFORMATION);
            break;
        }
        bool exists = false;
        for (const CProject& p : ctx.projects.m_projects)
            exists = exists || (!p.m_name.empty() && CompareTextNoCase(p.m_name, record.ProjectName()) == 0);
        if (exists) {
            const std::string question = Format(
                "%s\n同名のプロジェクトが存在します。このプロジェクトのインポートをスキップします。\n以降のインポートを継続しますか？"_sj,
                record.ProjectName().c_str());
            if (ShowMessage(question, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                continue;
            break;
        }
        const std::string folder = JoinPath(ctx.projectFolder, record.ProjectName());
        // Calling an empty std::function would throw, so a hook that is not set counts as a failed
        // creation. Either way the import ends, and the result keeps the projects already made.
        CProject* project = hooks.createProject ? hooks.createProject(folder, record.ListPath()) : nullptr;
        if (!project)
            break;

        project->m_senderName = record.text[3];
        project->m_mail = record.text[4];
        for (int k = 0; k < 5; ++k)
            project->m_key[k] = record.text[5 + k];
        project->m_beta = record.number[10];
        // A missing field reads as 0 and becomes column 1.
        project->m_csvCol = std::max(record.number[12], 1);
        project->m_rply = record.text[13];
        project->m_prjText = record.text[14];
        project->m_tIndx = record.number[15];
        // Field 18 packs several flags: bit 30 goes here and bit 29 to m_border below. 536870912
        // sets only bit 29, 1610612736 sets both.
        project->m_csvSep = (record.number[18] >> 30) & 1;
        project->m_sign = record.text[19];
        project->m_srvr = record.text[20];
        int back = record.number[1];
        int text = record.number[11];
        // Text in the colour of its background could not be read.
        if (back == text) {
            back = 0xFFFFFF;
            text = 0;
        }
        // Without a slot there is no folder path to write to, so icon, conditions and ini are left
        // out, yet the project is still counted.
        if (CListSlot* slot = project->m_listSlot) {
            slot->m_custom.m_border = (record.number[18] >> 29) & 1;
            slot->m_custom.m_backColor = back;
            slot->m_custom.m_textBackColor = back;
            slot->m_custom.m_textColor = text;
            if (!record.IconName().empty()) {
                const std::string icon = JoinPath(iconFolder, record.IconName());
                if (FileExists(icon))
                    CopyFile(icon, JoinPath(slot->m_folderPath, "main.ico"), true);
            }
            if (!record.CondFile().empty() && FileExists(record.CondFile()))
                CopyFile(record.CondFile(), JoinPath(slot->m_folderPath, "cond.txt"), true);
            // Mode 0 writes the record, where CreateProject uses 1 to read one. It must follow the
            // assignments above, or the imported values would not reach the file.
            ReadWriteProjectIni(0, *project, JoinPath(slot->m_folderPath, "Inifile.txt"));
        }
        if (project->m_listSlot)
            SaveListCustomisation(*project->m_listSlot);
        result.names.push_back(project->m_name);
        ++result.count;
    }
    return result;
}

} // namespace brl
