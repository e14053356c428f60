// Linked into every benchmark: SIGPIPE is ignored before main, as the program ignores it on
// its first line, so that a peer that goes away is measured as the program meets it.
#include "platform/no_sigpipe.h"

namespace {

const bool g_sigpipeIgnored = (brl::IgnoreSigpipe(), true);

} // namespace
