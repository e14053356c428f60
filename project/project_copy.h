// Copying the settings of another project into the current one.
#pragma once

#include "core/project_record.h"

#include <string>

namespace brl {

// Reads <projectFolder>/<sourceName>/Inifile.txt into `current` (keys the file lacks keep
// their values), keeping the current name and, unless `copyListFile`, the current list file;
// then copies the source's cond.txt over the current project's. An empty or unknown source
// changes nothing. True when the source's settings were read.
bool CopyProjectInfo(const std::string& projectFolder, const std::string& sourceName, CProject& current,
                     bool copyListFile);

// The question asked before the copy (CP932).
std::string CopyProjectInfoQuestion(const std::string& sourceName, const std::string& currentName);

} // namespace brl
