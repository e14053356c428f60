// The import of the projects of the predecessor product: its brelvane.ini, one line of 22
// comma-separated fields per project, made into projects of this program.
#pragma once

#include "project/project_commands.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// One line of brelvane.ini. Text fields have their TABs turned back into double quotes and
// are cut at 259 bytes; number fields are decimal (0 when missing or not a number).
struct PredecessorRecord {
    static constexpr int kFields = 22;
    std::array<std::string, kFields> text;
    std::array<int, kFields> number{};

    int BackColor() const { return number[1]; }
    const std::string& ListPath() const { return text[2]; }
    const std::string& ProjectName() const { return text[16]; }
    const std::string& IconName() const { return text[17]; }
    const std::string& CondFile() const { return text[21]; }
};

// The fields of one line (without its line end). Commas inside double quotes do not
// separate; a field's opening quote and the quote just before its closing comma are dropped.
PredecessorRecord ParsePredecessorLine(std::string_view line);

// Whether the name of field 16 can become a folder of the Project folder: a plain name, no
// path. Whether field 17 is a bare file name is the same test.
bool IsPlainFolderName(std::string_view name);

// What the import asks of the main window.
struct PredecessorImportHooks {
    // Creates the project at `path` with `list` as its address list (CMain::CreateProject
    // without a base and a body); null when it could not (its message has been shown).
    std::function<CProject*(const std::string& path, const std::string& list)> createProject;
};

struct PredecessorImportResult {
    int count = 0;
    std::vector<std::string> names;       // the projects imported, in file order
    std::vector<int> refusedLines;        // lines whose name or icon was not a plain name (1-based)
    std::string Report() const;           // the closing message (CP932)
};

// Imports every usable line of `iniPath`. Lines without an existing list file or folder are
// skipped; a name of an existing project asks whether to go on (OK skips the line, Cancel
// stops); 50 used slots stop the import with the program's message.
PredecessorImportResult ImportPredecessorProjects(ProjectContext& ctx, const std::string& iniPath,
                                                  const PredecessorImportHooks& hooks);

} // namespace brl
