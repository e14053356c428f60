// The connection steps the SMTP and the POP3 client share.
#include "mail/client_session.h"

#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <openssl/x509_vfy.h>

namespace brl {

namespace {

// Sets up a CTlsSession for a mail client, moves received bytes into the caller's buffer and words
// failures for the user and the trace. The text functions take the reason from the session itself
// (GetFailure, GetVerifyResult, GetErrorDetail), so they have to be asked while it still holds the
// failure in question. Nothing is remembered here between calls; the buffer and the deadline
// belong to the caller.
constexpr std::size_t kReadChunk = 16 * 1024;

// Why a certificate was refused, in the user's words.
std::string CertificateReason(long verifyResult)
{
    // The first group holds the ways a chain can fail to reach a trusted issuer; the user can act
    // on them only alike, so they share one text.
    switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return "信頼できる発行元の証明書ではありません"_sj;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "証明書の有効期限が切れています"_sj;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "証明書の有効期間がまだ始まっていません"_sj;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "証明書は別のホスト名のものです"_sj;
    default:
        // OpenSSL's own wording is added here, since the general text alone would not tell these
        // codes apart.
        return Format("%s(%s)", "証明書に問題があります"_sj, X509_verify_cert_error_string(verifyResult));
    }
}

} // namespace

std::unique_ptr<CTlsSession> MakeClientSession(int port, int implicitTlsPort, int security, int timeoutSeconds,
                                               const std::function<bool()>& stop)
{
    auto session = std::make_unique<CTlsSession>();
    session->SetTimeout(timeoutSeconds);
    session->SetStopRequest(stop);
    // With the automatic setting the port decides: for an implicitTlsPort of 465, port 465 starts
    // with TLS and port 587 starts plain. kSecurityTls starts with TLS on whatever port.
    const bool implicit = security == kSecurityTls || (security == kSecurityAuto && port == implicitTlsPort);
    session->SetTlsMode(implicit ? CTlsSession::kImplicitTls : CTlsSession::kPlain);
    return session;
}

// Makes one receive call, so a true result promises at least one byte, not a whole line or reply;
// the caller looks through `in` and calls again as needed.
bool ReceiveMore(CTlsSession& session, std::string& in, ICommTrace* trace, CTlsSession::Clock::time_point deadline,
                 bool awaitFirst)
{
    char chunk[kReadChunk];
    const int n = session.TlsReceive(chunk, sizeof chunk, deadline, awaitFirst);
    // Zero means the server closed the connection, a negative count an error. Both leave `in` as
    // it was.
    if (n <= 0) {
        if (trace)
            trace->AppendCommLog(kCommConnect, n == 0 ? std::string("connection closed by the server")
                                                      : session.GetErrorDetail(), 0);
        return false;
    }
    in.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string ConnectFailureText(const CTlsSession& session, const std::string& host, int port,
                               std::string_view noConnection, std::string_view notResolved)
{
    switch (session.GetFailure()) {
    case CTlsSession::Failure::Resolve:
        return Format("%.*s Host:%s", static_cast<int>(notResolved.size()), notResolved.data(), host.c_str());
    case CTlsSession::Failure::Handshake:
        // A handshake can fail with the certificate in order, so only a verify result other than
        // X509_V_OK blames the certificate.
        if (session.GetVerifyResult() != X509_V_OK)
            return Format("%s(%s Port:%d)%s\n%s", "サーバー"_sj, host.c_str(), port, "の証明書を確認できません"_sj,
                          CertificateReason(session.GetVerifyResult()).c_str());
        return Format("%s(%s Port:%d)%s", "サーバー"_sj, host.c_str(), port, "とSSL/TLSで接続できません"_sj);
    case CTlsSession::Failure::TimedOut:
        return Format("%.*s Host:%s Port:%d\n%s", static_cast<int>(noConnection.size()), noConnection.data(),
                      host.c_str(), port, "サーバーが時間内に応答しません"_sj);
    default:
        return Format("%.*s Host:%s Port:%d", static_cast<int>(noConnection.size()), noConnection.data(), host.c_str(),
                      port);
    }
}

std::string ReplyFailureText(const CTlsSession* session, const std::string& host, int port, std::string_view awaited,
                             std::string_view otherwise)
{
    // Only a time-out replaces the caller's text; without a session there is no failure to ask
    // about.
    if (!session || session->GetFailure() != CTlsSession::Failure::TimedOut)
        return std::string(otherwise);
    return Format("%.*s Host:%s Port:%d\n%s", static_cast<int>(awaited.size()), awaited.data(), host.c_str(), port,
                  "サーバーが時間内に応答しません"_sj);
}

std::string SmtpSecuritySetting()
{
    return "「送信ｻｰﾊﾞｰ」タブの「接続の暗号化」"_sj;
}

std::string PopSecuritySetting()
{
    return "「受信ｻｰﾊﾞｰ」タブの「接続の暗号化」"_sj;
}

std::string AuthServerSecuritySetting()
{
    return "「送信ｻｰﾊﾞｰ」タブの「ﾒｰﾙ送信の認証設定」の「接続の暗号化」"_sj;
}

// Only words the outcome: both texts say the connection has been closed, and the second that no
// password was sent, so the caller must see to that.
std::string NotEncryptedText(const std::string& host, std::string_view upgradeCommand, bool chosen,
                             const std::string& setting)
{
    const std::string command(upgradeCommand);
    if (chosen)
        return Format("%s(%s)%s%s%s\n%s%s%s", "サーバー"_sj, host.c_str(), "は"_sj, command.c_str(),
                      "で暗号化できないため、接続を終了しました。"_sj, "暗号化の方法は、メールサーバーの設定の"_sj,
                      setting.c_str(), "で選び直してください。"_sj);
    return Format("%s(%s)%s%s%s\n%s%s%s", "サーバー"_sj, host.c_str(), "との接続を"_sj, command.c_str(),
                  "で暗号化できないため、パスワードを送らずに接続を終了しました。"_sj,
                  "暗号化しないで接続するときは、メールサーバーの設定の"_sj, setting.c_str(),
                  "で「暗号化しない」を選んでください。"_sj);
}

void TraceConnectFailure(ICommTrace* trace, const std::string& text, const CTlsSession* session)
{
    if (!trace)
        return;
    trace->AppendCommLog(kCommConnect, text, 0);
    // An empty detail would only add a blank entry to the log.
    if (session && !session->GetErrorDetail().empty())
        trace->AppendCommLog(kCommConnect, session->GetErrorDetail(), 0);
}

} // namespace brl
