// The project's settings as the main window's related-information pages show them (the
// exchange between a project record and the page controls), and the small dialogs of the
// project commands: the new project's name, the list folder, the CSV files and the icon.
#pragma once

#include "core/project_record.h"
#include "core/server_entry.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace brl {

// Finds a control of the main window by id (null when it does not exist).
using ControlLookup = std::function<QWidget*(int id)>;

// Moves a project between its record and the page controls: `page` -1 for all pages or
// 0-4 for one; `show` 1 puts the record into the controls, any other value reads them.
void ExchangeProjectControls(CProject& record, int page, int show, const ControlLookup& control,
                             const ServerTable& servers);

// Gives the number fields with spin buttons their ranges (comment columns 0-100, line width
// 10-100, batch size 1-100) and the choice and slider controls their entries.
void PrepareProjectControls(const ControlLookup& control);

// The dialogs of the project commands. Each member may be replaced (tests answer here);
// empty answers cancel.
struct ProjectDialogs {
    // The name of a new project, asked under `projectFolder`.
    std::function<std::string(QWidget* parent, const std::string& projectFolder)> askProjectName;
    // A folder as address list ("名簿フォルダを指定します").
    std::function<std::string(QWidget* parent)> askListFolder;
    // CSV files ("CSVファイルの選択"), several at once.
    std::function<std::vector<std::string>(QWidget* parent)> askCsvFiles;
    // An icon file for the project.
    std::function<std::string(QWidget* parent)> askIconFile;
    // Opens a folder in the desktop's file browser.
    std::function<void(const std::string& folder)> openFolder;

    // The program's dialogs for every member left empty.
    void FillDefaults();
};

} // namespace brl
