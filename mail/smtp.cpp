// The SMTP client: connection, EHLO/STARTTLS/AUTH, the mail transaction and QUIT.
#include "mail/smtp.h"

#include "core/base64.h"
#include "core/sjis.h"
#include "core/sjis_view.h"
#include "mail/client_session.h"
#include "mail/mail_message.h"
#include "mail/md5.h"
#include "mail/tls_session.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr size_t kMaxReply = 64 * 1024;  // a longer reply is not SMTP
constexpr std::chrono::seconds kFinalReplyGrace{5};  // how long a stop waits for the answer to the final dot

struct ReplyRow {
    int code;
    std::string_view message;
};

const ReplyRow kReplyRows[] = {
    {250, "SMTPｻｰﾊﾞｰｴﾗｰ"_sjv},
    {220, "SMTPｻｰﾊﾞｰが有効でありません"_sjv},
    {354, "SMTPｻｰﾊﾞｰがﾃﾞｰﾀ受信の準備ができていません"_sjv},
    {221, "SMTPｻｰﾊﾞ-の接続が終了しませんでした"_sjv},
};
enum Row { kRow250 = 0, kRow220 = 1, kRow354 = 2, kRow221 = 3 };

const std::string kSocketError = "ソケットエラー"_sj;
const std::string kSocketErrorHalf = "ｿｹｯﾄｴﾗｰ"_sj;

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpper(text[i]) != AsciiUpper(prefix[i]))
            return false;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Splits a reply into its lines (without the line ends).
template <class F>
void ForEachLine(std::string_view text, F&& f)
{
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (!line.empty())
            f(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// The EHLO reply lists STARTTLS as one of its keywords.
bool OffersStartTls(std::string_view reply)
{
    bool found = false;
    ForEachLine(reply, [&](std::string_view line) {
        if (line.size() >= 4 && line.substr(0, 3) == "250") {
            std::string_view keyword = line.substr(4);
            keyword = keyword.substr(0, keyword.find(' '));
            if (EqualsNoCase(keyword, "STARTTLS"))
                found = true;
        }
    });
    return found;
}

// RFC 4648 Base64 of any bytes (the PLAIN string holds NULs).
std::string Base64OfBytes(std::string_view bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The server's answer to the end of a mail's text: it took the mail (250) or refused it (4xx,
// 5xx). Any other code says nothing sure about the mail.
bool IsAnswerToEndOfData(int code)
{
    return code == 250 || (code >= 400 && code < 600);
}

std::string LocalHostName()
{
    char name[81] = {};
    if (gethostname(name, 80) != 0 || !name[0])
        return "localhost";
    return name;
}

} // namespace

CSMTP::CSMTP(std::string host, int port) : m_lastError("OK"), m_port(port), m_host(std::move(host)) {}

CSMTP::~CSMTP()
{
    Disconnect();
}

void CSMTP::SetServer(const std::string& host, int port, const std::string& user, const std::string& password)
{
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
}

int CSMTP::GetTlsMode() const
{
    return m_session ? m_session->GetTlsMode() : CTlsSession::kPlain;
}

void CSMTP::Trace(int type, std::string_view data, int number)
{
    if (m_trace)
        m_trace->AppendCommLog(type, data, number);
}

void CSMTP::Notify(int status, std::string_view name, std::string_view address, std::string_view error, int context)
{
    if (m_sink)
        m_sink->WriteSendLogRecipientRow(status, name, address, error, context);
}

bool CSMTP::RawSend(std::string_view data, Mask mask)
{
    if (!m_session || !m_session->IsOpen())
        return false;
    if (m_trace) {
        if (mask == Mask::All)
            Trace(brl::kCommSend, "********\r\n", 10);
        else
            Trace(brl::kCommSend, data, static_cast<int>(data.size()));
    }
    return m_session->TlsSend(data);
}

// Reads one whole reply: every line up to the final "ddd " line, however the server split it.
bool CSMTP::ReadReply()
{
    m_reply.clear();
    m_replyCode = 0;
    if (!m_session || !m_session->IsOpen())
        return false;
    // One deadline for the whole reply: a server that trickles continuation lines cannot
    // hold the session longer than the time-out.
    const auto deadline = m_session->ReplyDeadline();
    size_t scan = 0;
    for (;;) {
        size_t nl;
        while ((nl = m_in.find('\n', scan)) != std::string::npos) {
            std::string_view line(m_in.data() + scan, nl - scan);
            scan = nl + 1;
            if (line.size() < 4 || line[3] != '-') {
                m_reply.assign(m_in, 0, scan);
                m_in.erase(0, scan);
                for (int i = 0; i < 3 && i < static_cast<int>(m_reply.size()); ++i) {
                    char c = m_reply[i];
                    if (c < '0' || c > '9') {
                        m_replyCode = 0;
                        break;
                    }
                    m_replyCode = m_replyCode * 10 + (c - '0');
                }
                Trace(brl::kCommReceive, m_reply, static_cast<int>(m_reply.size()));
                return true;
            }
        }
        if (m_in.size() > kMaxReply) {
            Trace(brl::kCommConnect, "reply too long", 0);
            return false;
        }
        // A reply seldom comes before the server has run: the socket is waited on first.
        if (!brl::ReceiveMore(*m_session, m_in, m_trace, deadline, true))
            return false;
    }
}

bool CSMTP::CheckReply(int row)
{
    if (m_replyCode == kReplyRows[row].code)
        return true;
    m_lastError = brl::Format("%d:%.*s \n%s", m_replyCode, static_cast<int>(kReplyRows[row].message.size()),
                              kReplyRows[row].message.data(), m_reply.c_str());
    return false;
}

bool CSMTP::SendAndCheck(std::string_view data, int row, const char* readErrorText, Mask mask)
{
    if (!RawSend(data, mask) || !ReadReply()) {
        m_lastError = readErrorText;
        DropConnection();
        return false;
    }
    return CheckReply(row);
}

bool CSMTP::ReceiveAndCheck(int row, const char* readErrorText)
{
    if (!ReadReply()) {
        m_lastError = readErrorText;
        DropConnection();
        return false;
    }
    return CheckReply(row);
}

// Closes without QUIT: after a failed read the dialogue is out of step or the peer is gone.
void CSMTP::DropConnection()
{
    if (m_session) {
        if (m_connected)
            Trace(brl::kCommDisconnect, m_host, 0);
        m_session->CloseTlsConnection();
        m_session.reset();
    }
    m_connected = false;
    m_in.clear();
}

void CSMTP::FailConnect(const std::string& text)
{
    m_lastError = text;
    brl::TraceConnectFailure(m_trace, text, m_session.get());
    DropConnection();
}

int CSMTP::ParseAuthMethods(std::string_view line)
{
    if (line.substr(0, 3) != "250")
        return 0;
    std::string_view rest = line.substr(3);
    if (!rest.empty() && rest[0] != 'A' && rest[0] != 'a')
        rest.remove_prefix(1);
    // Only the AUTH keyword lists methods; a host name such as "login.example.jp" does not.
    if (!StartsWithNoCase(rest, "AUTH") || rest.size() < 5 || (rest[4] != ' ' && rest[4] != '='))
        return 0;
    rest.remove_prefix(5);
    int methods = 0;
    while (!rest.empty()) {
        size_t end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        if (StartsWithNoCase(word, "CRAM-MD5"))
            methods |= 2;
        else if (StartsWithNoCase(word, "PLAIN"))
            methods |= 4;
        else if (StartsWithNoCase(word, "LOGIN"))
            methods |= 1;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return methods;
}

bool CSMTP::Connect(bool authenticate)
{
    if (m_connected)
        return true;
    DropConnection();
    m_connectFailure = ConnectFailure::None;
    m_session = brl::MakeClientSession(m_port, m_implicitTlsPort, m_security, m_timeoutSeconds, m_stop);
    const bool startTlsChosen = m_security == brl::kSecurityStartTls;

    if (!m_session->Open(m_host, m_port)) {
        m_connectFailure = ConnectFailure::Connection;
        FailConnect(brl::ConnectFailureText(*m_session, m_host, m_port, "サーバーへの接続ができません"_sjv,
                                            "接続準備に失敗しました"_sjv));
        return false;
    }
    Trace(brl::kCommConnect, m_host, m_port);
    if (!ReadReply()) {
        m_connectFailure = ConnectFailure::Connection;
        FailConnect(brl::ConnectFailureText(*m_session, m_host, m_port, "サーバーへの接続ができません"_sjv,
                                            "接続準備に失敗しました"_sjv));
        return false;
    }
    if (!CheckReply(kRow220)) {
        m_connectFailure = ConnectFailure::Reply;
        DropConnection();
        return false;
    }

    const std::string helo = m_heloName.empty() ? LocalHostName() : m_heloName;
    const bool ehlo = authenticate || startTlsChosen;
    for (;;) {
        std::string command = (ehlo ? "EHLO " : "HELO ") + helo + "\r\n";
        if (!RawSend(command) || !ReadReply()) {
            m_connectFailure = ConnectFailure::Reply;
            m_lastError = brl::ReplyFailureText(m_session.get(), m_host, m_port,
                                                ehlo ? "EHLOの応答がありません"_sjv : "HELOの応答がありません"_sjv,
                                                kSocketError);
            DropConnection();
            return false;
        }
        if (!CheckReply(kRow250)) {
            m_connectFailure = ConnectFailure::Reply;
            if (m_session)
                m_session->ShutdownTlsConnection();
            DropConnection();
            return false;
        }
        m_connected = true;
        // No password to protect and no encryption asked for: HELO suffices as it always did.
        if (!ehlo || m_session->IsTls() || m_security == brl::kSecurityNone)
            break;
        if (!Upgrade(startTlsChosen))
            return false;
    }
    if (!authenticate)
        return true;

    m_connectFailure = ConnectFailure::Login;
    int methods = 0;
    ForEachLine(m_reply, [&](std::string_view line) {
        if (!methods)
            methods = ParseAuthMethods(line);
    });
    if (!methods) {
        Disconnect();
        m_lastError = "SMTP認証ができません"_sj;
        return false;
    }
    if (!Authenticate(methods)) {
        Disconnect();
        m_lastError = "SMTP認証に失敗しました"_sj;
        return false;
    }
    m_connectFailure = ConnectFailure::None;
    return true;
}

// STARTTLS on the plain connection after EHLO. A server that does not offer it or refuses it
// ends the session: with the upgrade `chosen` by the user, or wanted for the password, going
// on in the clear would give away what the user protected.
bool CSMTP::Upgrade(bool chosen)
{
    const bool offered = OffersStartTls(m_reply);
    if (offered) {
        if (!RawSend("STARTTLS\r\n") || !ReadReply()) {
            m_connectFailure = ConnectFailure::Connection;
            m_lastError = kSocketError;
            DropConnection();
            return false;
        }
    }
    if (!offered || m_replyCode != 220) {
        m_connectFailure = ConnectFailure::Encryption;
        const std::string text = brl::NotEncryptedText(m_host, "STARTTLS", chosen, brl::SmtpSecuritySetting());
        Disconnect();
        m_lastError = text;
        Trace(brl::kCommConnect, text, 0);
        return false;
    }
    // Bytes that came with the plain reply must not pass for protected ones.
    m_in.clear();
    m_connected = false;
    if (!m_session->StartTls()) {
        m_connectFailure = ConnectFailure::Connection;
        FailConnect(brl::ConnectFailureText(*m_session, m_host, m_port, "サーバーへの接続ができません"_sjv,
                                            "接続準備に失敗しました"_sjv));
        return false;
    }
    return true;
}

bool CSMTP::Authenticate(int methods)
{
    bool ended = false;
    if ((methods & 2) && AuthCramMd5(ended))
        return true;
    if (ended)
        return false;
    if ((methods & 1) && AuthLogin(ended))
        return true;
    if (ended)
        return false;
    return (methods & 4) && AuthPlain();
}

bool CSMTP::AuthCramMd5(bool& ended)
{
    if (!RawSend("AUTH CRAM-MD5\r\n") || !ReadReply()) {
        m_lastError = kSocketErrorHalf;
        ended = true;
        return false;
    }
    if (m_reply.compare(0, 3, "334") != 0) {
        ended = true;
        return false;
    }
    std::string_view challenge(m_reply);
    challenge.remove_prefix(std::min<size_t>(4, challenge.size()));
    while (!challenge.empty() && challenge.front() == ' ')
        challenge.remove_prefix(1);
    challenge = challenge.substr(0, challenge.find_first_of("\r\n"));
    std::string decoded;
    DecodeBase64Text(challenge, decoded, false);

    unsigned char digest[16];
    HmacMd5(decoded.data(), decoded.size(), m_password.data(), m_password.size(), digest);
    std::string answer = m_user + ' ';
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char b : digest) {
        answer.push_back(kHex[b >> 4]);
        answer.push_back(kHex[b & 15]);
    }
    if (!RawSend(EncodeJisBase64(answer) + "\r\n") || !ReadReply()) {
        m_lastError = kSocketErrorHalf;
        ended = true;
        return false;
    }
    return m_reply.compare(0, 3, "235") == 0;
}

bool CSMTP::AuthLogin(bool& ended)
{
    auto step = [&](std::string_view data, Mask mask, const char* expected) {
        if (!RawSend(data, mask) || !ReadReply()) {
            m_lastError = kSocketErrorHalf;
            ended = true;
            return false;
        }
        return m_reply.compare(0, 3, expected) == 0;
    };
    if (!step("AUTH LOGIN\r\n", Mask::None, "334") || !step(EncodeJisBase64(m_user) + "\r\n", Mask::None, "334")) {
        ended = true;
        return false;
    }
    return step(EncodeJisBase64(m_password) + "\r\n", Mask::All, "235");
}

bool CSMTP::AuthPlain()
{
    std::string credentials;
    credentials.push_back('\0');
    credentials += m_user;
    credentials.push_back('\0');
    credentials += m_password;
    if (!RawSend("AUTH PLAIN " + Base64OfBytes(credentials) + "\r\n", Mask::All) || !ReadReply()) {
        m_lastError = kSocketErrorHalf;
        return false;
    }
    return m_reply.compare(0, 3, "235") == 0;
}

bool CSMTP::SendMailMessage(CMailMessage& message)
{
    // The header and the body's end are made while the server answers MAIL FROM (see Send);
    // a send that ends before that still leaves the message made for the caller.
    m_formatInSend = message.TestOutputFile.empty();
    if (!m_formatInSend)
        message.FormatMail();
    const bool ok = Send(message);
    if (m_formatInSend) {
        m_formatInSend = false;
        message.FormatMail();
    }
    return ok;
}

// "MAIL FROM: <a>" or "RCPT TO: <a>" with its line end: a line break or NUL in an envelope
// address would start another command.
std::string_view CSMTP::EnvelopeCommand(std::string_view verb, std::string_view address)
{
    m_command.assign(verb);
    AppendWithoutLineBreaks(m_command, address);
    m_command += ">\r\n";
    return m_command;
}

void CSMTP::AppendDataText(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size() + text.size() / 32 + 8);
    bool lineStart = out.empty() || out.back() == '\n';
    const char* p = text.data();
    const char* end = p + text.size();
    // The next CR and the next LF at or after p (end: none), each searched for once per stretch.
    const char* nextCr = nullptr;
    const char* nextLf = nullptr;
    auto next = [&](const char*& found, brl::LowByte c) {
        if (!found || found < p) {
            found = c.Find(p, end);
            if (!found)
                found = end;
        }
        return found;
    };
    while (p < end) {
        if (lineStart && *p == '.')
            out.push_back('.');
        const char* q = std::min(next(nextCr, '\r'), next(nextLf, '\n'));
        out.append(p, static_cast<size_t>(q - p));
        if (q == end)
            return;
        // CR LF, a lone CR and a lone LF all end a line; each goes out as CR LF.
        q += (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1;
        out.append("\r\n", 2);
        lineStart = true;
        p = q;
    }
}

bool CSMTP::WriteTestFile(CMailMessage& message)
{
    m_out.clear();
    AppendDataText(m_out, message.HeaderText);
    AppendDataText(m_out, message.BodyText);
    if (brl::WriteFileAtomic(message.TestOutputFile, m_out)) {
        m_result.stage = CSmtpSendResult::kFile;
        return true;
    }
    m_lastError = brl::SaveFailureText("ファイルを作成できません"_sj, message.TestOutputFile, errno);
    return false;
}

bool CSMTP::Send(CMailMessage& message)
{
    m_result = CSmtpSendResult{};
    if (!message.TestOutputFile.empty())
        return WriteTestFile(message);

    const int context = message.NotifyContext;
    m_result.stage = CSmtpSendResult::kMailFrom;
    // A line break or NUL in an envelope address would start another command.
    bool ok = false;
    if (m_connected) {
        if (RawSend(EnvelopeCommand("MAIL FROM: <", message.EnvelopeFrom))) {
            if (m_formatInSend) {
                m_formatInSend = false;
                message.FormatMail();
            }
            ok = ReceiveAndCheck(kRow250, kSocketError.c_str());
        } else {
            m_lastError = kSocketError;
            DropConnection();
        }
    }
    if (!ok) {
        if (!m_session)
            m_lastError = kSocketError;
        m_result.replyCode = m_replyCode;
        Notify(0, "MAIL FROM:", message.EnvelopeFrom, m_lastError, context);
        return false;
    }

    m_result.stage = CSmtpSendResult::kRecipient;
    const std::string* lists[] = {&message.CcList, &message.BccList, &message.ToList};
    std::string& address = m_address;
    std::string& name = m_name;
    for (const std::string* list : lists) {
        if (list->empty())
            continue;
        brl::SplitAddressList(*list, m_entries);
        for (const std::string& entry : m_entries) {
            // The list ends at its first empty entry.
            if (entry.empty())
                break;
            brl::SplitAddressEntry(entry, address, name);
            if (address.empty())
                continue;
            if (!SendAndCheck(EnvelopeCommand("RCPT TO: <", address), kRow250, kSocketError.c_str())) {
                m_result.replyCode = m_replyCode;
                m_result.refusedRecipients.push_back(address);
                if (message.NotifyPerAddress)
                    Notify(0, name, address, m_lastError, context);
                return false;
            }
            m_result.acceptedRecipients.push_back(address);
            if (message.NotifyPerAddress)
                Notify(1, name, address, "", context);
        }
    }

    m_result.stage = CSmtpSendResult::kData;
    if (!RawSend("DATA\r\n")) {
        m_lastError = kSocketError;
        DropConnection();
        m_result.replyCode = m_replyCode;
        Notify(0, "DATA\r\n", "DATA", m_lastError, context);
        return false;
    }
    // The text and the record of the mail are made while the server answers, not after.
    m_out.clear();
    AppendDataText(m_out, message.HeaderText);
    AppendDataText(m_out, message.BodyText);
    m_out.append("\r\n.\r\n");
    if (m_beforeEndOfData && !m_beforeEndOfData()) {
        DropConnection();
        m_lastError = "送信の記録を保存できないため、メールを送信しませんでした"_sj;
        Notify(0, "End Of Data(crlf.crlf)", "", m_lastError, context);
        return false;
    }
    if (!ReceiveAndCheck(kRow354, kSocketError.c_str())) {
        m_result.replyCode = m_replyCode;
        Notify(0, "DATA\r\n", "DATA", m_lastError, context);
        return false;
    }

    m_result.stage = CSmtpSendResult::kEndOfData;
    // Once the final dot is out the server may already hold the mail: a stop request waits a
    // while for its answer, so that a mail the server took is known as delivered rather than
    // left in doubt. A server that does not answer at all is still left after the grace.
    if (m_session && m_stop) {
        const auto dotSent = std::chrono::steady_clock::now();
        // The client's request is read where it is (no copy per mail); the session gets it back
        // below.
        m_session->SetStopRequest([stop = &m_stop, dotSent] {
            return (*stop)() && std::chrono::steady_clock::now() - dotSent > kFinalReplyGrace;
        });
    }
    ok = RawSend(m_out);
    if (!ok) {
        // The end of the text never went: the server cannot have taken the mail.
        m_lastError = kSocketError;
        DropConnection();
    } else if (!ReadReply() || !IsAnswerToEndOfData(m_replyCode)) {
        m_result.inDoubt = true;
        m_lastError = InDoubtText();
        DropConnection();
        ok = false;
    } else {
        ok = CheckReply(kRow250);
    }
    if (m_session)
        m_session->SetStopRequest(m_stop);
    m_result.replyCode = m_replyCode;
    if (!ok) {
        Notify(0, "End Of Data(crlf.crlf)", "", m_lastError, context);
        return false;
    }
    m_result.dataAccepted = true;
    m_result.stage = CSmtpSendResult::kDone;
    return true;
}

std::string CSMTP::InDoubtText() const
{
    std::string text = "メールを最後まで送信しましたが、サーバーから受信の応答がありませんでした。"
                       "メールは届いている可能性があります。"_sj;
    if (!m_reply.empty()) {
        text += "\n" + m_reply;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    } else if (m_session && m_session->GetFailure() == CTlsSession::Failure::TimedOut) {
        text += '\n';
        text += "サーバーが時間内に応答しません"_sj;
    } else if (m_session && m_session->GetFailure() == CTlsSession::Failure::Stopped) {
        text += '\n';
        text += "送信の中止により、応答を待たずに接続を終了しました"_sj;
    }
    return text;
}

bool CSMTP::Reset()
{
    if (!m_connected)
        return false;
    return SendAndCheck("RSET\r\n", kRow250, kSocketError.c_str());
}

bool CSMTP::Disconnect()
{
    bool result = true;
    if (m_connected && m_session) {
        result = RawSend("QUIT\r\n") && ReceiveAndCheck(kRow221, kSocketErrorHalf.c_str());
        if (m_session)
            Trace(brl::kCommDisconnect, m_host, 0);
    }
    if (m_session) {
        m_session->ShutdownTlsConnection();
        m_session->CloseTlsConnection();
        m_session.reset();
    }
    m_connected = false;
    m_in.clear();
    return result;
}
