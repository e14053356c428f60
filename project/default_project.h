// The default project made on a first start: a sample address list, a sample body that
// shows the insertion keywords and the conditional text, a sample extraction condition
// and a note on the folder.
#pragma once

#include "core/project_record.h"

#include <functional>
#include <string>

namespace brl {

// The program's contact address that the sample project sends as.
inline constexpr const char* kMakerContactAddress = "info@example.com";
// The program's web page, shown in the about box.
inline constexpr const char* kMakerWebPage = "https://www.example.com/";
// The made-up domain of the sample address list.
inline constexpr const char* kSampleAddressDomain = "example.com";

// What the control file of the sample body holds; the body control writer fills it in.
struct SampleBodyControl {
    std::string m_bodyPath;
    std::string m_subject;     // "メール本文のサンプル"
    int m_condUse = 1;         // the CondFile line
    int m_priority = 1;
    int m_beta = 0;
    int m_keitai = 0;
};

// The default project's settings and its sample files. `projectFolder` is the project's
// own folder, `textFolder` the data folder's Text folder. `writeBodyControl` writes the
// body's control file (may be empty). The record is saved by the next save of all projects.
void FillDefaultProject(CProject& record, const std::string& projectFolder, const std::string& textFolder,
                        const std::function<void(const SampleBodyControl&)>& writeBodyControl);

} // namespace brl

// Each writes its sample file into `folder` (nothing when it cannot be written) and
// returns the file's path.
std::string WriteSampleCsv(const std::string& folder);    // Sample.csv
std::string WriteSampleBody(const std::string& folder);   // Sample.txt
std::string WriteSampleCond(const std::string& folder);   // cond.txt
std::string WriteSampleInfo(const std::string& folder);   // info.txt
