// The rules of the project creation wizard that need no window: the proposed name, the name
// and list checks of its pages and the lines of its summary page.
#pragma once

#include "project/project_file.h"

#include <string>
#include <string_view>

namespace brl {

// Whether a named project has `name`, ASCII letters compared without case.
bool ProjectNameTaken(const ProjectTable& projects, std::string_view name);

// "新規プロジェクト<n>" with the smallest n from 1 on that no project has.
std::string ProposeNewProjectName(const ProjectTable& projects);

// The check of the name page: empty when `name` can be the new project's name, else the
// message to show.
std::string CheckWizardProjectName(const ProjectTable& projects, std::string_view name);

// How the list page was answered.
enum WizardListMode : int { kWizardListPrepared = 0, kWizardListNew = 1, kWizardListSkipped = 2 };

// The check of the list page. A new CSV list is created empty here, as the page is left.
// Empty when the page is valid, else the message to show.
std::string CheckWizardListPage(bool folderList, int listMode, const std::string& path);

// The check of the body page: an empty body or an existing file.
std::string CheckWizardBodyFile(const std::string& path);

// The summary lines of the last page (CP932).
struct WizardSummary {
    std::string name;
    std::string server;
    std::string sender;
    std::string list;
    std::string body;
};
WizardSummary MakeWizardSummary(const std::string& name, const std::string& server, const std::string& senderName,
                                const std::string& senderAddress, bool folderList, const std::string& listPath,
                                const std::string& body);

} // namespace brl
