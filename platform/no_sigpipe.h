// A peer that goes away (a mail server, an FTP or web server, a child process) must never end
// the program through SIGPIPE: programs ignore the signal before anything else.
#pragma once

namespace brl {

// Sets SIGPIPE to be ignored for the whole process; a write to a closed connection then fails
// with EPIPE, which the caller reports. Programs started from here get the default back.
void IgnoreSigpipe();

} // namespace brl
