// The twelve menu themes: which routine measures and paints an owner-drawn menu item, whether
// the menu window gets a painted border, and the one theme that is current for the program.
#pragma once

#include "core/colors.h"

#include <memory>
#include <vector>

namespace brl {

// The routines a theme points to; their behaviour is the menu style's.
enum class MenuMeasureKind { Standard, Gradient, XP };
enum class MenuDrawKind { Standard, Gradient, XP, Office2003, FlatBar };

class CMenuTheme {
public:
    CMenuTheme(int id, int flags, MenuMeasureKind measure, MenuDrawKind draw);
    virtual ~CMenuTheme() = default;

    int Id() const { return m_id; }
    MenuMeasureKind Measure() const { return m_measure; }
    MenuDrawKind Draw() const { return m_draw; }
    // Bit 0 of the flags: the menu window gets a painted border.
    bool HasBorder() const { return (m_flags & 1) != 0; }
    void RefreshSysColors();
    void RefreshBorderSizes();
    // Left, top, and the two sizes that leave room for a painted shadow.
    const int* BorderSizes() const { return m_border; }
    const ColorRef* CachedColors() const { return m_colors; }

private:
    int m_id;
    int m_flags;
    MenuMeasureKind m_measure;
    MenuDrawKind m_draw;
    int m_border[4] = {2, 2, 2, 2};
    // Face, shadow, highlight, text and frame colours of the buttons, read at construction.
    ColorRef m_colors[5] = {0, 0, 0, 0, 0};
};

class CMenuThemeXP : public CMenuTheme {
public:
    using CMenuTheme::CMenuTheme;
};

class CMenuTheme2003 : public CMenuThemeXP {
public:
    using CMenuThemeXP::CMenuThemeXP;
};

// The one-time set-up builds the twelve themes in table order with theme 2 current; the end
// clean-up deletes them. Both may run again (tests do).
void InitMenuThemes();
void ReleaseMenuThemes();
// The themes in the order they were added.
const std::vector<std::unique_ptr<CMenuTheme>>& MenuThemes();
// Adds a theme unless one with its id is listed already (then false).
bool AddMenuTheme(std::unique_ptr<CMenuTheme> theme);
CMenuTheme* FindMenuTheme(int id);

// Makes theme `id` current, an even id taking the following odd one (the bordered themes are
// never chosen this way). Returns the previous current id (-1 when none); an unknown id
// returns -1 and changes nothing. Sets the compatibility flag.
int SetMenuDrawMode(int id);
// The current theme (null before the set-up) and its id (-1).
CMenuTheme* CurrentMenuTheme();
int CurrentMenuThemeId();
// Set by every SetMenuDrawMode and under Wine: menu-bar items keep their full measured width.
bool IsMenuCompatibilityMode();

} // namespace brl
