// Icon strips of the owner-drawn menus: one strip per tool bar, shared by every menu that shows
// its icons, holding for each command its normal, shaded and disabled image.
#pragma once

#include "core/colors.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

// A tool bar is described by "toolbars/<id>.txt" in the program folder: a line "version width
// height", then one line per button with its command id (0 = separator) and the number of the
// run-time icon that draws it. A strip picture "toolbars/<id>.png" (the buttons side by side)
// is used instead of the run-time icons when present.
// The buttons of a tool bar file in order, separators as command 0, each with its run-time
// icon (-1 none), and the cell size. False when the file cannot be read.
bool ReadToolBarFile(int resourceId, QSize& size, std::vector<std::pair<unsigned, int>>& buttons);

class CNewMenuIcons {
public:
    ~CNewMenuIcons();
    CNewMenuIcons(const CNewMenuIcons&) = delete;
    CNewMenuIcons& operator=(const CNewMenuIcons&) = delete;

    // The shared strip of tool bar `resourceId`, made and listed on first use; null when the
    // tool bar or its pictures cannot be loaded. `transparent` (0xFF000000 = the face colour)
    // becomes transparent in a strip picture without alpha.
    static CNewMenuIcons* ForToolBar(int resourceId, ColorRef transparent = 0xFF000000);
    static const std::vector<CNewMenuIcons*>& SharedStrips();
    // The end clean-up: every strip goes.
    static void ReleaseAll();
    // After a colour change: every strip rebuilds its derived images, at most once per 2000 ms.
    // `nowMs` is a monotonic time (negative: now). True when the strips were rebuilt.
    static bool RefreshAfterColorChange(std::int64_t nowMs = -1);

    int ResourceId() const { return m_resourceId; }
    const std::vector<unsigned>& Commands() const { return m_commands; }
    QSize IconSize() const { return m_size; }
    // 3 × the command's position (searched from the last), -1 when absent.
    int IndexOfCommand(unsigned command) const;
    // Image 3i normal, 3i+1 shaded, 3i+2 disabled; a null pixmap outside the strip.
    QPixmap Image(int index) const;
    int ImageCount() const { return static_cast<int>(m_images.size()); }

    // Item records that use the strip; the last release deletes it.
    void AddRef() { ++m_refs; }
    void Release();
    int RefCount() const { return m_refs; }

    // Loads the tool bar again and rebuilds the derived images.
    bool Reload();

private:
    CNewMenuIcons(int resourceId, ColorRef transparent);
    bool LoadToolBar();
    void RebuildDerived();

    int m_resourceId;
    ColorRef m_transparent;
    QSize m_size{16, 15};
    std::vector<unsigned> m_commands;
    std::vector<QImage> m_normal;     // one per command
    std::vector<QPixmap> m_images;    // three per command
    int m_refs = 0;
};
