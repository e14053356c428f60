// The POP3 login of POP-before-SMTP: greeting, USER, PASS and QUIT, each reply "+OK".
#include "mail/pop3.h"

#include "core/sjis.h"
#include "mail/client_session.h"
#include "mail/tls_session.h"
#include "platform/sjis_literal.h"

namespace {

// Login opens a session, checks the greeting, upgrades to TLS where the security setting asks for
// it, then sends USER and PASS. SendAndCheck pairs one command with one reply line, and bytes
// received past that line wait in m_in for the next ReadLine, so commands and replies must stay in
// step. A failed step leaves its text in m_lastError and Login closes the session; after a success
// the session stays open until Quit or the destructor.
constexpr size_t kMaxLine = 64 * 1024;

// Texts by reply step: greeting, USER, PASS, STAT, RETR, DELE, QUIT.
const std::string_view kRowTexts[] = {
    "サーバーに接続できませんでした"_sjv,
    "ユーザー名が不正です"_sjv,
    "ユーザー名とパスワードの組み合わせが不正です"_sjv,
    "ステータスが不正です"_sjv,
    "検索に失敗しました"_sjv,
    "メッセージが削除できませんでした"_sjv,
    "終了処理中にエラーが発生しました"_sjv,
};
// The values index kRowTexts, so 6 for QUIT passes over the three rows between; moving a text
// means changing its value here.
enum Row { kRowGreeting = 0, kRowUser = 1, kRowPass = 2, kRowQuit = 6 };

} // namespace

CPOP3::CPOP3(std::string host, int port, std::string user, std::string password)
    : m_lastError("未定義のエラーです"_sj),
      m_port(port),
      m_host(std::move(host)),
      m_user(std::move(user)),
      m_password(std::move(password))
{
}

CPOP3::~CPOP3()
{
    if (m_loggedIn)
        Quit();
    // After Quit the session is already gone, and this only clears m_in again.
    Close();
}

void CPOP3::SetServer(const std::string& host, int port, int tls)
{
    m_host = host;
    m_port = port;
    m_tlsRequested = tls;
}

void CPOP3::SetAccount(const std::string& user, const std::string& password)
{
    m_user = user;
    m_password = password;
}

void CPOP3::Trace(int type, std::string_view data, int number)
{
    if (m_trace)
        m_trace->AppendCommLog(type, data, number);
}

bool CPOP3::RawSend(std::string_view data, bool maskPassword)
{
    if (!m_session || !m_session->IsOpen())
        return false;
    // The trace gets a fixed text of 15 bytes, line end included, so the log shows neither the
    // password nor its length.
    if (maskPassword)
        Trace(brl::kCommSend, "PASS ********\r\n", 15);
    else
        Trace(brl::kCommSend, data, static_cast<int>(data.size()));
    return m_session->TlsSend(data);
}

// One reply line, however it was split into packets.
bool CPOP3::ReadLine()
{
    m_lastReply.clear();
    if (!m_session || !m_session->IsOpen())
        return false;
    const auto deadline = m_session->ReplyDeadline();  // for the whole line
    for (;;) {
        // Looks in the buffer before receiving, since one packet may hold several lines: with "+OK
        // a\r\n+OK b\r\n" the first call takes 7 bytes and the next is served without waiting.
        size_t nl = m_in.find('\n');
        if (nl != std::string::npos) {
            m_lastReply.assign(m_in, 0, nl + 1);
            m_in.erase(0, nl + 1);
            Trace(brl::kCommReceive, m_lastReply, static_cast<int>(m_lastReply.size()));
            return true;
        }
        // Reached only while no line end has arrived; it stops a reply without one from growing
        // the buffer endlessly.
        if (m_in.size() > kMaxLine)
            return false;
        if (!brl::ReceiveMore(*m_session, m_in, m_trace, deadline))
            return false;
    }
}

bool CPOP3::ReceiveAndCheck(int row)
{
    if (!ReadLine()) {
        m_lastError = "ソケットエラー"_sj;
        return false;
    }
    if (m_lastReply.compare(0, 3, "+OK") != 0) {
        m_lastError = kRowTexts[row];
        return false;
    }
    return true;
}

bool CPOP3::SendAndCheck(std::string_view data, int row, bool maskPassword)
{
    if (!RawSend(data, maskPassword)) {
        m_lastError = "ソケットエラー"_sj;
        return false;
    }
    return ReceiveAndCheck(row);
}

void CPOP3::Close()
{
    if (m_session) {
        m_session->ShutdownTlsConnection();
        m_session->CloseTlsConnection();
        m_session.reset();
    }
    // Bytes left from this connection would otherwise be read as the greeting of the next.
    m_in.clear();
}

int CPOP3::Login()
{
    // A new server or account set while logged in takes effect only after Quit.
    if (m_loggedIn)
        return 2;
    Close();
    m_session = brl::MakeClientSession(m_port, m_implicitTlsPort, m_security, m_timeoutSeconds, m_stop);

    m_connectFailure = true;
    if (!m_session->Open(m_host, m_port)) {
        m_lastError = brl::ConnectFailureText(*m_session, m_host, m_port, "サーバーへの接続ができません"_sjv,
                                              "サーバーへの接続に失敗しました"_sjv);
        // The text and the trace both use the session, so Close has to come after them.
        brl::TraceConnectFailure(m_trace, m_lastError, m_session.get());
        Close();
        return 0;
    }
    Trace(brl::kCommConnect, m_host, m_port);

    m_connectFailure = false;
    if (!ReceiveAndCheck(kRowGreeting)) {
        m_lastError = brl::ReplyFailureText(m_session.get(), m_host, m_port, "サーバーの最初の応答がありません"_sjv,
                                            m_lastError);
        Close();
        return 0;
    }
    if (!m_session->IsTls() && m_security != brl::kSecurityNone && !Upgrade()) {
        m_connectFailure = true;
        Close();
        return 0;
    }
    // A line break in the account would end the command early and start another one.
    if (!SendAndCheck("USER " + WithoutLineBreaks(m_user) + "\r\n", kRowUser)) {
        Close();
        return 0;
    }
    if (!SendAndCheck("PASS " + WithoutLineBreaks(m_password) + "\r\n", kRowPass, true)) {
        // ReadLine empties m_lastReply first, so a connection lost while waiting for the PASS
        // reply gives 0, and only a received "-ERR" gives 1.
        const bool refused = m_lastReply.compare(0, 4, "-ERR") == 0;
        Close();
        return refused ? 1 : 0;
    }
    m_loggedIn = true;
    return 2;
}

// STLS (RFC 2595) before the account and the password leave this machine; a server that
// refuses it gets a QUIT and no login.
bool CPOP3::Upgrade()
{
    if (!RawSend("STLS\r\n", false) || !ReadLine()) {
        m_lastError = "ソケットエラー"_sj;
        return false;
    }
    if (m_lastReply.compare(0, 3, "+OK") != 0) {
        m_lastError = brl::NotEncryptedText(m_host, "STLS", m_security == brl::kSecurityStartTls,
                                             m_securitySetting.empty() ? brl::PopSecuritySetting() : m_securitySetting);
        Trace(brl::kCommConnect, m_lastError, 0);
        // The reply is read but not judged; neither call touches m_lastError, so the refusal text
        // survives.
        if (RawSend("QUIT\r\n", false))
            ReadLine();
        return false;
    }
    m_in.clear();  // nothing sent in the clear passes for a protected reply
    if (!m_session->StartTls()) {
        m_lastError = brl::ConnectFailureText(*m_session, m_host, m_port, "サーバーへの接続ができません"_sjv,
                                              "サーバーへの接続に失敗しました"_sjv);
        brl::TraceConnectFailure(m_trace, m_lastError, m_session.get());
        return false;
    }
    return true;
}

bool CPOP3::Quit()
{
    bool result = true;
    if (m_loggedIn)
        result = SendAndCheck("QUIT\r\n", kRowQuit);
    // Noted before Close, which resets m_session.
    const bool hadConnection = m_session != nullptr;
    Close();
    if (hadConnection)
        Trace(brl::kCommDisconnect, m_host, 0);
    // Cleared even when QUIT failed, so the next Login connects anew.
    m_loggedIn = false;
    return result;
}
