// What tells one state of a file from any other, for a reader that must know whether a file
// is still exactly as it was.
#pragma once

#include <cstdint>
#include <string_view>

namespace brl {

// A file's inode, its size, and the times of its last write and of its last change (ns). No
// program can set the change time: a write, a copy over the file, a restore that puts an old
// write time back, a rename, all renew it.
struct FileState {
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileState&) const = default;
};

// The state of the file at `path` (CP932); false when it cannot be found.
bool GetFileState(std::string_view path, FileState& state);

} // namespace brl
