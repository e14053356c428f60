// The class library's profile file ($XDG_CONFIG_HOME/Mardolin/profile.ini): small values
// of the program kept by section and key, as the Windows profile calls kept them.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// The file's path (CP932). Follows XDG_CONFIG_HOME at each call.
std::string ProfilePath();

// Sections and keys are compared without regard to ASCII case. Every call reads the file;
// every write rewrites it through a temporary file, so a failed write leaves the old one.
// Values are CP932 texts; numbers are written "%d".

// The number stored under section/key: an optional sign and the leading decimal digits,
// 0 for a value without digits; `defaultValue` when the key is missing.
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue = {});

// Returns false when the file cannot be written. A CR or LF in the value is cut off there,
// so one value never becomes two lines.
bool WriteProfileInt(std::string_view section, std::string_view key, int value);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

} // namespace brl
