// Plain and TLS connections over POSIX sockets and OpenSSL 3.
#include "mail/tls_session.h"

#include "platform/system_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace {

constexpr int kStopPollMs = 50;

std::mutex g_tlsMutex;
std::string g_caFile;
SSL_CTX* g_ctx = nullptr;       // shared by every session; rebuilt when the CA file changes
std::string g_ctxCaFile;

std::string OpenSslErrorText()
{
    unsigned long e = ERR_get_error();
    if (!e)
        return {};
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return text;
}

// A context with its own reference for the caller (SSL_CTX_free when done), or null.
SSL_CTX* AcquireContext(std::string& detail)
{
    std::lock_guard lock(g_tlsMutex);
    if (!g_ctx || g_ctxCaFile != g_caFile) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            detail = "SSL_CTX_new: " + OpenSslErrorText();
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        int loaded = g_caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                      : SSL_CTX_load_verify_locations(ctx, g_caFile.c_str(), nullptr);
        if (loaded != 1) {
            detail = "CA certificates: " + OpenSslErrorText();
            SSL_CTX_free(ctx);
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (g_ctx)
            SSL_CTX_free(g_ctx);
        g_ctx = ctx;
        g_ctxCaFile = g_caFile;
    }
    SSL_CTX_up_ref(g_ctx);
    return g_ctx;
}

bool IsIpLiteral(const std::string& host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The socket under OpenSSL: every write is a send with MSG_NOSIGNAL, so that a peer that
// went away never raises SIGPIPE, whatever the process does with that signal; OpenSSL writes
// in its reads too (an alert on a connection that ended, a key update).
int SocketOf(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool IsRetryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int SocketWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && IsRetryable(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int SocketRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = recv(SocketOf(bio), data, static_cast<size_t>(size), 0);
    if (n == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    else if (n < 0 && IsRetryable(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long SocketControl(BIO* bio, int command, long, void* ptr)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    case BIO_C_GET_FD:
        if (ptr)
            *static_cast<int*>(ptr) = SocketOf(bio);
        return SocketOf(bio);
    default:
        return 0;
    }
}

int SocketCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* NoSigpipeSocketMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "socket without SIGPIPE");
        if (m) {
            BIO_meth_set_write(m, SocketWrite);
            BIO_meth_set_read(m, SocketRead);
            BIO_meth_set_ctrl(m, SocketControl);
            BIO_meth_set_create(m, SocketCreate);
        }
        return m;
    }();
    return method;
}

// The socket `fd` (which stays the caller's to close) as OpenSSL's input and output.
bool AttachSocket(SSL* ssl, int fd)
{
    const BIO_METHOD* method = NoSigpipeSocketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio)
        return false;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace

void SetTlsCaFile(const std::string& path)
{
    std::lock_guard lock(g_tlsMutex);
    g_caFile = path;
}

std::string GetTlsCaFile()
{
    std::lock_guard lock(g_tlsMutex);
    return g_caFile;
}

CTlsSession::CTlsSession() = default;

CTlsSession::~CTlsSession()
{
    CloseTlsConnection();
}

void CTlsSession::SetTimeout(int seconds)
{
    m_timeoutMs = (seconds > 0 ? seconds : 60) * 1000;
}

void CTlsSession::Fail(Failure failure, std::string detail)
{
    m_failure = failure;
    m_detail = std::move(detail);
}

// Waits in the kernel until the socket is ready for `events` or `deadline` passes; with a
// stop request in slices, so the request is seen within one slice.
bool CTlsSession::WaitFor(short events, Clock::time_point deadline)
{
    for (;;) {
        if (m_stop && m_stop()) {
            Fail(Failure::Stopped, "stopped");
            return false;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            Fail(Failure::TimedOut, "timed out after " + std::to_string(m_timeoutMs / 1000) + " s");
            return false;
        }
        pollfd p{m_fd, events, 0};
        int slice = m_stop ? static_cast<int>(std::min<long long>(left, kStopPollMs)) : static_cast<int>(left);
        int r = poll(&p, 1, slice);
        if (r > 0)
            return true;  // ready, or an error the next call reports
        if (r < 0 && errno != EINTR) {
            Fail(Failure::Connect, "poll: " + brl::ErrnoText(errno));
            return false;
        }
    }
}

bool CTlsSession::Open(const std::string& host, int port)
{
    CloseTlsConnection();
    m_failure = Failure::None;
    m_detail.clear();
    m_verifyResult = X509_V_OK;
    m_host = host;
    if (port == 0)
        port = 110;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0 || !list) {
        Fail(Failure::Resolve, host + ": " + brl::LocaleTextToCp932(gai_strerror(rc)));
        return false;
    }

    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            Fail(Failure::Connect, "socket: " + brl::ErrnoText(errno));
            continue;
        }
        m_fd = fd;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int err = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                if (!WaitFor(POLLOUT, ReplyDeadline())) {
                    ::close(fd);
                    m_fd = -1;
                    if (m_failure == Failure::Stopped)
                        break;
                    continue;
                }
                socklen_t len = sizeof err;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            }
        }
        if (err == 0)
            break;
        Fail(Failure::Connect, host + ":" + service + ": " + brl::ErrnoText(err));
        ::close(fd);
        m_fd = -1;
    }
    freeaddrinfo(list);
    if (m_fd < 0)
        return false;
    m_failure = Failure::None;
    m_detail.clear();
    if (m_tlsMode != kImplicitTls)
        SetAwaitInRead(true);

    if (m_tlsMode == kImplicitTls && !Handshake()) {
        CloseTlsConnection();
        return false;
    }
    return true;
}

bool CTlsSession::StartTls()
{
    if (m_fd < 0 || m_ssl) {
        Fail(Failure::Handshake, "no plain connection");
        return false;
    }
    m_tlsMode = kStartTls;
    return Handshake();
}

// Each reply of a plain session costs one read instead of a wait and a read. OpenSSL is
// driven on a non-blocking socket, as is the connect.
void CTlsSession::SetAwaitInRead(bool on)
{
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) {
        m_awaitInRead = false;
        return;
    }
    if (on) {
        const timeval slice{0, kStopPollMs * 1000};
        on = setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0;
        if (!on)
            fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    }
    m_awaitInRead = on;
}

bool CTlsSession::Handshake()
{
    if (m_awaitInRead)
        SetAwaitInRead(false);
    SSL_CTX* ctx = AcquireContext(m_detail);
    if (!ctx) {
        m_failure = Failure::Handshake;
        return false;
    }
    m_ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the SSL object keeps its own reference
    if (!m_ssl || !AttachSocket(m_ssl, m_fd)) {
        Fail(Failure::Handshake, "SSL_new: " + OpenSslErrorText());
        return false;
    }
    if (IsIpLiteral(m_host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, m_host.c_str());
        SSL_set1_host(m_ssl, m_host.c_str());
    }

    ERR_clear_error();
    const auto deadline = ReplyDeadline();  // the whole handshake, however the peer paces it
    for (;;) {
        const int r = SSL_connect(m_ssl);
        if (r == 1)
            return true;
        int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return false;
            continue;
        }
        // 0 is a handshake the peer ended: as much a failure as -1.
        m_verifyResult = SSL_get_verify_result(m_ssl);
        std::string detail = m_verifyResult != X509_V_OK
                                 ? std::string("certificate: ") + X509_verify_cert_error_string(m_verifyResult)
                                 : "handshake: " + OpenSslErrorText();
        Fail(Failure::Handshake, detail);
        ERR_clear_error();
        return false;
    }
}

int CTlsSession::TlsReceive(char* buffer, size_t size, Clock::time_point deadline, bool awaitFirst)
{
    if (m_fd < 0)
        return -1;
    // With a stop requested the socket is read as it is, as without the wait.
    const bool inRead = awaitFirst && !m_ssl && m_awaitInRead;
    if (awaitFirst && !m_ssl && !inRead && !(m_stop && m_stop()) && !WaitFor(POLLIN, deadline))
        return -1;
    for (;;) {
        if (!m_ssl) {
            // The read waits one slice at most; the stop request and the deadline are looked
            // at between slices.
            const bool block = inRead && !(m_stop && m_stop());
            if (block && Clock::now() >= deadline) {
                Fail(Failure::TimedOut, "timed out after " + std::to_string(m_timeoutMs / 1000) + " s");
                return -1;
            }
            // The reply is awaited asleep in the read: looking for it without sleeping would
            // save a wake-up at a greater cost in processor time.
            const ssize_t n = recv(m_fd, buffer, size, block ? 0 : MSG_DONTWAIT);
            if (n >= 0)
                return static_cast<int>(n);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Fail(Failure::Connect, "recv: " + brl::ErrnoText(errno));
                return -1;
            }
            if (block)
                continue;
            if (!WaitFor(POLLIN, deadline))
                return -1;
            continue;
        }
        ERR_clear_error();
        size_t got = 0;
        int r = SSL_read_ex(m_ssl, buffer, size, &got);
        if (r == 1)
            return static_cast<int>(got);
        int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return -1;
            continue;
        }
        if (e == SSL_ERROR_ZERO_RETURN)
            return 0;
        // OpenSSL 3 reports a close without close_notify as an error; the peer is gone all the same.
        if (e == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return 0;
        }
        Fail(Failure::Connect, "SSL_read: " + OpenSslErrorText());
        return -1;
    }
}

bool CTlsSession::TlsSend(std::string_view data)
{
    if (m_fd < 0)
        return false;
    while (!data.empty()) {
        if (!m_ssl) {
            ssize_t n = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                data.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Fail(Failure::Connect, "send: " + brl::ErrnoText(errno));
                return false;
            }
            if (!WaitFor(POLLOUT, ReplyDeadline()))
                return false;
            continue;
        }
        ERR_clear_error();
        size_t written = 0;
        const int r = SSL_write_ex(m_ssl, data.data(), data.size(), &written);
        if (r == 1) {
            data.remove_prefix(written);
            continue;
        }
        int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ReplyDeadline()))
                return false;
            continue;
        }
        Fail(Failure::Connect, "SSL_write: " + OpenSslErrorText());
        return false;
    }
    return true;
}

void CTlsSession::ShutdownTlsConnection()
{
    if (m_ssl && m_fd >= 0) {
        SSL_shutdown(m_ssl);  // the close notification only; the peer's answer is not awaited
        ERR_clear_error();
    }
}

void CTlsSession::CloseTlsConnection()
{
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_tlsMode == kStartTls)
        m_tlsMode = kPlain;
}
