// The rules of the folder customisation dialog without a window: its swatch colours, the
// colour texts of its RGB and hexadecimal edits, and the check and rename of a new name.
#pragma once

#include "core/colors.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace brl {

// Swatch button id and its colour.
using ColorSwatch = std::pair<int, ColorRef>;
extern const std::array<ColorSwatch, 10> kBackgroundSwatches;
extern const std::array<ColorSwatch, 5> kTextSwatches;

// "rrggbb" in lower case.
std::string FormatHexColor(ColorRef color);
// Three pairs of hexadecimal digits as red, green and blue; false (and `color` unchanged)
// when the text is not six hexadecimal digits.
bool ParseHexColor(std::string_view text, ColorRef& color);
// One component typed as a decimal number, taken modulo 256 (300 gives 44); false when the
// text is not a number.
bool ParseColorComponent(std::string_view text, int& component);

// What a rename asks for.
struct FolderRenameRequest {
    int listId = 0;             // a project list (21000-21049) renames a project folder
    std::string folderPath;     // the folder's path now
    std::string folderName;     // its name now
    std::string newName;        // the name typed
    std::string mailRoot;       // for a mail folder: its trash twin is under <mailRoot>/Dust
};

struct FolderRenameResult {
    bool ok = false;            // the dialog may close
    bool renamed = false;       // the folder has the new name
    std::string newPath;
    std::string message;        // shown when not ok (CP932)
};

// Checks the new name and renames the folder. An unchanged name closes without renaming;
// a change of letter case only is allowed even though the "other" folder exists.
FolderRenameResult CheckAndRenameFolder(const FolderRenameRequest& request);

} // namespace brl
