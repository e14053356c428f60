// Test helpers: a private data folder per test and captured message boxes.
#pragma once

#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace brl::test {

// Creates a fresh temporary folder and points XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR into it; removes it again when destroyed.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& Root() const { return m_root; }          // UTF-8 path
    std::string DataHome() const { return m_root + "/data"; }
    std::string ConfigHome() const { return m_root + "/config"; }
private:
    std::string m_root;
};

struct CapturedMessage {
    std::string text;     // CP932
    std::string caption;  // CP932
    unsigned flags = 0;
};

// Captures every ShowMessage while alive and answers with `answer`.
class MessageCapture {
public:
    explicit MessageCapture(int answer = IDOK);
    ~MessageCapture();
    std::vector<CapturedMessage> messages;
    int answer;
    std::vector<int> answers;   // given first, one per message, before `answer`
private:
    MessageHandler m_previous;
};

// Reads and writes whole files by UTF-8 path, byte-exact.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The python3 that has Debian's packages (aiosmtpd and others).
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// Folder of tests/data and tests/tools in the source tree.
std::string TestDataDir();
std::string TestToolsDir();

} // namespace brl::test
