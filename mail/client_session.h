// What the SMTP and the POP3 client do alike with their connection: the session set up for a
// port and the user's choice of encryption, the next bytes of a reply, and the texts and the
// trace of a failed connect.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/comm_trace.h"
#include "mail/tls_session.h"

namespace brl {

// How a connection is protected: the per-server choice of the settings ("SvrSmtpSecure",
// "SvrPopSecure"). kAuto is what a server saved before the choice existed.
enum ConnectionSecurity : int {
    kSecurityAuto = 0,      // implicit TLS on the TLS port, else the upgrade when the server offers it
    kSecurityTls = 1,       // SSL/TLS from the first byte, whatever the port
    kSecurityStartTls = 2,  // the upgrade, which the server must offer
    kSecurityNone = 3,      // never encrypted; passwords go in the clear because the user said so
};

// A session with the time-out and the stop request; TLS from the first byte when `security`
// asks for it, or when it is kAuto and `port` is `implicitTlsPort`; plain otherwise.
std::unique_ptr<CTlsSession> MakeClientSession(int port, int implicitTlsPort, int security, int timeoutSeconds,
                                               const std::function<bool()>& stop);

// Appends the next bytes the server sent to `in`, waiting until `deadline` at most. False when
// the server closed the connection, the read failed or the deadline passed; the reason goes
// to the trace. `awaitFirst`: the answer to a command just sent is awaited (see TlsReceive).
bool ReceiveMore(CTlsSession& session, std::string& in, ICommTrace* trace, CTlsSession::Clock::time_point deadline,
                 bool awaitFirst = false);

// The user's text for a failed Open or StartTls of `session` to `host` and `port`: it names the
// server and the port and, for a certificate, why it was refused. `noConnection` and
// `notResolved` are the client's own texts for a server that cannot be reached or found.
std::string ConnectFailureText(const CTlsSession& session, const std::string& host, int port,
                               std::string_view noConnection, std::string_view notResolved);

// The user's text for a reply that did not come: when the server let the time-out pass (fell
// silent or dripped its reply), `awaited` (what was waited for), the server and the port and
// "サーバーが時間内に応答しません"; otherwise `otherwise`.
std::string ReplyFailureText(const CTlsSession* session, const std::string& host, int port, std::string_view awaited,
                             std::string_view otherwise);

// Where the user chooses the encryption of a connection, as the messages name it (CP932): the
// SMTP server, the POP3 server, and the separate authentication server of POP before SMTP.
std::string SmtpSecuritySetting();
std::string PopSecuritySetting();
std::string AuthServerSecuritySetting();

// The text of a connection to `host` that cannot be encrypted because the server does not
// offer (or refused) `upgradeCommand`. `chosen`: the user chose the upgrade; otherwise it was
// wanted only to protect the password, which was therefore not sent. `setting` names the tab
// and the field where the choice is changed (one of the texts above).
std::string NotEncryptedText(const std::string& host, std::string_view upgradeCommand, bool chosen,
                             const std::string& setting);

// A failed connect in the trace: `text`, then the session's own detail when it has one.
void TraceConnectFailure(ICommTrace* trace, const std::string& text, const CTlsSession* session);

} // namespace brl
