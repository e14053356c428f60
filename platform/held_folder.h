// The folder a reader of many files holds open, so that each file of it is opened by its name
// alone. Part of fs.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brl {

// The folder of the file a reader of many files opened last, held open while the reader
// lasts: the next file of the same folder is opened by its name in it, so that the folders
// above it are not looked up anew for each of the thousands of mails a folder holds. The
// folder is the one its first file was opened in: one removed meanwhile no longer shows its
// files, and those are opened by their paths.
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // open(2) of `path` (CP932) as OpenWithoutWaiting does, by its name in the held folder
    // when it is in that folder, after holding that folder when not; -1 (errno set) when it
    // cannot be opened so, or when its folder cannot be held.
    int Open(std::string_view path, int flags);

private:
    std::string m_folder;   // CP932, with its last '/'
    int m_fd = -1;
};

// ReadWholeFileAsOpened of a file among many, opened through the folder the reader holds.
bool ReadWholeFileAsOpened(std::string_view path, std::string& out, const std::function<bool(std::uint64_t size)>& opened,
                           HeldFolder& folder);

} // namespace brl
