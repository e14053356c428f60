// CSMTP: the SMTP client. Plain, implicit TLS or STARTTLS; AUTH CRAM-MD5, LOGIN or PLAIN;
// any number of mails in one session; QUIT at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/comm_trace.h"

class CMailMessage;
class CTlsSession;

// What became of the last mail handed to CSMTP::Send.
struct CSmtpSendResult {
    enum Stage : int { kNotSent = 0, kMailFrom, kRecipient, kData, kEndOfData, kDone, kFile };
    Stage stage = kNotSent;           // the step that failed, kDone or kFile on success
    bool dataAccepted = false;        // the server took the mail with its reply to the final dot
    // The text and its final dot went out and no answer to them came (the connection ended,
    // the time-out or a stop passed, the reply was cut short or had no code): the server may
    // hold the mail.
    bool inDoubt = false;
    int replyCode = 0;                // code of the last reply read (0: none)
    std::vector<std::string> acceptedRecipients;
    std::vector<std::string> refusedRecipients;
};

class CSMTP {
public:
    // What the last failed Connect stumbled on.
    enum class ConnectFailure : int {
        None,
        Connection,  // the server could not be found, reached or spoken to securely (host named)
        Encryption,  // the connection could not be encrypted as required (host named)
        Reply,       // EHLO or HELO refused
        Login,       // no usable AUTH method, or the login refused
    };

    explicit CSMTP(std::string host = {}, int port = 25);
    virtual ~CSMTP();  // Disconnect
    CSMTP(const CSMTP&) = delete;
    CSMTP& operator=(const CSMTP&) = delete;

    void SetServer(const std::string& host, int port, const std::string& user, const std::string& password);

    // Session settings; they apply from the next Connect.
    void SetTrace(brl::ICommTrace* trace) { m_trace = trace; }
    void SetResultSink(brl::IRecipientResultSink* sink) { m_sink = sink; }
    void SetTimeout(int seconds) { m_timeoutSeconds = seconds; }
    void SetStopRequest(std::function<bool()> stopRequested) { m_stop = std::move(stopRequested); }
    // Called once "DATA" has gone out, while the server prepares its go-ahead: always before
    // the text and its final "." go out. When it returns false the mail is abandoned: the
    // connection is dropped (a server discards a mail whose data never ended) and Send fails.
    void SetBeforeEndOfData(std::function<bool()> hook) { m_beforeEndOfData = std::move(hook); }
    // The port that gets TLS from the first byte when the security is brl::kSecurityAuto (465).
    void SetImplicitTlsPort(int port) { m_implicitTlsPort = port; }
    // brl::ConnectionSecurity: how the connection is protected (default kSecurityAuto).
    void SetSecurity(int security) { m_security = security; }
    // The name given with EHLO/HELO (default: this computer's host name).
    void SetHeloName(std::string name) { m_heloName = std::move(name); }

    // Connects: EHLO with authentication when `authenticate`, else HELO (EHLO when STARTTLS
    // is chosen). The password is sent only over an encrypted connection or when the security
    // is kSecurityNone; STARTTLS, when chosen or wanted for the password, is never skipped.
    // True also when already connected; on failure GetLastError and GetConnectFailure tell why.
    bool Connect(bool authenticate);
    ConnectFailure GetConnectFailure() const { return m_connectFailure; }
    // FormatMail and Send: the message is made while the server answers MAIL FROM.
    bool SendMailMessage(CMailMessage& message);
    // MAIL FROM, RCPT TO for Cc, Bcc and To, DATA, the text, the final dot.
    virtual bool Send(CMailMessage& message);
    // RSET: makes the session usable again after a refused mail without reconnecting.
    bool Reset();
    // QUIT and close; false when the QUIT reply was wrong.
    bool Disconnect();

    std::string GetLastError() const { return m_lastError; }
    const CSmtpSendResult& GetLastSendResult() const { return m_result; }
    const std::string& GetLastReply() const { return m_reply; }
    bool IsConnected() const { return m_connected; }
    int GetTlsMode() const;
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }

    // Methods bits of one EHLO reply line: LOGIN 1, CRAM-MD5 2, PLAIN 4.
    static int ParseAuthMethods(std::string_view line);
    // Dot-stuffing with every line ending made CR LF, appended to `out`.
    static void AppendDataText(std::string& out, std::string_view text);

private:
    enum class Mask { None, All };  // All: the trace shows "********" for the line
    bool RawSend(std::string_view data, Mask mask = Mask::None);
    bool ReadReply();
    bool SendAndCheck(std::string_view data, int row, const char* readErrorText, Mask mask = Mask::None);
    bool ReceiveAndCheck(int row, const char* readErrorText);
    bool CheckReply(int row);
    bool Authenticate(int methods);
    bool AuthCramMd5(bool& ended);
    bool AuthLogin(bool& ended);
    bool AuthPlain();
    void Notify(int status, std::string_view name, std::string_view address, std::string_view error, int context);
    void Trace(int type, std::string_view data, int number);
    void DropConnection();
    void FailConnect(const std::string& text);
    bool Upgrade(bool chosen);
    bool WriteTestFile(CMailMessage& message);
    std::string_view EnvelopeCommand(std::string_view verb, std::string_view address);
    // The failure text of a mail left in doubt: its final dot went out, no answer came.
    std::string InDoubtText() const;

    bool m_connected = false;
    bool m_formatInSend = false;   // SendMailMessage left FormatMail to Send
    std::unique_ptr<CTlsSession> m_session;
    std::string m_in;          // bytes read but not yet used
    std::string m_reply;       // the last whole reply
    int m_replyCode = 0;
    std::string m_lastError;
    int m_port;
    std::string m_host;
    std::string m_password;
    std::string m_user;
    std::string m_heloName;
    std::string m_out;         // the DATA text being sent, reused between mails
    // A command line and the recipients of the mail being sent, reused between mails.
    std::string m_command;
    std::vector<std::string> m_entries;
    std::string m_address;
    std::string m_name;
    int m_implicitTlsPort = 465;
    int m_security = 0;
    ConnectFailure m_connectFailure = ConnectFailure::None;
    int m_timeoutSeconds = 60;
    std::function<bool()> m_stop;
    std::function<bool()> m_beforeEndOfData;
    brl::ICommTrace* m_trace = nullptr;
    brl::IRecipientResultSink* m_sink = nullptr;
    CSmtpSendResult m_result;
};
