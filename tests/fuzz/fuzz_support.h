// What the fuzz targets share: a scratch folder of the process, and the stop on a broken
// property with its description.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace brl::fuzz {

inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("brl-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

inline void StopOnFault(const std::string& fault)
{
    if (fault.empty())
        return;
    std::fprintf(stderr, "broken property: %s\n", fault.c_str());
    std::abort();
}

} // namespace brl::fuzz
