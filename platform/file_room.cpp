// Small files written in place, with room held for them on their disk.
#include "platform/file_room.h"

#include "platform/fs.h"
#include "platform/fs_open.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {

namespace {

// Opens `path` with `flags` so that no pipe can make the open wait and no link is followed, and
// keeps it only when it is a regular file; -1 with errno set otherwise.
int OpenRegular(std::string_view path, int flags, struct stat& st)
{
    const std::string p = ToSystemPath(path);
    const int fd = OpenWithoutWaiting(p.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A pipe opened for writing with no reader is refused with ENXIO: it is no file.
    if (fd < 0 && errno == ENXIO)
        errno = ENODEV;
    return KeepIfRegularFile(fd, st);
}

} // namespace

bool ReserveFileRoom(std::string_view path, std::int64_t room)
{
    struct stat st {};
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT, st);
    if (fd < 0)
        return false;
    // Emptied only once it is known to be a file; the size stays 0: the file reads empty while
    // its room waits.
    bool ok = ::ftruncate(fd, 0) == 0;
    [[maybe_unused]] const int held = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(room));
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool AppendInPlace(std::string_view path, std::string_view bytes, std::int64_t maxSize)
{
    struct stat st {};
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_APPEND, st);
    if (fd < 0)
        return false;
    if (st.st_size > maxSize || static_cast<std::int64_t>(bytes.size()) > maxSize - st.st_size) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    long long size = st.st_size;
    // A cut append is taken back to the old end by the write itself; one the disk would not
    // keep (a failed flush) is taken back here.
    bool ok = AppendWholeToFd(fd, bytes, std::string(path), &size);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        const int err = errno;
        [[maybe_unused]] const int back = ::ftruncate(fd, st.st_size);
        errno = err;
    }
    if (!ok) {
        // Taking back gave up the room held past the old end: it is held again, so that the
        // next, shorter note still finds it.
        const int err = errno;
        [[maybe_unused]] const int held =
            ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(st.st_blocks) * 512);
        ::close(fd);
        errno = err;
        return false;
    }
    return ::close(fd) == 0;
}

InPlaceRead ReadInPlace(std::string_view path, std::size_t limit, std::string& out)
{
    out.clear();
    struct stat st {};
    const int fd = OpenRegular(path, O_RDONLY, st);
    if (fd < 0) {
        if (errno == ENOENT)
            return InPlaceRead::Missing;
        return errno == ELOOP || errno == EISDIR || errno == ENODEV ? InPlaceRead::NotAFile : InPlaceRead::Failed;
    }
    // One byte past the limit tells a file cut short from one that just fills it.
    out.resize(limit + 1);
    std::size_t got = 0;
    bool ok = true;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const int err = errno;
    ::close(fd);
    if (!ok) {
        out.clear();
        errno = err;
        return InPlaceRead::Failed;
    }
    const bool cut = got > limit;
    out.resize(cut ? limit : got);
    return cut ? InPlaceRead::Cut : InPlaceRead::Whole;
}

} // namespace brl
