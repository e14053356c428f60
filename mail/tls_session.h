// One TCP connection that talks plain or TLS over the same socket (OpenSSL 3), with
// connect and read time-outs and a stop request that ends any wait.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;

// The CA file that server certificates are verified against. Empty: the system's CA store.
// Process-wide; a session takes the value current when it connects.
void SetTlsCaFile(const std::string& path);
std::string GetTlsCaFile();

class CTlsSession {
public:
    // TlsMode values.
    enum : int {
        kPlain = 0,        // plain TCP
        kImplicitTls = 1,  // TCP connect, then the TLS handshake at once
        kStartTls = 2,     // handshake on the already connected socket (STARTTLS)
    };

    // Why Open or StartTls failed.
    enum class Failure { None, Resolve, Connect, Handshake, TimedOut, Stopped };

    using Clock = std::chrono::steady_clock;

    CTlsSession();
    ~CTlsSession();  // closes the socket
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    int GetTlsMode() const { return m_tlsMode; }
    void SetTlsMode(int mode) { m_tlsMode = mode; }

    // Seconds that a connect, a TLS handshake, one reply or a stalled write may take in all
    // (default 60; 0 or less: 60).
    void SetTimeout(int seconds);
    // The end of the time a reply that starts now may take.
    Clock::time_point ReplyDeadline() const { return Clock::now() + std::chrono::milliseconds(m_timeoutMs); }
    // Asked about every 50 ms while waiting; true ends the wait as a failure.
    void SetStopRequest(std::function<bool()> stopRequested) { m_stop = std::move(stopRequested); }

    // Resolves `host` (port 0 means 110), connects to the first address that answers and, in
    // mode 1, runs the TLS handshake. The certificate and the host name are verified.
    bool Open(const std::string& host, int port);
    // The TLS handshake on the connected plain socket; the mode becomes 2.
    bool StartTls();

    // Reads what is there, up to `size` bytes: the count, 0 when the peer closed, -1 on an
    // error, a stop request or when `deadline` passed before anything came. `awaitFirst`: the
    // caller has just asked the peer something, so a plain socket is waited on before it is
    // read rather than read in vain first.
    int TlsReceive(char* buffer, size_t size, Clock::time_point deadline, bool awaitFirst = false);
    // The same with a deadline of one time-out from now.
    int TlsReceive(char* buffer, size_t size) { return TlsReceive(buffer, size, ReplyDeadline()); }
    // Writes all of `data`; false on an error, a time-out or a stop request.
    bool TlsSend(std::string_view data);

    // Sends the TLS close notification (nothing in plain mode).
    void ShutdownTlsConnection();
    // Frees the TLS state and closes the socket.
    void CloseTlsConnection();

    bool IsOpen() const { return m_fd >= 0; }
    bool IsTls() const { return m_ssl != nullptr; }
    Failure GetFailure() const { return m_failure; }
    // The certificate check's verdict after a failed handshake (X509_V_OK when the
    // certificate was not the cause).
    long GetVerifyResult() const { return m_verifyResult; }
    // Detail of the last failure (resolver, socket or certificate error), CP932, for the
    // communication trace; the system's part of it in the locale's language.
    const std::string& GetErrorDetail() const { return m_detail; }

private:
    bool Handshake();
    bool WaitFor(short events, Clock::time_point deadline);
    void SetAwaitInRead(bool on);
    void Fail(Failure failure, std::string detail);

    int m_fd = -1;
    // A plain socket blocks in its reads for at most one stop slice, so that an awaited reply
    // is waited for by the read itself; every other call on it does not block.
    bool m_awaitInRead = false;
    SSL* m_ssl = nullptr;
    int m_tlsMode = kPlain;
    int m_timeoutMs = 60000;
    long m_verifyResult = 0;
    std::function<bool()> m_stop;
    std::string m_host;
    Failure m_failure = Failure::None;
    std::string m_detail;
};
