// The theme table and the current theme of the owner-drawn menus.
#include "controls/menu_themes.h"

#include "controls/menu_colors.h"

#include <algorithm>
#include <atomic>

namespace brl {

namespace {

// Owns the menu themes and tracks which one is current. InitMenuThemes fills the list and selects
// theme 2, SetMenuDrawMode switches by id, and the colour rules read the choice through
// CurrentMenuThemeId, which is -1 before the first and after ReleaseMenuThemes. The current theme
// is a plain pointer into the list, so it lives only as long as its entry. The list and that
// pointer have no lock; only the compatibility flag is atomic.
std::vector<std::unique_ptr<CMenuTheme>> g_themes;
CMenuTheme* g_current = nullptr;
std::atomic<bool> g_compatibility{false};

} // namespace

CMenuTheme::CMenuTheme(int id, int flags, MenuMeasureKind measure, MenuDrawKind draw)
    : m_id(id), m_flags(flags), m_measure(measure), m_draw(draw)
{
    // The colours are a snapshot, so a source installed after the themes are built shows in them
    // only once RefreshSysColors runs again.
    RefreshSysColors();
    RefreshBorderSizes();
}

void CMenuTheme::RefreshSysColors()
{
    // The order here fixes what each index of m_colors means.
    const MenuSysColor which[5] = {MenuSysColor::BtnFace, MenuSysColor::BtnShadow, MenuSysColor::BtnHighlight,
                                   MenuSysColor::BtnText, MenuSysColor::WindowFrame};
    for (int i = 0; i < 5; ++i)
        m_colors[i] = GetMenuSysColor(which[i]);
}

void CMenuTheme::RefreshBorderSizes()
{
    // The desktop draws the drop shadows of menus itself, so no room is left for a painted one.
    m_border[0] = 2;
    m_border[1] = 2;
    m_border[2] = 2;
    m_border[3] = 2;
}

void InitMenuThemes()
{
    // A second call changes nothing, and neither does a first one if a theme was added beforehand.
    // After ReleaseMenuThemes the list can be built again.
    if (!g_themes.empty())
        return;
    g_compatibility.store(IsWineRun());
    // Even ids have the painted border; the following odd id is the same theme without it.
    auto pair = [](int even, auto make) {
        AddMenuTheme(make(even, 1));
        AddMenuTheme(make(even + 1, 0));
    };
    pair(6, [](int id, int f) { return std::make_unique<CMenuTheme>(id, f, MenuMeasureKind::Gradient, MenuDrawKind::Gradient); });
    pair(0, [](int id, int f) { return std::make_unique<CMenuTheme>(id, f, MenuMeasureKind::Standard, MenuDrawKind::Standard); });
    pair(2, [](int id, int f) { return std::make_unique<CMenuThemeXP>(id, f, MenuMeasureKind::XP, MenuDrawKind::XP); });
    pair(8, [](int id, int f) { return std::make_unique<CMenuTheme2003>(id, f, MenuMeasureKind::XP, MenuDrawKind::Office2003); });
    pair(10, [](int id, int f) { return std::make_unique<CMenuThemeXP>(id, f, MenuMeasureKind::XP, MenuDrawKind::Office2003); });
    pair(4, [](int id, int f) { return std::make_unique<CMenuTheme>(id, f, MenuMeasureKind::Standard, MenuDrawKind::FlatBar); });
    g_current = FindMenuTheme(2);
}

void ReleaseMenuThemes()
{
    // Cleared before the list so that it does not point at a destroyed theme.
    g_current = nullptr;
    g_themes.clear();
}

const std::vector<std::unique_ptr<CMenuTheme>>& MenuThemes()
{
    return g_themes;
}

bool AddMenuTheme(std::unique_ptr<CMenuTheme> theme)
{
    // A theme that is null or repeats an id is refused, and a refused theme is destroyed on
    // return. Lookups by id rely on this uniqueness.
    if (!theme || FindMenuTheme(theme->Id()))
        return false;
    g_themes.push_back(std::move(theme));
    return true;
}

CMenuTheme* FindMenuTheme(int id)
{
    auto it = std::find_if(g_themes.begin(), g_themes.end(), [id](const auto& t) { return t->Id() == id; });
    return it == g_themes.end() ? nullptr : it->get();
}

int SetMenuDrawMode(int id)
{
    g_compatibility.store(true);
    // An even id is moved to its borderless partner, so asking for 8 selects 9. The first such
    // call after InitMenuThemes returns 2.
    if (id >= 0 && id % 2 == 0)
        ++id;
    CMenuTheme* theme = FindMenuTheme(id);
    if (!theme)
        return -1;
    const int previous = g_current ? g_current->Id() : -1;
    g_current = theme;
    return previous;
}

CMenuTheme* CurrentMenuTheme()
{
    return g_current;
}

int CurrentMenuThemeId()
{
    return g_current ? g_current->Id() : -1;
}

bool IsMenuCompatibilityMode()
{
    return g_compatibility.load();
}

} // namespace brl
