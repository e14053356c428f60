// Process-wide flags of the controls.
#include "controls/control_env.h"

#include <atomic>

namespace {
// Keeps process-wide settings for the controls in atomics, so that any thread may read or set them
// without a lock. The closing flag is the exception in kind: only a pointer to the caller's own
// atomic is kept.
std::atomic<bool> g_mainThemeActive{true};
std::atomic<int> g_osKind{4};
std::atomic<bool> g_visualStyles{true};
std::atomic<const std::atomic<int>*> g_closingFlag{nullptr};
} // namespace

namespace brl {

void SetMainThemeActive(bool active) { g_mainThemeActive.store(active); }
bool IsMainThemeActive() { return g_mainThemeActive.load(); }
void SetOsKind(int kind) { g_osKind.store(kind); }
int GetOsKind() { return g_osKind.load(); }
void SetVisualStylesAvailable(bool available) { g_visualStyles.store(available); }
void SetMainClosingFlag(const std::atomic<int>* flag) { g_closingFlag.store(flag); }

bool IsMainClosing()
{
    // Loaded once, so that the null test and the read use the same pointer even if another thread
    // replaces it. The flag must outlive its registration.
    const std::atomic<int>* flag = g_closingFlag.load();
    return flag && flag->load() != 0;
}

} // namespace brl

bool IsXPThemeActive()
{
    return g_visualStyles.load();
}
