// The environment of the body-area widget tests, set before the test main creates the
// application: no display, and a web engine that runs without its sandbox (as root in CI).
#include <cstdlib>

namespace {

struct UiEnvironment {
    UiEnvironment()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    }
} const g_uiEnvironment;

} // namespace
