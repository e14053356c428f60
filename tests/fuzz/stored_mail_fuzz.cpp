// libFuzzer target over the stored-mail parser, the header decoder and the part headers.
#include "tests/fuzz/stored_mail_input.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string attf = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("brl-fuzz-attf-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder.string();
    }();
    brl::fuzz::RunStoredMailInput(std::string_view(reinterpret_cast<const char*>(data), size), attf);
    return 0;
}
