// SIGPIPE ignored for the process.
#include "platform/no_sigpipe.h"

#include <signal.h>

namespace brl {

void IgnoreSigpipe()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace brl
