// Test helpers: temporary homes, message capture, file bytes.
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brl::test {

TempHome::TempHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "brl-test-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl's own buffer, so m_root, from which DataHome() and
    // ConfigHome() are built, is set only afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_root = tmpl;
    std::filesystem::create_directories(DataHome());
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(m_root + "/runtime");
    // These variables belong to the whole process: of two homes alive at once, the one made later
    // is in force.
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root + "/runtime").c_str(), 1);
}

TempHome::~TempHome()
{
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

MessageCapture::MessageCapture(int answer_) : answer(answer_)
{
    // The handler holds `this`, so nested captures must end in reverse order.
    m_previous = SetMessageHandler([this](const std::string& t, const std::string& c, unsigned f) {
        messages.push_back({t, c, f});
        // The message is already counted: with answers {6, 7} the second gets answers[1] = 7, the
        // third `answer`.
        if (messages.size() <= answers.size())
            return answers[messages.size() - 1];
        return answer;
    });
}

MessageCapture::~MessageCapture() { SetMessageHandler(m_previous); }

std::string ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestDataDir()
{
    const char* d = std::getenv("BRELVANE_TEST_DATA");
    // The fallback is relative to the working directory.
    return d ? d : "tests/data";
}

std::string TestToolsDir()
{
    const char* d = std::getenv("BRELVANE_TEST_TOOLS");
    return d ? d : "tests/tools";
}

} // namespace brl::test
