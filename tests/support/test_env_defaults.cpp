// Environment every test binary starts with, unless the caller set it: offscreen Qt,
// web engine without sandbox (tests run as root in CI), folders of the source tree; and
// SIGPIPE ignored, as the program has it.
#include "platform/no_sigpipe.h"

#include <cstdlib>

namespace {

struct TestEnvironmentDefaults {
    TestEnvironmentDefaults()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
        setenv("BRELVANE_RES_DIR", BRL_SOURCE_DIR "/res", 0);
        setenv("BRELVANE_TEST_DATA", BRL_SOURCE_DIR "/tests/data", 0);
        setenv("BRELVANE_TEST_TOOLS", BRL_SOURCE_DIR "/tests/tools", 0);
        brl::IgnoreSigpipe();
    }
};

const TestEnvironmentDefaults g_defaults;

} // namespace
