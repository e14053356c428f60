// A local stand-in of the directories for the picker tests: pages written into a scratch
// folder and served by web_directory_server.py on 127.0.0.1.
#pragma once

#include "core/charset.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

    // A page of `bytes` answered with `contentType`.
    void Page(const std::string& name, const std::string& bytes, const std::string& contentType)
    {
        Page(name, bytes);
        ASSERT_TRUE(WriteFileAtomic(dir.File(name) + ".content-type", contentType));
    }

    ScratchDir dir;
    PeerProcess server;
    std::string base;
};

// One page written in an encoding its head does not name, and the answer it comes with.
struct UndeclaredPage {
    std::string name;
    std::string bytes;
    std::string contentType;
    // The charset a page that reads as nothing but stand-ins is named with; empty when the
    // page reads.
    std::string unreadableAs;
};

// The CP932 page `sjis` (whose head names no charset) as a reader meets it: UTF-8 with a
// byte-order mark answered as Shift_JIS, UTF-8, EUC-JP and Shift_JIS named nowhere, and
// Shift_JIS answered as UTF-8, which reads as nothing but stand-ins.
inline std::vector<UndeclaredPage> UndeclaredPages(const std::string& sjis)
{
    return {
        {"utf8-mark-answered-sjis", "\xEF\xBB\xBF" + Cp932ToUtf8(sjis), "text/html; charset=Shift_JIS", ""},
        {"utf8-named-nowhere", Cp932ToUtf8(sjis), "text/html", ""},
        {"euc-named-nowhere", ConvertSjisToEuc(sjis), "text/html", ""},
        {"sjis-named-nowhere", sjis, "text/html", ""},
        {"sjis-answered-utf8", sjis, "text/html; charset=UTF-8", "UTF-8"},
    };
}

} // namespace brl::test
