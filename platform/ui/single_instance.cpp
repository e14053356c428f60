// One running program per user over a local socket (see single_instance.h).
#include "platform/ui/single_instance.h"

#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {

namespace {

// A message travels as a 4-byte big-endian length followed by its bytes.
QByteArray Frame(const std::string& message)
{
    const auto size = static_cast<std::uint32_t>(message.size());
    QByteArray out;
    out.reserve(static_cast<qsizetype>(message.size()) + 4);
    // High byte first, whatever the machine's own order: a 300-byte message starts with 0, 0, 1,
    // 44. OnNewConnection puts the length together in the same order.
    out.append(static_cast<char>((size >> 24) & 0xFF));
    out.append(static_cast<char>((size >> 16) & 0xFF));
    out.append(static_cast<char>((size >> 8) & 0xFF));
    out.append(static_cast<char>(size & 0xFF));
    out.append(message.data(), static_cast<qsizetype>(message.size()));
    return out;
}

QString ToQtPath(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

SingleInstance::SingleInstance(std::string name) : m_name(std::move(name)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();   // removes the socket file
}

std::string SingleInstance::RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the temporary folder.
    if (runtime && runtime[0] == '/')
        return runtime;

    // The shared temporary folder: only a folder that is ours, real and closed to others
    // may hold the socket, or another user could listen in our place.
    const std::string folder = ToSystemPath(JoinPath(SystemTempFolder(), "brelvane-" + std::to_string(::getuid())));
    // An existing folder is no failure, since an earlier start may have made it; mkdir then tells
    // nothing of its owner or mode, so the checks below must follow.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name fails the directory test.
    // The mask keeps the group and other bits: 0700 gives 0 and passes, 0750 gives 050 and is
    // refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

SingleInstance::Role SingleInstance::Claim(const std::string& message, int timeoutMs)
{
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return Role::Failed;
    m_socketPath = folder + "/" + m_name + ".sock";
    // Two starts at the same moment take turns.
    FileLock lock;
    // Taken before the connection attempt: otherwise two starts could both find nobody listening,
    // and the slower one would remove the socket the other had just made.
    lock.Lock(folder + "/" + m_name + ".lock", FileLock::Kind::Exclusive);

    QLocalSocket socket;
    socket.connectToServer(ToQtPath(m_socketPath));
    if (socket.waitForConnected(timeoutMs)) {
        socket.write(Frame(message));
        socket.waitForBytesWritten(timeoutMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(timeoutMs);
        return Role::Secondary;
    }

    // Nobody answers: a socket file left by a run that died is replaced.
    QLocalServer::removeServer(ToQtPath(m_socketPath));
    auto server = std::make_unique<QLocalServer>();
    // Must come before listen, which applies the option as it makes the socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(ToQtPath(m_socketPath)))
        return Role::Failed;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { OnNewConnection(); });
    m_server = std::move(server);
    return Role::Primary;
}

void SingleInstance::SetReceiver(std::function<void(const std::string&)> receiver)
{
    // A message that arrives while no receiver is set is dropped, so this belongs before the event
    // loop runs.
    m_receiver = std::move(receiver);
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Shared by the copies of the lambda below, so that both signal handlers and the direct
        // call work on one buffer and one flag.
        auto buffer = std::make_shared<QByteArray>();
        auto delivered = std::make_shared<bool>(false);
        auto consume = [this, socket, buffer, delivered] {
            if (*delivered)
                return;
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            const auto* p = reinterpret_cast<const unsigned char*>(buffer->constData());
            const std::uint32_t size = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
            // Checked as soon as the length is known, before the body is waited for: 1048576 bytes
            // pass, 1048577 do not. The flag is set before abort, because abort emits
            // disconnected, which runs consume again.
            if (size > static_cast<std::uint32_t>(kMaxMessageBytes)) {
                *delivered = true;
                socket->abort();
                return;
            }
            // A message may come in several pieces: one of 300 bytes waits here until the buffer
            // holds 304.
            if (buffer->size() < static_cast<qsizetype>(size) + 4)
                return;
            *delivered = true;
            const std::string message(buffer->constData() + 4, size);
            socket->disconnectFromServer();
            if (m_receiver)
                m_receiver(message);
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, consume);
        // Bytes still unread when the sender closes are taken before the socket is deleted.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, consume] {
            consume();
            socket->deleteLater();
        });
        // Data that came before readyRead was connected would raise no signal here, so it is read
        // at once.
        consume();
    }
}

} // namespace brl
