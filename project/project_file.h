// Project settings files: each project's Inifile.txt, the root Inifile.txt with the last
// project and body, and the single-key readers and writers they share with other files.
#pragma once

#include "core/project_record.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kProjectCount = 50;

// The project made when there is none at all.
inline constexpr std::string_view kDefaultProjectName = "サンプルプロジェクト"_sjv;

// The main window's projects: 50 records (a record without name is free), the current
// one, and the state remembered in the root Inifile.txt.
struct ProjectTable {
    std::array<CProject, kProjectCount> m_projects;
    int m_current = 0;
    std::string m_lastProj;                 // LastProj
    std::string m_lastText;                 // LastText
    bool m_defaultProjectCreated = false;   // the slot refresh made the default project
    // The paths of the folders of <data folder>/Project that cannot be projects because CP932
    // cannot hold their names, written as Utf8ToReadableCp932 writes names; read with the projects.
    std::vector<std::string> m_unheldFolders;
};

// What the user is told when a project's settings file cannot be written (the file and the
// system's reason follow it).
inline constexpr std::string_view kProjectSettingsNotSaved = "プロジェクトの設定を保存できませんでした。"_sjv;

// Writes the root Inifile.txt and every project's Inifile.txt as LoadSaveProjects does. A file
// that cannot be written is told with kProjectSettingsNotSaved, the first such file and the
// system's reason (the old file stays whole). Returns whether every file was written.
bool SaveProjects(const std::string& dataFolder, ProjectTable& projects);

// Whether `name` can be a project's folder name: a whole CP932 text, not empty, no '/' and no
// control character (CR, LF ...), not "." or "..".
bool IsValidProjectName(std::string_view name);

// Visitors of a table of keys, each visited as Int, Str or Pass (the password, stored
// scrambled). The writer appends every key to `out` as ReadWriteIniInt and ReadWriteIniString
// write them; the reader takes the one key that `line` holds and then is done.
struct IniKeyWriter {
    CrLfWriter& out;
    void Int(std::string_view key, int& value);
    void Str(std::string_view key, std::string& value);
    void Pass(std::string_view key, std::string& value);
};

struct IniKeyReader {
    std::string_view line;
    bool done = false;
    void Int(std::string_view key, int& value);
    void Str(std::string_view key, std::string& value);
    void Pass(std::string_view key, std::string& value);
};

} // namespace brl

// One integer key. Reading (`read` not 0): when `line` starts with "key=", stores its
// decimal value (0 when it is not a number) and returns 1, else 0. Writing: appends
// "key=value" to `file` when the key is not empty and `file` is given; returns 0.
int ReadWriteIniInt(int read, brl::CrLfWriter* file, std::string_view key, int& value, std::string_view line);

// One text key. Reading stores the text after "key=" up to its first NUL only when that is
// not empty and does not begin with "(null)" (then returns 1). Writing appends "key=value" only when key,
// value and file are all present; returns 0.
int ReadWriteIniString(int read, brl::CrLfWriter* file, std::string_view key, std::string& value,
                       std::string_view line);

// mode 1 reads the project file `path` into `record`; any other mode writes `record` to
// `path` (atomically, mode 0600). Returns 1 on success; 0 when the file cannot be read or
// written, and 0 when the record to write has no name (an existing file is then deleted).
// Writing takes the sort settings, ListItem and column widths from the record's list slot.
int ReadWriteProjectIni(int mode, CProject& record, const std::string& path);

// Reads (read not 0) or writes the root Inifile.txt at `path` with LastProj and LastText.
// Returns 1 on success, 0 when the file cannot be read or written.
int LoadSaveLastProject(int read, const std::string& path, std::string& lastProj, std::string& lastText);

// Reads or writes the root Inifile.txt of `dataFolder` and every project's Inifile.txt
// under `dataFolder`/Project. Reading fills the records in turn from the project folders
// that hold an Inifile.txt (in name order, at most 50), and m_unheldFolders. Returns 1 when every project file
// was read, or every file written; 0 otherwise (a project name that is not a plain folder
// name is never written). Writing records the first file that could not be written into
// `failure`, when given.
int LoadSaveProjects(int read, const std::string& dataFolder, brl::ProjectTable& projects,
                     brl::FileFailure* failure = nullptr);
