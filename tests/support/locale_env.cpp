// Test locales: the system's, or ja_JP.UTF-8 built once per test process.
#include "tests/support/locale_env.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace brl::test {
namespace {

// A folder holding ja_JP.UTF-8, built on first use and removed when the process ends.
class BuiltLocales {
public:
    BuiltLocales()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brl-locale-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_folder = tmpl;
        const std::string cmd = "localedef -i ja_JP -f UTF-8 '" + m_folder + "/ja_JP.UTF-8' >/dev/null 2>&1";
        m_built = std::system(cmd.c_str()) == 0;
    }
    ~BuiltLocales()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    const std::string& Folder() const { return m_folder; }
    bool Built() const { return m_built; }

private:
    std::string m_folder;
    bool m_built = false;
};

} // namespace

ScopedLocale::ScopedLocale(const std::string& name)
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    m_previous = current ? current : "C";
    if (std::setlocale(LC_ALL, name.c_str())) {
        m_active = true;
        return;
    }
    if (name != "ja_JP.UTF-8")
        return;
    static BuiltLocales built;
    if (!built.Built())
        return;
    // Read by setlocale at each call: the built folder is searched while it is set.
    setenv("LOCPATH", built.Folder().c_str(), 1);
    m_ownPath = true;
    m_active = std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale()
{
    if (m_ownPath)
        unsetenv("LOCPATH");
    std::setlocale(LC_ALL, m_previous.c_str());
}

} // namespace brl::test
