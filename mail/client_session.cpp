// The connection steps the SMTP and the POP3 client share.
#include "mail/client_session.h"

namespace brl {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

} // namespace

std::unique_ptr<CTlsSession> MakeClientSession(int port, int implicitTlsPort, int timeoutSeconds,
                                               const std::function<bool()>& stop)
{
    auto session = std::make_unique<CTlsSession>();
    session->SetTimeout(timeoutSeconds);
    session->SetStopRequest(stop);
    session->SetTlsMode(port == implicitTlsPort ? CTlsSession::kImplicitTls : CTlsSession::kPlain);
    return session;
}

bool ReceiveMore(CTlsSession& session, std::string& in, ICommTrace* trace)
{
    char chunk[kReadChunk];
    const int n = session.TlsReceive(chunk, sizeof chunk);
    if (n <= 0) {
        if (trace)
            trace->AppendCommLog(kCommConnect, n == 0 ? std::string("connection closed by the server")
                                                      : session.GetErrorDetail(), 0);
        return false;
    }
    in.append(chunk, static_cast<std::size_t>(n));
    return true;
}

void TraceConnectFailure(ICommTrace* trace, const std::string& text, const CTlsSession* session)
{
    if (!trace)
        return;
    trace->AppendCommLog(kCommConnect, text, 0);
    if (session && !session->GetErrorDetail().empty())
        trace->AppendCommLog(kCommConnect, session->GetErrorDetail(), 0);
}

} // namespace brl
