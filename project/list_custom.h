// The per-folder settings of a list (its custom.txt): colours, column widths, sort,
// flags, the distribution rule, the forwarding rule and the remote-list location.
#pragma once

#include "core/project_record.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// The look and settings of one list, shared by the list control that shows it and the
// custom.txt file that keeps it. Colours are 0x00BBGGRR.
struct CListCustom {
    static constexpr int kSavedColumns = 12;    // widths written to custom.txt
    static constexpr int kLoadedColumns = 15;   // widths taken from custom.txt

    int m_backColor = 0xFFFFFF;
    int m_textBackColor = 0xFFFFFF;
    int m_textColor = 0;
    // Widths of the control's columns in column order; its size is the column count.
    std::vector<int> m_columnWidths;
    // The widths of the last ListCol line read, for a control whose columns are built later.
    std::array<int, kLoadedColumns> m_loadedWidths{};
    bool m_hasLoadedWidths = false;
    int m_sortColumn = 2;
    int m_sortOrder = 1;
    int m_border = 0;
    int m_grid = 0;        // grid lines shown
    int m_doho = 0;        // the folder takes broadcast copies
    int m_backup = 0;
    std::string m_server;  // mail-server identifier chosen for the folder
    CDistRule m_distRule;
    CForwardRule m_forwardRule;
    int m_viewMode = 0;
};

// The bytes of custom.txt for `custom`.
std::string FormatListCustomisation(const CListCustom& custom);

// Applies the lines of a custom.txt to `custom` (keys that do not appear leave their
// fields as they are), then makes an unreadable colour pair black on white.
void ParseListCustomisation(std::string_view bytes, CListCustom& custom);

// The file behind `path`: "<path>/custom.txt" for a folder, else `path` itself.
std::string CustomFilePathOf(const std::string& path);

// Writes custom.txt atomically (mode 0600: it may hold a password). False on failure;
// the old file then stays as it was.
bool SaveListCustomFile(const std::string& path, const CListCustom& custom);

// Reads custom.txt (`path` a folder or the file) into `custom`. A missing file changes
// nothing but the colour check. False when the file could not be read.
bool LoadListCustomFile(const std::string& path, CListCustom& custom);

} // namespace brl
