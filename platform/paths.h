// Where the program's files live: XDG folders, the program's resource folder, and the
// one path-join helper. Every path is CP932 with '/' separators.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share. Read at each call.
std::string DataHome();

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config. Read at each call.
std::string ConfigHome();

// $XDG_RUNTIME_DIR when set to an absolute path, else SystemTempFolder(). Read at each call.
std::string RuntimeDir();

// The system's temporary folder: $TMPDIR when set to an absolute path, else "/tmp".
std::string SystemTempFolder();

// $BRELVANE_RES_DIR when set, else the folder "res" beside the executable.
std::string ProgramFolder();

// The executable's full path (empty when /proc/self/exe cannot be read).
std::string ExecutablePath();

// a + '/' + b, with exactly one '/' between them; an empty side gives the other unchanged.
std::string JoinPath(std::string_view a, std::string_view b);

// JoinPath over more parts: JoinPath(a, b, c) == JoinPath(JoinPath(a, b), c).
template <typename... Rest>
std::string JoinPath(std::string_view a, std::string_view b, std::string_view c, const Rest&... rest)
{
    return JoinPath(JoinPath(a, b), c, rest...);
}

// Folder part of a path (without the closing '/'), "" when the path has no '/', "/" for "/x".
std::string ParentPath(std::string_view path);

// Last component of a path (after the last '/').
std::string BaseName(std::string_view path);

} // namespace brl
