// Opening and reading files where what stands at a path is not to be trusted: a pipe never
// holds the program, a lease does only as long as its holder needs to give it up, and a file's
// size is bounded by what its kind ever holds. Part of fs.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brl {

// open(2) of `path` (UTF-8) that never waits on a pipe or a device in place of a file (it is
// opened with O_NONBLOCK), yet waits for a regular file whose lease another holder is giving
// up (a Samba server's oplock, an NFS delegation), as a plain open of it does. -1 with errno set.
int OpenWithoutWaiting(const char* path, int flags, unsigned mode = 0);
// The same for `path` inside the folder open as `folderFd` (AT_FDCWD: the current folder).
int OpenWithoutWaitingAt(int folderFd, const char* path, int flags, unsigned mode = 0);

// ReadWholeFile for a file of a kind that never grows past `limit` bytes: a larger one is not
// read at all and gives false with errno EFBIG (nor is one that grows past it while read).
// `size`, when given, receives the file's size as it stood when opened (0 when it could not
// be opened).
bool ReadWholeFileWithin(std::string_view path, std::uint64_t limit, std::string& out,
                         std::uint64_t* size = nullptr);

} // namespace brl
