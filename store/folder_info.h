// The text of the folder information page: what a row of the folder tree is for, where it
// lies on disk and whether that place exists.
#pragma once

#include "core/mail_records.h"

#include <string>

namespace brl {

// What the text is made of; the main window fills it from the right-clicked row.
struct FolderInfoInput {
    int listId = 0;
    int tabIndex = 0;           // web tab number: 0 the home page, 1-30 an added tab
    int webMode = 0;            // row 1632: 1 web mail, 2 web tab page
    std::string mailRoot;
    std::string dataFolder;
    std::string backupDir;
    std::string windowsMailDir;
    std::string webHome;
    std::string webHomeName;
    std::string selectedName;   // the selected tree row's name and path (row 42000)
    std::string selectedPath;
    const CWebTabTable* webTabs = nullptr;
    int usedSlots = 0;
    // For a list slot (21000-21049): the project's folder and its address-list source.
    std::string slotFolder;
    std::string slotListFile;
};

// The page's text (CP932, CR LF line ends).
std::string FolderInfoText(const FolderInfoInput& input);

} // namespace brl
