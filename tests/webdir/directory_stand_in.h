// A local stand-in of the directories for the picker tests: pages written into a scratch
// folder and served by web_directory_server.py on 127.0.0.1.
#pragma once

#include "platform/fs.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <string>

namespace brl::test {

class DirectoryStandIn {
public:
    bool Start()
    {
        if (!server.Start("web_directory_server.py", {dir.Path()}))
            return false;
        base = "http://127.0.0.1:" + std::to_string(server.Port());
        return true;
    }
    // `name` is the request path without its leading "/" (CP932, or escapes as sent).
    void Page(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.File(name);
        CreateDirectories(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(WriteFileAtomic(path, bytes));
    }
    std::string Log() const
    {
        std::string log;
        ReadWholeFile(dir.File("requests.log"), log);
        return log;
    }

    ScratchDir dir;
    PeerProcess server;
    std::string base;
};

} // namespace brl::test
