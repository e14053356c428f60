// The logic of the project commands: creating a project (empty, from a base project, from a
// list folder or CSV file), the free-name search, the deletion of a project's own files and
// the lookups these commands share. The main window adds the dialogs, the list controls and
// the view switch.
#pragma once

#include "core/server_entry.h"
#include "project/list_slots.h"
#include "project/project_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace brl {

// What the project commands work on: the main window's records and folders.
struct ProjectContext {
    ProjectTable& projects;
    CListSlotTable& slotTable;
    const ServerTable& servers;
    std::string dataFolder;      // CP932
    std::string projectFolder;   // <data folder>/Project
    int ftpFol = 0;              // the setting FtpFol
};

// The project's own files: what a deletion removes. Every other file in the folder (address
// lists, bodies, anything the user keeps there) stays.
const std::vector<std::string_view>& ProjectOwnFileNames();

// The folder for a new project named `name` under `projectFolder`: the name itself, or the
// name followed by 1, 2 ... when a folder of that name exists.
std::string MakeFreeProjectPath(const std::string& projectFolder, const std::string& name);

// The index of the first named project whose list source File equals `listPath` byte for
// byte; -1 when there is none.
int FindProjectByListFile(const ProjectTable& projects, std::string_view listPath);

// The index of the project shown in `slot`, -1 when none.
int ProjectIndexOfSlot(const ProjectTable& projects, const CListSlot* slot);

// Creates the project whose folder is `path`, starting from the settings of the project
// named `base` (none when empty), with `list` and `body` as its File and PrjText. Shows the
// program's messages when all 50 records are used or the folder cannot be made. Returns the
// new record (linked to its slot after the slot refresh), or null. The slots of new
// projects are returned in `createdSlots` so that their lists can be prepared.
CProject* CreateProject(ProjectContext& ctx, const std::string& base, const std::string& path, const std::string& list,
                        const std::string& body, std::vector<int>* createdSlots = nullptr);

// How a deletion ended.
enum class ProjectDeleteResult {
    Removed,         // the project's files and its folder are gone
    FilesKept,       // the project is gone; the folder stays with the user's own files
    Failed,          // a file of the project could not be deleted: nothing changed in the table
};

// Deletes the project files of `folder` (read-only ones made writable first) and removes the
// folder when nothing else is left in it. The list file the project names is never
// deleted, even when it is one of the project's own names.
ProjectDeleteResult DeleteProjectFiles(const std::string& folder, const std::string& listFile);

// Takes the project out of the table after its files were deleted: name and File emptied,
// its slot freed, the slots rebuilt. Returns the index of the slot now at display position 0.
int RemoveProjectFromTable(ProjectContext& ctx, int projectIndex);

// Texts of the project commands (CP932).
std::string ProjectLimitMessage();            // OnNewProject with 50 slots in use
std::string DeleteProjectQuestion(const std::string& name);
std::string DeleteProjectFailedMessage(const std::string& folder);
std::string SameListProjectQuestion(const std::string& name);
std::string CloseProjectQuestion(const std::string& name);

} // namespace brl
