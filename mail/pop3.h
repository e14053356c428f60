// CPOP3: the POP3 login for POP-before-SMTP (USER, PASS, later QUIT), plain or over
// implicit TLS on port 995.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mail/comm_trace.h"

class CTlsSession;

class CPOP3 {
public:
    explicit CPOP3(std::string host = {}, int port = 110, std::string user = {}, std::string password = {});
    virtual ~CPOP3();  // Quit when logged in
    CPOP3(const CPOP3&) = delete;
    CPOP3& operator=(const CPOP3&) = delete;

    void SetServer(const std::string& host, int port, int tls);
    void SetAccount(const std::string& user, const std::string& password);
    std::string GetPassword() const { return m_password; }
    std::string GetLastError() const { return m_lastError; }
    const std::string& GetLastReply() const { return m_lastReply; }
    bool IsLoggedIn() const { return m_loggedIn; }
    // The last failed Login did not reach the greeting or could not be encrypted; its text
    // names the server itself.
    bool GetConnectFailure() const { return m_connectFailure; }

    void SetTrace(brl::ICommTrace* trace) { m_trace = trace; }
    void SetTimeout(int seconds) { m_timeoutSeconds = seconds; }
    void SetStopRequest(std::function<bool()> stopRequested) { m_stop = std::move(stopRequested); }
    // The port that gets TLS from the first byte when the security is brl::kSecurityAuto (995).
    void SetImplicitTlsPort(int port) { m_implicitTlsPort = port; }
    // brl::ConnectionSecurity (default kSecurityAuto). Unless it is kSecurityNone, USER and
    // PASS go only over TLS: from the first byte, or after STLS on a plain connection; a
    // server that refuses STLS ends the login before USER.
    void SetSecurity(int security) { m_security = security; }
    // Where the user changes that choice, for the message of a server that cannot encrypt
    // (brl::PopSecuritySetting when empty).
    void SetSecuritySetting(std::string setting) { m_securitySetting = std::move(setting); }

    // 2 logged in, 1 password refused, 0 any other failure (GetLastError tells which).
    int Login();
    // QUIT and close; false when the QUIT reply was not "+OK".
    bool Quit();

private:
    bool RawSend(std::string_view data, bool maskPassword);
    bool ReadLine();
    bool SendAndCheck(std::string_view data, int row, bool maskPassword = false);
    bool ReceiveAndCheck(int row);
    void Close();
    bool Upgrade();
    void Trace(int type, std::string_view data, int number);

    std::string m_lastError;
    std::unique_ptr<CTlsSession> m_session;
    std::string m_in;
    std::string m_lastReply;
    bool m_loggedIn = false;
    bool m_connectFailure = false;
    int m_port;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    int m_tlsRequested = 0;
    int m_implicitTlsPort = 995;
    int m_security = 0;
    std::string m_securitySetting;
    int m_timeoutSeconds = 60;
    std::function<bool()> m_stop;
    brl::ICommTrace* m_trace = nullptr;
};
