// The web engine's own variables, set before any thread runs.
#include "platform/engine_environment.h"

#include <cstdlib>

namespace brl {

void PresetWebEngineEnvironment()
{
    // Qt WebEngine sets this on every start (a hint to Mesa's drivers), whatever the platform.
    ::setenv("force_s3tc_enable", "true", 0);
}

} // namespace brl
