// Small files written in place, with room held for them on their disk.
#include "platform/file_room.h"

#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace brl {

bool ReserveFileRoom(std::string_view path, std::int64_t room)
{
    const std::string p = ToSystemPath(path);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The size stays 0: the file reads empty while its room waits.
    [[maybe_unused]] const int held = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(room));
    return ::close(fd) == 0;
}

bool AppendInPlace(std::string_view path, std::string_view bytes)
{
    const std::string p = ToSystemPath(path);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

} // namespace brl
