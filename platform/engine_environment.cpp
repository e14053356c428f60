// The web engine's own variables, set before any thread runs.
#include "platform/engine_environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace brl {
namespace {

// The variables the program set for itself; written before any thread exists, then only read.
std::vector<std::string>& OwnVariables()
{
    static std::vector<std::string> names;
    return names;
}

} // namespace

bool SetOwnVariable(const char* name, const char* value)
{
    if (std::getenv(name) != nullptr)
        return false;
    ::setenv(name, value, 0);
    OwnVariables().push_back(name);
    return true;
}

void PresetWebEngineEnvironment()
{
    // Qt WebEngine sets this on every start (a hint to Mesa's drivers), whatever the platform.
    SetOwnVariable("force_s3tc_enable", "true");
    SetOwnVariable("QT_XCB_GL_INTEGRATION", "none");
}

std::vector<std::string> EnvironmentForOtherPrograms()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        const std::size_t nameLength = equals ? static_cast<std::size_t>(equals - text) : std::strlen(text);
        bool own = false;
        for (const std::string& name : OwnVariables())
            own = own || (name.size() == nameLength && std::memcmp(name.data(), text, nameLength) == 0);
        if (!own)
            entries.emplace_back(text);
    }
    return entries;
}

QProcessEnvironment ProcessEnvironmentForOtherPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& name : OwnVariables())
        environment.remove(QString::fromStdString(name));
    return environment;
}

} // namespace brl
