// XDG folders, the resource folder and path joining.
#include "platform/paths.h"

#include "platform/codec.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace brl {
namespace {

// An environment value that names an absolute path (the XDG rule: relative ones are ignored).
const char* AbsoluteEnv(const char* name)
{
    const char* v = std::getenv(name);
    // An empty value fails the '/' test too, so a variable set to nothing counts as unset.
    return (v && v[0] == '/') ? v : nullptr;
}

std::string HomeUtf8()
{
    if (const char* h = AbsoluteEnv("HOME"))
        return h;
    // The user database answers when HOME is missing or relative. Returning a std::string copies
    // the text out of getpwuid's static storage, which a later call may overwrite.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string XdgFolder(const char* name, const char* underHome)
{
    if (const char* v = AbsoluteEnv(name))
        return Utf8ToCp932(v);
    return JoinPath(Utf8ToCp932(HomeUtf8()), underHome);
}

} // namespace

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string RuntimeDir()
{
    if (const char* v = AbsoluteEnv("XDG_RUNTIME_DIR"))
        return Utf8ToCp932(v);
    return SystemTempFolder();
}

std::string SystemTempFolder()
{
    if (const char* v = AbsoluteEnv("TMPDIR"))
        return Utf8ToCp932(v);
    return "/tmp";
}

std::string ExecutablePath()
{
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink neither adds a NUL nor reports truncation, so a result that fills the whole buffer
    // counts as a failure: at most 4095 bytes are accepted.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size())
        return {};
    buf.resize(static_cast<size_t>(n));
    return Utf8ToCp932(buf);
}

std::string ProgramFolder()
{
    // Unlike the XDG variables, a relative folder is accepted here; only an empty value counts as
    // unset.
    if (const char* v = std::getenv("BRELVANE_RES_DIR"); v && *v)
        return Utf8ToCp932(v);
    std::string exe = ExecutablePath();
    if (exe.empty())
        return "res";
    return JoinPath(ParentPath(exe), "res");
}

std::string JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string out;
    out.reserve(a.size() + b.size() + 1);
    out.append(a);
    size_t skip = 0;
    // An absolute `b` does not replace `a`: "/x" and "/y" give "/x/y".
    while (skip < b.size() && b[skip] == '/')
        ++skip;
    if (out.back() != '/')
        out.push_back('/');
    out.append(b.substr(skip));
    return out;
}

std::string ParentPath(std::string_view path)
{
    // A byte search is enough, as no second byte of a CP932 character equals '/'. A closing '/'
    // counts as a separator: "/a/b/" gives "/a/b".
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path)
{
    size_t slash = path.rfind('/');
    // For "/a/b/" nothing follows the last '/', so the result is empty.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace brl
