// Locks on files held for as long as their holder runs.
#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {

bool FileLock::Lock(const std::string& systemPath, Kind kind, Wait wait)
{
    return Take(systemPath, O_CREAT, kind, wait);
}

bool FileLock::LockExisting(const std::string& systemPath, Kind kind, Wait wait)
{
    if (!Take(systemPath, 0, kind, wait))
        return false;
    struct stat status {};
    if (::fstat(m_fd, &status) == 0 && status.st_nlink > 0)
        return true;
    Unlock();
    errno = ENOENT;
    return false;
}

bool FileLock::Take(const std::string& systemPath, int openFlags, Kind kind, Wait wait)
{
    Unlock();
    const int fd = ::open(systemPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | openFlags, 0600);
    if (fd < 0)
        return false;
    // A FIFO or a device locks too, but nothing else keeps a lock on it: no holder's lock
    // could be told from none.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    const int operation = (kind == Kind::Shared ? LOCK_SH : LOCK_EX) | (wait == Wait::No ? LOCK_NB : 0);
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Unlock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing lets the lock go
    m_fd = -1;
}

} // namespace brl
