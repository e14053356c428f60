// The base addresses of the web-directory search, kept in the profile section "WebSearch"
// so they can follow the directory's site without a new program.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brl {

inline constexpr const char* kWebSearchSection = "WebSearch";
inline constexpr int kWebSearchBaseCount = 5;
inline constexpr const char* kWebSearchBaseKeys[kWebSearchBaseCount] = {
    "DirectoryBase", "DirectoryHelpPage", "AreaListBase", "SecondDirectoryBase", "GuideBase"};

// By the order of kWebSearchBaseKeys; an address not stored is empty.
using WebSearchBases = std::array<std::string, kWebSearchBaseCount>;

// Whether a text may be stored as a base address: empty, or an http or https address
// with a host.
bool IsWebSearchBase(std::string_view address);

// Stored values that are not valid base addresses read as empty.
WebSearchBases LoadWebSearchBases();
bool SaveWebSearchBases(const WebSearchBases& bases);

} // namespace brl
