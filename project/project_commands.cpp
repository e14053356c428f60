// The logic of the project commands.
#include "project/project_commands.h"

#include "core/file_helpers.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>

namespace brl {

namespace {

// Keeps three things in step for each project: its folder on disk, its record in ProjectTable and
// the CListSlot that shows it. CreateProject makes the folder, fills a free record and then
// refreshes the slots, which link to it. Deletion takes two calls in this order:
// DeleteProjectFiles for the disk, then, unless that failed, RemoveProjectFromTable for record and
// slot. A record with an empty m_name is free, so setting or clearing the name is what takes or
// releases it.
constexpr const char* kIniName = "Inifile.txt";

// Folds only the ASCII letters and does not depend on the locale. The size test comes first
// because std::equal reads as many characters from b as a has.
bool SameNameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return fold(x) == fold(y);
           });
}

} // namespace

// DeleteProjectFiles removes whatever is named here, so a file added to the list is lost with its
// project. The list is static, so the returned reference stays valid.
const std::vector<std::string_view>& ProjectOwnFileNames()
{
    // send.jnl is the send box's journal; back.csv the working copy every list load rebuilds.
    static const std::vector<std::string_view> names = {"Inifile.txt", "send.txt", "send.jnl", "cond.txt",
                                                        "info.txt",    "main.ico", "custom.txt", "back.csv"};
    return names;
}

// With "Report" and "Report1" present the result is "Report2". Nothing is created or reserved; the
// path stays free only until something else takes it.
std::string MakeFreeProjectPath(const std::string& projectFolder, const std::string& name)
{
    std::string path = JoinPath(projectFolder, name);
    for (int n = 1; PathExists(path); ++n)
        path = JoinPath(projectFolder, name + std::to_string(n));
    return path;
}

int FindProjectByListFile(const ProjectTable& projects, std::string_view listPath)
{
    for (int i = 0; i < kProjectCount; ++i) {
        const CProject& record = projects.m_projects[i];
        if (!record.m_name.empty() && record.m_file == listPath)
            return i;
    }
    return -1;
}

int ProjectIndexOfSlot(const ProjectTable& projects, const CListSlot* slot)
{
    if (!slot)
        return -1;
    for (int i = 0; i < kProjectCount; ++i)
        if (!projects.m_projects[i].m_name.empty() && projects.m_projects[i].m_listSlot == slot)
            return i;
    // Fallback for a slot no record links to: its stored index counts only if the record there
    // still has the slot's name, since the index may be out of date. The range test must come
    // first, as the index can be -1.
    if (slot->m_projectIndex >= 0 && slot->m_projectIndex < kProjectCount
        && projects.m_projects[slot->m_projectIndex].m_name == slot->m_displayName)
        return slot->m_projectIndex;
    return -1;
}

CProject* CreateProject(ProjectContext& ctx, const std::string& base, const std::string& path, const std::string& list,
                        const std::string& body, std::vector<int>* createdSlots)
{
    // Up to the creation of the folder nothing in the table changes, so both refusals leave the
    // records as they were.
    ProjectTable& projects = ctx.projects;
    CProject* record = nullptr;
    for (CProject& candidate : projects.m_projects) {
        if (candidate.m_name.empty()) {
            record = &candidate;
            break;
        }
    }
    if (!record) {
        ShowMessage(Format("プロジェクトの作成に失敗しました\n最大数オーバー \n\n\t\t\n%d"_sj, kProjectCount),
                    MB_ICONINFORMATION);
        return nullptr;
    }

    // The folder part of `path` must equal ctx.projectFolder exactly, which a path from
    // MakeFreeProjectPath for that folder is meant to give.
    const std::string name = GetFileNameFromPath(path);
    // A folder that already holds a project, or a name that is no plain folder name, is
    // refused like a folder that cannot be made: the existing project is never taken over.
    const bool made = IsValidProjectName(name) && GetFolderFromPath(path) == ctx.projectFolder && !FileExists(ResolveExistingPath(JoinPath(path, kIniName)))
        && CreateDirectories(path);
    if (!made) {
        ShowMessage(Format("プロジェクトの作成に失敗しました\nプロジェクト名を確認してください \n\n作成しようとしたフォルダ名\n%s\n作成しようとしたプロジェクト名\n%s"_sj,
                           path.c_str(), name.c_str()),
                    MB_ICONINFORMATION);
        return nullptr;
    }
    const std::string iniPath = JoinPath(path, kIniName);
    // The empty ini marks the folder as taken: a second creation with the same path is refused by
    // the test above. Mode 0600 gives access to the owner alone.
    WriteFileAtomic(iniPath, {}, 0600);

    // m_live is carried over Init so that the record keeps the pointer it had; the slot link is
    // set anew by the refresh below.
    CProject* live = record->m_live;
    record->Init(ctx.servers[0]);
    record->m_live = live;
    record->m_listSlot = nullptr;
    if (base.empty()) {
        ReadWriteProjectIni(1, *record, iniPath);
    } else {
        // The base is read from its ini file, so changes that exist only in the table must be
        // written out first.
        SaveProjects(ctx.dataFolder, projects);
        const std::string baseFolder = JoinPath(ctx.projectFolder, base);
        ReadWriteProjectIni(1, *record, ResolveExistingPath(JoinPath(baseFolder, kIniName)));
        const std::string baseCond = ResolveExistingPath(JoinPath(baseFolder, "cond.txt"));
        if (FileExists(baseCond))
            CopyFile(baseCond, JoinPath(path, "cond.txt"), true);
    }
    // Set after the ini was read, so that values from the base's file cannot replace the new
    // project's own name, list and body.
    record->m_name = name;
    record->m_file = list;
    record->m_prjText = body;

    // Must follow the naming, because a record without a name counts as free.
    std::vector<int> created = ctx.slotTable.RefreshProjectSlots(projects, ctx.projectFolder, ctx.ftpFol);
    if (createdSlots)
        *createdSlots = std::move(created);
    if (CListSlot* slot = ctx.slotTable.FindListSlotByPath(path)) {
        slot->m_custom.m_textColor = 0;
        slot->m_custom.m_backColor = 0xFFFFFF;
        slot->m_custom.m_textBackColor = 0xFFFFFF;
        slot->m_custom.m_grid = 0;
    }
    return record;
}

ProjectDeleteResult DeleteProjectFiles(const std::string& folder, const std::string& listFile)
{
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly);
    bool failed = false;
    for (const std::string& name : names) {
        const auto& own = ProjectOwnFileNames();
        const bool isOwn = std::any_of(own.begin(), own.end(), [&](std::string_view n) { return SameNameNoCase(n, name); });
        if (!isOwn)
            continue;
        const std::string path = JoinPath(folder, name);
        // Compares whole paths, so a list called back.csv in this folder is kept, while a back.csv
        // that is not the list goes.
        if (!listFile.empty() && SameNameNoCase(path, listFile))
            continue;
        if (IsReadOnly(path))
            SetReadOnly(path, false);
        // A failure does not stop the loop; after Failed some of the project's files may already
        // be gone.
        if (!RemoveFile(path))
            failed = true;
    }
    if (failed)
        return ProjectDeleteResult::Failed;
    // The .hidden list is the folder's own bookkeeping; it goes with the folder.
    names.clear();
    // Listed anew, because the first listing still holds the names just removed.
    ListDirectory(folder, names);
    if (names.empty()) {
        RemoveFile(JoinPath(folder, ".hidden"));
        // A folder that no longer exists counts as removed, whatever RemoveDirectory returned.
        if (RemoveDirectory(folder) || !PathExists(folder))
            return ProjectDeleteResult::Removed;
    }
    return ProjectDeleteResult::FilesKept;
}

int RemoveProjectFromTable(ProjectContext& ctx, int projectIndex)
{
    // An index out of range changes no record, but the slots are still refreshed and an index
    // returned.
    if (projectIndex >= 0 && projectIndex < kProjectCount) {
        CProject& record = ctx.projects.m_projects[projectIndex];
        // The slot is emptied while the record still points to it; m_listSlot is cleared only
        // afterwards.
        if (CListSlot* slot = record.m_listSlot) {
            slot->m_inUse = 0;
            slot->m_isProject = 0;
            slot->m_displayName.clear();
            slot->m_folderPath.clear();
            slot->m_projectIndex = -1;
        }
        record.m_name.clear();
        record.m_file.clear();
        record.m_listSlot = nullptr;
    }
    ctx.slotTable.RefreshProjectSlots(ctx.projects, ctx.projectFolder, ctx.ftpFol);
    const CListSlot* first = ctx.slotTable.FindListSlotById(0);
    // Falls back to 0 when no slot has display position 0.
    return first ? ctx.slotTable.IndexOf(first) : 0;
}

std::string ProjectLimitMessage()
{
    return Format("プロジェクト数の上限(最大%d個)に達しています、これ以上プロジェクトを作成することはできません。"_sj,
                  kProjectCount);
}

std::string DeleteProjectQuestion(const std::string& name)
{
    return Format("プロジェクトを削除しますか?\n%s\n削除するのは管理情報で、名簿、メール本文などは削除されません"_sj,
                  name.c_str());
}

std::string DeleteProjectFailedMessage(const std::string& folder)
{
    return Format("%s の削除に失敗しました。\nフォルダにファイルが存在するかも知れません、確認してください。"_sj,
                  folder.c_str());
}

std::string SameListProjectQuestion(const std::string& name)
{
    // The text explains the answers Yes, No and Cancel, so the caller's message box has to offer
    // these three.
    return Format(
        "同一フォルダのプロジェクト(%s)が存在します。\n　新しいプロジェクトを作成　(はい)\n　既存のプロジェクトを開く　(いいえ)\n　処理をキャンセル　(キャンセル)"_sj,
        name.c_str());
}

std::string CloseProjectQuestion(const std::string& name)
{
    return Format("名簿に変更があります。\n現在の内容を破棄してプロジェクトを閉じますか？\n\n%s"_sj, name.c_str());
}

} // namespace brl
