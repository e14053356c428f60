// What the SMTP and the POP3 client do alike with their connection: the session set up for a
// port, the next bytes of a reply, and the trace of a failed connect.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mail/comm_trace.h"
#include "mail/tls_session.h"

namespace brl {

// A session with the time-out and the stop request; TLS from the first byte when `port` is
// `implicitTlsPort`, plain otherwise.
std::unique_ptr<CTlsSession> MakeClientSession(int port, int implicitTlsPort, int timeoutSeconds,
                                               const std::function<bool()>& stop);

// Appends the next bytes the server sent to `in`. False when the server closed the connection
// or the read failed; the reason goes to the trace.
bool ReceiveMore(CTlsSession& session, std::string& in, ICommTrace* trace);

// A failed connect in the trace: `text`, then the session's own detail when it has one.
void TraceConnectFailure(ICommTrace* trace, const std::string& text, const CTlsSession* session);

} // namespace brl
