// One running program per user: the first start listens on a local socket in the user's
// runtime folder; a later start hands its command line to it over that socket and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace brl {

class SingleInstance {
public:
    enum class Role {
        Primary,     // this process is the running instance and listens
        Secondary,   // another instance runs; the message was handed to it
        Failed,      // no private folder or socket could be set up; run on our own
    };

    // `name` names the socket file inside the runtime folder.
    explicit SingleInstance(std::string name = "brelvane-mailer");
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Becomes the running instance, or hands `message` (opaque bytes) to the one that
    // runs. Two starts at the same moment are serialised by a lock file, and a socket
    // left behind by a crashed run is replaced. Needs a QCoreApplication.
    Role Claim(const std::string& message, int timeoutMs = 3000);

    // Called on the thread that claimed, from its event loop, with each message a later
    // start hands over.
    void SetReceiver(std::function<void(const std::string& message)> receiver);

    // The socket's path (UTF-8), known after Claim.
    const std::string& SocketPath() const { return m_socketPath; }

    // The folder holding the socket: $XDG_RUNTIME_DIR when set (it is private to the
    // user by definition), else "<system temp>/brelvane-<uid>" created with mode 0700
    // and checked to be the user's own real folder. Empty when that check fails.
    static std::string RuntimeFolder();

    // Largest message accepted; a longer one is dropped with its connection.
    static constexpr int kMaxMessageBytes = 1 << 20;

private:
    void OnNewConnection();

    std::string m_name;
    std::string m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void(const std::string&)> m_receiver;
};

} // namespace brl
