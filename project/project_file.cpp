// Project settings files: each project's Inifile.txt and the root Inifile.txt.
#include "project/project_file.h"

#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/cp932_paths.h"
#include "platform/fs.h"
#include "platform/fs_names.h"
#include "platform/msgbox.h"
#include "platform/own_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Lines are read whole: the writer puts every value on one line however long it is (a Bcc
// list, a long path), and a line read in pieces would come back cut, with its rest taken
// for a line of its own.
constexpr std::size_t kLineLimit = brl::LineReader::kNoLimit;
constexpr unsigned kProjectFileMode = 0600;   // holds the remote-list password
// A project's file is some kilobytes, more with a long Bcc list; the root file names two paths.
constexpr brl::OwnFileKind kProjectFile{16 << 20, true, "プロジェクトの設定ファイル"_sjv,
                                        "このプロジェクトは新しいプロジェクトの設定で開きます。"_sjv};
constexpr brl::OwnFileKind kRootFile{1 << 20, true, "設定ファイル"_sjv,
                                     "前回開いていたプロジェクトと本文は開きません。"_sjv};

// Records errno for `path` unless an earlier file failed: a message names the first. False.
bool NoteFirstFailure(brl::FileFailure* failure, std::string_view path)
{
    return failure && failure->err != 0 ? false : brl::NoteFileFailure(failure, path);
}

// The C library's decimal conversion: leading white space, a sign, digits; anything
// else gives 0. Values beyond the int range are clamped.
int ParseDecimal(std::string_view text)
{
    std::string digits(text.substr(0, 32));
    errno = 0;
    long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The value after "key=" when `line` starts with it.
bool MatchKey(std::string_view line, std::string_view key, std::string_view& value)
{
    if (key.empty() || line.size() <= key.size() || line.compare(0, key.size(), key) != 0
        || line[key.size()] != '=')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

const char* const kMpFileKeys[] = {"MPFile0", "MPFile1", "MPFile2", "MPFile3", "MPFile4",
                                   "MPFile5", "MPFile6", "MPFile7", "MPFile8", "MPFile9"};
const char* const kMmFileKeys[] = {"MMFile0", "MMFile1", "MMFile2", "MMFile3", "MMFile4",
                                   "MMFile5", "MMFile6", "MMFile7", "MMFile8", "MMFile9"};
const char* const kKeywordKeys[] = {"Key1", "Key2", "Key3", "Key4", "Key5"};

// Every stored field of a project in the order of its file. `v` has Int, Str and Pass
// (the remote-list password, stored scrambled).
template <typename Visitor>
void VisitProjectKeys(CProject& p, Visitor& v)
{
    v.Str("File", p.m_file);
    v.Int("MPFileNG", p.m_mpFileNG);
    v.Int("MMFileNG", p.m_mmFileNG);
    for (int i = 0; i < CProject::kMergeFiles; ++i)
        v.Str(kMpFileKeys[i], p.m_mpFile[i]);
    for (int i = 0; i < CProject::kMergeFiles; ++i)
        v.Str(kMmFileKeys[i], p.m_mmFile[i]);
    v.Int("ListCond", p.m_listCond);
    v.Int("KeySrc", p.m_keySrc);
    v.Str("KeySrcS", p.m_keySrcS);
    v.Str("KeySrcJ", p.m_keySrcJ);
    v.Str("KeySrcN", p.m_keySrcN);
    v.Str("KeySrcM", p.m_keySrcM);
    v.Int("Nsnd", p.m_nsnd);
    v.Int("Uniq", p.m_uniq);
    v.Int("CsvCol", p.m_csvCol);
    v.Int("CsvItem", p.m_csvItem);
    v.Int("CsvSep", p.m_csvSep);
    v.Int("TIndx", p.m_tIndx);
    v.Int("FtpDir", p.m_ftpDir);
    v.Pass("FtpPass", p.m_ftp.m_pass);
    v.Str("Text", p.m_text);
    v.Str("PrjText", p.m_prjText);
    v.Int("AutoRet", p.m_autoRet);
    v.Int("AutoRetCnt", p.m_autoRetCnt);
    v.Int("Priority", p.m_priority);
    v.Int("TextCond", p.m_textCond);
    v.Int("Beta", p.m_beta);
    v.Int("OpenReq", p.m_openReq);
    v.Str("KaihuMail", p.m_kaihuMail);
    v.Int("RespFlag", p.m_respFlag);
    v.Str("RespStr", p.m_respStr);
    v.Str("Srvr", p.m_srvr);
    v.Int("Speed", p.m_speed);
    v.Int("SpeedNo", p.m_speedNo);
    v.Str("SpeedTo", p.m_speedTo);
    v.Int("ServerCruse", p.m_serverCruse);
    v.Int("Time", p.m_time);
    v.Int("DigitalSign", p.m_digitalSign);
    v.Str("SignName", p.m_signName);
    v.Str("SignDspName", p.m_signDspName);
    v.Int("Enc", p.m_enc);
    v.Str("EncName", p.m_encName);
    v.Str("EncDspName", p.m_encDspName);
    for (int i = 0; i < CProject::kKeywords; ++i)
        v.Str(kKeywordKeys[i], p.m_key[i]);
    v.Str("Sign", p.m_sign);
    v.Str("Mail", p.m_mail);
    v.Str("Name", p.m_senderName);
    v.Str("Rply", p.m_rply);
    v.Int("CcAdd", p.m_ccAdd);
    v.Int("BCcAdd", p.m_bccAdd);
    v.Int("CcTop", p.m_ccTop);
    v.Int("BCcTop", p.m_bccTop);
    v.Str("Cc", p.m_cc);
    v.Str("Bcc", p.m_bcc);
    v.Int("Csv", p.m_csv);
    v.Int("LMode", p.m_lMode);
    v.Int("TMode", p.m_tMode);
    v.Int("HtmlMode", p.m_htmlMode);
    v.Int("BColor", p.m_bColor);
    v.Int("CCoror", p.m_cCoror);
    v.Int("SortItem", p.m_sortItem);
    v.Int("SortSeq", p.m_sortSeq);
    v.Int("Flag", p.m_flag);
    v.Str("ListItem", p.m_listItem);
    v.Str("Colom", p.m_colom);
    v.Int("Csv", p.m_csv);
}

} // namespace

namespace brl {

void IniKeyWriter::Int(std::string_view key, int& value)
{
    ReadWriteIniInt(0, &out, key, value, {});
}

void IniKeyWriter::Str(std::string_view key, std::string& value)
{
    ReadWriteIniString(0, &out, key, value, {});
}

void IniKeyWriter::Pass(std::string_view key, std::string& value)
{
    std::string stored = ScramblePassword(value, 1);
    ReadWriteIniString(0, &out, key, stored, {});
}

void IniKeyReader::Int(std::string_view key, int& value)
{
    if (!done && ReadWriteIniInt(1, nullptr, key, value, line))
        done = true;
}

void IniKeyReader::Str(std::string_view key, std::string& value)
{
    if (!done && ReadWriteIniString(1, nullptr, key, value, line))
        done = true;
}

void IniKeyReader::Pass(std::string_view key, std::string& value)
{
    std::string stored;
    if (!done && ReadWriteIniString(1, nullptr, key, stored, line)) {
        value = ScramblePassword(stored, 0);
        done = true;
    }
}

bool IsValidProjectName(std::string_view name)
{
    // A name that is no whole text would not reach the disk as it reads (see IsPlainName).
    if (name.empty() || name == "." || name == ".." || !IsWholeCp932(name))
        return false;
    // Control characters (CR, LF, TAB ...) would not survive the project files' lines; none
    // of these bytes is ever a trail byte of a double-byte character.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '/' || b < 0x20 || b == 0x7F;
    });
}

} // namespace brl

int ReadWriteIniInt(int read, brl::CrLfWriter* file, std::string_view key, int& value, std::string_view line)
{
    if (read) {
        std::string_view text;
        if (!MatchKey(line, key, text))
            return 0;
        value = ParseDecimal(text);
        return 1;
    }
    if (!key.empty() && file)
        file->KeyValueInt(key, value);
    return 0;
}

int ReadWriteIniString(int read, brl::CrLfWriter* file, std::string_view key, std::string& value,
                       std::string_view line)
{
    if (read) {
        std::string_view text;
        if (!MatchKey(line, key, text))
            return 0;
        // The writer ends a value at its first NUL; the reader takes no more, so that a value
        // read and written back reads the same (one that begins with NUL reads as none).
        text = text.substr(0, text.find('\0'));
        if (text.empty() || text.starts_with("(null)"))
            return 0;
        value.assign(text);
        return 1;
    }
    if (!key.empty() && !value.empty() && file)
        file->KeyValue(key, value);
    return 0;
}

int ReadWriteProjectIni(int mode, CProject& record, const std::string& path)
{
    if (mode == 1) {
        std::string bytes;
        switch (brl::ReadOwnFile(path, kProjectFile, bytes)) {
        case brl::OwnFileRead::Absent:
            return 0;
        case brl::OwnFileRead::SetAside:
            // The project stays, with the settings of a new one.
            return 1;
        case brl::OwnFileRead::Read:
        case brl::OwnFileRead::Salvaged:
            break;
        }
        brl::LineReader reader(bytes);
        record.m_colom.clear();
        std::string line;
        while (reader.NextLine(line, kLineLimit)) {
            CutAtLineBreakMb(line);
            brl::IniKeyReader keyReader{line};
            VisitProjectKeys(record, keyReader);
        }
        return 1;
    }

    if (record.m_name.empty()) {
        const std::string existing = brl::ResolveExistingPath(path);
        if (brl::FileExists(existing))
            brl::RemoveFile(existing);
        return 0;
    }

    record.m_colom.clear();
    if (const CListSlot* slot = record.m_listSlot) {
        record.m_sortItem = slot->m_custom.m_sortColumn;
        record.m_sortSeq = slot->m_custom.m_sortOrder;
        record.m_listItem = slot->m_listItem;
        for (int width : slot->m_custom.m_columnWidths)
            record.m_colom += std::to_string(width) + ' ';
    }
    brl::CrLfWriter out;
    brl::IniKeyWriter keyWriter{out};
    VisitProjectKeys(record, keyWriter);
    return out.SaveAtomic(path, kProjectFileMode) ? 1 : 0;
}

int LoadSaveLastProject(int read, const std::string& path, std::string& lastProj, std::string& lastText)
{
    if (read) {
        std::string bytes;
        if (!brl::HasBytes(brl::ReadOwnFile(path, kRootFile, bytes)))
            return 0;
        brl::LineReader reader(bytes);
        std::string line;
        while (reader.NextLine(line, kLineLimit)) {
            CutAtLineBreakMb(line);
            if (!ReadWriteIniString(1, nullptr, "LastProj", lastProj, line))
                ReadWriteIniString(1, nullptr, "LastText", lastText, line);
        }
        return 1;
    }
    brl::CrLfWriter out;
    ReadWriteIniString(0, &out, "LastProj", lastProj, {});
    ReadWriteIniString(0, &out, "LastText", lastText, {});
    return out.SaveAtomic(path) ? 1 : 0;
}

int LoadSaveProjects(int read, const std::string& dataFolder, brl::ProjectTable& projects, brl::FileFailure* failure)
{
    // A missing root file on reading is a first start, not a failure.
    bool ok = true;
    const std::string rootFile = brl::JoinPath(dataFolder, "Inifile.txt");
    if (!LoadSaveLastProject(read, rootFile, projects.m_lastProj, projects.m_lastText) && !read)
        ok = NoteFirstFailure(failure, rootFile);
    const std::string projectRoot = brl::JoinPath(dataFolder, "Project");

    if (read) {
        std::vector<std::string> names;
        brl::ListDirectory(projectRoot, names, brl::ListFilter::FoldersOnly);
        projects.m_unheldFolders.clear();
        for (const std::string& name : brl::UnrepresentableNames(projectRoot, brl::ListFilter::FoldersOnly))
            projects.m_unheldFolders.push_back(brl::JoinPath(projectRoot, name));
        int next = 0;
        for (const std::string& name : names) {
            if (next >= brl::kProjectCount)
                break;
            const std::string file = brl::JoinPath(projectRoot, name, "Inifile.txt");
            if (!brl::FileExists(file))
                continue;
            CProject& record = projects.m_projects[next++];
            if (ReadWriteProjectIni(1, record, file))
                record.m_name = name;
            else
                ok = false;
        }
        return ok ? 1 : 0;
    }

    for (CProject& record : projects.m_projects) {
        // A nameless record is free: there is no folder of its to touch.
        if (record.m_name.empty())
            continue;
        if (!brl::IsValidProjectName(record.m_name)) {
            ok = false;
            continue;
        }
        const std::string folder = brl::JoinPath(projectRoot, record.m_name);
        const std::string file = brl::JoinPath(folder, "Inifile.txt");
        if ((!brl::IsDirectory(folder) && !brl::CreateDirectories(folder)) || !ReadWriteProjectIni(0, record, file))
            ok = NoteFirstFailure(failure, file);
    }
    return ok ? 1 : 0;
}

namespace brl {

bool SaveProjects(const std::string& dataFolder, ProjectTable& projects)
{
    FileFailure failure;
    if (LoadSaveProjects(0, dataFolder, projects, &failure))
        return true;
    // A record refused for its name has no file to name: there is nothing the user could act on.
    if (failure.err != 0)
        ShowMessage(SaveFailureText(kProjectSettingsNotSaved, failure), MB_ICONWARNING);
    return false;
}

} // namespace brl
