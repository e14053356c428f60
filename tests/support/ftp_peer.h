// A pyftpdlib server for the tests, with its own home folder, user and password.
#pragma once

#include "tests/support/peer_process.h"

#include <string>

namespace brl::test {

class FtpPeer {
public:
    static constexpr const char* kUser = "listuser";
    static constexpr const char* kPassword = "pw-Secret-42";

    bool Start() { return m_process.Start("ftp_server.py", {m_home.Path(), kUser, kPassword}); }
    void Stop() { m_process.Stop(); }
    int Port() const { return m_process.Port(); }
    // "127.0.0.1:<port>", the host setting of the remote lists.
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
    // The server's root on disk (UTF-8 path).
    const std::string& Home() const { return m_home.Path(); }
    std::string File(const std::string& relative) const { return m_home.File(relative); }

private:
    ScratchDir m_home;
    PeerProcess m_process;
};

} // namespace brl::test
