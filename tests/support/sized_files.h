// Files as a damaged disk or a sync client leaves them: of a given size, sparse or filled with
// one line over and over; and the files the program set aside beside a place.
#pragma once

#include "platform/fs.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace brl::test {

// Makes `path` (UTF-8) a file of `size` bytes: `line` over and over, or sparse (reading as
// zero bytes, taking no room) when `line` is empty.
inline bool MakeSizedFile(const std::string& path, off_t size, const std::string& line = {})
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    if (!line.empty()) {
        std::string block;
        while (block.size() < (1u << 20))
            block += line;
        for (off_t done = 0; ok && done < size; done += static_cast<off_t>(block.size()))
            ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    ok = ::ftruncate(fd, size) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The files the program set aside in place of `path` (CP932): "<name>.<date and time>.bad"
// beside it; their paths, CP932.
inline std::vector<std::string> SetAsideBeside(const std::string& path)
{
    std::vector<std::string> names;
    std::vector<std::string> found;
    ListDirectory(ParentPath(path), names, ListFilter::All, BaseName(path) + ".*.bad");
    for (const std::string& name : names)
        found.push_back(JoinPath(ParentPath(path), name));
    return found;
}

} // namespace brl::test
